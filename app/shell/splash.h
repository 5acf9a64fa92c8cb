// The frameless splash window that shows the program's image with its version text
// while the program starts (and as the about box), and the small thread that repaints
// it until it is told to go away.
#pragma once

#include <QColor>
#include <QFrame>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QThread>

#include <cstdint>

#include "seams.h"

class QFontButton;
class QLabel;

class QUpdateSplash : public QThread {
  Q_OBJECT
 public:
  explicit QUpdateSplash(QObject* parent = nullptr);
  // Stops the thread as end() does.
  ~QUpdateSplash() override;

  // Starts the ticks every period milliseconds, with no end armed.
  void begin(unsigned long period);
  // Completes ms milliseconds from now.
  void endAfter(unsigned long ms);
  // Stops the ticks and waits for the thread.
  void end();
  static void msleep(unsigned long ms) { QThread::msleep(ms); }

 signals:
  void timeout();
  void complete();

 protected:
  void run() override;

 private:
  QMutex m_mutex;
  bool m_stop = false;
  unsigned long m_period = 66;
  uint32_t m_startMs = 0;
  unsigned long m_duration = 0;  // 0: no end armed
};

class QSplashFrame : public QFrame, public orlivex::Splash {
  Q_OBJECT
 public:
  explicit QSplashFrame(QString path);
  ~QSplashFrame() override;

  // Centres on the screen that holds the centre of the stored "position" of the
  // application's settings; without one the frame stays where it is.
  void setPosition(const QString& application) override;
  void centerOnScreen();
  void centerOnWidget(QWidget* widget);
  void centerOnRect(QRect r);
  void setPoint(QPoint p) { m_point = p; }
  void setMessage(QString text, QColor colour);
  void clearMessage();
  void setInfo(QString text);
  void clearInfo();
  void adjustMessage();
  // Shows the frame and starts the repaint ticks unless they run.
  void begin(unsigned long period) override;
  // Arms the end: the frame goes ms milliseconds from now.
  void end(unsigned long ms) override;
  static void msleep(unsigned long ms) { QThread::msleep(ms); }

  QUpdateSplash* updateThread() const { return m_thread; }
  QFontButton* messageButton() const { return m_button; }
  QLabel* infoLabel() const { return m_info; }
  QString message() const { return m_message; }

 public slots:
  void refresh() { update(); }
  void goAway();

 protected:
  void resizeEvent(QResizeEvent*) override {}
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void placeMessage();

  QString m_path;
  QPixmap* m_image;
  QUpdateSplash* m_thread;
  QFontButton* m_button;
  QLabel* m_info;
  QString m_message;
  QColor m_messageColor;
  QPoint m_point{1, 1};
};

// Base of the program's tool windows (audio routing, scope layout): a top-level window
// even with a parent, whose geometry and visibility are kept in the application
// settings under a group named after the window.
#pragma once

#include <QString>
#include <QWidget>

class QToolWidget : public QWidget {
  Q_OBJECT
 public:
  QToolWidget(QString name, QWidget* parent);

  // Applies the stored geometry (when `geometry`) and shows or hides the window as
  // stored (when `visibility`); hidden whenever nothing says visible.
  void restore(bool geometry, bool visibility);
  // Stores "geometry" and "visible"; nothing while the constructor runs.
  void saveGeometry();

  QString name() const { return m_name; }

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Shutdown hook, called by the owner before the program quits.
  virtual void closing();

 signals:
  void trackVisible(QString name, bool visible);
  // Every key press and release that reaches the window itself, before it is handled.
  void postKeyEvent(QObject* watched, QEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool m_constructing = false;
  QString m_name;
};

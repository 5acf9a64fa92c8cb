// Push buttons that paint themselves in the dark panel look and follow the dimness
// level: text button, image button, image toggle, colour swatch and spin button.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

class QPixmap;

class QFontButton : public QPushButton {
  Q_OBJECT
 public:
  explicit QFontButton(QWidget* parent = nullptr);
  ~QFontButton() override;

  void setColor(const QColor& c) { m_color = c; }
  void setAltColor(const QColor& c) { m_altColor = c; }
  void setHiColor(const QColor& c) { m_hiColor = c; }
  void setStylePush(bool push) { m_push = push; }
  void setFontSize(int size) { m_fontSize = size; }
  void setString(const QString& text);
  void setSelected(bool selected);
  bool selected() const { return m_selected; }

 protected:
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QColor m_color{190, 190, 190, 255};
  QColor m_altColor{35, 225, 215, 255};  // text while hovered or selected, outline while selected
  QColor m_hiColor{220, 220, 220, 220};
  int m_fontSize = 12;
  bool m_push = false;
  bool m_hovered = false;
  bool m_selected = false;
  QPixmap* m_cache = nullptr;  // dropped on every resize
};

class QImageButton : public QPushButton {
  Q_OBJECT
 public:
  QImageButton(QString resource, QWidget* parent = nullptr);
  ~QImageButton() override;

  void setResource(QString path);
  QString resource() const { return m_resource; }
  void setSelected(bool selected);
  bool selected() const { return m_selected; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

  QString m_resource;
  bool m_selected = false;
  bool m_glass = true;
  bool m_noDim = false;  // the subclass dims once itself
  QPixmap* m_picture = nullptr;
};

class QImageToggle : public QImageButton {
  Q_OBJECT
 public:
  QImageToggle(QString resource, QWidget* parent = nullptr);

  // Flips on every press, before clicked(); the owner reads and clears it.
  bool toggled() const { return m_toggled; }
  void setToggled(bool on) {
    m_toggled = on;
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  bool m_toggled = false;
};

class QColorButton : public QPushButton {
  Q_OBJECT
 public:
  explicit QColorButton(QWidget* parent = nullptr);

  QColor m_color{0, 255, 0, 255};  // the owner reads and sets it directly

 signals:
  void colorPicked(QColor color);

 public slots:
  void onClicked();

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class QSpinButton : public QPushButton {
  Q_OBJECT
 public:
  QSpinButton(QString label, QWidget* parent = nullptr);
  QString label() const { return m_label; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_label;
  bool m_pressed = false;
};

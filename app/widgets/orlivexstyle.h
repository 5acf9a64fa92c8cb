// Look of the scope panels' controls: rounded command buttons with a light upper and
// dark lower rim, picture radio and check boxes with small white labels, and scroll
// bars in the accent colour on black. The style is set per control, never
// application-wide; the program's palette (below) is.
#pragma once

#include <QPainterPath>
#include <QProxyStyle>

class QAbstractButton;
class QStyleOptionButton;

class QOrlivexStyle : public QProxyStyle {
  Q_OBJECT
 public:
  QOrlivexStyle();

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  void polish(QPalette& palette) override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;

  static void setTexture(QPalette& palette, QPalette::ColorRole role, const QPixmap& pixmap);
  void drawSBControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const;
  void drawRadio(ControlElement element, const QStyleOptionButton* option, QPainter* painter,
                 const QWidget* widget, bool checked) const;
  void drawCheck(ControlElement element, const QStyleOptionButton* option, QPainter* painter,
                 const QWidget* widget, bool checked) const;
  static QString treeStyle(int unused);

 private:
  void drawIndicatorAndLabel(const QStyleOptionButton* option, QPainter* painter, const QWidget* widget,
                             bool checked, bool radio) const;
};

// The program's one look for the windows and dialogs that set none of their own
// (message, file and input boxes, the threshold, monitor and event log windows): the
// tool windows' dark greys with light text, set once for the whole application.
QPalette programPalette();
void applyProgramLook();

void scrollPath(QStyle::ControlElement element, QRect r, QPainterPath* path, bool vertical);
void drawScrollBarElement(QPainter* painter, QRect r, QStyle::ControlElement element, bool active,
                          bool disabled, bool sunken, bool vertical);

// The choices behind the painting, free of any screen.
namespace orlivex::style {

// Command-button body: which palette brush fills it and whether it is darkened.
struct PanelFill {
  QPalette::ColorRole role;
  bool darken;
};
PanelFill panelFill(bool flat, bool sunken, bool on);

// The upper and lower rim colours of a command button.
struct Rims {
  QColor top;
  QColor bottom;
};
Rims panelRims(bool hovered, bool sunkenOrOn);

// A scroll-bar element's pen lightening and fill alpha.
struct ScrollLook {
  int lighten;
  int alpha;
};
ScrollLook scrollLook(bool active, bool disabled, bool sunken);

// Point size of radio and check labels.
int labelPointSize();

// The panels' radio button look: 12-point font, a style of the button's own and the
// object name "radio_button_orlivex".
void styleRadioButton(QAbstractButton* button);

// The panels' edit and list style sheet: the grey level (0 to 255) of each colour role,
// the font's point size and family.
struct FieldGreys {
  int text, background, alternate, selection, selectionBackground, border;
};
QString fieldStyleSheet(const FieldGreys& greys, int pointSize, const QString& family);

}  // namespace orlivex::style

/*
 * Paints command buttons, check boxes, radio buttons and scroll bars in a dark look and hands what
 * it does not paint itself to QProxyStyle. The functions in orlivex::style choose brushes,
 * opacities and font sizes, and the draw methods apply them. A scroll bar passes from
 * drawComplexControl through drawControl and drawSBControl to drawScrollBarElement, which gets its
 * outline from scrollPath. Buttons take their colours from the option's palette, scroll bars from
 * the accent colour behind scpColor. The palette made by polish and the one made by programPalette
 * are built separately and share no values.
 */
#include "orlivexstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QStyleOption>

#include "appfonts.h"
#include "drawhelpers.h"
#include "signalgeometry.h"
#include "widgetresources.h"

namespace orlivex::style {

// Picks the palette role of the button face and whether a dark veil goes over it. A raised button
// that is on gets Mid with the veil; while it is held down the veil goes, so the press still
// shows. A flat button keeps the Window role and is veiled when pressed or on.
PanelFill panelFill(bool flat, bool sunken, bool on) {
  if (flat) return {QPalette::Window, sunken || on};
  if (sunken || on) return {QPalette::Mid, on && !sunken};
  return {QPalette::Button, false};
}

// At rest both rims have an alpha of 127. Under the mouse the white one rises to 191 and the black
// one falls to 63. Swapping them for a pressed or checked button puts the dark rim on top, which
// makes the face look sunk.
Rims panelRims(bool hovered, bool sunkenOrOn) {
  const int delta = hovered ? 64 : 0;
  Rims rims{QColor(255, 255, 255, 127 + delta), QColor(0, 0, 0, 127 - delta)};
  if (sunkenOrOn) std::swap(rims.top, rims.bottom);
  return rims;
}

// The order of the tests matters: an active part looks the same whether or not it is pressed or
// disabled. drawSBControl never reports the slider as active, so a pressed slider on an enabled
// bar is what reaches the second case from drawComplexControl.
ScrollLook scrollLook(bool active, bool disabled, bool sunken) {
  if (active) return {64, 200};
  if (sunken && !disabled) return {64, 255};
  return {32, disabled ? 80 : 220};
}

int labelPointSize() {
  return g_cxWindow > 0 ? 6 : 8;
}

// The size set here serves the button's layout. The label that QOrlivexStyle paints uses the same
// font but with labelPointSize() in place of this size.
void styleRadioButton(QAbstractButton* button) {
  QFont f = button->font();
  f.setPointSize(validateFontSize(12));
  button->setFont(f);
  auto* style = new QOrlivexStyle;
  // setStyle does not take ownership, so the button is made the parent and the style is deleted
  // with it.
  style->setParent(button);
  button->setStyle(style);
  button->setObjectName(QStringLiteral("radio_button_orlivex"));
}

// Each arg call fills the lowest-numbered marker left, wherever it occurs, so the calls must stay
// in the order %1 to %8. One grey thus supplies red, green and blue: a text grey of 200 gives
// rgb(200, 200, 200).
QString fieldStyleSheet(const FieldGreys& greys, int pointSize, const QString& family) {
  return QStringLiteral(
             "color: rgb(%3, %3, %3);\nbackground-color: rgb(%4, %4, %4);\nalternate-background-color: "
             "rgb(%5, %5, %5);\nselection-color: rgb(%6, %6, %6);\nselection-background-color: rgb(%7, %7, "
             "%7);\nborder-color: rgb(%8, %8, %8);\nfont: %1pt \"%2\";")
      .arg(pointSize)
      .arg(family)
      .arg(greys.text)
      .arg(greys.background)
      .arg(greys.alternate)
      .arg(greys.selection)
      .arg(greys.selectionBackground)
      .arg(greys.border);
}

}  // namespace orlivex::style

namespace {

QStyle::SubControl scrollSubControl(QStyle::ControlElement element) {
  switch (element) {
    case QStyle::CE_ScrollBarAddLine:
      return QStyle::SC_ScrollBarAddLine;
    case QStyle::CE_ScrollBarSubLine:
      return QStyle::SC_ScrollBarSubLine;
    case QStyle::CE_ScrollBarAddPage:
      return QStyle::SC_ScrollBarAddPage;
    case QStyle::CE_ScrollBarSubPage:
      return QStyle::SC_ScrollBarSubPage;
    default:
      return QStyle::SC_None;  // the slider is never drawn as the active one
  }
}

bool isScrollBarElement(QStyle::ControlElement element) {
  // Relies on Qt numbering the scroll bar elements in one run. Values in that run without a case
  // in drawSBControl go on to the base style.
  return element >= QStyle::CE_ScrollBarAddLine && element <= QStyle::CE_ScrollBarLast;
}

// The rim outline of a command button; mirrored for right-to-left layouts.
QPolygon rimPolygon(const QRect& r, bool upper, bool rightToLeft) {
  const int x = r.x();
  const int y = r.y();
  const int w = r.width();
  const int h = r.height();
  const int left = rightToLeft ? x + w : x;
  const int right = rightToLeft ? x : x + w;
  const int innerLeft = rightToLeft ? x + w - 3 : x + 3;
  const int innerRight = rightToLeft ? x + 3 : x + w - 3;
  QPolygon poly;
  // The two outlines share a seam from the top right to the bottom left corner. For a rectangle at
  // 0,0 of 100 by 20, the upper one runs (0,0), (100,0), (97,3), (3,17), (0,20) and holds the top
  // and left edges. The lower one starts at (100,20) instead and holds the right and bottom edges.
  poly << (upper ? QPoint(left, y) : QPoint(right, y + h)) << QPoint(right, y) << QPoint(innerRight, y + 3)
       << QPoint(innerLeft, y + h - 3) << QPoint(left, y + h);
  return poly;
}

}  // namespace

QOrlivexStyle::QOrlivexStyle() : QProxyStyle() {
  orlivex::initWidgetResources();
}

void QOrlivexStyle::polish(QWidget* widget) {
  // WA_Hover makes Qt repaint the widget when the mouse enters or leaves. Without it the brighter
  // rims from panelRims would appear or vanish only at some later repaint.
  if (qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget))
    widget->setAttribute(Qt::WA_Hover, true);
}

void QOrlivexStyle::unpolish(QWidget* widget) {
  if (qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget))
    widget->setAttribute(Qt::WA_Hover, false);
}

void QOrlivexStyle::polish(QPalette& palette) {
  const QColor window(0, 0, 0);
  // The palette passed in is thrown away; roles not set below are derived by Qt from this white
  // button colour.
  palette = QPalette(QColor(255, 255, 255));
  palette.setBrush(QPalette::BrightText, QColor(255, 255, 255));
  palette.setBrush(QPalette::Base, QColor(74, 74, 74));
  palette.setBrush(QPalette::Highlight, QColor(125, 125, 125));
  palette.setBrush(QPalette::Window, window);

  const QPixmap button(QStringLiteral(":/image/button.png"));
  const QPixmap background(QStringLiteral(":/image/background.png"));  // loaded, not used
  Q_UNUSED(background);
  // Mid gets a plain grey tile of the same size as the button picture, so both roles are textured
  // brushes.
  QPixmap mid(button.size());
  mid.fill(QColor(215, 215, 215));
  setTexture(palette, QPalette::Button, button);
  setTexture(palette, QPalette::Mid, mid);

  // Darkening black gives black again, so the disabled roles below all become black. This must
  // come after setTexture, which also writes the Disabled group: the plain brush replaces the
  // texture there.
  const QColor disabled = window.darker(200);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base,
                                   QPalette::Button, QPalette::Mid})
    palette.setBrush(QPalette::Disabled, role, disabled);
}

void QOrlivexStyle::setTexture(QPalette& palette, QPalette::ColorRole role, const QPixmap& pixmap) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled, QPalette::Inactive}) {
    // The role's colour is carried over into the textured brush, so code that asks the palette for
    // a colour rather than a brush still gets the former one.
    const QColor color = palette.brush(group, role).color();
    palette.setBrush(group, role, QBrush(color, pixmap));
  }
}

int QOrlivexStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ComboBoxFrameWidth:
      return 2;
    case PM_ScrollBarExtent:
      // Bars are four pixels thicker than in the base style, so 16 becomes 20; scrollPath takes 4
      // off each side for its arrows.
      return QProxyStyle::pixelMetric(metric, option, widget) + 4;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int QOrlivexStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_EtchDisabledText:
      return 1;
    case SH_DitherDisabledText:
      return 0;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

void QOrlivexStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (element != PE_PanelButtonCommand) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }

  const QRect r = option->rect;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(r), 3, 3);

  const bool sunken = option->state & State_Sunken;
  const bool on = option->state & State_On;
  // The cast gives null for an option that is not a button's; such a panel is drawn as not flat.
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  const bool flat = button && (button->features & QStyleOptionButton::Flat);
  const orlivex::style::PanelFill fill = orlivex::style::panelFill(flat, sunken, on);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->fillPath(shape, option->palette.brush(fill.role));
  if (fill.darken) painter->fillPath(shape, QColor(0, 0, 0, 63));

  const orlivex::style::Rims rims = orlivex::style::panelRims(option->state & State_MouseOver, sunken || on);
  const bool rtl = option->direction == Qt::RightToLeft;
  painter->setBrush(Qt::NoBrush);
  // The same outline is stroked twice, each time clipped to one half, so the light and dark rims
  // meet along the seam of rimPolygon. Clipping to the shape as well keeps just the inner half of
  // the one-pixel line.
  for (bool upper : {true, false}) {
    QPainterPath half;
    half.addPolygon(rimPolygon(r, upper, rtl));
    half.closeSubpath();
    painter->setClipPath(shape.intersected(half));
    painter->setPen(QPen(upper ? rims.top : rims.bottom, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawPath(shape);
  }
  // The clip has to go before the last stroke, or the final outline would show on the lower half
  // alone. The restore below brings back the clip the caller had set.
  painter->setClipping(false);
  painter->setPen(option->palette.windowText().color());
  painter->drawPath(shape);

  if (widget) ymDrawDim(painter, widget->rect());
  painter->restore();
}

// Check boxes and radio buttons are painted whole, picture and label together, so the base style
// is not asked for their parts. An option of an unexpected type drops through to the base style at
// the end.
void QOrlivexStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (isScrollBarElement(element)) {
    if (qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      drawSBControl(element, option, painter, widget);
      return;
    }
  } else if (element == CE_CheckBox || element == CE_CheckBoxLabel) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      drawCheck(element, button, painter, widget, button->state & State_On);
      return;
    }
  } else if (element == CE_RadioButton) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      drawRadio(element, button, painter, widget, button->state & State_On);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void QOrlivexStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
  if (control != CC_ScrollBar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (!bar) return;

  painter->save();
  painter->fillRect(option->rect, Qt::black);

  // The option is const, so the state is changed on a copy. A bar whose minimum equals its maximum
  // has nothing to scroll and is drawn as disabled.
  QStyleOptionSlider whole = *bar;
  if (bar->minimum == bar->maximum) whole.state &= ~State_Enabled;

  const struct {
    SubControl sub;
    ControlElement element;
  } parts[] = {{SC_ScrollBarSubLine, CE_ScrollBarSubLine},
               {SC_ScrollBarAddLine, CE_ScrollBarAddLine},
               {SC_ScrollBarSlider, CE_ScrollBarSlider}};
  // The page areas stay black.
  for (const auto& part : parts) {
    // Paints just the parts the caller asked for.
    if (!(bar->subControls & part.sub)) continue;
    QStyleOptionSlider piece = whole;
    piece.rect = QProxyStyle::subControlRect(CC_ScrollBar, &whole, part.sub, widget);
    if (!piece.rect.isValid()) continue;
    // The pressed and hover flags describe the whole bar. They are kept for the part under the
    // mouse and cleared for the others, or pressing one arrow would make the slider look pressed
    // too.
    if (!(bar->activeSubControls & part.sub)) piece.state &= ~(State_Sunken | State_MouseOver);
    drawControl(part.element, &piece, painter, widget);
  }

  if (widget) ymDrawDim(painter, widget->rect());
  painter->restore();
}

void QOrlivexStyle::drawSBControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (!bar) return;
  switch (element) {
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine:
    case CE_ScrollBarAddPage:
    case CE_ScrollBarSubPage:
    case CE_ScrollBarSlider: {
      const SubControl sub = scrollSubControl(element);
      // The slider maps to SC_None and so counts as not active; its pressed look comes from
      // State_Sunken instead.
      const bool active = sub != SC_None && (bar->activeSubControls & sub);
      drawScrollBarElement(painter, bar->rect, element, active, !(bar->state & State_Enabled),
                           bar->state & State_Sunken, bar->orientation != Qt::Horizontal);
      return;
    }
    default:
      QProxyStyle::drawControl(element, option, painter, widget);
  }
}

void QOrlivexStyle::drawRadio(ControlElement, const QStyleOptionButton* option, QPainter* painter,
                              const QWidget* widget, bool checked) const {
  drawIndicatorAndLabel(option, painter, widget, checked, true);
}

void QOrlivexStyle::drawCheck(ControlElement, const QStyleOptionButton* option, QPainter* painter,
                              const QWidget* widget, bool checked) const {
  drawIndicatorAndLabel(option, painter, widget, checked, false);
}

void QOrlivexStyle::drawIndicatorAndLabel(const QStyleOptionButton* option, QPainter* painter,
                                          const QWidget* widget, bool checked, bool radio) const {
  const QPixmap image(
      radio ? (checked ? QStringLiteral(":/image/radio_checked.png")
                       : QStringLiteral(":/image/radio_unchecked.png"))
            : (checked ? QStringLiteral(":/image/checked.png") : QStringLiteral(":/image/unchecked.png")));
  const QRect indicator =
      subElementRect(radio ? SE_RadioButtonIndicator : SE_CheckBoxIndicator, option, widget);
  const QRect contents = subElementRect(radio ? SE_RadioButtonContents : SE_CheckBoxContents, option, widget);
  const int inset = radio ? 3 : 8;

  painter->save();
  // Half of what the picture is taller than the indicator, used to centre it. A 21 pixel picture
  // on a 13 pixel indicator gives 4, so it starts 4 pixels higher and further left, but never left
  // of 0. The same value serves both directions, which suits square pictures.
  const int c = (image.height() - indicator.height()) / 2;
  painter->drawPixmap(qMax(indicator.left() - c, 0), indicator.top() - c, image);

  painter->setRenderHint(QPainter::Antialiasing, true);
  if (!radio) painter->setRenderHint(QPainter::TextAntialiasing, true);
  // The widget's own state wins over the option's when a widget is given.
  const bool enabled = widget ? widget->isEnabled() : bool(option->state & State_Enabled);
  painter->setPen(enabled ? QColor(255, 255, 255) : QColor(130, 130, 130));
  QFont font = widget ? widget->font() : QApplication::font();
  font.setPointSize(orlivex::style::labelPointSize());
  painter->setFont(font);
  painter->setBrush(Qt::NoBrush);

  // The text starts a fixed inset after the picture, even where the picture was stopped at 0. With
  // c 4, an indicator from 0 to 12 and inset 8 this gives 4 + 12 + 4 + 8 = 28, which is 8 past the
  // last column, 20, of a 21 pixel wide picture.
  const int left = c + indicator.right() - qMin(indicator.left() - c, 0) + inset;
  const QRect text(QPoint(left, contents.top()), QPoint(contents.right() + 1, contents.bottom()));
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, option->text);

  if (widget) ymDrawDim(painter, widget->rect());
  painter->restore();
}

// The argument is ignored, so each call returns the same sheet with black text.
QString QOrlivexStyle::treeStyle(int) {
  return QStringLiteral(
             "QTreeWidget { color: rgb(%1,%2,%3); background-color: rgba(0,0,0,0); "
             "alternate-background-color: "
             "rgba(0,0,0,0); selection-color: rgba(55,55,55,255); selection-background-color: "
             "rgba(255,255,255,255); border-color: rgba(0,0,0,0); font: 11pt \"Tahoma\"; }\n")
      .arg(0)
      .arg(0)
      .arg(0);
}

QPalette programPalette() {
  QPalette p;
  const QColor window(55, 55, 55), base(30, 30, 30), button(70, 70, 70), text(230, 230, 230);
  const QColor dimText(130, 130, 130), accent(73, 238, 255);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // The disabled group differs from the others in its text colours and its highlight alone; the
    // surfaces stay the same, so a disabled field does not change its background.
    const bool off = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, QColor(45, 45, 45));
    p.setColor(group, QPalette::Button, button);
    p.setColor(group, QPalette::ToolTipBase, base);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
      p.setColor(group, role, off ? dimText : text);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::Highlight, off ? button : accent);
    p.setColor(group, QPalette::HighlightedText, Qt::black);
    p.setColor(group, QPalette::Link, accent);
    p.setColor(group, QPalette::PlaceholderText, dimText);
    p.setColor(group, QPalette::Light, QColor(100, 100, 100));
    p.setColor(group, QPalette::Midlight, QColor(85, 85, 85));
    p.setColor(group, QPalette::Mid, QColor(45, 45, 45));
    p.setColor(group, QPalette::Dark, QColor(25, 25, 25));
    p.setColor(group, QPalette::Shadow, Qt::black);
  }
  return p;
}

void applyProgramLook() {
  QApplication::setPalette(programPalette());
}

void scrollPath(QStyle::ControlElement element, QRect r, QPainterPath* path, bool vertical) {
  const int x1 = r.left();
  const int y1 = r.top();
  const int x2 = r.right();
  const int y2 = r.bottom();
  // QRect's right and bottom are the last pixels inside, and arrows stay 4 pixels clear of the
  // edges. In a 20 by 20 square at 0,0 the middle is (4 + 15) / 2 = 9, and the downward arrow is
  // (4,4), (15,4), (9,15).
  const int midX = (x1 + 4 + x2 - 4) / 2;
  const int midY = (y1 + 4 + y2 - 4) / 2;
  QPolygon triangle;
  switch (element) {
    case QStyle::CE_ScrollBarAddLine:
      if (vertical)  // pointing down
        triangle << QPoint(x1 + 4, y1 + 4) << QPoint(x2 - 4, y1 + 4) << QPoint(midX, y2 - 4);
      else  // pointing right
        triangle << QPoint(x1 + 4, y2 - 4) << QPoint(x1 + 4, y1 + 4) << QPoint(x2 - 4, midY);
      break;
    case QStyle::CE_ScrollBarSubLine:
      if (vertical)  // pointing up
        triangle << QPoint(x1 + 4, y2 - 4) << QPoint(x2 - 4, y2 - 4) << QPoint(midX, y1 + 4);
      else  // pointing left
        triangle << QPoint(x2 - 4, y2 - 4) << QPoint(x2 - 4, y1 + 4) << QPoint(x1 + 4, midY);
      break;
    case QStyle::CE_ScrollBarSlider:
      path->addRoundedRect(QRectF(x1 + 3, y1, x2 - x1 - 6, r.height()), 3, 3);
      return;
    // drawComplexControl leaves the page areas out, so this serves direct drawControl calls for a
    // page element.
    case QStyle::CE_ScrollBarAddPage:
    case QStyle::CE_ScrollBarSubPage:
      path->addRect(r);
      return;
    default:
      return;
  }
  path->setFillRule(Qt::WindingFill);
  path->addPolygon(triangle);
  // addPolygon leaves the triangle open; without closing it the pen would draw two of its three
  // sides.
  path->closeSubpath();
}

// Pen, brush and antialiasing are left changed on the painter; drawComplexControl saves and
// restores around its calls.
void drawScrollBarElement(QPainter* painter, QRect r, QStyle::ControlElement element, bool active,
                          bool disabled, bool sunken, bool vertical) {
  QPainterPath path;
  scrollPath(element, r, &path, vertical);
  const orlivex::style::ScrollLook look = orlivex::style::scrollLook(active, disabled, sunken);
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Lighten leaves a channel alone when the sum would pass 255. With a lift of 32 an accent of
  // (250, 100, 0) gives an outline of (250, 132, 32), while a white accent stays white.
  painter->setPen(Lighten(scpColor(220), look.lighten));
  painter->setBrush(scpColor(look.alpha));
  painter->drawPath(path);
  ymDrawDim(painter, r);
}

// Accent colour, style-sheet colour fragments and the glassy button face of the panels.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// Accent colour of the scope panels, read once when the application object is made.
extern QColor g_appColor;
// The colour DiscoverColor last read; kept between calls.
extern QColor g_appColorD;

// With reload, reads the accent colour of the companion product's settings
// ("Quorvel"/"Trindle", keys "red", "green", "blue"); white when it has none.
QColor DiscoverColor(int alpha, bool reload);
// g_appColor with the given alpha.
QColor scpColor(int alpha);
// Each channel plus amount; a channel that would leave 0..255 keeps its value.
QColor Lighten(QColor c, int amount);
// Appends "name:rgba(r,g,b,a);".
void AppendStyle(QString& sheet, const char* name, QColor c);

void drawAeroButton(QPainter* painter, QRect r, QColor c, double opacity, bool flat, int radius);
void drawAeroButton(QPainter* painter, QWidget* w, QColor c, double opacity, bool flat, int radius);

// Window composition effects: none on this platform.
namespace QtWin {
bool isCompositionEnabled();
void extendFrameIntoClientArea(QWidget* window, int left, int top, int right, int bottom);
}  // namespace QtWin

// Font state of the program: base size, density factor, extra window width, the
// application font and the version text.
#pragma once

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QFontDatabase;
class QWidget;

// Font description with an optional font database of its own.
class QFontProp : public QObject {
  Q_OBJECT
 public:
  explicit QFontProp(QObject* parent = nullptr);
  ~QFontProp() override;

  bool checkDB();
  int add(QString file);
  QStringList families(int id);
  QFont get();
  void use(QString family, QString style, bool flag, int pointSize, int extra);

  QString family() const { return m_family; }
  QString style() const { return m_style; }
  int pointSize() const { return m_pointSize; }

 private:
  QString m_family;
  QString m_style;
  QFontDatabase* m_db = nullptr;
  int m_pointSize = 0;
  int m_extra = 0;      // stored by use(), not read
  bool m_flag = false;  // stored by use(), not read
};

extern int g_widgetFontSize;  // point size of the main window's own font
extern double g_fontFactor;   // logical density / 96
extern int g_cxWindow;        // extra width of fixed-size windows on dense screens
extern QFontProp g_appFont;

// Called once with the main window: takes its font size and the screen density.
void systemFontSize(QWidget* w);
// Point size to use for a design size on the current screen.
int validateFontSize(int size);
// Largest size up to `size` at which text fits r's width (never below 1); f is set to it.
int validateFontSize(QRect r, QFont& f, QString text, int size);
QFont appFont(QWidget* w);
void loadAppFont();
QString versionString();

// The arithmetic behind the functions above, free of any screen.
namespace orlivex::fonts {

const int kDenseDpi = 144;

// Logical vertical density of the desktop, read anew on every call.
int screenDpiY();
bool isDense(int dpi);
int sizeForDensity(int size, int dpi, double factor, int baseSize);
// What systemFontSize does for a screen of the given density.
void applySystemFontSize(QWidget* w, int dpi);
// Steps size down while widthAt(size) is wider than maxWidth and size is above 1.
int fitSize(int size, int maxWidth, const std::function<int(int)>& widthAt);

}  // namespace orlivex::fonts

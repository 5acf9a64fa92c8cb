/*
 * Builds a fixed grid of icon buttons and routes their clicks. Most buttons are connected straight
 * to slots of the parent; the data, capture and manual buttons go to the bar's own slots first.
 * Those slots change the bar's state, show a menu or open a document, and where the parent has to
 * act they emit a signal that the constructor has tied to one of its slots. The data button
 * alternates between two slots, and setDataOn() swaps its connection and its image together.
 */
#include "controlbar.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QUrl>

#include "appfonts.h"
#include "dialogs.h"
#include "drawhelpers.h"
#include "mainwindow.h"
#include "panelbuttons.h"
#include "signalgeometry.h"
#include "ymos.h"

namespace orlivex {

// Cuts the path at the first "MacOS": "/A.app/Contents/MacOS/" with "m.pdf" becomes
// "/A.app/Contents/Resources/html/m.pdf". No separator is added, so any other folder must already
// end in one.
QString manualPath(const QString& appDir, const QString& fileName) {
  QString folder = appDir;
  const int bundle = folder.indexOf(QLatin1String("MacOS"));
  if (bundle >= 0) folder = folder.left(bundle) + QStringLiteral("Resources/html/");
  return folder + fileName;
}

// The bar is a child widget of the window, so Qt deletes it together with the window; the caller
// must not.
ToolBar* createToolBar(MainWindow* window) {
  return new QControlBar(window);
}

}  // namespace orlivex

namespace {

const int kButton = 48;
// A step of 55 leaves 7 pixels between buttons. Three columns end at 2 * 55 + 48 = 158 and four
// rows at 3 * 55 + 48 = 213.
const int kStep = 55;

}  // namespace

QControlBar::QControlBar(QWidget* parent) : QWidget(parent) {
  auto button = [this](const char* image, const QString& tip) {
    auto* b = new QImageButton(QString::fromLatin1(image), this);
    b->setToolTip(tip);
    return b;
  };
  m_scope = button(":/image/scope.png", tr("Scope Setup"));
  m_setup = button(":/image/gear.png", tr("System Configuration"));
  m_ipSetup = button(":/image/ipcamera.png", tr("IP Setup"));
  m_data = button(":/image/data.png", tr("Hex Data View"));
  m_capture = button(":/image/shot.png", tr("Capture Image"));
  m_manual = button(":/image/question.png", tr("Manual/Help"));
  m_displayMode = button(":/image/monitor.png", tr("Display Mode"));
  m_events = button(":/image/events.png", tr("Event Log"));
  m_areaSelect = new QImageToggle(QStringLiteral(":/image/inner.png"), this);
  m_areaSelect->setToolTip(tr("Area Select"));
  m_web = button(":/image/web.png", tr("Web Page Access"));
  m_info = button(":/image/info24.png", tr("Info"));
  m_audioRouting = button(":/image/aroute.png", tr("Audio Routing"));

  // The main window's commands; the bar does not check that they exist.
  connect(m_scope, SIGNAL(clicked()), parent, SLOT(onConfig()));
  connect(m_setup, SIGNAL(clicked()), parent, SLOT(onSetup()));
  connect(m_ipSetup, SIGNAL(clicked()), parent, SLOT(onIpSetup()));
  // This button starts in the "show data" state; setDataOn() later moves the connection to
  // onScope() and back.
  connect(m_data, SIGNAL(clicked()), this, SLOT(onData()));
  connect(m_capture, SIGNAL(clicked()), this, SLOT(onScreenShot()));
  connect(m_manual, SIGNAL(clicked()), this, SLOT(onManual()));
  connect(m_displayMode, SIGNAL(clicked()), parent, SLOT(onShowShaders()));
  connect(m_events, SIGNAL(clicked()), parent, SLOT(onEvents()));
  connect(m_areaSelect, SIGNAL(clicked()), parent, SLOT(onInnerScale()));
  connect(m_web, SIGNAL(clicked()), parent, SLOT(onWebOrlivex()));
  connect(m_info, SIGNAL(clicked()), parent, SLOT(onAbout()));
  connect(m_audioRouting, SIGNAL(clicked()), parent, SLOT(onARoute()));

  // The second half of the route: the bar's slots and the capture menu's entries emit these
  // signals, and the parent does the work.
  connect(this, SIGNAL(showData()), parent, SLOT(onData()));
  connect(this, SIGNAL(showScope()), parent, SLOT(onScope()));
  connect(this, SIGNAL(screenShot()), parent, SLOT(onScreenShot()));
  connect(this, SIGNAL(frameShot()), parent, SLOT(onFrameShot()));
  connect(this, SIGNAL(frameJpg()), parent, SLOT(onFrameJpg()));
  connect(this, SIGNAL(LoadFrame()), parent, SLOT(onLoadFrame()));
  connect(this, SIGNAL(LoadFrameJpg()), parent, SLOT(onLoadFrameJpg()));
  m_info->show();
}

// Counts without an entry, such as 1 or 5, show the single-tile image.
void QControlBar::setDisplayCount(int count) {
  static const struct {
    int count;
    const char* image;
  } kLayouts[] = {{2, ":/image/quad2.png"},
                  {3, ":/image/quad31.png"},
                  {4, ":/image/quad4.png"},
                  {6, ":/image/quad6.png"}};
  const char* image = ":/image/quad1.png";
  for (const auto& l : kLayouts)
    if (l.count == count) image = l.image;
  m_scope->setResource(QString::fromLatin1(image));
}

void QControlBar::clearAreaSelect() {
  m_areaSelect->setToggled(false);
}

bool QControlBar::areaSelect() {
  return m_areaSelect->toggled();
}

// Changes the button without emitting a signal, so the main window can call it to match the bar to
// its own state without starting a command. The old slot is disconnected first; otherwise one
// click would run both onData() and onScope().
void QControlBar::setDataOn(bool on) {
  // Unique connections: one slot per click however often the same state is set.
  if (on) {
    disconnect(m_data, SIGNAL(clicked()), this, SLOT(onData()));
    connect(m_data, SIGNAL(clicked()), this, SLOT(onScope()), Qt::UniqueConnection);
    m_data->setResource(QStringLiteral(":/image/data_off.png"));
  } else {
    disconnect(m_data, SIGNAL(clicked()), this, SLOT(onScope()));
    connect(m_data, SIGNAL(clicked()), this, SLOT(onData()), Qt::UniqueConnection);
    m_data->setResource(QStringLiteral(":/image/data.png"));
  }
}

// The button is switched before the signal goes out, so it already shows the new state when the
// parent's slot runs.
void QControlBar::onData() {
  setDataOn(true);
  emit showData();
}

void QControlBar::onScope() {
  setDataOn(false);
  emit showScope();
}

// The capture and frame entries emit the bar's signals, which the constructor has connected to the
// parent. The preset entries go directly to the parent's slots, so the parent must have
// savePreset() and loadPreset() under exactly these names.
QMenu* QControlBar::buildCaptureMenu() {
  QString sheet;
  AppendStyle(sheet, "color", QColor(255, 255, 255, 255));
  AppendStyle(sheet, "background-color", QColor(20, 20, 20, 255));
  AppendStyle(sheet, "border-color", QColor(100, 160, 245, 255));
  AppendStyle(sheet, "selection-color", QColor(255, 255, 255, 255));
  AppendStyle(sheet, "selection-background-color", QColor(35, 225, 215, 255));
  sheet += QStringLiteral("font: %1pt \"%2\";").arg(validateFontSize(14)).arg(font().family());

  auto* menu = new QMenu();
  menu->setStyleSheet(sheet);
  QWidget* owner = parentWidget();
  connect(menu->addAction(tr("Capture Display")), SIGNAL(triggered()), this, SIGNAL(screenShot()));
  connect(menu->addAction(tr("Capture Frame (JPG)")), SIGNAL(triggered()), this, SIGNAL(frameJpg()));
  menu->addSeparator();
  connect(menu->addAction(tr("Save Frame")), SIGNAL(triggered()), this, SIGNAL(frameShot()));
  connect(menu->addAction(tr("Load Frame")), SIGNAL(triggered()), this, SIGNAL(LoadFrame()));
  menu->addSeparator();
  connect(menu->addAction(tr("Save Preset")), SIGNAL(triggered()), owner, SLOT(savePreset()));
  connect(menu->addAction(tr("Load Preset")), SIGNAL(triggered()), owner, SLOT(loadPreset()));
  return menu;
}

void QControlBar::onScreenShot() {
  QMenu* menu = buildCaptureMenu();
  // A new menu on every click; it goes once it has closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // popup() returns at once while the menu is still open, so the menu has to be on the heap and
  // outlive this call. It opens at the capture button's top left corner.
  menu->popup(m_capture->mapToGlobal(QPoint(0, 0)));
}

void QControlBar::onManual() {
  char folder[YM_MAX_PATH] = {};
  ymOSGetAppDir(folder, sizeof(folder));
  // The file name goes through tr(), so a translation can name a manual in its own language.
  const QString path = orlivex::manualPath(QString::fromUtf8(folder), tr("orlivex_manual.pdf"));
  // Empty for a missing file: the viewer then opens nothing.
  orlivex::dialogs::openUrl(QUrl::fromUserInput(QFileInfo(path).canonicalFilePath()));
}

// The information button takes the free place of the fourth row: a fifth row (top 220)
// would lie below the bar the main window gives (216 high) and never be seen.
void QControlBar::resizeEvent(QResizeEvent*) {
  const struct {
    QWidget* button;
    int column;
    int row;
  } grid[] = {
      {m_scope, 0, 0},  {m_setup, 1, 0},      {m_ipSetup, 2, 0}, {m_displayMode, 0, 1},
      {m_manual, 1, 1}, {m_capture, 2, 1},    {m_data, 0, 2},    {m_web, 1, 2},
      {m_events, 2, 2}, {m_areaSelect, 0, 3}, {m_info, 1, 3},    {m_audioRouting, 2, 3},
  };
  // Positions come from the grid and not from the bar's size: the capture button, in column 2 and
  // row 1, sits at (110, 55) whatever the bar measures.
  for (const auto& g : grid) g.button->setGeometry(g.column * kStep, g.row * kStep, kButton, kButton);
  m_audioRouting->show();
}

void QControlBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ymDrawDim(&p, rect());
}

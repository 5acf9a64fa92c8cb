/*
 * Drives the control bar without the real main window. Owner is the bar's parent, has slots with
 * the names of the window's commands and writes down each call, so clicks and menu entries are
 * judged by the names that arrive. Other tests render widgets into images to compare dimming and
 * button faces, or check the manual's path and the image resources. Owner declares Q_OBJECT in a
 * source file, so the moc output has to be included at the end.
 */
#include <QMap>
#include <cstdlib>
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "controlbar.h"
#include "panelbuttons.h"
#include "shelltest.h"
#include "signalgeometry.h"

namespace {

using orlivex::test::QtTest;

// The main window's commands as the bar reaches them, counted by name.
class Owner : public QWidget {
  Q_OBJECT
 public:
  QStringList calls;
 public slots:
  // The bar takes a plain QWidget and knows nothing of this class, so it can reach these slots
  // only by name at run time. A name that differs here breaks the connection without stopping the
  // build.
  void onConfig() { calls << "onConfig"; }
  void onSetup() { calls << "onSetup"; }
  void onIpSetup() { calls << "onIpSetup"; }
  void onShowShaders() { calls << "onShowShaders"; }
  void onEvents() { calls << "onEvents"; }
  void onInnerScale() { calls << "onInnerScale"; }
  void onWebOrlivex() { calls << "onWebOrlivex"; }
  void onAbout() { calls << "onAbout"; }
  void onARoute() { calls << "onARoute"; }
  void savePreset() { calls << "savePreset"; }
  void loadPreset() { calls << "loadPreset"; }
  void onData() { calls << "onData"; }
  void onScope() { calls << "onScope"; }
  void onScreenShot() { calls << "onScreenShot"; }
  void onFrameJpg() { calls << "onFrameJpg"; }
  void onFrameShot() { calls << "onFrameShot"; }
  void onLoadFrame() { calls << "onLoadFrame"; }
  void onLoadFrameJpg() { calls << "onLoadFrameJpg"; }
};

class ControlBarTest : public QtTest {};

// Returns every match instead of the first, so that two buttons with the same tip are noticed.
QList<QImageButton*> buttonsByTip(QControlBar& bar, const QString& tip) {
  QList<QImageButton*> out;
  for (QImageButton* b : bar.findChildren<QImageButton*>())
    if (b->toolTip() == tip) out << b;
  return out;
}

TEST_F(ControlBarTest, ButtonsSitInTheirGridAndReachTheirCommands) {
  // The cells are 48 wide at steps of 55. The last row ends at 165 + 48 = 213 and the last column
  // at 110 + 48 = 158, both inside the bar's 196 by 216. A null command marks a button checked for
  // place and image but not clicked.
  const struct {
    const char* tip;
    QRect place;
    const char* image;
    const char* reaches;
  } cases[] = {
      {"Scope Setup", {0, 0, 48, 48}, ":/image/scope.png", "onConfig"},
      {"System Configuration", {55, 0, 48, 48}, ":/image/gear.png", "onSetup"},
      {"IP Setup", {110, 0, 48, 48}, ":/image/ipcamera.png", "onIpSetup"},
      {"Display Mode", {0, 55, 48, 48}, ":/image/monitor.png", "onShowShaders"},
      {"Manual/Help", {55, 55, 48, 48}, ":/image/question.png", nullptr},
      {"Capture Image", {110, 55, 48, 48}, ":/image/shot.png", nullptr},
      {"Hex Data View", {0, 110, 48, 48}, ":/image/data.png", "onData"},
      {"Web Page Access", {55, 110, 48, 48}, ":/image/web.png", "onWebOrlivex"},
      {"Event Log", {110, 110, 48, 48}, ":/image/events.png", "onEvents"},
      {"Area Select", {0, 165, 48, 48}, ":/image/inner.png", "onInnerScale"},
      {"Audio Routing", {110, 165, 48, 48}, ":/image/aroute.png", "onARoute"},
      {"Info", {55, 165, 48, 48}, ":/image/info24.png", "onAbout"},
  };
  Owner owner;
  // The owner deletes the bar as its child, so the test must not.
  auto* bar = new QControlBar(&owner);
  bar->resize(196, 216);  // the size the main window gives it
  owner.show();
  bar->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    const QList<QImageButton*> found = buttonsByTip(*bar, c.tip);
    ASSERT_EQ(found.size(), 1);
    QImageButton* b = found.first();
    EXPECT_EQ(b->geometry(), c.place);
    EXPECT_TRUE(bar->rect().contains(b->geometry())) << "every button can be seen and clicked";
    EXPECT_EQ(b->resource(), QString(c.image));
    if (!c.reaches) continue;
    owner.calls.clear();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(owner.calls, QStringList{c.reaches});
  }
  // The table only finds the buttons it names; the total catches one added to the bar without a
  // row here.
  EXPECT_EQ(bar->findChildren<QImageButton*>().size(), 12);
}

TEST_F(ControlBarTest, DataButtonAlternatesBetweenDataAndScopes) {
  Owner owner;
  auto* bar = new QControlBar(&owner);
  bar->resize(196, 300);
  owner.show();
  // The image follows the state after the click: while the data view is on, the button shows
  // data_off and its next click leads back to the scopes.
  const struct {
    const char* reaches;
    const char* image;
  } clicks[] = {{"onData", ":/image/data_off.png"},
                {"onScope", ":/image/data.png"},
                {"onData", ":/image/data_off.png"}};
  for (const auto& c : clicks) {
    owner.calls.clear();
    QTest::mouseClick(bar->dataButton(), Qt::LeftButton);
    EXPECT_EQ(owner.calls, QStringList{c.reaches});
    EXPECT_EQ(bar->dataButton()->resource(), QString(c.image));
  }
  // Setting the same state again still gives one command per click.
  bar->setDataOn(false);
  bar->setDataOn(false);
  owner.calls.clear();
  QTest::mouseClick(bar->dataButton(), Qt::LeftButton);
  EXPECT_EQ(owner.calls, QStringList{"onData"});
}

TEST_F(ControlBarTest, ScopeButtonShowsTheLayoutInUse) {
  const struct {
    int count;
    const char* image;
  } cases[] = {{1, ":/image/quad1.png"}, {2, ":/image/quad2.png"}, {3, ":/image/quad31.png"},
               {4, ":/image/quad4.png"}, {5, ":/image/quad1.png"}, {6, ":/image/quad6.png"},
               {0, ":/image/quad1.png"}};
  Owner owner;
  // Declared after its parent, the bar is destroyed first and leaves the owner's list of children.
  // In the other order the owner would delete an object on the stack.
  QControlBar bar(&owner);
  for (const auto& c : cases) {
    bar.setDisplayCount(c.count);
    EXPECT_EQ(bar.scopeButton()->resource(), QString(c.image)) << c.count;
  }
}

TEST_F(ControlBarTest, CaptureMenuHoldsSixEntriesThatReachTheWindow) {
  Owner owner;
  QControlBar bar(&owner);
  std::unique_ptr<QMenu> menu(bar.buildCaptureMenu());
  QStringList layout;
  for (QAction* a : menu->actions()) layout << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(layout, (QStringList{"Capture Display", "Capture Frame (JPG)", "-", "Save Frame", "Load Frame",
                                 "-", "Save Preset", "Load Preset"}));
  // Without a parent the menu belongs to the caller alone; with one it could be deleted twice, by
  // the parent and by the unique_ptr above.
  EXPECT_EQ(menu->parent(), nullptr);
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) a->trigger();
  EXPECT_EQ(owner.calls, (QStringList{"onScreenShot", "onFrameJpg", "onFrameShot", "onLoadFrame",
                                      "savePreset", "loadPreset"}));
  // The JPEG still load has a signal but no entry.
  QSignalSpy jpg(&bar, SIGNAL(LoadFrameJpg()));
  emit bar.LoadFrameJpg();
  EXPECT_EQ(owner.calls.last(), QString("onLoadFrameJpg"));
}

TEST_F(ControlBarTest, AreaSelectToggleKeepsItsStateUntilCleared) {
  Owner owner;
  QControlBar bar(&owner);
  bar.resize(196, 300);
  owner.show();
  EXPECT_FALSE(bar.areaSelect());
  // A press without a release is enough: the toggle changes and calls its command on the button
  // going down.
  QTest::mousePress(bar.areaSelectToggle(), Qt::LeftButton);
  EXPECT_TRUE(bar.areaSelect());
  EXPECT_EQ(owner.calls, QStringList{"onInnerScale"});
  bar.clearAreaSelect();
  EXPECT_FALSE(bar.areaSelect());
}

TEST_F(ControlBarTest, BarIsDarkenedByTheGlobalDimness) {
  Owner owner;
  QControlBar bar(&owner);
  bar.resize(196, 300);
  // The empty cell of the grid shows only the bar's own painting.
  const QPoint empty(80, 190);
  g_dim = 0;
  // grab() paints the bar anew each time, so the changed dimness takes effect without an update.
  // Only the order of the two lightness values is checked, not an exact shade.
  const QColor plain = orlivex::test::pixelAt(bar.grab().toImage(), empty.x(), empty.y());
  g_dim = 120;
  const QColor dimmed = orlivex::test::pixelAt(bar.grab().toImage(), empty.x(), empty.y());
  EXPECT_LT(dimmed.lightness(), plain.lightness());
}

// From the first "MacOS" on, the rest of the folder is replaced by "Resources/html/", with or
// without a slash at its end. So "/opt/MacOS/stuff/MacOS/" becomes "/opt/Resources/html/", and the
// later "stuff/MacOS/" is dropped too.
TEST(ManualPath, BundleFolderBecomesItsHtmlResourcesElseTheNameIsAppended) {
  const struct {
    const char* appDir;
    const char* path;
  } cases[] = {
      {"/Applications/Orlivex.app/Contents/MacOS/",
       "/Applications/Orlivex.app/Contents/Resources/html/m.pdf"},
      {"/Applications/Orlivex.app/Contents/MacOS", "/Applications/Orlivex.app/Contents/Resources/html/m.pdf"},
      {"/opt/orlivex/bin/", "/opt/orlivex/bin/m.pdf"},
      {"/opt/MacOS/stuff/MacOS/", "/opt/Resources/html/m.pdf"},  // the first occurrence counts
  };
  for (const auto& c : cases) EXPECT_EQ(orlivex::manualPath(c.appDir, "m.pdf"), QString(c.path)) << c.appDir;
}

// The layout faces stay apart at the size the button shows them: the lines between
// their tiles survive the shrinking.
TEST_F(ControlBarTest, LayoutImagesTellTheTileCountsApartOnTheButton) {
  Owner owner;
  auto* bar = new QControlBar(&owner);
  bar->resize(196, 216);
  owner.show();
  bar->show();
  QImageButton* scope = buttonsByTip(*bar, "Scope Setup").first();
  QMap<int, QImage> faces;
  for (int count : {1, 2, 4, 6}) {
    bar->setDisplayCount(count);
    // Taken from the button as painted, not from the image file, so the scaling to the button's
    // size is part of what is compared.
    faces[count] = scope->grab().toImage();
  }
  auto differing = [](const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        // A pixel counts when its three channel differences add up to more than 60: a grey going
        // from 100 to 120 gives exactly 60 and does not count, one going to 121 gives 63 and does.
        // Both images are grabs of the same button, so their sizes agree.
        const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
        n += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) >
             60;
      }
    return n;
  };
  EXPECT_GE(differing(faces[1], faces[2]), 6) << "the divider of two tiles";
  EXPECT_GE(differing(faces[2], faces[4]), 6) << "the divider of four tiles";
  EXPECT_GE(differing(faces[4], faces[6]), 6) << "the dividers of six tiles";
}

TEST_F(ControlBarTest, MissingManualOpensNothing) {
  Owner owner;
  QControlBar bar(&owner);
  bar.onManual();
  const auto urls = m_dialogs.requests(orlivex::test::DialogScript::Request::Url);
  // The request is still made once, but with an empty text: a missing manual shows as an empty
  // address, not as a missing request.
  ASSERT_EQ(urls.size(), 1);
  EXPECT_TRUE(urls.first().text.isEmpty());
}

TEST_F(ControlBarTest, EveryNamedImageLoadsFromTheResources) {
  const char* names[] = {"scope",   "gear",   "ipcamera", "data",  "data_off", "shot",   "question",
                         "monitor", "events", "inner",    "web",   "info24",   "aroute", "quad1",
                         "quad2",   "quad31", "quad4",    "quad6", "orlivex",  "config"};
  for (const char* n : names) {
    const QImage image(QString(":/image/%1.png").arg(n));
    // A null image means either that the resource is not built in or that its data cannot be
    // decoded.
    EXPECT_FALSE(image.isNull()) << n;
  }
  // Besides the resource itself, this needs Qt's image plugin for the ICO format; the PNG images
  // above do not.
  EXPECT_FALSE(QImage(":/image/Orlivex.ico").isNull());
  EXPECT_FALSE(QIcon(":/image/Orlivex.ico").isNull());
}

}  // namespace

#include "controlbar_test.moc"

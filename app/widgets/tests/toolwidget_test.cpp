/*
 * Checks how a tool window keeps its place and visibility in the settings, and how it reports keys
 * and visibility through signals. The name is both the window title and the settings group, so two
 * windows with one name share their stored state. Tests fill the store directly to set up
 * restore(), and read it back after saveGeometry() or closing(). The fixture's fresh settings
 * folder keeps stored state from passing between tests.
 */
#include "toolwidget.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "qtestapp.h"
#include "settingsstore.h"

namespace {

class ToolWidgetTest : public orlivex::test::QtTest {};

// Notes the keys its own handler sees.
class KeyWindow : public QToolWidget {
 public:
  KeyWindow() : QToolWidget("Audio Routing", nullptr) {}
  std::vector<int> handled;

 protected:
  // The base handler is not called, so the press stays accepted and goes no further.
  void keyPressEvent(QKeyEvent* e) override { handled.push_back(e->key()); }
};

TEST_F(ToolWidgetTest, TopLevelWindowWithTitleAndCloseButton) {
  QWidget owner;
  QToolWidget window("Audio Routing", &owner);
  EXPECT_TRUE(window.isWindow());
  // Window 0x1, title 0x1000, system menu 0x2000, customize 0x02000000 and close button 0x08000000
  // add up to this value; a minimize or maximize button would change it.
  EXPECT_EQ(static_cast<unsigned>(window.windowFlags()), 0x0A003001u);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Audio Routing"));
  EXPECT_FALSE(window.isVisible());
  // Building it stores nothing.
  EXPECT_TRUE(QSettingsOrlivex().childGroups().isEmpty());
}

TEST_F(ToolWidgetTest, RestoreAppliesWhatIsAskedAndStored) {
  const QRect before(10, 20, 300, 200), stored(40, 60, 320, 240);
  struct Case {
    bool geometry, visibility;
    bool storeGeometry;
    QVariant storedVisible;  // invalid: not stored
    QRect expectGeometry;
    bool expectVisible;
  } cases[] = {
      {true, true, true, true, stored, true},         {true, true, true, false, stored, false},
      {true, true, false, QVariant(), before, false}, {false, true, true, true, before, true},
      {true, false, true, true, stored, false},       {false, false, true, true, before, false},
      {true, true, true, QVariant(), stored, false},
  };
  for (const Case& c : cases) {
    // Without a new folder the keys of the case before would remain, and a case that stores
    // nothing would find them.
    orlivex::test::useFreshSettingsFolder();
    {
      QSettingsOrlivex store;
      store.beginGroup("Audio Routing");
      if (c.storeGeometry) store.setValue("geometry", stored);
      if (c.storedVisible.isValid()) store.setValue("visible", c.storedVisible);
    }
    QToolWidget window("Audio Routing", nullptr);
    window.setGeometry(before);
    window.show();  // restore hides it unless the store says visible
    window.restore(c.geometry, c.visibility);
    const auto label = ::testing::Message() << c.geometry << c.visibility << c.storeGeometry
                                            << c.storedVisible.toString().toStdString();
    EXPECT_EQ(window.geometry(), c.expectGeometry) << label;
    // The window ends up visible only if visibility was asked for and stored as true; a missing
    // key hides it.
    EXPECT_EQ(window.isVisible(), c.expectVisible) << label;
  }
}

// The layout window once stored its state as bytes under the same key.
TEST_F(ToolWidgetTest, AStoredGeometryThatIsNoRectangleIsPassedOver) {
  // The slash puts the key into the group that the window opens by its name.
  QSettingsOrlivex().setValue("Scope Config/geometry", QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6));
  QToolWidget window("Scope Config", nullptr);
  window.setGeometry(10, 20, 300, 200);
  window.restore(true, true);
  // The bytes convert to a null rectangle, which restore() rejects, so the geometry set above
  // stays.
  EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
}

TEST_F(ToolWidgetTest, SaveAndClosingStoreGeometryAndVisibility) {
  QToolWidget window("Scope Config", nullptr);
  // The spy must be in place before show(), or the first report would be missed.
  QSignalSpy visible(&window, &QToolWidget::trackVisible);
  window.setGeometry(15, 25, 200, 100);
  window.show();
  window.saveGeometry();
  QSettingsOrlivex store;
  EXPECT_EQ(store.value("Scope Config/geometry").toRect(), QRect(15, 25, 200, 100));
  EXPECT_TRUE(store.value("Scope Config/visible").toBool());
  window.hide();
  // closing() saves once more, now with the window hidden, so the stored true turns false.
  window.closing();
  EXPECT_FALSE(QSettingsOrlivex().value("Scope Config/visible").toBool());

  // One report comes from show() and one from hide(); saving and closing add none.
  ASSERT_EQ(visible.count(), 2);
  EXPECT_EQ(visible.at(0).at(0).toString(), QStringLiteral("Scope Config"));
  EXPECT_TRUE(visible.at(0).at(1).toBool());
  EXPECT_FALSE(visible.at(1).at(1).toBool());

  QToolWidget again("Scope Config", nullptr);
  again.restore(true, true);
  EXPECT_EQ(again.geometry(), QRect(15, 25, 200, 100));
  EXPECT_FALSE(again.isVisible());
}

TEST_F(ToolWidgetTest, KeysToTheWindowAreReportedAndStillHandled) {
  KeyWindow window;
  auto* edit = new QLineEdit(&window);
  window.show();
  std::vector<std::pair<QObject*, int>> reported;
  QObject::connect(&window, &QToolWidget::postKeyEvent, [&](QObject* watched, QEvent* e) {
    // Reported before the window's own handler runs.
    EXPECT_TRUE(window.handled.empty() || e->type() == QEvent::KeyRelease);
    reported.emplace_back(watched, e->type());
  });
  // A click is a press and a release. Both are reported, but handled gets only the press, because
  // the release has no override here.
  QTest::keyClick(&window, Qt::Key_A);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], std::make_pair(static_cast<QObject*>(&window), static_cast<int>(QEvent::KeyPress)));
  EXPECT_EQ(reported[1].second, static_cast<int>(QEvent::KeyRelease));
  EXPECT_EQ(window.handled, std::vector<int>({Qt::Key_A}));

  reported.clear();
  // The child takes the press, which the window never sees; only the release the line
  // edit leaves unhandled travels up to the window.
  QTest::keyClick(edit, Qt::Key_B);
  for (const auto& r : reported) EXPECT_NE(r.second, static_cast<int>(QEvent::KeyPress));
  EXPECT_EQ(edit->text(), QStringLiteral("b"));
}

TEST_F(ToolWidgetTest, PaintsAFlatDarkBackground) {
  QToolWidget window("Audio Routing", nullptr);
  window.resize(50, 40);
  QImage img(window.size(), QImage::Format_ARGB32);
  // White would remain wherever the window does not paint, and the two opposite corners check the
  // extent of the fill. The empty render flags leave out the widget's own background, so the
  // colour must come from paintEvent().
  img.fill(Qt::white);
  window.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(orlivex::test::pixelAt(img, 0, 0), QColor(55, 55, 55));
  EXPECT_EQ(orlivex::test::pixelAt(img, 49, 39), QColor(55, 55, 55));
}

}  // namespace

/*
 * Tests the Qt test helpers themselves: a bad signal connection must fail a test, the window
 * doubles must record slot calls, TestBoard must install and remove its channel, and settings
 * files must land in the test's folder. The doubles are driven by slot name through the
 * meta-object system, the same lookup that SIGNAL and SLOT connections depend on.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>

#include <cstring>

#include "boardtest.h"
#include "hwcmd.h"
#include "ownerdoubles.h"
#include "qtestapp.h"

namespace {

using namespace orlivex::test;

class QtTestSupport : public QtTest {};

TEST_F(QtTestSupport, ConnectionWarningsFailTheTest) {
  // EXPECT_NONFATAL_FAILURE catches the failure raised inside it and passes only if there is
  // exactly one with the given text, so the expected warning does not fail this test.
  MainWindowDouble window;
  EditorDouble editor;
  // The main window has no Status type slot and no one-argument option slots.
  EXPECT_NONFATAL_FAILURE(QObject::connect(&editor, SIGNAL(destroyed()), &window, SLOT(showStatus())),
                          "No such slot");
  EXPECT_NONFATAL_FAILURE(
      QObject::connect(&editor, SIGNAL(windowTitleChanged(QString)), &window, SLOT(toggleGraticule(bool))),
      "QObject::connect");
}

// The doubles answer by the exact signatures the windows connect, and note each call.
TEST_F(QtTestSupport, OwnerDoublesNoteEveryCall) {
  MainWindowDouble window;
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "toggleGraticule", Q_ARG(int, 1), Q_ARG(int, 0),
                                        Q_ARG(bool, false)));
  ASSERT_TRUE(
      QMetaObject::invokeMethod(&window, "toggleZoom", Q_ARG(int, 2), Q_ARG(int, 1), Q_ARG(float, 1.5f)));
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "trackIntensity", Q_ARG(int, 40)));
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "showSetup"));
  EXPECT_EQ(window.calls, QStringList({"toggleGraticule(1,0,false)", "toggleZoom(2,1,1.5)",
                                       "trackIntensity(40)", "showSetup()"}));
  EXPECT_EQ(window.callsOf("toggleZoom"), QStringList({"toggleZoom(2,1,1.5)"}));
  EXPECT_FALSE(QMetaObject::invokeMethod(&window, "showAudWave"));

  EditorDouble editor;
  editor.m_stored["graticule"] = true;
  editor.m_stored["intensity"] = 70;
  bool b = false;
  int i = 0;
  QMetaObject::invokeMethod(&editor, "getInitialValueBool", Q_RETURN_ARG(bool, b),
                            Q_ARG(QString, "graticule"));
  // The name is looked up at run time, so its spelling must match the slot's exactly.
  QMetaObject::invokeMethod(&editor, "getIntialValueInt", Q_RETURN_ARG(int, i), Q_ARG(QString, "intensity"));
  EXPECT_TRUE(b);
  EXPECT_EQ(i, 70);
  editor.m_tileSelected = false;
  QMetaObject::invokeMethod(&editor, "getInitialValueBool", Q_RETURN_ARG(bool, b), Q_ARG(QString, "marks75"));
  // With no tile selected the stored 70 is not given: i, still 70 from the call above, becomes 0.
  QMetaObject::invokeMethod(&editor, "getIntialValueInt", Q_RETURN_ARG(int, i), Q_ARG(QString, "intensity"));
  EXPECT_TRUE(b);
  EXPECT_EQ(i, 0);
  ASSERT_TRUE(QMetaObject::invokeMethod(&editor, "toggleScaleRLog", Q_ARG(bool, true)));
  EXPECT_EQ(editor.calls.last(), "toggleScaleRLog(true)");
}

TEST_F(QtTestSupport, TestBoardIsTheProgramsChannelWhileItLives) {
  // The log checks below expect exactly one entry each, so the test begins from a reset.
  hwbTestReset();
  {
    TestBoard board;
    ASSERT_NE(board.handle(), nullptr);
    EXPECT_EQ(g_dChanInt, board.handle());
    // An unterminated answer of the full data area.
    scriptData(10100, std::string(HWB_SCRIPT_DATA, 'p'), 1);
    MEDIACMD r = g_defaultMediaCmd;
    r.command = ctGetValue;
    r.cmdalt = 10100;
    EXPECT_EQ(SetMode(&r), 1);
    EXPECT_EQ(r.position, 1u);
    // No zero byte anywhere in data: an answer that fills the field has no terminator, so a reader
    // must bound it by the field size.
    EXPECT_EQ(std::memchr(r.data, 0, sizeof r.data), nullptr);
    ASSERT_EQ(loggedRecords(ctGetValue, 10100).size(), 1u);
  }
  // The board's destructor ran at the brace above; the channel must be gone and a single close
  // logged.
  EXPECT_EQ(g_dChanInt, nullptr);
  EXPECT_EQ(loggedCalls(HWB_CALL_CLOSE).size(), 1u);
}

// Every organisation's settings land in the test's own folder.
TEST_F(QtTestSupport, SettingsOfEveryApplicationAreFresh) {
  // Each temporary QSettings is destroyed at the end of its statement, which writes out its file,
  // so the folder listing below can find both.
  QSettings("Quorvel", "pellorin").setValue("analysis/x", 1);
  QSettings("Quorvel", "Orlivex").setValue("board", 3);
  const QStringList written = QDir(m_settingsDir + "/Quorvel").entryList(QDir::Files);
  EXPECT_TRUE(written.contains("pellorin.conf")) << written.join(" ").toStdString();
  EXPECT_TRUE(written.contains("Orlivex.conf"));
}

}  // namespace

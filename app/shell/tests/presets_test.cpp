#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

#include <set>
#include <string>
#include <vector>

#include "hwcmd.h"
#include "logwatch.h"
#include "mainwindow.h"
#include "presets.h"
#include "settingsstore.h"
#include "shelltest.h"
#include "testsupport.h"

using namespace orlivex;
using test::loggedRecords;

namespace {

QString iniPath(const std::string& dir, const char* name) { return QString::fromStdString(dir + "/" + name); }

// The value ids of the system table's SetValue records, in the order they were sent.
std::vector<uint32_t> systemSets() {
  std::vector<uint32_t> ids;
  for (const HWB_LOGENTRY& e : loggedRecords()) {
    if (e.sent.command != ctSetValue) continue;
    for (const presets::SystemValue& v : presets::kSystemConfig)
      if (e.sent.cmdalt == v.valueId) ids.push_back(e.sent.cmdalt);
  }
  return ids;
}

}  // namespace

TEST(CopySettingsTest, CopiesEveryKeyAndKeepsTheTargetsOwn) {
  const std::string dir = test::makeTempDir("copy");
  QSettings from(iniPath(dir, "from.ini"), QSettings::IniFormat);
  QSettings to(iniPath(dir, "to.ini"), QSettings::IniFormat);
  from.setValue("top", 1);
  from.setValue("quadrants/count_quad", 4);
  from.setValue("Settings/name", "a b");
  to.setValue("top", 9);
  to.setValue("only/to", "kept");
  copySettings(to, from);
  EXPECT_EQ(to.value("top").toInt(), 1);
  EXPECT_EQ(to.value("quadrants/count_quad").toInt(), 4);
  EXPECT_EQ(to.value("Settings/name").toString(), QString("a b"));
  EXPECT_EQ(to.value("only/to").toString(), QString("kept"));
}

class PresetsTest : public test::MainWindowTestBase {};

// Save, load back with and without the system part, and the refusals, on one window.
TEST_F(PresetsTest, SaveAndLoadRoundTrip) {
  const std::string dir = test::makeTempDir("presets");
  const std::string home = test::makeTempDir("home");
  test::ScopedEnv homeEnv("HOME", home);
  MainWindow& w = build();
  const std::string path = dir + "/one.ini";

  QSettingsOrlivex().setValue("Settings/Marker", 5);
  ASSERT_EQ(w.SaveScopePreset(path.c_str()), 0);
  {
    QSettings file(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(file.value("ProfileIncludesSystem").toInt(), 0);
    EXPECT_EQ(file.value("Settings/Marker").toInt(), 5);
    for (const presets::SystemValue& v : presets::kSystemConfig)
      EXPECT_TRUE(file.contains(QString("System Config/") + v.key)) << v.key;
  }

  // Flag 0: every setting comes back, nothing is sent to the channel.
  QSettingsOrlivex().setValue("Settings/Marker", 7);
  hwbTestLogClear();
  ASSERT_EQ(w.LoadScopePreset(path.c_str()), 0);
  EXPECT_EQ(QSettingsOrlivex().value("Settings/Marker").toInt(), 5);
  EXPECT_TRUE(systemSets().empty());
  EXPECT_TRUE(loggedRecords(ctGetValue, 733).empty());

  // Flag 1 with two keys: only those, in table order, then the refresh of 733.
  const std::string partial = dir + "/partial.ini";
  ASSERT_TRUE(test::writeFile(partial,
                              "[General]\nProfileIncludesSystem=1\n[System%20Config]\nAudioFrequency=48000\n"
                              "VidInSelect=3\n"));
  hwbTestLogClear();
  ASSERT_EQ(w.LoadScopePreset(partial.c_str()), 0);
  EXPECT_EQ(systemSets(), (std::vector<uint32_t>{400, 739}));
  const auto sets400 = loggedRecords(ctSetValue, 400);
  ASSERT_EQ(sets400.size(), 1u);
  EXPECT_EQ(sets400[0].sent.position, 3u);
  const auto refresh = loggedRecords(ctGetValue, 733);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].sent.position, 1u);
  EXPECT_GT(refresh[0].seq, loggedRecords(ctSetValue, 739).at(0).seq);

  // A missing file and an unwritable path: -1, logged, nothing changed or sent.
  QSettingsOrlivex().setValue("Settings/Marker", 8);
  test::LogWatch log;
  hwbTestLogClear();
  EXPECT_EQ(w.LoadScopePreset((dir + "/missing.ini").c_str()), -1);
  EXPECT_EQ(w.SaveScopePreset("/dev/null/x.ini"), -1);
  EXPECT_EQ(log.count("ERROR"), 2u);
  EXPECT_EQ(QSettingsOrlivex().value("Settings/Marker").toInt(), 8);
  EXPECT_TRUE(systemSets().empty());

  // The fixed preset files live in a writable "Orlivex/" of the Documents folder.
  w.saveDefaultPreset("3.ini");
  const QFileInfo folder(QString::fromStdString(home + "/Documents/Orlivex"));
  EXPECT_TRUE(folder.isDir() && folder.isWritable());
  EXPECT_TRUE(QFileInfo(folder.filePath() + "/3.ini").isFile());
  QSettingsOrlivex().setValue("Settings/Marker", 9);
  w.loadDefaultPreset("3.ini");
  EXPECT_EQ(QSettingsOrlivex().value("Settings/Marker").toInt(), 8);

  // Layouts: a preset of the current tile count lays its tiles out again, 3 selects no
  // layout, 2 switches to two tiles.
  ASSERT_EQ(w.displayCount(), 6);
  hwbTestLogClear();
  ASSERT_EQ(w.LoadScopePreset(path.c_str()), 0);
  std::set<uint32_t> drawn;
  for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 64007))
    if (e.sent.flags == 0x12570u) drawn.insert(e.sent.infoMask);
  EXPECT_EQ(drawn, (std::set<uint32_t>{0, 1, 2, 3, 4, 5}));
  const std::string three = dir + "/three.ini", two = dir + "/two.ini";
  ASSERT_TRUE(test::writeFile(three, "[quadrants]\ncount_quad=3\n"));
  ASSERT_TRUE(test::writeFile(two, "[quadrants]\ncount_quad=2\n"));
  ASSERT_EQ(w.LoadScopePreset(three.c_str()), 0);
  EXPECT_EQ(w.displayCount(), 6);
  ASSERT_EQ(w.LoadScopePreset(two.c_str()), 0);
  EXPECT_EQ(w.displayCount(), 2);
}

// The preset dialogs hand over UTF-8, also where the locale's 8-bit coding is another.
TEST_F(PresetsTest, PathsFromThePresetDialogsAreUtf8) {
  MainWindow& w = build();
  const QString dir = QString::fromStdString(test::makeTempDir("presets")) + QString::fromUtf8("/Pr\u00e9r\u00e9glages \u65e5\u672c");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString file = dir + QString::fromUtf8("/\u00e9t\u00e9.ini");
  QTextCodec* locale = QTextCodec::codecForLocale();
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
  QSettingsOrlivex().setValue("Settings/Marker", 5);
  m_dialogs.acceptFile(file);
  w.savePreset();
  EXPECT_TRUE(QFileInfo(file).isFile());
  QSettingsOrlivex().setValue("Settings/Marker", 6);
  m_dialogs.acceptFile(file);
  w.loadPreset();
  EXPECT_EQ(QSettingsOrlivex().value("Settings/Marker").toInt(), 5);
  QTextCodec::setCodecForLocale(locale);
}

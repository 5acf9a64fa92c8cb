/*
 * Checks the rules of the settings helpers against a real store in a fresh folder per test.
 * Reading a number creates a missing key with the fallback, and writing one changes only a key
 * that exists. Paths work the other way round: reading creates nothing, and writing needs no
 * existing key. The tests also look into the store directly, because a number helper would create
 * the very key being asked about.
 */
#include "settingsstore.h"

#include <QFileInfo>

#include "qtestapp.h"

namespace {

using orlivex::test::QtTest;

class SettingsStoreTest : public QtTest {
 protected:
  static bool hasKey(const QString& key) {
    QSettingsOrlivex store;
    store.beginGroup("Settings");
    return store.contains(key);
  }
  static QVariant rawValue(const QString& key) {
    QSettingsOrlivex store;
    store.beginGroup("Settings");
    return store.value(key);
  }
};

TEST_F(SettingsStoreTest, StoreIsTheProgramsNativeUserStore) {
  QSettingsOrlivex store;
  EXPECT_EQ(store.organizationName(), "Quorvel");
  EXPECT_EQ(store.applicationName(), "Orlivex");
  EXPECT_EQ(store.format(), QSettings::NativeFormat);
  EXPECT_EQ(store.scope(), QSettings::UserScope);
  EXPECT_TRUE(store.fileName().startsWith(m_settingsDir)) << store.fileName().toStdString();
  // The class name shows that the type has its own meta-object.
  EXPECT_STREQ(store.metaObject()->className(), "QSettingsOrlivex");
}

TEST_F(SettingsStoreTest, SetterWritesOnlyKeysThatAReaderCreated) {
  setIntOrlivex("AudioPair", 5);
  EXPECT_FALSE(hasKey("AudioPair"));

  // The read returns its fallback 2 and stores it; from then on the write of 5 is accepted.
  EXPECT_EQ(intOrlivex("AudioPair", 2), 2);
  EXPECT_TRUE(hasKey("AudioPair"));
  EXPECT_EQ(rawValue("AudioPair").toInt(), 2);

  setIntOrlivex("AudioPair", 5);
  EXPECT_EQ(intOrlivex("AudioPair", 2), 5);
}

TEST_F(SettingsStoreTest, DoublesFollowTheSameRules) {
  setDoubleOrlivex("mag", 2.5);
  EXPECT_FALSE(hasKey("mag"));
  EXPECT_DOUBLE_EQ(doubleOrlivex("mag", 1.0), 1.0);
  setDoubleOrlivex("mag", 2.5);
  EXPECT_DOUBLE_EQ(doubleOrlivex("mag", 1.0), 2.5);
}

TEST_F(SettingsStoreTest, TextThatIsNoNumberReadsZeroAndStays) {
  {
    QSettingsOrlivex store;
    store.beginGroup("Settings");
    store.setValue("quality", "lots");
  }
  // The key exists, so the fallback 60 is not used: the failed conversion gives 0, and the text is
  // not overwritten.
  EXPECT_EQ(intOrlivex("quality", 60), 0);
  EXPECT_DOUBLE_EQ(doubleOrlivex("quality", 1.0), 0.0);
  EXPECT_EQ(rawValue("quality").toString(), "lots");
}

TEST_F(SettingsStoreTest, RecentPathReadsWithoutCreatingAndWritesAlways) {
  EXPECT_TRUE(recentPath("shaderpath").isEmpty());
  EXPECT_FALSE(hasKey("shaderpath"));

  recentPath("shaderpath", "/tmp/shaders");
  EXPECT_EQ(recentPath("shaderpath"), "/tmp/shaders");
}

TEST_F(SettingsStoreTest, ValuesReachTheStoreFileAndOtherStoreObjects) {
  EXPECT_EQ(intOrlivex("AudioChannels", 8), 8);
  setIntOrlivex("AudioChannels", 16);
  QSettingsOrlivex other;
  // Pending writes go out to disk here, before the file is checked.
  other.sync();
  EXPECT_TRUE(QFileInfo::exists(other.fileName()));
  EXPECT_EQ(other.value("Settings/AudioChannels").toInt(), 16);
}

}  // namespace

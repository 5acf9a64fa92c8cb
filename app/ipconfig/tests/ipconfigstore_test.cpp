/*
 * Checks how the channel IP store names its keys and turns texts and numbers into stored values.
 * Values are written with setCfgValue and read back twice: through cfgValue, and directly from the
 * configuration layer by full key path, so that an error made alike in writing and reading would
 * still show.
 */
#include <gtest/gtest.h>

#include "ipconfigstore.h"
#include "ymcfg.h"

namespace {

TEST(IpConfigStoreTest, TheKeyPathNamesTheChannel) {
  EXPECT_EQ(channelIpKeyName(0), QStringLiteral("QEL\\Internal0\\IpConfig"));
  EXPECT_EQ(channelIpKeyName(12), QStringLiteral("QEL\\Internal12\\IpConfig"));
}

TEST(IpConfigStoreTest, TextsReadBackUnchanged) {
  const QString texts[] = {
      QStringLiteral("239.1.2.3"),
      QString::fromUtf8("Z\u00fcrich Stra\u00dfe \u6771\u4eac"),
      QStringLiteral("08-00-11-FF-FE-21-E1-B0"),
  };
  for (const QString& text : texts) {
    setCfgValue("IpGrandMasterID", text, true, 3);
    EXPECT_EQ(cfgValue("IpGrandMasterID", true, 3), text);
    // The store holds the whole UTF-8 text, not as many bytes as there are letters.
    uint32_t length = 0;
    // With no buffer given, the call reports just the length. It counts bytes, so "ü" adds two.
    ASSERT_EQ(ymCFGValueString(-1, "QEL\\Internal3\\IpConfig", "IpGrandMasterID", nullptr, &length, 0), 0);
    EXPECT_EQ(length, static_cast<uint32_t>(text.toUtf8().size()));
  }
  EXPECT_EQ(cfgValue("IpGrandMasterID", true, 4), QString()) << "another channel's path";
}

TEST(IpConfigStoreTest, NumbersAreUnsignedDecimalCutTo32Bits) {
  struct Case {
    const char* text;
    uint32_t stored;
    const char* read;
  };
  // Text that is no unsigned number, "-1" included, is stored as 0. 4294967297 is 2^32 + 1, and
  // its low 32 bits are 1.
  const Case cases[] = {
      {"5004", 5004u, "5004"},
      {"abc", 0u, "0"},
      {"", 0u, "0"},
      {"-1", 0u, "0"},
      {"4294967295", 0xFFFFFFFFu, "4294967295"},
      {"4294967297", 1u, "1"},
  };
  for (const Case& c : cases) {
    setCfgValue("ReceiveSourcePort", QString::fromLatin1(c.text), false, 0);
    // A start value that no case expects, so a 0 has to come from the store.
    uint32_t stored = 77;
    ASSERT_EQ(ymCFGValueDword(-1, "QEL\\Internal0\\IpConfig", "ReceiveSourcePort", &stored, 0), 0);
    EXPECT_EQ(stored, c.stored) << c.text;
    EXPECT_EQ(cfgValue("ReceiveSourcePort", false, 0), QString::fromLatin1(c.read)) << c.text;
  }
}

TEST(IpConfigStoreTest, AMissingValueReadsEmptyOrZero) {
  EXPECT_EQ(cfgValue("TransmitIp", true, 0), QString());
  EXPECT_EQ(cfgValue("TransmitSourcePort", false, 0), QStringLiteral("0"));
  // A text is no number.
  setCfgValue("TransmitInterface", QStringLiteral("10.0.0.1"), true, 0);
  EXPECT_EQ(cfgValue("TransmitInterface", false, 0), QStringLiteral("0"));
}

}  // namespace

// The card information message and its code tables.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "cardinfo.h"
#include "httprequest.h"
#include "mediacmd.h"
#include "qel.h"
#include "qel_testing.h"
#include "qelutil.h"
#include "qelutil_signal.h"
#include "ymalloc.h"

namespace {

// Sends a ctSetValue command to the channel, with the id in cmdalt and the value in position, cast
// because that field is unsigned. A failed ASSERT_EQ returns from this helper only, so the calling
// test goes on and its later expectations fail too.
void setValue(uint32_t channel, uint32_t id, int32_t value) {
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  cmd.command = ctSetValue;
  cmd.cmdalt = id;
  cmd.position = static_cast<uint32_t>(value);
  ASSERT_EQ(qelMediaCmd(channel, &cmd), 0);
}

// Calls the handler directly on a local client and request. The body belongs to the caller: it is
// copied by its length and then released with YMFree. A null body gives an empty string.
std::string cardInfo(const std::string& requestText) {
  CMyHttpClient client;
  CHttpRequest request;
  request.m_request = requestText;
  char* body = nullptr;
  unsigned int length = 0;
  EXPECT_EQ(client.QELXMLCardInfo(body, length, &request), 1);
  std::string text = body ? std::string(body, length) : std::string();
  if (body) YMFree(body);
  return text;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Resets before and after each test, so channel values and settings made in one cannot show up in
// another.
class CardInfo : public ::testing::Test {
 protected:
  void SetUp() override { qelTestReset(); }
  void TearDown() override { qelTestReset(); }
};

TEST(CardTables, SignalFormatsAreDistinctAndAgreeWithTheSystemTable) {
  // The set drops duplicates, so equal sizes of table and set prove that no code occurs twice.
  std::set<uint32_t> codes;
  for (const auto& f : CardSignalFormats()) codes.insert(f.code);
  EXPECT_EQ(CardSignalFormats().size(), 152u);
  EXPECT_EQ(codes.size(), 152u);
  // Rows where the message's table gives other lines or another rate than the system
  // table for the same code; the message keeps its own rows for its clients.
  const std::set<uint32_t> kOwnRows = {0x1120421d, 0x2380b23b, 0x2380c019, 0x2380c01d, 0x2380c01e, 0x2380c032};
  size_t shared = 0;
  for (const auto& f : CardSignalFormats()) {
    const VIDSIGNALFORMAT* s = vidSignalFormatInfo(f.code);
    // Codes unknown to the system table are skipped. The count of the others keeps the loop from
    // passing without having compared anything.
    if (!s) continue;
    shared++;
    EXPECT_EQ(s->width, f.width) << std::hex << f.code;
    // Segmented rows count as interlaced here, since only "progressive" may pair with a zero flag.
    EXPECT_EQ(s->interlaced != 0, strcmp(f.frametype, "progressive") != 0) << std::hex << f.code;
    // Placed after the width and scan checks, so the exempted rows must still agree on those two.
    if (kOwnRows.count(f.code)) continue;
    EXPECT_EQ(s->height, f.height) << std::hex << f.code;
    // Compares the rates as fractions by cross-multiplying: 60/1 equals 60000/1000 because both
    // products are 60000. The 64-bit casts keep the products from wrapping.
    EXPECT_EQ(static_cast<uint64_t>(s->rate) * f.scale, static_cast<uint64_t>(f.rate) * s->scale)
        << std::hex << f.code;
  }
  EXPECT_GT(shared, 60u) << "both tables speak the same codes";
}

TEST(CardTables, SignalFormatRows) {
  const struct {
    uint32_t code;
    const char* name;
    uint32_t height, width, rate, scale;
    const char* frametype;
  } cases[] = {
      {0x2380b21d, "HD 1080P 29.97", 1080, 1920, 30000, 1001, "progressive"},
      {0x1380b23c, "HD 1080i 60 Level B", 1080, 1920, 60, 1, "interlaced"},
      {0x2650b83c, "8K 2160p 60", 2160, 8192, 60, 1, "progressive"},
      {0x4380c019, "DCIN 2048psf 25", 720, 2048, 25, 1, "segmented"},
      {0x12345678, "HD 1080i 29.97", 1080, 1920, 30000, 1001, "interlaced"},
  };
  for (const auto& c : cases) {
    const CardSignalFormat& f = CardSignalFormatOf(c.code);
    EXPECT_EQ(f.name, c.name) << std::hex << c.code;
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.rate, c.rate);
    EXPECT_EQ(f.scale, c.scale);
    EXPECT_STREQ(f.frametype, c.frametype);
  }
}

TEST(CardTables, ConnectorNamesFollowTheDivisionValue) {
  EXPECT_STREQ(CardConnectorName(8192, 1, true), "Dual Link 4k 2SI");
  EXPECT_STREQ(CardConnectorName(8192, 0, true), "Dual Link 4k SQD");
  EXPECT_STREQ(CardConnectorName(0x100000, 1, true), "HDMI 2SI");
  EXPECT_STREQ(CardConnectorName(0x100000, 0, true), "HDMI");
  // With the last argument false, the division value no longer changes the HDMI name.
  EXPECT_STREQ(CardConnectorName(0x100000, 1, false), "HDMI");
  EXPECT_STREQ(CardConnectorName(0x100000, 0, false), "HDMI");
  EXPECT_STREQ(CardConnectorName(0, 1, false), "None");
  EXPECT_STREQ(CardConnectorName(3, 1, false), "Unknown");
}

TEST_F(CardInfo, MessageDescribesTheNamedChannel) {
  setValue(2, 900, 0x2380b21d);
  setValue(2, 731, 3);
  setValue(2, 727, 2);
  setValue(2, 744, 1);
  qelTestSetSetting(2, "VideoOutput", 8192);
  qelTestSetSetting(2, "VideoInput", 0x100000);
  // The leading x=1 puts an "&" before channel, which the lookup needs.
  const std::string xml = cardInfo("QELXMLCardInfo?x=1&channel=2");
  EXPECT_EQ(xml.find("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><CardInfo><!-- Quorvel card info message xml "
                     "structure version 1,0 -->"),
            0u)
      << xml;
  EXPECT_TRUE(has(xml, "<cardnumber Value=\"2\">Internal Channel 2</cardnumber>"));
  // Value is the code in decimal: 0x2380b21d is 595636765.
  EXPECT_TRUE(has(xml, "<SignalFormat Value=\"595636765\" height=\"1080\" width=\"1920\" rate=\"30000\" "
                       "scale=\"1001\" frametype=\"progressive\">HD 1080P 29.97</SignalFormat>"))
      << xml;
  EXPECT_TRUE(has(xml, "<Compression Value=\"3\" />"));
  EXPECT_TRUE(has(xml, "<EncodeContainer Value=\"2\">mov</EncodeContainer>"));
  EXPECT_TRUE(has(xml, "<VideoOutput Value=\"8192\">Dual Link 4k 2SI</VideoOutput>"));
  // Stays plain "HDMI" although value 744 is 1, which gives the output its "2SI" ending.
  EXPECT_TRUE(has(xml, "<VideoInput Value=\"1048576\">HDMI</VideoInput>"));

  // Without "&channel=" the message describes channel 0, whose values are missing.
  const std::string zero = cardInfo("QELXMLCardInfo?channel=2");
  EXPECT_TRUE(has(zero, "<cardnumber Value=\"0\">"));
  // A missing value is reported as -1; the element is not left out.
  EXPECT_TRUE(has(zero, "<Compression Value=\"-1\" />"));
  EXPECT_TRUE(has(zero, ">HD 1080i 29.97</SignalFormat>"));
}

}  // namespace

/*
 * Checks the conversions between wide text and UTF-8, and the event log name kept between calls,
 * at the edges of the caller's buffers. The conversion cases compare both the text and the
 * returned length, which leaves out the terminating NUL. Guard elements behind the stated room
 * show a write that goes too far. The name cases work on one stored value, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ymeventlogname.h"
#include "ymstr.h"

namespace {

// Each case holds a whole code point in one wchar_t, so the table needs a 32-bit wchar_t: 0x1F3AC
// does not fit in 16 bits.
TEST(WideToUtf8, ConvertsEveryLengthOfSequence) {
  struct Case {
    std::wstring in;
    std::string out;
  };
  const Case cases[] = {
      {L"clip.mov", "clip.mov"},
      {std::wstring(1, wchar_t(0xE9)), "\xC3\xA9"},
      {std::wstring(1, wchar_t(0x20AC)), "\xE2\x82\xAC"},
      {std::wstring(1, wchar_t(0x1F3AC)), "\xF0\x9F\x8E\xAC"},
      {std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},    // a lone surrogate
      {std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},  // beyond Unicode
      {L"", ""},
  };
  for (const Case& c : cases) {
    char buf[32];
    const int n = ymStr_wchar_to_UTF8(buf, c.in.c_str(), 4096, sizeof(buf));
    EXPECT_EQ(std::string(buf), c.out);
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
  }
}

// 4,096 four-byte characters need 16,384 bytes: the output stops at whole characters
// inside its room.
TEST(WideToUtf8, StaysInsideItsRoomAtWholeCharacters) {
  // One of the 8192 bytes is kept for the NUL, and 8191 / 4 leaves 2047 whole characters: 2047 * 4
  // = 8188 bytes.
  std::wstring in(4096, wchar_t(0x1F3AC));
  std::vector<char> out(8192 + 16, 'x');
  const int n = ymStr_wchar_to_UTF8(out.data(), in.c_str(), 4096, 8192);
  EXPECT_EQ(n, 8188);
  EXPECT_EQ(out[8188], 0);
  EXPECT_EQ(out[8192], 'x');

  char small[4];
  EXPECT_EQ(ymStr_wchar_to_UTF8(small, L"ab\x20AC", 10, sizeof(small)), 2);  // the euro sign does not fit
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(ymStr_wchar_to_UTF8(small, L"abcdef", 2, sizeof(small)), 2);  // character limit
  EXPECT_EQ(ymStr_wchar_to_UTF8(nullptr, L"a", 1, 4), -1);
  EXPECT_EQ(ymStr_wchar_to_UTF8(small, nullptr, 1, sizeof(small)), 0);
  EXPECT_STREQ(small, "");
}

TEST(Utf8ToWide, DecodesAndReplacesMalformedBytes) {
  struct Case {
    std::string in;
    std::wstring out;
  };
  // The literal with \xFF is split before the b, because a hex escape takes in the hex digits that
  // follow it.
  const Case cases[] = {
      {"Reel 1", L"Reel 1"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC", {wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F3AC)}},
      {"a\xFF"
       "b",
       {L'a', wchar_t(0xFFFD), L'b'}},
      {"\xC0\xAF", {wchar_t(0xFFFD)}},      // overlong form
      {"\xE2\x82", {wchar_t(0xFFFD)}},      // cut short by the end
      {"\xED\xA0\x80", {wchar_t(0xFFFD)}},  // encoded surrogate
  };
  for (const Case& c : cases) {
    wchar_t buf[16];
    const int n = ymStr_UTF8_to_wchar(buf, c.in.c_str(), 16);
    EXPECT_EQ(std::wstring(buf), c.out) << c.in;
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
  }
}

TEST(Utf8ToWide, StaysInsideItsRoom) {
  wchar_t buf[4] = {1, 1, 1, 1};
  EXPECT_EQ(ymStr_UTF8_to_wchar(buf, "abcdef", 3), 2);
  EXPECT_EQ(std::wstring(buf), L"ab");
  EXPECT_EQ(buf[3], 1);
  EXPECT_EQ(ymStr_UTF8_to_wchar(buf, "a", 0), -1);
}

TEST(EventLogName, KeepsWhatIsSetAndCutsTheCopy) {
  ASSERT_EQ(ymEventLog_SetName("/var/log/events/qc-0001.csv"), 0);
  char buf[64];
  EXPECT_EQ(ymEventLog_GetName(buf, sizeof(buf)), 27);
  EXPECT_STREQ(buf, "/var/log/events/qc-0001.csv");
  char small[5];
  // Returns the full length, 27, not the 4 characters that fit, so a caller can tell that its copy
  // was cut.
  EXPECT_EQ(ymEventLog_GetName(small, sizeof(small)), 27);
  EXPECT_STREQ(small, "/var");
  EXPECT_EQ(ymEventLog_GetName(nullptr, 4), -1);

  ymEventLog_SetName(std::string(YM_EVENTLOG_NAME_MAX + 10, 'n').c_str());
  std::vector<char> big(YM_EVENTLOG_NAME_MAX + 20);
  EXPECT_EQ(ymEventLog_GetName(big.data(), big.size()), static_cast<int>(YM_EVENTLOG_NAME_MAX - 1));
  ymEventLog_SetName(nullptr);
  EXPECT_EQ(ymEventLog_GetName(buf, sizeof(buf)), 0);
}

}  // namespace

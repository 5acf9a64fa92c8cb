/*
 * Checks the clip types and id helpers on their own, without a store. The tests cover blank-padded
 * eight-character ids, the clamping done when a timeline clip is copied, and the ownership of a
 * clip's texts. Most inputs sit at an edge, such as an id that is too long, a null text or a range
 * past the last position.
 */
#include "clipbin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ClipBin, ClipIdHelpers) {
  struct Pad {
    const char* in;
    const char* out;
  } pads[] = {{"AB", "AB      "}, {"ABCDEFGH", "ABCDEFGH"}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"", "        "}};
  for (const Pad& p : pads) {
    char buf[16];
    std::strcpy(buf, p.in);
    EXPECT_STREQ(padClip(buf, 8), p.out) << p.in;
  }

  struct Cmp {
    const char* a;
    const char* b;
    bool same;
  } cmps[] = {
      {"AB", "AB      ", true},   {"ABCDEFGH", "ABCDEFGHIJ", true}, {"AB", "ab", false},
      {"        ", "", true},   {nullptr, "", true},              {"AB", "ABC", false},
  };
  for (const Cmp& c : cmps) EXPECT_EQ(strcmpClip(c.a, c.b) == 0, c.same) << (c.a ? c.a : "null") << "/" << c.b;

  char dest[12];
  // The fill makes visible which bytes the copy writes: the id is followed by zeros up to the
  // ninth byte, and the tenth must keep its x.
  std::memset(dest, 'x', sizeof dest);
  strcpyClip(dest, "AB      ");
  EXPECT_STREQ(dest, "AB");
  for (int i = 2; i < 9; ++i) EXPECT_EQ(dest[i], '\0');
  EXPECT_EQ(dest[9], 'x');  // nine bytes at most

  char text[16] = "0123456789";
  EXPECT_STREQ(termClip(text, 8), "01234567");
  // The text was already cut to eight characters by the call before, so the larger limit has
  // nothing left to cut.
  EXPECT_STREQ(termClip(text, 12), "01234567");

  struct Special {
    const char* name;
    bool special;
  } specials[] = {{"::Test", true},  {"::VTR_TC", true},      {"::Black", true}, {"::Special/x.mov", true},
                  {"::Other", false}, {"Test", false},         {nullptr, false}};
  for (const Special& s : specials) EXPECT_EQ(IsSpecialClip(s.name) != 0, s.special) << (s.name ? s.name : "null");
}

// A start past 10692000 is pulled back to it. A range that runs over is shortened to end at
// 10692001, so 10691990 with length 20 keeps 11. The row with length 10692000 at the same start is
// expected to pass unchanged.
TEST(ClipBin, TimelineCopyClampsTheRange) {
  struct Case {
    uint32_t start, length, start2, length2;
  } cases[] = {
      {0, 100, 0, 100},
      {10691990, 20, 10691990, 11},
      {10691990, 10692000, 10691990, 10692000},
      {20000000, 5, 10692000, 1},
      {0, 10692000, 0, 10692000},
  };
  for (const Case& c : cases) {
    CClip src;
    src.dwStart = c.start;
    src.dwLength = c.length;
    src.qwWord1 = 1;
    src.dwChannel = 2;
    src.dwWord2 = 3;
    // These three are set so that the copy can be seen to zero them, while the other words carry
    // over.
    src.qwWord3 = src.qwWord4 = src.qwWord5 = 9;
    src.SetClipName("CLIP0001");
    src.SetName("/media/a.mov");
    CClip copy(src);
    EXPECT_EQ(copy.dwStart, c.start2) << c.start << "+" << c.length;
    EXPECT_EQ(copy.dwLength, c.length2) << c.start << "+" << c.length;
    EXPECT_EQ(copy.qwWord1, 1u);
    EXPECT_EQ(copy.dwChannel, 2u);
    EXPECT_EQ(copy.dwWord2, 3u);
    EXPECT_EQ(copy.qwWord3 + copy.qwWord4 + copy.qwWord5, 0u);
    EXPECT_STREQ(copy.pFileName, "/media/a.mov");
    EXPECT_NE(copy.pFileName, src.pFileName);  // its own text
  }
}

TEST(ClipBin, TextsAreOwnedAndReadBackBounded) {
  CMasterClip m;
  DCLIP line{};
  std::string file = "/media/clip one.mov";
  line.dwInPoint = 5;
  line.dwOutPoint = 50;
  line.dwVideoMask = 1;
  line.pFileName = file.data();
  ASSERT_EQ(m.SetClip(&line), 0);
  file[1] = 'X';  // the clip keeps its own copy
  EXPECT_STREQ(m.pFileName, "/media/clip one.mov");
  EXPECT_EQ(m.dwOutPoint, 50u);
  EXPECT_EQ(m.pClipName, nullptr);

  char small[7];
  // Seven bytes hold six characters and the terminator, and the result counts the characters only.
  EXPECT_EQ(CClip::GetString(small, m.pFileName, sizeof small), 6);
  EXPECT_STREQ(small, "/media");
  EXPECT_EQ(CClip::GetString(small, nullptr, sizeof small), 0);
  EXPECT_STREQ(small, "");

  m.SetComment("note");
  // Setting null drops the earlier text instead of leaving it.
  m.SetComment(nullptr);
  EXPECT_EQ(m.pComment, nullptr);
  m.dwChanData[3] = 7;
  CMasterClip copy(m);
  EXPECT_EQ(copy.dwChanData[3], 7u);
  copy.CMASTERCLIP_ZEROCHANS();
  EXPECT_EQ(copy.dwChanData[3], 0u);
  m.ClearClip();
  EXPECT_EQ(m.pFileName, nullptr);
  EXPECT_EQ(m.dwOutPoint, 0u);
}

}  // namespace

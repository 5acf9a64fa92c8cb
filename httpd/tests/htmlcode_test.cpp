#include "htmlcode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The input sits in a heap block of exactly its size, so that the sanitizer reports any
// read past its terminating zero.
std::string decode(const std::string& text) {
  std::unique_ptr<char[]> in(new char[text.size() + 1]);
  memcpy(in.get(), text.c_str(), text.size() + 1);
  std::string out(text.size() + 1, '\x7f');
  unsigned n = HTTP2String(in.get(), &out[0]);
  EXPECT_EQ(HTTP2String(in.get(), nullptr), n) << "counting answers the same length";
  EXPECT_LE(n, text.size());
  EXPECT_EQ(out[n], '\0');
  return out.substr(0, n);
}

std::string encode(const std::string& text) {
  std::string out(text.size() * 8 + 1, '\x7f');
  unsigned n = String2HTTP(text.c_str(), &out[0], out.size());
  EXPECT_EQ(String2HTTP(text.c_str(), nullptr, 0), n);
  EXPECT_EQ(out[n], '\0');
  return out.substr(0, n);
}

TEST(HtmlCode, Decodes) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"caf&eacute;", "caf\xE9"},
      {"caf&Eacute;", "caf\xC9"},
      {"&#233;", "\xE9"},
      {"&#233x", "\xE9x"},  // no ";" behind the number: nothing more consumed
      {"&#+65;&#-23;", "A\xE9"},
      {"&#xE9;", "\xE9"},
      {"&#Xe9", "\xE9"},
      {"&#x1E9;", "\xE9"},  // the low byte
      {"%C3%A9", "\xE9"},
      {"%c2%a9", "\xA9"},
      {"a%20b", "a b"},
      {"%zzq", "zq"},  // not hexadecimal: the first letter, the second dropped
      {"%4z", "\x04"},
      {"100%%", "100%"},
      {"a+b", "a+b"},
      {"&quot;x&quot;", "\"x\""},
      {"&apos;&lt;&gt;&amp;", "'<>&"},
      {"&bogus;", "&bogus;"},
      {"&amp", "&amp"},
      {"&AMP;", "&AMP;"},  // names are compared with case
      {"&#;&#x;&#-;", "&#;&#x;&#-;"},
      {"&oelig;&thorn;&THORN;&yuml;", "\x9C\xFE\xDE\xFF"},
      // Escapes cut short by the end of the text stay as they are.
      {"%", "%"},
      {"a%4", "a%4"},
      {"a%z", "a%z"},
      {"%C3%A", "\xC3%A"},
      {"%C3%", "\xC3%"},
      {"&", "&"},
      {"&#", "&#"},
      {"&#x", "&#x"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.out) << c.in;
  EXPECT_EQ(HTTP2String(nullptr, nullptr), 0u);
}

TEST(HtmlCode, Encodes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain text 1+1=2", "plain text 1+1=2"},
      {"\xE9", "&eacute;"},
      {"\x96", "&#150;"},
      {"\x9C", "&oelig;"},
      {"<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
      {"\xDE\xFE", "&THORN;&thorn;"},
      {"\xA0\xBC\xFF", "&nbsp;&frac14;&yuml;"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.in;
}

// "%" is left out: the encoder copies it, and the decoder reads it as the start of a
// URL escape.
TEST(HtmlCode, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 1; b < 256; b++)
    if (b != '%') all += static_cast<char>(b);
  EXPECT_EQ(decode(encode(all)), all);
}

TEST(HtmlCode, EncoderWritesWholeReferencesWithinItsRoom) {
  const char* text = "a\xE9z";  // "a&eacute;z"
  struct Case {
    size_t room;
    const char* out;
  } cases[] = {{0, ""}, {1, ""}, {2, "a"}, {9, "a"}, {10, "a&eacute;"}, {11, "a&eacute;z"}};
  for (const Case& c : cases) {
    char buf[16];
    memset(buf, 'X', sizeof buf);
    unsigned n = String2HTTP(text, buf, c.room);
    if (c.room == 0) {
      EXPECT_EQ(buf[0], 'X') << "nothing written without room";
      continue;
    }
    EXPECT_STREQ(buf, c.out) << c.room;
    EXPECT_EQ(n, strlen(c.out));
    for (size_t i = c.room; i < sizeof buf; i++) ASSERT_EQ(buf[i], 'X') << "wrote past room " << c.room;
  }
}

TEST(HtmlCode, CompareAndFindHelpers) {
  EXPECT_EQ(strcmpHTTP("caf&eacute;", "caf%C3%A9"), 0);
  EXPECT_LT(strcmpHTTP("a", "&#98;"), 0);
  EXPECT_EQ(findch("abc", 'c'), 2);
  EXPECT_EQ(findch("abc", 'z'), -1);
  EXPECT_EQ(findch("", 'a'), -1);
  EXPECT_EQ(findch(nullptr, 'a'), -1);
}

}  // namespace

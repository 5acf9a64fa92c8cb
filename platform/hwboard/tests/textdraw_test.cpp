/*
 * Draws short texts into small 16-bit images and compares whole images or counts of lit pixels, so
 * no glyph shape is fixed here. Each image starts at zero and text is drawn with value 1, which
 * makes every nonzero pixel a drawn one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textdraw.h"

namespace hwb {
namespace {

std::vector<uint16_t> drawn(const std::string& text, uint32_t w, uint32_t h, int x, int y, uint32_t scale) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h, 0);
  drawText(px, w, h, x, y, text, 1, scale);
  return px;
}

size_t litCount(const std::vector<uint16_t>& px) {
  size_t n = 0;
  for (uint16_t v : px) n += v != 0;
  return n;
}

TEST(TextDraw, CharactersAreTellApartAndLettersDrawAsCapitals) {
  // Characters without a glyph, such as "~" or a control code, draw as "?", and a space leaves no
  // pixels.
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"ltc", "LTC", true},   {"1:00", "1.00", false}, {"0", "O", false},       {"5", "S", false},
      {"~", "?", true},       {"\x01", "?", true},     {"-20", "+20", false},   {" ", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawn(c.a, 40, 10, 0, 0, 1) == drawn(c.b, 40, 10, 0, 0, 1), c.same) << c.a << " / " << c.b;
  }
}

TEST(TextDraw, ScaleAndWidth) {
  const size_t one = litCount(drawn("8", 20, 20, 0, 0, 1));
  EXPECT_GT(one, 10u);
  // Scale 2 turns each pixel into a 2 x 2 block, hence four times as many; the larger image keeps
  // the glyph from being cut.
  EXPECT_EQ(litCount(drawn("8", 40, 40, 0, 0, 2)), 4 * one);
  EXPECT_EQ(textWidth("12:00", 2), 5 * kGlyphW * 2);
  // Twice the count means that neighbouring glyphs do not overlap.
  EXPECT_EQ(litCount(drawn("88", 40, 20, 0, 0, 1)), 2 * one);
}

TEST(TextDraw, TextBeyondTheEdgesIsCut) {
  // Partly and wholly outside on every side: nothing written out of the image.
  const struct {
    int x, y;
    bool any;
  } cases[] = {{-3, -3, true}, {8, 5, true}, {-100, 0, false}, {0, -100, false}, {100, 0, false}, {0, 100, false}};
  for (const auto& c : cases) {
    const auto px = drawn("HELLO", 12, 8, c.x, c.y, 1);
    EXPECT_EQ(px.size(), 96u);
    EXPECT_EQ(litCount(px) > 0, c.any) << c.x << "," << c.y;
  }
  std::vector<uint16_t> tooSmall(3, 0);
  // Drawing 12 x 8 needs 96 elements and the vector has 3, so its real size must be checked before
  // anything is written.
  drawText(tooSmall, 12, 8, 0, 0, "H", 1, 1);  // an image smaller than said is left alone
  EXPECT_EQ(litCount(tooSmall), 0u);
}

}  // namespace
}  // namespace hwb

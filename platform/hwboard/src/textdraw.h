// Text drawn into scope images with a built-in 5 x 7 font (the layer has no font
// machinery of its own). Letters are drawn as capitals.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hwb {

// Pixels of one character cell at scale 1: 5 x 7 glyph and one column and row of space.
constexpr uint32_t kGlyphW = 6, kGlyphH = 8;

uint32_t textWidth(const std::string& text, uint32_t scale);

// Draws text with its top left corner at (x, y) into a w x h image, each font pixel a
// scale x scale square of `value`; what falls outside the image is left out.
void drawText(std::vector<uint16_t>& px, uint32_t w, uint32_t h, int x, int y, const std::string& text,
              uint16_t value, uint32_t scale);
void drawText(std::vector<uint32_t>& px, uint32_t w, uint32_t h, int x, int y, const std::string& text,
              uint32_t value, uint32_t scale);

}  // namespace hwb

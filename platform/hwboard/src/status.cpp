// Status display (draw type 12): what the channel receives, as text in the texture.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "hwb_internal.h"
#include "qelutil_signal.h"
#include "textdraw.h"
#include "timecode.h"

namespace hwb {
namespace {

// Quieter than this on every sample of a frame counts as no audio (about -100 dBFS).
constexpr float kPresence = 1e-5f;

std::string timecode(uint32_t count, uint32_t type) {
  char text[TC_TEXT_SIZE] = {0};
  tc2String(count, type | TC_DISPLAY_TYPE, text);  // hh:mm:ss:ff, not the packed forms
  // Ends the string inside the buffer even if the conversion filled every byte.
  text[TC_TEXT_SIZE - 1] = 0;
  return text;
}

}  // namespace

// Gives six lines with or without a signal, so the row count that renderStatus fits its scale to
// stays the same when the input comes or goes. A frame of zero width or height stands for no
// signal; the error counters are shown even then.
std::vector<std::string> statusLines(const Frame& f, const StatusCounters& counters) {
  std::vector<std::string> lines;
  char buf[80];
  snprintf(buf, sizeof(buf), "ERRORS SKIPPED %u LOST %u", counters.skipped, counters.lost);
  const std::string errors = buf;
  if (f.width == 0 || f.height == 0)
    return {"FORMAT NO SIGNAL", "SIZE   --", "LTC    --:--:--:--", "VITC   --:--:--:--", "AUDIO  NONE", errors};
  char name[24] = {0};
  vidSignalFormatToStr20(f.format, name, sizeof(name));
  lines.push_back(std::string("FORMAT ") + name);
  // A zero scale shows 0.00 instead of dividing by zero; 30000/1001 shows as 29.97.
  const double rate = f.scale ? static_cast<double>(f.rate) / f.scale : 0.0;
  snprintf(buf, sizeof(buf), "SIZE   %ux%u%s %.2f FPS", f.width, f.height, f.interlaced ? "i" : "p", rate);
  lines.push_back(buf);
  lines.push_back("LTC    " + timecode(f.ltc, f.tcType));
  lines.push_back("VITC   " + timecode(f.vitc, f.tcType));
  std::string audio = "AUDIO ";
  // The cap bounds the text at 32 pairs. Sample indexes below still step by f.channels, since the
  // audio is interleaved over the full count.
  const uint32_t chans = std::min<uint32_t>(f.channels, 64);
  const size_t frames = chans ? f.audio.size() / f.channels : 0;
  // Channels are reported in pairs, and one sample above the threshold in either channel ends the
  // scan. With 5 channels, pairs 1 and 2 are listed and the fifth has no entry.
  for (uint32_t p = 0; 2 * p + 1 < chans; ++p) {
    bool present = false;
    for (size_t i = 0; i < frames && !present; ++i)
      present = std::fabs(f.audio[i * f.channels + 2 * p]) > kPresence ||
                std::fabs(f.audio[i * f.channels + 2 * p + 1]) > kPresence;
    snprintf(buf, sizeof(buf), " %u:%s", p + 1, present ? "ON" : "--");
    audio += buf;
  }
  if (frames == 0) audio += " NONE";
  lines.push_back(audio);
  lines.push_back(errors);
  return lines;
}

void renderStatus(const std::vector<std::string>& lines, uint32_t w, uint32_t h, std::vector<uint32_t>& out) {
  // Filled before the early return, so the caller gets a buffer of w * h opaque black pixels even
  // with no lines.
  out.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  if (w == 0 || h == 0 || lines.empty()) return;
  // Starts at 1 so that empty strings cannot make the width division below divide by zero.
  size_t longest = 1;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  // The largest whole scale that fits every line, at least 1 (long lines are cut).
  const uint32_t byW = static_cast<uint32_t>((w - std::min<uint32_t>(w, 16)) / (longest * kGlyphW));
  // The 16 is an 8-pixel margin on both sides; taking at most h keeps the unsigned subtraction
  // from wrapping on a tiny texture.
  const uint32_t byH = (h - std::min<uint32_t>(h, 16)) / (static_cast<uint32_t>(lines.size()) * (kGlyphH + 4));
  const uint32_t scale = std::max<uint32_t>(1, std::min(byW, byH));
  for (size_t i = 0; i < lines.size(); ++i)
    drawText(out, w, h, 8, static_cast<int>(8 + i * (kGlyphH + 4) * scale), lines[i], 0xFFFFFFFFu, scale);
}

void renderIpTiming(uint32_t flags, uint32_t w, uint32_t h, std::vector<uint32_t>& out) {
  out.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  if (w == 0 || h == 0) return;
  // Drawn from the chart's own graticule record, so the two never disagree.
  std::vector<uint8_t> rec(8192, 0);
  // On failure the picture stays plain black.
  if (!buildGraticule(16, flags, w, h, rec.data(), rec.size())) return;
  auto i32 = [&](size_t off) {
    int32_t v;
    memcpy(&v, rec.data() + off, 4);
    return v;
  };
  auto i64 = [&](size_t off) {
    int64_t v;
    memcpy(&v, rec.data() + off, 8);
    return static_cast<long>(v);
  };
  const uint32_t grey = 0xFF808080u;
  // Line records are 32 bytes from offset 64, so 50 of them end at 64 + 50 * 32 = 1664, where the
  // label count is read.
  const int lines = std::min(i32(56), 50);
  for (int k = 0; k < lines; ++k) {
    long x1 = i64(64 + k * 32), y1 = i64(72 + k * 32), x2 = i64(80 + k * 32), y2 = i64(88 + k * 32);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The chart has only axis-aligned lines.
    for (long y = std::max(0L, y1); y <= std::min<long>(y2, h - 1L); ++y)
      for (long x = std::max(0L, x1); x <= std::min<long>(x2, w - 1L); ++x)
        out[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = grey;
  }
  // Nine 16-byte label boxes from 1668 end at 1812, where the 9-byte texts begin.
  const int labels = std::min(i32(1664), 9);
  for (int k = 0; k < labels; ++k) {
    // The tenth byte stays zero and ends a text that uses all nine.
    char text[10] = {0};
    memcpy(text, rec.data() + 1812 + k * 9, 9);
    const std::string t(text);
    const int l = i32(1668 + k * 16), top = i32(1672 + k * 16), r = i32(1676 + k * 16), b = i32(1680 + k * 16);
    const int x = (l + r) / 2 - static_cast<int>(textWidth(t, 1)) / 2, y = (top + b) / 2 - 3;
    drawText(out, w, h, x, y, t, 0xFFFFFFFFu, 1);
  }
}

}  // namespace hwb

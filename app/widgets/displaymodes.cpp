/*
 * Finds a monitor mode from an HTTP name, an Option key or a menu index, and sends a mode number
 * to the hardware layer as a set-value command. The lookups scan one constant table, so the row
 * pointers they return stay valid for the whole run. Looking up and sending are separate steps,
 * and the caller joins them.
 */
#include "displaymodes.h"

#include <strings.h>

#include <string>

#include "hwcmd.h"

namespace orlivex::display {

namespace {

// The key code the toolkit gives a key it does not know.
const int kUnknownKey = 0x01FFFFFF;

// Length without the closing zero, for rows whose full name must be present.
constexpr size_t whole(const char* name) { return std::char_traits<char>::length(name); }

}  // namespace

// Search by field, not by position: with no row for mode 21, element 21 holds mode 22. Menu
// indexes run without gaps over the rows that have a shader label, so mode 9 has index 8. Mode 23
// needs only its first 12 letters, "display_keyd", which no other name shares.
const DisplayMode kDisplayModes[] = {
    {0, "display_none", whole("display_none"), 'N', "Off", 0},
    {1, "display_luma", whole("display_luma"), 'L', "Luma Only", 1},
    {2, "display_red", whole("display_red"), 'R', "Red Only", 2},
    {3, "display_green", whole("display_green"), 'G', "Green Only", 3},
    {4, "display_blue", whole("display_blue"), 'B', "Blue Only", 4},
    {5, "display_zebraluma", whole("display_zebraluma"), 'Z', "Zebra Luma", 5},
    {6, "display_zerbachroma", whole("display_zerbachroma"), 'Y', "Zebra Chroma", 6},
    {7, "display_clip", whole("display_clip"), 'C', "Clipping", 7},
    {8, "display_edges", whole("display_edges"), 'E', nullptr, -1},
    {9, "display_expt", whole("display_expt"), 'X', "Edge Difference", 8},
    {10, "display_focus", whole("display_focus"), 'F', "Focus Assist", 9},
    {11, "display_lut1d", whole("display_lut1d"), 0, nullptr, -1},
    {12, "display_lut3d", whole("display_lut3d"), 0, nullptr, -1},
    {13, "display_calibrate", whole("display_calibrate"), 'I', "Calibrate", 10},
    {14, "display_hdrfalse", whole("display_hdrfalse"), 'H', nullptr, -1},
    {15, "display_weighted", whole("display_weighted"), 'V', nullptr, -1},
    {16, "display_flipflop", whole("display_flipflop"), 'D', "Flip Flop", 11},
    {17, "display_alpha", whole("display_alpha"), 'A', "Show Alpha", 12},
    {18, "display_opacity", whole("display_opacity"), 'O', "Opacity", 13},
    {19, "display_keyluma", whole("display_keyluma"), 'J', "Luma Key", 14},
    {20, "display_keygreen", whole("display_keygreen"), 'S', "Green Screen Key", 15},
    {22, "display_keychroma", whole("display_keychroma"), 'K', "Chroma Key Simple", 16},
    {23, "display_keydespill", 12, 'P', "Chroma Key Despill", 17},
    {24, "display_false", whole("display_false"), 'M', "False Colour", 18},
    {25, "display_weightedrgb", whole("display_weightedrgb"), 'W', nullptr, -1},
};
const size_t kDisplayModeCount = sizeof kDisplayModes / sizeof kDisplayModes[0];

// Letters after the matched name are ignored, and the text needs no closing zero.
const DisplayMode* modeForHttpName(const char* text, size_t length) {
  if (!text) return nullptr;
  // "display_weighted" begins "display_weightedrgb": the longer name wins.
  const DisplayMode* best = nullptr;
  for (const DisplayMode& m : kDisplayModes) {
    // The length test comes first so that the comparison never reads past the given text.
    if (length < m.httpMatch || strncasecmp(text, m.httpName, m.httpMatch) != 0) continue;
    if (!best || m.httpMatch > best->httpMatch) best = &m;
  }
  return best;
}

const DisplayMode* modeForOptionKey(int key) {
  // A key the toolkit does not know is taken as N and so selects mode 0.
  if (key == kUnknownKey) key = 'N';
  for (const DisplayMode& m : kDisplayModes)
    if (m.optionKey && m.optionKey == key) return &m;
  return nullptr;
}

// Rows outside the menu hold -1, so the sign test keeps an index of -1 from matching mode 8. Index
// 16, for example, gives mode 22.
int modeForMenuIndex(int index) {
  for (const DisplayMode& m : kDisplayModes)
    if (m.menuIndex >= 0 && m.menuIndex == index) return m.mode;
  return -1;
}

// The mode is not checked against the table. A -1 from modeForMenuIndex() would go out as
// 0xFFFFFFFF, so test for it before calling.
long sendDisplayMode(int mode) {
  MEDIACMD r = valueRecord(ctSetValue, cmdflagCmdAlt | cmdflagPosAbs, kDisplayModeValueId);
  r.position = static_cast<uint32_t>(mode);
  return SetMode(&r);
}

}  // namespace orlivex::display

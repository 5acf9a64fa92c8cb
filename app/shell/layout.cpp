/*
 * Translates named tile options into the bits of a draw-flag word and computes where the main
 * window's parts go. applyTileParams() starts from zero and feeds each parameter through
 * applyTileOption(), which picks an option table by draw type. Plain on/off options and view
 * switches are also reported through callbacks. The draw types come from typeFlag(), so its table
 * and the cases in applyTileOption() belong together. The functions keep no state of their own;
 * what changes is passed in by the caller.
 */
#include "layout.h"

#include "scopeoptions.h"

namespace orlivex::layout {

namespace {

// A draw type with any of these bits set takes no tile options, and drawTypeAfterType() carries
// the bits over when the type changes.
const uint32_t kTopByte = 0xFF000000u;

// Inverted rows store "off" as a set bit, so a flag word of 0 means on for them. Or rows add the
// value's own bits.
enum class Rule { Set, Inverted, Or };

struct OptionRow {
  const char* name;
  Rule rule;
  // Not used by Or rows, which take their bits from the value.
  uint32_t bits;
};

// Vector scope.
const OptionRow kVectorRows[] = {
    {"graticule", Rule::Inverted, 0x80000000u}, {"connect", Rule::Set, 0x400000u},
    {"marks100", Rule::Inverted, 0x2000000u},   {"marks75", Rule::Inverted, 0x1000000u},
    {"lines", Rule::Set, 0x400000u},            {"anglemarker", Rule::Inverted, 0x8000000u},
    {"skintone", Rule::Inverted, 0x4000000u},   {"lumastick", Rule::Inverted, 0x10000000u},
    {"8bitprocessing", Rule::Set, 0x80000u},    {"color", Rule::Set, 0x4u},
    {"lowpass", Rule::Set, 0x200000u},
};

// Waveform; its names also go through the RGB waveform rows afterwards.
const OptionRow kWaveRows[] = {
    {"onlyluma", Rule::Set, 0x2u},
    {"st2084", Rule::Set, 0x100000u},
    {"fullscale", Rule::Set, 0x1000000u},
    {"nitsscale", Rule::Or, 0},
};

// RGB waveform ("overlay" is handled apart).
const OptionRow kWaveRgbRows[] = {
    {"graticule", Rule::Inverted, 0x80000000u}, {"showparade", Rule::Set, 0x20000000u},
    {"scopewhite", Rule::Set, 0x1u},            {"8bitprocessing", Rule::Set, 0x80000u},
    {"fullscale", Rule::Set, 0x1000000u},       {"lowpass", Rule::Set, 0x200000u},
};

const OptionRow kHistogramRows[] = {
    {"graticule", Rule::Inverted, 0x80000000u}, {"onlyluma", Rule::Set, 0x2u},
    {"8bitprocessing", Rule::Set, 0x80000u},    {"rgbhistogram", Rule::Set, 0x40000000u},
    {"hsv", Rule::Set, 0x10000000u},            {"spectra", Rule::Set, 0x8000000u},
    {"overlap", Rule::Set, 0x80000000u},        {"color", Rule::Set, 0x4u},
};

const OptionRow kChromaticityRows[] = {
    {"graticule", Rule::Inverted, 0x80000000u},   {"triangle601", Rule::Set, 0x1000000u},
    {"triangle709", Rule::Set, 0x2000000u},       {"triangle2020", Rule::Set, 0x4000000u},
    {"trianglep3", Rule::Set, 0x10000000u},       {"blackchromacity", Rule::Inverted, 0x200000u},
    {"invertchromacity", Rule::Set, 0x100000u},
};

const OptionRow kGraticuleOnly[] = {
    {"graticule", Rule::Inverted, 0x80000000u},
};

// Answers true when the name is an on/off row of the list.
template <size_t N>
bool applyRows(const OptionRow (&rows)[N], const QString& name, const QVariant& value, uint32_t* flags) {
  bool toggle = false;
  for (const OptionRow& row : rows) {
    if (name != QLatin1String(row.name)) continue;
    // Or rows carry a number and not an on/off state, so they are not reported as a toggle.
    if (row.rule != Rule::Or) toggle = true;
    switch (row.rule) {
      case Rule::Set:
        if (value.toBool())
          *flags |= row.bits;
        else
          *flags &= ~row.bits;
        break;
      // For "graticule", true clears 0x80000000 and false sets it.
      case Rule::Inverted:
        if (value.toBool())
          *flags &= ~row.bits;
        else
          *flags |= row.bits;
        break;
      case Rule::Or:
        *flags |= value.toUInt();
        break;
    }
  }
  return toggle;
}

bool applyWaveRgb(const QString& name, const QVariant& value, uint32_t* flags) {
  const bool toggle = applyRows(kWaveRgbRows, name, value, flags);
  if (name == QLatin1String("overlay")) {
    *flags = options::withOverlay(*flags, value.toBool());
    return true;
  }
  return toggle;
}

}  // namespace

// Index 3 gives 4 and index 0 gives 254; from 16 upwards the answer is 2.
uint32_t typeFlag(uint32_t scopeType) {
  static const uint32_t kTable[16] = {254, 2, 3, 4, 6, 7, 1, 2, 2, 2, 12, 130, 131, 132, 0x40000u, 16};
  return scopeType < 16 ? kTable[scopeType] : 2u;
}

// Changes *flags in place and answers what the caller must report. A name the draw type does not
// know leaves both untouched. For types 1 and 254 the options are view switches and *flags stays
// as it is.
ViewSwitchChange applyTileOption(uint32_t drawType, const QString& name, const QVariant& value, uint32_t* flags) {
  ViewSwitchChange change;
  if (drawType & kTopByte) return change;
  switch (drawType) {
    case 1:
    case 254: {
      static const struct {
        const char* name;
        ViewSwitch which;
      } kSwitches[] = {{"actionsafe", ViewSwitch::ActionSafe},
                       {"titlesafe", ViewSwitch::TitleSafe},
                       {"graphicsafe", ViewSwitch::GraphicSafe},
                       {"pictureframe", ViewSwitch::PictureFrame},
                       {"activeregion", ViewSwitch::ActiveRegion}};
      for (const auto& s : kSwitches) {
        if (name == QLatin1String(s.name)) {
          change.which = s.which;
          change.on = value.toBool();
          change.toggle = true;
        }
      }
      break;
    }
    case 2:
      change.toggle = applyRows(kVectorRows, name, value, flags);
      break;
    case 3:
      change.toggle = applyRows(kWaveRows, name, value, flags);
      // The value is a set of bits, so this name does not count as a toggle.
      if (name == QLatin1String("mvscale")) {
        const uint32_t v = value.toUInt();
        if (v)
          *flags |= v;
        else if (*flags & 0x8000000u)
          *flags &= ~0x8000000u;
        else if (*flags & 0x10000000u)
          *flags &= ~0x10000000u;
      }
      // The RGB rows may add a toggle but must not erase one found above, as for "onlyluma", which
      // they do not contain. "fullscale" is in both lists with the same bit, so the second pass
      // changes nothing.
      if (applyWaveRgb(name, value, flags)) change.toggle = true;
      break;
    case 4:
      change.toggle = applyWaveRgb(name, value, flags);
      break;
    case 6:
      change.toggle = applyRows(kHistogramRows, name, value, flags);
      break;
    case 7:
      change.toggle = applyRows(kChromaticityRows, name, value, flags);
      break;
    case 130: {
      change.toggle = applyRows(kGraticuleOnly, name, value, flags);
      static const struct {
        const char* name;
        uint32_t bit;
      } kShapes[] = {{"lissajousxy", 0x1000000u}, {"lissajous", 0x2000000u}, {"polar", 0x4000000u}};
      for (const auto& shape : kShapes) {
        if (name != QLatin1String(shape.name)) continue;
        change.toggle = true;
        if (value.toBool()) *flags |= shape.bit;
      }
      break;
    }
    case 131:
    case 132:
      change.toggle = applyRows(kGraticuleOnly, name, value, flags);
      break;
    default:
      break;
  }
  return change;
}

uint32_t applyTileParams(uint32_t drawType, const QScopeParamList& params,
                         const std::function<void(const QString&, bool)>& toggle,
                         const std::function<void(ViewSwitch, bool)>& viewSwitch) {
  // Starting from 0 turns off each option missing from the list, except Inverted ones, which are
  // then on. Parameters apply in list order, so the later of two equal names decides.
  uint32_t flags = 0;
  for (const QScopeParam& p : params) {
    if (p.name == QLatin1String("quad")) continue;
    const ViewSwitchChange change = applyTileOption(drawType, p.name, p.value, &flags);
    if (change.which != ViewSwitch::None && viewSwitch) viewSwitch(change.which, change.on);
    if (change.toggle && toggle) toggle(p.name, p.value.toBool());
  }
  return flags;
}

uint32_t drawTypeAfterType(uint32_t previous, const QVariant& type) {
  // 0x01000002 with type 3 becomes 0x01000004. A negative type turns into a large unsigned number
  // and ends up as 2, while a value that is no number reads as 0 and gives 254.
  return (previous & kTopByte) | typeFlag(static_cast<uint32_t>(type.toInt()));
}

int tilesForCount(int count) { return count == 3 ? 4 : count; }

// In full screen the side column's rectangles stay empty. Otherwise the scope gives up 208 pixels
// on the right: at 1920 x 1080 it is 1712 wide and the column starts at x = 1720.
Parts partsFor(int w, int h, bool fullScreen) {
  Parts p;
  if (fullScreen) {
    p.meterHeight = 400;
    p.scope = QRect(0, 0, w, h);
    p.sideColumnShown = false;
    return p;
  }
  const int s = 486;
  p.meterHeight = s;
  p.scope = QRect(0, 0, w - 208, h);
  p.meters = QRect(w - 200, 8, 192, s);
  // The meters end at 8 + 486 = 494, the status runs from 501 to 611, and the toolbar starts at
  // 618, so 7 pixels separate the blocks.
  p.status = QRect(w - 200, s + 15, 192, 110);
  p.toolbar = QRect(w - 200, s + 132, 196, 216);
  p.controls = QRect(w - 200, s + 132, 160, 216);
  p.sideColumnShown = true;
  return p;
}

// Fires once per arming: 20 answers false, false, true and then rests at -10. The start value must
// be a multiple of 10, since 15 would go to 5 and -5 and miss the zero.
bool repositionTick(int* countdown) {
  if (*countdown > 0) {
    *countdown -= 10;
    return false;
  }
  if (*countdown == 0) {
    *countdown = -10;
    return true;
  }
  return false;
}

}  // namespace orlivex::layout

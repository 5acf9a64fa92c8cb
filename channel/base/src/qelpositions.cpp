// Positions of a command record: resolving them against the channel state, the
// timecode offset, the conversion between the caller's and the channel's frame counts,
// and the timecode types a frame rate allows.
#include <string.h>

#include <initializer_list>
#include <utility>

#include "qelbase.h"

namespace {

constexpr uint32_t kNotGiven = MEDIACMD_NOT_GIVEN;

// The rate code of the timecode type rules: the low 9 bits of the signal format.
uint32_t tcRateCode(uint32_t signalFormat) {
  return signalFormat & 0x1FF;
}

// Adds the offset modulo 2^32.
uint32_t addOffset(uint32_t value, int64_t offset) {
  // A negative offset becomes its 64-bit complement, and the low 32 bits of the sum come out
  // right: 10 with -3 gives 7, while 2 with -5 wraps to 4294967293.
  return static_cast<uint32_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(offset));
}

uint64_t magnitude(int64_t v) {
  // Subtracting in unsigned arithmetic also covers the smallest int64_t, whose signed negation
  // would overflow.
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// One field's flag bits.
struct FieldBits {
  uint32_t abs;
  uint32_t rel;
};

constexpr FieldBits kPosBits{cmdflagPosAbs, cmdflagPosRel};
constexpr FieldBits kStartBits{cmdflagStartAbs, cmdflagStartRel};
constexpr FieldBits kEndBits{cmdflagEndAbs, cmdflagEndRel};

// Scales a frame number or offset; the product is truncated toward zero and kept within
// the field's range (an absolute frame never turns into the "not given" word).
uint32_t scaleAbsolute(uint32_t v, double factor, bool multiply) {
  double r = multiply ? static_cast<double>(v) * factor : static_cast<double>(v) / factor;
  // Written as a negated test so that NaN fails it too and becomes 0.
  if (!(r >= 0)) return 0;
  if (r >= static_cast<double>(kNotGiven - 1)) return kNotGiven - 1;
  return static_cast<uint32_t>(r);
}

uint32_t scaleRelative(uint32_t v, double factor, bool multiply) {
  // An offset can point backwards. -10 is stored as 4294967286 and has to become -5 under a factor
  // of 0.5, so it is read as signed.
  double s = static_cast<double>(static_cast<int32_t>(v));
  double r = multiply ? s * factor : s / factor;
  if (r != r) return 0;
  if (r >= 2147483647.0) return 0x7FFFFFFFu;
  if (r <= -2147483648.0) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(r));
}

void scaleField(uint32_t flags, uint32_t& field, FieldBits bits, double factor, bool multiply) {
  // The relative bit wins over the absolute one. The "not given" word is tested only for absolute
  // frames, because as an offset the same bits mean one frame back.
  if (flags & bits.rel) {
    field = scaleRelative(field, factor, multiply);
  } else if ((flags & bits.abs) && field != kNotGiven) {
    field = scaleAbsolute(field, factor, multiply);
  }
}

uint32_t halveRelative(uint32_t v) {
  // -3 gives -1, where an unsigned division would give 2147483646.
  return static_cast<uint32_t>(static_cast<int32_t>(v) / 2);
}

}  // namespace

// Turns the positions of a command into channel frames. state is passed by value, so the three
// fields are resolved against one moment. A missing position becomes the current one, a missing
// start 0, and a missing end stays "not given". For a record, start and end are left as they came.
int CQELBase::m_formatCmd(MEDIACMD* cmd, MEDIACMD state) {
  if (!cmd) return 2;
  if (cmd->magic != MEDIACMD_MAGIC || cmd->size < MEDIACMD_STD_SIZE) return 1;
  // Position goes first, because m_setPosition may set cmdflagUseFrameCount, and start and end
  // then skip the offset too.
  m_setPosition(cmd, state.position, state.position);
  if (cmd->command != ctRecord) {
    m_setStart(cmd, state.position, 0);
    m_setEnd(cmd, state.position, kNotGiven);
  }
  if (cmd->command == ctPlay && !(cmd->flags & cmdflagSpeed)) cmd->speed = MEDIACMD_SPEED_NORMAL;
  return 0;
}

void CQELBase::m_setPosition(MEDIACMD* cmd, unsigned current, unsigned fallback) {
  if (!cmd) return;
  const uint32_t flags = cmd->flags;
  const bool useFrameCount = (flags & cmdflagUseFrameCount) != 0;
  if ((flags & cmdflagUsingCurrent) && (flags & (cmdflagPosAbs | cmdflagPosRel))) {
    if (useFrameCount) return;
    // The offset could take the frame below zero, so the number is kept and marked as a frame
    // count. With an offset of -100, position 40 stays 40 and 500 becomes 400. Only the size of
    // the offset is compared, so +100 leaves 40 alone as well.
    if (magnitude(m_tcOffset) >= cmd->position) {
      cmd->flags |= cmdflagUseFrameCount;
    } else {
      cmd->position = addOffset(cmd->position, m_tcOffset);
    }
    return;
  }
  if (flags & cmdflagPosAbs) {
    if (!useFrameCount) cmd->position = addOffset(cmd->position, m_tcOffset);
    return;
  }
  if (flags & cmdflagPosRel) {
    // Play and pause keep the relative form.
    if (cmd->command == ctPlay || cmd->command == ctPause) return;
    // The sum wraps modulo 2^32, so a stored -10 works: from frame 1000 it gives 990.
    uint32_t p = current + cmd->position;
    cmd->position = useFrameCount ? p : addOffset(p, m_tcOffset);
    // The flags have to change with the value, or the finished frame would be read as an offset
    // again.
    cmd->flags = (cmd->flags & ~cmdflagPosRel) | cmdflagPosAbs;
    return;
  }
  if (cmd->command == ctPause) return;
  cmd->position = fallback;
}

namespace {

// The rules of start and end: the same for both, and for every command.
void resolveField(MEDIACMD* cmd, uint32_t& field, FieldBits bits, unsigned current, unsigned fallback,
                  int64_t offset) {
  // A call changes only the bits of its own field, so resolving start doesn't alter how end is
  // read.
  const uint32_t flags = cmd->flags;
  const bool useFrameCount = (flags & cmdflagUseFrameCount) != 0;
  if (flags & bits.abs) {  // with or without UsingCurrent, and before the relative bit
    if (!useFrameCount) field = addOffset(field, offset);
    return;
  }
  if (flags & bits.rel) {
    if (flags & cmdflagUsingCurrent) {
      if (!useFrameCount) field = addOffset(field, offset);
      return;
    }
    uint32_t v = current + field;
    field = useFrameCount ? v : addOffset(v, offset);
    cmd->flags = (cmd->flags & ~bits.rel) | bits.abs;
    return;
  }
  field = fallback;
}

}  // namespace

void CQELBase::m_setStart(MEDIACMD* cmd, unsigned current, unsigned fallback) {
  if (cmd) resolveField(cmd, cmd->start, kStartBits, current, fallback, m_tcOffset);
}

void CQELBase::m_setEnd(MEDIACMD* cmd, unsigned current, unsigned fallback) {
  if (cmd) resolveField(cmd, cmd->end, kEndBits, current, fallback, m_tcOffset);
}

int CQELBase::ConvertCmdTC(MEDIACMD* cmd, double factor, int toChannel) {
  // A factor of 0 or NaN leaves the record as it is, since scaling by it gives no usable frame.
  if (!cmd || factor == 0 || factor != factor) return 0;
  const bool multiply = toChannel != 0;
  scaleField(cmd->flags, cmd->position, kPosBits, factor, multiply);
  scaleField(cmd->flags, cmd->start, kStartBits, factor, multiply);
  scaleField(cmd->flags, cmd->end, kEndBits, factor, multiply);
  return 0;
}

// The integer form for two channel frames to one caller frame: 100 goes in as 200, and both 200
// and 201 come back as 100. Negative offsets survive the doubling by wrapping, but have to be
// halved as signed numbers.
int CQELBase::ConvertCmdTC(MEDIACMD* cmd, int toChannel) {
  if (!cmd) return 0;
  const uint32_t flags = cmd->flags;
  if (toChannel) {
    if (flags & cmdflagPosRel) {
      // With cmdflagOwnFrames the offset counts as being in channel frames already.
      if (!(flags & cmdflagOwnFrames)) cmd->position *= 2;
    } else if ((flags & cmdflagPosAbs) && cmd->position != kNotGiven) {
      cmd->position *= 2;
    }
    for (auto [field, bits] :
         {std::pair<uint32_t*, FieldBits>{&cmd->start, kStartBits}, {&cmd->end, kEndBits}}) {
      if (flags & bits.rel) {
        *field *= 2;
      } else if ((flags & bits.abs) && *field != kNotGiven) {
        *field *= 2;
      }
    }
    return 0;
  }
  // An odd position is the second frame of a pair, which halving drops, so the time in cmdalt goes
  // back by 16 with it. This has to come before the loop: position 201 with cmdalt 5000 becomes
  // 100 with 4984.
  if ((flags & cmdflagTimeMs) && (flags & cmdflagCmdAlt) && (cmd->position & 1)) cmd->cmdalt -= 16;
  for (auto [field, bits] : {std::pair<uint32_t*, FieldBits>{&cmd->position, kPosBits},
                             {&cmd->start, kStartBits},
                             {&cmd->end, kEndBits}}) {
    if (flags & bits.rel) {
      *field = halveRelative(*field);
    } else if ((flags & bits.abs) && *field != kNotGiven) {
      *field /= 2;
    }
  }
  return 0;
}

QELRATESCALE CQELBase::m_rateScale() {
  QELRATESCALE rs;
  const uint32_t code = tcRateCode(m_signalFormat);
  const uint32_t type = m_tcType;
  auto factor = [&rs](double f) {
    // A factor of exactly 1 leaves the mode at None, so records pass through without any rounding.
    if (f != 1.0) {
      rs.mode = QELRATESCALE::Factor;
      rs.factor = f;
    }
  };
  switch (code) {
    case 14:
    case 15:
    case 23:
    case 24:
    case 25:
    case 29:
    case 30:
      break;
    case 47:
    case 48:
      factor(2.0);
      break;
    case 71:
    case 72:
      factor(3.0);
      break;
    case 50:
    case 59:
    case 60:
      // With types 16, 32 and 64 the caller's count is taken to match the channel's.
      if (type != 16 && type != 32 && type != 64) rs.mode = QELRATESCALE::Doubling;
      break;
    case 100:
      if (type == 16) {
        rs.mode = QELRATESCALE::Doubling;
      } else {
        // The type decides how far the two counts lie apart: caller frame 100 becomes 200 under
        // type 16 and 400 otherwise.
        factor(4.0);
      }
      break;
    case 119:
      if (type == 32) {
        rs.mode = QELRATESCALE::Doubling;
      } else {
        factor(4.0);
      }
      break;
    default: {
      // 30 divided by the hardware's frame rate (rate / scale).
      const uint32_t rate = m_hwInfo.rate, scale = m_hwInfo.scale;
      // A zero in either value leaves the mode at None and avoids the division. Rate 60000 with
      // scale 1000 gives 30 * 1000 / 60000 = 0.5.
      if (rate != 0 && scale != 0) factor(30.0 * scale / rate);
      break;
    }
  }
  return rs;
}

namespace {

struct TcRule {
  // A set of type bits: 0x8F joins 1, 2, 4, 8 and 128.
  uint32_t allowed;
  // Has to be one of the allowed bits, or getTcType would store it anew on each call.
  uint32_t forced;
  bool always;  // store the forced type whatever the current one is
};

TcRule tcRule(uint32_t code, bool bigTimeCode) {
  switch (code) {
    case 14:
    case 15:
      return {0x8F, 1, false};
    case 23:
    case 47:
    case 71:
      return {128, 128, true};
    case 24:
    case 48:
    case 72:
      return {1, 1, true};
    case 25:
      return {8, 8, true};
    case 29:
      return {6, 4, false};
    case 30:
      return {6, 2, false};
    case 50:
    case 100:
      // 24 joins 8 and 16. Below, 102 joins 2, 4, 32 and 64, and 36 joins 4 and 32.
      return {bigTimeCode ? 24u : 8u, 8, false};
    case 59:
      return {bigTimeCode ? 102u : 6u, 4, false};
    case 60:
      return {bigTimeCode ? 102u : 6u, 2, false};
    case 119:
      return {bigTimeCode ? 36u : 4u, 4, false};
    default:
      return {2, 2, false};
  }
}

}  // namespace

// This query can also store a type. With rate code 50 and no big timecode, a stored 16 lies
// outside the mask 8 and becomes 8; m_rateScale reads the same field and then answers Doubling
// where it gave None before.
int CQELBase::getTcType(uint32_t* allowed) {
  const TcRule rule = tcRule(tcRateCode(m_signalFormat), m_allowBigTimeCode != 0);
  if (allowed) *allowed = rule.allowed;
  if (rule.always || (m_tcType & rule.allowed) == 0) m_tcType = rule.forced;
  return static_cast<int>(m_tcType);
}

// Answers the stored type, or -1 with m_tcType unchanged when the rate code doesn't take it. Whole
// values are compared, not bits, so 6 is refused even where 2 and 4 are both accepted.
int CQELBase::setTcType(uint32_t type) {
  const uint32_t code = tcRateCode(m_signalFormat);
  const bool big = m_allowBigTimeCode != 0;
  auto accept = [this](uint32_t stored) {
    m_tcType = stored;
    return static_cast<int>(stored);
  };
  auto oneOf = [type](std::initializer_list<uint32_t> set) {
    for (uint32_t t : set) {
      if (t == type) return true;
    }
    return false;
  };
  switch (code) {
    case 14:
    case 15:
      if (oneOf({1, 2, 4, 8, 128})) return accept(type);
      break;
    case 23:
    case 47:
    case 71:
      if (type == 128) return accept(128);
      break;
    case 24:
    case 48:
    case 72:
      if (type == 1) return accept(1);
      break;
    case 25:
      if (type == 8) return accept(8);
      break;
    case 50:
    case 100:
      if (oneOf({8, 16})) return accept(type);
      break;
    case 59:
    case 60:
      // Types 32 and 64 are taken here only with the big timecode setting.
      if (oneOf({2, 4}) || (big && oneOf({32, 64}))) return accept(type);
      break;
    case 119:
      if (oneOf({4, 32})) return accept(type);
      break;
    default:  // 29, 30 and every other code
      if (oneOf({2, 4})) return accept(type);
      break;
  }
  return -1;
}

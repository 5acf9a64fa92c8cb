/*
 * Computes new option words and answers questions about existing ones, without keeping any state.
 * For an on/off id, boolIdRow finds the row that applyBoolId and answerBoolId then work from.
 * Value ids go by number through applyIntId and answerIntId, whose cases must stay in step with
 * each other and with isWordIntId. The caller stores or sends the returned word.
 */
#include "scopeoptions.h"

namespace orlivex::options {

uint32_t withBits(uint32_t word, uint32_t bits, bool set) { return set ? word | bits : word & ~bits; }

// On and off are not opposites: from 0, on gives 0x60000000, and off then leaves 0x20000000.
uint32_t withOverlay(uint32_t word, bool on) { return on ? word | 0x60000000u : word & ~0x40000000u; }

uint32_t withListField(uint32_t word, uint32_t field, uint32_t bit, bool value) {
  word &= ~field;
  return value ? word | bit : word;
}

// The value is not masked: word 0, field 0x3 and value 0x5 give 0x5, with bit 2 set outside the
// field.
uint32_t withNumericField(uint32_t word, uint32_t field, uint32_t value) { return value | (word & ~field); }

// The first matching bit of held decides, lowest first. With held 0x20000, word 0x70000 and value
// 0x10000, the mask 0x30000 leaves 0x40000 and the result is 0x50000.
uint32_t withHistoTarget(uint32_t word, uint32_t held, uint32_t value) {
  uint32_t clear = 0x70000u;
  if (held & 0x10000u)
    clear = 0x10000u;
  else if (held & 0x20000u)
    clear = 0x30000u;
  else if (held & 0x40000u)
    clear = 0x40000u;
  return (word & ~clear) | value;
}

// On false, row is left as it was, so it must not be used. Id 501 has a row here and is a value id
// too; the on/off form touches 0x40000000 alone.
bool boolIdRow(uint32_t id, BoolId* row) {
  static const struct {
    uint32_t id;
    BoolId row;
  } kRows[] = {
      {201, {BoolId::Inverted, 0x80000000u, 0}},  {202, {BoolId::Inverted, 0x2000000u, 0}},
      {203, {BoolId::Inverted, 0x2000000u, 0}},   {204, {BoolId::Inverted, 0x1000000u, 0}},
      {205, {BoolId::Inverted, 0x8000000u, 0}},   {206, {BoolId::Inverted, 0x4000000u, 0}},
      {6, {BoolId::Set, 0x1000000u, 0}},          {7, {BoolId::Set, 0x1000000u, 0}},
      {207, {BoolId::Set, 0x1000000u, 0}},        {601, {BoolId::Set, 0x1000000u, 0}},
      {302, {BoolId::Set, 0x20000000u, 0}},       {303, {BoolId::Set, 0x1u, 0}},
      {304, {BoolId::Set, 0x2u, 0}},              {305, {BoolId::Set, 0x2u, 0}},
      {307, {BoolId::Set, 0x200000u, 0}},         {308, {BoolId::Set, 0x40000000u, 0}},
      {501, {BoolId::Set, 0x40000000u, 0}},       {502, {BoolId::Set, 0x4u, 0}},
      {503, {BoolId::Set, 0x4u, 0}},              {504, {BoolId::Set, 0x4u, 0}},
      {505, {BoolId::Set, 0x4u, 0}},              {602, {BoolId::Set, 0x2000000u, 0}},
      {603, {BoolId::Set, 0x4000000u, 0}},        {604, {BoolId::Set, 0x10000000u, 0}},
      {605, {BoolId::Set, 0x100000u, 0}},         {606, {BoolId::Set, 0x200000u, 0}},
      {1, {BoolId::Field, 0x1000000u, 0x7000000u}}, {1101, {BoolId::Field, 0x1000000u, 0x7000000u}},
      {1102, {BoolId::Field, 0x2000000u, 0x7000000u}}, {1103, {BoolId::Field, 0x4000000u, 0x7000000u}},
  };
  if (id >= 1201 && id <= 1207) id = 201;  // the graticule of each scope type
  for (const auto& r : kRows) {
    if (r.id != id) continue;
    *row = r.row;
    return true;
  }
  return false;
}

uint32_t applyBoolId(const BoolId& row, uint32_t word, bool value) {
  switch (row.kind) {
    case BoolId::Set:
      return withBits(word, row.bits, value);
    case BoolId::Inverted:
      return withBits(word, row.bits, !value);
    // False clears the whole field, whichever bit was set: id 1102 with false also removes the
    // 0x1000000 that id 1101 set.
    case BoolId::Field:
      return withListField(word, row.field, row.bits, value);
  }
  return word;
}

// Mirrors applyBoolId: for id 201, true clears 0x80000000, and the clear bit reads back as true.
bool answerBoolId(const BoolId& row, uint32_t word) {
  const bool set = (word & row.bits) != 0;
  return row.kind == BoolId::Inverted ? !set : set;
}

bool isWordIntId(uint32_t id) {
  switch (id) {
    case 301:
    case 306:
    case 501:
    case 1001:
    case 1002:
    case 1003:
      return true;
    default:
      return false;
  }
}

namespace {

// One bit of a field per value; any value without one leaves the field clear.
uint32_t withChoice(uint32_t word, uint32_t field, const uint32_t* bits, int count, int value) {
  word &= ~field;
  return value >= 0 && value < count ? word | bits[value] : word;
}

}  // namespace

uint32_t applyIntId(uint32_t id, uint32_t word, int value) {
  // Shifted as an unsigned number: a negative or large value must not be an undefined
  // shift; the bits it reaches above the field are kept.
  const uint32_t v = static_cast<uint32_t>(value);
  switch (id) {
    case 301:
      // Value 2 gives 0x10000000. Value 5 gives 0x28000000, which sets bit 29 above the field and
      // reads back as 1.
      return (word & ~0x18000000u) | (v << 27);
    case 306:
      return (word & ~0x6000000u) | (v << 25);
    case 501: {
      static const uint32_t kAdd[] = {0, 0x40000000u, 0x10000000u, 0x2u, 0x10000002u};
      // Clears 0x58000002: the three bits the table can set, and also 0x8000000, which lies in the
      // field id 301 writes.
      word &= 0xA7FFFFFDu;
      return value >= 0 && value < 5 ? word | kAdd[value] : word;
    }
    case 1001: {
      static const uint32_t kBits[] = {0x1000000u, 0x2000000u, 0x4000000u};
      return withChoice(word, 0x7000000u, kBits, 3, value);
    }
    case 1002: {
      static const uint32_t kBits[] = {0x10000000u, 0x20000000u};
      return withChoice(word, 0x30000000u, kBits, 2, value);
    }
    case 1003: {
      static const uint32_t kBits[] = {0, 0x1000000u, 0x2000000u, 0x4000000u, 0x8000000u};
      return withChoice(word, 0xF000000u, kBits, 5, value);
    }
    default:
      return word;
  }
}

int answerIntId(uint32_t id, uint32_t word) {
  switch (id) {
    case 301:
      return static_cast<int>((word >> 27) & 3);
    case 306:
      return static_cast<int>((word >> 25) & 3);
    case 501:
      // Value 4 is both bits together, so it must be tested before either alone; otherwise
      // 0x10000002 would answer 3.
      if ((word & 0x10000000u) && (word & 0x2u)) return 4;
      if (word & 0x2u) return 3;
      if (word & 0x40000000u) return 1;
      if (word & 0x10000000u) return 2;
      return 0;
    case 1001:
      if (word & 0x1000000u) return 0;
      // A field with no bit set answers 2 here, and 1 for id 1002 below.
      return (word & 0x2000000u) ? 1 : 2;
    case 1002:
      return (word & 0x10000000u) ? 0 : 1;
    case 1003:
      if (word & 0x1000000u) return 1;
      if (word & 0x2000000u) return 2;
      if (word & 0x4000000u) return 3;
      if (word & 0x8000000u) return 4;
      return 0;
    default:
      // An unknown id answers 0, the same as a real 0, so ask isWordIntId first.
      return 0;
  }
}

}  // namespace orlivex::options

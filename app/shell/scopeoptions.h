// The arithmetic of one tile's option word: the per-quadrant option slots and the
// numeric scope setting ids change the same bits through these functions. Free of any
// window, so tests call them directly.
#pragma once

#include <cstdint>

namespace orlivex::options {

// W |= bits when `set`, else W &= ~bits.
uint32_t withBits(uint32_t word, uint32_t bits, bool set);

// The RGB waveform overlay: on sets overlay and parade, off clears the overlay only.
uint32_t withOverlay(uint32_t word, bool on);

// A field chosen from a list: cleared, then `bit` set when `value` is true.
uint32_t withListField(uint32_t word, uint32_t field, uint32_t bit, bool value);

// A numeric field: the value replaces the field; bits of the value outside the field
// are kept, as the control overlay's values are sent unmasked.
uint32_t withNumericField(uint32_t word, uint32_t field, uint32_t value);

// The histogram target: the bits cleared depend on the word the hardware layer holds.
uint32_t withHistoTarget(uint32_t word, uint32_t held, uint32_t value);

// Scope setting id word: the id in the low 28 bits, bit 30 a query.
const uint32_t kIdMask = 0xFFFFFFFu;
const uint32_t kQueryBit = 0x40000000u;

// On/off ids that act on a tile's option word.
struct BoolId {
  enum Kind { Set, Inverted, Field };
  Kind kind;
  uint32_t bits;   // Set/Inverted: the bit; Field: the bit set when true
  uint32_t field;  // Field only
};
// False for ids without an option-word row (the picture-wide ids 101 to 108 included).
bool boolIdRow(uint32_t id, BoolId* row);
uint32_t applyBoolId(const BoolId& row, uint32_t word, bool value);
bool answerBoolId(const BoolId& row, uint32_t word);

// Value ids that act on a tile's option word (301, 306, 501, 1001, 1002, 1003).
bool isWordIntId(uint32_t id);
uint32_t applyIntId(uint32_t id, uint32_t word, int value);
int answerIntId(uint32_t id, uint32_t word);

}  // namespace orlivex::options

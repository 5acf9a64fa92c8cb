// Timecode text functions: a frame count plus a timecode type word in, text or a
// packed value out, and back. Pure functions: no state, no allocation, no locking.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

// Type codes (low 8 bits of the type word).
#define TC_CODE_MASK 0xFFu
#define TC_CODE_FILM 1u          // 24 per second
#define TC_CODE_NTSC_NDF 2u      // 30 per second
#define TC_CODE_NTSC_DF 4u       // 29.97 drop frame
#define TC_CODE_PAL 8u           // 25 per second
#define TC_CODE_PAL_720P 16u     // 50 per second
#define TC_CODE_5994_720P 32u    // 59.94, four labels dropped a minute
#define TC_CODE_5997_720P 34u    // two labels dropped a minute
#define TC_CODE_60_720P 64u      // 60 per second
#define TC_CODE_HUNDREDTHS 68u   // 100 per second
#define TC_CODE_IRIG 69u         // fields packed in the value
#define TC_CODE_FILM_ALT 128u    // 24 per second, own separator and letter
#define TC_CODE_2398_DF 132u     // 23.98 drop frame

// Form of the packed value (bits 8-11); any other value means text.
#define TC_FORM_MASK 0xF00u
#define TC_FORM_TEXT 0x100u
#define TC_FORM_BCD 0x200u    // four packed-BCD bytes
#define TC_FORM_BYTES 0x400u  // four plain 8-bit numbers
#define TC_FORM_WORD 0x800u   // one 32-bit word

#define TC_REVERSED 0x1000u        // frames, seconds, minutes, hours
#define TC_LIMIT_100H 0x2000u      // hundred-hour limit
#define TC_SEPARATORS 0x10000u     // separators in the text
#define TC_LEADING_ZEROS 0x20000u  // keep leading zero fields
#define TC_TYPE_LETTER 0x40000u    // a blank and the type letter after the text
#define TC_ALL_COLONS 0x80000u     // every separator is ':'
#define TC_BCD_FLAG40 0x100000u    // 0x40 in the first BCD byte for codes with bit 2
#define TC_BCD_FLAG80 0x200000u    // 0x80 in the first BCD byte
#define TC_FRAME_PAIRS 0x400000u   // codes 16, 32, 34, 64: frame field is half the frame
#define TC_IRIG_LETTER_MASK 0xF000000u
#define TC_IRIG_LETTER_SHIFT 24
#define TC_DOUBLE_RATE 0x10000000u
#define TC_WORD_LAYOUT_MASK 0xC0000000u  // layout of the 32-bit word form
#define TC_WORD_LAYOUT_HIGH 0x40000000u  // fields shifted up by 7
#define TC_WORD_LAYOUT_KEEP_HIGH 0x80000000u
#define TC_WORD_LAYOUT_KEEP_LOW 0xC0000000u

// The form the program shows: text, hundred-hour limit, separators, leading zeros.
#define TC_DISPLAY_TYPE 0x32100u

// Buffer sizes the callers provide.
#define TC_TEXT_SIZE 14       // 13 characters and a NUL; packed forms use 4 bytes
#define TC_UB_TEXT_SIZE 9     // 8 hexadecimal digits and a NUL
#define TC_TYPE_NAME_SIZE 19  // longest name and a NUL

// Highest frame count of a 24-hour day of the code (doubled by bit 28 for the
// 24, 25, 30 frame and hundredths codes).
YM_API uint32_t tc2Maximum(uint32_t type);
// The count wrapped into one day of the code.
YM_API uint32_t tc2Range(uint32_t count, uint32_t type);
// Writes the count in the form of the type word: text of at most 13 characters
// and a NUL, or 4 bytes without a NUL for the packed forms. Returns 0.
YM_API int tc2String(uint32_t count, uint32_t type, void* out);
// Reads a timecode (text, 4 bytes or a 32-bit word), stores the frame count in
// *out and returns it; 0xFFFFFFFF for a code without a counting rule. The BCD
// form clears the ignored bits in the caller's bytes.
YM_API uint32_t tc2Frame(void* in, uint32_t type, uint32_t* out);
// Writes the user bits as 8 upper-case hexadecimal digits and a NUL. Returns 0.
YM_API int ub2String(uint32_t bits, uint32_t type, char* out);
// Reads up to 8 hexadecimal positions, after an optional "0x".
YM_API uint32_t ub2Value(const char* in, uint32_t type, uint32_t* out);
// Puts separators into a string of digits (at most 13 characters and a NUL).
YM_API int tc2AddColons(char* out, const char* digits, uint32_t type);
// Writes the name of the code; out holds TC_TYPE_NAME_SIZE bytes. Returns 0.
YM_API int tctype2String(uint32_t type, char* out);

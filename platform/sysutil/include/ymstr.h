// Text conversions between the platform's wide characters (wchar_t, one code point each)
// and UTF-8. Both are bounded by the room of their output and always terminate it; a
// character that does not fit whole is left out with everything after it. Malformed
// input (a bad UTF-8 sequence, a surrogate or a value above U+10FFFF) becomes U+FFFD.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "ymtypes.h"

// Converts at most maxChars characters of in (up to its zero) into out, room bytes with
// the terminator. Answers the bytes written without the terminator, or -1 when out is
// null or room is 0 (a null in gives "").
YM_API int ymStr_wchar_to_UTF8(char* out, const wchar_t* in, uint32_t maxChars, uint32_t room);

// Converts in (up to its zero) into out, room wide characters with the terminator.
// Answers the characters written without the terminator, or -1 when out is null or room
// is 0 (a null in gives "").
YM_API int ymStr_UTF8_to_wchar(wchar_t* out, const char* in, uint32_t room);

// The two escaped forms in which texts travel between the module and its clients:
// names arrive with percent escapes and HTML character references, and leave inside
// XML elements as HTML character references. Single-byte (ISO 8859-1) texts.
#pragma once

#include <stddef.h>

#include <string>

// Decodes text into out and answers the bytes written (the terminating zero not
// counted). The output is never longer than the input, so out needs the input's length
// plus one; a null out only counts. Never reads past the input's zero: an escape cut
// short by the end of the text is copied as it stands.
unsigned int HTTP2String(const char* text, char* out);

// Encodes text into out (room bytes, always terminated when room > 0) and answers the
// bytes written (the terminating zero not counted). A byte grows to at most 8 bytes.
// A reference that no longer fits is left out whole, together with the rest of the
// text. A null out only counts (room is then not used).
unsigned int String2HTTP(const char* text, char* out, size_t room);

// Decodes both texts and compares the results with strcmp.
int strcmpHTTP(const char* a, const char* b);

// Position of the first c in text, -1 when there is none or the text is empty.
int findch(const char* text, char c);

// Decodes text once into out; false (out untouched) when the decoding holds a zero or
// another control byte, which no name or clip id may carry.
bool HTTP2StringClean(const std::string& text, std::string& out);

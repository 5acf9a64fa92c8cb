// HTML character references and percent escapes of ISO 8859-1 texts.
#include "htmlcode.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

struct Entity {
  const char* name;
  unsigned char code;
};

// Both directions. 222 and 254 keep their own names, so that every byte comes back
// from a round trip unchanged.
const Entity kEntities[] = {
    {"quot", 34},    {"amp", 38},     {"apos", 39},    {"lt", 60},      {"gt", 62},      {"oelig", 156},
    {"nbsp", 160},   {"iexcl", 161},  {"cent", 162},   {"pound", 163},  {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167},   {"uml", 168},    {"copy", 169},   {"ordf", 170},   {"laquo", 171},
    {"not", 172},    {"shy", 173},    {"reg", 174},    {"macr", 175},   {"deg", 176},    {"plusmn", 177},
    {"sup2", 178},   {"sup3", 179},   {"acute", 180},  {"micro", 181},  {"para", 182},   {"middot", 183},
    {"cedil", 184},  {"sup1", 185},   {"ordm", 186},   {"raquo", 187},  {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195},
    {"Auml", 196},   {"Aring", 197},  {"AElig", 198},  {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202},  {"Euml", 203},   {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},  {"Iuml", 207},
    {"ETH", 208},    {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213},
    {"Ouml", 214},   {"times", 215},  {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220},   {"Yacute", 221}, {"THORN", 222},  {"szlig", 223},  {"agrave", 224}, {"aacute", 225},
    {"acirc", 226},  {"atilde", 227}, {"auml", 228},   {"aring", 229},  {"aelig", 230},  {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234},  {"euml", 235},   {"igrave", 236}, {"iacute", 237},
    {"icirc", 238},  {"iuml", 239},   {"eth", 240},    {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244},  {"otilde", 245}, {"ouml", 246},   {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251},  {"uuml", 252},   {"yacute", 253}, {"thorn", 254},  {"yuml", 255},
};

// The -1 for any other character, the closing zero included, is what stops the digit loops at the
// end of a text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The name of a byte's reference, or null for a byte that is copied or written as a
// decimal reference.
const char* entityName(unsigned char code) {
  // Of the bytes from 128 to 159 only 156 has a name; String2HTTP writes the others as decimal
  // references.
  for (const Entity& e : kEntities)
    if (e.code == code) return e.name;
  return nullptr;
}

// A reference starting at p (just after "&"): its byte and length past the "&", or 0.
size_t decodeReference(const char* p, unsigned char& byte) {
  // One hex digit is required: "&#x;" falls through to the decimal branch, finds no digit there
  // and is refused.
  if (p[0] == '#' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) {
    size_t i = 2;
    unsigned value = 0;
    // Masking at each step keeps the low byte and rules out overflow however many digits follow:
    // "&#x141;" runs through 1 and 0x14 to 0x41, the letter A.
    for (int d; (d = hexDigit(p[i])) >= 0; i++) value = (value * 16 + static_cast<unsigned>(d)) & 0xFF;
    if (p[i] == ';') i++;
    byte = static_cast<unsigned char>(value);
    return i;
  }
  if (p[0] == '#') {
    size_t i = 1;
    bool negative = false;
    if (p[i] == '+' || p[i] == '-') negative = p[i++] == '-';
    if (isDigit(p[i])) {
      unsigned value = 0;
      for (; isDigit(p[i]); i++) value = (value * 10 + static_cast<unsigned>(p[i] - '0')) & 0xFF;
      // A negative number wraps within the byte, so "&#-1;" gives 255.
      if (negative) value = (0x100 - value) & 0xFF;
      if (p[i] == ';') i++;
      byte = static_cast<unsigned char>(value);
      return i;
    }
    return 0;
  }
  for (const Entity& e : kEntities) {
    size_t n = strlen(e.name);
    // The semicolon test keeps "&notice" from being read as "&not". Names are case-sensitive, as
    // "Auml" and "auml" are different bytes.
    if (!strncmp(p, e.name, n) && p[n] == ';') {
      byte = e.code;
      return n + 1;
    }
  }
  return 0;
}

}  // namespace

// Decodes both kinds of escape in one pass and returns the length. With a null out it only counts.
// No escape yields more bytes than it takes up, so a buffer of the text's length plus one is
// enough. "&#0;" and "%00" put a zero byte inside the result, which the returned length still
// counts.
unsigned int HTTP2String(const char* text, char* out) {
  const char* p = text ? text : "";
  unsigned int n = 0;
  auto put = [&](unsigned char c) {
    if (out) out[n] = static_cast<char>(c);
    n++;
  };
  while (*p) {
    unsigned char byte = 0;
    if (p[0] == '&') {
      size_t len = decodeReference(p + 1, byte);
      if (len) {
        put(byte);
        p += 1 + len;
      } else {
        put('&');
        p++;
      }
      continue;
    }
    if (p[0] == '%') {
      if (p[1] == '%') {
        put('%');
        p += 2;
        continue;
      }
      // %C2%xx and %C3%xx: a percent-escaped UTF-8 pair for the bytes 128 to 255.
      if ((p[1] == 'C' || p[1] == 'c') && (p[2] == '2' || p[2] == '3') && p[3] == '%' &&
          hexDigit(p[4]) >= 0 && hexDigit(p[5]) >= 0) {
        // For C2 the second byte is already the character; for C3 it lies 64 higher. "%C2%A9"
        // gives 169, "%C3%A9" gives 169 + 64 = 233.
        int value = hexDigit(p[4]) * 16 + hexDigit(p[5]);
        if (p[2] == '3') value += 64;
        put(static_cast<unsigned char>(value & 0xFF));
        p += 6;
        continue;
      }
      // The general case below advances by three, which would step over the closing zero here, so
      // the remainder is copied as it stands.
      if (!p[1] || !p[2]) {  // cut short by the end of the text
        while (*p) put(static_cast<unsigned char>(*p++));
        continue;
      }
      int hi = hexDigit(p[1]);
      if (hi >= 0) {
        int lo = hexDigit(p[2]);
        // If the second digit is not hex, the first alone gives the value: "%4G" becomes the byte
        // 4, and all three characters are consumed.
        put(static_cast<unsigned char>(lo >= 0 ? hi * 16 + lo : hi));
      } else {
        put(static_cast<unsigned char>(p[1]));
      }
      p += 3;
      continue;
    }
    put(static_cast<unsigned char>(*p++));
  }
  if (out) out[n] = 0;
  return n;
}

// With a null out it returns the length needed, without the closing zero, and ignores room.
// Otherwise it stops at the first piece that does not fit and returns what was written.
unsigned int String2HTTP(const char* text, char* out, size_t room) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  unsigned int n = 0;
  bool full = false;
  for (; *p && !full; p++) {
    char ref[16];
    const char* piece = ref;
    size_t len;
    const char* name = (*p >= 128 || *p == '"' || *p == '&' || *p == '\'' || *p == '<' || *p == '>')
                           ? entityName(*p)
                           : nullptr;
    if (name) {
      len = static_cast<size_t>(snprintf(ref, sizeof ref, "&%s;", name));
    } else if (*p >= 128) {
      len = static_cast<size_t>(snprintf(ref, sizeof ref, "&#%d;", *p));
    } else {
      piece = reinterpret_cast<const char*>(p);
      len = 1;
    }
    if (out) {
      // A reference is written whole or not at all, and one byte is kept for the closing zero. For
      // "a&b" with room 6, "&amp;" would need 1 + 5 + 1 = 7, so the result is "a".
      if (n + len + 1 > room) {
        full = true;
        break;
      }
      memcpy(out + n, piece, len);
    }
    n += static_cast<unsigned int>(len);
  }
  if (out && room > 0) out[n] = 0;
  return n;
}

// Compares the decoded forms, so "&lt;" equals "%3C". A null text counts as empty, and the order
// is strcmp's.
int strcmpHTTP(const char* a, const char* b) {
  std::string x(a ? strlen(a) + 1 : 1, '\0'), y(b ? strlen(b) + 1 : 1, '\0');
  HTTP2String(a, &x[0]);
  HTTP2String(b, &y[0]);
  return strcmp(x.c_str(), y.c_str());
}

int findch(const char* text, char c) {
  if (!text) return -1;
  const char* hit = strchr(text, c);
  // strchr also finds the closing zero when c is 0; the second test turns that into -1.
  return hit && *hit ? static_cast<int>(hit - text) : -1;
}

// The check runs on the decoded bytes, so "%0A" is refused just like a raw line feed. On failure
// out keeps its old value.
bool HTTP2StringClean(const std::string& text, std::string& out) {
  std::string buf(text.size() + 1, '\0');
  unsigned int n = HTTP2String(text.c_str(), &buf[0]);
  // Cutting to the returned length drops the closing zero but keeps a decoded zero byte inside the
  // text, which the loop then refuses.
  buf.resize(n);
  for (unsigned char c : buf)
    if (c < 0x20 || c == 0x7F) return false;
  out = buf;
  return true;
}

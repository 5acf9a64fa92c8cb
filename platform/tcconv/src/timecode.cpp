/*
 * Turns frame counts into timecode text or packed values and back. On the way out, tc2String
 * limits the count, fieldsOf splits it into four fields, and a writer for the chosen form stores
 * them in the caller's buffer. On the way in, tc2Frame gathers the input into fields and
 * multiplies them back with constants of its own, so a rate has to be changed in the table and in
 * that switch together. The tables are constant and nothing is kept between calls.
 */
#include "timecode.h"

#include <stdio.h>
#include <string.h>

namespace {

// Drop-frame codes count labels per ten minutes and per minute, skipping the
// first `drop` labels of every minute but each tenth.
struct DropRule {
    // The numbers depend on each other. For 29.97, perMinute is 60 * 30 - 2 = 1798 and perTen is
    // 10 * 1798 + 2 = 17982, as the first minute of ten keeps its labels; perHour must be six
    // times perTen, 107892.
    uint32_t perTen;
    uint32_t perMinute;
    uint32_t drop;
};

struct Code {
    uint32_t code;
    const char* name;
    uint32_t perHour;    // counts per hour
    uint32_t perSecond;  // labels per second
    const DropRule* drop;
    char sep;     // before the frames
    char letter;  // after the text with TC_TYPE_LETTER
    uint32_t maximum;
    bool doubles;  // TC_DOUBLE_RATE doubles the range
    // With TC_LIMIT_100H a count above keptMax is replaced by shownInstead. PAL keeps up to 99 *
    // 90000 - 1 = 8909999, so from hour 99 on it shows 99:59:59.24.
    uint32_t keptMax;
    uint32_t shownInstead;  // 0: not limited
    // Counts from here show as 99:59:59 and the last frame. This is where the
    // hours would reach three digits; for the 30-frame codes it stays at 100
    // drop-frame hours, so the 60-frame and hundredths codes keep their real
    // hours up to the hundred-hour limit and 23.98 DF never shows hour 100.
    uint32_t ninesFrom;
};

const DropRule kDrop4 = {17982, 1798, 2};
const DropRule kDrop32 = {35964, 3596, 4};
const DropRule kDrop34 = {35982, 3598, 2};

const uint32_t kNines30 = 10789200;

const Code kCodes[] = {
    {1, "NTSC FILM", 86400, 24, nullptr, '-', 'F', 2073599, true, 8553599, 8639999, 8640000},
    {2, "NTSC Non-Drop", 108000, 30, nullptr, ':', 'N', 2591999, true, 10681307, 10789199, kNines30},
    {4, "NTSC Drop Frame", 107892, 30, &kDrop4, ';', 'D', 2589407, true, 10681307, 10789199, kNines30},
    {8, "PAL", 90000, 25, nullptr, '.', 'P', 2159999, true, 8909999, 8999999, 9000000},
    {16, "PAL 720P", 180000, 50, nullptr, '.', 'p', 4319999, false, 17819999, 17999999, 18000000},
    {32, "NTSC 59.94 720P", 215784, 60, &kDrop32, ';', 'd', 5178815, false, 21362615, 21578399, 21578400},
    // 24 hours of 215892 less one, the rule of every other code.
    {34, "NTSC 59.97 720P", 215892, 60, &kDrop34, ';', ' ', 5181407, false, 21373307, 21589199, 21589200},
    {64, "NTSC 60 720P", 216000, 60, nullptr, ':', 'n', 5183999, false, 21383999, 21599999, 21600000},
    {68, "100ths of a second", 360000, 100, nullptr, '^', '0', 8639999, true, 35639999, 35999999, 36000000},
    {69, "IRIG", 0, 0, nullptr, '.', 'I', 2589407, false, 0, 0, 0},
    {128, "NTSC FILM", 86400, 24, nullptr, '_', 'f', 2073599, true, 8553599, 8639999, 8640000},
    {132, "23.98 Drop Frame", 86400, 24, nullptr, '+', 't', 2073599, true, 8553599, 8639999, 8640000},
};

// Codes outside the table show as non-drop 30.
const Code kOther = {0, "NTSC Non-Drop", 108000, 30, nullptr, ':', ' ', 2589407, true, 0, 0, kNines30};

const Code& lookup(uint32_t type) {
    const uint32_t code = type & TC_CODE_MASK;
    for (const Code& c : kCodes)
        if (c.code == code) return c;
    return kOther;
}

bool isFramePairCode(uint32_t code) {
    return code == 16 || code == 32 || code == 34 || code == 64;
}

uint8_t toBcd(uint32_t v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

uint32_t fromBcd(uint32_t b) {
    return (b >> 4) * 10 + (b & 0xF);
}

const char* irigSuffix(uint32_t letter) {
    static const char* const kSuffix[] = {"", " Type A", " Type B", " Type D",
                                          " Type E", " Type G", " Type H"};
    return letter >= 1 && letter <= 6 ? kSuffix[letter] : "";
}

// Stores the fields in output order, so the writers need not deal with TC_REVERSED. Except for
// IRIG, whose count is made of bit fields, the count is divided by the rates of the code.
void fieldsOf(uint32_t count, uint32_t type, const Code& c, uint32_t f[4]) {
    uint32_t h, m, s, fr;
    if (c.code == TC_CODE_IRIG) {
        h = count >> 26;
        m = (count >> 20) & 0x3F;
        s = (count >> 14) & 0x3F;
        const uint32_t letter = (type & TC_IRIG_LETTER_MASK) >> TC_IRIG_LETTER_SHIFT;
        const bool showFraction = letter == 5 || letter < 1 || letter > 6;
        fr = showFraction ? (count & 0x3FFE) / 10 : 0;
    } else {
        uint32_t n = count;
        // Skips one label in 1200: count 1198 stays 1198 (49+22), 1199 becomes 1200 (50+00).
        // tc2Frame undoes this with film / 1200.
        if (c.code == TC_CODE_2398_DF) n = count + count / 1199;
        if (n >= c.ninesFrom) {
            h = 99;
            m = 59;
            s = 59;
            fr = c.perSecond - 1;
        } else if (c.drop) {
            const DropRule& d = *c.drop;
            h = n / c.perHour;
            uint32_t r = n % c.perHour;
            const uint32_t tens = r / d.perTen;
            r %= d.perTen;
            uint32_t digit = 0;
            // Later minutes of the ten start at label 2 (4 for code 32). At 29.97, count 1800
            // gives digit 1 and r 2, so 00:01:00;02. Count 1799 gives r 1, a label that minute
            // does not have, so it steps back to digit 0 and r 1799, 00:00:59;29. The same step
            // turns digit 10 into 9 for counts 17980 and 17981.
            if (r >= d.perMinute) {
                digit = r / d.perMinute;
                r %= d.perMinute;
                if (r < d.drop) {
                    --digit;
                    r += d.perMinute;
                }
            }
            m = tens * 10 + digit;
            s = r / c.perSecond;
            fr = r % c.perSecond;
        } else {
            const uint32_t perMinute = c.perHour / 60;
            h = n / c.perHour;
            const uint32_t r = n % c.perHour;
            m = r / perMinute;
            s = (r % perMinute) / c.perSecond;
            fr = (r % perMinute) % c.perSecond;
        }
        if ((type & TC_FRAME_PAIRS) && isFramePairCode(c.code)) fr /= 2;
    }
    if (type & TC_REVERSED) {
        f[0] = fr;
        f[1] = s;
        f[2] = m;
        f[3] = h;
    } else {
        f[0] = h;
        f[1] = m;
        f[2] = s;
        f[3] = fr;
    }
}

void writeText(const uint32_t f[4], uint32_t type, const Code& c, char* out) {
    // Room for any field value; the IRIG fraction alone can take four digits.
    char buf[64];
    size_t n = 0;
    int start = 0;
    // Drops leading zero fields but keeps the last one, so count 0 gives "0". PAL count 1553 is 1
    // minute, 2 seconds and 3 frames and gives "1:02.03": only the first field shown goes without
    // padding.
    if (!(type & TC_LEADING_ZEROS)) {
        start = 3;
        for (int i = 0; i < 3; ++i) {
            if (f[i]) {
                start = i;
                break;
            }
        }
    }
    for (int i = start; i < 4; ++i) {
        const bool bare = i == start && !(type & TC_LEADING_ZEROS);
        const int w = snprintf(buf + n, sizeof buf - n, bare ? "%u" : "%02u", f[i]);
        if (w > 0) n += static_cast<size_t>(w);
        if ((type & TC_SEPARATORS) && i < 3)
            buf[n++] = i < 2 || (type & TC_ALL_COLONS) ? ':' : c.sep;
    }
    if (type & TC_TYPE_LETTER) {
        buf[n++] = ' ';
        buf[n++] = c.letter;
    }
    // Callers hold 14 bytes; the IRIG text can be longer.
    if (n > TC_TEXT_SIZE - 1) n = TC_TEXT_SIZE - 1;
    memcpy(out, buf, n);
    out[n] = '\0';
}

// The caller's word must hold a value beforehand, since two layouts keep part of it. The high
// layout is the low one moved up by 7 bits, flags included: hours go from bit 19 to 26, the drop
// flag from 24 to 31.
void writeWord(const uint32_t f[4], uint32_t type, const Code& c, void* out) {
    uint32_t old;
    memcpy(&old, out, sizeof old);
    const bool drop = c.code == TC_CODE_NTSC_DF;
    const uint32_t low = (f[0] << 19) | (f[1] << 13) | (f[2] << 6) | f[3] | (drop ? 0x1001000u : 0x1000u);
    const uint32_t high = (f[0] << 26) | (f[1] << 20) | (f[2] << 13) | (f[3] << 7) | (drop ? 0x80080000u : 0x80000u);
    uint32_t w;
    switch (type & TC_WORD_LAYOUT_MASK) {
    case TC_WORD_LAYOUT_KEEP_HIGH: w = (old & 0xFE000000u) | low; break;
    case TC_WORD_LAYOUT_HIGH: w = high; break;
    case TC_WORD_LAYOUT_KEEP_LOW: w = (old & 0x7Fu) | high; break;
    default: w = low; break;
    }
    memcpy(out, &w, sizeof w);
}

// Hundredths of a second as frames of the code, to the nearest frame.
uint32_t fractionToFrames(uint32_t hundredths, uint32_t code) {
    uint32_t rate;
    switch (code) {
    case 1: case 128: case 132: rate = 24; break;
    case 2: case 4: rate = 30; break;
    case 8: rate = 25; break;
    case 16: rate = 50; break;
    case 32: case 34: case 64: rate = 60; break;
    case 68: return hundredths;
    default: return 0;
    }
    // Adding 50 rounds to the nearest frame: 50 hundredths at 25 give 1300 / 100 = 13. At 30, 99
    // hundredths would round up to 30, so 29 is returned and the time stays within its second.
    const uint32_t frames = (hundredths * rate + 50) / 100;
    return frames < rate ? frames : rate - 1;
}

uint32_t letterCode(unsigned char ch) {
    switch (ch) {
    case '+': case 't': return 132;
    case '-': case 'F': return 1;
    case '.': case 'P': case 'p': return 8;
    case ';': case 'D': case 'd': return 4;
    case 'N': case 'n': return 2;
    case '_': case 'f': return 128;
    default: return 0;
    }
}

}  // namespace

YM_API uint32_t tc2Maximum(uint32_t type) {
    const Code& c = lookup(type);
    uint32_t m = c.maximum;
    if ((type & TC_DOUBLE_RATE) && c.doubles) m <<= 1;
    return m;
}

YM_API uint32_t tc2Range(uint32_t count, uint32_t type) {
    const uint32_t range = tc2Maximum(type) + 1;
    // Counts from 2^31 up are taken as negative and get one day added, without a remainder: -1
    // becomes 2159999 for PAL.
    if (static_cast<int32_t>(count) < 0) return count + range;
    return count % range;
}

YM_API int tc2String(uint32_t count, uint32_t type, void* out) {
    if (!out) return -1;
    const Code& c = lookup(type);
    if (c.code != TC_CODE_IRIG) {
        if (type & TC_LIMIT_100H) {
            if (c.shownInstead && count > c.keptMax) count = c.shownInstead;
        } else {
            const uint32_t m = tc2Maximum(type);
            // The maximum plus one is let through: PAL 2160000 shows as 24:00:00.00, while 2160001
            // falls back to 2159999. With TC_DOUBLE_RATE this limit is in doubled counts, so the
            // halving has to come after it.
            if (count > m + 1) count = m;
        }
        if (type & TC_DOUBLE_RATE) count >>= 1;
    }

    uint32_t f[4];
    fieldsOf(count, type, c, f);

    switch (type & TC_FORM_MASK) {
    case TC_FORM_WORD:
        writeWord(f, type, c, out);
        break;
    case TC_FORM_BYTES: {
        uint8_t* b = static_cast<uint8_t*>(out);
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(f[i]);
        break;
    }
    case TC_FORM_BCD: {
        uint8_t* b = static_cast<uint8_t*>(out);
        for (int i = 0; i < 4; ++i) b[i] = toBcd(f[i]);
        if ((type & TC_BCD_FLAG40) && (type & 4)) b[0] |= 0x40;
        if (type & TC_BCD_FLAG80) b[0] |= 0x80;
        break;
    }
    default:
        writeText(f, type, c, static_cast<char*>(out));
        break;
    }
    return 0;
}

YM_API uint32_t tc2Frame(void* in, uint32_t type, uint32_t* out) {
    uint32_t result = 0;
    if (!in) {
        if (out) *out = 0;
        return 0;
    }
    uint32_t code = type & TC_CODE_MASK;
    uint32_t h, m, s, f;
    bool fraction = false;
    const uint32_t form = type & TC_FORM_MASK;

    if (form == TC_FORM_WORD) {
        uint32_t w;
        memcpy(&w, in, sizeof w);
        // Bit 30 is set in both layouts whose fields sit 7 bits higher, so one test covers them.
        if (type & TC_WORD_LAYOUT_HIGH) w >>= 7;
        h = (w >> 19) & 0x1F;
        m = (w >> 13) & 0x3F;
        s = (w >> 6) & 0x3F;
        f = w & 0x3F;
    } else {
        uint32_t packed = 0;
        uint32_t lastLetter = 0;
        if (form == TC_FORM_BYTES) {
            const uint8_t* b = static_cast<const uint8_t*>(in);
            // A byte above 60 ends the value and the bytes before it move right: 1, 2, 61, 5 reads
            // as 1 second and 2 frames.
            for (int i = 0; i < 4 && b[i] <= 60; ++i) packed = (packed << 8) | toBcd(b[i]);
        } else if (form == TC_FORM_BCD) {
            uint8_t* b = static_cast<uint8_t*>(in);
            for (int i = 0; i < 4; ++i) b[i] &= 0x7F;
            const bool highRate = isFramePairCode(code) || code == TC_CODE_HUNDREDTHS;
            // Bit 6 can be a flag only where no digit needs it. Halved frames reach 29 at most, so
            // with frame pairs it is cleared in the frames byte. Otherwise it is cleared in the
            // first byte, except for codes with 50 or more frames, where 59 is 0x59.
            if (type & TC_FRAME_PAIRS)
                b[(type & TC_REVERSED) ? 0 : 3] &= 0xBF;
            else if (!highRate)
                b[0] &= 0xBF;
            for (int i = 0; i < 4; ++i) packed = (packed << 8) | b[i];
        } else {
            const unsigned char* t = static_cast<const unsigned char*>(in);
            int digits = 0;
            for (int i = 0; i < 15; ++i) {
                const unsigned char ch = t[i];
                if (ch < 33 || ch >= 0x80) break;
                if (ch >= '0' && ch <= '9') {
                    // Digits move in from the right, so "1:00:00" reads as one minute. Only eight
                    // are held; a ninth makes the seventh and eighth hundredths of a second.
                    if (digits < 8) packed = (packed << 4) | static_cast<uint32_t>(ch - '0');
                    ++digits;
                } else if (const uint32_t lc = letterCode(ch)) {
                    lastLetter = lc;
                }
            }
            fraction = digits >= 9;
        }
        // The word form does not get this default, so a code of 0 there ends in the switch's
        // default and returns 0xFFFFFFFF.
        if (code == 0) code = lastLetter ? lastLetter : TC_CODE_NTSC_DF;
        const uint32_t a = fromBcd(packed >> 24), b = fromBcd((packed >> 16) & 0xFF),
                       c = fromBcd((packed >> 8) & 0xFF), d = fromBcd(packed & 0xFF);
        if (type & TC_REVERSED) {
            f = a; s = b; m = c; h = d;
        } else {
            h = a; m = b; s = c; f = d;
        }
    }

    if (fraction) {
        f = fractionToFrames(f, code);
        // The frame field of frame pairs holds half the frame number.
        if ((type & TC_FRAME_PAIRS) && isFramePairCode(code)) f /= 2;
    }
    if ((type & TC_FRAME_PAIRS) && isFramePairCode(code)) f *= 2;

    // The fields are not checked against their ranges: 60 frames at 60 per second count as one
    // more second. The per-minute numbers of the drop codes leave out the skipped labels, so
    // 00:01:00;02 is 1798 + 2 = 1800.
    switch (code) {
    case 1: case 128: result = h * 86400 + m * 1440 + s * 24 + f; break;
    case 2: result = h * 108000 + m * 1800 + s * 30 + f; break;
    case 4: result = h * 107892 + (m / 10) * 17982 + (m % 10) * 1798 + s * 30 + f; break;
    case 8: result = h * 90000 + m * 1500 + s * 25 + f; break;
    case 16: result = h * 180000 + m * 3000 + s * 50 + f; break;
    case 32: result = h * 215784 + (m / 10) * 35964 + (m % 10) * 3596 + s * 60 + f; break;
    case 34: result = h * 215892 + (m / 10) * 35982 + (m % 10) * 3598 + s * 60 + f; break;
    case 64: result = h * 216000 + m * 3600 + s * 60 + f; break;
    case 68: result = h * 360000 + m * 6000 + s * 100 + f; break;
    case 132: {
        const uint32_t film = h * 86400 + m * 1440 + s * 24 + f;
        result = film - film / 1200;
        break;
    }
    default:
        // Returns before the doubling below, which would turn the marker into 0xFFFFFFFE.
        if (out) *out = 0xFFFFFFFFu;
        return 0xFFFFFFFFu;
    }
    if (type & TC_DOUBLE_RATE) result <<= 1;
    if (out) *out = result;
    return result;
}

YM_API int ub2String(uint32_t bits, uint32_t /*type*/, char* out) {
    if (!out) return -1;
    snprintf(out, TC_UB_TEXT_SIZE, "%08X", bits);
    return 0;
}

YM_API uint32_t ub2Value(const char* in, uint32_t /*type*/, uint32_t* out) {
    uint32_t v = 0;
    if (in) {
        // The prefix uses up none of the eight positions, but a character that is no digit does:
        // "1-2-3-4-5" ends before the 5 and gives 0x1234.
        if (in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) in += 2;
        for (int i = 0; i < 8 && in[i]; ++i) {
            const char ch = in[i];
            if (ch >= '0' && ch <= '9')
                v = v * 16 + static_cast<uint32_t>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                v = v * 16 + static_cast<uint32_t>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                v = v * 16 + static_cast<uint32_t>(ch - 'A' + 10);
        }
    }
    if (out) *out = v;
    return v;
}

YM_API int tc2AddColons(char* out, const char* digits, uint32_t type) {
    if (!out) return -1;
    const char sep = lookup(type).sep;
    const size_t len = digits ? strlen(digits) : 0;
    const size_t limit = TC_TEXT_SIZE - 1;
    size_t n = 0;
    for (size_t i = 0; i < len && n < limit; ++i) {
        out[n++] = digits[i];
        // Includes the digit just written, so an odd value means that whole pairs follow. "12345"
        // for PAL gets ':' after the 1 (5 remaining) and '.' after the 3 (3 remaining): "1:23.45".
        const size_t remaining = len - i;
        if (remaining > 1 && (remaining & 1) && n < limit) out[n++] = remaining == 3 ? sep : ':';
    }
    out[n] = '\0';
    return 0;
}

YM_API int tctype2String(uint32_t type, char* out) {
    if (!out) return -1;
    const Code& c = lookup(type);
    const char* suffix =
        c.code == TC_CODE_IRIG ? irigSuffix((type & TC_IRIG_LETTER_MASK) >> TC_IRIG_LETTER_SHIFT) : "";
    snprintf(out, TC_TYPE_NAME_SIZE, "%s%s", c.name, suffix);
    return 0;
}

/*
 * Checks the timecode functions against tables of counts, type words and expected results, then by
 * writing counts and reading them back. The helpers at the top own the buffers and fill them with
 * markers, so that a missing NUL, a write past the end or an unset result shows up. The tables pin
 * down limits, separators, flags and rounding at their edges, while the round trips run through
 * the day of each code that has a counting rule. The tests share no changing state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "timecode.h"

namespace {

// The marker 0x7F is not a NUL, so text without a terminator makes strnlen return 14 and fails the
// check. The string is built from that bounded length and reads nothing outside the buffer.
std::string textOf(uint32_t count, uint32_t type) {
    char out[TC_TEXT_SIZE];
    memset(out, 0x7F, sizeof out);
    EXPECT_EQ(tc2String(count, type, out), 0);
    const size_t len = strnlen(out, sizeof out);
    EXPECT_LT(len, sizeof out) << "text not terminated inside 14 bytes";
    return std::string(out, len);
}

// tc2Frame takes a pointer that is not const, so the text goes into a buffer of its own, with a
// NUL. out starts with a value that no case expects, so a call that left it unset would differ
// from the return value.
uint32_t frameOf(const std::string& text, uint32_t type) {
    std::vector<char> in(text.begin(), text.end());
    in.push_back('\0');
    uint32_t out = 0xDEADBEEF;
    const uint32_t r = tc2Frame(in.data(), type, &out);
    EXPECT_EQ(r, out);
    return r;
}

// The packed forms write 4 bytes and no NUL, so the fifth byte must still be 0xEE afterwards.
std::array<uint8_t, 5> packedOf(uint32_t count, uint32_t type) {
    std::array<uint8_t, 5> b;
    b.fill(0xEE);
    EXPECT_EQ(tc2String(count, type, b.data()), 0);
    EXPECT_EQ(b[4], 0xEE) << "packed form wrote past 4 bytes";
    return b;
}

// old is what the buffer holds before the call; two word layouts carry part of it into the result.
uint32_t wordOf(uint32_t count, uint32_t type, uint32_t old) {
    uint32_t w = old;
    EXPECT_EQ(tc2String(count, type, &w), 0);
    return w;
}

// Cases for the 24-hour limit use 0x30100 instead, the same form without the hundred-hour bit
// 0x2000.
const uint32_t D = TC_DISPLAY_TYPE;  // 0x32100

// letter goes into bits 24 to 27 and has to stay below 16, or it would reach TC_DOUBLE_RATE at bit
// 28.
uint32_t irig(uint32_t letter, uint32_t bits) {
    return bits | TC_CODE_IRIG | (letter << TC_IRIG_LETTER_SHIFT);
}

struct TextCase {
    uint32_t count;
    uint32_t type;
    const char* text;
};

// Where there is a limit, cases sit on both sides of it. Code 3 is outside the table and its last
// count is 2589407, so 2589409 falls back to that, which at 30 per second is 23 hours, 58 minutes,
// 33 seconds and 17 frames. With the hundred-hour limit PAL keeps 8909999, the last frame of hour
// 98, and 8910000 is shown as if it were 8999999.
TEST(Timecode, StringText) {
    // Hours start at bit 26, minutes at bit 20 and seconds at bit 14. The fraction is in the low
    // 14 bits and is divided by ten for show: 780 gives 78.
    const uint32_t irigCount = (12u << 26) | (34u << 20) | (56u << 14) | 780u;
    const TextCase cases[] = {
        // Drop frame 29.97: labels 0 and 1 skipped except every tenth minute.
        {1800, D | 4, "00:01:00;02"},
        {17982, D | 4, "00:10:00;00"},
        {1799, D | 4, "00:00:59;29"},
        {1798, D | 4, "00:00:59;28"},
        {107892, D | 4, "01:00:00;00"},
        // 59.97: two labels skipped; 59.94: four.
        {3600, D | 34, "00:01:00;02"},
        {3599, D | 34, "00:00:59;59"},
        {35982, D | 34, "00:10:00;00"},
        {3600, D | 32, "00:01:00;04"},
        {3599, D | 32, "00:00:59;59"},
        {35964, D | 32, "00:10:00;00"},
        // 23.98 drop frame: one label in 1200 is skipped.
        {1198, D | 132, "00:00:49+22"},
        {1199, D | 132, "00:00:50+00"},
        // Plain codes and their separators.
        {86401, D | 1, "01:00:00-01"},
        {108000, D | 2, "01:00:00:00"},
        {90061, D | 8, "01:00:02.11"},
        {180000, D | 16, "01:00:00.00"},
        {216000, D | 64, "01:00:00:00"},
        {12345, D | 68, "00:02:03^45"},
        {86401, D | 128, "01:00:00_01"},
        // Codes outside the table show as non-drop 30.
        {1800, D | 0, "00:01:00:00"},
        {1800, D | 3, "00:01:00:00"},
        {0xFFFFFFFF, D | 3, "99:59:59:29"},
        // ... but limit at the drop-frame maximum without the hundred-hour bit.
        {2589409, 0x30100 | 3, "23:58:33:17"},
        // 24-hour wrap without the hundred-hour limit.
        {2160000, 0x30100 | 8, "24:00:00.00"},
        {2160001, 0x30100 | 8, "23:59:59.24"},
        {0xFFFFFFFF, 0x30100 | 8, "23:59:59.24"},
        // Hundred-hour limit.
        {8909999, D | 8, "98:59:59.24"},
        {8910000, D | 8, "99:59:59.24"},
        {0xFFFFFFFF, D | 8, "99:59:59.24"},
        {8553599, D | 1, "98:59:59-23"},
        {8553600, D | 1, "99:59:59-23"},
        {0xFFFFFFFF, D | 1, "99:59:59-23"},
        {8553600, D | 128, "99:59:59_23"},
        // Counts kept under the limit show their own hours at 50, 60 and 100 per
        // second; the count shown instead reads as the all-nines text.
        {10800000, D | 16, "60:00:00.00"},
        {17819999, D | 16, "98:59:59.49"},
        {17820000, D | 16, "99:59:59.49"},
        {21383999, D | 64, "98:59:59:59"},
        {21384000, D | 64, "99:59:59:59"},
        {35639999, D | 68, "98:59:59^99"},
        {35640000, D | 68, "99:59:59^99"},
        {21362615, D | 32, "98:59:59;59"},
        {21362616, D | 32, "99:59:59;59"},
        {8553599, D | 132, "99:04:57+04"},
        {8553600, D | 132, "99:59:59+23"},
        // Leading-zero suppression and separators.
        {5, 0x102, "5"},
        {0, 0x102, "0"},
        {0, 0x30100 | 2, "00:00:00:00"},
        {5, 0x10100 | 2, "5"},
        {1553, 0x10100 | 8, "1:02.03"},
        {1553, 0x100 | 8, "10203"},
        {90061, 0x40000 | 0x10000 | 0x100 | 8, "1:00:02.11 P"},
        // Every separator a colon; letters, blank for code 34 and outside codes.
        {1800, D | TC_ALL_COLONS | 4, "00:01:00:02"},
        {3600, D | TC_TYPE_LETTER | 34, "00:01:00;02  "},
        {1800, D | TC_TYPE_LETTER | 3, "00:01:00:00  "},
        {1800, D | TC_TYPE_LETTER | 4, "00:01:00;02 D"},
        // Reversed order: frames, seconds, minutes, hours.
        {1800, D | TC_REVERSED | 4, "02:00:01;00"},
        // Frame pairs halve the frame field, also in the all-nines case.
        {3602, D | TC_FRAME_PAIRS | 64, "00:01:00:01"},
        {3603, D | TC_FRAME_PAIRS | 64, "00:01:00:01"},
        {0xFFFFFFFF, D | TC_FRAME_PAIRS | 64, "99:59:59:29"},
        {0xFFFFFFFF, D | TC_FRAME_PAIRS | 16, "99:59:59.24"},
        // Double rate: the range doubles by a shift, the count is halved after.
        {180001, 0x30100 | TC_DOUBLE_RATE | 8, "01:00:00.00"},
        {4319999, 0x30100 | TC_DOUBLE_RATE | 8, "23:59:59.24"},
        {4320000, 0x30100 | TC_DOUBLE_RATE | 8, "23:59:59.24"},
        {4320002, 0x30100 | TC_DOUBLE_RATE | 16, "11:59:59.49"},
        // IRIG: fields packed in the count; the fraction only for G and others.
        {irigCount, irig(5, D), "12:34:56.78"},
        {irigCount, irig(0, D), "12:34:56.78"},
        {irigCount, irig(7, D), "12:34:56.78"},
        {irigCount, irig(1, D), "12:34:56.00"},
        {irigCount, irig(6, D), "12:34:56.00"},
        {irigCount, irig(2, D | TC_TYPE_LETTER), "12:34:56.00 I"},
        {irigCount, irig(5, D | TC_DOUBLE_RATE), "12:34:56.78"},
        {irigCount, irig(5, 0x30100), "12:34:56.78"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " type 0x" << std::hex << c.type);
        EXPECT_EQ(textOf(c.count, c.type), c.text);
    }
}

TEST(Timecode, IrigTextStaysInFourteenBytes) {
    // Hours, minutes and seconds 63 and a four-digit fraction, with the letter:
    // 15 characters composed, 13 kept.
    for (uint32_t type : {irig(5, D | TC_TYPE_LETTER), irig(0, 0x70100), irig(5, D)}) {
        SCOPED_TRACE(type);
        // All bits set give three fields of 63 and a fraction of 16382 / 10 = 1638.
        // "63:63:63.1638" already has 13 characters, so the blank and the letter are cut off and
        // the three types give the same text.
        const std::string t = textOf(0xFFFFFFFF, type);
        EXPECT_EQ(t, "63:63:63.1638");
    }
}

// At 29.97 the count 1800 is 00:01:00;02, so reversed BCD holds 02 00 01 00. The flags go into
// whichever byte comes first: 0x02 becomes 0x42 on the frames in reversed order, and 0x00 becomes
// 0xC0 on the hours otherwise. The plain form holds 45 hundredths as the number 45, not as 0x45.
TEST(Timecode, StringPackedBytes) {
    using B = std::array<uint8_t, 4>;
    struct Case {
        uint32_t count;
        uint32_t type;
        B bytes;
    } cases[] = {
        {1800, 0x1200 | 4, {0x02, 0x00, 0x01, 0x00}},
        {1800, 0x1200 | TC_BCD_FLAG40 | 4, {0x42, 0x00, 0x01, 0x00}},
        {1800, 0x1200 | TC_BCD_FLAG80 | 4, {0x82, 0x00, 0x01, 0x00}},
        {1800, 0x200 | TC_BCD_FLAG40 | TC_BCD_FLAG80 | 4, {0xC0, 0x01, 0x00, 0x02}},
        // 0x40 only for codes with bit 2.
        {90061, 0x200 | TC_BCD_FLAG40 | 8, {0x01, 0x00, 0x02, 0x11}},
        {90061, 0x200 | 8, {0x01, 0x00, 0x02, 0x11}},
        {90061, 0x400 | 8, {1, 0, 2, 11}},
        {90061, 0x1400 | 8, {11, 2, 0, 1}},
        {12345, 0x400 | 68, {0, 2, 3, 45}},
        {3602, 0x200 | TC_FRAME_PAIRS | 64, {0x00, 0x01, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " type 0x" << std::hex << c.type);
        const auto b = packedOf(c.count, c.type);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((B{b[0], b[1], b[2], b[3]}), c.bytes);
    }
}

// PAL 90061 is 01:00:02.11. In the low layout 1 << 19, 2 << 6, 11 and the fixed bit 0x1000 make
// 0x0008108B; the high layout is that shifted left by 7, 0x04084580. An old word of all ones shows
// what survives: the top seven bits with KEEP_HIGH (0xFE08108B), the low seven with KEEP_LOW
// (0x040845FF), and nothing in the other two. Code 4 also sets bit 24, or bit 31 in the high
// layout.
TEST(Timecode, StringPackedWord) {
    struct Case {
        uint32_t count;
        uint32_t type;
        uint32_t old;
        uint32_t word;
    } cases[] = {
        {90061, 0x800 | 8, 0xFFFFFFFF, 0x0008108B},
        {1800, 0x800 | 4, 0xFFFFFFFF, 0x01003002},
        {90061, TC_WORD_LAYOUT_HIGH | 0x800 | 8, 0xFFFFFFFF, 0x04084580},
        {1800, TC_WORD_LAYOUT_HIGH | 0x800 | 4, 0, 0x80180100},
        {90061, TC_WORD_LAYOUT_KEEP_HIGH | 0x800 | 8, 0xFFFFFFFF, 0xFE08108B},
        {90061, TC_WORD_LAYOUT_KEEP_HIGH | 0x800 | 8, 0, 0x0008108B},
        {90061, TC_WORD_LAYOUT_KEEP_LOW | 0x800 | 8, 0xFFFFFFFF, 0x040845FF},
        {90061, 0x1800 | 8, 0, (11u << 19) | (2u << 13) | (0u << 6) | 1u | 0x1000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " type 0x" << std::hex << c.type);
        EXPECT_EQ(wordOf(c.count, c.type, c.old), c.word);
    }
}

struct FrameCase {
    const char* text;
    uint32_t type;
    uint32_t frame;
};

// Thirteen colons put "05" into the last two of the 15 examined positions and give 5; with
// fourteen only the "0" is seen. In "00:00:01\x01" the digits end early, so the 01 lands in the
// frame field and gives 1. That literal is split from "05" because a hex escape would take in the
// digits after it. With frame pairs, 00:01:00;01 at code 32 is 3596 + 2 = 3598.
TEST(Timecode, FrameFromText) {
    const FrameCase cases[] = {
        {"01:00:00:00", 0x100 | 8, 90000},
        {"01:00:00:00", D | 8, 90000},
        // Without a code the separators and letters choose one; none means 4.
        {"00:01:00;02", 0, 1800},
        {"00:01:00;02", 0x100, 1800},
        {"00:01:00:02", 0x100, 1800},
        {"00:00:01-00", 0x100, 24},
        {"00:00:01:00F", 0x100, 24},
        {"00:00:01.00", 0x100, 25},
        {"00:00:01:00P", 0x100, 25},
        {"00:00:01:00p", 0x100, 25},
        {"00:00:01:00D", 0x100, 30},
        {"00:00:01:00d", 0x100, 30},
        {"00:00:01:00N", 0x100, 30},
        {"00:00:01:00n", 0x100, 30},
        {"00:00:01_00", 0x100, 24},
        {"00:00:01:00f", 0x100, 24},
        {"00:00:01+00", 0x100, 24},
        {"00:00:01:00t", 0x100, 24},
        {"00:00:01.00F", 0x100, 24},  // the last letter wins
        {"00:00:01.00", 0x100 | 2, 30},  // a given code wins
        {"00:00:01^00", 0x100, 30},      // '^' is no letter: code 4
        // Digits right-aligned: 1:00:00 is one minute.
        {"1:00:00", 0x100 | 8, 1500},
        {"5", 0x100 | 8, 5},
        {"", 0x100 | 8, 0},
        // A blank, control character or high byte ends the text.
        {"00:00:01:00 05", 0x100 | 2, 30},
        {"00:00:01\x01" "05", 0x100 | 2, 1},
        {"00:00:01\xC3" "05", 0x100 | 2, 1},
        // Only 15 characters are examined.
        {":::::::::::::05", 0x100 | 2, 5},
        {"::::::::::::::05", 0x100 | 2, 0},
        // Counting rules.
        {"00:10:00;00", 0x100 | 4, 17982},
        {"01:00:00;00", 0x100 | 4, 107892},
        {"00:01:00;04", 0x100 | 32, 3600},
        {"00:10:00;00", 0x100 | 32, 35964},
        {"00:01:00;02", 0x100 | 34, 3600},
        {"01:00:00;00", 0x100 | 34, 215892},
        {"01:00:00.00", 0x100 | 16, 180000},
        {"01:00:00:00", 0x100 | 64, 216000},
        {"00:02:03^45", 0x100 | 68, 12345},
        {"00:00:50+00", 0x100 | 132, 1199},
        {"01:00:00_00", 0x100 | 128, 86400},
        // Frame pairs count the frame digits twice; double rate doubles.
        {"00:01:00:01", 0x100 | TC_FRAME_PAIRS | 64, 3602},
        {"00:01:00;01", 0x100 | TC_FRAME_PAIRS | 32, 3598},
        {"01:00:00:00", 0x100 | TC_DOUBLE_RATE | 8, 180000},
        {"01:00:00:00", 0x100 | TC_DOUBLE_RATE | 64, 432000},
        // Reversed field order.
        {"02:00:01;00", 0x100 | TC_REVERSED | 4, 1800},
        // No counting rule.
        {"01:00:00:00", 0x100 | 3, 0xFFFFFFFF},
        {"01:00:00:00", 0x100 | 69, 0xFFFFFFFF},
        {"01:00:00:00", 0x100 | TC_DOUBLE_RATE | 3, 0xFFFFFFFF},
        // Nine or more digits: the 7th and 8th are hundredths of a second,
        // taken to the nearest frame and kept below the frame rate.
        {"00:00:01.500", 0x100 | 8, 25 + 13},
        {"00:00:01.500", 0x100, 25 + 13},
        {"00:00:01.500", 0x100 | 2, 30 + 15},
        {"00:00:01.500", 0x100 | 1, 24 + 12},
        {"00:00:01.500", 0x100 | 132, 24 + 12},
        {"00:00:01.500", 0x100 | 16, 50 + 25},
        {"00:00:01.500", 0x100 | 64, 60 + 30},
        {"00:00:01.500", 0x100 | TC_FRAME_PAIRS | 64, 60 + 30},
        {"00:00:01.500", 0x100 | 68, 100 + 50},
        {"00:00:01.990", 0x100 | 2, 30 + 29},
        {"00:00:01.990", 0x100 | 1, 24 + 23},
        {"00:00:01.01000", 0x100 | 68, 100 + 1},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' type 0x" << std::hex << c.type);
        EXPECT_EQ(frameOf(c.text, c.type), c.frame);
    }
}

// A null input counts as 0 and still sets out; with a null out the result comes back only as the
// return value.
TEST(Timecode, FrameFromNullInput) {
    uint32_t out = 77;
    EXPECT_EQ(tc2Frame(nullptr, 0x100 | 8, &out), 0u);
    EXPECT_EQ(out, 0u);
    char text[] = "01:00:00:00";
    EXPECT_EQ(tc2Frame(text, 0x100 | 8, nullptr), 90000u);
}

// after holds the caller's bytes as the call must leave them. The byte 0x59 shows why the code
// matters: as PAL frames its bit 6 is a flag and 19 frames remain, while at 60 per second the bit
// belongs to the digit and 59 frames stay. With frame pairs 0x54 becomes 0x14, and 14 pairs are 28
// frames: 216000 + 28 = 216028.
TEST(Timecode, FrameFromBcdClearsIgnoredBits) {
    using B = std::array<uint8_t, 4>;
    struct Case {
        B in;
        uint32_t type;
        uint32_t frame;
        B after;
    } cases[] = {
        // Bit 7 of every byte and bit 6 of the first byte are flags.
        {{0x42, 0x00, 0x01, 0x00}, 0x1200 | 4, 1800, {0x02, 0x00, 0x01, 0x00}},
        {{0x81, 0x80, 0x80, 0x80}, 0x200 | 8, 90000, {0x01, 0x00, 0x00, 0x00}},
        {{0x45, 0x00, 0x00, 0x00}, 0x200 | 8, 450000, {0x05, 0x00, 0x00, 0x00}},
        {{0x59, 0x59, 0x59, 0x23}, 0x1200 | 8, 2159994, {0x19, 0x59, 0x59, 0x23}},
        // 50, 60 and 100 per second need bit 6 of the first byte.
        {{0x59, 0x59, 0x59, 0x23}, 0x1200 | 64, 5183999, {0x59, 0x59, 0x59, 0x23}},
        {{0x45, 0x00, 0x00, 0x00}, 0x200 | 68, 16200000, {0x45, 0x00, 0x00, 0x00}},
        // Frame pairs: bit 6 of the frames byte is the flag instead.
        {{0x01, 0x00, 0x00, 0x54}, 0x200 | TC_FRAME_PAIRS | 64, 216028, {0x01, 0x00, 0x00, 0x14}},
        {{0x54, 0x00, 0x00, 0x01}, 0x1200 | TC_FRAME_PAIRS | 64, 216028, {0x14, 0x00, 0x00, 0x01}},
        // No code: drop frame.
        {{0x00, 0x01, 0x00, 0x02}, 0x200, 1800, {0x00, 0x01, 0x00, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        B b = c.in;
        uint32_t out = 0;
        EXPECT_EQ(tc2Frame(b.data(), c.type, &out), c.frame);
        EXPECT_EQ(out, c.frame);
        EXPECT_EQ(b, c.after);
    }
}

// In the plain form 60 is still taken as a number and 61 ends the value; the caller's bytes stay
// as they were, unlike in the BCD form. The word cases carry bits that belong to no field, such as
// the fixed bit 0x1000, the drop flag or remains of an old word, and tc2Frame has to mask them
// out.
TEST(Timecode, FrameFromPlainBytesAndWord) {
    using B = std::array<uint8_t, 4>;
    struct ByteCase {
        B in;
        uint32_t type;
        uint32_t frame;
    } byteCases[] = {
        {{1, 0, 2, 11}, 0x400 | 8, 90061},
        {{11, 2, 0, 1}, 0x1400 | 8, 90061},
        {{0, 1, 0, 2}, 0x400, 1800},
        // A byte above 60 ends the value; the bytes before it are right-aligned.
        {{1, 2, 61, 5}, 0x400 | 8, 25 + 2},
        {{61, 2, 3, 4}, 0x400 | 8, 0},
        {{1, 0, 0, 60}, 0x400 | 64, 216060},
    };
    for (const ByteCase& c : byteCases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        B b = c.in;
        EXPECT_EQ(tc2Frame(b.data(), c.type, nullptr), c.frame);
        EXPECT_EQ(b, c.in);
    }

    struct WordCase {
        uint32_t word;
        uint32_t type;
        uint32_t frame;
    } wordCases[] = {
        {0x0008108B, 0x800 | 8, 90061},
        {0xFE08108B, TC_WORD_LAYOUT_KEEP_HIGH | 0x800 | 8, 90061},
        {0x04084580, TC_WORD_LAYOUT_HIGH | 0x800 | 8, 90061},
        {0x040845FF, TC_WORD_LAYOUT_KEEP_LOW | 0x800 | 8, 90061},
        {0x01003002, 0x800 | 4, 1800},
        {0x80180100, TC_WORD_LAYOUT_HIGH | 0x800 | 4, 1800},
        // No default code for the word form.
        {0x01003002, 0x800, 0xFFFFFFFF},
    };
    for (const WordCase& c : wordCases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        uint32_t w = c.word;
        EXPECT_EQ(tc2Frame(&w, c.type, nullptr), c.frame);
    }
}

// Codes outside the table, such as 0, 3 and 255, have the drop-frame day of 2589407 as their
// maximum although they show as non-drop 30. Of the bits above the low eight only TC_DOUBLE_RATE
// matters, and it leaves codes 16, 32, 34 and 64 as they are.
TEST(Timecode, MaximumAndRange) {
    struct Case {
        uint32_t type;
        uint32_t maximum;
    } cases[] = {
        {1, 2073599}, {2, 2591999}, {4, 2589407}, {8, 2159999}, {16, 4319999},
        {32, 5178815}, {34, 5181407}, {64, 5183999}, {68, 8639999}, {69, 2589407},
        {128, 2073599}, {132, 2073599}, {0, 2589407}, {3, 2589407}, {255, 2589407},
        {D | 8, 2159999}, {irig(5, D), 2589407},
        // Bit 28 shifts the range of the 24, 25, 30 frame and hundredths codes.
        {TC_DOUBLE_RATE | 1, 4147198}, {TC_DOUBLE_RATE | 2, 5183998},
        {TC_DOUBLE_RATE | 4, 5178814}, {TC_DOUBLE_RATE | 8, 4319998},
        {TC_DOUBLE_RATE | 68, 17279998}, {TC_DOUBLE_RATE | 128, 4147198},
        {TC_DOUBLE_RATE | 132, 4147198}, {TC_DOUBLE_RATE | 3, 5178814},
        {TC_DOUBLE_RATE | 16, 4319999}, {TC_DOUBLE_RATE | 32, 5178815},
        {TC_DOUBLE_RATE | 64, 5183999}, {TC_DOUBLE_RATE | 34, 5181407},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        EXPECT_EQ(tc2Maximum(c.type), c.maximum);
    }

    // 0xFFFFFFFF is -1 as a signed count, so one day of 2160000 is added and the last frame of the
    // day comes out. Counts from 2160000 up wrap by remainder.
    EXPECT_EQ(tc2Range(0xFFFFFFFF, 8), 2159999u);
    EXPECT_EQ(tc2Range(2160000, 8), 0u);
    EXPECT_EQ(tc2Range(2160001, 8), 1u);
    EXPECT_EQ(tc2Range(12345, 8), 12345u);
    EXPECT_EQ(tc2Range(2160000u * 3 + 7, 8), 7u);
    // A negative count gets one day added, once.
    EXPECT_EQ(tc2Range(static_cast<uint32_t>(-2160001), 8), 0xFFFFFFFFu);
    EXPECT_EQ(tc2Range(0xFFFFFFFF, TC_DOUBLE_RATE | 8), 4319998u);
    EXPECT_EQ(tc2Range(5181408, 34), 0u);
}

// tc2String then tc2Frame gives the count back, for every code with a counting
// rule and every form that can hold its fields.
TEST(Timecode, RoundTrip) {
    const uint32_t codes[] = {1, 2, 4, 8, 16, 32, 34, 64, 68, 128, 132};
    for (uint32_t code : codes) {
        const bool drop = code == 4 || code == 32 || code == 34 || code == 132;
        const uint32_t max = tc2Maximum(code);
        std::vector<uint32_t> counts;
        // Drop codes are walked one by one, because an error at a skipped label may touch only a
        // few counts. 40000 covers the first ten minutes of each drop code, 35982 counts at most.
        // From there, steps of 997 sample the rest of the day.
        for (uint32_t n = 0; n <= 40000; n += drop ? 1 : 7) counts.push_back(n);
        for (uint32_t n = 40000; n < max; n += 997) counts.push_back(n);
        counts.push_back(max);
        // This is the one count past the day that tc2String keeps without the hundred-hour limit;
        // PAL shows it as 24:00:00.00.
        counts.push_back(max + 1);

        // Two of these text forms have neither separators nor leading zeros. They can be read back
        // because tc2Frame fills the fields from the right: PAL 1553 gives "10203", which reads as
        // 00 01 02 03.
        std::vector<uint32_t> types = {D, 0x10100, 0x100, 0x40000 | D, TC_REVERSED | D, 0x1100};
        if (code != 68) {
            // Frames 80 to 99 need bit 7 of a BCD byte, and more than the 6 bits
            // of the word's frame field: the hundredths code keeps to text.
            types.insert(types.end(), {0x200u, 0x1200u, 0x30000u | TC_FORM_BCD, 0x200u | TC_BCD_FLAG80,
                                       0x400u, 0x1400u, 0x800u, TC_WORD_LAYOUT_HIGH | 0x800u,
                                       TC_WORD_LAYOUT_KEEP_LOW | 0x800u, TC_WORD_LAYOUT_KEEP_HIGH | 0x800u});
        }
        // TC_BCD_FLAG40 acts only on codes with bit 2 set. Frames of these two stay below 40, so
        // tc2Frame can clear the flag without losing a digit.
        if (code == 4 || code == 132) types.push_back(0x200 | TC_BCD_FLAG40 | TC_BCD_FLAG80);

        for (uint32_t base : types) {
            const uint32_t type = base | code;
            int failures = 0;
            for (uint32_t n : counts) {
                // Has room for the 14 bytes of text, and the zeros give the word layouts that keep
                // old bits a defined value to read.
                uint32_t buf[4] = {0, 0, 0, 0};  // word-aligned, 16 bytes
                tc2String(n, type, buf);
                const uint32_t back = tc2Frame(buf, type, nullptr);
                if (back != n && ++failures <= 3)
                    ADD_FAILURE() << "code " << code << " type 0x" << std::hex << type << std::dec
                                  << " count " << n << " read back " << back;
            }
        }
    }
}

// Frame pairs and double rate keep even counts.
TEST(Timecode, RoundTripHalvedForms) {
    // Halving loses the lowest bit, so only even counts can come back. With frame pairs at 60 per
    // second, 3602 has frame 2, is written as 1 and read as 2 again; 3603 would read back as 3602
    // too. Double rate halves the whole count instead, and for code 64 it does so without raising
    // the maximum.
    struct Form {
        uint32_t code;
        uint32_t bits;
    } forms[] = {
        {16, TC_FRAME_PAIRS}, {32, TC_FRAME_PAIRS}, {34, TC_FRAME_PAIRS}, {64, TC_FRAME_PAIRS},
        {1, TC_DOUBLE_RATE}, {2, TC_DOUBLE_RATE}, {4, TC_DOUBLE_RATE}, {8, TC_DOUBLE_RATE},
        {68, TC_DOUBLE_RATE}, {132, TC_DOUBLE_RATE}, {64, TC_DOUBLE_RATE},
    };
    for (const Form& f : forms) {
        for (uint32_t base : {D, 0x1100u, 0x200u, 0x1200u}) {
            if (f.code == 68 && (base & TC_FORM_BCD)) continue;
            const uint32_t type = base | f.bits | f.code;
            const uint32_t max = tc2Maximum(type);
            int failures = 0;
            // Both steps are even, so n stays even to the end.
            for (uint32_t n = 0; n <= max; n += (n < 80000 ? 2 : 1994)) {
                uint32_t buf[4] = {0, 0, 0, 0};
                tc2String(n, type, buf);
                const uint32_t back = tc2Frame(buf, type, nullptr);
                if (back != n && ++failures <= 3)
                    ADD_FAILURE() << "type 0x" << std::hex << type << std::dec << " count " << n
                                  << " read back " << back;
            }
        }
    }
}

// Neither function uses the type word, so its value does not matter here. The buffer has just the
// 9 bytes for 8 digits and a NUL. In "1-2-3-4-5" the eight positions end after the fourth dash, so
// the 5 is not read, and a ninth digit is left out likewise.
TEST(Timecode, UserBits) {
    char out[TC_UB_TEXT_SIZE];
    EXPECT_EQ(ub2String(0x12AB, D | 4, out), 0);
    EXPECT_STREQ(out, "000012AB");
    ub2String(0xDEADBEEF, 0, out);
    EXPECT_STREQ(out, "DEADBEEF");
    ub2String(0, 0, out);
    EXPECT_STREQ(out, "00000000");

    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0x12ab", 0x12AB}, {"0X1F", 0x1F}, {"1Z2", 0x12}, {"", 0}, {"0x", 0},
        {"deadBEEF", 0xDEADBEEF}, {"123456789", 0x12345678},
        // Skipped characters still use up one of the eight positions.
        {"1-2-3-4-5", 0x1234}, {"0x1-2-3-4-5", 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t v = 0xCAFE;
        EXPECT_EQ(ub2Value(c.text, 0, &v), c.value);
        EXPECT_EQ(v, c.value);
    }
    uint32_t v = 0xCAFE;
    EXPECT_EQ(ub2Value(nullptr, 0, &v), 0u);
    EXPECT_EQ(v, 0u);
}

// Only the code picks the separator; the form bits in D make no difference. The limit cuts at the
// end: ten digits would need 14 characters with their separators, so "1234567890" loses its last
// digit. With twenty digits the cut comes long before the last pair, so only colons appear.
TEST(Timecode, AddColons) {
    struct Case {
        const char* digits;
        uint32_t type;
        const char* text;
    } cases[] = {
        {"01000000", 4, "01:00:00;00"},
        {"123", 4, "1;23"},
        {"", 4, ""},
        {"1", 4, "1"},
        {"12", 4, "12"},
        {"1234", 4, "12;34"},
        {"12345", 8, "1:23.45"},
        {"01000000", D | 4, "01:00:00;00"},
        {"01000000", 1, "01:00:00-00"},
        {"01000000", 2, "01:00:00:00"},
        {"01000000", 8, "01:00:00.00"},
        {"01000000", 16, "01:00:00.00"},
        {"01000000", 32, "01:00:00;00"},
        {"01000000", 34, "01:00:00;00"},
        {"01000000", 64, "01:00:00:00"},
        {"01000000", 68, "01:00:00^00"},
        {"01000000", 69, "01:00:00.00"},
        {"01000000", 128, "01:00:00_00"},
        {"01000000", 132, "01:00:00+00"},
        {"01000000", 0, "01:00:00:00"},
        {"123456789", 4, "1:23:45:67;89"},
        // Never more than 13 characters.
        {"1234567890", 4, "12:34:56:78;9"},
        {"12345678901234567890", 4, "12:34:56:78:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.digits << "' type 0x" << std::hex << c.type);
        char out[TC_TEXT_SIZE];
        memset(out, 0x7F, sizeof out);
        EXPECT_EQ(tc2AddColons(out, c.digits, c.type), 0);
        ASSERT_LT(strnlen(out, sizeof out), sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    char out[TC_TEXT_SIZE] = "x";
    tc2AddColons(out, nullptr, 4);
    EXPECT_STREQ(out, "");
}

// The low eight bits choose the name, and for IRIG bits 24 to 27 add a suffix for the values 1 to
// 6; 0, 7 and 15 give plain "IRIG". Codes 1 and 128 share a name, so a name does not lead back to
// one code.
TEST(Timecode, TypeNames) {
    struct Case {
        uint32_t type;
        const char* name;
    } cases[] = {
        {1, "NTSC FILM"}, {2, "NTSC Non-Drop"}, {4, "NTSC Drop Frame"}, {8, "PAL"},
        {16, "PAL 720P"}, {32, "NTSC 59.94 720P"}, {34, "NTSC 59.97 720P"},
        {64, "NTSC 60 720P"}, {68, "100ths of a second"}, {128, "NTSC FILM"},
        {132, "23.98 Drop Frame"}, {0, "NTSC Non-Drop"}, {3, "NTSC Non-Drop"},
        {D | 4, "NTSC Drop Frame"},
        {irig(0, 0), "IRIG"}, {irig(1, 0), "IRIG Type A"}, {irig(2, 0), "IRIG Type B"},
        {irig(3, 0), "IRIG Type D"}, {irig(4, 0), "IRIG Type E"}, {irig(5, 0), "IRIG Type G"},
        {irig(6, D), "IRIG Type H"}, {irig(7, 0), "IRIG"}, {irig(15, 0), "IRIG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        // Just fits the 18 characters of "100ths of a second" and a NUL; a longer name would come
        // back cut and fail the comparison.
        char out[TC_TYPE_NAME_SIZE];
        EXPECT_EQ(tctype2String(c.type, out), 0);
        EXPECT_STREQ(out, c.name);
    }
}

}  // namespace

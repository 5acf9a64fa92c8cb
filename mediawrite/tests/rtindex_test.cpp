/*
 * Exercises the rtIndex library from both sides: what its calls return and which bytes end up on
 * disk. A typical test opens a writer handle in a fresh directory, adds the channels first and the
 * entries after them, then closes the handle so that the last partial block and the final header
 * go out. It then checks the result through a reader handle or as raw bytes. The offsets follow
 * one layout: a 512-byte header, 4096 bytes for each channel descriptor, then blocks of 64-byte
 * entries, where entry number = frame * channels + channel.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "errlog.h"
#include "mediawrite_testing.h"
#include "rtindex.h"
#include "testsupport.h"
#include "ymos.h"
#include "timecode.h"
#include "ymcfg.h"

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

// What this value does depends on the argument it is passed for. As a frame it appends at the
// channel's next frame, as an LTC it stores the frame number, and as a VITC it takes over the LTC
// word.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPal = TC_CODE_PAL;

// Value-initialised, so the fields not set here are zero. ChannelsAndEntriesReadBack compares the
// whole structure with memcmp, which needs each field to have a known value.
BITMAPINFOHEADER videoFormat() {
  BITMAPINFOHEADER b{};
  b.biSize = 40;
  b.biWidth = 1920;
  b.biHeight = 1080;
  b.biPlanes = 1;
  b.biBitCount = 16;
  b.biCompression = MF_FOURCC('v', '2', '1', '0');
  return b;
}

// 16-bit stereo PCM, with consistent numbers: 2 channels * 2 bytes = 4 bytes per sample frame, and
// 48000 * 4 = 192000 bytes per second. The tests pass the same 4 and 192000 as scale and rate of
// the audio channels.
WAVEFORMATEX audioFormat() {
  return WAVEFORMATEX{1, 2, 48000, 192000, 4, 16, 0};
}

// Copies the bytes as they lie, so the result is right on a little-endian host and off needs no
// alignment. The caller must keep off + 4 within the string; tests that read deep into a file
// usually check its size as well.
uint32_t le32(const std::string& bytes, size_t off) {
  uint32_t v = 0;
  memcpy(&v, bytes.data() + off, 4);
  return v;
}

// tc2String fills the four bytes of w here, not a text buffer. Expected words are built with this
// converter so that the tests need no packed literals.
uint32_t tcWord(uint32_t count) {
  uint32_t w = 0;
  tc2String(count, kPal | 0x3200, &w);
  return w;
}

// Receives the outputs of one lookup. The loops declare a new one for each lookup, so a field the
// library failed to fill reads as zero and not as the value of the previous entry.
struct Entry {
  uint64_t position = 0, bytes = 0, value64 = 0;
  uint32_t ltc = 0, ltcUb = 0, flags = 0, wordA = 0, wordB = 0, vitc = 0, vitcUb = 0;
  int16_t value16 = 0;
};

// Asks for all eleven outputs at once. Their order matches the value arguments of rtIndexAddIndex,
// so a swapped field shows up as a wrong value in the read-back tests.
int32_t find(HRTINDEX h, uint32_t channel, uint32_t frame, Entry& e) {
  return rtIndexFindIndex(h, channel, frame, &e.position, &e.bytes, &e.ltc, &e.ltcUb, &e.flags, &e.wordA,
                          &e.wordB, &e.vitc, &e.vitcUb, &e.value16, &e.value64);
}

// ASSERT_EQ returns from the function it stands in, which is why this helper must be void. The
// value is passed by address, so the by-value parameter serves as the storage.
void setFlushFrequency(uint32_t v) {
  ASSERT_EQ(0, ymCFGValueDword(-1, "Calnexa\\Advanced", "RTINFlushFrequency", &v, 1));
}

class RtIndex : public ::testing::Test {
 protected:
  // Setting the frequency again before each test keeps PeriodicHeaderRewrite from influencing
  // later ones, even if it stops at a failed assertion while the value is 0. The new directory
  // lets tests use fixed file names.
  void SetUp() override {
    setFlushFrequency(8);
    dir = makeTempDir("rti");
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Opens for reading only and gives no uuid. The result is null when the library refuses the
  // file, so callers either assert on it or expect the null.
  HRTINDEX reopen(const std::string& p) {
    return rtIndexCreateFile(p.c_str(), RTINDEX_OPEN_EXISTING, nullptr);
  }
  std::string dir;
};

// Video and two audio channels, 150 frames: the entries cross several blocks and come
// back field by field; the file holds header, descriptors and blocks where they belong.
TEST_F(RtIndex, ChannelsAndEntriesReadBack) {
  const std::string p = path("take.rtin");
  const uint8_t uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, uuid);
  ASSERT_NE(nullptr, h);
  BITMAPINFOHEADER bmi = videoFormat();
  WAVEFORMATEX wfx = audioFormat();
  ASSERT_EQ(0, rtIndexAddVideoChannel(h, &bmi, 1001, 30000, "/media/take.mov", 0x11));
  ASSERT_EQ(1, rtIndexAddAudioChannel(h, &wfx, 4, 192000, "A1 \xC3\xA9t\xC3\xA9", 0x22));
  ASSERT_EQ(2, rtIndexAddAudioChannel(h, &wfx, 4, 192000, "A2", 0x33));
  // The frame is left to the library, so each channel has to count its own appends: the three
  // calls of one pass land on entries 3f, 3f + 1 and 3f + 2. Position, size and the two words
  // differ by frame or channel, which exposes an entry stored in the wrong slot.
  for (uint32_t f = 0; f < 150; ++f)
    for (uint32_t c = 0; c < 3; ++c)
      ASSERT_EQ(0, rtIndexAddIndex(h, c, kNone, f * 1000ull + c, 100 + c, tcWord(f), 0xAB, kPal, f, c, kNone,
                                   0xCD, int16_t(-int(f)), 0x1122334455667788ull + f))
          << f << "/" << c;
  ASSERT_EQ(0, rtIndexCloseFile(h));

  const std::string bytes = readFile(p);
  // The literal spells out its zero byte, so the 16 bytes compared are 15 characters and that
  // zero.
  EXPECT_EQ(0, memcmp(bytes.data(), "RTIndex-v3.4   \0", 16));
  EXPECT_EQ(RTINDEX_VERSION, le32(bytes, 488));
  EXPECT_EQ(4096u, le32(bytes, 492));
  EXPECT_EQ(3u, le32(bytes, 496));
  EXPECT_EQ(0u, le32(bytes, 500)) << "writer closed";
  // The stored count is channels * last frame + 1, here 448, and not the 450 entries added.
  // Dividing by 3 and rounding up gives the 150 frames that the reader reports below.
  EXPECT_EQ(3u * 149 + 1, le32(bytes, 504));
  // 17 bytes take in the terminating zero. The number in the tag is the channel's number within
  // the file and not within its kind: the first audio channel is 01 because the video channel
  // holds 00.
  EXPECT_EQ(0, memcmp(bytes.data() + 512, "RTIndex-Video-00", 17));
  EXPECT_EQ(0, memcmp(bytes.data() + 512 + 4096, "RTIndex-Audio-01", 17));
  // 450 entries = 7 whole blocks plus one; frame 100 of channel 2 is entry 302.
  EXPECT_EQ(512u + 3 * 4096 + 8 * 4096, bytes.size());
  // Entry 100 * 3 + 2 = 302 lies in block 302 / 64 = 4, which starts at entry 256, so it is slot
  // 46 there. The position is the first field of an entry.
  EXPECT_EQ(100u * 1000 + 2, le32(bytes, 512 + 3 * 4096 + 4 * 4096 + (302 - 256) * 64));

  HRTINDEX r = reopen(p);
  ASSERT_NE(nullptr, r);
  uint32_t version = 0, block = 0, channels = 0, writing = 9, frames = 0;
  uint8_t gotUuid[16] = {};
  ASSERT_EQ(0, rtIndexGetHeaderInfo(r, &version, &block, &channels, &writing, &frames, gotUuid));
  EXPECT_EQ(4096u, block);
  EXPECT_EQ(3u, channels);
  EXPECT_EQ(0u, writing);
  EXPECT_EQ(150u, frames);
  EXPECT_EQ(0, memcmp(uuid, gotUuid, 16));

  BITMAPINFOHEADER gotBmi{};
  uint32_t scale = 0, rate = 0, word = 0;
  std::vector<uint16_t> name(RTINDEX_NAME_UNITS);
  // The Find calls take an index within one kind and return the channel's number in the file, so
  // audio 0 answers 1 and audio 1 answers 2. Outputs that are not wanted may be null.
  EXPECT_EQ(0, rtIndexFindVideoChannel(r, 0, &gotBmi, &scale, &rate, name.data(), &word));
  EXPECT_EQ(0, memcmp(&bmi, &gotBmi, sizeof(bmi)));
  EXPECT_EQ(1001u, scale);
  EXPECT_EQ(30000u, rate);
  EXPECT_EQ(0x11u, word);
  WAVEFORMATEX gotWfx{};
  EXPECT_EQ(1, rtIndexFindAudioChannel(r, 0, &gotWfx, &scale, &rate, name.data(), &word));
  EXPECT_EQ(0, memcmp(&wfx, &gotWfx, sizeof(wfx)));
  // The name went in as UTF-8 and comes back as 16-bit units: the two bytes C3 A9 become the
  // single unit 0xE9. The closing zero is compared too.
  const uint16_t wide[] = {'A', '1', ' ', 0xE9, 't', 0xE9, 0};
  EXPECT_EQ(0, memcmp(wide, name.data(), sizeof(wide)));
  EXPECT_EQ(2, rtIndexFindAudioChannel(r, 1, nullptr, nullptr, nullptr, nullptr, &word));
  EXPECT_EQ(0x33u, word);
  EXPECT_EQ(RTINDEX_ERR_NO_CHANNEL,
            rtIndexFindAudioChannel(r, 2, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(RTINDEX_ERR_NO_CHANNEL,
            rtIndexFindDataChannel(r, 0, nullptr, nullptr, nullptr, nullptr, nullptr));

  // A step of 7 frames is 21 entries, less than the 64 of a block, so blocks 0 to 6 are all
  // visited and the reader has to change blocks on the way.
  for (uint32_t f = 0; f < 150; f += 7) {
    for (uint32_t c = 0; c < 3; ++c) {
      Entry e;
      ASSERT_EQ(0, find(r, c, f, e)) << f;
      EXPECT_EQ(f * 1000ull + c, e.position);
      EXPECT_EQ(100u + c, e.bytes);
      EXPECT_EQ(tcWord(f), e.ltc);
      EXPECT_EQ(tcWord(f), e.vitc) << "no VITC given: the LTC";
      EXPECT_EQ(0xABu, e.ltcUb);
      EXPECT_EQ(0xCDu, e.vitcUb);
      EXPECT_EQ(kPal, e.flags);
      EXPECT_EQ(f, e.wordA);
      EXPECT_EQ(c, e.wordB);
      EXPECT_EQ(int16_t(-int(f)), e.value16);
      EXPECT_EQ(0x1122334455667788ull + f, e.value64);
    }
  }
  Entry e;
  EXPECT_EQ(RTINDEX_ERR_CHANNEL, find(r, 3, 0, e));
  // Frame 200 of channel 0 would be entry 600 in block 9, while the file ends after block 7. The
  // lookup fails on the read itself, hence the I/O code and not a channel error.
  EXPECT_EQ(RTINDEX_ERR_IO, find(r, 0, 200, e)) << "past the last block";
  // The word requested here does not count as an output on its own: with the other ten pointers
  // null the call is refused although one pointer is valid.
  EXPECT_EQ(RTINDEX_ERR_NO_OUTPUT, rtIndexFindIndex(r, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    &e.wordA, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, rtIndexCloseFile(r));
}

TEST_F(RtIndex, BlocksReachTheFileAsTheyFill) {
  const std::string p = path("blocks.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  ASSERT_EQ(0, rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0));
  // With one channel the entry number equals the frame, so frame 63 fills the block. The file is
  // read while the writer is still open, which shows that the block went out with that add and not
  // at close.
  for (uint32_t f = 0; f < 64; ++f)
    ASSERT_EQ(0, rtIndexAddIndex(h, 0, f, f + 1, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
  std::string bytes = readFile(p);
  ASSERT_EQ(512u + 4096 + 4096, bytes.size()) << "first block written at 512 + 4096";
  EXPECT_EQ(64u, le32(bytes, 512 + 4096 + 63 * 64));
  ASSERT_EQ(0, rtIndexAddIndex(h, 0, 64, 65, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
  EXPECT_EQ(512u + 4096 + 4096, readFile(p).size()) << "the 65th entry waits in the second block";
  ASSERT_EQ(0, rtIndexCloseFile(h));
  bytes = readFile(p);
  // Closing writes the partly filled second block at its full 4096 bytes, though it holds a single
  // entry.
  ASSERT_EQ(512u + 4096 + 2 * 4096, bytes.size());
  EXPECT_EQ(65u, le32(bytes, 512 + 4096 + 4096));
  // An LTC of -1 becomes the frame number.
  EXPECT_EQ(64u, le32(bytes, 512 + 4096 + 4096 + 16));

  // Small blocks: 8 entries of 64 bytes.
  const std::string s = path("small.rtin");
  h = rtIndexCreateFile(s.c_str(), RTINDEX_WRITE | RTINDEX_SMALL_BLOCKS, nullptr);
  ASSERT_EQ(0, rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0));
  // The eighth entry completes a 512-byte block, so it is on disk before the close. The small size
  // applies to entry blocks alone; the channel descriptor still takes 4096 bytes.
  for (uint32_t f = 0; f < 8; ++f) rtIndexAddIndex(h, 0, f, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  bytes = readFile(s);
  EXPECT_EQ(512u, le32(bytes, 492));
  EXPECT_EQ(512u + 4096 + 512, bytes.size());
  rtIndexCloseFile(h);
}

TEST_F(RtIndex, EntryNumbersInterleaveTheChannels) {
  const std::string p = path("two.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  WAVEFORMATEX wfx = audioFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  rtIndexAddAudioChannel(h, &wfx, 4, 192000, "a", 0);
  // Frame 10 is given explicitly and nothing was added before it, so its place must come from the
  // arithmetic 10 * 2 + 1 and not from the number of entries written.
  ASSERT_EQ(0, rtIndexAddIndex(h, 1, 10, 0xABCDEF, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
  ASSERT_EQ(0, rtIndexCloseFile(h));
  // Audio frame 10 is entry 21.
  EXPECT_EQ(0xABCDEFu, le32(readFile(p), 512 + 2 * 4096 + 21 * 64));
}

// Channel 0 runs ahead into the second block; the entries channel 1 then appends land
// in the block before, and each must still count on its own channel.
TEST_F(RtIndex, AppendsIntoThePreviousBlockCountOnTheirChannel) {
  const std::string p = path("behind.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  ASSERT_NE(nullptr, h);
  BITMAPINFOHEADER bmi = videoFormat();
  WAVEFORMATEX wfx = audioFormat();
  ASSERT_EQ(0, rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0));
  ASSERT_EQ(1, rtIndexAddAudioChannel(h, &wfx, 4, 192000, "a", 0));
  // Channel 0 uses the even entries, so frame 32 is entry 64 and opens block 1, and frame 40 is
  // entry 80. Channel 1 starts at entry 1, which makes the writer go back to block 0 after it has
  // moved on.
  for (uint32_t f = 0; f <= 40; ++f)
    ASSERT_EQ(0, rtIndexAddIndex(h, 0, f, 1000 + f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0)) << f;
  // The appends leave the frame to the library, so these five must become frames 0 to 4 of channel
  // 1, entries 1, 3, 5, 7 and 9, without overwriting the channel 0 entries between them.
  const uint64_t audioAt[5] = {0x7001, 0x7203, 0x7405, 0x7607, 0x7809};
  for (uint64_t position : audioAt)
    ASSERT_EQ(0, rtIndexAddIndex(h, 1, kNone, position, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
  ASSERT_EQ(0, rtIndexCloseFile(h));

  const std::string bytes = readFile(p);
  // Each descriptor keeps its channel's own entry count at offset 28. That count must not depend
  // on which block was current when an entry was added.
  EXPECT_EQ(41u, le32(bytes, 512 + 28)) << "entries of channel 0";
  EXPECT_EQ(5u, le32(bytes, 512 + 4096 + 28)) << "entries of channel 1";

  HRTINDEX r = reopen(p);
  ASSERT_NE(nullptr, r);
  for (uint32_t f = 0; f < 5; ++f) {
    Entry e;
    ASSERT_EQ(0, find(r, 1, f, e)) << f;
    EXPECT_EQ(audioAt[f], e.position) << "channel 1, frame " << f;
    ASSERT_EQ(0, find(r, 0, f, e)) << f;
    EXPECT_EQ(1000u + f, e.position) << "channel 0, frame " << f;
  }
  EXPECT_EQ(0, rtIndexCloseFile(r));
}

TEST_F(RtIndex, ChannelRules) {
  HRTINDEX h = rtIndexCreateFile(path("ch.rtin").c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  WAVEFORMATEX wfx = audioFormat();
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtIndexAddVideoChannel(h, nullptr, 1, 25, "v", 0));
  ASSERT_EQ(0, rtIndexAddAudioChannel(h, &wfx, 4, 192000, "a", 0)) << "an audio channel may come first";
  EXPECT_EQ(RTINDEX_ERR_VIDEO_LATE, rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0));
  // The audio channel already took number 0, so these 31 get 1 to 31 and fill the table of 32. The
  // returned number is the one that later calls take as channel.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(i, rtIndexAddDataChannel(h, &bmi, 1, 25, "d", 0));
  // The 33rd channel answers -1 and changes nothing.
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtIndexAddDataChannel(h, &bmi, 1, 25, "d", 0));
  uint32_t channels = 0;
  ASSERT_EQ(0, rtIndexGetHeaderInfo(h, nullptr, nullptr, &channels, nullptr, nullptr, nullptr));
  EXPECT_EQ(32u, channels);
  // A query with nowhere to put an answer is an error, although each single output may be null.
  EXPECT_EQ(RTINDEX_ERR_NO_OUTPUT,
            rtIndexGetHeaderInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  rtIndexCloseFile(h);

  // Once entries exist a new channel would move every block: refused.
  const std::string p = path("late.rtin");
  h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  rtIndexAddIndex(h, 0, 0, 1, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtIndexAddAudioChannel(h, &wfx, 4, 192000, "a", 0));
  rtIndexCloseFile(h);
  EXPECT_EQ(1u, le32(readFile(p), 496));
}

TEST_F(RtIndex, FrameCountOfTheHeader) {
  const std::string p = path("count.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  WAVEFORMATEX wfx = audioFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  rtIndexAddAudioChannel(h, &wfx, 4, 192000, "a", 0);
  rtIndexAddAudioChannel(h, &wfx, 4, 192000, "b", 0);
  // Entries go to channel 0 alone. The frame count must follow the last frame written, not the
  // number of entries divided by the channels, which would give 101 / 3.
  for (uint32_t f = 0; f <= 100; ++f) rtIndexAddIndex(h, 0, f, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  uint32_t frames = 0, writing = 0;
  ASSERT_EQ(0, rtIndexGetHeaderInfo(h, nullptr, nullptr, nullptr, &writing, &frames, nullptr));
  EXPECT_EQ(101u, frames) << "the writer answers its own header";
  EXPECT_EQ(1u, writing);
  rtIndexCloseFile(h);
  h = reopen(p);
  ASSERT_NE(nullptr, h);
  ASSERT_EQ(0, rtIndexGetHeaderInfo(h, nullptr, nullptr, nullptr, &writing, &frames, nullptr));
  // 301 is 3 * 100 + 1; divided by three channels and rounded up it gives 101. Rounding down would
  // lose the last frame.
  EXPECT_EQ(101u, frames) << "entry count 301 over three channels";
  EXPECT_EQ(0u, writing);
  rtIndexCloseFile(h);
  // A header that can no longer be read releases the handle.
  h = reopen(p);
  // The file is emptied after the reader has opened it, so the error shows that a reader goes back
  // to the file for its header on each query. The failed call has released the handle, so no close
  // may follow.
  ASSERT_TRUE(writeFile(p, ""));
  EXPECT_EQ(RTINDEX_ERR_IO, rtIndexGetHeaderInfo(h, nullptr, nullptr, nullptr, nullptr, &frames, nullptr));
}

TEST_F(RtIndex, NextSegment) {
  BITMAPINFOHEADER bmi = videoFormat();
  ASSERT_TRUE(writeFile(path("take_001.rtin"), "x"));
  ASSERT_TRUE(writeFile(path("take.rtin.keep"), "x"));
  HRTINDEX h = rtIndexCreateFile(path("first.rtin").c_str(), RTINDEX_WRITE, nullptr);
  // The search builds on the name stored in the first channel and not on the index file's own
  // path: first.rtin holds the channel take.mov, and the answers are take_001.rtin and its like.
  rtIndexAddVideoChannel(h, &bmi, 1, 25, path("take.mov").c_str(), 0);
  // Filled beforehand so that the empty result below proves that the buffer was cleared and not
  // merely left alone.
  char out[YM_MAX_PATH] = "junk";
  // A first channel without entries names nothing (and never divides by zero).
  EXPECT_EQ(0, rtFindNextSegment(h, out, 2500, sizeof(out)));
  EXPECT_STREQ("", out);
  // These 1000 frames set the segment length for the search: frame 2500 then leads to segment 1
  // and frame 3500 to segment 2. Finding no such file is not an error, it returns 0 with an empty
  // name.
  for (uint32_t f = 0; f < 1000; ++f) rtIndexAddIndex(h, 0, f, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  EXPECT_EQ(0, rtFindNextSegment(h, out, 2500, sizeof(out)));
  EXPECT_EQ(path("take_001.rtin"), out);
  EXPECT_EQ(0, rtFindNextSegment(h, out, 3500, sizeof(out)));
  EXPECT_STREQ("", out) << "segment 2 does not exist";
  char tiny[8];
  // The full path does not fit into eight bytes. The call reports an error and leaves an empty
  // string, never a cut-off name that could pass for another file.
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtFindNextSegment(h, tiny, 2500, sizeof(tiny)));
  EXPECT_STREQ("", tiny);
  rtIndexCloseFile(h);

  // A segment's own name loses its suffix for frames of the first segment.
  ASSERT_TRUE(writeFile(path("take.rtin"), "x"));
  h = rtIndexCreateFile(path("second.rtin").c_str(), RTINDEX_WRITE, nullptr);
  rtIndexAddVideoChannel(h, &bmi, 1, 25, path("take_003.mov").c_str(), 0);
  for (uint32_t f = 0; f < 100; ++f) rtIndexAddIndex(h, 0, f, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  // Frame 10 lies within the 100 frames of one segment, so _003 is dropped and the plain take.rtin
  // is the answer.
  EXPECT_EQ(0, rtFindNextSegment(h, out, 10, sizeof(out)));
  EXPECT_EQ(path("take.rtin"), out);
  rtIndexCloseFile(h);
}

TEST_F(RtIndex, ReservedData) {
  const std::string p = path("res.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  // One byte more than the 256 that a channel can store, so the same buffer serves for the longest
  // accepted length and the first refused one.
  std::vector<uint8_t> data(257);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3);
  ASSERT_EQ(0, rtIndexSetReservedData(h, 0, data.data(), 5));
  EXPECT_EQ(RTINDEX_ERR_TOO_LONG, rtIndexSetReservedData(h, 0, data.data(), 257));
  EXPECT_EQ(RTINDEX_ERR_CHANNEL, rtIndexSetReservedData(h, 1, data.data(), 5));
  EXPECT_EQ(RTINDEX_ERR_NO_OUTPUT, rtIndexSetReservedData(h, 0, nullptr, 5));
  uint32_t length = 0;
  // A null buffer turns the call into a length query. The length pointer is the one output that
  // cannot be left out.
  ASSERT_EQ(0, rtIndexGetReservedData(h, 0, nullptr, &length));
  EXPECT_EQ(5u, length) << "the refused 257 bytes changed nothing";
  ASSERT_EQ(0, rtIndexSetReservedData(h, 0, data.data(), 256));
  rtIndexCloseFile(h);

  h = reopen(p);
  std::vector<uint8_t> back(256);
  length = 256;
  ASSERT_EQ(0, rtIndexGetReservedData(h, 0, back.data(), &length));
  EXPECT_EQ(256u, length);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 256), back);
  uint8_t small[4] = {};
  // The length works both ways: it brings in the room available, 4, and takes back the stored
  // size, 256. A caller can see from this that the copy was shortened and ask again with a larger
  // buffer.
  length = sizeof(small);
  ASSERT_EQ(0, rtIndexGetReservedData(h, 0, small, &length));
  EXPECT_EQ(256u, length) << "the stored length, with only the room copied";
  EXPECT_EQ(0, memcmp(small, data.data(), 4));
  EXPECT_EQ(RTINDEX_ERR_NO_OUTPUT, rtIndexGetReservedData(h, 0, small, nullptr));
  rtIndexCloseFile(h);
}

// The header on disk follows the writer at the flush interval, so that a reader sees
// progress; a frequency of 0 switches that off.
TEST_F(RtIndex, PeriodicHeaderRewrite) {
  for (uint32_t frequency : {8u, 0u}) {
    SCOPED_TRACE(frequency);
    // Set before the writer is created, so that the whole run of adds works under the frequency
    // being tried.
    setFlushFrequency(frequency);
    const std::string p = path(frequency ? "flush8.rtin" : "flush0.rtin");
    HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
    BITMAPINFOHEADER bmi = videoFormat();
    rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
    for (uint32_t f = 0; f < 600; ++f)
      ASSERT_EQ(0, rtIndexAddIndex(h, 0, f, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
    // The header went out with the block that ends at entry 512 (entries 0 to 447 then).
    EXPECT_EQ(frequency ? 448u : 0u, le32(readFile(p), 504));
    HRTINDEX r = reopen(p);
    if (frequency) {
      ASSERT_NE(nullptr, r);
      Entry e;
      // Entry 511 is readable although the header on disk counts 448: a lookup depends on the
      // block being in the file and not on that count. Entry 580 belongs to block 9, which begins
      // at 576 and is not full yet.
      EXPECT_EQ(0, find(r, 0, 511, e));
      EXPECT_EQ(511u, e.position);
      EXPECT_EQ(RTINDEX_ERR_IO, find(r, 0, 580, e)) << "its block is still with the writer";
    }
    // With frequency 0 the reader may be null here; closing a null handle just returns an error,
    // so the result is not checked.
    rtIndexCloseFile(r);
    rtIndexCloseFile(h);
    EXPECT_EQ(600u, le32(readFile(p), 504));
  }
  setFlushFrequency(8);
}

TEST_F(RtIndex, TimecodeOffsetSearch) {
  const std::string p = path("tc.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  // Time codes 1000.. continuous for 200 frames, then 1200 missing, then 100 more; the
  // starting-time-code flag builds the words from the frame number.
  for (uint32_t f = 0; f < 200; ++f)
    ASSERT_EQ(0, rtIndexAddIndex(h, 0, f, f, 1, 1000, 0, kPal | RTINDEX_FLAG_START_TC, 0, 0, 1000, 0, 0, 0));
  for (uint32_t f = 200; f < 300; ++f)
    ASSERT_EQ(0, rtIndexAddIndex(h, 0, f, f, 1, tcWord(1001 + f), 0, kPal, 0, 0, kNone, 0, 0, 0));
  rtIndexCloseFile(h);
  h = reopen(p);
  ASSERT_NE(nullptr, h);
  Entry e;
  ASSERT_EQ(0, find(h, 0, 5, e));
  EXPECT_EQ(tcWord(1005), e.ltc);
  EXPECT_EQ(tcWord(1005), e.vitc) << "a VITC equal to the starting code takes the same word";
  EXPECT_EQ(kPal, e.flags) << "the starting-time-code flag is cleared";

  uint32_t outA = 0, outB = 0;
  EXPECT_EQ(0, rtIndexFindTimecodeOffset(nullptr, 0, 0, 0, 1234, 1234, &outA, &outB, 1.0))
      << "equal: no read";
  // The result is a distance in frames from the frame given first: code 1150 sits at frame 150,
  // 150 after frame 0. In the backwards search code 1060 sits at frame 60, which is 40 before
  // frame 100.
  EXPECT_EQ(150, rtIndexFindTimecodeOffset(h, 0, 0, 150, 1000, 1150, &outA, &outB, 1.0));
  EXPECT_EQ(1150u, outA);
  EXPECT_EQ(1150u, outB);
  EXPECT_EQ(-40, rtIndexFindTimecodeOffset(h, 0, 100, 0, 1100, 1060, nullptr, nullptr, 1.0)) << "backwards";
  // Behind the gap the entry sits one frame before where the time code says.
  EXPECT_EQ(249, rtIndexFindTimecodeOffset(h, 0, 0, 250, 1000, 1250, &outA, &outB, 1.0));
  EXPECT_EQ(1250u - 1, outA);
  EXPECT_EQ(249, rtIndexFindTimecodeOffset(h, 0, 0, 250, 1000, 1250, nullptr, nullptr, 0.5)) << "any rate";
  // The missing code, with a rate other than 1.0: the search steps between its two
  // neighbours until its passes are used up.
  EXPECT_EQ(RTINDEX_NOT_FOUND, rtIndexFindTimecodeOffset(h, 0, 0, 0, 1000, 1200, nullptr, nullptr, 0.5));
  // The last code stored is 1300, so 9000 lies beyond the end. A channel that does not exist also
  // answers not found here, where other calls return the channel error.
  EXPECT_EQ(RTINDEX_NOT_FOUND, rtIndexFindTimecodeOffset(h, 0, 0, 0, 1000, 9000, nullptr, nullptr, 1.0));
  EXPECT_EQ(RTINDEX_NOT_FOUND, rtIndexFindTimecodeOffset(h, 5, 0, 0, 1000, 1001, nullptr, nullptr, 1.0));
  rtIndexCloseFile(h);
}

// A reader takes the block size from the header: caches are sized by it, and a header
// that claims more than a reader accepts is refused.
TEST_F(RtIndex, BlockSizeFromTheHeader) {
  const std::string p = path("bs.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  for (uint32_t f = 0; f < 512; ++f) rtIndexAddIndex(h, 0, f, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  rtIndexCloseFile(h);
  const std::string original = readFile(p);

  // Each case patches version and block size into a copy of the original bytes, so no case
  // inherits changes from the one before. The two 16-thousand sizes mark the limit: 16447 is
  // accepted and 16448 is not.
  struct Case {
    uint32_t blockSize;
    uint32_t version;
    bool opens;
    uint32_t frame;  // read back at its place for that block size
  } cases[] = {
      {16448, RTINDEX_VERSION, false, 0},  {0x7FFFFFFF, RTINDEX_VERSION, false, 0},
      {16447, RTINDEX_VERSION, true, 200}, {8192, RTINDEX_VERSION, true, 200},
      {0, 0x01000000, true, 20},           {100, 0x01000100, true, 10},
      {0, RTINDEX_VERSION, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockSize);
    std::string bytes = original;
    memcpy(&bytes[492], &c.blockSize, 4);
    memcpy(&bytes[488], &c.version, 4);
    ASSERT_TRUE(writeFile(p, bytes));
    HRTINDEX r = reopen(p);
    ASSERT_EQ(c.opens, r != nullptr);
    if (!r) continue;
    Entry e;
    ASSERT_EQ(0, find(r, 0, c.frame, e));
    uint32_t block = 0;
    // The size in use is taken from the reader, since it need not be the stored one: a stored 0
    // would make the division by block / 64 below impossible.
    rtIndexGetHeaderInfo(r, nullptr, &block, nullptr, nullptr, nullptr, nullptr);
    // The entry read is the one at frame's place in blocks of that size.
    uint64_t at = 512 + 4096 + uint64_t(c.frame / (block / 64)) * block + (c.frame % (block / 64)) * 64;
    uint64_t expect = 0;
    // A place beyond the end of the file leaves the expected position at 0.
    if (at + 8 <= bytes.size()) memcpy(&expect, bytes.data() + at, 8);
    EXPECT_EQ(expect, e.position);
    rtIndexCloseFile(r);
  }
}

TEST_F(RtIndex, OpeningExistingFiles) {
  BITMAPINFOHEADER bmi = videoFormat();
  // No channels: refused. Missing: refused, with a log line for a reader.
  const std::string empty = path("empty.rtin");
  HRTINDEX h = rtIndexCreateFile(empty.c_str(), RTINDEX_WRITE, nullptr);
  rtIndexCloseFile(h);
  EXPECT_EQ(nullptr, reopen(empty));
  EXPECT_EQ(nullptr, reopen(path("missing.rtin")));
  EXPECT_EQ(nullptr, rtIndexCreateFile(path("x.rtin").c_str(), 0, nullptr)) << "neither open nor write";
  // Shorter than the 512-byte header, so the file opens but its header cannot be read in full.
  ASSERT_TRUE(writeFile(path("short.rtin"), std::string(100, 'x')));
  EXPECT_EQ(nullptr, reopen(path("short.rtin")));
  chmod(path("short.rtin").c_str(), 0);
  // Root can open a file whatever its mode, so the refusal and its log line can be checked for
  // ordinary users only.
  if (getuid() != 0) {
    EXPECT_EQ(nullptr, reopen(path("short.rtin")));
    char log[4096];
    ErrLogGetPath(log, sizeof(log));
    EXPECT_NE(std::string::npos,
              readFile(log).find("Unable to open rtin header for reader - <" + path("short.rtin")));
  }

  // Channels without entries: writing continues at block 0.
  const std::string p = path("resume.rtin");
  h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  rtIndexCloseFile(h);
  h = rtIndexCreateFile(p.c_str(), RTINDEX_OPEN_EXISTING | RTINDEX_WRITE, nullptr);
  ASSERT_NE(nullptr, h);
  // The frames are left to the library here and in the loop after the second opening. Those
  // entries can reach frames 70 to 79 only if the channel's count was restored from the file.
  for (uint32_t f = 0; f < 70; ++f)
    ASSERT_EQ(0, rtIndexAddIndex(h, 0, kNone, f + 100, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
  rtIndexCloseFile(h);
  // And again after 70 entries: the loaded block keeps what it holds.
  h = rtIndexCreateFile(p.c_str(), RTINDEX_OPEN_EXISTING | RTINDEX_WRITE, nullptr);
  for (uint32_t f = 70; f < 80; ++f)
    ASSERT_EQ(0, rtIndexAddIndex(h, 0, kNone, f + 100, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0));
  rtIndexCloseFile(h);
  h = reopen(p);
  // The frames stand at the edges: 63 and 64 on both sides of a block boundary, 69 and 70 on both
  // sides of the second opening. Frames 64 to 69 would be lost if the writer resumed with an empty
  // block.
  for (uint32_t f : {0u, 63u, 64u, 69u, 70u, 79u}) {
    Entry e;
    ASSERT_EQ(0, find(h, 0, f, e)) << f;
    EXPECT_EQ(f + 100, e.position) << f;
  }
  rtIndexCloseFile(h);
}

TEST_F(RtIndex, SetNextWriteFrameKeepsEarlierEntries) {
  const std::string p = path("next.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  for (uint32_t f = 0; f < 10; ++f) rtIndexAddIndex(h, 0, kNone, f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  EXPECT_EQ(RTINDEX_ERR_CHANNEL, rtIndexSetNextWriteFrame(h, 1, 5));
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtIndexSetNextWriteFrame(nullptr, 0, 5));
  // Moves the frame that the next append uses and erases nothing. The three appends replace frames
  // 5 to 7, while 8 and 9 in the same block keep their first values.
  ASSERT_EQ(0, rtIndexSetNextWriteFrame(h, 0, 5));
  for (uint32_t f = 5; f < 8; ++f)
    rtIndexAddIndex(h, 0, kNone, 500 + f, 1, kNone, 0, 0, 0, 0, kNone, 0, 0, 0);
  rtIndexCloseFile(h);
  h = reopen(p);
  const uint64_t want[] = {0, 1, 2, 3, 4, 505, 506, 507, 8, 9};
  for (uint32_t f = 0; f < 10; ++f) {
    Entry e;
    ASSERT_EQ(0, find(h, 0, f, e));
    EXPECT_EQ(want[f], e.position) << f;
  }
  rtIndexCloseFile(h);
}

TEST_F(RtIndex, FailuresWhileAdding) {
  const std::string p = path("throw.rtin");
  HRTINDEX h = rtIndexCreateFile(p.c_str(), RTINDEX_WRITE, nullptr);
  BITMAPINFOHEADER bmi = videoFormat();
  rtIndexAddVideoChannel(h, &bmi, 1, 25, "v", 0);
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtIndexAddIndex(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(RTINDEX_ERR_CHANNEL, rtIndexAddIndex(h, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  // An exception inside the library is an error, not a success.
  rtIndexTestThrowInNextAdd();
  EXPECT_EQ(RTINDEX_ERR_IO, rtIndexAddIndex(h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  char log[4096];
  ErrLogGetPath(log, sizeof(log));
  EXPECT_NE(std::string::npos, readFile(log).find("Exception adding rt index"));
  EXPECT_EQ(0, rtIndexAddIndex(h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, rtIndexCloseFile(h));
  EXPECT_EQ(RTINDEX_ERR_HANDLE, rtIndexCloseFile(nullptr));
}

}  // namespace

/*
 * Writes small clips with writeClip, reopens them through the media layer and checks that pixels
 * and samples survive. readFrame does each read; stampOf then recovers the frame number, and the
 * sound is compared byte for byte with a freshly made tone. The other tests cover sound-only
 * files, the stamp's range and rejections, refused specs and the sample arithmetic. Each test that
 * writes files takes its own folder from makeTempDir, because writeClip does not replace a file.
 */
#include "mediafixture.h"
#include "colourbars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediaio.h"
#include "testsupport.h"

namespace {

using testmedia::ClipSpec;

// Reads frame n of the channels given into a vector; empty on failure.
std::vector<uint8_t> readFrame(MFHANDLE& f, uint32_t n, uint32_t mask, uint32_t video) {
  // Asked without a buffer, the call answers the size needed, so a frame is read in two steps. The
  // size is asked anew each time because sound frames can differ in length, as at 30000/1001.
  const int64_t bytes = mfReadFrameUnc(&f, n, 1, mask, video, nullptr, nullptr, 0);
  if (bytes <= 0) return {};
  DFRAME* buf = nullptr;
  if (DFrameMem(DFRAME_ALLOC, uint64_t(bytes), DFRAME_RECORD_SIZE, &buf) != 0) return {};
  std::vector<uint8_t> out;
  if (mfReadFrameUnc(&f, n, 1, mask, video, buf, nullptr, 0) == MF_OK) out.assign(buf->pData, buf->pData + buf->qwBytes);
  // Released whether or not the read worked; out already holds its own copy.
  DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  return out;
}

TEST(MediaFixture, ClipsReadBackWithTheirStampsAndSound) {
  struct Case {
    const char* name;
    ClipSpec spec;
  } cases[] = {
      {"bars.mov", {testmedia::kFourcc2vuy, 96, 32, 5, 25, 1, 1, 0}},
      {"bars10.mov", {testmedia::kFourccV210, 192, 20, 4, 30000, 1001, 2, 0}},
      {"bars.oxm", {testmedia::kFourcc2vuy, 96, 16, 3, 50, 1, 0, 0}},
      {"bars10.oxm", {testmedia::kFourccV210, 96, 8, 3, 25, 1, 1, 0}},
  };
  const std::string dir = orlivex::test::makeTempDir("fixture");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    ASSERT_EQ(testmedia::writeClip(path, c.spec), "");

    MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
    ASSERT_NE(f, nullptr);
    QELVIDEO v{};
    ASSERT_EQ(mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr), MF_OK);
    EXPECT_EQ(v.frameCount, uint32_t(c.spec.frames));
    EXPECT_EQ(v.bmi.biWidth, c.spec.width);

    QELVIDEO want{};
    // Asks for pictures in the layout they were written in, since stampOf is told to decode that
    // one.
    want.bmi.biCompression = c.spec.fourcc;
    ASSERT_EQ(mfSetSysInfo(&f, 1, nullptr, &want, nullptr, nullptr), MF_OK);
    QELAUDIO pcm32{};
    pcm32.wfx.wFormatTag = 1;
    // Two channels because the loop below reads one pair at a time, with mask 3 << (2 * k).
    pcm32.wfx.nChannels = 2;
    pcm32.wfx.nSamplesPerSec = 48000;
    pcm32.wfx.wBitsPerSample = 32;
    pcm32.wfx.nBlockAlign = 8;
    if (c.spec.pairs) {
      ASSERT_EQ(mfSetSysInfo(&f, 3, nullptr, nullptr, &pcm32, nullptr), MF_OK);
    }
    uint64_t sample = 0;
    for (int n = 0; n < c.spec.frames; ++n) {
      const std::vector<uint8_t> p = readFrame(f, uint32_t(n), 1, 1);
      // A failed read gives an empty vector, which stampOf answers with -1, so it shows as a
      // mismatch and not a crash.
      EXPECT_EQ(testmedia::stampOf(p.data(), p.size(), c.spec.fourcc, c.spec.width, c.spec.height), n);
      const uint32_t samples = testmedia::samplesOfFrame(uint32_t(n), c.spec.rate, c.spec.scale);
      for (int k = 0; k < c.spec.pairs; ++k)
        EXPECT_EQ(readFrame(f, uint32_t(n), 3u << (2 * k), 0), testmedia::MakeTone(sample, int(samples)))
            << "pair " << k << " frame " << n;
      sample += samples;
    }
    EXPECT_EQ(mfClose(&f), MF_OK);
  }
}

TEST(MediaFixture, SoundOnlyClipsHoldNoPicture) {
  const std::string dir = orlivex::test::makeTempDir("fixture");
  ClipSpec spec;
  spec.video = false;
  spec.frames = 3;
  for (const char* name : {"tone.wav", "tone.mov"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    ASSERT_EQ(testmedia::writeClip(path, spec), "");
    MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
    ASSERT_NE(f, nullptr);
    // Starts non-zero so that the 0 expected below must come from the call.
    uint32_t vmask = 9, amask = 0;
    mfChannels(f, &vmask, &amask, nullptr);
    EXPECT_EQ(vmask, 0u);
    EXPECT_EQ(amask, 3u);
    QELGENERAL g{};
    mfGetFileInfo(&f, 0xFFFFFFFF, &g, nullptr, nullptr, nullptr);
    EXPECT_EQ(g.sampleCount, 3u * 1920u);
    EXPECT_EQ(mfClose(&f), MF_OK);
  }
  ClipSpec silent = spec;
  // With neither picture nor sound, the spec is refused before a file is opened.
  silent.pairs = 0;
  EXPECT_NE(testmedia::writeClip(dir + "/nothing.wav", silent), "");
}

TEST(MediaFixture, StampsDifferFrameToFrameAndRejectNoise) {
  const ClipSpec spec;
  // All bits clear, the lowest only, a mixture, and all 16 set, the largest number the cells can
  // hold.
  for (uint32_t n : {0u, 1u, 0x5A5Au, 0xFFFFu}) {
    const std::vector<uint8_t> p = testmedia::clipPicture(spec, n);
    EXPECT_EQ(testmedia::stampOf(p.data(), p.size(), spec.fourcc, spec.width, spec.height), int(n));
  }
  // 128 becomes 512 on the 10-bit scale, between the black and white limits.
  std::vector<uint8_t> grey(size_t(spec.width) * spec.height * 2, 128);
  EXPECT_EQ(testmedia::stampOf(grey.data(), grey.size(), spec.fourcc, spec.width, spec.height), -1);
  const std::vector<uint8_t> p = testmedia::clipPicture(spec, 3);
  // The first cell is read at byte 4 * 192 + 7 = 775, beyond the 10 given.
  EXPECT_EQ(testmedia::stampOf(p.data(), 10, spec.fourcc, spec.width, spec.height), -1);  // cut short
}

TEST(MediaFixture, RefusesWhatItCannotWrite) {
  const std::string dir = orlivex::test::makeTempDir("fixture");
  ClipSpec narrow;
  // A multiple of six, so only the minimum width can refuse it.
  narrow.width = 48;
  EXPECT_NE(testmedia::writeClip(dir + "/narrow.mov", narrow), "");
  ClipSpec fine;
  ASSERT_EQ(testmedia::writeClip(dir + "/once.mov", fine), "");
  EXPECT_NE(testmedia::writeClip(dir + "/once.mov", fine), "");  // never over an existing file
}

TEST(MediaFixture, SamplesShareOutWithoutDrift) {
  uint64_t total = 0;
  for (uint32_t n = 0; n < 30000; ++n) total += testmedia::samplesOfFrame(n, 30000, 1001);
  // The per-frame differences cancel down to the exact total, 48048000; a fixed 1601 a frame would
  // fall 18000 short.
  EXPECT_EQ(total, uint64_t(30000) * 48000 * 1001 / 30000);
  EXPECT_EQ(testmedia::samplesOfFrame(0, 25, 1), 1920u);
}

}

/*
 * Checks the library from outside: which symbols it exports, what version it reports, and what a
 * target holds after it is written. The writing tests share one order: ymmwOpen, channels or
 * frames, ymmwClose, then delete, since closing leaves the writer object to the caller. The index
 * test goes further and reads its closed file back through the rtIndex functions, so writer and
 * reader are checked against each other. No state is shared between the tests.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediawrite.h"
#include "testsupport.h"
#include "timecode.h"

namespace {

// The directory is asked for on each call, so a test that needs the same file again keeps the
// returned string.
std::string tempPath(const char* name) {
  return orlivex::test::makeTempDir("mw") + "/" + name;
}

// The library binds by plain names: the 45 ymmw functions; the index functions keep
// their type-decorated names.
TEST(Ymmw, ExportsThePlainNames) {
  static const char* const kNames[] = {"ymmwOpen",
                                       "ymmwClose",
                                       "ymmwGetWriteTypes",
                                       "ymmwSetWriteType",
                                       "ymmwTargetFileName",
                                       "ymmwTargetHeight",
                                       "ymmwTargetWidth",
                                       "ymmwTargetPitch",
                                       "ymmwTargetBitDepth",
                                       "ymmwTargetFourCC",
                                       "ymmwTargetBitRate",
                                       "ymmwTargetQuality",
                                       "ymmwTargetFrameSize",
                                       "ymmwTargetVideoChannels",
                                       "ymmwTargetAudioChannels",
                                       "ymmwTargetAudioFrequency",
                                       "ymmwTargetAudioBitsPerSample",
                                       "ymmwTargetAudioFourCC",
                                       "ymmwTargetRate",
                                       "ymmwTargetScale",
                                       "ymmwTargetMetaDataDWORD",
                                       "ymmwTargetMetaDataSTR",
                                       "ymmwGetCompressionSetting",
                                       "ymmwSetCompressionSetting",
                                       "ymmwSetVideoChannel",
                                       "ymmwSetAudioChannelPair",
                                       "ymmwSetVitcType",
                                       "ymmwSetLtcType",
                                       "ymmwNextVitcFrame",
                                       "ymmwNextVitcUb",
                                       "ymmwNextLtcFrame",
                                       "ymmwNextLtcUb",
                                       "ymmwPutVideoFrame",
                                       "ymmwPutAudioFrame",
                                       "ymmwPutNextExtendedData",
                                       "ymmwSetMode",
                                       "ymmwVersion",
                                       "ymmwPutFileFrameInfo",
                                       "ymmwAddVideoChannel",
                                       "ymmwAddAudioChannel",
                                       "ymmwCodecData",
                                       "ymmwAudioCodecData",
                                       "ymmwGetCodecSetting",
                                       "ymmwSetCodecSetting",
                                       "ymmwIsThreadedCloseComplete"};
  // Adding a function to the list means raising this count too, which keeps the list and the
  // stated size of the interface in step.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 45, "the interface has 45 functions");
  Dl_info info{};
  // The address of ymmwOpen leads to the path of the library that is really loaded. RTLD_NOLOAD
  // then gives a handle to that copy and loads nothing, so the names are looked up in the binary
  // under test.
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&ymmwOpen), &info));
  void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, lib);
  for (const char* name : kNames) EXPECT_NE(nullptr, dlsym(lib, name)) << name;
  EXPECT_EQ(nullptr, dlsym(lib, "ymmwRelease")) << "no release function";
  EXPECT_EQ(nullptr, dlsym(lib, "rtIndexCreateFile"));
  // The decorated name spells out the parameter types (const char*, unsigned int, const unsigned
  // char*), so changing one of them changes the symbol and fails here.
  EXPECT_NE(nullptr, dlsym(lib, "_Z17rtIndexCreateFilePKcjPKh"));
  dlclose(lib);
}

TEST(Ymmw, Version) {
  // Nonzero start values, so the zeros expected in b and c prove that the call wrote them.
  unsigned long a = 11, b = 22, c = 33, d = 44;
  // Each part may be left out with a null pointer; here only the last is asked for.
  EXPECT_EQ(0, ymmwVersion(nullptr, nullptr, nullptr, &d));
  EXPECT_EQ(674u, d);
  EXPECT_EQ(0, ymmwVersion(&a, &b, &c, &d));
  EXPECT_EQ(7u, a);
  EXPECT_EQ(0u, b);
  EXPECT_EQ(0u, c);
}

TEST(Ymmw, ThreadedCloseComplete) {
  // A file that does not exist counts as not complete, the same answer as for one still open.
  EXPECT_EQ(0, ymmwIsThreadedCloseComplete(tempPath("missing.oxm").c_str()));
  const std::string path = tempPath("done.oxm");
  CYMWriteX* w = ymmwOpen(path.c_str(), 0, MF_TYPE_CONTAINER, 0x32767579, 8, 2, 25, 1, 3, 48000, 16, 0);
  // 32 bytes fill one 8 by 2 picture at two bytes per pixel.
  std::vector<uint8_t> frame(32, 1);
  ASSERT_EQ(0, ymmwPutVideoFrame(w, frame.data(), frame.size()));
  EXPECT_EQ(0, ymmwIsThreadedCloseComplete(path.c_str())) << "still being written";
  ymmwClose(w, nullptr);
  // Asked before the delete: completion depends on ymmwClose, not on the end of the object.
  EXPECT_EQ(1, ymmwIsThreadedCloseComplete(path.c_str()));
  delete w;
}

// An index target: channels, then one entry per frame and channel with the time codes
// of the frame information.
TEST(Ymmw, IndexTarget) {
  const std::string path = tempPath("rec.rtin");
  CYMWriteX* w =
      ymmwOpen(path.c_str(), 0, YMMW_FILETYPE_RTINDEX, 0x76323130, 1920, 1080, 25, 1, 3, 48000, 24, 0);
  // Start values that neither call should return, so the numbers 0 and 1 below must have been
  // written. Video and audio channels share one numbering, in the order they are added.
  unsigned long video = 9, audio = 9;
  EXPECT_EQ(0, ymmwAddVideoChannel(w, "/media/rec.mov", 5, 0x76323130, 1920, 1080, 25, 1, &video));
  EXPECT_EQ(0, ymmwAddAudioChannel(w, "/media/rec.wav", 6, 0xF, 48000, 24, &audio));
  EXPECT_EQ(0u, video);
  EXPECT_EQ(1u, audio);
  std::vector<uint8_t> frame(16);
  // The two put calls differ on an index target: video is refused with -1, audio is accepted with
  // 0.
  EXPECT_EQ(-1, ymmwPutVideoFrame(w, frame.data(), frame.size())) << "an index target takes no frames";
  EXPECT_EQ(0, ymmwPutAudioFrame(w, frame.data(), frame.size()));
  EXPECT_EQ(0, ymmwTargetMetaDataDWORD(w, 4125, TC_CODE_PAL));
  for (unsigned long f = 0; f < 100; ++f) {
    // The time codes are set before the frame information that takes them up. Frame f gets 90000 +
    // f, so each entry can be recognised by its time code.
    ymmwNextLtcFrame(w, 90000 + f);
    ymmwNextVitcFrame(w, 90000 + f);
    ymmwNextLtcUb(w, 0xAA);
    // Positions step by 4096 here and by 800 in the audio channel, so an entry read from the wrong
    // channel shows a wrong position.
    ASSERT_EQ(0, ymmwPutFileFrameInfo(w, 0, f, 0, f * 4096, 4096, 0x100, 0x200, short(f)));
    ASSERT_EQ(0, ymmwPutFileFrameInfo(w, 1, f, 0, f * 800, 800, 0, 0, 0));
  }
  // Channels 0 and 1 exist, so 2 is the first number out of range.
  EXPECT_EQ(RTINDEX_ERR_CHANNEL, ymmwPutFileFrameInfo(w, 2, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, ymmwClose(w, nullptr));
  delete w;

  HRTINDEX h = rtIndexCreateFile(path.c_str(), RTINDEX_OPEN_EXISTING, nullptr);
  ASSERT_NE(nullptr, h);
  uint32_t frames = 0, channels = 0;
  rtIndexGetHeaderInfo(h, nullptr, nullptr, &channels, nullptr, &frames, nullptr);
  EXPECT_EQ(2u, channels);
  EXPECT_EQ(100u, frames);
  WAVEFORMATEX wfx{};
  // Audio channels are counted on their own here: position 0 finds the one added as channel 1.
  ASSERT_EQ(1, rtIndexFindAudioChannel(h, 0, &wfx, nullptr, nullptr, nullptr, nullptr));
  // The mask 0xF has four bits set, giving 4 channels; at 24 bits each, a block is 4 * 3 = 12
  // bytes.
  EXPECT_EQ(4u, wfx.nChannels);
  EXPECT_EQ(12u, wfx.nBlockAlign);
  uint64_t pos = 0;
  uint32_t ltc = 0, ub = 0, flags = 0, vitc = 0, wordA = 0;
  int16_t value = 0;
  ASSERT_EQ(0, rtIndexFindIndex(h, 0, 42, &pos, nullptr, &ltc, &ub, &flags, &wordA, nullptr, &vitc, nullptr,
                                &value, nullptr));
  EXPECT_EQ(42u * 4096, pos);
  uint32_t want = 0;
  // 90042 frames at 25 per second are 3601 seconds and 17 frames, that is 01:00:01:17.
  tc2String(90042, TC_CODE_PAL | 0x3200, &want);
  EXPECT_EQ(want, ltc);
  EXPECT_EQ(want, vitc);
  EXPECT_EQ(0xAAu, ub);
  // The two flag arguments 0x100 and 0x200 come back joined in one word with the time code type.
  EXPECT_EQ(0x300u | TC_CODE_PAL, flags);
  EXPECT_EQ(0xFFFFFFFFu, wordA);
  EXPECT_EQ(42, value);
  ASSERT_EQ(0, rtIndexFindIndex(h, 1, 99, &pos, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr));
  EXPECT_EQ(99u * 800, pos);
  rtIndexCloseFile(h);
}

}  // namespace

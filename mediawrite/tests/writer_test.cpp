/*
 * Drives the threaded media writer through its flat functions and, where a result lands on disk,
 * reopens the file with the media or index layer to compare it with what was handed in. The
 * writing half opens a writer on a temporary path, feeds it generated bytes, closes it and deletes
 * it; the file is opened for reading after that. Several tests switch hooks that take no writer
 * handle (forced threading, frame pool size, failing writes, scripted processor load), so they are
 * shared by the whole process and have to be set back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "framepool.h"
#include "mediaio_testing.h"
#include "mediawrite.h"
#include "syshelp.h"
#include "syshelp_testing.h"
#include "testsupport.h"
#include "ymos.h"

namespace {

constexpr uint32_t k2vuy = 0x32767579u;
constexpr uint32_t kV210 = 0x76323130u;
// One default frame is 32 * 4 * 2 = 256 bytes, small enough to write hundreds of them.
constexpr unsigned long kWidth = 32, kHeight = 4, kFrameBytes = kWidth * kHeight * 2;

// Asks for a directory on each call. A test that reopens its file keeps the returned string
// instead of calling again with the same name.
std::string tempPath(const char* name) {
  return orlivex::test::makeTempDir("w") + "/" + name;
}

// The caller owns the result: ymmwClose finishes the file and delete frees the object, in that
// order. The fixed arguments give 30000/1001 frames per second and audio channels 0x3 at 48000 Hz.
CYMWriteX* openWriter(const std::string& path, unsigned long fourcc = k2vuy, unsigned long width = kWidth,
                      unsigned long bits = 16) {
  return ymmwOpen(path.c_str(), 0, MF_TYPE_CONTAINER, fourcc, width, kHeight, 30000, 1001, 0x3, 48000, bits,
                  0);
}

// Byte i is seed * 13 + i * 5, cut to 8 bits: seed 2 starts 26, 31, 36. Seeds 256 apart give
// identical bytes, so in a run of 300 frames, frame 256 looks like frame 0 and only the frame
// number in the information tells them apart.
std::vector<uint8_t> pattern(uint32_t seed, size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(seed * 13 + i * 5);
  return v;
}

// Both vectors stay empty when there is nothing to read or the read fails, so a comparison with
// expected bytes fails without a separate error code.
struct ReadBack {
  std::vector<uint8_t> data;
  std::vector<uint8_t> info;
};

// One frame (video) or audio block of a written file, read with the media layer.
ReadBack readBack(MFHANDLE& f, uint32_t n, uint32_t channels, uint32_t video) {
  ReadBack out;
  // Without a record the call answers the size in bytes, which is needed to allocate the buffer
  // before the real read. Zero or less means no such block.
  int64_t bytes = mfReadFrameUnc(&f, n, 1, channels, video, nullptr, nullptr, 0);
  if (bytes <= 0) return out;
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  // The record is a fixed-size byte block viewed as a DFRAME, hence the alignment. Being static,
  // it is shared by all calls: it has to be cleared each time, and two threads must not read back
  // at once.
  alignas(DFRAME) static uint8_t storage[DFRAME_RECORD_SIZE];
  auto* rec = reinterpret_cast<DFRAME*>(storage);
  memset(storage, 0, sizeof(storage));
  // The pixels or samples go into the caller's buffer, so the record needs both its address and
  // its capacity before the read.
  rec->pData = data.data();
  rec->qwCapacity = data.size();
  if (mfReadFrameUnc(&f, n, 1, channels, video, rec, nullptr, 0) != MF_OK) return out;
  out.data = data;
  // Copied out because the static record is overwritten by the next call.
  out.info.assign(rec->info, rec->info + DFRAME_INFO_SIZE);
  return out;
}

// Takes four bytes in the machine's own byte order at a byte offset. An information block too
// short for them yields 0 instead of a read past its end.
uint32_t word(const std::vector<uint8_t>& info, size_t off) {
  uint32_t v = 0;
  if (info.size() >= off + 4) memcpy(&v, info.data() + off, 4);
  return v;
}

MFHANDLE openRead(const std::string& path) {
  return mfOpen(path.c_str(), MF_ACCESS_READ, 1, nullptr, MF_OPEN_EXISTING, 0x80, 0);
}

// The conditions the same round trip runs under: no hook set, the multi-threaded hook on, or the
// frame pool cut down to 1.
enum class Path { Queued, MultiThreaded, PoolExhausted };

class WriterFrames : public ::testing::TestWithParam<Path> {};

// A few hundred frames with their audio go through the threaded writer and come back in
// order and intact, with the frame information they were handed with.
TEST_P(WriterFrames, ReadBackInOrderAndIntact) {
  const Path mode = GetParam();
  const std::string path = tempPath("take.oxm");
  // The mode is chosen before the writer opens, and passing false also clears a setting left from
  // an earlier case.
  mfTestForceMultiThreaded(mode == Path::MultiThreaded);
  if (mode == Path::PoolExhausted) DFrameMem(DFRAME_SET_POOL_SIZE, 1);
  CYMWriteX* w = openWriter(path);
  // Only starting values are given. The writer counts on by itself, so frame 299 is expected to
  // carry 5299 and 7299, while the user bits stay 0x1234 on every frame.
  ymmwNextLtcFrame(w, 5000);
  ymmwNextVitcFrame(w, 7000);
  ymmwNextLtcUb(w, 0x1234);
  constexpr uint32_t kFrames = 300;
  for (uint32_t n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> v = pattern(n, kFrameBytes);
    ASSERT_EQ(0, ymmwPutVideoFrame(w, v.data(), v.size())) << n;
    std::fill(v.begin(), v.end(), 0);  // the writer has its own copy or is done with ours
    // The offset of 50000 gives audio block n other bytes than video frame n, so a mix-up of the
    // two shows.
    std::vector<uint8_t> a = pattern(n + 50000, 96);
    ASSERT_EQ(0, ymmwPutAudioFrame(w, a.data(), a.size())) << n;
  }
  // Starts at a value that is not a result, so the 0 checked below must have been stored by the
  // close.
  long error = 99;
  EXPECT_EQ(0, ymmwClose(w, &error));
  EXPECT_EQ(0, error);
  // The hooks go back only after the close, when the writer has no frames left to handle.
  mfTestForceMultiThreaded(0);
  DFrameMem(DFRAME_SET_POOL_SIZE, 4ull << 30);
  delete w;

  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  QELVIDEO v{};
  QELAUDIO a{};
  ASSERT_EQ(MF_OK, mfGetFileInfo(&f, 1, nullptr, &v, &a, nullptr));
  EXPECT_EQ(kFrames, v.frameCount);
  EXPECT_EQ(1u, v.threadedCloseComplete);
  EXPECT_EQ(k2vuy, v.bmi.biCompression);
  EXPECT_EQ(16u, a.wfx.wBitsPerSample);
  EXPECT_EQ(2u, a.wfx.nChannels);
  for (uint32_t n = 0; n < kFrames; ++n) {
    ReadBack frame = readBack(f, n, 1, 1);
    ASSERT_EQ(pattern(n, kFrameBytes), frame.data) << n;
    // The words of the frame information used here are the frame number at 0, the LTC frame at 4,
    // its user bits at 8 and the VITC frame at 12.
    EXPECT_EQ(n, word(frame.info, 0));
    EXPECT_EQ(5000 + n, word(frame.info, 4));
    EXPECT_EQ(0x1234u, word(frame.info, 8));
    EXPECT_EQ(7000 + n, word(frame.info, 12));
    // The audio is labelled with the video frame it follows.
    ReadBack audio = readBack(f, n, 0x3, 0);
    ASSERT_EQ(pattern(n + 50000, 96), audio.data) << n;
    EXPECT_EQ(n, word(audio.info, 0));
    EXPECT_EQ(5000 + n, word(audio.info, 4));
  }
  mfClose(&f);
}

INSTANTIATE_TEST_SUITE_P(Paths, WriterFrames,
                         ::testing::Values(Path::Queued, Path::MultiThreaded, Path::PoolExhausted),
                         [](const ::testing::TestParamInfo<Path>& p) {
                           // Gives each case a readable suffix in the test's name, where the
                           // default would be its index.
                           return p.param == Path::Queued          ? std::string("Queued")
                                  : p.param == Path::MultiThreaded ? std::string("MultiThreaded")
                                                                   : std::string("PoolExhausted");
                         });

// Audio is labelled with the video frame it follows, so a block with no frame before it gets -1.
// The refusal must not spoil the writer: the same block is accepted after the first frame.
TEST(Writer, AudioBeforeTheFirstVideoFrameIsRefused) {
  const std::string path = tempPath("early.oxm");
  CYMWriteX* w = openWriter(path);
  std::vector<uint8_t> a = pattern(1, 64);
  EXPECT_EQ(-1, ymmwPutAudioFrame(w, a.data(), a.size()));
  std::vector<uint8_t> v = pattern(2, kFrameBytes);
  ASSERT_EQ(0, ymmwPutVideoFrame(w, v.data(), v.size()));
  EXPECT_EQ(0, ymmwPutAudioFrame(w, a.data(), a.size()));
  ymmwClose(w, nullptr);
  delete w;
  MFHANDLE f = openRead(path);
  // Both blocks had the same bytes, so the proof is in the count: block 0 has 64 bytes and block 1
  // does not exist.
  EXPECT_EQ(int64_t(a.size()), mfReadFrameUnc(&f, 0, 1, 3, 0, nullptr, nullptr, 0));
  EXPECT_EQ(0, mfReadFrameUnc(&f, 1, 1, 3, 0, nullptr, nullptr, 0)) << "the early block was not written";
  ReadBack audio = readBack(f, 0, 3, 0);
  EXPECT_EQ(0u, word(audio.info, 0)) << "it belongs to frame 0";
  mfClose(&f);
}

TEST(Writer, AudioPairSelectsTheChannelsWritten) {
  const std::string path = tempPath("pair.oxm");
  CYMWriteX* w = openWriter(path);
  // Pairs count from 0 and each takes two bits of the channel mask: pair 0 is 0x3, pair 2 is 0x3
  // shifted left by 4, the 0x30 read back below.
  EXPECT_EQ(0, ymmwSetAudioChannelPair(w, 2));
  std::vector<uint8_t> v = pattern(2, kFrameBytes), a = pattern(3, 32);
  ymmwPutVideoFrame(w, v.data(), v.size());
  ymmwPutAudioFrame(w, a.data(), a.size());
  ymmwClose(w, nullptr);
  delete w;
  MFHANDLE f = openRead(path);
  EXPECT_EQ(a, readBack(f, 0, 0x30, 0).data);
  mfClose(&f);
}

// Extended data goes with the next frame only; above the 8,192 bytes of its area it is
// cut, the kept count recorded and the speed word behind the area left alone.
TEST(Writer, ExtendedDataForOneFrame) {
  const std::string path = tempPath("ext.oxm");
  CYMWriteX* w = openWriter(path);
  // 140 bytes more than the area holds. The call still answers 0; the cut shows only in the
  // recorded count.
  std::vector<uint8_t> big = pattern(9, 8332);
  EXPECT_EQ(0, ymmwPutNextExtendedData(w, big.data(), big.size(), 0x77));
  std::vector<uint8_t> v = pattern(2, kFrameBytes);
  ymmwPutVideoFrame(w, v.data(), v.size());
  ymmwPutVideoFrame(w, v.data(), v.size());
  ymmwClose(w, nullptr);
  delete w;
  MFHANDLE f = openRead(path);
  ReadBack first = readBack(f, 0, 1, 1), second = readBack(f, 1, 1, 1);
  // The caller's 0x77 is at offset 36, the kept count at 40 and the data from 44 on.
  EXPECT_EQ(0x77u, word(first.info, 36));
  EXPECT_EQ(8192u, word(first.info, 40));
  EXPECT_EQ(0, memcmp(big.data(), first.info.data() + 44, 8192));
  // The area ends at 44 + 8192 = 8236. Every word from there to the end must still be 0, which
  // catches even one byte copied too far.
  for (size_t at = 8236; at < first.info.size(); at += 4) EXPECT_EQ(0u, word(first.info, at)) << at;
  // The second frame had the same pixels but no new extended data, so its tag and count are back
  // to 0.
  EXPECT_EQ(0u, word(second.info, 36));
  EXPECT_EQ(0u, word(second.info, 40));
  mfClose(&f);
}

// Codec data above its 256-byte area is refused with nothing changed: the writer object
// says so, the flat functions answer 0 as every setting call does. What was kept goes
// into the index channels' reserved data.
TEST(Writer, CodecDataAboveItsAreaIsRefused) {
  const std::string path = tempPath("codec.rtin");
  CYMWriteX* w = ymmwOpen(path.c_str(), 0, YMMW_FILETYPE_RTINDEX, k2vuy, 1920, 1080, 25, 1, 3, 48000, 16, 0);
  // One byte more than the area, so the 257-byte calls hit the limit by the smallest step.
  std::vector<uint8_t> codec = pattern(4, 257);
  EXPECT_EQ(0, ymmwCodecData(w, codec.data(), 200));
  EXPECT_EQ(0, ymmwCodecData(w, codec.data(), 257));
  EXPECT_EQ(-1, w->PutCodecData(codec.data(), 257));
  EXPECT_EQ(0, ymmwAudioCodecData(w, codec.data(), 2));
  EXPECT_EQ(0, ymmwAudioCodecData(w, codec.data(), 257));
  EXPECT_EQ(-1, w->PutAudioCodecData(codec.data(), 257));
  unsigned long video = 99, audio = 99;
  // The channels are added after the codec data is set, and the index data read below is what
  // these channels carry. Channel numbers run on across kinds: video gets 0, audio gets 1.
  ymmwAddVideoChannel(w, "v", 0, k2vuy, 1920, 1080, 25, 1, &video);
  ymmwAddAudioChannel(w, "a", 0, 3, 48000, 16, &audio);
  EXPECT_EQ(0u, video);
  EXPECT_EQ(1u, audio);
  ymmwClose(w, nullptr);
  delete w;
  HRTINDEX h = rtIndexCreateFile(path.c_str(), RTINDEX_OPEN_EXISTING, nullptr);
  ASSERT_NE(nullptr, h);
  std::vector<uint8_t> kept(256);
  // Goes in as the room available and comes back as the bytes stored. It has to be set again
  // before the second call, as the first leaves 200 in it.
  uint32_t length = uint32_t(kept.size());
  ASSERT_EQ(0, rtIndexGetReservedData(h, 0, kept.data(), &length));
  ASSERT_EQ(200u, length);
  EXPECT_EQ(0, memcmp(codec.data(), kept.data(), 200));
  length = uint32_t(kept.size());
  ASSERT_EQ(0, rtIndexGetReservedData(h, 1, kept.data(), &length));
  EXPECT_EQ(2u, length);
  rtIndexCloseFile(h);
}

// The queries must give the values from the open after the file is gone, with the return code
// telling a frame call that it came too late.
TEST(Writer, QueriesAfterCloseAndFailedOpen) {
  CYMWriteX* w = openWriter(tempPath("q.oxm"), kV210, 1920);
  unsigned long v = 0;
  ymmwTargetWidth(w, &v);
  EXPECT_EQ(1920u, v);
  long error = -7;
  EXPECT_EQ(0, ymmwClose(w, &error)) << "nothing written: a clean close";
  EXPECT_EQ(0, error);
  // What stays is the small object: queries answer, frame calls fail, a second close is 0.
  for (auto [query, want] : std::vector<std::pair<long (*)(CYMWriteX*, unsigned long*), unsigned long>>{
           {ymmwTargetWidth, 1920},
           {ymmwTargetHeight, kHeight},
           {ymmwTargetFourCC, kV210},
           {ymmwTargetBitDepth, 24},
           {ymmwTargetRate, 30000},
           {ymmwTargetScale, 1001},
           {ymmwTargetAudioFrequency, 48000},
           {ymmwTargetAudioBitsPerSample, 16},
           {ymmwTargetVideoChannels, 1},
           {ymmwTargetAudioChannels, 3}}) {
    unsigned long got = 0;
    EXPECT_EQ(0, query(w, &got));
    EXPECT_EQ(want, got);
  }
  std::vector<uint8_t> frame(16);
  EXPECT_EQ(-1, ymmwPutVideoFrame(w, frame.data(), frame.size()));
  EXPECT_EQ(0, ymmwClose(w, nullptr));
  // Keeps large buffers out of the object itself, since it outlives the close until the caller
  // deletes it.
  EXPECT_LT(sizeof(CYMWriteX), 256u);
  delete w;

  // A path that cannot be created: a handle all the same, whose frames fail.
  w = openWriter("/nonexistent-folder/sub/x.oxm");
  // The open does not report the failure through a null pointer. Callers learn of it from the -1
  // of the first frame, and the close still answers 0.
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(-1, ymmwPutVideoFrame(w, frame.data(), frame.size()));
  EXPECT_EQ(-1, ymmwPutAudioFrame(w, frame.data(), frame.size()));
  EXPECT_EQ(0, ymmwClose(w, nullptr));
  delete w;
}

// A queued frame is written after its call returns, so the error has no frame call to go back
// through. It is kept and handed out by the close, both as its result and through the pointer.
TEST(Writer, WriteFailureIsReportedAtClose) {
  const std::string path = tempPath("full.oxm");
  CYMWriteX* w = openWriter(path);
  std::vector<uint8_t> v = pattern(1, kFrameBytes);
  ASSERT_EQ(0, ymmwPutVideoFrame(w, v.data(), v.size()));
  // From here on writes fail. The first frame may still be in the queue, which does not matter
  // because either frame's failure ends up at the close.
  mfTestFailWriteAfter(0);
  // The queued frame fails on the writer's thread after the call has answered.
  ymmwPutVideoFrame(w, v.data(), v.size());
  long error = 0;
  EXPECT_EQ(MF_ERR_IO, ymmwClose(w, &error));
  EXPECT_EQ(MF_ERR_IO, error);
  // Minus one switches the failure off again; left on, it would break the writes of later tests.
  mfTestFailWriteAfter(-1);
  delete w;
  // A file whose writing failed must not be marked as completely closed.
  EXPECT_EQ(0, ymmwIsThreadedCloseComplete(path.c_str()));
}

TEST(Writer, WriteTypePreferences) {
  // For each codec, the write types in the order the writer should offer them, the preferred one
  // first.
  struct Case {
    uint32_t fourcc;
    std::vector<long> types;
  } cases[] = {
      {0x68766331, {1, 0}},  // hvc1
      {0x61706368, {1, 0}},  // apch
      {YM_FOURCC('d', 'v', '5', '0'), {1, 0}},  // DV codes as every layer builds them
      {YM_FOURCC('d', 'v', '2', '5'), {1, 0}},
      {YM_FOURCC('d', 'v', 'h', 'd'), {1, 0}},
      {kV210, {2, 1, 0}},
      {0x41566434, {2, 1, 0}},
      {0x5231306B, {3, 0}},
      {0x4B34324A, {4, 0}},
      {0x74776F73, {1}},
      {0xFFFE, {1}},
      {0, {0}},
      {0x12345678, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    CYMWriteX* w = openWriter(tempPath("types.oxm"), c.fourcc);
    // Runs one step past the list on purpose. For kV210, indexes 0 to 2 give 2, 1, 0 and index 3
    // must give -1, which is how a caller finds the end.
    for (size_t i = 0; i <= c.types.size(); ++i) {
      unsigned long type = 99;
      long r = ymmwGetWriteTypes(w, i, &type);
      if (i < c.types.size()) {
        EXPECT_EQ(0, r);
        EXPECT_EQ(c.types[i], long(type));
      } else {
        EXPECT_EQ(-1, r);
      }
    }
    ymmwClose(w, nullptr);
    delete w;
  }
  CYMWriteX* index =
      ymmwOpen(tempPath("t.rtin").c_str(), 0, YMMW_FILETYPE_RTINDEX, kV210, 8, 8, 25, 1, 3, 48000, 16, 0);
  unsigned long type = 0;
  // A writer for an index file offers no types at all, so even index 0 is past the end.
  EXPECT_EQ(-1, ymmwGetWriteTypes(index, 0, &type));
  ymmwClose(index, nullptr);
  delete index;
}

TEST(Writer, FrameSizesAndWriteTypes) {
  CYMWriteX* w = openWriter(tempPath("sizes.oxm"), kV210, 1920);
  unsigned long size = 0;
  const unsigned long h = kHeight;
  // Bytes per frame for each write type at 1920 by 4. Type 2 packs 6 pixels into 16 bytes, so a
  // row takes 1920 / 6 * 16 = 5120. Type 6 does not exist and gives 0.
  const std::pair<unsigned long, unsigned long> sizes[] = {
      {0, 1920 * h * 4}, {1, 1920 * h * 2}, {2, 5120 * h}, {3, 1920 * h * 4},
      {4, 1920 * h * 8}, {5, 1920 * h * 8}, {6, 0}};
  for (auto [type, want] : sizes) {
    ymmwTargetFrameSize(w, type, &size);
    EXPECT_EQ(want, size) << type;
  }
  // Choosing a type changes what the target queries describe: a type 4 row is 1920 * 8 = 15360
  // bytes, and type 1 then turns the kV210 target into k2vuy at 16 bits.
  EXPECT_EQ(0, ymmwSetWriteType(w, 4));
  unsigned long pitch = 0;
  ymmwTargetPitch(w, 0, &pitch);
  EXPECT_EQ(15360u, pitch) << "type 4 describes the target";
  EXPECT_EQ(0, ymmwSetWriteType(w, 1));
  unsigned long fourcc = 0, depth = 0;
  ymmwTargetFourCC(w, &fourcc);
  ymmwTargetBitDepth(w, &depth);
  EXPECT_EQ(k2vuy, fourcc);
  EXPECT_EQ(16u, depth);
  EXPECT_EQ(-1, ymmwSetWriteType(w, 6));
  ymmwTargetFourCC(w, &fourcc);
  EXPECT_EQ(k2vuy, fourcc) << "a refused type changes nothing";
  // This constant goes through the same call but concerns the audio, raising it from the 16 bits
  // of the open to 32.
  EXPECT_EQ(0, ymmwSetWriteType(w, YMMW_WRITE_AUDIO32));
  unsigned long bits = 0;
  ymmwTargetAudioBitsPerSample(w, &bits);
  EXPECT_EQ(32u, bits);
  ymmwClose(w, nullptr);
  delete w;

  // Type 2 rows are padded to whole groups of 48 pixels and 128 bytes. 1280 pixels need 27 groups:
  // 27 * 48 = 1296 pixels and 27 * 128 = 3456 bytes.
  CYMWriteX* narrow = openWriter(tempPath("1280.oxm"), kV210, 1280);
  ymmwTargetFrameSize(narrow, 2, &size);
  EXPECT_EQ(3456u * kHeight, size) << "1280 pixels take 1296";
  ymmwClose(narrow, nullptr);
  delete narrow;
}

// Frames handed in a write type are stored in that form.
TEST(Writer, WriteTypeReachesTheFile) {
  const std::string path = tempPath("wt.oxm");
  // 48 pixels fill exactly one 128-byte group, so a row has no padding and the frame is 128 * 4 =
  // 512 bytes.
  CYMWriteX* w = openWriter(path, kV210, 48);
  ASSERT_EQ(0, ymmwSetWriteType(w, 2));
  // The buffer is sized by asking the writer, as a client would, so the size query and the stored
  // frame are checked against each other.
  unsigned long bytes = 0;
  ymmwTargetFrameSize(w, 2, &bytes);
  std::vector<uint8_t> v = pattern(3, bytes);
  ymmwPutVideoFrame(w, v.data(), v.size());
  ymmwClose(w, nullptr);
  delete w;
  MFHANDLE f = openRead(path);
  QELVIDEO info{};
  QELAUDIO audio{};
  mfGetFileInfo(&f, 1, nullptr, &info, &audio, nullptr);
  EXPECT_EQ(kV210, info.bmi.biCompression);
  EXPECT_EQ(128u, info.rowBytes);
  EXPECT_EQ(128u * kHeight, info.bmi.biSizeImage);
  EXPECT_EQ(16u, audio.wfx.wBitsPerSample);
  EXPECT_EQ(v, readBack(f, 0, 1, 1).data);
  mfClose(&f);
}

TEST(Writer, ValuesTheWriterAnswersItself) {
  CYMWriteX* w = openWriter(tempPath("values.oxm"));
  MEDIACMD cmd;
  // Sends one value command and returns the writer's answer. The command is captured by reference
  // because the writer also replies in its position field, which the tests read afterwards.
  auto value = [&](uint32_t command, uint32_t id, uint32_t position) {
    mediaCmdInit(&cmd, command, 0, id);
    cmd.position = position;
    return ymmwSetMode(w, &cmd);
  };
  EXPECT_EQ(40, value(ctSetValue, YMMW_VALUE_CPU_LIMIT, 40));
  EXPECT_EQ(40, value(ctSetValue, YMMW_VALUE_CPU_LIMIT, 101)) << "above 100: the limit stays";
  EXPECT_EQ(40, value(ctGetValue, YMMW_VALUE_CPU_LIMIT, 0));
  EXPECT_EQ(40u, cmd.position);
  EXPECT_EQ(0, value(ctSetValue, YMMW_VALUE_CPU_LIMIT, 0));
  // Asking whether a value is supported answers 0 and overwrites the 77 in position with 0.
  EXPECT_EQ(0, value(ctValueSupported, YMMW_VALUE_CPU_LIMIT, 77));
  EXPECT_EQ(0u, cmd.position);

  // An unknown id gives -1, and so does setting the log's start time, which can only be read.
  EXPECT_EQ(-1, value(ctGetValue, 10001, 0));
  EXPECT_EQ(-1, value(ctSetValue, YMMW_VALUE_LOG_START_MS, 0));
  EXPECT_EQ(long(ErrLogGetStartMs()), value(ctGetValue, YMMW_VALUE_LOG_START_MS, 0));
  mediaCmdInit(&cmd, ctSetValue, 0, YMMW_VALUE_LOG_ENTRY);
  // For a log entry, position carries the level and the text follows the command's header.
  cmd.position = 0x80000000u;
  mediaCmdPutString(&cmd, MEDIACMD_HEADER_SIZE, "writer entry");
  EXPECT_EQ(0, ymmwSetMode(w, &cmd));
  // Entries count from 0, so the newest is at count - 1. Nothing else may log between the write
  // and this count, or another entry would be read back.
  uint32_t count = 0;
  ErrLogGet(0, 0, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr);
  mediaCmdInit(&cmd, ctGetValue, 0, YMMW_VALUE_LOG_ENTRY);
  cmd.position = count - 1;
  // Here speed is the room for the text, terminator included: 6 leaves five letters of "writer
  // entry".
  cmd.speed = 6;
  EXPECT_EQ(0, ymmwSetMode(w, &cmd));
  EXPECT_EQ(0x80000000u, cmd.position) << "the entry's level";
  EXPECT_STREQ("write", reinterpret_cast<const char*>(cmd.data)) << "cut to the room asked";

  mediaCmdInit(&cmd, ctStop);
  EXPECT_EQ(MF_ERR_FAIL, ymmwSetMode(w, &cmd)) << "other records go to the media file";
  ymmwClose(w, nullptr);
  delete w;
}

TEST(Writer, CpuLimitWaitsWhileTheLoadIsAbove) {
  CYMWriteX* w = openWriter(tempPath("cpu.oxm"));
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctSetValue, 0, YMMW_VALUE_CPU_LIMIT);
  cmd.position = 50;
  ymmwSetMode(w, &cmd);
  // Pins the reported load at 90, above the limit of 50, for the whole call. The wait is bounded,
  // so the frame is still accepted with the load never falling.
  SysTestScriptCpuUsage(1, 90);
  std::vector<uint8_t> v = pattern(1, kFrameBytes);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, ymmwPutVideoFrame(w, v.data(), v.size()));
  auto waited = std::chrono::steady_clock::now() - start;
  SysTestScriptCpuUsage(0, 0);
  // Only a lower bound is checked, since a busy machine can stretch each sleep.
  EXPECT_GE(waited, std::chrono::milliseconds(26)) << "26 checks, a millisecond after each";
  ymmwClose(w, nullptr);
  delete w;
}

TEST(Writer, SettingsReachTheMediaFile) {
  const std::string path = tempPath("settings.oxm");
  CYMWriteX* w = openWriter(path);
  EXPECT_EQ(0, ymmwTargetBitRate(w, 8000000));
  EXPECT_EQ(0, ymmwTargetMetaDataSTR(w, 12, "Scene 4"));
  EXPECT_EQ(0, ymmwTargetMetaDataDWORD(w, 3000, 17));
  EXPECT_EQ(0, ymmwSetVitcType(w, 8));
  char name[YM_MAX_PATH] = {};
  EXPECT_EQ(0, ymmwTargetFileName(w, name));
  EXPECT_EQ(path, name);

  // The value comes first and the option second: option 3 is set to 42 and read back as the text
  // "42".
  EXPECT_EQ(0, ymmwSetCodecSetting(w, 42, 3));
  EXPECT_EQ(-1, w->SetCodecOption(1, 40)) << "not an option";
  char text[MF_CODEC_TEXT_SIZE] = {};
  EXPECT_EQ(0, w->GetCodecOption(0, 3, text));
  EXPECT_STREQ("42", text);
  // A null text pointer is allowed and still answers 0.
  EXPECT_EQ(0, ymmwGetCodecSetting(w, 0, 3, nullptr));

  EXPECT_EQ(0, ymmwSetCompressionSetting(w, 5, 3));
  EXPECT_EQ(MF_ERR_CODEC, ymmwSetCompressionSetting(w, 0x61766331, 2)) << "no encoder for avc1 here";
  EXPECT_EQ(0, ymmwSetCompressionSetting(w, 5, 9));
  EXPECT_EQ(0, ymmwGetCompressionSetting(w));
  EXPECT_EQ(0, ymmwSetVideoChannel(w));
  ymmwClose(w, nullptr);
  delete w;

  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  // Metadata ids with the values expected in the closed file. 65560 holds the bit rate, 3000 the
  // number set directly and 4126 the VITC type.
  const std::pair<uint32_t, uint32_t> items[] = {{65559, 0}, {65560, 8000000}, {3000, 17}, {4126, 8}};
  for (auto [id, want] : items) {
    MEDIACMD cmd;
    mediaCmdInit(&cmd, ctGetValue, 0, MF_VALUE_METADATA);
    // The id goes in through position and a number comes back in start; a text such as item 12
    // comes back in the command's names area instead.
    cmd.position = id;
    ASSERT_EQ(MF_OK, mfSetMode(&f, &cmd)) << id;
    EXPECT_EQ(want, cmd.start) << id;
  }
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue, 0, MF_VALUE_METADATA);
  cmd.position = 12;
  ASSERT_EQ(MF_OK, mfSetMode(&f, &cmd));
  EXPECT_STREQ("Scene 4", reinterpret_cast<const char*>(&cmd) + MEDIACMD_NAMES_OFFSET);
  mfClose(&f);
}

}  // namespace

// A QuickTime movie is on disk in whole pieces while it is written: what a writer killed
// before its close would leave (the file as it stands) opens in libavformat and in the
// media-file layer with every picture but the one still being written.
TEST(Writer, AMovieCutBeforeItsCloseStillOpens) {
  const std::string path = tempPath("cut.mov");
  mfTestForceMultiThreaded(1);  // each frame is written during its call, none waits in a queue
  CYMWriteX* w = ymmwOpen(path.c_str(), 0, MF_TYPE_QUICKTIME, k2vuy, 96, 32, 30000, 1001, 0x3, 48000, 16, 0);
  ASSERT_NE(w, nullptr);
  constexpr uint32_t kFrames = 40;
  for (uint32_t n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> v = pattern(n, 96 * 32 * 2);
    ASSERT_EQ(0, ymmwPutVideoFrame(w, v.data(), v.size())) << n;
    // 1600 samples of two 16-bit channels, about one frame's worth at 48000 Hz and 30000/1001
    // frames per second.
    std::vector<uint8_t> a = pattern(n + 50000, 1600 * 4);
    ASSERT_EQ(0, ymmwPutAudioFrame(w, a.data(), a.size())) << n;
  }
  const std::string cut = tempPath("cut-copy.mov");
  // The copy has to be taken before the close, as it stands for the file a killed writer leaves.
  // The close then finishes only the original, which is not looked at again.
  ASSERT_TRUE(orlivex::test::writeFile(cut, orlivex::test::readFile(path)));
  EXPECT_EQ(0, ymmwClose(w, nullptr));
  mfTestForceMultiThreaded(0);
  delete w;

  MF_AVVIEW view{};
  ASSERT_EQ(mfTestAvView(cut.c_str(), &view), 0) << "libavformat opens the cut movie";
  // With 40 frames written, 39 must be found: the last may still have been incomplete on disk when
  // the copy was made.
  EXPECT_GE(view.videoPackets, kFrames - 1);
  EXPECT_GT(view.audioSamples, 0u);
  MFHANDLE f = mfOpen(cut.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(f, nullptr) << "the layer opens it";
  QELGENERAL g{};
  ASSERT_EQ(mfGetFileInfo(&f, 1, &g, nullptr, nullptr, nullptr), 0);
  EXPECT_GE(g.frameCount, kFrames - 1);
  mfClose(&f);
}

/*
 * These tests write small container files, read them back, and compare pictures, sound,
 * descriptions and error codes. The usual path is createFile, a writer from mftwOpen, appended
 * frames, mftwClose, mfClose, then openForReading and readFrame. Frame bytes follow from a seed,
 * so the expected data is computed again and not stored. Other tests cut, overwrite or hand-build
 * the bytes on disk to see what a reader accepts. The forced threading and forced write failure
 * switches are not tied to a handle, so a test that sets one must also reset it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mediaio.h"
#include "mediaio_testing.h"
#include "testsupport.h"

namespace {

constexpr uint32_t k2vuy = MF_FOURCC('2', 'v', 'u', 'y');
// 16 by 4 pixels at two bytes each make 128 bytes a frame.
constexpr uint32_t kWidth = 16, kHeight = 4, kFrameBytes = kWidth * kHeight * 2;

std::string tempPath(const char* name) {
  return orlivex::test::makeTempDir("mio") + "/" + name;
}

// Returns null only when the open fails; a refused description is reported as a test failure but
// the handle still comes back. The caller must close it. MF_CREATE_NEW refuses an existing file,
// so the path must be unused.
MFHANDLE createFile(const std::string& path) {
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, MF_TYPE_CONTAINER);
  if (!f) return nullptr;
  // Scale comes first, then rate: 30000 / 1001 is about 29.97 frames a second.
  QELGENERAL g{1001, 30000};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = kWidth;
  v.bmi.biHeight = kHeight;
  v.bmi.biBitCount = 16;
  v.bmi.biCompression = v.fourcc = k2vuy;
  v.scale = 1001;
  v.rate = 30000;
  v.rowBytes = kWidth * 2;
  QELAUDIO a{};
  a.wfx.wFormatTag = 1;
  a.wfx.nChannels = 2;
  a.wfx.nSamplesPerSec = 48000;
  a.wfx.wBitsPerSample = 16;
  // Two channels of 16 bits make 4 bytes for each sample time.
  a.wfx.nBlockAlign = 4;
  // The second argument selects the stream: 1 goes with the video description, and 3 is the
  // channel mask of the audio pair.
  EXPECT_EQ(MF_OK, mfSetFileInfo(&f, 1, &g, &v, nullptr, nullptr));
  EXPECT_EQ(MF_OK, mfSetFileInfo(&f, 3, nullptr, nullptr, &a, nullptr));
  return f;
}

MFHANDLE openForReading(const std::string& path) {
  return mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
}

// A pool frame holding pattern `seed`, with the frame number in its information.
DFRAME* poolFrame(uint32_t seed, uint32_t bytes) {
  DFRAME* f = nullptr;
  if (DFrameMem(DFRAME_ALLOC, bytes, DFRAME_RECORD_SIZE, &f) != 0) return nullptr;
  // Must stay the same formula as in pattern(), which the tests compare against. The cast wraps at
  // 256: seed 1000 starts at 7000 mod 256, which is 88.
  for (uint32_t i = 0; i < bytes; ++i) f->pData[i] = static_cast<uint8_t>(seed * 7 + i);
  f->qwBytes = bytes;
  // Stamps the seed into the frame information, so a test can tell that the information travelled
  // with its own picture.
  memcpy(f->info, &seed, 4);
  return f;
}

// A frame record that does not come from the pool. It owns only the record: the test points pData
// at its own buffer, which must outlive each call using it. The alignment is needed because raw
// bytes are used as a DFRAME.
struct StackRecord {
  alignas(DFRAME) uint8_t storage[DFRAME_RECORD_SIZE] = {};
  DFRAME* frame() { return reinterpret_cast<DFRAME*>(storage); }
};

// Reads frame n into a fresh pool frame; empty on failure.
std::vector<uint8_t> readFrame(MFHANDLE& f, uint32_t n, uint32_t channels, uint32_t video,
                               uint32_t* info = nullptr) {
  // A null frame asks for the size only. Zero means there is no such frame and a negative value is
  // an error; both end as an empty vector.
  int64_t bytes = mfReadFrameUnc(&f, n, 1, channels, video, nullptr, nullptr, 0);
  if (bytes <= 0) return {};
  DFRAME* buf = nullptr;
  if (DFrameMem(DFRAME_ALLOC, static_cast<uint64_t>(bytes), DFRAME_RECORD_SIZE, &buf) != 0) return {};
  std::vector<uint8_t> out;
  if (mfReadFrameUnc(&f, n, 1, channels, video, buf, nullptr, 0) == MF_OK) {
    out.assign(buf->pData, buf->pData + buf->qwBytes);
    if (info) memcpy(info, buf->info, 4);
  }
  // Reached after a failed read as well, so the pool frame is not leaked.
  DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  return out;
}

std::vector<uint8_t> pattern(uint32_t seed, uint32_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (uint32_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(seed * 7 + i);
  return v;
}

// A closed file of one whole video frame.
bool writeOneFrame(const std::string& path) {
  MFHANDLE f = createFile(path);
  MFTWHANDLE w = mftwOpen(f, MFTW_MULTITHREADED);
  DFRAME* v = poolFrame(2, kFrameBytes);
  // 0xFFFFFFFF in place of a frame number appends, so the first frame written becomes number 0.
  const bool written = mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, v, nullptr, 0xFFFFFFFF) == MF_OK;
  // The writer is closed first, while the file it was opened on is still open.
  mftwClose(w, nullptr);
  mfClose(&f);
  DFrameMem(DFRAME_RELEASE, 0, 0, &v);
  return written;
}

TEST(MediaIo, ThreadedWriterFramesAndAudioReadBackInOrder) {
  const std::string path = tempPath("take.oxm");
  MFHANDLE f = createFile(path);
  ASSERT_NE(nullptr, f);
  MFTWHANDLE w = mftwOpen(f, 0);
  ASSERT_NE(nullptr, w);
  // Without the flag or the forced switch, the writer is the queued kind.
  EXPECT_EQ(0, mftwIsMultiThreaded(w));
  EXPECT_EQ(nullptr, mftwOpen(f, 0)) << "one threaded writer per file";

  for (uint32_t n = 0; n < 40; ++n) {
    DFRAME* v = poolFrame(n, kFrameBytes);
    ASSERT_NE(nullptr, v);
    ASSERT_EQ(MF_OK, mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, v, nullptr, 0xFFFFFFFF));
    // The caller's reference goes at once; the writer keeps its own until written.
    ASSERT_EQ(0, DFrameMem(DFRAME_RELEASE, 0, 0, &v));
    // Sound is numbered apart from pictures, so both streams run from 0 to 39 although their
    // writes alternate. Seeds from 1000 up keep the two patterns distinct for the same n.
    DFRAME* a = poolFrame(1000 + n, 64);
    ASSERT_EQ(MF_OK, mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 3, 0, a, nullptr, 0xFFFFFFFF));
    DFrameMem(DFRAME_RELEASE, 0, 0, &a);
  }
  // Preset to a value that is no success code, so the 0 below proves that mftwClose filled it in.
  long error = 99;
  // Frames may still be queued here. The close has to get them all into the file, as the count of
  // 40 later shows.
  EXPECT_EQ(MF_OK, mftwClose(w, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(MF_OK, mfClose(&f));
  EXPECT_EQ(nullptr, f);

  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  QELVIDEO v{};
  QELAUDIO a{};
  QELGENERAL g{};
  // 0xFFFFFFFF selects all streams, so one call fills the three descriptions.
  ASSERT_EQ(MF_OK, mfGetFileInfo(&r, 0xFFFFFFFF, &g, &v, &a, nullptr));
  EXPECT_EQ(40u, v.frameCount);
  EXPECT_EQ(1u, v.threadedCloseComplete);
  EXPECT_EQ(k2vuy, v.bmi.biCompression);
  EXPECT_EQ(int32_t(kWidth), v.bmi.biWidth);
  EXPECT_EQ(30000u, g.rate);
  EXPECT_EQ(48000u, a.wfx.nSamplesPerSec);
  for (uint32_t n = 0; n < 40; ++n) {
    uint32_t info = 0;
    EXPECT_EQ(pattern(n, kFrameBytes), readFrame(r, n, 1, 1, &info)) << n;
    EXPECT_EQ(n, info);
    EXPECT_EQ(pattern(1000 + n, 64), readFrame(r, n, 3, 0)) << n;
  }
  // Frames run from 0 to 39. A size query for a missing frame answers 0, whereas a read into a
  // real buffer fails with MF_ERR_FAIL.
  EXPECT_EQ(0, mfReadFrameUnc(&r, 40, 1, 1, 1, nullptr, nullptr, 0)) << "no frame 40";
  // Mask 0xC is the third and fourth channels; the file describes only the first two, mask 3.
  EXPECT_EQ(0, mfReadFrameUnc(&r, 0, 1, 0xC, 0, nullptr, nullptr, 0)) << "no audio for another pair";
  EXPECT_EQ(MF_OK, mfClose(&r));
}

// Records that are not pool frames are copied (queued writer) or written during the
// call (multi-threaded writer): either way the caller may reuse its buffer at once.
TEST(MediaIo, CallerBufferIsFreeAfterTheCall) {
  for (int multi : {0, 1}) {
    SCOPED_TRACE(multi);
    mfTestForceMultiThreaded(multi);
    // Both passes create a new file, which needs a path not yet in use, so this stays inside the
    // loop.
    const std::string path = tempPath("reuse.oxm");
    MFHANDLE f = createFile(path);
    ASSERT_NE(nullptr, f);
    MFTWHANDLE w = mftwOpen(f, 0);
    // The switch matters only while the writer is opened; the writer keeps its kind afterwards.
    // Resetting it before the assertion keeps a failed open from leaving it on for later tests.
    mfTestForceMultiThreaded(0);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(multi, mftwIsMultiThreaded(w));
    StackRecord rec;
    std::vector<uint8_t> data(kFrameBytes);
    rec.frame()->pData = data.data();
    rec.frame()->qwBytes = data.size();
    for (uint32_t n = 0; n < 12; ++n) {
      const std::vector<uint8_t> want = pattern(n, kFrameBytes);
      std::copy(want.begin(), want.end(), data.begin());
      ASSERT_EQ(MF_OK, mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, rec.frame(), nullptr, 0xFFFFFFFF));
      // Spoils the buffer as soon as the call returns. A writer that had kept only the pointer
      // would put 0xEE bytes in the file, and the comparison below would fail.
      std::fill(data.begin(), data.end(), 0xEE);
    }
    EXPECT_EQ(MF_OK, mftwClose(w, nullptr));
    EXPECT_EQ(MF_OK, mfClose(&f));
    MFHANDLE r = openForReading(path);
    ASSERT_NE(nullptr, r);
    for (uint32_t n = 0; n < 12; ++n) EXPECT_EQ(pattern(n, kFrameBytes), readFrame(r, n, 1, 1)) << n;
    mfClose(&r);
  }
}

TEST(MediaIo, WriteFailureStaysWithTheWriterAndTheFileKeepsTheGoodFrames) {
  const std::string path = tempPath("fail.oxm");
  MFHANDLE f = createFile(path);
  ASSERT_NE(nullptr, f);
  // A multi-threaded writer writes during the call, so each result belongs to its own frame. The
  // checks by index below depend on that.
  MFTWHANDLE w = mftwOpen(f, MFTW_MULTITHREADED);
  ASSERT_NE(nullptr, w);
  // Three writes succeed and the fourth fails, so results 0 to 2 are good and 3 to 5 are errors.
  mfTestFailWriteAfter(3);
  StackRecord rec;
  std::vector<uint8_t> data = pattern(1, kFrameBytes);
  rec.frame()->pData = data.data();
  rec.frame()->qwBytes = data.size();
  int results[6];
  for (int& r : results) r = mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, rec.frame(), nullptr, 0xFFFFFFFF);
  // Switched off before the close, so the error that mftwClose returns is the one the writer
  // remembered, not a new one.
  mfTestFailWriteAfter(-1);
  EXPECT_EQ(MF_OK, results[2]);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(MF_ERR_IO, results[i]) << i;
  long error = 0;
  EXPECT_EQ(MF_ERR_IO, mftwClose(w, &error));
  EXPECT_EQ(MF_ERR_IO, error);
  mfClose(&f);

  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  QELVIDEO v{};
  mfGetFileInfo(&r, 1, nullptr, &v, nullptr, nullptr);
  EXPECT_EQ(3u, v.frameCount);
  // The three good frames stay readable, but the file is not marked as completely closed.
  EXPECT_EQ(0u, v.threadedCloseComplete);
  mfClose(&r);
}

// A file whose writer stopped early (no index written, last frame cut) still reads up
// to its last whole frame; a reader may open a file while it is written.
TEST(MediaIo, UnfinishedFileReadsUpToItsLastWholeFrame) {
  const std::string path = tempPath("cut.oxm");
  MFHANDLE f = createFile(path);
  ASSERT_NE(nullptr, f);
  MFTWHANDLE w = mftwOpen(f, MFTW_MULTITHREADED);
  for (uint32_t n = 0; n < 5; ++n) {
    DFRAME* v = poolFrame(n, kFrameBytes);
    ASSERT_EQ(MF_OK, mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, v, nullptr, 0xFFFFFFFF));
    DFrameMem(DFRAME_RELEASE, 0, 0, &v);
  }
  // The writer is still open, so no index exists yet. All five frames are already in the file
  // because this writer does not queue.
  MFHANDLE live = openForReading(path);
  ASSERT_NE(nullptr, live);
  QELVIDEO v{};
  mfGetFileInfo(&live, 1, nullptr, &v, nullptr, nullptr);
  EXPECT_EQ(5u, v.frameCount);
  EXPECT_EQ(pattern(4, kFrameBytes), readFrame(live, 4, 1, 1));
  mfClose(&live);
  mftwClose(w, nullptr);
  mfClose(&f);

  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // Cut into the last frame's data: the index behind it goes too.
  ASSERT_EQ(0, truncate(path.c_str(), st.st_size - 300));
  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  mfGetFileInfo(&r, 1, nullptr, &v, nullptr, nullptr);
  EXPECT_EQ(4u, v.frameCount);
  EXPECT_EQ(0u, v.threadedCloseComplete);
  EXPECT_EQ(pattern(3, kFrameBytes), readFrame(r, 3, 1, 1));
  DFRAME* buf = poolFrame(0, kFrameBytes);
  // Frame 4 was cut, so it counts as missing: the read fails and does not return part of a
  // picture.
  EXPECT_EQ(MF_ERR_FAIL, mfReadFrameUnc(&r, 4, 1, 1, 1, buf, nullptr, 0));
  DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  mfClose(&r);
}

TEST(MediaIo, ReadChecksTheCallersRoom) {
  const std::string path = tempPath("room.oxm");
  ASSERT_TRUE(writeOneFrame(path));

  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(int64_t(kFrameBytes), mfReadFrameUnc(&r, 0, 1, 1, 1, nullptr, nullptr, 0));
  // One byte short: 127 for a frame of 128.
  DFRAME* small = poolFrame(0, kFrameBytes - 1);
  EXPECT_EQ(MF_ERR_SMALL, mfReadFrameUnc(&r, 0, 1, 1, 1, small, nullptr, 0));
  DFRAME* big = poolFrame(0, kFrameBytes * 2);
  // The buffer holds 256 bytes, but the size argument allows 64, and the smaller limit decides. A
  // size of 0, as in the next read, sets no limit.
  EXPECT_EQ(MF_ERR_SMALL, mfReadFrameUnc(&r, 0, 1, 1, 1, big, nullptr, kFrameBytes / 2))
      << "size limits the room";
  EXPECT_EQ(MF_OK, mfReadFrameUnc(&r, 0, 1, 1, 1, big, nullptr, 0));
  // The read sets qwBytes to the bytes delivered, 128, not to the 256 the buffer has room for.
  EXPECT_EQ(uint64_t(kFrameBytes), big->qwBytes);
  EXPECT_EQ(MF_ERR_FAIL, mfReadFrameUnc(&r, 1, 1, 1, 1, big, nullptr, 0));
  DFrameMem(DFRAME_RELEASE, 0, 0, &small);
  DFrameMem(DFRAME_RELEASE, 0, 0, &big);
  mfClose(&r);
}

TEST(MediaIo, ACopyOfAClosedHandleIsRefused) {
  const std::string path = tempPath("stale.oxm");
  ASSERT_TRUE(writeOneFrame(path));

  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  // mfClose clears only the variable it is given, so the copy still holds the old value.
  MFHANDLE copy = r;
  ASSERT_EQ(MF_OK, mfClose(&r));
  // Even a size query reports an error for a closed handle, unlike the 0 for a missing frame.
  EXPECT_EQ(MF_ERR_FAIL, mfReadFrameUnc(&copy, 0, 1, 1, 1, nullptr, nullptr, 0));
  EXPECT_EQ(MF_ERR_FAIL, mfClose(&copy)) << "a second close frees nothing twice";
}

TEST(MediaIo, OpenRefusals) {
  const std::string dir = orlivex::test::makeTempDir("open");
  const std::string path = dir + "/a.oxm";
  MFHANDLE f = createFile(path);
  ASSERT_NE(nullptr, f);
  mfClose(&f);
  // An existing file is not written over by "create new"; "create always" empties it.
  EXPECT_EQ(nullptr, mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, MF_TYPE_CONTAINER));
  // Opening for writing with "open always" is refused as well, so the existing file is not
  // touched.
  EXPECT_EQ(nullptr, mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_OPEN_ALWAYS, 0, MF_TYPE_CONTAINER));
  MFHANDLE again = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_ALWAYS, 0, 0);
  EXPECT_NE(nullptr, again) << "type 0 takes the extension";
  mfClose(&again);
  // Types the layer cannot write, missing and foreign files.
  EXPECT_EQ(nullptr, mfOpen((dir + "/b.mov").c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 164));
  EXPECT_EQ(nullptr, mfOpen((dir + "/b.avi").c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0));
  EXPECT_EQ(nullptr, mfOpen((dir + "/b.mov").c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, MF_TYPE_DPX));
  EXPECT_EQ(nullptr, openForReading(dir + "/missing.oxm"));
  // 5000 bytes is longer than the 4096-byte header, so it is the content that gets this file
  // refused, not its length.
  ASSERT_TRUE(orlivex::test::writeFile(dir + "/text.oxm", std::string(5000, 'x')));
  EXPECT_EQ(nullptr, openForReading(dir + "/text.oxm"));
  std::string header = orlivex::test::readFile(path).substr(0, 4096);
  // The opposite case: the bytes begin as a real header does, but stop after 100.
  ASSERT_TRUE(orlivex::test::writeFile(dir + "/short.oxm", header.substr(0, 100)));
  EXPECT_EQ(nullptr, openForReading(dir + "/short.oxm"));
}

TEST(MediaIo, HeaderClaimsBeyondTheFileAreNotTrusted) {
  const std::string path = tempPath("lie.oxm");
  MFHANDLE f = createFile(path);
  MFTWHANDLE w = mftwOpen(f, MFTW_MULTITHREADED);
  DFRAME* v = poolFrame(5, kFrameBytes);
  mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, v, nullptr, 0xFFFFFFFF);
  DFrameMem(DFRAME_RELEASE, 0, 0, &v);
  mftwClose(w, nullptr);
  mfClose(&f);
  std::string bytes = orlivex::test::readFile(path);
  // The first chunk claims an enormous data size; the trailer points past the end.
  uint64_t huge = 0x7FFFFFFFFFFFull;
  // The first chunk starts right after the 4096-byte header and keeps its data size at byte 24.
  bytes.replace(4096 + 24, 8, reinterpret_cast<const char*>(&huge), 8);
  // Byte 24 of the file header holds the position of the trailer. With both places spoiled,
  // neither the index nor a walk over the chunks can yield a frame.
  bytes.replace(24, 8, reinterpret_cast<const char*>(&huge), 8);
  ASSERT_TRUE(orlivex::test::writeFile(path, bytes));
  MFHANDLE r = openForReading(path);
  // The file must still open; only its frames are lost, giving a count of 0.
  ASSERT_NE(nullptr, r);
  QELVIDEO info{};
  mfGetFileInfo(&r, 1, nullptr, &info, nullptr, nullptr);
  EXPECT_EQ(0u, info.frameCount);
  mfClose(&r);
}

// A file as the first container writer laid it out, built field by field: the header
// stores chosen fields at fixed offsets, never a whole description record.
TEST(MediaIo, FileOfTheFirstLayoutStillReads) {
  std::string bytes(4096, '\0');
  // Writes one 32-bit value at a byte offset, in the byte order of the machine.
  auto put = [&bytes](size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
  memcpy(&bytes[0], "OXMEDIA1", 8);
  put(8, 4096);  // header size
  put(12, 1);    // version
  put(16, 0);    // flags: not finished, so the chunks are walked
  put(20, MF_TYPE_CONTAINER);
  put(48, 1001);  // general: scale, rate
  put(52, 30000);
  // Twelve values fill bytes 56 to 103. The sixth, 3, is the length of the codec data placed at
  // 112.
  const uint32_t video[] = {kWidth, kHeight, 16, k2vuy, kFrameBytes, 3, 1001, 30000, 7500, 0, kWidth * 2, 0x1D};
  for (size_t i = 0; i < 12; ++i) put(56 + 4 * i, video[i]);
  memcpy(&bytes[112], "abc", 3);  // codec data
  // Twelve values fill bytes 368 to 415. The seventh, 2, is the number of extra bytes that follow
  // at 416, and 192000 is 48000 samples times 4 bytes.
  const uint32_t audio[] = {1, 2, 48000, 192000, 4, 16, 2, 1, 4, 192000, 96000, 3};
  for (size_t i = 0; i < 12; ++i) put(368 + 4 * i, audio[i]);
  memcpy(&bytes[416], "xy", 2);  // extra bytes
  put(672, 4);                   // time-code types: LTC, VITC, file
  put(676, 4);
  put(680, 8);
  // One video chunk without frame information.
  std::string chunk(32, '\0');
  const uint32_t head[] = {0x4B43584Fu, 1, 1, 0, 0};
  memcpy(&chunk[0], head, sizeof(head));
  const uint64_t dataBytes = kFrameBytes;
  memcpy(&chunk[24], &dataBytes, 8);
  const std::vector<uint8_t> picture = pattern(9, kFrameBytes);
  // The file ends with the picture, at 4096 + 32 + 128 = 4256 bytes, with no index behind it.
  bytes += chunk + std::string(picture.begin(), picture.end());
  const std::string path = tempPath("first.oxm");
  ASSERT_TRUE(orlivex::test::writeFile(path, bytes));

  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  QELGENERAL g{};
  QELVIDEO v{};
  QELAUDIO a{};
  QELTCINFO tc{};
  ASSERT_EQ(MF_OK, mfGetFileInfo(&r, 0xFFFFFFFF, &g, &v, &a, &tc));
  EXPECT_EQ(1001u, g.scale);
  EXPECT_EQ(30000u, g.rate);
  EXPECT_EQ(int32_t(kWidth), v.bmi.biWidth);
  EXPECT_EQ(int32_t(kHeight), v.bmi.biHeight);
  EXPECT_EQ(16, v.bmi.biBitCount);
  EXPECT_EQ(k2vuy, v.bmi.biCompression);
  EXPECT_EQ(k2vuy, v.fourcc);
  EXPECT_EQ(kFrameBytes, v.bmi.biSizeImage);
  // The base size of 40 plus 3 bytes of codec data.
  EXPECT_EQ(43u, v.bmi.biSize);
  EXPECT_EQ(0, memcmp(v.codecData, "abc", 3));
  EXPECT_EQ(1001u, v.scale);
  EXPECT_EQ(30000u, v.rate);
  EXPECT_EQ(7500u, v.quality);
  EXPECT_EQ(kWidth * 2, v.rowBytes);
  EXPECT_EQ(0x1Du, v.tcWord);
  // Comes from walking the chunks, since the flags say the file was not finished.
  EXPECT_EQ(1u, v.frameCount);
  EXPECT_EQ(QEL_KIND_VIDEO, v.sourceKind);
  EXPECT_EQ(2, a.wfx.nChannels);
  EXPECT_EQ(48000u, a.wfx.nSamplesPerSec);
  EXPECT_EQ(192000u, a.wfx.nAvgBytesPerSec);
  EXPECT_EQ(16, a.wfx.wBitsPerSample);
  EXPECT_EQ(2, a.wfx.cbSize);
  EXPECT_EQ(0, memcmp(a.extra, "xy", 2));
  // The unary plus makes a temporary, because EXPECT_EQ takes references and this member may not
  // be aligned for one.
  EXPECT_EQ(96000u, +a.halfRate);  // a word two bytes off: read by value
  EXPECT_EQ(8u, tc.fileTcType);
  EXPECT_EQ(picture, readFrame(r, 0, 1, 1));
  mfClose(&r);
}

TEST(MediaIo, MetadataAndCodecOptionsAreKept) {
  const std::string path = tempPath("meta.oxm");
  MFHANDLE f = createFile(path);
  ASSERT_NE(nullptr, f);
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctSetValue, 0, MF_VALUE_METADATA);
  cmd.position = 65560;
  // A number is carried in start and end, while the text value below goes into the names area of
  // the command.
  cmd.start = cmd.end = 5000000;
  EXPECT_EQ(MF_OK, mfSetMode(&f, &cmd));
  mediaCmdInit(&cmd, ctSetValue, 0, MF_VALUE_METADATA);
  cmd.position = 7;
  cmd.start = cmd.end = 1;
  mediaCmdPutString(&cmd, MEDIACMD_NAMES_OFFSET, "Reel 12");
  EXPECT_EQ(MF_OK, mfSetMode(&f, &cmd));

  MFCODECANSWER answer{};
  // 0xFFFFFFFF as the value asks for the option and does not set it. Nothing is set yet, so the
  // ask fails; after 42 is stored, the same call answers it as a number and as text.
  EXPECT_EQ(MF_ERR_FAIL, mfSetCodecOption(&f, MF_TYPE_CONTAINER, k2vuy, 3, 0xFFFFFFFF, &answer));
  EXPECT_EQ(MF_OK, mfSetCodecOption(&f, MF_TYPE_CONTAINER, k2vuy, 3, 42, nullptr));
  EXPECT_EQ(MF_OK, mfSetCodecOption(&f, MF_TYPE_CONTAINER, k2vuy, 3, 0xFFFFFFFF, &answer));
  EXPECT_EQ(42u, answer.value);
  EXPECT_STREQ("42", answer.text);

  mediaCmdInit(&cmd, ctStop);
  EXPECT_EQ(MF_ERR_FAIL, mfSetMode(&f, &cmd)) << "transport commands are not answered";
  mfClose(&f);

  MFHANDLE r = openForReading(path);
  ASSERT_NE(nullptr, r);
  mediaCmdInit(&cmd, ctGetValue, 0, MF_VALUE_METADATA);
  // The command is set up afresh for each ask, since the answer is written over it. This handle is
  // a new one, so the values must have come from the file.
  cmd.position = 65560;
  ASSERT_EQ(MF_OK, mfSetMode(&r, &cmd));
  EXPECT_EQ(5000000u, cmd.start);
  mediaCmdInit(&cmd, ctGetValue, 0, MF_VALUE_METADATA);
  cmd.position = 7;
  ASSERT_EQ(MF_OK, mfSetMode(&r, &cmd));
  EXPECT_STREQ("Reel 12", reinterpret_cast<const char*>(&cmd) + MEDIACMD_NAMES_OFFSET);
  mediaCmdInit(&cmd, ctGetValue, 0x40000, MF_VALUE_METADATA);
  // The locator was not stored by this test; the layer answers it with the path of the open file.
  // This text comes back in data, not in the names area.
  cmd.position = MF_META_LOCATOR;
  ASSERT_EQ(MF_OK, mfSetMode(&r, &cmd));
  EXPECT_EQ(path, std::string(reinterpret_cast<const char*>(cmd.data)));
  mediaCmdInit(&cmd, ctGetValue, 0, MF_VALUE_METADATA);
  // Item 8 was never stored, which must be an error and not an empty answer.
  cmd.position = 8;
  EXPECT_EQ(MF_ERR_FAIL, mfSetMode(&r, &cmd));
  mediaCmdInit(&cmd, ctSetValue, 0, MF_VALUE_METADATA);
  EXPECT_EQ(MF_ERR_FAIL, mfSetMode(&r, &cmd)) << "a reader does not change the file";
  mfClose(&r);
}

TEST(MediaIo, CompressorsTheLayerCannotProduceAreReported) {
  MFHANDLE f = createFile(tempPath("codec.oxm"));
  QELVIDEO v{};
  v.bmi.biSize = 40;
  // Zero and the three uncompressed layouts are accepted. The comma expression sets the code just
  // before each call.
  for (uint32_t fourcc : {0u, k2vuy, MF_FOURCC('v', '2', '1', '0'), MF_FOURCC('R', '1', '0', 'k')})
    EXPECT_EQ(MF_OK, (v.bmi.biCompression = fourcc, mfSetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr)));
  // avc1 is H.264, which would need an encoder.
  v.bmi.biCompression = MF_FOURCC('a', 'v', 'c', '1');
  EXPECT_EQ(MF_ERR_CODEC, mfSetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr));
  mfClose(&f);
}

TEST(MediaIo, TypeTable) {
  const std::string dir = orlivex::test::makeTempDir("types");
  // No such file exists, so only the extension can decide, and its case does not matter.
  EXPECT_EQ(int(MF_TYPE_CONTAINER), mfGuessFileType((dir + "/x.OXM").c_str(), 0));
  EXPECT_EQ(-1, mfGuessFileType((dir + "/x.abc").c_str(), 0));
  MFHANDLE f = createFile(dir + "/renamed.oxm");
  mfClose(&f);
  // The new extension no longer names the type, so the answer has to come from reading the file.
  ASSERT_EQ(0, rename((dir + "/renamed.oxm").c_str(), (dir + "/renamed.bin").c_str()));
  EXPECT_EQ(int(MF_TYPE_CONTAINER), mfGuessFileType((dir + "/renamed.bin").c_str(), 0)) << "content first";

  // Four bytes hold "OXM" and its ending zero exactly.
  char ext[8], shortText[4], longText[64];
  uint32_t flags = 0;
  ASSERT_EQ(0, mfGetFileTypeInfo(MF_TYPE_CONTAINER, ext, sizeof(ext), shortText, sizeof(shortText), longText,
                                 sizeof(longText), &flags));
  EXPECT_STREQ(".oxm", ext);
  EXPECT_STREQ("OXM", shortText);
  // The still flag is in the mask so that the comparison also proves it is not set.
  EXPECT_EQ(MF_TYPEFLAG_READ | MF_TYPEFLAG_WRITE, flags & (MF_TYPEFLAG_READ | MF_TYPEFLAG_WRITE | MF_TYPEFLAG_STILL));
  EXPECT_EQ(-1, mfGetFileTypeInfo(173, ext, sizeof(ext), nullptr, 0, nullptr, 0, &flags));
}

}  // namespace

/*
 * Checks Reader against real shared memory, with a Shm as the writer on the other side. The
 * fixture makes a segment under a name of its own, Play puts a frame into it through WriteFrame,
 * and Poll is then expected to report what changed since the last call. The tests share this
 * order: open the reader, play a frame, poll, compare the copies Reader hands out. The later ones
 * remove or replace the segment while the reader is open, which works because a mapping outlives
 * its name.
 */
#include "scopelink_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "shoom.h"
#include "shm_names.h"

using namespace scopelink;
using scopelink_test::NameExists;
using scopelink_test::RemoveName;
using scopelink_test::UniqueName;

namespace {

// XOR with a multiple of 13 makes the bytes depend on both seed and position, so a shifted or
// stale copy shows. Seed 0x10 starts 0x10, 0x1D, 0x0A.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed ^ (i * 13));
  return v;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { writer_ = MakeWriter(); }
  void TearDown() override {
    // Destroying the writer unmaps the segment and unlinks its name.
    writer_.reset();
    RemoveName(name_);
  }

  // Creating unlinks any object already under the name, so a reader that has the earlier one
  // mapped keeps the old bytes until it opens the name again.
  std::unique_ptr<shoom::Shm> MakeWriter() {
    auto w = std::make_unique<shoom::Shm>(name_, kSegmentSize);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(w->CreateOrOpen(true), shoom::kOK);
    return w;
  }

  // One frame: width/height tell frames apart, bytes follow a seed.
  void Play(shoom::Shm& w, uint32_t width, size_t videoBytes, size_t audioBytes, uint8_t seed) {
    VideoInfo vi;
    vi.width = width;
    vi.height = 2;
    vi.bitCount = 12;
    vi.rate = 60;
    vi.fourcc = kFourccV210;
    // Audio gets the next seed, so video bytes handed out as audio would not match: seed 0x10
    // gives audio from Pattern(n, 0x11).
    auto v = Pattern(videoBytes, seed), a = Pattern(audioBytes, seed + 1);
    // A sample takes 8 bytes, two channels of 32 bits, so 48 audio bytes make 6 samples.
    WriteFrame(w.Data(), vi, v.data(), v.size(),
               AudioInfo{48000, 32, 2, static_cast<uint32_t>(audioBytes / 8), 1}, a.data(), a.size());
  }

  // gtest builds a new fixture object for each test, so each test gets its name from a fresh
  // UniqueName call.
  std::string name_ = UniqueName("reader");
  std::unique_ptr<shoom::Shm> writer_;
};

TEST(ReaderOpen, AMissingSegmentFailsTheOpen) {
  Reader r(UniqueName("missing"));
  EXPECT_EQ(r.Open(), Reader::kErrorOpeningFailed);
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  EXPECT_FALSE(r.HasSignal());
}

// The name exists here, so it is the 4096-byte length that makes the open fail. Reader answers the
// same code as for a missing name, although Shm::CreateOrOpen tells the two apart.
TEST_F(ReaderTest, AnObjectShorterThanTheLayoutIsNotOpened) {
  writer_.reset();
  shoom::Shm small(name_, 4096);
  ASSERT_EQ(small.CreateOrOpen(true), shoom::kOK);
  Reader r(name_);
  EXPECT_EQ(r.Open(), Reader::kErrorOpeningFailed);
}

TEST_F(ReaderTest, AFreshSegmentHoldsNoFrame) {
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  EXPECT_FALSE(r.HasSignal());
}

TEST_F(ReaderTest, TakesAFrameWithItsAudioOnceItsStampChanges) {
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  Play(*writer_, 6, 640, 48, 0x10);
  ASSERT_EQ(r.Poll(), Reader::kNewVideo | Reader::kNewAudio);
  EXPECT_TRUE(r.HasSignal());
  const VideoFrame& v = r.Video();
  EXPECT_EQ(v.timeStamp, VideoHeader(writer_->Data())->timeStamp);
  EXPECT_EQ(v.width, 6u);
  EXPECT_EQ(v.height, 2u);
  EXPECT_EQ(v.bitCount, 12u);
  EXPECT_EQ(v.rate, 60u);
  EXPECT_EQ(v.fourcc, kFourccV210);
  EXPECT_EQ(v.bytes, Pattern(640, 0x10));
  const AudioBlock& a = r.Audio();
  EXPECT_EQ(a.sampleRate, 48000u);
  EXPECT_EQ(a.channels, 2u);
  EXPECT_EQ(a.samples, 6u);
  EXPECT_EQ(a.flags, 1u);
  EXPECT_EQ(a.bytes, Pattern(48, 0x11));

  EXPECT_EQ(r.Poll(), Reader::kNothingNew);

  // New bytes under an unchanged stamp are not a new frame.
  writer_->Data()[kVideoOffset] ^= 0xFF;
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  EXPECT_EQ(r.Video().bytes, Pattern(640, 0x10));

  // A frame with no audio still stamps the audio header, so Poll reports new audio and the earlier
  // 48 bytes give way to an empty block.
  Play(*writer_, 12, 1280, 0, 0x20);
  EXPECT_EQ(r.Poll(), Reader::kNewVideo | Reader::kNewAudio);
  EXPECT_EQ(r.Video().width, 12u);
  EXPECT_EQ(r.Video().bytes, Pattern(1280, 0x20));
  EXPECT_TRUE(r.Audio().bytes.empty());
}

TEST_F(ReaderTest, AChangedStampCountsEvenWhenItWrapsToASmallerValue) {
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  ScopeLinkVideoHeader* vh = VideoHeader(writer_->Data());
  // The step from 0xFFFFFFFF to 3 goes down, so a reader that asked for a larger stamp would miss
  // it; the test for a new frame has to be inequality.
  for (uint32_t stamp : {0xFFFFFFF0u, 0xFFFFFFFFu, 3u, 4u}) {
    vh->timeStamp = stamp;
    // Masked to the video bit because the loop changes the video stamp alone.
    EXPECT_EQ(r.Poll() & Reader::kNewVideo, Reader::kNewVideo) << stamp;
    EXPECT_EQ(r.Video().timeStamp, stamp);
  }
}

TEST_F(ReaderTest, AByteCountBeyondTheSegmentIsNotTaken) {
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  ScopeLinkVideoHeader* vh = VideoHeader(writer_->Data());
  ScopeLinkAudioHeader* ah = AudioHeader(writer_->Data());
  vh->videoBytes = 0xFFFFFFFF;
  vh->timeStamp = 11;
  ah->audioBytes = 16;
  ah->timeStamp = 12;
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  // With 16 audio bytes behind it, this video length puts the end of the audio 8 bytes past the
  // room.
  vh->videoBytes = static_cast<uint32_t>(kFrameRoom - 8);
  ah->timeStamp = 13;
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);  // audio would run past the end

  // A refused byte count must not leave the reader stuck: the next proper frame is taken.
  Play(*writer_, 6, 64, 8, 0x30);
  EXPECT_EQ(r.Poll(), Reader::kNewVideo | Reader::kNewAudio);
}

TEST_F(ReaderTest, ReportsNoSignalWhenTheStampsStopChanging) {
  Reader r(name_, 150);
  ASSERT_EQ(r.Open(), Reader::kOK);
  Play(*writer_, 6, 64, 8, 1);
  ASSERT_NE(r.Poll(), Reader::kNothingNew);
  EXPECT_TRUE(r.HasSignal());
  // Twice the 150 given to the reader, so the signal has lapsed by the next poll even on a loosely
  // timed machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  EXPECT_FALSE(r.HasSignal());
  Play(*writer_, 6, 64, 8, 2);
  EXPECT_NE(r.Poll(), Reader::kNothingNew);
  EXPECT_TRUE(r.HasSignal());
}

TEST_F(ReaderTest, FollowsTheNameWhenTheSegmentIsRemovedAndMadeAgain) {
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  Play(*writer_, 6, 64, 8, 1);
  ASSERT_NE(r.Poll(), Reader::kNothingNew);

  writer_.reset();  // the device went away: name removed
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  // The signal drops as soon as the name is gone, with no wait for the stamps to go stale, while
  // the reader itself stays open.
  EXPECT_FALSE(r.HasSignal());
  EXPECT_TRUE(r.IsOpen());

  // writer_ is empty at this point. Assigning over a live writer would run its destructor after
  // the new segment is made and unlink the new name.
  writer_ = MakeWriter();
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);  // fresh segment, no frame yet
  Play(*writer_, 18, 96, 8, 2);
  ASSERT_EQ(r.Poll(), Reader::kNewVideo | Reader::kNewAudio);
  EXPECT_EQ(r.Video().width, 18u);
  EXPECT_EQ(r.Video().bytes, Pattern(96, 2));
  EXPECT_TRUE(r.HasSignal());
}

TEST_F(ReaderTest, FollowsANewWriterThatReplacesALeftoverSegment) {
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  Play(*writer_, 6, 64, 8, 1);
  ASSERT_NE(r.Poll(), Reader::kNothingNew);

  // The old writer stays alive (as if killed without cleaning up); a new one takes the name.
  auto next = MakeWriter();
  // This changes the stamp in the object the reader first mapped, so the poll below would report a
  // frame if the reader were still on it.
  Play(*writer_, 6, 64, 8, 9);  // into the orphaned object: nobody sees it
  EXPECT_EQ(r.Poll(), Reader::kNothingNew);
  Play(*next, 30, 128, 16, 3);
  ASSERT_EQ(r.Poll(), Reader::kNewVideo | Reader::kNewAudio);
  EXPECT_EQ(r.Video().width, 30u);
  EXPECT_EQ(r.Audio().bytes, Pattern(16, 4));
  next.reset();
}

// Shm's destructor unlinks the name even for a segment it merely opened, so Reader must keep that
// from happening when it closes or is destroyed; otherwise one reader leaving would cut off the
// others.
TEST_F(ReaderTest, TheReaderNeverRemovesTheName) {
  {
    Reader r(name_);
    ASSERT_EQ(r.Open(), Reader::kOK);
    r.Poll();
    r.Close();
    ASSERT_EQ(r.Open(), Reader::kOK);
  }
  EXPECT_TRUE(NameExists(name_));
}

// The frame is written before the reader exists, so its stamp must count as new without an earlier
// one to compare with.
TEST_F(ReaderTest, ASegmentAlreadyHoldingAFrameGivesItOnTheFirstPoll) {
  Play(*writer_, 6, 64, 8, 5);
  Reader r(name_);
  ASSERT_EQ(r.Open(), Reader::kOK);
  EXPECT_EQ(r.Poll(), Reader::kNewVideo | Reader::kNewAudio);
  EXPECT_EQ(r.Video().bytes, Pattern(64, 5));
}

}  // namespace

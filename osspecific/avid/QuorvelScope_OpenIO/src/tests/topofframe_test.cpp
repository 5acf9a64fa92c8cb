// The card's top-of-frame thread on the manual timer: each advance by one frame period makes
// exactly one tick, and between ticks the thread sleeps, so what it wrote can be read back.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "card_fixture.h"
#include "scopelink.h"
#include "scopelink_reader.h"
#include "segment_view.h"

using namespace openio_test;
using HWcommon_testing::ManualTimer;

namespace {

constexpr GenericVideoFormat k1080i25TenBit = static_cast<GenericVideoFormat>(42);
// In milliseconds: 1000 / 25 = 40.
constexpr double kPeriod25 = 40.0;
constexpr unsigned kChannels = 8;

// What the card's audio callback was asked, and a pattern it fills the output with.
struct AudioPulls {
  // RecordPull writes these on the card's thread while the test thread reads them, hence the
  // atomics. The sample counts start at -1 so that a pull of 0 samples would still be told from no
  // pull.
  std::atomic<int> calls{0};
  std::atomic<int> lastOutputSamples{-1};
  std::atomic<int> lastInputSamples{-1};
  std::atomic<bool> outputGiven{false};
  std::atomic<bool> inputGiven{false};
};

// Runs on the card's thread. outputSamples counts one sample for all channels together, so the
// loop fills outputSamples x 8 integers, for example 1920 x 8 = 15360. Each holds its own index
// above 0x01000000, so a value read back tells its place. A test that pulls output has to use
// kChannels channels, or the fill would not match the room it was given.
int RecordPull(void* context, int* output, int outputSamples, int* input, int inputSamples, int flags) {
  auto* pulls = static_cast<AudioPulls*>(context);
  EXPECT_EQ(flags, 0);
  for (int i = 0; output && i < outputSamples * static_cast<int>(kChannels); ++i) output[i] = 0x01000000 + i;
  pulls->lastOutputSamples = outputSamples;
  pulls->lastInputSamples = inputSamples;
  pulls->outputGiven = output != nullptr;
  pulls->inputGiven = input != nullptr;
  // Raised last, so whoever sees the new count also sees the other fields of that pull.
  ++pulls->calls;
  return 0;
}

// Thread names of this process (the system keeps 15 characters).
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      // Skips the entries for the directory itself and its parent; the others are thread IDs.
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      // getline drops the newline that ends the file, so names compare equal. A thread that ended
      // in the meantime leaves an empty name.
      std::getline(comm, name);
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Compares whole names, so the caller has to pass the name as already shortened to 15 characters.
bool HasThread(const std::string& name) {
  for (const std::string& n : ThreadNames()) {
    if (n == name) return true;
  }
  return false;
}

// Steps a running card one frame period at a time. The manual timer belongs to the fixture, so it
// is in place before a test makes its card. StartedCard brings the thread to its first sleep, and
// Tick moves the clock and waits until the thread sleeps again; between those points the test may
// read counts, buffers and the segment without racing the thread.
class TopOfFrameTest : public CardTest {
 protected:
  void TearDown() override {
    // Without the manual clock the thread's sleeps return at once, so closing never waits
    // on a clock nobody advances.
    timer_.reset();
    CardTest::TearDown();
  }

  // A playback card at 25 frames per second, started: its first two ticks come at once
  // (the first deadline is already past), then it sleeps until the clock moves.
  CSampleCard& StartedCard(GenericMode mode = kGenericModePlayback) {
    CSampleCard& card = MakeCard();
    EXPECT_EQ(card.SetNotificationCallback(sink_.get()), 0);
    EXPECT_EQ(card.Initialize(mode, k1080i25TenBit, kGenericFrameBuffer10Bit422, false), 0);
    // AwaitTicks counts from an empty sink, so notifications sent before the start have to be
    // dropped first.
    sink_->Clear();
    EXPECT_EQ(card.Start(0), 0);
    AwaitTicks(2);
    return card;
  }

  // Waits until the sink has seen total top-of-frame notifications and the thread sleeps.
  void AwaitTicks(size_t total) {
    ASSERT_TRUE(sink_->WaitForCalls(total, 10000));
    // A notification alone does not say that the tick is over. Once the thread sleeps, nothing
    // changes until the clock is moved again.
    ASSERT_TRUE(timer_->WaitForSleepers(1, 10000));
  }

  // One frame period on: exactly one more tick.
  void Tick() {
    // Taken before the clock moves. Read afterwards, it could already include the new tick, and
    // the wait would then ask for one that never comes.
    const size_t before = sink_->Calls().size();
    timer_->AdvanceMicroseconds(static_cast<acfUInt64>(kPeriod25 * 1000));
    AwaitTicks(before + 1);
  }

  // Stop waits for the thread, which may sleep on the manual clock: keep it moving.
  void StopWhileTheClockRuns(CSampleCard& card) {
    std::atomic<bool> done{false};
    // Advances 5 ms of manual time per round, so a 40 ms sleep ends after about eight rounds. More
    // ticks may happen before the thread stops, which is why tests cannot expect an exact count
    // after this.
    std::thread mover([&] {
      while (!done) {
        timer_->AdvanceMilliseconds(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    EXPECT_EQ(card.Stop(), 0);
    // Set only after Stop has returned, since Stop may need the clock until then. The join must
    // follow, because the mover uses locals of this function by reference.
    done = true;
    mover.join();
  }

  // Wraps a fake host buffer in the plug-in's own buffer object and queues it for playback. The
  // returned reference keeps the fake alive after the card is done with it, so the test can still
  // read its bytes and completion count.
  Ref<FakeVideoBuffer> QueueFrame(CSampleCard& card, std::vector<uint8_t> bytes) {
    auto host = Make<FakeVideoBuffer>();
    host->SetBytes(std::move(bytes));
    auto* w = new CGenericVideoBuffer();
    w->Attach(host.get());
    w->SetInUse(true);
    EXPECT_TRUE(card.QueueBufferForVideoPlayback(w));
    w->Release();  // the queue's reference is the last
    return host;
  }

  // Works like QueueFrame for ancillary data, but this wrapper is not marked as in use. The tests
  // queue it next to a frame, and one tick then takes both.
  Ref<FakeAncillaryBuffer> QueueAncillary(CSampleCard& card, std::vector<uint8_t> bytes) {
    auto host = Make<FakeAncillaryBuffer>();
    host->SetBytes(std::move(bytes));
    auto* w = new CGenericAncillaryDataBuffer();
    w->Attach(host.get());
    EXPECT_TRUE(card.QueueBufferForAncillaryDataPlayback(w));
    w->Release();
    return host;
  }

  // Output audio of channels channels, pulled through RecordPull into pulls.
  static void PullOutputAudio(CSampleCard& card, AudioPulls* pulls, unsigned channels) {
    ASSERT_EQ(card.SetAudioCallback(&RecordPull, pulls), 0);
    ASSERT_EQ(card.InitializeAudio(kGenericAudioRate48000, channels), 0);
    int output = 4096;
    // A null input pointer asks for output only. A failed ASSERT leaves just this helper, so the
    // calling test would carry on.
    ASSERT_TRUE(card.EnableAudioSampleMovement(&output, nullptr));
  }

  std::vector<acfUInt32> TopOfFrameCodes() const {
    std::vector<acfUInt32> codes;
    for (acfUInt32 c : sink_->Codes()) {
      if (c == HWSDK::kNotifyTopOfFrame) codes.push_back(c);
    }
    return codes;
  }

  // Must be gone before the card is closed, which TearDown ensures by resetting it first.
  std::unique_ptr<ManualTimer> timer_ = std::make_unique<ManualTimer>();
};

TEST(AudioSamplesPerFrame, FollowsTheRateAndTheFiveFrameCycle) {
  struct Case {
    unsigned rate;
    std::vector<unsigned> samples;  // for frame index 0 to 4
  } cases[] = {
      {23, {2002, 2002, 2002, 2002, 2002}}, {24, {2000, 2000, 2000, 2000, 2000}},
      {25, {1920, 1920, 1920, 1920, 1920}}, {29, {1602, 1601, 1602, 1601, 1602}},
      {30, {1600, 1600, 1600, 1600, 1600}}, {50, {960, 960, 960, 960, 960}},
      {59, {801, 801, 801, 801, 800}},      {60, {800, 800, 800, 800, 800}},
  };
  for (const Case& c : cases) {
    unsigned total = 0;
    // Ten frames run through the five-frame cycle twice, so a pattern that fails to start over at
    // frame 5 is noticed.
    for (unsigned k = 0; k < 10; ++k) {
      SCOPED_TRACE(std::to_string(c.rate) + " frame " + std::to_string(k));
      unsigned samples = 0, bytes = 0;
      // 1000000 is a multiple of 5, so the large index keeps its place in the cycle: k = 6 gives
      // 1000006, which is place 1.
      EXPECT_EQ(CSampleCard::audSamplesPerFrame(k + 1000000, c.rate, 32, &samples, &bytes), 0);
      EXPECT_EQ(samples, c.samples[k % 5]);
      EXPECT_EQ(bytes, samples * 32);
      total += samples;
    }
    // At 30000/1001 frames a second a frame holds 1601.6 samples. Five frames make a whole 8008,
    // here 1602 + 1601 + 1602 + 1601 + 1602, so the sound does not drift from the picture.
    if (c.rate == 29) {
      EXPECT_EQ(total, 2u * 8008u);
    }
    // A frame at 60000/1001 holds 800.8 samples, and 4 x 801 + 800 = 4004 for five of them.
    if (c.rate == 59) {
      EXPECT_EQ(total, 2u * 4004u);
    }
  }
  unsigned samples = 0, bytes = 0;
  ASSERT_EQ(CSampleCard::audSamplesPerFrame(0, 29, 32, &samples, &bytes), 0);
  EXPECT_EQ(bytes, 51264u);  // eight channels of 32-bit samples
  // The byte count is optional and may be null.
  EXPECT_EQ(CSampleCard::audSamplesPerFrame(0, 29, 32, &samples, nullptr), 0);

  samples = 7;
  bytes = 9;
  // A rate without a case gives -1 and leaves both results as they were, here 7 and 9.
  EXPECT_EQ(CSampleCard::audSamplesPerFrame(0, 48, 32, &samples, &bytes), -1);
  EXPECT_EQ(samples, 7u);
  EXPECT_EQ(bytes, 9u);
}

// A request other than 0 is brought into the range 4096 to 16384: 1 and -5 go up to 4096, 5000 is
// rounded up to 5120, and 20000 comes down to 16384. The value is returned through the caller's
// variable. Input does not follow its request, since 77 becomes 1024. Only 0 leaves a direction
// off.
TEST_F(CardTest, SampleMovementRoundsTheOutputRequestToWholeBlocks) {
  CSampleCard& card = MakeCard();
  struct Case {
    int request, block;
  } cases[] = {{1, 4096}, {3072, 4096}, {3073, 4096}, {5000, 5120}, {20000, 16384}, {-5, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    int output = c.request, input = 77;
    EXPECT_TRUE(card.EnableAudioSampleMovement(&output, &input));
    EXPECT_EQ(output, c.block);
    EXPECT_EQ(input, 1024);
  }
  int output = 0, input = 0;
  EXPECT_TRUE(card.EnableAudioSampleMovement(&output, &input));
  EXPECT_EQ(output, 0);
  EXPECT_EQ(input, 0);
  // Both pointers may be null, and the call still succeeds.
  EXPECT_TRUE(card.EnableAudioSampleMovement(nullptr, nullptr));

  EXPECT_EQ(card.InitializeAudio(kGenericAudioRate48000, 8), 0);
  EXPECT_EQ(card.GetAudioRate(), kGenericAudioRate48000);
  EXPECT_EQ(card.GetAudioClockChangedCount(), 0u);
  long position = 99;
  EXPECT_EQ(card.GetAudioPosition(&position), 0);
  EXPECT_EQ(position, 0);  // no audio pulled yet
}

TEST(LTC, CountsTheTimeSinceTheCardWasBuilt) {
  struct Case {
    acfUInt64 elapsedMs;
    double rate;
    unsigned short h, m, s, f;
  } cases[] = {
      {500, 25, 0, 0, 0, 13},
      {999, 25, 0, 0, 0, 24},  // never the 25th frame of a second
      {0, 25, 0, 0, 0, 0},
      {3725040, 25, 1, 2, 5, 1},
      {25 * 3600000ULL + 61000, 25, 1, 1, 1, 0},  // hours wrap at 24
      {999, 30000.0 / 1001.0, 0, 0, 0, 29},
      {999, 60000.0 / 1001.0, 0, 0, 0, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    const CSampleCard::LTCTime t = CSampleCard::LTCTimeAfter(c.elapsedMs, c.rate);
    EXPECT_EQ(t.hours, c.h);
    EXPECT_EQ(t.minutes, c.m);
    EXPECT_EQ(t.seconds, c.s);
    EXPECT_EQ(t.frames, c.f);
  }
}

TEST_F(CardTest, LTCOperationsAnswerForTheSyntheticInput) {
  CSampleCard& card = MakeCard();
  unsigned long long clock = 0, second = 9;
  unsigned third = 9;
  unsigned short h = 9, m = 9, s = 9, f = 99;
  unsigned char flags = 9;
  int a = 9, b = 9, c = 9, d = 9;
  // One null pointer among the results refuses the whole call, and the clock value keeps its 0.
  EXPECT_FALSE(card.GetLTC(&clock, &second, &third, &h, &m, &s, &f, &flags, &a, &b, nullptr, &d));
  EXPECT_EQ(clock, 0u);
  using namespace std::chrono;
  // The clock result is wall time in milliseconds since the epoch, so it can't be earlier than a
  // reading taken just before the call.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(card.GetLTC(&clock, &second, &third, &h, &m, &s, &f, &flags, &a, &b, &c, &d));
  EXPECT_GE(static_cast<long long>(clock), before);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(third, 0u);
  // Hours and minutes count from the making of the card, which was only a moment ago.
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 0);
  EXPECT_LT(f, 30);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(a + b + c + d, 0);

  int caps[8];
  std::fill(std::begin(caps), std::end(caps), 7);
  int x = 9, y = 9;
  EXPECT_TRUE(card.GetLTCOutputCapability(caps, 8, &x, &y));
  // The first six of the eight entries are set to 1 and the rest cleared to 0, so the 7s put there
  // before are all overwritten.
  EXPECT_EQ(std::vector<int>(caps, caps + 8), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
  // A short array is written only as far as it goes.
  std::fill(std::begin(caps), std::end(caps), 7);
  EXPECT_TRUE(card.GetLTCOutputCapability(caps, 3, &x, &y));
  // With room for three entries, the 7s behind them have to survive.
  EXPECT_EQ(std::vector<int>(caps, caps + 8), (std::vector<int>{1, 1, 1, 7, 7, 7, 7, 7}));
  EXPECT_FALSE(card.GetLTCOutputCapability(caps, 8, nullptr, &y));

  EXPECT_TRUE(card.SetLTCPlaybackMode(HWSDK::kLTCRate25, 0, 0));
  _acfRational32 out{0, 0};
  EXPECT_TRUE(card.SetLTCPlaybackMode(_acfRational32{30000, 1001}, 0, 0, &out));
  // The rate asked for comes back unchanged as the one in force.
  EXPECT_EQ(out.numerator, 30000);
  EXPECT_EQ(out.denominator, 1001);
  EXPECT_FALSE(card.SetLTCPlaybackMode(_acfRational32{25, 1}, 0, 0, nullptr));
  int accepted = 0;
  EXPECT_TRUE(card.QueueNextLTC(0, 1, 2, 3, 4, 0, 0, 0, 0, &accepted));
  EXPECT_EQ(accepted, 1);
  // The accepted flag is required; without a place for it the frame is refused.
  EXPECT_FALSE(card.QueueNextLTC(0, 1, 2, 3, 4, 0, 0, 0, 0, nullptr));
}

TEST_F(TopOfFrameTest, AnEmptyPlaybackListCountsUnderrunsNotifiesAndWritesNothing) {
  CSampleCard& card = StartedCard();
  // Both ticks of the start found no frame queued, and each counted as an underrun.
  EXPECT_EQ(card.GetUnderrunFrameCount(), 2u);
  EXPECT_EQ(card.GetTopOfFrameCount(), 2u);
  EXPECT_EQ(TopOfFrameCodes().size(), 2u);
  for (const auto& call : sink_->Calls()) EXPECT_EQ(call.value, 0u);
  // The host's parameter object carries the last tick: count 1 before it was raised,
  // nothing transferred, streaming started.
  const auto params = static_cast<INotifyParams_TOFCallback*>(sink_->Calls().back().params);
  acfUInt64 tick = 0, count = 9;
  acfUInt32 transferred = 9;
  acfSInt32 started = 0;
  ASSERT_EQ(params->GetParams(&tick, &count, &transferred, &started), ACF_OK);
  // The tick time is the manual clock in microseconds times 1000, thus nanoseconds. The values can
  // be equal only because the clock has not moved since that tick.
  EXPECT_EQ(tick, timer_->NowMicroseconds() * 1000);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(started, 1);

  scopelink::Reader reader(name_);
  ASSERT_EQ(reader.Open(), scopelink::Reader::kOK);
  EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);
  Tick();
  EXPECT_EQ(card.GetUnderrunFrameCount(), 3u);
  // An underrun leaves the segment alone, so a reader keeps what it had and sees no repeated
  // frame.
  EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);
}

TEST_F(TopOfFrameTest, StopThenStartClearsTheCountsAndKeepsTheTopOfFrameCount) {
  CSampleCard& card = StartedCard();
  Tick();
  EXPECT_EQ(card.GetUnderrunFrameCount(), 3u);
  StopWhileTheClockRuns(card);
  EXPECT_EQ(card.GetUnderrunFrameCount(), 0u);
  EXPECT_EQ(card.GetOverrunFrameCount(), 0u);
  const acfUInt64 count = card.GetTopOfFrameCount();
  // Three ticks are certain, but the moving clock may have caused more while Stop was waiting.
  EXPECT_GE(count, 3u);
  EXPECT_EQ(hostLog_->Messages(), (std::vector<std::string>{"CSampleCard::Start\n", "CSampleCard::Stop\n"}));

  // Read only after the stop, so late ticks are included and the two awaited below belong to the
  // new start.
  const size_t calls = sink_->Calls().size();
  EXPECT_EQ(card.Start(0), 0);
  // The restarted thread re-bases its pacing as a new one does: its first two ticks come
  // at once, the next one a frame period later.
  AwaitTicks(calls + 2);
  EXPECT_EQ(card.GetTopOfFrameCount(), count + 2);
  EXPECT_EQ(card.GetUnderrunFrameCount(), 2u);
  Tick();
  EXPECT_EQ(card.GetTopOfFrameCount(), count + 3);
  EXPECT_EQ(card.GetUnderrunFrameCount(), 3u);
}

TEST_F(TopOfFrameTest, APlayedFrameReadsBackWithItsExtensionBlockAndAudio) {
  CSampleCard& card = StartedCard();
  AudioPulls pulls;
  PullOutputAudio(card, &pulls, kChannels);

  // Audio waits for a frame in the segment: this underrun tick pulls but writes nothing.
  Tick();
  EXPECT_EQ(pulls.calls, 1);
  // 48000 samples a second at 25 frames a second make 1920 for each frame.
  EXPECT_EQ(pulls.lastOutputSamples, 1920);
  EXPECT_FALSE(pulls.inputGiven);
  scopelink::Reader reader(name_);
  ASSERT_EQ(reader.Open(), scopelink::Reader::kOK);
  EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);

  std::vector<uint8_t> bytes(5000);
  // Steps of 7 modulo 256 repeat only after 256 bytes, so a small shift in the copy would show up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  auto frame = QueueFrame(card, bytes);
  // After 0xFF, 0, 0 come two ID bytes, a data count of 2 and the two data bytes. The closing 0x00
  // is not part of what gets copied.
  auto caption = QueueAncillary(card, {0xFF, 0, 0, 0x61, 0x01, 2, 0xAB, 0xCD, 0x00});
  // Read before the tick, because the frame is stamped with the count as it stands before that
  // tick raises it.
  const acfUInt32 frameNumber = static_cast<acfUInt32>(card.GetTopOfFrameCount());
  Tick();

  EXPECT_EQ(frame->Completions(), 1u);
  EXPECT_EQ(caption->Completions(), 1u);
  // Exactly these two bits: the same tick delivers the frame and the audio that was held back
  // until now.
  ASSERT_EQ(reader.Poll(), scopelink::Reader::kNewVideo | scopelink::Reader::kNewAudio);
  const scopelink::VideoFrame& v = reader.Video();
  EXPECT_EQ(v.width, 1920u);
  EXPECT_EQ(v.height, 1080u);
  EXPECT_EQ(v.bitCount, 16u);
  EXPECT_EQ(v.rate, 25u);
  EXPECT_EQ(v.scale, 1u);
  EXPECT_EQ(v.fourcc, scopelink::kFourccV210);
  EXPECT_EQ(v.interlace, scopelink::kInterlace1080And576);
  EXPECT_EQ(v.bytes, bytes);
  const scopelink::AudioBlock& a = reader.Audio();
  EXPECT_EQ(a.sampleRate, 48000u);
  EXPECT_EQ(a.bitsPerSample, 32u);
  EXPECT_EQ(a.channels, kChannels);
  EXPECT_EQ(a.samples, 1920u);
  ASSERT_EQ(a.bytes.size(), 1920u * kChannels * 4);
  int32_t sample;
  // Index 100 counts single samples of 4 bytes across all channels, so RecordPull's pattern must
  // show 100 there.
  std::memcpy(&sample, a.bytes.data() + 4 * 100, 4);
  EXPECT_EQ(sample, 0x01000000 + 100);

  SegmentView segment(name_);
  ASSERT_TRUE(segment.ok());
  EXPECT_EQ(segment.Bytes(scopelink::kCardExtOffset, 16), std::vector<uint8_t>(16, 0));
  // The frame number is stored at three places, and all of them have to agree.
  for (uint32_t offset : {scopelink::kCardFrameNumber1Offset, scopelink::kCardFrameNumber2Offset,
                          scopelink::kCardFrameNumber3Offset}) {
    EXPECT_EQ(segment.Word(offset), frameNumber);
  }
  EXPECT_EQ(segment.Word(scopelink::kCardMarker1Offset), 0x0A0A5050u);
  EXPECT_EQ(segment.Word(scopelink::kCardMarker2Offset), 0x0A0A5050u);
  EXPECT_EQ(segment.Word(scopelink::kCardAncillaryFlagOffset), 0x1000u);
  // Four lead bytes, two ID bytes, the data count and two data bytes: 4 + 2 + 1 + 2 = 9.
  EXPECT_EQ(segment.Word(scopelink::kCardCaptionBytesOffset), 9u);
  EXPECT_EQ(segment.Bytes(scopelink::kCardCaptionRunOffset, 9),
            (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80, 0x61, 0x01, 2, 0xAB, 0xCD}));
  // The audio sits right behind the video bytes.
  EXPECT_EQ(segment.Word(scopelink::kVideoOffset + 5000 + 400), static_cast<uint32_t>(0x01000000 + 100));

  // The host's parameters say a buffer moved.
  const auto params = static_cast<INotifyParams_TOFCallback*>(sink_->Calls().back().params);
  acfUInt32 transferred = 0;
  // Null is accepted for the values a caller does not want.
  ASSERT_EQ(params->GetParams(nullptr, nullptr, &transferred, nullptr), ACF_OK);
  EXPECT_EQ(transferred, 1u);

  // The audio position counts 48 samples a millisecond from the first pull.
  long position = 0;
  EXPECT_EQ(card.GetAudioPosition(&position), 0);
  // The first pull came with the underrun tick, one period before the clock's present time, so 40
  // x 48 = 1920.
  EXPECT_EQ(position, static_cast<long>(kPeriod25 * 48));
  EXPECT_EQ(card.StopAudio(), 0);
  EXPECT_EQ(card.GetAudioPosition(&position), 0);
  EXPECT_EQ(position, 0);
}

TEST_F(TopOfFrameTest, TheCaptionScanFindsTheFirstCaptionPacket) {
  // One card serves all cases, so each also checks that the flag and count of the case before it
  // are replaced.
  CSampleCard& card = StartedCard();
  const std::vector<uint8_t> header = {0x80, 0x80, 0x80, 0x80};
  // Puts the four lead bytes, which are written with each frame, in front of the expected packet
  // bytes.
  auto run = [&](std::vector<uint8_t> rest) {
    std::vector<uint8_t> r = header;
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
  };
  struct Case {
    const char* what;
    bool buffer;
    std::vector<uint8_t> bytes;
    // The flag says that the ancillary buffer held something, even without a caption in it. The
    // count is 0 without a caption; otherwise it includes the four lead bytes. With three data
    // bytes it is 4 + 3 + 3 = 10, and for the cut packet, which claims 8 but has 2, it is 4 + 3 +
    // 2 = 9.
    uint32_t flag, count;
    std::vector<uint8_t> expectedRun;
  } cases[] = {
      {"caption in the second packet",
       true,
       {0xFF, 0, 0, 0x41, 0x05, 2, 0xAA, 0xBB, 0x00, 0xFF, 0, 0, 0x61, 0x01, 3, 0x11, 0x22, 0x33, 0x00},
       0x1000,
       10,
       run({0x61, 0x01, 3, 0x11, 0x22, 0x33})},
      {"user data of 0xFF is copied whole",
       true,
       {0xFF, 0, 0, 0x61, 0x01, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
       0x1000,
       11,
       run({0x61, 0x01, 4, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"a packet cut short claims only what it copied",
       true,
       {0x00, 0xFF, 0, 0, 0x61, 0x01, 8, 0x11, 0x22},
       0x1000,
       9,
       run({0x61, 0x01, 8, 0x11, 0x22})},
      {"a header cut before its data count", true, {0xFF, 0, 0, 0x61, 0x01}, 0x1000, 6, run({0x61, 0x01})},
      {"no caption packet", true, {0xFF, 0, 0, 0x41, 0x05, 1, 0xAA, 0x00}, 0x1000, 0, header},
      {"an empty ancillary buffer", true, {}, 0, 0, header},
      {"no ancillary buffer", false, {}, 0, 0, header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own frame, because a tick that finds none writes nothing, not even the
    // extension block.
    auto frame = QueueFrame(card, std::vector<uint8_t>(64, 1));
    Ref<FakeAncillaryBuffer> ancillary;
    if (c.buffer) ancillary = QueueAncillary(card, c.bytes);
    Tick();
    EXPECT_EQ(frame->Completions(), 1u);
    if (ancillary) {
      EXPECT_EQ(ancillary->Completions(), 1u);
    }
    SegmentView segment(name_);
    ASSERT_TRUE(segment.ok());
    EXPECT_EQ(segment.Word(scopelink::kCardAncillaryFlagOffset), c.flag);
    EXPECT_EQ(segment.Word(scopelink::kCardCaptionBytesOffset), c.count);
    // Only the expected length is compared, as bytes behind it may remain from a longer run of an
    // earlier case.
    EXPECT_EQ(segment.Bytes(scopelink::kCardCaptionRunOffset, c.expectedRun.size()), c.expectedRun);
  }
}

TEST_F(TopOfFrameTest, AFrameLargerThanTheSegmentIsRefusedWholeAndStillCompleted) {
  CSampleCard& card = StartedCard();
  AudioPulls pulls;
  PullOutputAudio(card, &pulls, kChannels);
  // A normal frame goes first and is read, so that anything reported as new afterwards could only
  // come from the refused one.
  auto good = QueueFrame(card, std::vector<uint8_t>(32, 3));
  Tick();
  scopelink::Reader reader(name_);
  ASSERT_EQ(reader.Open(), scopelink::Reader::kOK);
  ASSERT_EQ(reader.Poll(), scopelink::Reader::kNewVideo | scopelink::Reader::kNewAudio);

  auto huge = QueueFrame(card, std::vector<uint8_t>(16, 9));
  // One byte more than fits, although the buffer really holds 16 bytes. The refusal must therefore
  // rest on the reported size, before a copy is tried.
  huge->SetReportedSize(static_cast<acfUInt32>(scopelink::kFrameRoom + 1));
  auto caption = QueueAncillary(card, {0xFF, 0, 0, 0x61, 0x01, 0, 0x00});
  Tick();
  // The buffers go back to the host even though nothing was written, so it can use them again.
  EXPECT_EQ(huge->Completions(), 1u);
  EXPECT_EQ(caption->Completions(), 1u);
  // Neither its video nor its audio: the audio is pulled but not put behind the old frame.
  EXPECT_EQ(pulls.calls, 2);
  EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);
  // This 0 is left from the first frame, which had no ancillary data. Had the queued caption been
  // written, the count would be 4 + 3 = 7.
  EXPECT_EQ(SegmentView(name_).Word(scopelink::kCardCaptionBytesOffset), 0u);
}

TEST_F(TopOfFrameTest, WithoutSegmentTheBuffersAreStillTakenAndCompleted) {
  // A name of more than 300 characters exceeds the system's limit of 255 for a file name, so the
  // segment can't be created. It has to be set before the card is made.
  SetOpenIOScopeLinkName((name_ + std::string(300, 'x')).c_str());
  CSampleCard& card = StartedCard();
  ASSERT_FALSE(card.HasScopeLink());
  auto frame = QueueFrame(card, std::vector<uint8_t>(32, 3));
  auto caption = QueueAncillary(card, {0xFF, 0, 0, 0x61, 0x01, 0, 0x00});
  Tick();
  EXPECT_EQ(frame->Completions(), 1u);
  EXPECT_EQ(caption->Completions(), 1u);
  // The count stays at the two ticks of the start: a tick that found a frame is no underrun, even
  // when there is nowhere to write it.
  EXPECT_EQ(card.GetUnderrunFrameCount(), 2u);
}

TEST_F(TopOfFrameTest, CaptureCompletesBuffersUntouchedAndCountsOverruns) {
  CSampleCard& card = StartedCard(kGenericModeCapture);
  // In capture mode a tick without a waiting buffer counts as an overrun, and the underrun count
  // stays at 0.
  EXPECT_EQ(card.GetOverrunFrameCount(), 2u);
  EXPECT_EQ(card.GetUnderrunFrameCount(), 0u);
  auto host = Make<FakeVideoBuffer>(CSampleCard::kMinimumCaptureSize);
  // A mark to show later that completing the buffer did not touch its bytes.
  host->Bytes()[0] = 0x5A;
  auto* w = new CGenericVideoBuffer();
  w->Attach(host.get());
  ASSERT_TRUE(card.QueueBufferForVideoCapture(w));
  w->Release();
  Tick();
  EXPECT_EQ(host->Completions(), 1u);
  EXPECT_EQ(host->Bytes()[0], 0x5A);
  // The tick had a buffer to take, so nothing is added; the next one finds the list empty again
  // and raises the count to 3.
  EXPECT_EQ(card.GetOverrunFrameCount(), 2u);
  Tick();
  EXPECT_EQ(card.GetOverrunFrameCount(), 3u);
}

TEST_F(TopOfFrameTest, AChannelCountTooLargeForTheBufferPullsNothingAndLogsOnce) {
  CSampleCard& card = StartedCard();
  AudioPulls pulls;
  PullOutputAudio(card, &pulls, 200);
  // Drops the messages of the start, so that the single one below can only come from the two
  // ticks.
  hostLog_->Clear();
  Tick();
  Tick();
  // A pull would need 1920 x 200 = 384000 samples. The callback must not even be called, since it
  // would write into a buffer that is too small.
  EXPECT_EQ(pulls.calls, 0);
  EXPECT_EQ(hostLog_->Messages().size(), 1u);

  // The input direction asks for channels x 1601 sample frames into the same buffer.
  ASSERT_EQ(card.InitializeAudio(kGenericAudioRate48000, 2), 0);
  // An output request of 0 switches that direction off, while the input request of 1 is enough to
  // switch the other on.
  int output = 0;
  int input = 1;
  ASSERT_TRUE(card.EnableAudioSampleMovement(&output, &input));
  Tick();
  EXPECT_EQ(pulls.calls, 1);
  EXPECT_TRUE(pulls.inputGiven);
  EXPECT_FALSE(pulls.outputGiven);
  // The input count covers all channels, 2 x 1601 = 3202, unlike the output count, which is given
  // per channel.
  EXPECT_EQ(pulls.lastInputSamples, 2 * 1601);
}

TEST_F(TopOfFrameTest, TimeQueriesFollowTheLastTopOfFrame) {
  CSampleCard& card = MakeCard();
  EXPECT_FALSE(card.SyncWithNextTopOfFrame());  // no thread
  unsigned long time = 7;
  EXPECT_FALSE(card.WaitForNextTopOfFrame(&time));
  // A wait that fails leaves the caller's time as it was.
  EXPECT_EQ(time, 7u);
  double estimate = -1;
  EXPECT_FALSE(card.GetEstimatedTimeToNextTOF(nullptr));
  ASSERT_TRUE(card.GetEstimatedTimeToNextTOF(&estimate));
  // Before a first tick the estimate is one whole frame from the making of the card, and the
  // manual clock has not moved since.
  EXPECT_DOUBLE_EQ(estimate, card.Get1FrameInMs());
  timer_->AdvanceMilliseconds(100);
  ASSERT_TRUE(card.GetEstimatedTimeToNextTOF(&estimate));
  EXPECT_EQ(estimate, 0.0);  // never negative

  card_.reset();
  CSampleCard& started = StartedCard();
  EXPECT_DOUBLE_EQ(started.Get1FrameInMs(), kPeriod25);
  // The event of the last tick is still set: the wait returns at once with its time.
  ASSERT_TRUE(started.WaitForNextTopOfFrame(&time));
  // This time is in microseconds, unlike the tick in the host's parameter object.
  EXPECT_EQ(time, timer_->NowMicroseconds());
  timer_->AdvanceMilliseconds(10);
  ASSERT_TRUE(started.GetEstimatedTimeToNextTOF(&estimate));
  // 10 of the 40 ms have passed, so 30 remain.
  EXPECT_DOUBLE_EQ(estimate, kPeriod25 - 10);
  // No tick comes while the clock stands: the wait gives up after three frame periods.
  EXPECT_FALSE(started.SyncWithNextTopOfFrame());
}

TEST_F(TopOfFrameTest, AFailedStartRebuildsTheThreadUnderItsSecondName) {
  // Has to be arranged before the card starts its thread. StartedCard still waits for two ticks,
  // so the test passes only if the replacement thread really runs.
  HWcommon_testing::FailCreation(HWcommon_testing::ObjectKind::ThreadStart, 0, ACF_E_FAIL);
  StartedCard();
  // Both names are given as the system shortens them, to exactly 15 characters.
  EXPECT_TRUE(HasThread("Quorvel SRT: TO"));
  EXPECT_FALSE(HasThread("QuorvelScope: T"));
}

TEST_F(TopOfFrameTest, AFirstStartRunsTheThreadUnderItsFirstName) {
  StartedCard();
  EXPECT_TRUE(HasThread("QuorvelScope: T"));
}

TEST_F(TopOfFrameTest, WithoutSinkTheThreadKeepsCountingAndMovesNothing) {
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.Initialize(kGenericModePlayback, k1080i25TenBit, kGenericFrameBuffer10Bit422, false), 0);
  auto frame = QueueFrame(card, std::vector<uint8_t>(8, 1));
  ASSERT_EQ(card.Start(0), 0);
  // No notification to wait on: move the clock in small steps until three ticks have come.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (card.GetTopOfFrameCount() < 3 && std::chrono::steady_clock::now() < giveUp) {
    timer_->AdvanceMilliseconds(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(card.GetTopOfFrameCount(), 3u);
  // Without a sink the frame stays queued and is not completed, and ticks are not counted as
  // underruns either.
  EXPECT_EQ(frame->Completions(), 0u);
  EXPECT_EQ(card.GetUnderrunFrameCount(), 0u);
}

TEST_F(CardTest, ThePluginsOwnParameterObjectStandsInForTheHosts) {
  // Refused before the card is made, so the card has to fall back on its own object, which must
  // then fill in the same values.
  host_->Factory().Refuse(ACFCompID_NotifyParams_TOFCallback, ACF_E_OUTOFMEMORY);
  ManualTimer timer;
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  ASSERT_EQ(card.Initialize(kGenericModePlayback, k1080i25TenBit, kGenericFrameBuffer10Bit422, false), 0);
  sink_->Clear();
  ASSERT_EQ(card.Start(0), 0);
  ASSERT_TRUE(sink_->WaitForCalls(2, 10000));
  auto* params = static_cast<INotifyParams_TOFCallback*>(sink_->Calls().back().params);
  ASSERT_NE(params, nullptr);
  acfUInt64 count = 9;
  acfSInt32 started = 0;
  ASSERT_EQ(params->GetParams(nullptr, &count, nullptr, &started), ACF_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(started, 1);

  void* same = nullptr;
  EXPECT_EQ(params->QueryInterface(IID_INotifyParams_TOFCallback, &same), ACF_OK);
  EXPECT_EQ(same, params);
  EXPECT_EQ(params->QueryInterface(IID_IACFUnknown, &same), ACF_OK);
  EXPECT_EQ(params->QueryInterface(IID_IErrLog, &same), ACF_E_NOINTERFACE);
  EXPECT_EQ(params->QueryInterface(IID_IACFUnknown, nullptr), ACF_E_POINTER);
  // The two successful queries above each added a reference to the one held before, making 3; the
  // failed ones added none. The releases therefore return 2 and then 1.
  EXPECT_EQ(params->Release(), 2u);
  EXPECT_EQ(params->Release(), 1u);
  // The card's end (after the timer's, so its sleeps return at once) drops the last one.
}

}  // namespace

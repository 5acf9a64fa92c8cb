/*
 * Exercises the card directly, without the device control, on a fake host. Format tests initialise
 * it with numeric codes and read back its records and notifications; segment tests look at the
 * shared memory from outside, through /proc, shm_open and mmap; resource tests make chosen
 * creations fail; queue tests follow wrappers from queueing to completion by reference counts and
 * recorded host calls. The fixture sets the segment name before a test makes its card, and at
 * teardown destroys the card and expects that name to be gone.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "card_fixture.h"
#include "scopelink.h"

using namespace openio_test;
using HWcommon_testing::ObjectKind;

namespace {

constexpr acfUInt32 kYuv2 = scopelink::kFourccYuv2;
constexpr acfUInt32 kV210 = scopelink::kFourccV210;

// Mappings of the named segment in this process, and how many of them are of a removed name.
struct Mappings {
  int live = 0;
  int removed = 0;
};
Mappings MappingsOf(const std::string& name) {
  Mappings m;
  // The kernel lists one mapping per line here and adds "(deleted)" to the path once the file is
  // unlinked. That tells an old segment still mapped from the current one.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // A substring match: a segment whose name merely begins with this one would be counted too.
    if (line.find("/dev/shm/" + name) == std::string::npos) continue;
    if (line.find("(deleted)") != std::string::npos) {
      ++m.removed;
    } else {
      ++m.live;
    }
  }
  return m;
}

// The cast lets tests pass numbers that the card has no row for, such as 83.
GenericVideoFormat Code(acfUInt32 n) {
  return static_cast<GenericVideoFormat>(n);
}
GenericFrameBufferFormat Fbf(acfUInt32 n) {
  return static_cast<GenericFrameBufferFormat>(n);
}

TEST_F(CardTest, AfterConstructionOffersItsFormatsOnCode11WithoutSegment) {
  CSampleCard& card = MakeCard();
  EXPECT_EQ(card.GetNumOfFormatSupported(), 82u);
  // The expected entries fit a list that alternates 8-bit and 10-bit: indexes 0 and 2 are codes 1
  // and 2, index 1 is code 42, and index 81 is 42 + 80 / 2 = 82. Index 82 is the first past the
  // end and must leave the output alone, so the output starts with 99 and 9, which no valid row
  // returns.
  struct Case {
    acfUInt32 index;
    bool ok;
    GenericFormat format;
  } cases[] = {
      {0, true, {Code(1), kGenericFrameBuffer8Bit422}},
      {1, true, {Code(42), kGenericFrameBuffer10Bit422}},
      {2, true, {Code(2), kGenericFrameBuffer8Bit422}},
      {81, true, {Code(82), kGenericFrameBuffer10Bit422}},
      {82, false, {Code(99), Fbf(9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    GenericFormat out{Code(99), Fbf(9)};
    EXPECT_EQ(card.GetFormatByIndex(c.index, &out), c.ok);
    EXPECT_EQ(out, c.format);
  }
  EXPECT_FALSE(card.GetFormatByIndex(0, nullptr));

  GenericVideoFormat format{};
  // The 9 and the true differ from the expected answers, so the checks below fail if the call
  // writes nothing.
  GenericFrameBufferFormat fbf = Fbf(9);
  bool flag = true;
  card.GetCurrentFormat(&format, &fbf, &flag);
  EXPECT_EQ(format, 11u);
  EXPECT_EQ(fbf, kGenericFrameBuffer10Bit422);
  EXPECT_FALSE(flag);
  // A caller may pass null for outputs it does not want.
  card.GetCurrentFormat(nullptr, nullptr, nullptr);
  EXPECT_FALSE(card.HasScopeLink());
  EXPECT_FALSE(NameExists(name_));
  EXPECT_EQ(card.GetFrameRate(), 30000.0 / 1001.0);

  acfUInt32 frames = 0;
  EXPECT_EQ(card.GetStartDelayInFrames(&frames), 0);
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(card.GetCurrentNumInputChannels(), 2u);
  EXPECT_EQ(card.GetCurrentNumOutputChannels(), 8u);
  EXPECT_TRUE(card.CodecIs10Bit());
  EXPECT_FALSE(card.CodecIs10RGB());
  // The card took a parameter object from the host and keeps the host.
  EXPECT_EQ(host_->Factory().Created(ACFCompID_NotifyParams_TOFCallback), 1u);
  // One reference is the fixture's, the other the card's.
  EXPECT_EQ(host_->RefCount(), 2u);
}

TEST_F(CardTest, InitializeDescribesEachFormatAndNotifiesAroundTheSwap) {
  // A name no segment can take keeps the table quick; the segment has tests of its own.
  const std::string tooLong = name_ + std::string(300, 'x');
  SetOpenIOScopeLinkName(tooLong.c_str());
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  // The codes expected from one Initialize depend on the mode: mode 0 has 0x3004 in second and
  // fourth place, mode 1 has 0x3003, and the row with mode 2 expects none.
  const std::vector<acfUInt32> playback = {0x3001, 0x3004, 0x3001, 0x3004};
  const std::vector<acfUInt32> capture = {0x3001, 0x3003, 0x3001, 0x3003};
  const double r2997 = 30000.0 / 1001.0;
  // The first group of numbers is passed in, the rest is expected back. Where the code has a row,
  // the layout follows the code and not the fbf passed: codes 1 and 42 both get fbf 1, yet the
  // first reports 1 with kYuv2 and the second 0 with kV210. Only for a code without a row is the
  // passed fbf reported back.
  struct Case {
    acfUInt32 mode, code, fbf;
    acfUInt32 width, height, rate, scale, fourcc, bitCount, interlace, reportedFbf;
    double frameRate;
    std::vector<acfUInt32> notifications;
  } cases[] = {
      {0, 1, 1, 1920, 1080, 25, 1, kYuv2, 16, 0x104, 1, 25.0, playback},
      {0, 42, 1, 1920, 1080, 25, 1, kV210, 16, 0x104, 0, 25.0, playback},
      {1, 68, 0, 3840, 2160, 60000, 1001, kV210, 16, 0, 0, 60000.0 / 1001.0, capture},
      {0, 11, 0, 1920, 1080, 30000, 1001, kYuv2, 16, 0, 1, r2997, playback},
      {0, 22, 0, 720, 486, 30000, 1001, kYuv2, 16, 0x100, 1, r2997, playback},
      {0, 23, 1, 720, 576, 25, 1, kYuv2, 16, 0x104, 1, 25.0, playback},
      {0, 24, 2, 720, 486, 24000, 1001, kYuv2, 16, 0x100, 1, 24000.0 / 1001.0, playback},
      {0, 25, 1, 720, 486, 24, 1, kYuv2, 16, 0x100, 1, 24.0, playback},
      {0, 65, 1, 720, 486, 24000, 1001, kV210, 16, 0x100, 0, 24000.0 / 1001.0, playback},
      {0, 66, 0, 720, 486, 24, 1, kV210, 16, 0x100, 0, 24.0, playback},
      {2, 7, 1, 1280, 720, 60000, 1001, kYuv2, 16, 0, 1, 60000.0 / 1001.0, {}},
      // A code without a row: no picture, and the layout by the frame-buffer format passed.
      {0, 83, 0, 0, 0, 0, 0, kV210, 0, 0, 0, r2997, playback},
      {0, 83, 1, 0, 0, 0, 0, kYuv2, 0, 0, 1, r2997, playback},
      {0, 83, 2, 0, 0, 0, 0, 0, 32, 0, 2, r2997, playback},
      {1, 83, 3, 0, 0, 0, 0, 0, 32, 0, 3, r2997, capture},
      {0, 83, 7, 0, 0, 0, 0, kYuv2, 0, 0, 7, r2997, playback},
  };
  int defaults = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " fbf " + std::to_string(c.fbf));
    sink_->Clear();
    EXPECT_EQ(card.Initialize(static_cast<GenericMode>(c.mode), Code(c.code), Fbf(c.fbf), true), 0);
    const CSampleCard::VideoRecord v = card.GetVideoRecord();
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.rate, c.rate);
    EXPECT_EQ(v.scale, c.scale);
    EXPECT_EQ(v.fourcc, c.fourcc);
    EXPECT_EQ(v.bitCount, c.bitCount);
    EXPECT_EQ(v.interlace, c.interlace);
    EXPECT_EQ(std::vector<acfUInt8>(v.reserved, v.reserved + 16), std::vector<acfUInt8>(16, 0));
    EXPECT_EQ(card.GetAudioRecord().sampleRate, 48000u);
    EXPECT_EQ(card.GetAudioRecord().bitsPerSample, 32u);
    // For code 83 the record holds rate 0 and scale 0, but the card still answers with 30000 /
    // 1001, so a caller has a rate it can divide by.
    EXPECT_EQ(card.GetFrameRate(), c.frameRate);

    GenericVideoFormat format{};
    GenericFrameBufferFormat fbf{};
    bool flag = true;
    card.GetCurrentFormat(&format, &fbf, &flag);
    EXPECT_EQ(format, c.code);
    EXPECT_EQ(fbf, c.reportedFbf);
    EXPECT_FALSE(flag);  // the fourth argument is not kept
    EXPECT_EQ(sink_->Codes(), c.notifications);
    for (const auto& call : sink_->Calls()) {
      EXPECT_EQ(call.value, 0u);
      EXPECT_EQ(call.params, nullptr);
    }
    defaults += c.code == 83;
  }
  // The log is not cleared inside the loop. The five rows with code 83 must have added one line
  // each, and the other rows none.
  EXPECT_EQ(hostLog_->Messages(), std::vector<std::string>(defaults, "Used default frame rate\n"));
}

TEST_F(CardTest, FormatZeroOnlyOpensTheCard) {
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  // Starts from code 42 so that the second call has something to change. That call sets the
  // reported format back to 11, sends no notification and opens the segment, yet GetFrameRate
  // keeps the 25 of code 42.
  ASSERT_EQ(card.Initialize(kGenericModeCapture, Code(42), kGenericFrameBuffer10Bit422, false), 0);
  sink_->Clear();
  EXPECT_EQ(card.Initialize(kGenericModePlayback, kGenericVideoFormatNone, kGenericFrameBuffer8Bit422, false),
            0);
  GenericVideoFormat format{};
  GenericFrameBufferFormat fbf{};
  card.GetCurrentFormat(&format, &fbf, nullptr);
  EXPECT_EQ(format, 11u);
  EXPECT_EQ(fbf, kGenericFrameBuffer10Bit422);
  EXPECT_TRUE(sink_->Codes().empty());
  EXPECT_TRUE(card.HasScopeLink());
  EXPECT_EQ(card.GetFrameRate(), 25.0);
  // The open cleared the record the thread writes.
  EXPECT_EQ(card.GetVideoRecord().width, 0u);
}

TEST_F(CardTest, TwoInitializationsLeaveOneFreshSegmentAndOneMapping) {
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.Initialize(kGenericModePlayback, Code(42), kGenericFrameBuffer10Bit422, false), 0);
  // Something written into the first segment must not survive into the second.
  {
    // Writes through a mapping of the test's own. The descriptor can be closed at once because the
    // mapping stays valid without it. The munmap must come before MappingsOf is called, or this
    // mapping would be counted as one of the card's.
    int fd = shm_open(("/" + name_).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    void* p = mmap(nullptr, scopelink::kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(p, MAP_FAILED);
    static_cast<uint8_t*>(p)[scopelink::kVideoOffset] = 0x5A;
    munmap(p, scopelink::kSegmentSize);
  }
  ASSERT_EQ(card.Initialize(kGenericModePlayback, Code(1), kGenericFrameBuffer8Bit422, false), 0);
  // A removed mapping here would be the first segment, unlinked but still mapped by the card.
  Mappings m = MappingsOf(name_);
  EXPECT_EQ(m.live, 1);
  EXPECT_EQ(m.removed, 0);

  int fd = shm_open(("/" + name_).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), scopelink::kSegmentSize);
  void* p = mmap(nullptr, scopelink::kSegmentSize, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(p, MAP_FAILED);
  // New shared memory reads as zero, so finding the 0x5A again would mean that the old segment was
  // opened once more instead of being replaced.
  EXPECT_EQ(static_cast<const uint8_t*>(p)[scopelink::kVideoOffset], 0);
  munmap(p, scopelink::kSegmentSize);

  EXPECT_TRUE(card.CloseCard());
  EXPECT_FALSE(card.HasScopeLink());
  EXPECT_FALSE(NameExists(name_));
  EXPECT_EQ(MappingsOf(name_).live + MappingsOf(name_).removed, 0);
}

TEST_F(CardTest, ASegmentThatCannotBeMadeLeavesTheCardWithoutScopeLink) {
  // The 300 extra characters exceed the 255 bytes Linux allows for a file name, so creating the
  // segment must fail.
  const std::string tooLong = name_ + std::string(300, 'x');
  SetOpenIOScopeLinkName(tooLong.c_str());
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  // The call still succeeds, with the record filled and all four notifications sent. The missing
  // segment shows only in HasScopeLink, and the host's log stays empty.
  EXPECT_EQ(card.Initialize(kGenericModePlayback, Code(3), kGenericFrameBuffer8Bit422, false), 0);
  EXPECT_FALSE(card.HasScopeLink());
  EXPECT_EQ(card.GetVideoRecord().width, 1920u);
  EXPECT_EQ(sink_->Codes().size(), 4u);
  EXPECT_TRUE(hostLog_->Messages().empty());
  EXPECT_TRUE(hostLog_->Errors().empty());
}

TEST_F(CardTest, AResetKeepsTheFormatTheHostSet) {
  CSampleCard& card = MakeCard();
  ASSERT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  // Neither the format nor the mode is the one a new card starts with, so a reset that fell back
  // to the defaults would show.
  ASSERT_EQ(card.Initialize(kGenericModeCapture, Code(48), kGenericFrameBuffer10Bit422, false), 0);
  sink_->Clear();
  EXPECT_TRUE(card.ResetCard());
  GenericVideoFormat format{};
  GenericFrameBufferFormat fbf{};
  card.GetCurrentFormat(&format, &fbf, nullptr);
  EXPECT_EQ(format, 48u);
  EXPECT_EQ(fbf, kGenericFrameBuffer10Bit422);
  EXPECT_EQ(card.GetVideoRecord().width, 1280u);
  // The 0x3003 in second and fourth place shows that the capture mode was kept along with the
  // format.
  EXPECT_EQ(sink_->Codes(), (std::vector<acfUInt32>{0x3001, 0x3003, 0x3001, 0x3003}));
  EXPECT_TRUE(card.HasScopeLink());

  // Releasing removes the segment and acquiring makes one again; the format's record is in place
  // afterwards, so the host need not call Initialize again.
  EXPECT_TRUE(card.ReleaseHardware());
  EXPECT_FALSE(card.HasScopeLink());
  EXPECT_TRUE(card.AquireHardware());
  EXPECT_TRUE(card.HasScopeLink());
  EXPECT_EQ(card.GetVideoRecord().width, 1280u);
}

TEST_F(CardTest, ResourceCreationStopsAtTheFirstFailure) {
  // The third lock fails: the constructor goes on, and what came after it is missing.
  HWcommon_testing::FailCreation(ObjectKind::Lock, 2, ACF_E_OUTOFMEMORY);
  CSampleCard& card = MakeCard();
  Pooled<CGenericVideoBuffer> video;
  Pooled<CGenericAncillaryDataBuffer> ancillary;
  // The two locks made before the failure are enough for the video playback queue, while both
  // ancillary queues are unusable until the missing parts are made.
  EXPECT_TRUE(card.QueueBufferForVideoPlayback(video.get()));
  EXPECT_FALSE(card.QueueBufferForAncillaryDataPlayback(ancillary.get()));
  EXPECT_FALSE(card.QueueBufferForAncillaryDataCapture(ancillary.get()));
  acfUInt32 left = 9;
  EXPECT_EQ(card.GetBufferFromAncillaryDataPlaybackQueue(&left), nullptr);
  // The count is written even when there is no queue to take from, so a caller does not read a
  // stale number.
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(host_->Factory().Created(ACFCompID_NotifyParams_TOFCallback), 0u);
  EXPECT_EQ(hostLog_->Errors().size(), 1u);  // the framework reported its failure

  // A second call makes what is missing.
  EXPECT_EQ(card.CreateHWResources(host_.get()), ACF_OK);
  EXPECT_TRUE(card.QueueBufferForAncillaryDataPlayback(ancillary.get()));
  EXPECT_EQ(host_->Factory().Created(ACFCompID_NotifyParams_TOFCallback), 1u);

  struct Case {
    ObjectKind kind;
  } kinds[] = {{ObjectKind::Event}, {ObjectKind::Timer}};
  // A failed event or timer also ends the creation before the parameter object is asked for, so
  // the count stays at the 1 reached above.
  for (const Case& c : kinds) {
    HWcommon_testing::FailCreation(c.kind, 0, ACF_E_FAIL);
    CSampleCard other(errorLog_, host_.get());
    EXPECT_EQ(host_->Factory().Created(ACFCompID_NotifyParams_TOFCallback), 1u);
  }
}

TEST_F(CardTest, ResourceCreationReturnsTheHostsFailures) {
  CSampleCard& card = MakeCard();
  EXPECT_EQ(card.CreateHWResources(nullptr), HWSDK_E_NULLPOINTER);

  host_->Factory().Refuse(ACFCompID_NotifyParams_TOFCallback, ACF_E_OUTOFMEMORY);
  EXPECT_EQ(card.CreateHWResources(host_.get()), ACF_E_OUTOFMEMORY);
  // Lifts the refusal, or the calls below would fail for the wrong reason.
  host_->Factory().Refuse(ACFCompID_NotifyParams_TOFCallback, ACF_OK);

  // Another host replaces the first one.
  auto other = Make<FakeHost>();
  EXPECT_EQ(card.CreateHWResources(other.get()), ACF_OK);
  // The card's reference has moved: the new host has the test's and the card's, the old one just
  // the fixture's.
  EXPECT_EQ(other->RefCount(), 2u);
  EXPECT_EQ(host_->RefCount(), 1u);
  EXPECT_EQ(other->Factory().Created(ACFCompID_NotifyParams_TOFCallback), 1u);

  // This host offers no component factory. Once the card is gone both counts must be back at 1, so
  // the failed call may not leave a reference behind.
  auto noFactory = Make<FakeHost>();
  noFactory->Answer(IID_IACFComponentFactory, nullptr);
  EXPECT_EQ(card.CreateHWResources(noFactory.get()), ACF_E_NOINTERFACE);
  card_.reset();
  EXPECT_EQ(noFactory->RefCount(), 1u);
  EXPECT_EQ(other->RefCount(), 1u);
}

TEST_F(CardTest, ACardWithoutHostStillAnswers) {
  // Built by hand because MakeCard passes the fixture's host. Queueing is refused on such a card,
  // but formats, the segment and cleaning work without a host.
  card_ = std::make_unique<CSampleCard>(errorLog_, nullptr);
  Pooled<CGenericVideoBuffer> video;
  EXPECT_FALSE(card_->QueueBufferForVideoPlayback(video.get()));
  EXPECT_EQ(card_->GetNumOfFormatSupported(), 82u);
  EXPECT_EQ(card_->Initialize(kGenericModePlayback, Code(1), kGenericFrameBuffer8Bit422, false), 0);
  EXPECT_TRUE(card_->HasScopeLink());
  EXPECT_TRUE(card_->CleanQueues());
}

TEST_F(CardTest, KeepsOneCountedNotificationSink) {
  CSampleCard& card = MakeCard();
  auto second = Make<FakeNotificationSink>();
  EXPECT_EQ(card.SetNotificationCallback(nullptr), HWSDK_E_NULLPOINTER);
  EXPECT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  // Setting the same sink again must keep the count at 2, the fixture's reference and the card's.
  // An extra one would outlive the card.
  EXPECT_EQ(card.SetNotificationCallback(sink_.get()), 0);
  EXPECT_EQ(sink_->RefCount(), 2u);
  EXPECT_EQ(card.SetNotificationCallback(second.get()), 0);
  EXPECT_EQ(sink_->RefCount(), 1u);
  EXPECT_EQ(second->RefCount(), 2u);
  card_.reset();
  EXPECT_EQ(second->RefCount(), 1u);
}

TEST_F(CardTest, QueuesHandOutTheirBuffersOldestFirst) {
  CSampleCard& card = MakeCard();
  Pooled<CGenericVideoBuffer> a, b, c;
  EXPECT_FALSE(card.QueueBufferForVideoPlayback(nullptr));
  for (auto* w : {a.get(), b.get(), c.get()}) ASSERT_TRUE(card.QueueBufferForVideoPlayback(w));
  EXPECT_EQ(a->RefCount(), 2u);  // the queue's reference

  acfUInt32 left = 99;
  for (auto* expected : {a.get(), b.get(), c.get()}) {
    // Taking a buffer hands the queue's reference to the caller, who has to release it. That is
    // why the count of the first wrapper is back at 1 below.
    CGenericVideoBuffer* taken = card.GetBufferFromVideoPlaybackQueue(&left);
    EXPECT_EQ(taken, expected);
    taken->Release();
  }
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(card.GetBufferFromVideoPlaybackQueue(&left), nullptr);
  // The count is optional.
  EXPECT_EQ(card.GetBufferFromVideoPlaybackQueue(nullptr), nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(a->RefCount(), 1u);

  // Capture and playback have separate ancillary lists, so the buffer must not turn up on the
  // playback side.
  Pooled<CGenericAncillaryDataBuffer> x;
  ASSERT_TRUE(card.QueueBufferForAncillaryDataCapture(x.get()));
  EXPECT_EQ(card.GetBufferFromAncillaryDataPlaybackQueue(&left), nullptr);
  CGenericAncillaryDataBuffer* taken = card.GetBufferFromAncillaryDataCaptureQueue(&left);
  EXPECT_EQ(taken, x.get());
  taken->Release();
}

TEST_F(CardTest, CaptureBuffersBelowTheMinimumSizeAreRefused) {
  CSampleCard& card = MakeCard();
  // The limit itself is accepted and one byte less is refused. The size that counts is the host's
  // when a buffer is attached and answers, otherwise the recorded one.
  struct Case {
    bool host;
    acfUInt32 hostSize, recordedSize;
    bool failSize, queued;
  } cases[] = {
      {true, 1428479, 0, false, false},
      {true, 1428480, 0, false, true},
      {true, 0x7FFFFFFF, 0, false, true},
      {false, 0, 1428479, false, false},
      {false, 0, 1428480, false, true},
      {true, 1428479, 1428480, true, true},  // the host cannot tell: the recorded size counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hostSize) + "/" + std::to_string(c.recordedSize));
    // Holds no bytes at all: only the reported size is looked at, so even the row with 0x7FFFFFFF
    // needs no memory.
    auto host = Make<FakeVideoBuffer>(0);
    host->SetReportedSize(c.hostSize);
    host->FailQueries(false, c.failSize, false);
    Pooled<CGenericVideoBuffer> w;
    w->SetRecordedData(nullptr, c.recordedSize, 0);
    if (c.host) w->Attach(host.get());
    EXPECT_EQ(card.QueueBufferForVideoCapture(w.get()), c.queued);
    EXPECT_EQ(w->RefCount(), c.queued ? 2u : 1u);
    // Drops the queue's reference before the wrapper and its host buffer go out of scope, and
    // leaves an empty list for the next row.
    card.CleanCaptureVideoQueue();
  }
  EXPECT_FALSE(card.QueueBufferForVideoCapture(nullptr));
}

TEST_F(CardTest, CleaningCompletesEveryQueuedBufferAndTheCaptureFormCleansPlaybackToo) {
  CSampleCard& card = MakeCard();
  std::vector<Ref<FakeVideoBuffer>> hosts;
  std::vector<std::unique_ptr<Pooled<CGenericVideoBuffer>>> wrappers;
  // Queues a new host buffer with its wrapper. Both vectors grow together, so an index names a
  // pair and back() the newest one. The buffer has the minimum capture size so that either list
  // accepts it.
  auto queue = [&](bool capture) {
    hosts.push_back(Make<FakeVideoBuffer>(CSampleCard::kMinimumCaptureSize));
    wrappers.push_back(std::make_unique<Pooled<CGenericVideoBuffer>>());
    CGenericVideoBuffer* w = wrappers.back()->get();
    w->Attach(hosts.back().get());
    w->SetInUse(true);
    return capture ? card.QueueBufferForVideoCapture(w) : card.QueueBufferForVideoPlayback(w);
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue(false));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(queue(true));

  card.CleanCaptureVideoQueue();
  acfUInt32 left = 9;
  EXPECT_EQ(card.GetBufferFromVideoPlaybackQueue(&left), nullptr);
  EXPECT_EQ(card.GetBufferFromVideoCaptureQueue(&left), nullptr);
  for (size_t i = 0; i < hosts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hosts[i]->Calls(),
              (std::vector<BufferCall>{{BufferCall::kProgress, 100, 0, 0}, {BufferCall::kState, 3, 0, 0}}));
    EXPECT_EQ(hosts[i]->RefCount(), 1u);
    // Only the reference held by Pooled is left; the list has given up its own.
    EXPECT_EQ((*wrappers[i])->RefCount(), 1u);
    EXPECT_FALSE((*wrappers[i])->IsInUse());
  }

  // The playback form leaves the capture list alone.
  ASSERT_TRUE(queue(true));
  card.CleanPlaybackVideoQueue();
  EXPECT_EQ(hosts.back()->Completions(), 0u);
  // CleanQueues takes all four lists; so does the card's end for what is left.
  Pooled<CGenericAncillaryDataBuffer> ancillary;
  auto ancillaryHost = Make<FakeAncillaryBuffer>(4);
  ancillary->Attach(ancillaryHost.get());
  ASSERT_TRUE(card.QueueBufferForAncillaryDataPlayback(ancillary.get()));
  EXPECT_TRUE(card.CleanQueues());
  EXPECT_EQ(hosts.back()->Completions(), 1u);
  EXPECT_EQ(ancillaryHost->Completions(), 1u);

  ASSERT_TRUE(queue(false));
  card_.reset();
  EXPECT_EQ(hosts.back()->Completions(), 1u);
  EXPECT_EQ((*wrappers.back())->RefCount(), 1u);
}

TEST_F(CardTest, HostThreadsQueueWhileAnotherThreadTakes) {
  CSampleCard& card = MakeCard();
  constexpr int kThreads = 4, kEach = 250;
  std::vector<Ref<FakeVideoBuffer>> hosts;
  std::vector<CGenericVideoBuffer*> wrappers;
  for (int i = 0; i < kThreads * kEach; ++i) {
    hosts.push_back(Make<FakeVideoBuffer>(8));
    wrappers.push_back(new CGenericVideoBuffer());
    wrappers.back()->Attach(hosts.back().get());
  }
  std::atomic<int> producersLeft{kThreads};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      // Each producer has its own slice, so no wrapper is queued twice: thread 2, for instance,
      // queues numbers 500 to 749.
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(card.QueueBufferForVideoPlayback(wrappers[t * kEach + i]));
      // Counted down only after the last buffer of the slice is queued; the taking loop relies on
      // this order to know when an empty list is final.
      --producersLeft;
    });
  }
  int taken = 0;
  for (;;) {
    // Read before the take: an empty list after the producers ended stays empty.
    const bool producersDone = producersLeft == 0;
    if (CGenericVideoBuffer* w = card.GetBufferFromVideoPlaybackQueue(nullptr)) {
      w->NotifyDone();
      // Gives back the queue's reference only. The one from new stays until the last loop, where
      // Release must therefore return 0.
      w->Release();
      ++taken;
    } else if (producersDone) {
      break;
    }
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(taken, kThreads * kEach);
  for (int i = 0; i < kThreads * kEach; ++i) {
    EXPECT_EQ(hosts[i]->Completions(), 1u);
    EXPECT_EQ(wrappers[i]->Release(), 0u);
  }
}

TEST_F(CardTest, AncillarySlotsAreCheckedByNumber) {
  CSampleCard& card = MakeCard();
  EXPECT_EQ(card.GetAncillaryDataSupportedSlotCount(), 4u);
  EXPECT_EQ(card.SetAncillaryDataSlotParameters(0, {true, 9, 10}), 0);
  EXPECT_EQ(card.SetAncillaryDataSlotParameters(3, {false, 0, 0}), 0);
  // Slots 0 to 3 return 0. Number 4 is the first past the end, and 0xFFFFFFFF would pass as -1 in
  // a signed comparison; both must return 1.
  EXPECT_EQ(card.SetAncillaryDataSlotParameters(4, {true, 0, 0}), 1);
  EXPECT_EQ(card.SetAncillaryDataSlotParameters(0xFFFFFFFF, {true, 0, 0}), 1);
}

TEST_F(CardTest, ParsingAnAncillaryBufferLogsOneLinePerPacket) {
  CSampleCard& card = MakeCard();
  const std::string line61 = "Sample Plugin received XADP packet. DID = 0x61, SDID = 0x1\n";
  // In these rows a packet is 0xFF, two zero bytes, DID, SDID, a data count, the data and one
  // closing byte, so the next one begins 7 + count bytes further on. In the first row the count is
  // 2, and the second packet starts at index 9.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    acfUInt32 offset;
    std::string text;
  } cases[] = {
      {"two packets",
       {0xFF, 0, 0, 0x61, 0x01, 2, 0xAA, 0xBB, 0xCC, 0xFF, 0, 0, 0x41, 0x05, 0, 0xDD},
       0,
       line61 + "Sample Plugin received XADP packet. DID = 0x41, SDID = 0x5\n"},
      {"stops at a byte other than 0xFF",
       {0xFF, 0, 0, 0x61, 0x01, 0, 0x00, 0x00, 0xFF, 0, 0, 0x62, 2, 0, 0},
       0,
       line61},
      {"the data of the last packet runs past the end", {0xFF, 0, 0, 0x61, 0x01, 16, 0xAA}, 0, line61},
      {"a header cut short", {0xFF, 0, 0, 0x61, 0x01}, 0, ""},
      {"no packet", {0x00, 0xFF, 0, 0, 0x61, 0x01, 0, 0}, 0, ""},
      {"the host's offset",
       {0x00, 0x00, 0xFF, 0, 0, 0x62, 0x02, 0, 0xEE},
       2,
       "Sample Plugin received XADP packet. DID = 0x62, SDID = 0x2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostLog_->Clear();
    auto host = Make<FakeAncillaryBuffer>();
    host->SetBytes(c.bytes);  // exactly as long as reported: the sanitizer sees any read past it
    host->SetOffset(c.offset);
    // The size is counted from the offset. The last row has 9 bytes and offset 2, which leaves 7:
    // one whole packet without data.
    host->SetReportedSize(static_cast<acfUInt32>(c.bytes.size() - c.offset));
    Pooled<CGenericAncillaryDataBuffer> w;
    w->Attach(host.get());
    card.ParseAncillaryDataBuffer(w.get());
    // The lines of all packets in a buffer arrive as a single message, and a buffer without a
    // packet still gives one empty message.
    EXPECT_EQ(hostLog_->Messages(), std::vector<std::string>{c.text});
  }

  // Without data the (empty) text is logged all the same; without a buffer nothing is.
  hostLog_->Clear();
  Pooled<CGenericAncillaryDataBuffer> empty;
  card.ParseAncillaryDataBuffer(empty.get());
  card.ParseAncillaryDataBuffer(nullptr);
  EXPECT_EQ(hostLog_->Messages(), std::vector<std::string>{""});
}

}  // namespace

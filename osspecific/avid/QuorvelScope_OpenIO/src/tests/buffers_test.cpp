/*
 * Tests the reference-counted wrappers that carry a host buffer through the card. Fake host
 * buffers record the calls made on them and show their reference count, so a test attaches one,
 * completes or releases the wrapper, and compares what the host saw. The first tests cover
 * completion and the last release, the next two the data queries with and without an answer from
 * the host, and the last one runs completions and releases from four threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "card_fixture.h"

using namespace openio_test;
using HWSDK::kBufferStateDone;

namespace {

// What a host buffer records for one completion, in this order. Comparing the whole list also
// catches a second completion, which would add entries.
const std::vector<BufferCall> kCompleted = {{BufferCall::kProgress, 100, 0, 0},
                                            {BufferCall::kState, 3, 0, 0}};

TEST(Wrappers, NotifyDoneHandsTheHostBufferBackOnce) {
  auto host = Make<FakeVideoBuffer>(64);
  auto ancillaryHost = Make<FakeAncillaryBuffer>(8);
  Pooled<CGenericVideoBuffer> video;
  Pooled<CGenericAncillaryDataBuffer> ancillary;
  video->Attach(host.get());
  ancillary->Attach(ancillaryHost.get());
  video->SetInUse(true);
  ancillary->SetInUse(true);
  // One reference is the test's own, the other was taken by Attach.
  EXPECT_EQ(host->RefCount(), 2u);

  video->NotifyDone();
  ancillary->NotifyDone();
  EXPECT_EQ(host->Calls(), kCompleted);
  EXPECT_EQ(ancillaryHost->Calls(), kCompleted);
  EXPECT_EQ(host->RefCount(), 1u);
  EXPECT_EQ(ancillaryHost->RefCount(), 1u);
  EXPECT_EQ(video->GetHostBuffer(), nullptr);
  EXPECT_FALSE(video->IsInUse());
  EXPECT_FALSE(ancillary->IsInUse());

  // Nothing is attached any more: a second completion only clears the flag.
  video->SetInUse(true);
  video->NotifyDone();
  EXPECT_EQ(host->Calls().size(), 2u);
  EXPECT_FALSE(video->IsInUse());
}

TEST(Wrappers, TheLastReleaseCompletesAnAttachedBufferAndFreesTheWrapper) {
  auto host = Make<FakeVideoBuffer>(64);
  // A raw pointer instead of Pooled, because the test makes the last release itself and Pooled
  // would release once more.
  auto* wrapper = new CGenericVideoBuffer();
  wrapper->Attach(host.get());
  EXPECT_EQ(wrapper->AddRef(), 2u);
  EXPECT_EQ(wrapper->Release(), 1u);
  EXPECT_TRUE(host->Calls().empty());
  EXPECT_EQ(wrapper->Release(), 0u);  // the sanitizer reports the wrapper if it stays
  EXPECT_EQ(host->Calls(), kCompleted);
  EXPECT_EQ(host->RefCount(), 1u);

  // Without a host buffer the last release only frees.
  auto* empty = new CGenericAncillaryDataBuffer();
  EXPECT_EQ(empty->Release(), 0u);
}

TEST(Wrappers, TheVideoWrapperFallsBackToItsRecordedDataPerQuery) {
  uint8_t recorded[16] = {};
  auto host = Make<FakeVideoBuffer>(100);
  host->SetOffset(10);
  uint8_t* hostData = host->Bytes().data();
  // Pointer, size and offset fall back separately. When only the pointer query fails, the host's
  // offset 10 is applied to the recorded block; when only the offset query fails, the recorded
  // offset 3 is applied to the host's pointer.
  struct Case {
    bool attach, failPointer, failSize, failOffset;
    uint8_t* data;
    acfUInt32 size;
  } cases[] = {
      {true, false, false, false, hostData + 10, 100}, {true, true, false, false, recorded + 10, 100},
      {true, false, true, false, hostData + 10, 16},   {true, false, false, true, hostData + 3, 100},
      {false, false, false, false, recorded + 3, 16},
  };
  for (const Case& c : cases) {
    Pooled<CGenericVideoBuffer> wrapper;
    wrapper->SetRecordedData(recorded, 16, 3);
    if (c.attach) wrapper->Attach(host.get());
    host->FailQueries(c.failPointer, c.failSize, c.failOffset);
    EXPECT_EQ(wrapper->GetData(), c.data);
    EXPECT_EQ(wrapper->GetDataSize(), c.size);
  }
  host->FailQueries(false, false, false);

  Pooled<CGenericVideoBuffer> none;
  EXPECT_EQ(none->GetData(), nullptr);
  EXPECT_EQ(none->GetDataSize(), 0u);
  none->SetRecordedData(recorded, 16, 3);
  none->Reset();
  EXPECT_EQ(none->GetData(), nullptr);
}

TEST(Wrappers, TheAncillaryWrapperGivesDataOnlyWhenTheHostAnswers) {
  auto host = Make<FakeAncillaryBuffer>(20);
  host->SetOffset(4);
  Pooled<CGenericAncillaryDataBuffer> wrapper;
  EXPECT_EQ(wrapper->GetData(), nullptr);
  EXPECT_EQ(wrapper->GetDataSize(), 0u);
  wrapper->Attach(host.get());
  EXPECT_EQ(wrapper->GetData(), host->Bytes().data() + 4);
  EXPECT_EQ(wrapper->GetDataSize(), 20u);
  host->FailQueries(true, false, false);
  EXPECT_EQ(wrapper->GetData(), nullptr);
  // The flags stand for pointer, size and offset. Unlike the video wrapper, this one gives null
  // when the offset is not answered.
  host->FailQueries(false, false, true);
  EXPECT_EQ(wrapper->GetData(), nullptr);
  host->FailQueries(false, true, false);
  EXPECT_EQ(wrapper->GetDataSize(), 0u);
}

// Host threads and the top-of-frame thread both complete and release wrappers; each host
// buffer must come back exactly once and each wrapper be freed exactly once.
TEST(Wrappers, RacingCompletionsAndReleasesLoseNothing) {
  constexpr int kBuffers = 300;
  std::vector<Ref<FakeVideoBuffer>> hosts;
  std::vector<CGenericVideoBuffer*> wrappers;
  for (int i = 0; i < kBuffers; ++i) {
    hosts.push_back(Make<FakeVideoBuffer>(8));
    wrappers.push_back(new CGenericVideoBuffer());
    wrappers.back()->Attach(hosts.back().get());
    wrappers.back()->SetInUse(true);
    for (int r = 0; r < 4; ++r) wrappers.back()->AddRef();  // 5 references in all
  }
  // Holds the threads back until all four exist, so that their loops overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (CGenericVideoBuffer* w : wrappers) {
        // Each thread ends one reference down, so 5 - 4 = 1 is left and no wrapper is freed while
        // another thread still walks the list.
        w->NotifyDone();
        w->AddRef();
        w->Release();
        w->Release();
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (int i = 0; i < kBuffers; ++i) {
    EXPECT_EQ(wrappers[i]->RefCount(), 1u);
    EXPECT_EQ(hosts[i]->Completions(), 1u);
    EXPECT_EQ(hosts[i]->RefCount(), 1u);
    wrappers[i]->Release();
  }
}

}  // namespace

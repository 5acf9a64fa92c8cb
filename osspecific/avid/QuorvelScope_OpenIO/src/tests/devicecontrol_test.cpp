// The device control: creation, its faces, streams, buffers and audio.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control_fixture.h"

using namespace openio_test;

namespace {

// Built on CardTest and not on ControlTest, because creating the control is itself under test. The
// three wrong families are one character shorter, one longer and different in the last character,
// so a comparison by prefix or by length alone would let one of them pass.
TEST_F(CardTest, AcquireWantsTheFamilyAndAllItsArguments) {
  auto own = Make<FakeHwInstance>(kFamily, "OpenIO_Vantry");
  struct Case {
    const char* what;
    const char* family;
    bool log, host, out;
    acfRESULT result;
    // Without a log there is nowhere to report to, so that row expects the error code alone.
    bool reported;
  } cases[] = {
      {"no log", kFamily, false, true, true, ACF_E_POINTER, false},
      {"no host", kFamily, true, false, true, ACF_E_POINTER, true},
      {"no out", kFamily, true, true, false, ACF_E_POINTER, true},
      {"a shorter family", "QuorvelOpenIOFamil", true, true, true, ACF_E_INVALIDARG, true},
      {"a longer family", "QuorvelOpenIOFamily2", true, true, true, ACF_E_INVALIDARG, true},
      {"another family", "QuorvelOpenIOFamilz", true, true, true, ACF_E_INVALIDARG, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostLog_->Clear();
    auto instance = Make<FakeHwInstance>(c.family, "OpenIO_Vantry");
    HWSDK::IHw_Control* control = nullptr;
    EXPECT_EQ(Generic_DeviceControl::AcquireDeviceControl(instance.get(), c.log ? hostLog_.get() : nullptr,
                                                          c.host ? host_.get() : nullptr,
                                                          c.out ? &control : nullptr),
              c.result);
    EXPECT_EQ(control, nullptr);
    // Each refusal is reported once, not again by a caller further up.
    EXPECT_EQ(hostLog_->Errors().size(), c.reported ? 1u : 0u);
  }

  HWSDK::IHw_Control* control = nullptr;
  ASSERT_EQ(Generic_DeviceControl::AcquireDeviceControl(own.get(), hostLog_.get(), host_.get(), &control), ACF_OK);
  ASSERT_NE(control, nullptr);
  IHw_Instance* instance = nullptr;
  ASSERT_EQ(control->GetHwInstance(&instance), ACF_OK);
  EXPECT_EQ(instance, own.get());
  // GetHwInstance hands out a counted reference. Without this release the count of 1 checked at
  // the end could not be reached.
  instance->Release();
  EXPECT_EQ(control->Release(), 0u);  // the caller's was the only reference
  // Back to the test's own reference, so the control gave up its hold on the instance when it
  // ended.
  EXPECT_EQ(own->RefCount(), 1u);
}

// Checks the identity rule of COM-style objects: whichever face a caller starts from, asking for
// IID_IACFUnknown must give the same pointer. Callers compare objects that way, so a face with an
// unknown of its own would look like a second object.
TEST_F(ControlTest, QueryInterfaceAnswersItsFacesAndTheHostsFactory) {
  void* unknown = nullptr;
  ASSERT_EQ(control_->QueryInterface(IID_IACFUnknown, &unknown), ACF_OK);
  for (const acfUID* iid : {&IID_IHw_Control, &IID_IHw_Sharing, &IID_IVideo_Stream, &IID_IAudio_Stream,
                            &IID_IHw_Capabilities, &IID_IHw_Check, &IID_IAncillary_Format, &IID_IAncillary_Stream,
                            &IID_ILTC_Input, &IID_ILTC_Output}) {
    IACFUnknown* face = nullptr;
    ASSERT_EQ(control_->QueryInterface(*iid, reinterpret_cast<void**>(&face)), ACF_OK);
    // Every face leads back to the one object.
    void* back = nullptr;
    ASSERT_EQ(face->QueryInterface(IID_IACFUnknown, &back), ACF_OK);
    EXPECT_EQ(back, unknown);
    static_cast<IACFUnknown*>(back)->Release();
    face->Release();
  }
  static_cast<IACFUnknown*>(unknown)->Release();

  // Any non-null value will do; it shows that a refused query sets the output to null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(control_->QueryInterface(IID_IPlugin_Setup, &out), ACF_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(control_->QueryInterface(IID_IACFUnknown, nullptr), ACF_E_POINTER);
  ASSERT_EQ(control_->QueryInterface(IID_IACFComponentFactory, &out), ACF_OK);
  // The factory is the host's own object and not a face of the control, so the identity rule does
  // not hold for it.
  EXPECT_EQ(out, &host_->Factory());
  static_cast<IACFUnknown*>(out)->Release();
  // A count of 2 right after this AddRef means that each reference taken by the queries above was
  // given back.
  EXPECT_EQ(control_->AddRef(), 2u);
  EXPECT_EQ(control_->Release(), 1u);
}

// The start is the later of the requested frame and the earliest one that can still be made. With
// the clock at 0 that is frame 2. After 20 ms only 33.37 - 20 = 13.37 ms of the frame are left,
// which is under 17.68 ms, so the start moves to 3. A request for 10 is kept, and a request for 1
// is raised to 2.
TEST_F(ControlTest, SyncStartPicksTheFirstTopOfFrameBothStreamsCanMake) {
  // At 29.97 a frame lasts 33.37 ms: half of it plus 1 ms is 17.68 ms.
  struct Case {
    const char* what;
    acfUInt64 advanceMs;
    acfUInt64 requested;
    acfUInt64 start;
  } cases[] = {
      {"a whole frame to go", 0, 0, 2},
      {"less than half a frame to go", 20, 0, 3},
      {"a later request", 0, 10, 10},
      {"an earlier request", 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh control: its card's reference tick is the clock's now.
    control_->Release();
    // The member is replaced, not a local one, so that TearDown releases the last control as
    // usual.
    control_ = new TestControl(instance_.get(), hostLog_.get(), host_.get());
    control_->AddRef();
    ASSERT_EQ(control_->LoadHardware(), ACF_OK);
    timer_->AdvanceMilliseconds(c.advanceMs);

    // Stream type 1 is audio and type 0 is video, as the card calls below show.
    ASSERT_EQ(control_->RegisterStreamForSyncStart(1, 0), ACF_OK);
    ASSERT_EQ(control_->RegisterStreamForSyncStart(0, 1), ACF_OK);
    // A value that no row expects, so an unwritten output is noticed.
    acfUInt64 start = 99;
    ASSERT_EQ(control_->SyncStartRegisteredStreams(c.requested, &start), ACF_OK);
    EXPECT_EQ(start, c.start);
    const std::string at = std::to_string(c.start);
    // Audio and video get the same frame number, which is what keeps them in step. No Initialize
    // appears, since the streams were not configured here.
    EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"StartAudio " + at, "Start " + at}));

    // Both streams started: a second call starts nothing and gives the same answer.
    Card().ClearCalls();
    ASSERT_EQ(control_->SyncStartRegisteredStreams(c.requested, &start), ACF_OK);
    EXPECT_EQ(start, c.start);
    EXPECT_TRUE(Card().Calls().empty());
  }
}

// Stopping takes two steps like starting: a stream is registered first and acted on afterwards.
// StopRegisteredStreams succeeds with nothing registered and leaves running streams alone.
TEST_F(ControlTest, StreamsStopOnceRegisteredForStopAndCanStartAgain) {
  ASSERT_EQ(control_->RegisterStreamForSyncStart(0, 1), ACF_OK);
  ASSERT_EQ(control_->RegisterStreamForSyncStart(1, 0), ACF_OK);
  acfUInt64 start = 0;
  ASSERT_EQ(control_->SyncStartRegisteredStreams(0, &start), ACF_OK);
  Card().ClearCalls();

  EXPECT_EQ(control_->StopRegisteredStreams(), ACF_OK);
  EXPECT_TRUE(Card().Calls().empty());  // nothing registered for stop yet
  ASSERT_EQ(control_->RegisterStreamForStop(0), ACF_OK);
  ASSERT_EQ(control_->RegisterStreamForStop(1), ACF_OK);
  EXPECT_EQ(control_->StopRegisteredStreams(), ACF_OK);
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Stop", "StopAudio"}));

  Card().ClearCalls();
  ASSERT_EQ(control_->RegisterStreamForSyncStart(0, 1), ACF_OK);
  ASSERT_EQ(control_->SyncStartRegisteredStreams(0, &start), ACF_OK);
  // Only video was registered again, so audio stays stopped. The clock has not moved, so the first
  // frame that can be made is 2 again.
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Start 2"}));
}

// The recording card answers 5 without running a thread. The control turns that non-zero result
// into ACF_E_FAIL and a start frame of 0. The final ConfigureStream proves the state, because it
// is refused while video runs.
TEST_F(ControlTest, AFailedCardStartIsReportedAndLeavesVideoStopped) {
  Card().startResult = 5;
  ASSERT_EQ(control_->RegisterStreamForSyncStart(0, 1), ACF_OK);
  acfUInt64 start = 99;
  EXPECT_EQ(control_->SyncStartRegisteredStreams(0, &start), ACF_E_FAIL);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_FAIL"}));
  // Video is not running: a new format can still be set up.
  EXPECT_EQ(control_->ConfigureStream(0, 1), ACF_OK);
}

// Stream types run from 0 to 3 and the modes for a synchronised start from 0 to 2, so each row
// goes wrong in one place. 0xFFFFFFFF covers a type that would be -1 if it were read as signed.
TEST_F(ControlTest, InvalidRegistrationsAreRefused) {
  struct Case {
    acfUInt32 type, mode;
  } starts[] = {{4, 1}, {0, 3}, {0xFFFFFFFF, 0}};
  for (const Case& c : starts) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.mode));
    EXPECT_EQ(control_->RegisterStreamForSyncStart(c.type, c.mode), ACF_E_INVALIDARG);
  }
  EXPECT_EQ(control_->RegisterStreamForStop(4), ACF_E_INVALIDARG);
  // Three refused starts and one refused stop, each reported once.
  EXPECT_EQ(Reports().size(), 4u);
  for (acfUInt32 type = 0; type < 4; ++type) {
    EXPECT_EQ(control_->RegisterStreamForSyncStart(type, 2), ACF_OK);
    EXPECT_TRUE(HWSDK_StreamIsValid(type));
  }
  EXPECT_FALSE(HWSDK_StreamIsValid(4));

  // A table of its own, so the registrations made on the control above don't count. A valid type
  // that was never requested gives a different error from a type out of range, and a stream counts
  // as stopped from the beginning.
  StreamConfigurations table;
  EXPECT_EQ(table.MarkAsStarting(0), ACF_E_UNEXPECTED);  // never requested
  EXPECT_EQ(table.MarkAsStarting(4), ACF_E_INVALIDARG);
  EXPECT_EQ(table.MarkAsStopped(4), ACF_E_INVALIDARG);
  EXPECT_TRUE(table.IsStopped(0));
}

// The steps build on each other: the format set in one step is what the next one compares against
// or replaces, so they can't be reordered. Recorded calls read as mode, format code and
// frame-buffer format, where 0 is 10-bit and 1 is 8-bit.
TEST_F(ControlTest, ConfigureStreamInitialisesTheCardOnceForEachFormat) {
  // No format from the host yet: the card gets code 22 with 8-bit frames.
  EXPECT_EQ(control_->ConfigureStream(0, 1), ACF_OK);
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Initialize 0 22 1"}));
  GenericVideoFormat format{};
  GenericFrameBufferFormat fb{};
  // Starts out true and is not checked; only the code and the frame-buffer format matter here.
  bool flag = true;
  Card().GetCurrentFormat(&format, &fb, &flag);
  EXPECT_EQ(format, 22u);
  EXPECT_EQ(fb, kGenericFrameBuffer8Bit422);

  // The same format again, or a stream other than video, or mode 0: nothing.
  Card().ClearCalls();
  EXPECT_EQ(control_->ConfigureStream(0, 1), ACF_OK);
  EXPECT_EQ(control_->ConfigureStream(1, 1), ACF_OK);
  EXPECT_EQ(control_->ConfigureStream(0, 0), ACF_OK);
  EXPECT_TRUE(Card().Calls().empty());

  // A host format: 1920 x 1080 interlaced 25 in 10 bits, asked for capture (mode 3).
  auto hostFormat = Make<FakeVideoFormat>();
  // No height is set, since the conversion to a code does not need one.
  hostFormat->Set(FakeVideoFormat::kWidth, 1920);
  hostFormat->Set(FakeVideoFormat::kScan, kHostScanInterlaced);
  hostFormat->Set(FakeVideoFormat::kRateCode, 25);
  hostFormat->Set(FakeVideoFormat::kPixelValue, kHostPixel10Bit);
  hostFormat->Set(FakeVideoFormat::kFormatKind, kHostFormatKindPicture);
  ASSERT_EQ(control_->SetOutputFormat(hostFormat.get()), ACF_OK);
  EXPECT_EQ(control_->ConfigureStream(0, 3), ACF_OK);
  // Interlaced 25 at 1920 is code 1, and 10 bits add 41, which gives 42. Stream mode 3 reaches the
  // card as mode 1, while stream modes 1 and 2 reach it as 0.
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Initialize 1 42 0"}));

  // While video runs the card keeps its format.
  ASSERT_EQ(control_->RegisterStreamForSyncStart(0, 1), ACF_OK);
  acfUInt64 start = 0;
  ASSERT_EQ(control_->SyncStartRegisteredStreams(0, &start), ACF_OK);
  Card().ClearCalls();
  // Setting a format is allowed while video runs; it only stores it. The refusal comes from
  // ConfigureStream, before the card is touched, as the empty list shows.
  ASSERT_EQ(control_->SetInputFormat(hostFormat.get()), ACF_OK);
  EXPECT_EQ(control_->ConfigureStream(0, 1), static_cast<acfRESULT>(0x80000009u));
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{}));

  // A format the card does not have is reported; the next initialisation falls back.
  ASSERT_EQ(control_->RegisterStreamForStop(0), ACF_OK);
  ASSERT_EQ(control_->StopRegisteredStreams(), ACF_OK);
  // Width 1000 has no format code.
  hostFormat->Set(FakeVideoFormat::kWidth, 1000);
  hostLog_->Clear();
  EXPECT_EQ(control_->SetOutputFormat(hostFormat.get()), ACF_E_UNEXPECTED);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_UNEXPECTED"}));
  Card().ClearCalls();
  // The refused format also displaced the 1920 one set earlier, so the card gets the default code
  // 22 and not 42.
  EXPECT_EQ(control_->ConfigureStream(0, 2), ACF_OK);
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Initialize 0 22 1"}));
}

// Each buffer sent takes a wrapper from a pool of 120. No card thread runs here, so no wrapper
// comes back during the loop and the 121st buffer must be refused.
TEST_F(ControlTest, ThePoolRefusesTheBufferPastOneHundredAndTwenty) {
  std::vector<Ref<FakeVideoBuffer>> sent;
  for (int i = 0; i < 120; ++i) {
    sent.push_back(Make<FakeVideoBuffer>(16));
    ASSERT_EQ(control_->SendVideoToPlayback(sent.back().get()), ACF_OK) << i;
  }
  EXPECT_TRUE(Reports().empty());
  auto refused = Make<FakeVideoBuffer>(16);
  EXPECT_EQ(control_->SendVideoToPlayback(refused.get()), ACF_E_OUTOFMEMORY);
  // One refusal gives two reports, because the failure is logged where the pool runs out and again
  // by the caller.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_OUTOFMEMORY", "Error Code: l_acfErr"}));
  // A refused buffer stays wholly the host's: it sees no state change and the control keeps no
  // reference, so the host may send it again.
  EXPECT_TRUE(refused->Calls().empty());
  EXPECT_EQ(refused->RefCount(), 1u);
  const std::vector<BufferCall> queued = {{BufferCall::kState, HWSDK::kBufferStateQueued, 0, 0}};
  EXPECT_EQ(sent.front()->Calls(), queued);

  // A reset of the queues hands every buffer back; the wrappers serve again.
  acfSInt32 status = 7;
  // Reset type 1 cleans the queues. Buffers that never played are still reported with full
  // progress and as done, so the host gets every one back and is not left waiting.
  ASSERT_EQ(control_->Reset(1, &status), ACF_OK);
  EXPECT_EQ(status, 0);
  const std::vector<BufferCall> done = {queued[0],
                                        {BufferCall::kProgress, 100, 0, 0},
                                        {BufferCall::kState, HWSDK::kBufferStateDone, 0, 0}};
  for (const auto& b : sent) {
    EXPECT_EQ(b->Calls(), done);
    EXPECT_EQ(b->RefCount(), 1u);
  }
  // The same buffer that was refused is accepted, which shows that the wrappers went back to the
  // pool.
  EXPECT_EQ(control_->SendVideoToPlayback(refused.get()), ACF_OK);
  EXPECT_EQ(control_->SendVideoToCapture(nullptr), ACF_E_UNEXPECTED);
}

// The card can only switch input monitoring on or off as a whole, so the control accepts gains
// that are 0 or 1 on the diagonal and 0 elsewhere. Each row starts from the state the row before
// it left, so their order matters.
TEST_F(ControlTest, TheMixerPassesAnInputOnlyToItsOwnOutput) {
  auto matrix = [](std::vector<std::pair<int, double>> cells) {
    std::vector<double> m(64, 0.0);
    for (const auto& cell : cells) m[cell.first] = cell.second;
    return m;
  };
  std::vector<double> identity(64, 0.0);
  // In an 8 by 8 matrix stored row by row, input i to output i is cell i * 8 + i = i * 9; channel
  // 2 is cell 18.
  for (int i = 0; i < 8; ++i) identity[i * 9] = 1.0;
  struct Case {
    const char* what;
    std::vector<double> gains;
    acfRESULT result;
    // The state after the call. A refused matrix must leave the former state as it was, hence true
    // in the two failing rows.
    bool monitoring;
    std::vector<std::string> calls;
  } cases[] = {
      {"identity", identity, ACF_OK, true, {"Monitoring on"}},
      {"identity again changes nothing", identity, ACF_OK, true, {}},
      {"0.5 on the diagonal", matrix({{9, 0.5}}), ACF_E_INVALIDARG, true, {}},
      {"1.0 off the diagonal", matrix({{0, 1.0}, {1, 1.0}}), ACF_E_INVALIDARG, true, {}},
      {"all zero", matrix({}), ACF_OK, false, {"Monitoring off"}},
      {"one input", matrix({{18, 1.0}}), ACF_OK, true, {"Monitoring on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Card().ClearCalls();
    EXPECT_EQ(control_->SetPassthroughMixerGains(c.gains.data(), 8, 8), c.result);
    EXPECT_EQ(Card().Calls(), c.calls);
    // Filled with 7.0 so that zeros in the answer must have been written.
    std::vector<double> got(64, 7.0);
    acfSInt64 latency = 7;
    ASSERT_EQ(control_->GetPassthroughMixer(got.data(), 8, 8, nullptr, nullptr, &latency), ACF_OK);
    // The answer is rebuilt from the monitoring state and is not a copy of the gains. After the
    // row with one input it therefore reads as the full identity.
    EXPECT_EQ(got, c.monitoring ? identity : matrix({}));
    EXPECT_EQ(latency, 0);
  }
  Card().ClearCalls();
  // Null gains count as all zero. The last row left monitoring on, so the card gets a call to turn
  // it off.
  EXPECT_EQ(control_->SetPassthroughMixerGains(nullptr, 8, 8), ACF_OK);
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Monitoring off"}));
}

// These answers are fixed and need neither a configured stream nor audio callbacks.
TEST_F(ControlTest, AudioQueriesAnswerForTheOneRateAndMuteIsNotSupported) {
  HWSDK::AudioSampleRate rate{};
  EXPECT_EQ(control_->GetCurrentOutputSampleRate(&rate), ACF_E_UNEXPECTED);
  EXPECT_EQ(control_->GetCurrentOutputSampleRate(nullptr), ACF_E_POINTER);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_UNEXPECTED", "Error Code: ACF_E_POINTER"}));
  acfUInt32 in = 0, out = 0;
  EXPECT_EQ(control_->GetCurrentNumInputChannels(&in), ACF_OK);
  EXPECT_EQ(control_->GetCurrentNumOutputChannels(&out), ACF_OK);
  EXPECT_EQ(in, 2u);
  EXPECT_EQ(out, 8u);
  acfDouble measured = 0;
  EXPECT_EQ(control_->GetMeasuredInputSampleRate(&measured), ACF_OK);
  EXPECT_EQ(measured, 48000.0);

  acfSInt32 mute = 5;
  EXPECT_EQ(control_->SetMasterMute(1), static_cast<acfRESULT>(0x80000001u));
  EXPECT_EQ(control_->GetMasterMute(&mute), static_cast<acfRESULT>(0x80000001u));
  EXPECT_EQ(control_->SetOutputMute(0, 1), static_cast<acfRESULT>(0x80000001u));
  EXPECT_EQ(control_->GetOutputMute(0, &mute), static_cast<acfRESULT>(0x80000001u));
  // The unsupported getters leave the caller's value alone, so a host must look at the result
  // before it uses the value.
  EXPECT_EQ(mute, 5);

  acfSInt32 playOut = 0, recordOut = 0;
  acfUInt32 playChannels = 0, recordChannels = 0;
  // Requested buffer sizes are raised, not refused: 5000 becomes 5120, which is 5 x 1024, and 3
  // becomes 1024. The host must use the sizes it gets back.
  ASSERT_EQ(control_->ConfigureAudioPlayRecordBuffers(5000, &playOut, 0, &playChannels, 3, &recordOut, 0,
                                                      &recordChannels, HWSDK::AudioSampleRate{}, 0),
            ACF_OK);
  EXPECT_EQ(playOut, 5120);
  EXPECT_EQ(recordOut, 1024);
  EXPECT_EQ(playChannels, 8u);
  EXPECT_EQ(recordChannels, 8u);

  acfUInt32 a = 9, c = 9, changes = 9;
  acfUInt64 b = 9, d = 9;
  ASSERT_EQ(control_->GetEventCounters(&a, &b, &c, &d, &changes), ACF_OK);
  // The counters start at 9 and are unsigned, so a single one left unwritten would keep the sum
  // from being 0.
  EXPECT_EQ(a + b + c + d + changes, 0u);
  acfSInt64 position = 9;
  ASSERT_EQ(control_->GetPosition(&position), ACF_OK);
  EXPECT_EQ(position, 0);
}

// One frame of interleaved samples for the callback: frames x 8 values.
std::vector<acfSInt32> Samples(acfUInt32 frames) {
  // 1602 frames give 12816 values. Counts in these tests are sample frames unless they are
  // multiplied by 8.
  return std::vector<acfSInt32>(static_cast<size_t>(frames) * 8, 0);
}

// Recorded samples are processed and metered before the host takes them, and played samples are
// metered and processed after the host has supplied them. Changing that order would hand the host
// unprocessed input or work on output that is not there yet.
TEST_F(ControlTest, TheAudioCallbackProcessesMetersAndTransfersInTheHostsOrder) {
  auto callbacks = Make<FakeAudioCallbacks>();
  callbacks->SetMeterValue(100);
  ASSERT_EQ(control_->InitializeCallbacks(callbacks.get()), ACF_OK);
  ASSERT_EQ(control_->StartPlayRecCallbacks(), ACF_OK);
  auto play = Samples(1602);
  auto record = Samples(1000);
  using Op = FakeAudioCallbacks::Op;

  // The host takes at most 700 play frames and 300 record frames in each transfer. Play is done
  // after 700 + 700 + 202, record after three times 300 and then 100, so the longer side asks for
  // four transfers.
  callbacks->SetChunks(700, 300);
  ASSERT_EQ(Generic_DeviceControl::AudioPlayRecCallback(control_, play.data(), 1602, record.data(), 1000, 0), 0);
  EXPECT_EQ(callbacks->Ops(), (std::vector<Op>{Op::kStart, Op::kProcessRecord, Op::kMeter, Op::kTransfer,
                                               Op::kTransfer, Op::kTransfer, Op::kTransfer, Op::kMeter,
                                               Op::kProcessPlay}));
  // The transfers move on by what the host took, 8 values a sample frame, until both are
  // done.
  struct Left {
    // Positions and counts in sample frames. In the last row play is finished, so its pointer
    // stands at the end of the buffer with a count of 0 while record still has 100 frames to go.
    size_t playAt, playCount, recordAt, recordCount;
  } expected[] = {{0, 1602, 0, 1000}, {700, 902, 300, 700}, {1400, 202, 600, 400}, {1602, 0, 900, 100}};
  const auto transfers = callbacks->Transfers();
  ASSERT_EQ(transfers.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(transfers[i].play, play.data() + expected[i].playAt * 8);
    EXPECT_EQ(transfers[i].playCount, expected[i].playCount);
    EXPECT_EQ(transfers[i].record, record.data() + expected[i].recordAt * 8);
    EXPECT_EQ(transfers[i].recordCount, expected[i].recordCount);
  }
  // Processing is told the number of values, 1000 x 8 = 8000, while metering is told the number of
  // frames. Record comes first in both lists.
  EXPECT_EQ(callbacks->Processed(), (std::vector<acfUInt32>{8000, 1602 * 8}));
  EXPECT_EQ(callbacks->Metered(), (std::vector<acfUInt32>{1000, 1602}));

  acfSInt32 in[8], out[8];
  ASSERT_EQ(control_->GetMeterValues(in, out), ACF_OK);
  for (int i = 0; i < 8; ++i) {
    // The fake meter answers 100 plus the channel number, so swapped or repeated channels would
    // show.
    EXPECT_EQ(in[i], 100 + i);
    EXPECT_EQ(out[i], 100 + i);
  }

  // A host that takes nothing ends the exchange after one transfer; the start
  // notification came only once.
  callbacks->Clear();
  callbacks->SetChunks(0, 0);
  // With no record buffer the record side is skipped altogether: no processing and no metering.
  // Ending after a transfer that moved nothing keeps the audio thread from looping forever.
  ASSERT_EQ(Generic_DeviceControl::AudioPlayRecCallback(control_, play.data(), 1602, nullptr, 0, 0), 0);
  EXPECT_EQ(callbacks->Ops(), (std::vector<Op>{Op::kTransfer, Op::kMeter, Op::kProcessPlay}));

  // Stopped callbacks: no transfer, the meters go to 0.
  ASSERT_EQ(control_->StopPlayRecCallbacks(), ACF_OK);
  // The callbacks remain set but are stopped, and the values from the last callback must not
  // linger on the host's display.
  ASSERT_EQ(control_->GetMeterValues(in, out), ACF_OK);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(in[i], 0);
    EXPECT_EQ(out[i], 0);
  }
  callbacks->Clear();
  ASSERT_EQ(Generic_DeviceControl::AudioPlayRecCallback(control_, play.data(), 1602, nullptr, 0, 0), 0);
  // The play side is still metered and processed after the stop; only the exchange with the host
  // is left out.
  EXPECT_EQ(callbacks->Ops(), (std::vector<Op>{Op::kMeter, Op::kProcessPlay}));
  EXPECT_EQ(control_->InitializeCallbacks(nullptr), ACF_OK);
}

// The callback runs its steps in order and ends at the first one that fails, passing that step's
// result on to its caller.
TEST_F(ControlTest, AudioCallbackFailuresAndFlagsReachTheHost) {
  auto callbacks = Make<FakeAudioCallbacks>();
  ASSERT_EQ(control_->InitializeCallbacks(callbacks.get()), ACF_OK);
  ASSERT_EQ(control_->StartPlayRecCallbacks(), ACF_OK);
  ASSERT_EQ(control_->SetNotificationCallback(sink_.get()), ACF_OK);
  auto play = Samples(800);
  using Op = FakeAudioCallbacks::Op;
  struct Case {
    Op failing;
    // The list ends with the failing step, which shows that nothing after it ran.
    std::vector<Op> ops;
  } cases[] = {
      {Op::kTransfer, {Op::kTransfer}},
      {Op::kMeter, {Op::kTransfer, Op::kMeter}},
      {Op::kProcessPlay, {Op::kTransfer, Op::kMeter, Op::kProcessPlay}},
  };
  // Uses up the start notification that comes only once, so the rows below don't have to list it.
  ASSERT_EQ(Generic_DeviceControl::AudioPlayRecCallback(control_, nullptr, 0, nullptr, 0, 0), 0);  // start
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    callbacks->Clear();
    hostLog_->Clear();
    callbacks->Fail(c.failing, ACF_E_FAIL);
    EXPECT_EQ(Generic_DeviceControl::AudioPlayRecCallback(control_, play.data(), 800, nullptr, 0, 0), ACF_E_FAIL);
    EXPECT_EQ(callbacks->Ops(), c.ops);
    // One report for each failing callback, whichever step it was.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: err"}));
    // The injected failure would otherwise stay set, and the next row would already stop at this
    // earlier step.
    callbacks->Fail(c.failing, ACF_OK);
  }

  sink_->Clear();
  // No samples at all, only flags. They reach the notification sink unchanged as one audio event,
  // separate from the audio callbacks.
  ASSERT_EQ(Generic_DeviceControl::AudioPlayRecCallback(control_, nullptr, 0, nullptr, 0, 0x21), 0);
  ASSERT_EQ(sink_->Calls().size(), 1u);
  EXPECT_EQ(sink_->Calls()[0].code, HWSDK::kNotifyAudioEvent);
  EXPECT_EQ(sink_->Calls()[0].value, 0x21u);
}

// Covers the small calls that mostly pass a request on to the card or give a fixed answer.
TEST_F(ControlTest, ControlOperationsReachTheCard) {
  auto* text = static_cast<IACFString*>(nullptr);
  ASSERT_EQ(control_->LockedToName(&text), ACF_OK);
  EXPECT_EQ(static_cast<FakeString*>(text)->Text(), "QuorvelScope Source");
  // The caller owns a reference to the returned string.
  text->Release();
  // A missing output gives ACF_E_INVALIDARG here, while the other queries in this test answer
  // ACF_E_POINTER.
  EXPECT_EQ(control_->LockedToName(nullptr), ACF_E_INVALIDARG);

  acfUInt32 frames = 0;
  EXPECT_EQ(control_->GetStartDelayInFrames(&frames), ACF_OK);
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(control_->GetStartDelayInFrames(nullptr), ACF_E_POINTER);

  // Type 1 only empties the queues; types 2 and 3 reset the card and then initialise it again,
  // since a reset alone would leave it without a format. Types 0 and 4 succeed without touching
  // it. The third and fourth rows depend on each other, so their order has to stay.
  struct Case {
    acfUInt32 type;
    std::vector<std::string> calls;
  } resets[] = {{0, {}},
                {1, {"CleanQueues"}},
                {2, {"ResetCard", "Initialize 0 11 0"}},
                // The first reset gave the card code 11's own 8-bit frames.
                {3, {"ResetCard", "Initialize 0 11 1"}},
                {4, {}}};
  for (const Case& c : resets) {
    SCOPED_TRACE(c.type);
    Card().ClearCalls();
    acfSInt32 status = 9;
    EXPECT_EQ(control_->Reset(c.type, &status), ACF_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Card().Calls(), c.calls);
  }
  EXPECT_EQ(control_->Reset(1, nullptr), ACF_E_POINTER);

  EXPECT_EQ(control_->SetNotificationCallback(nullptr), ACF_E_POINTER);
  acfUInt32 count = 9;
  EXPECT_EQ(control_->GetVideoUnderrunCount(&count), ACF_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(control_->GetVideoOverrunCount(nullptr), ACF_E_POINTER);
  // No thread runs: the wait fails.
  acfUInt64 time = 0;
  hostLog_->Clear();
  // Failing at once matters here: the manual clock stands still, so a real wait would have nothing
  // to end it.
  EXPECT_EQ(control_->WaitForNextTopOfFrame(&time), ACF_E_FAIL);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_FAIL"}));
}

// Host threads keep sending buffers while the card's thread plays and completes them: every
// buffer comes back exactly once and no reference is left behind.
TEST_F(ControlTest, BuffersSentFromManyThreadsAreEachCompletedOnce) {
  // Must be set before the start, because the recording card looks at it when Start is called.
  // Without the real thread no buffer would ever be played.
  Card().realThread = true;
  ASSERT_EQ(control_->SetNotificationCallback(sink_.get()), ACF_OK);
  ASSERT_EQ(control_->ConfigureStream(0, 1), ACF_OK);
  ASSERT_EQ(control_->RegisterStreamForSyncStart(0, 1), ACF_OK);
  acfUInt64 start = 0;
  ASSERT_EQ(control_->SyncStartRegisteredStreams(0, &start), ACF_OK);

  // Atomic because the test thread clears it while the mover reads it.
  std::atomic<bool> moving{true};
  std::thread mover([&] {
    while (moving) {
      // The card runs on the default code 22, where a frame lasts 33.37 ms, so each step of 34 ms
      // carries the clock past at least one top of frame. The short real sleep gives the card's
      // thread time to run.
      timer_->AdvanceMilliseconds(34);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  constexpr int kSenders = 4;
  // 4 x 150 = 600 buffers against a pool of 120, so the senders can only finish if wrappers are
  // reused while they send.
  constexpr int kEach = 150;
  std::vector<std::vector<Ref<FakeVideoBuffer>>> buffers(kSenders);
  // All buffers exist before a sender starts. The lists don't change after that, so the threads
  // can read them without a lock.
  for (auto& list : buffers) {
    for (int i = 0; i < kEach; ++i) list.push_back(Make<FakeVideoBuffer>(256));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    // The index is captured by value, as the loop changes s while the threads already run;
    // everything else outlives them and is shared by reference.
    senders.emplace_back([&, s] {
      for (auto& buffer : buffers[s]) {
        // A limit in real time, so that a card which stops playing makes the test fail and not
        // hang.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        acfRESULT result;
        // A full pool refuses; the host tries again once the card has played some.
        while ((result = control_->SendVideoToPlayback(buffer.get())) == ACF_E_OUTOFMEMORY &&
               std::chrono::steady_clock::now() < giveUp) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (result != ACF_OK) ++failures;
      }
    });
  }
  // After the joins each buffer has been accepted or counted as a failure, but accepted does not
  // yet mean played.
  for (auto& t : senders) t.join();
  EXPECT_EQ(failures, 0);

  // Adds up completions and not buffers, so a buffer completed twice could hide one that is
  // missing. The comparison of each buffer's calls at the end rules that out.
  auto completed = [&] {
    int n = 0;
    for (auto& list : buffers) {
      for (auto& b : list) n += static_cast<int>(b->Completions());
    }
    return n;
  };
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The mover has to keep going during this wait, since the last buffers are only played as the
  // clock advances.
  while (completed() < kSenders * kEach && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  moving = false;
  // The mover uses timer_, so it must have ended before the timer is destroyed on the next line.
  // The timer in turn goes before the stop, so that the card's thread can't be left sleeping on a
  // clock that no longer moves.
  mover.join();
  timer_.reset();
  ASSERT_EQ(control_->RegisterStreamForStop(0), ACF_OK);
  ASSERT_EQ(control_->StopRegisteredStreams(), ACF_OK);

  // The exact list catches a missing, repeated or misplaced notification. A buffer completed both
  // by the thread and by the stop would have more than three calls.
  const std::vector<BufferCall> once = {{BufferCall::kState, HWSDK::kBufferStateQueued, 0, 0},
                                        {BufferCall::kProgress, 100, 0, 0},
                                        {BufferCall::kState, HWSDK::kBufferStateDone, 0, 0}};
  for (auto& list : buffers) {
    for (auto& b : list) {
      EXPECT_EQ(b->Calls(), once);
      // Only the test's own reference is left, after the thread has stopped and can no longer hold
      // one.
      EXPECT_EQ(b->RefCount(), 1u);
    }
  }
}

}  // namespace

// The device control's capabilities, checks, sharing, ancillary data and LTC.
#include <string>
#include <vector>

#include "control_fixture.h"

using namespace openio_test;

namespace {

// Drives the capability queries from tables. The answer is preset to 77, so an expected 0 for an
// unanswered type proves that the call wrote the 0 itself.
TEST_F(ControlTest, CapabilityAnswersFollowTheirTables) {
  struct Case {
    acfSInt32 type;
    acfSInt32 answer;
    acfRESULT result;  // 1 answered, 0 not
  } booleans[] = {
      {0, 0, 0},  {1, 1, 1},  {2, 1, 1},  {3, 0, 1},  {4, 0, 1},  {5, 0, 1},  {6, 1, 1},   {7, 0, 0},
      {8, 0, 0},  {9, 1, 1},  {10, 0, 1}, {11, 1, 1}, {12, 0, 1}, {13, 0, 0}, {14, 1, 1},  {15, 0, 1},
      {16, 1, 1}, {17, 0, 0}, {18, 0, 0}, {19, 1, 1}, {20, 0, 0}, {-1, 0, 0}, {1000, 0, 0},
  };
  for (const Case& c : booleans) {
    SCOPED_TRACE(c.type);
    acfSInt32 answer = 77;
    EXPECT_EQ(control_->DetermineCapabilities(static_cast<HWSDK::CapabilitiesBooleanType>(c.type), &answer),
              c.result);
    EXPECT_EQ(answer, c.answer);
  }

  // Of these three only type 1 is answered, with 8; its neighbours 0 and 2 return 0 and still
  // overwrite the 77.
  const Case signedOnes[] = {{1, 8, 1}, {0, 0, 0}, {2, 0, 0}};
  for (const Case& c : signedOnes) {
    SCOPED_TRACE(c.type);
    acfSInt32 answer = 77;
    EXPECT_EQ(control_->DetermineCapabilities(static_cast<HWSDK::CapabilitiesSInt32Type>(c.type), &answer),
              c.result);
    EXPECT_EQ(answer, c.answer);
  }

  // Unsigned and text capabilities are never answered and write nothing.
  acfUInt32 unsignedAnswer = 77;
  // A made-up address as a marker: the test only compares it, to show that the call left the
  // output alone.
  IACFString* text = reinterpret_cast<IACFString*>(0x1);
  EXPECT_EQ(control_->DetermineCapabilities(static_cast<HWSDK::CapabilitiesUInt32Type>(1), &unsignedAnswer), 0);
  EXPECT_EQ(control_->DetermineCapabilities(static_cast<HWSDK::CapabilitiesStringType>(1), &text), 0);
  EXPECT_EQ(unsignedAnswer, 77u);
  EXPECT_EQ(text, reinterpret_cast<IACFString*>(0x1));
}

TEST_F(ControlTest, SystemCheckAndSharing) {
  auto status = static_cast<HWSDK::SystemStatus>(0);
  IACFString* message = reinterpret_cast<IACFString*>(0x1);
  EXPECT_EQ(control_->SystemCheck(&status, &message), ACF_OK);
  // The status started at 0, so this value came from the call, while the message marker must still
  // be in place.
  EXPECT_EQ(static_cast<acfSInt32>(status), 0x7FFFFFFF);
  EXPECT_EQ(message, reinterpret_cast<IACFString*>(0x1));
  EXPECT_EQ(control_->SystemCheck(nullptr, &message), ACF_E_POINTER);
  EXPECT_TRUE(hostLog_->Errors().empty());

  EXPECT_EQ(control_->CanHardwareBeShared(), ACF_OK);
  EXPECT_EQ(control_->AcquireHardware(), ACF_OK);
  // Releasing the hardware closes the card, and its segment goes with it.
  ASSERT_EQ(control_->ConfigureStream(0, 1), ACF_OK);
  // The segment has to be there first, or its absence after ReleaseHardware would prove nothing.
  ASSERT_TRUE(NameExists(name_));
  EXPECT_EQ(control_->ReleaseHardware(), ACF_OK);
  EXPECT_FALSE(NameExists(name_));
}

TEST_F(ControlTest, SlotParametersReachTheCardWhichTakesFourSlots) {
  acfUInt32 count = 0;
  ASSERT_EQ(control_->GetSupportedSlotCount(&count), ACF_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(control_->GetSupportedSlotCount(nullptr), ACF_E_INVALIDARG);

  // The 5 reaches the card as 1, which tells a conversion to a flag from a plain copy. The two
  // values behind it arrive unchanged.
  acfSInt32 enable = 5;
  acfUInt32 first = 9, second = 21;
  Card().ClearCalls();
  EXPECT_EQ(control_->SetSlotParameters(3, &enable, &first, &second), ACF_OK);
  EXPECT_EQ(Card().Calls(), (std::vector<std::string>{"Slot 3 1 9 21"}));

  hostLog_->Clear();
  // Out of range for a card with four slots; the error is returned and also reported to the host's
  // log, once.
  EXPECT_EQ(control_->SetSlotParameters(5, &enable, &first, &second), ACF_E_OUT_OF_RANGE);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_OUT_OF_RANGE"}));
  // Each pointer is null in turn. The log was compared before these calls, so only their return
  // values are checked.
  EXPECT_EQ(control_->SetSlotParameters(0, nullptr, &first, &second), ACF_E_INVALIDARG);
  EXPECT_EQ(control_->SetSlotParameters(0, &enable, nullptr, &second), ACF_E_INVALIDARG);
  EXPECT_EQ(control_->SetSlotParameters(0, &enable, &first, nullptr), ACF_E_INVALIDARG);
}

TEST_F(ControlTest, AncillaryBuffersArePooledUpToOneHundredAndTwenty) {
  // The card is not running: every buffer sent stays queued, its wrapper taken.
  std::vector<Ref<FakeAncillaryBuffer>> held;
  for (int i = 0; i < 120; ++i) {
    held.push_back(Make<FakeAncillaryBuffer>(16));
    ASSERT_EQ(control_->SendDataToPlayback(held.back().get()), ACF_OK) << i;
  }
  // Queueing reports state 2 and nothing else; a completion may not show up while the buffer
  // waits.
  EXPECT_EQ(held[0]->Calls(), (std::vector<BufferCall>{{BufferCall::kState, 2, 0, 0}}));

  // The 121st buffer finds no free wrapper. Capture is refused as well although only playback
  // buffers were sent, so both directions share the limit. Playback leaves two reports, capture
  // one. The refused buffer sees no call and keeps its single reference.
  auto extra = Make<FakeAncillaryBuffer>(16);
  hostLog_->Clear();
  EXPECT_EQ(control_->SendDataToPlayback(extra.get()), ACF_E_OUTOFMEMORY);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_OUTOFMEMORY", "Error Code: l_acfErr"}));
  hostLog_->Clear();
  EXPECT_EQ(control_->SendDataToCapture(extra.get()), ACF_E_OUTOFMEMORY);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_OUTOFMEMORY"}));
  EXPECT_TRUE(extra->Calls().empty());
  EXPECT_EQ(extra->RefCount(), 1u);

  // Cleaning the queues hands every buffer back once and frees the wrappers.
  acfSInt32 status = -1;
  ASSERT_EQ(control_->Reset(1, &status), ACF_OK);
  for (const auto& b : held) EXPECT_EQ(b->Completions(), 1u);
  // The buffer refused above is accepted now, because the reset made wrappers available again.
  EXPECT_EQ(control_->SendDataToCapture(extra.get()), ACF_OK);

  hostLog_->Clear();
  EXPECT_EQ(control_->SendDataToPlayback(nullptr), ACF_E_UNEXPECTED);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_UNEXPECTED"}));
}

TEST_F(ControlTest, LTCGoesToTheCard) {
  acfUInt64 clockMs = 0, second = 0;
  acfUInt32 third = 0;
  // 99 lies outside the range of every time field, so the bounds below hold only if the call wrote
  // all four.
  acfUInt16 h = 99, m = 99, s = 99, f = 99;
  acfUInt8 flags = 0;
  acfSInt32 a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(control_->GetLTC(&clockMs, &second, &third, &h, &m, &s, &f, &flags, &a, &b, &c, &d), ACF_OK);
  EXPECT_LT(h, 24);
  EXPECT_LT(m, 60);
  EXPECT_LT(s, 60);
  EXPECT_LT(f, 30);

  acfSInt32 supported[8] = {};
  acfSInt32 x = 0, y = 0;
  ASSERT_EQ(control_->GetLTCOutputCapability(supported, 8, &x, &y), ACF_OK);
  EXPECT_EQ(std::vector<acfSInt32>(supported, supported + 8), (std::vector<acfSInt32>{1, 1, 1, 1, 1, 1, 0, 0}));

  // The rate can be given in two forms: as an enumerated value, or as a fraction together with a
  // place for a rate to be returned.
  EXPECT_EQ(control_->SetLTCPlaybackMode(HWSDK::kLTCRate25, 0, 0), ACF_OK);
  acfRational32 rate{25, 1}, out{0, 0};
  EXPECT_EQ(control_->SetLTCPlaybackMode(rate, 0, 0, &out), ACF_OK);
  acfSInt32 accepted = 0;
  EXPECT_EQ(control_->QueueNextLTC(0, 1, 2, 3, 4, 0, 0, 0, 0, &accepted), ACF_OK);

  hostLog_->Clear();
  // A null output fails the call, be it the returned rate here or the hours in GetLTC below. Each
  // failure leaves one report, hence the same line twice.
  EXPECT_EQ(control_->SetLTCPlaybackMode(rate, 0, 0, nullptr), ACF_E_FAIL);
  EXPECT_EQ(control_->GetLTC(&clockMs, &second, &third, nullptr, &m, &s, &f, &flags, &a, &b, &c, &d), ACF_E_FAIL);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_FAIL", "Error Code: ACF_E_FAIL"}));
}

TEST(LTCRates, DisplayNames) {
  // Types 0 to 5 have names; 6 and -1 lie just outside on either side and must give the fallback
  // text.
  const std::pair<acfSInt32, std::string> cases[] = {{0, "Video"}, {1, "23.976"}, {2, "24"},     {3, "25"},
                                                     {4, "29.97"}, {5, "30"},     {6, "Unknown"}, {-1, "Unknown"}};
  for (const auto& c : cases) {
    EXPECT_EQ(LTCOutputRatesToString(static_cast<HWSDK::LTCOutputRatesType>(c.first)), c.second) << c.first;
  }
}

// A control whose hardware was never loaded has no card.
TEST_F(CardTest, WithoutACardTheOperationsAreUnexpected) {
  auto instance = Make<FakeHwInstance>(kFamily, "OpenIO_Vantry");
  // One AddRef is balanced by the Release at the end, which must return 0; a higher count would
  // mean that one of the calls between kept a reference.
  auto* control = new TestControl(instance.get(), hostLog_.get(), host_.get());
  control->AddRef();
  acfUInt32 count = 0;
  acfSInt32 enable = 1, answer = 77, accepted = 0;
  acfUInt32 value = 0;
  acfRational32 rate{25, 1}, out{};
  auto buffer = Make<FakeAncillaryBuffer>(16);
  HWSDK::IAudio_SampleRateEnumerator* rates = nullptr;
  HWSDK::IVideo_FormatEnumerator* formats = nullptr;
  // The calls run while this list is built, from top to bottom; the loop below only compares, and
  // the text names the operation that failed.
  const std::pair<const char*, acfRESULT> results[] = {
      {"slot count", control->GetSupportedSlotCount(&count)},
      {"slot parameters", control->SetSlotParameters(0, &enable, &value, &value)},
      {"playback data", control->SendDataToPlayback(buffer.get())},
      {"capture data", control->SendDataToCapture(buffer.get())},
      {"LTC mode", control->SetLTCPlaybackMode(rate, 0, 0, &out)},
      {"LTC queue", control->QueueNextLTC(0, 1, 2, 3, 4, 0, 0, 0, 0, &accepted)},
      {"format enumerator", control->EnumVideoFormat(&formats)},
  };
  for (const auto& r : results) EXPECT_EQ(r.second, ACF_E_UNEXPECTED) << r.first;
  // Kept out of the list because it answers with a different error; the output must still be null.
  EXPECT_EQ(control->EnumSampleRates(&rates), ACF_E_INVALIDARG);
  EXPECT_EQ(rates, nullptr);
  // Without a card both queries still count as answered, but with 0, where a control with a card
  // gives 1 and 8.
  EXPECT_EQ(control->DetermineCapabilities(static_cast<HWSDK::CapabilitiesBooleanType>(2), &answer), 1);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(control->DetermineCapabilities(static_cast<HWSDK::CapabilitiesSInt32Type>(1), &answer), 1);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(control->LoadVersionedResources(), ACF_E_UNEXPECTED);
  // Neither of the two data calls may have touched the buffer they refused.
  EXPECT_TRUE(buffer->Calls().empty());
  EXPECT_EQ(control->Release(), 0u);
}

}  // namespace

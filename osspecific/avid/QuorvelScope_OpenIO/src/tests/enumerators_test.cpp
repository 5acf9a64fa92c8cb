// The enumerators of formats, sample rates and versioned resources, and the resources.
#include <string>
#include <vector>

#include "HWSDK_Generic_VersionedDevice.h"
#include "control_fixture.h"

using namespace openio_test;

namespace {

// The text of a host string, released.
std::string TextOf(IACFString* s) {
  // A null string becomes a visible marker, so a failed comparison prints "<null>" instead of
  // dereferencing null. The text is copied before Release, because that call may end the string's
  // life.
  if (!s) return "<null>";
  std::string text = static_cast<FakeString*>(s)->Text();
  s->Release();
  return text;
}

// Checks the query rules shared by the enumerators and resources: a foreign interface is refused,
// a null out is an error, and the object's own interface returns the same pointer.
template <class Face>
void ExpectOnlyItsOwnInterface(Face* face, const acfUID& own) {
  // Starting from a non-null value makes the null check below meaningful: the refused query has to
  // clear the out pointer itself.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(face->QueryInterface(IID_IACFUnknown, &out), ACF_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(face->QueryInterface(own, nullptr), ACF_E_POINTER);
  ASSERT_EQ(face->QueryInterface(own, &out), ACF_OK);
  EXPECT_EQ(out, face);
  // Gives back the reference taken by the successful query. Without it the callers' later checks
  // that Release returns 0 would fail.
  static_cast<Face*>(out)->Release();
}

TEST_F(ControlTest, TheSampleRateEnumeratorGivesFortyEightKilohertzWithoutEnd) {
  HWSDK::IAudio_SampleRateEnumerator* rates = nullptr;
  ASSERT_EQ(control_->EnumSampleRates(&rates), ACF_OK);
  ASSERT_NE(rates, nullptr);
  ExpectOnlyItsOwnInterface(rates, IID_IAudio_SampleRateEnumerator);
  acfUInt32 count = 0;
  ASSERT_EQ(rates->GetSampleRateCount(&count), ACF_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(rates->GetSampleRateCount(nullptr), ACF_E_POINTER);
  // The count is 1, yet three calls in a row succeed with the same rate, so a caller must stop by
  // the count and not wait for an end result.
  for (int i = 0; i < 3; ++i) {
    auto rate = static_cast<HWSDK::AudioSampleRate>(0);
    EXPECT_EQ(rates->NextSampleRate(&rate), ACF_OK);
    EXPECT_EQ(static_cast<acfSInt32>(rate), 18);
  }
  // A null out is accepted here, unlike in GetSampleRateCount, which answers ACF_E_POINTER.
  EXPECT_EQ(rates->NextSampleRate(nullptr), ACF_OK);
  EXPECT_EQ(rates->Release(), 0u);
  EXPECT_EQ(control_->EnumSampleRates(nullptr), ACF_E_INVALIDARG);
}

TEST_F(ControlTest, TheFormatEnumeratorListsTheCardsFormatsAndEndsWithOneLine) {
  HWSDK::IVideo_FormatEnumerator* formats = nullptr;
  ASSERT_EQ(control_->EnumVideoFormat(&formats), ACF_OK);
  ASSERT_NE(formats, nullptr);
  ExpectOnlyItsOwnInterface(formats, IID_IVideo_FormatEnumerator);
  acfUInt32 count = 0;
  ASSERT_EQ(formats->GetFormatCount(&count), ACF_OK);
  // This pins the size of the format list, so adding or removing a format means changing this
  // number.
  EXPECT_EQ(count, 82u);

  std::vector<std::pair<acfSInt32, acfSInt32>> sizes;
  for (acfUInt32 i = 0; i < count; ++i) {
    IVideo_BasicFormat* format = nullptr;
    ASSERT_EQ(formats->NextFormat(&format), ACF_OK) << i;
    auto* fake = static_cast<FakeVideoFormat*>(format);
    // The sizes are kept so that the first width can be compared again after the list is
    // restarted.
    sizes.push_back({fake->Get(FakeVideoFormat::kWidth), fake->Get(FakeVideoFormat::kHeight)});
    EXPECT_GT(sizes.back().first, 0) << i;
    format->Release();
  }
  // Emptied here so that the single error counted below can only come from reading past the end.
  hostLog_->Clear();
  IVideo_BasicFormat* past = nullptr;
  EXPECT_EQ(formats->NextFormat(&past), ACF_E_UNEXPECTED);
  EXPECT_EQ(past, nullptr);
  EXPECT_EQ(hostLog_->Errors().size(), 1u);

  // A null out starts the list again.
  ASSERT_EQ(formats->NextFormat(nullptr), ACF_OK);
  IVideo_BasicFormat* first = nullptr;
  ASSERT_EQ(formats->NextFormat(&first), ACF_OK);
  EXPECT_EQ(static_cast<FakeVideoFormat*>(first)->Get(FakeVideoFormat::kWidth), sizes[0].first);
  first->Release();

  // The enumerator keeps the control alive.
  EXPECT_EQ(control_->AddRef(), 3u);
  control_->Release();
  EXPECT_EQ(formats->Release(), 0u);
  // With the enumerator gone, AddRef gives 2: the one reference that was there before plus this
  // one. The 3 above therefore included one held by the enumerator.
  EXPECT_EQ(control_->AddRef(), 2u);
  control_->Release();
}

TEST_F(ControlTest, TheResourceEnumeratorGivesTheDriverThenTheFirmware) {
  HWSDK::IHw_VersionedResourceEnumerator* resources = nullptr;
  ASSERT_EQ(control_->EnumVersionedResources(&resources), ACF_OK);
  ExpectOnlyItsOwnInterface(resources, IID_IHw_VersionedResourceEnumerator);
  acfUInt32 count = 0;
  ASSERT_EQ(resources->GetVersionedResourceCount(&count), ACF_OK);
  EXPECT_EQ(count, 2u);

  struct Expected {
    std::string name;
    acfSInt32 type;
    std::string version;
  } expected[] = {{"Vantry Driver", 1, "7.0.1"}, {"Vantry Firmware", 4, "10"}};
  // The array order is part of the test, since each pass takes whatever the enumerator hands out
  // next.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    HWSDK::IHw_VersionedResource* r = nullptr;
    ASSERT_EQ(resources->NextVersionedResource(&r), ACF_OK);
    ExpectOnlyItsOwnInterface(r, IID_IHw_VersionedResource);
    IACFString* name = nullptr;
    ASSERT_EQ(r->GetName(&name), ACF_OK);
    EXPECT_EQ(TextOf(name), e.name);
    auto type = static_cast<HWSDK::VersionedResourceType>(0);
    IACFString* description = nullptr;
    ASSERT_EQ(r->GetResourceDescription(&description, &type), ACF_OK);
    EXPECT_EQ(TextOf(description), e.name);
    EXPECT_EQ(static_cast<acfSInt32>(type), e.type);
    IACFString* first = nullptr;
    IACFString* second = nullptr;
    // The third out is seeded to show that GetVersionInfo leaves it untouched while still
    // returning ACF_OK. It must never go to TextOf, which would dereference 0x1.
    IACFString* third = reinterpret_cast<IACFString*>(0x1);
    ASSERT_EQ(r->GetVersionInfo(&first, &second, &third), ACF_OK);
    // Two separate string objects carry the same version text, and each has its own reference to
    // release. They are compared before TextOf releases them.
    EXPECT_NE(first, second);
    EXPECT_EQ(TextOf(first), e.version);
    EXPECT_EQ(TextOf(second), e.version);
    EXPECT_EQ(third, reinterpret_cast<IACFString*>(0x1));
    acfSInt32 status = 0;
    // Seeded like the third version string, but with the opposite result: GetStatus must overwrite
    // the message with null.
    IACFString* message = reinterpret_cast<IACFString*>(0x1);
    ASSERT_EQ(r->GetStatus(&status, &message), ACF_OK);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(r->GetStatus(nullptr, nullptr), ACF_E_POINTER);
    EXPECT_EQ(r->GetName(nullptr), ACF_E_INVALIDARG);
    r->Release();
  }
  hostLog_->Clear();
  HWSDK::IHw_VersionedResource* past = nullptr;
  // The end of this list is ACF_FALSE, whereas the format enumerator answers ACF_E_UNEXPECTED.
  // Both clear the out pointer and leave one report in the log.
  EXPECT_EQ(resources->NextVersionedResource(&past), ACF_FALSE);
  EXPECT_EQ(past, nullptr);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_FALSE"}));
  EXPECT_EQ(resources->Release(), 0u);
}

TEST_F(ControlTest, ResourceListQueries) {
  hostLog_->Clear();
  HWSDK::IHw_VersionedResource* r = nullptr;
  // Index 2 is the first one past the two resources, 0 and 1. The result 1 is the value the log
  // names ACF_FALSE.
  EXPECT_EQ(control_->GetVersionedResourceByIndex(2, &r), 1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_FALSE"}));
  EXPECT_EQ(control_->GetVersionedResourceByIndex(0, nullptr), ACF_E_INVALIDARG);
  EXPECT_EQ(control_->GetVersionedResourceCount(nullptr), ACF_E_POINTER);
  EXPECT_EQ(control_->EnumVersionedResources(nullptr), ACF_E_INVALIDARG);

  // The firmware's type without its description.
  ASSERT_EQ(control_->GetVersionedResourceByIndex(1, &r), ACF_OK);
  // Starts at 0 so that the 4 checked below must have been written by the call, even with a null
  // description.
  auto type = static_cast<HWSDK::VersionedResourceType>(0);
  EXPECT_EQ(r->GetResourceDescription(nullptr, &type), ACF_OK);
  EXPECT_EQ(static_cast<acfSInt32>(type), 4);
  r->Release();

  // Loading again keeps the two resources.
  ASSERT_EQ(control_->LoadVersionedResources(), ACF_OK);
  // A count of 2 and not 4 shows that a second load does not append to the first.
  acfUInt32 count = 0;
  ASSERT_EQ(control_->GetVersionedResourceCount(&count), ACF_OK);
  EXPECT_EQ(count, 2u);
}

TEST_F(ControlTest, ResourcesAreMadeOnlyForTheirTwoIndexes) {
  HWSDK::IHw_VersionedResource* r = nullptr;
  CSampleCard* card = control_->GetCard();
  // Each of these four calls spoils one argument and keeps the others valid, so each refusal can
  // be tied to its own check.
  EXPECT_EQ(CGenericVersionedResource::GetVersionedResource(2, card, host_.get(), &r), ACF_E_INVALIDARG);
  EXPECT_EQ(CGenericVersionedResource::GetVersionedResource(0, nullptr, host_.get(), &r), ACF_E_INVALIDARG);
  EXPECT_EQ(CGenericVersionedResource::GetVersionedResource(0, card, nullptr, &r), ACF_E_INVALIDARG);
  EXPECT_EQ(CGenericVersionedResource::GetVersionedResource(0, card, host_.get(), nullptr), ACF_E_INVALIDARG);
  EXPECT_EQ(r, nullptr);

  // A host that cannot make strings: no name, no resource.
  host_->Factory().Refuse(ACFCompID_ACFString, ACF_E_OUTOFMEMORY);
  // The host factory's own error code comes back unchanged, and no half-made resource is handed
  // out.
  EXPECT_EQ(CGenericVersionedResource::GetVersionedResource(0, card, host_.get(), &r), ACF_E_OUTOFMEMORY);
  EXPECT_EQ(r, nullptr);
  host_->Factory().Refuse(ACFCompID_ACFString, ACF_OK);

  // The resource is made while strings are available. Refusing them only afterwards shows that
  // GetVersionInfo asks the host for new strings at call time and passes on its failure.
  ASSERT_EQ(CGenericVersionedResource::GetVersionedResource(0, card, host_.get(), &r), ACF_OK);
  host_->Factory().Refuse(ACFCompID_ACFString, ACF_E_FAIL);
  IACFString* first = nullptr;
  EXPECT_EQ(r->GetVersionInfo(&first, nullptr, nullptr), ACF_E_FAIL);
  EXPECT_EQ(first, nullptr);
  host_->Factory().Refuse(ACFCompID_ACFString, ACF_OK);
  EXPECT_EQ(r->Release(), 0u);
}

}  // namespace

// The card's segment under the fixed Open I/O name, which a reader of that name sees.
#include <gtest/gtest.h>

#include "GenericErrorLog.h"
#include "QuorvelScopePlugin.h"
#include "ScopeLinkName.h"
#include "openio_fakehost.h"
#include "scopelink.h"
#include "scopelink_reader.h"
#include "shm_names.h"

namespace {

TEST(FixedName, TheCardCreatesAndRemovesTheOpenIOSegment) {
  ASSERT_EQ(OpenIOScopeLinkName(), "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk");
  auto host = openio_fake::Make<openio_fake::FakeHost>();
  GenericErrorLog log(nullptr);
  {
    CSampleCard card(log, host.get());
    EXPECT_FALSE(scopelink_test::NameExists(scopelink::kAvidName));
    ASSERT_EQ(card.Initialize(kGenericModePlayback, static_cast<GenericVideoFormat>(44),
                              kGenericFrameBuffer10Bit422, false),
              0);
    ASSERT_TRUE(card.HasScopeLink());
    scopelink::Reader reader(scopelink::kAvidName);
    EXPECT_EQ(reader.Open(), scopelink::Reader::kOK);
    EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);  // nothing written yet
  }
  EXPECT_FALSE(scopelink_test::NameExists(scopelink::kAvidName));
}

}  // namespace

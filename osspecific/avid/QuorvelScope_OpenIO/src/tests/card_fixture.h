// A card made on a fake host, with a segment name of this test process and the host's log
// installed for the plug-in's reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GenericErrorLog.h"
#include "Plugin_ErrorHelper.h"
#include "QuorvelScopePlugin.h"
#include "ScopeLinkName.h"
#include "hwcommon_testing.h"
#include "openio_fakehost.h"
#include "shm_names.h"

namespace openio_test {

using namespace openio_fake;
using scopelink_test::NameExists;
using scopelink_test::UniqueName;

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOpenIOScopeLinkName(name_.c_str());
    ASSERT_EQ(InitializeErrorHelper(hostLog_.get()), ACF_OK);
  }
  void TearDown() override {
    card_.reset();
    EXPECT_FALSE(NameExists(name_)) << "the card left its segment behind";
    scopelink_test::RemoveName(name_);
    SetOpenIOScopeLinkName(nullptr);
    ReleaseErrorHelper();
    HWcommon_testing::ClearFailures();
  }

  CSampleCard& MakeCard() {
    card_ = std::make_unique<CSampleCard>(errorLog_, host_.get());
    return *card_;
  }

  std::string name_ = UniqueName("openio");
  Ref<FakeErrLog> hostLog_ = Make<FakeErrLog>();
  GenericErrorLog errorLog_{hostLog_.get()};
  Ref<FakeHost> host_ = Make<FakeHost>();
  Ref<FakeNotificationSink> sink_ = Make<FakeNotificationSink>();
  std::unique_ptr<CSampleCard> card_;
};

// A wrapper from the pool's side: one reference, released at the end.
template <class Wrapper>
struct Pooled {
  Pooled() = default;
  Pooled(const Pooled&) = delete;
  Pooled& operator=(const Pooled&) = delete;
  Wrapper* p = new Wrapper();
  ~Pooled() { p->Release(); }
  Wrapper* operator->() const { return p; }
  Wrapper* get() const { return p; }
};

}  // namespace openio_test

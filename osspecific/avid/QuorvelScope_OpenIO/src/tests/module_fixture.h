// The test build of the module loaded with dlopen by the test host, as a host loads it,
// on a segment name of this test process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "openio_testhost.h"
#include "scopelink.h"
#include "shm_names.h"

namespace openio_test {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Load(QUORVELSCOPE_OPENIO_TESTBUILD_PATH, name_)) << host_.Error();
  }
  void TearDown() override {
    host_.Close();
    EXPECT_EQ(host_.CanUnloadNow(), ACF_OK) << "objects of the module outlived the host";
    host_.Unload();
    EXPECT_FALSE(scopelink_test::NameExists(name_)) << "the segment outlived the host";
    scopelink_test::RemoveName(name_);
  }

  // Error texts the host's log received.
  std::vector<std::string> Reports() {
    std::vector<std::string> texts;
    for (const auto& e : host_.Log().Errors()) texts.push_back(e.text);
    return texts;
  }

  // A name the hardware layer takes for a host plug-in's segment.
  std::string name_ = std::string(scopelink::kNamePrefix) + scopelink_test::UniqueName("OpenIO");
  openiohost::TestHost host_;
};

}  // namespace openio_test

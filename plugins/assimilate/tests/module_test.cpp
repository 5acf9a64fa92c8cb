// What the plug-in modules export.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "moduleexports.h"
#include "quorvelvantry_testing.h"

namespace {

TEST(Module, TheShippedPlugInExportsOnlyTheHostsEntryPoints) {
  const orlivex::test::ModuleExports exports = orlivex::test::readModuleExports(QUORVELVANTRY_PATH);
  ASSERT_TRUE(exports.read) << exports.error;
  // Comparing whole sets catches a missing entry point as well as an extra one, such as the test
  // hook slipping into the shipped build.
  EXPECT_EQ(exports.functions,
            (std::set<std::string>{"GetAssimVideoIoDeviceIterator", "ReleaseAssimVideoIoDeviceIterator"}));
  EXPECT_EQ(exports.others, std::set<std::string>());
}

TEST(Module, TheTestBuildAddsOnlyItsHook) {
  const orlivex::test::ModuleExports exports = orlivex::test::readModuleExports(QUORVELVANTRY_TESTBUILD_PATH);
  ASSERT_TRUE(exports.read) << exports.error;
  // Checks functions alone; exports of other kinds are held to none just for the shipped plug-in.
  EXPECT_EQ(exports.functions,
            (std::set<std::string>{"GetAssimVideoIoDeviceIterator", "ReleaseAssimVideoIoDeviceIterator",
                                   QUORVELVANTRY_TESTING_HOOK_NAME}));
}

TEST(Module, ReadingSomethingThatIsNoModuleFails) {
  // A path that cannot be opened must come back as read == false, which the tests above assert
  // before they look at the sets.
  EXPECT_FALSE(orlivex::test::readModuleExports("/nonexistent/QuorvelVantry.spa").read);
}

}  // namespace

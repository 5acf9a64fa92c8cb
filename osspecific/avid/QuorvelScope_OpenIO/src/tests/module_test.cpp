/*
 * Checks which symbols the two builds of the plug-in make visible. The shipped build must export
 * exactly the six entry points a host looks up, and nothing else. The test build is loaded with
 * dlopen and must offer its hook as well, while its internal C++ functions stay out of reach of
 * dlsym.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "QuorvelScope_OpenIO_testing.h"
#include "moduleexports.h"

namespace {

TEST(Module, TheShippedModuleExportsOnlyTheHostsEntryPoints) {
  const orlivex::test::ModuleExports exports = orlivex::test::readModuleExports(QUORVELSCOPE_OPENIO_PATH);
  ASSERT_TRUE(exports.read) << exports.error;
  const std::set<std::string> entries = {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                                         "ACFCanUnloadNow",   "ACFStartup",           "ACFShutdown"};
  EXPECT_EQ(exports.functions, entries);
  EXPECT_EQ(exports.others, std::set<std::string>());
}

TEST(Module, TheTestBuildExportsItsHookAndKeepsItsOwnCodePrivate) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL keeps
  // the module's symbols out of the lookups of other libraries.
  void* module = dlopen(QUORVELSCOPE_OPENIO_TESTBUILD_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto hook = reinterpret_cast<PFN_QuorvelScopeOpenIOSetScopeLinkNameForTesting>(
      dlsym(module, QUORVELSCOPE_OPENIO_TESTING_HOOK_NAME));
  ASSERT_NE(hook, nullptr);
  hook("orlivex-test-module-hook");
  hook(nullptr);
  for (const char* entry : {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
                            "ACFStartup", "ACFShutdown"}) {
    EXPECT_NE(dlsym(module, entry), nullptr) << entry;
  }
  // The name function linked into the module stays inside it.
  EXPECT_EQ(dlsym(module, "_Z19OpenIOScopeLinkNameB5cxx11v"), nullptr);
  // dlsym needs the mangled name, so a changed signature must be followed here; an outdated name
  // would also give null and prove nothing.
  EXPECT_EQ(dlsym(module, "_Z22SetOpenIOScopeLinkNamePKc"), nullptr);
  dlclose(module);
}

}  // namespace

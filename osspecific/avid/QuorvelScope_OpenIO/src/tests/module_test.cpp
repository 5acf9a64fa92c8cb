#include <dlfcn.h>
#include <gtest/gtest.h>

#include "QuorvelScope_OpenIO_testing.h"

namespace {

TEST(Module, ExportsItsHookAndKeepsItsOwnCodePrivate) {
  void* module = dlopen(QUORVELSCOPE_OPENIO_PATH, RTLD_NOW | RTLD_LOCAL);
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
  EXPECT_EQ(dlsym(module, "_Z22SetOpenIOScopeLinkNamePKc"), nullptr);
  dlclose(module);
}

}  // namespace

/*
 * Exercises the reference counting of CACFUnknown and the process-wide error log behind Plugin_Log
 * and its relatives. A small object, Thing, is driven alone, inside an outer object and with a
 * host, and the counts of the fakes show who holds a reference at each step. The error tests
 * install a FakeErrLog, send reports through the free functions and read back what arrived.
 * Because the installed log is shared by the whole process, that fixture clears it around each
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "CACFUnknown.h"
#include "Plugin_ErrorHelper.h"
#include "openio_fakehost.h"

using namespace openio_fake;

namespace {

// A plug-in object with one interface of its own.
class IThing : public IACFUnknown {
 public:
  virtual int Answer() = 0;

 protected:
  // Protected and not virtual, so nobody can delete an object through an IThing pointer; its life
  // is ruled by the reference count.
  ~IThing() = default;
};
// The base class does not know this id, so Thing has to answer for it itself.
constexpr acfUID IID_IThing = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

class Thing : public IThing, public CACFUnknown {
 public:
  // Without an outer object the thing stands alone; with one, its public AddRef, Release and
  // QueryInterface go to that object.
  explicit Thing(IACFUnknown* outer = nullptr) : CACFUnknown(outer) {}
  ACF_DECLARE_STANDARD_UNKNOWN()
  int Answer() override { return 42; }
  // Answers for the part's own interface and leaves the rest to the base, including a null out,
  // which must come back as ACF_E_POINTER.
  acfRESULT InternalQueryInterface(const acfUID& iid, void** out) override {
    if (out && iid == IID_IThing) {
      *out = static_cast<IThing*>(this);
      // Counts on the object itself and not through AddRef, which would land on the outer object
      // when there is one.
      InternalAddRef();
      return ACF_OK;
    }
    return CACFUnknown::InternalQueryInterface(iid, out);
  }
};

TEST(KitUnknown, CountsReferencesAndLiveObjects) {
  const acfUInt32 before = CACFUnknown::GetActiveObjectCount();
  Thing* thing = new Thing();
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 1);
  // A new object starts at zero references, so the test takes the first one here.
  thing->InternalAddRef();

  void* out = nullptr;
  EXPECT_EQ(thing->QueryInterface(IID_IThing, nullptr), ACF_E_POINTER);
  // A refused query must add no reference and leave out null.
  EXPECT_EQ(thing->QueryInterface(IID_IACFString, &out), ACF_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(thing->QueryInterface(IID_IThing, &out), ACF_OK);
  EXPECT_EQ(static_cast<IThing*>(out)->Answer(), 42);
  ASSERT_EQ(thing->QueryInterface(IID_IACFUnknown, &out), ACF_OK);
  // The identity interface is the inner unknown, not the IThing face of the same object.
  EXPECT_EQ(out, thing->GetInnerUnknown());

  // Three references are open: the first one and one from each of the two successful queries. The
  // releases therefore answer 2, 1 and 0, and the object leaves the live count only at 0.
  EXPECT_EQ(thing->Release(), 2u);
  EXPECT_EQ(thing->Release(), 1u);
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 1);
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before);
}

TEST(KitUnknown, AnAggregatedObjectSpeaksThroughItsOuterObject) {
  auto outer = Make<FakeString>();  // any counted object stands for the outer one
  Thing* inner = new Thing(outer.get());
  inner->GetInnerUnknown()->AddRef();  // the outer object's hold on its part
  EXPECT_EQ(inner->GetOuterUnknown(), outer.get());

  // The public calls on the part move the outer object's count from 1 to 2 and back.
  inner->AddRef();
  EXPECT_EQ(outer->RefCount(), 2u);
  inner->Release();
  EXPECT_EQ(outer->RefCount(), 1u);
  void* out = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IACFString, &out), ACF_OK);  // the outer object answered
  EXPECT_EQ(out, static_cast<IACFString*>(outer.get()));
  // Gives back the reference that the successful query took on the outer object.
  outer->Release();

  // The inner face answers for the part itself, and its last release destroys it.
  ASSERT_EQ(inner->GetInnerUnknown()->QueryInterface(IID_IThing, &out), ACF_OK);
  EXPECT_EQ(static_cast<IThing*>(out), static_cast<IThing*>(inner));
  // The query through the inner face counted on the part, so the outer object still has its single
  // reference.
  EXPECT_EQ(outer->RefCount(), 1u);
  // This returns the query's reference. The hold taken at the start keeps the part alive, so the
  // live count read next still includes it.
  inner->GetInnerUnknown()->Release();
  const acfUInt32 live = CACFUnknown::GetActiveObjectCount();
  inner->GetInnerUnknown()->Release();
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), live - 1);
}

TEST(KitUnknown, KeepsOneCountedHost) {
  auto first = Make<FakeHost>();
  auto second = Make<FakeHost>();
  Thing* thing = new Thing();
  thing->AddRef();
  EXPECT_EQ(thing->InitializeInstance(nullptr), ACF_E_INVALIDARG);
  EXPECT_EQ(thing->InitializeInstance(first.get()), ACF_OK);
  // Setting the same host again must not add a second reference: one from Make and one from the
  // thing give 2.
  EXPECT_EQ(thing->InitializeInstance(first.get()), ACF_OK);
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_EQ(thing->InitializeInstance(second.get()), ACF_OK);
  EXPECT_EQ(thing->GetHost(), second.get());
  // Changing hosts gives back the reference on the old one.
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_EQ(second->RefCount(), 2u);
  // The last release destroys the thing, which must let go of its host.
  thing->Release();
  EXPECT_EQ(second->RefCount(), 1u);
}

class ErrorHelper : public ::testing::Test {
 protected:
  // Clearing before as well as after keeps a log left by other code out of the test.
  void SetUp() override { ReleaseErrorHelper(); }
  void TearDown() override { ReleaseErrorHelper(); }
};

TEST_F(ErrorHelper, WithoutALogReportsAreLost) {
  EXPECT_EQ(Plugin_LogErr(ACF_E_FAIL, "HWSDK_Generic", 10, "Error Code: ACF_E_FAIL"), HWSDK_E_NOERRORLOG);
  EXPECT_EQ(Plugin_Log("text"), HWSDK_E_NOERRORLOG);
  EXPECT_EQ(Plugin_LogErrFormat(ACF_E_FAIL, "m", 1, "%d", 1), HWSDK_E_NOERRORLOG);
  EXPECT_EQ(Plugin_LogFormat("%d", 1), HWSDK_E_NOERRORLOG);
  EXPECT_EQ(InitializeErrorHelper(nullptr), ACF_E_POINTER);
  // The failure report still hands back the code it reports.
  EXPECT_EQ(PLUGIN_REPORT("HWSDK_Generic", ACF_E_POINTER), ACF_E_POINTER);
}

TEST_F(ErrorHelper, PassesReportsToTheInstalledLog) {
  auto log = Make<FakeErrLog>();
  log->SetResult(ACF_E_FAIL);  // the host's own answer does not change the reported code
  ASSERT_EQ(InitializeErrorHelper(log.get()), ACF_OK);
  EXPECT_EQ(log->RefCount(), 2u);

  EXPECT_EQ(Plugin_LogErr(ACF_E_INVALIDARG, "HWSDK_Generic", 77, "Error Code: ACF_E_INVALIDARG"),
            ACF_E_INVALIDARG);
  // The variable's name matters: PLUGIN_REPORT writes the text of its argument into the report,
  // hence "Error Code: result" below.
  acfRESULT result = ACF_E_UNEXPECTED;
  EXPECT_EQ(PLUGIN_REPORT("HWSDK_Generic_DeviceControl", result), ACF_E_UNEXPECTED);
  // Plugin_Log hands back the log's own answer, whereas the error reports above return the code
  // they were given.
  EXPECT_EQ(Plugin_Log("Used default frame rate\n"), ACF_E_FAIL);

  auto errors = log->Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, ACF_E_INVALIDARG);
  EXPECT_EQ(errors[0].file, "HWSDK_Generic");
  EXPECT_EQ(errors[0].line, 77);
  EXPECT_EQ(errors[0].text, "Error Code: ACF_E_INVALIDARG");
  EXPECT_EQ(errors[1].file, "HWSDK_Generic_DeviceControl");
  EXPECT_EQ(errors[1].text, "Error Code: result");
  EXPECT_EQ(log->Messages(), std::vector<std::string>{"Used default frame rate\n"});

  ReleaseErrorHelper();
  // Releasing the helper drops its reference, and later text must not reach the old log.
  EXPECT_EQ(log->RefCount(), 1u);
  EXPECT_EQ(Plugin_Log("lost"), HWSDK_E_NOERRORLOG);
  EXPECT_EQ(log->Messages().size(), 1u);
}

TEST_F(ErrorHelper, FormattedReportsAreCutTo1023CharactersAndEndTheLine) {
  auto log = Make<FakeErrLog>();
  ASSERT_EQ(InitializeErrorHelper(log.get()), ACF_OK);
  const std::string longText(2000, 'x');
  // The limit applies to the formatted text before the line end is added: 1023 characters stay
  // whole and become 1024 with the newline, while 2000 are cut to 1023 first.
  struct Case {
    std::string argument;
    std::string expected;
  } cases[] = {
      {"short", "short\n"},
      {std::string(1023, 'y'), std::string(1023, 'y') + "\n"},
      {longText, std::string(1023, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    log->Clear();
    EXPECT_EQ(Plugin_LogErrFormat(ACF_E_FAIL, "f", 3, "%s", c.argument.c_str()), ACF_E_FAIL);
    EXPECT_EQ(Plugin_LogFormat("%s", c.argument.c_str()), ACF_OK);
    ASSERT_EQ(log->Errors().size(), 1u);
    EXPECT_EQ(log->Errors()[0].text, c.expected);
    EXPECT_EQ(log->Messages(), std::vector<std::string>{c.expected});
  }
}

TEST_F(ErrorHelper, ANewLogReplacesTheOldOneWhileOtherThreadsReport) {
  auto first = Make<FakeErrLog>();
  auto second = Make<FakeErrLog>();
  ASSERT_EQ(InitializeErrorHelper(first.get()), ACF_OK);
  std::atomic<bool> run{true};
  std::thread reporter([&] {
    while (run) Plugin_Log("tick");
  });
  for (int i = 0; i < 2000; ++i) {
    // Odd rounds install first and even rounds second, so each call replaces the log the reporter
    // may be using. The release on every 500th round adds moments with no log at all.
    InitializeErrorHelper(i % 2 ? first.get() : second.get());
    if (i % 500 == 0) ReleaseErrorHelper();
  }
  run = false;
  // The counts below are exact only once no report can still be running.
  reporter.join();
  ASSERT_EQ(InitializeErrorHelper(second.get()), ACF_OK);
  // Round 1999 left first installed, so the install just above must have given its reference back.
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_EQ(second->RefCount(), 2u);
}

}  // namespace

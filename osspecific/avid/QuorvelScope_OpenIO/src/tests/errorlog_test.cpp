/*
 * Drives GenericErrorLog against a fake host log and then against none, checking the text that
 * arrives and the code that comes back. The host is set to answer ACF_E_FAIL, which differs from
 * the codes passed in, so each comparison shows whether a method returned the host's answer or the
 * caller's code. ViaList builds the va_list that the list form needs.
 */
#include <gtest/gtest.h>

#include <string>

#include "GenericErrorLog.h"
#include "openio_fakehost.h"

using namespace openio_fake;

namespace {

acfRESULT ViaList(HWcommon::ErrLog_unowned& log, acfRESULT code, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  acfRESULT r = log.LogError_vaList(code, "QuorvelScopePlugin", 12, format, arguments);
  va_end(arguments);
  return r;
}

TEST(GenericErrorLog, FormatsCutsAndForwardsToTheHostLog) {
  auto host = Make<FakeErrLog>();
  {
    GenericErrorLog log(host.get());
    // One reference is this test's, the other is the log's; the end of the block must give the
    // second back.
    EXPECT_EQ(host->RefCount(), 2u);
    host->SetResult(ACF_E_FAIL);

    // LogError returns the code it was given, the list form the host's answer.
    EXPECT_EQ(log.LogError(ACF_E_INVALIDARG, "HWSDK_Generic", 40, "x=%d", 5), ACF_E_INVALIDARG);
    // The 2000 characters are cut to 1023 and the newline is added after the cut, so the host gets
    // 1024 characters.
    EXPECT_EQ(ViaList(log, ACF_E_POINTER, "%s", std::string(2000, 'q').c_str()), ACF_E_FAIL);
    auto errors = host->Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, ACF_E_INVALIDARG);
    EXPECT_EQ(errors[0].file, "HWSDK_Generic");
    EXPECT_EQ(errors[0].line, 40);
    EXPECT_EQ(errors[0].text, "x=5\n");
    EXPECT_EQ(errors[1].code, ACF_E_POINTER);
    EXPECT_EQ(errors[1].text, std::string(1023, 'q') + "\n");

    EXPECT_EQ(log.FatalAssertionOccured(ACF_E_UNEXPECTED, "f", 9, "broken"), ACF_E_FAIL);
    ASSERT_EQ(host->Assertions().size(), 1u);
    EXPECT_EQ(host->Assertions()[0].code, ACF_E_UNEXPECTED);
    EXPECT_EQ(host->Assertions()[0].text, "broken");

    acfSInt32 id = 0;
    EXPECT_EQ(log.TakeSample(&id, "fill", 17), ACF_E_FAIL);
    EXPECT_EQ(log.StartInterval(&id, "frame"), ACF_E_FAIL);
    EXPECT_EQ(log.StopInterval(&id), ACF_E_FAIL);
    ASSERT_EQ(host->Samples().size(), 1u);
    EXPECT_EQ(host->Samples()[0].text, "fill");
    EXPECT_EQ(host->Samples()[0].value, 17);
    EXPECT_EQ(host->IntervalStarts(), std::vector<std::string>{"frame"});
    EXPECT_EQ(host->IntervalStops(), 1u);
    // Two errors and an assertion have gone through by now, and the count is still 0.
    EXPECT_EQ(log.GetErrorCount(), 0u);

    // The performance face is the same object.
    GenericPerformanceLogger& performance = log;
    EXPECT_EQ(performance.StopInterval(&id), ACF_E_FAIL);
  }
  EXPECT_EQ(host->RefCount(), 1u);
}

TEST(GenericErrorLog, WithoutAHostLogAnswersWithoutReporting) {
  GenericErrorLog log(nullptr);
  acfSInt32 id = 0;
  EXPECT_EQ(log.LogError(ACF_E_FAIL, "f", 1, "%d", 1), ACF_E_FAIL);
  // With no host to answer, the list form and the sampling calls report ACF_E_POINTER, while
  // LogError and FatalAssertionOccured hand back the code they were given.
  EXPECT_EQ(ViaList(log, ACF_E_FAIL, "%d", 1), ACF_E_POINTER);
  EXPECT_EQ(log.FatalAssertionOccured(ACF_E_OUT_OF_RANGE, "f", 1, "t"), ACF_E_OUT_OF_RANGE);
  EXPECT_EQ(log.TakeSample(&id, "t", 1), ACF_E_POINTER);
  EXPECT_EQ(log.StartInterval(&id, "t"), ACF_E_POINTER);
  EXPECT_EQ(log.StopInterval(&id), ACF_E_POINTER);
}

}  // namespace

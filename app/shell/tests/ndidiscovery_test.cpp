/*
 * Runs the NDI discovery thread against a scripted library and checks what reaches its owner. The
 * thread scans for sources and queues the results; the owner's slots merge them into the
 * program-wide lists when the test turns its event loop. So a test must process events to see a
 * result, and can hold results back by not doing so. closing() stops the thread and waits for its
 * end, and nothing may be delivered after it.
 */
#include <QCoreApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QObject>

#include <cstdio>
#include <cstdlib>

#include "logwatch.h"
#include "ndi_testing.h"
#include "ndidiscovery.h"
#include "ndilib.h"
#include "shelltest.h"
#include "sysutil.h"

namespace {

// Generous: a loaded machine runs the sanitised threads slowly.
const int kWaitMs = 30000;

// Stands in for the main window: collects into the program-wide lists as it does.
class NdiOwner : public QObject {
  Q_OBJECT
 public:
  // Plain integers are enough: the slots run on the test's thread, where the owner lives, and the
  // test reads them there.
  int stringCalls = 0, infoCalls = 0;
 public slots:
  void onNewNdiStrings(const QStringList& ndiStrings) {
    ++stringCalls;
    orlivex::ndi::mergeStrings(g_ndiStrings, ndiStrings);
  }
  void onNewNdiInfo(const QNdiInfoList& ndiInfoList) {
    ++infoCalls;
    orlivex::ndi::mergeInfo(g_ndiInfoList, ndiInfoList);
  }
};

class NdiDiscoveryTest : public orlivex::test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A list type passed between threads in a queued call must be known to Qt by this name.
    qRegisterMetaType<QNdiInfoList>("QNdiInfoList");
    // The configuration is closed before its file is removed, so each test starts without a stored
    // search switch and not with values still held open.
    ymCFGClose(-1, 0);
    std::remove(std::getenv("ORLIVEX_CONFIG"));
    ndiTestReset();
    g_ndiStrings.clear();
    g_ndiInfoList.clear();
  }
  void TearDown() override {
    g_ndiStrings.clear();
    g_ndiInfoList.clear();
    ndiTestReset();
    ShellTest::TearDown();
  }
  // One pause of 5 ms between scans keeps the waits short; tests of long pauses start from these
  // values and raise them.
  static QThreadNDI::Timing quick() {
    QThreadNDI::Timing t;
    t.pauseStepMs = 5;
    t.firstPauses = 1;
    t.laterPauses = 1;
    return t;
  }
  static void setSearch(uint32_t value) {
    ymCFGValueDword(-1, "QEL\\Config", "EnableNDISearch", &value, 1);
  }
  // A fixture member, so it outlives the threads that the tests create as locals and that deliver
  // to it.
  NdiOwner owner;
};

TEST_F(NdiDiscoveryTest, SourcesOnlyGrowAndLocatorsDifferingInCaseAreBothKept) {
  ndiTestScriptSources({{"Cam A", "10.0.0.1:5961"}, {"cam a", "10.0.0.2:5961"}});
  QThreadNDI thread(&owner, quick());
  // Both lists are awaited because strings and details arrive through separate slots. The locators
  // differ only in case, so a merge that ignored case would never reach two.
  ASSERT_TRUE(QTest::qWaitFor([&] { return g_ndiStrings.size() == 2 && g_ndiInfoList.size() == 2; }, kWaitMs));
  ndiTestScriptSources({{"Cam B", "10.0.0.3:5961"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return g_ndiStrings.contains("ndi://Cam B") && g_ndiInfoList.size() == 3; }, kWaitMs));
  // Scans that find nothing hand over nothing. A scan numbered after the switch read the
  // empty list; once two such scans have begun, every earlier one has been handed over.
  ndiTestScriptSources({});
  int scans = ndiTestCounts().getSources;
  ASSERT_TRUE(QTest::qWaitFor([&] { return ndiTestCounts().getSources > scans + 1; }, kWaitMs));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  const int calls = owner.stringCalls;
  scans = ndiTestCounts().getSources;
  // Three further scans must begin with the call count unchanged, which shows that empty scans
  // stay silent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ndiTestCounts().getSources > scans + 2; }, kWaitMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.stringCalls, calls);
  thread.closing();

  EXPECT_EQ(g_ndiStrings, QStringList({"ndi://Cam A", "ndi://cam a", "ndi://Cam B"}));
  ASSERT_EQ(g_ndiInfoList.size(), 3);
  EXPECT_EQ(g_ndiInfoList[1].locator, "ndi://cam a");
  EXPECT_EQ(g_ndiInfoList[1].urlAddress, "10.0.0.2:5961");
  EXPECT_EQ(g_ndiInfoList[1].ipAddress, "10.0.0.2:5961");
  EXPECT_EQ(g_ndiInfoList[2].locator, "ndi://Cam B");
  EXPECT_EQ(owner.stringCalls, owner.infoCalls);
  // One finder serves all the scans and is released when the thread ends.
  EXPECT_EQ(ndiTestCounts().findDestroys, 1);
}

TEST_F(NdiDiscoveryTest, MissingSearchSwitchIsWrittenAsOnAndScansRun) {
  ndiTestScriptSources({{"x", "u"}});
  QThreadNDI thread(&owner, quick());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !g_ndiStrings.isEmpty(); }, kWaitMs));
  thread.closing();
  ymCFGClose(-1, 0);  // read back from the file
  // Starts at 0 so that the 1 checked below can only have come from the file.
  uint32_t value = 0;
  EXPECT_EQ(ymCFGValueDword(-1, "QEL\\Config", "EnableNDISearch", &value, 0), 0);
  EXPECT_EQ(value, 1u);
}

// With the search off or the library not ready, the thread warns once and ends by itself. A finder
// that cannot be created ends it without a warning, and counts as one creation because the attempt
// was made.
TEST_F(NdiDiscoveryTest, SearchSwitchedOffOrALibraryNotReadyGivesOneWarningAndNoFinder) {
  struct Case {
    const char* what;
    uint32_t search;
    int failures;
    const char* warning;
  } cases[] = {
      {"switched off", 0, 0, "WARNING(gen): NDI Search Disabled"},
      {"processor", 1, NDI_TEST_FAIL_CPU, "WARNING(gen): NDI library not ready"},
      {"initialise", 1, NDI_TEST_FAIL_INIT, "WARNING(gen): NDI library not ready"},
      {"finder", 1, NDI_TEST_FAIL_FINDER, nullptr},
  };
  for (const Case& c : cases) {
    ndiTestReset();
    ndiTestSetFailures(c.failures);
    ndiTestScriptSources({{"x", "u"}});
    setSearch(c.search);
    orlivex::test::LogWatch log;
    QThreadNDI thread(&owner, quick());
    EXPECT_TRUE(thread.wait(30000)) << c.what;  // ends by itself
    // Counts warnings of every kind, so an extra one with a different text fails too.
    EXPECT_EQ(log.count("WARNING("), c.warning ? 1u : 0u) << c.what << log.text();
    if (c.warning) {
      EXPECT_TRUE(log.has(c.warning)) << c.what << log.text();
    }
    EXPECT_EQ(ndiTestCounts().findCreates, c.failures == NDI_TEST_FAIL_FINDER ? 1 : 0) << c.what;
    EXPECT_EQ(ndiTestCounts().getSources, 0) << c.what;
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.stringCalls, 0);
  EXPECT_TRUE(g_ndiStrings.isEmpty());
}

TEST_F(NdiDiscoveryTest, ClosingDuringAPauseEndsAtOnceAndNothingReachesTheOwnerAfterwards) {
  ndiTestScriptSources({{"x", "u"}});
  QThreadNDI::Timing slow = quick();
  slow.pauseStepMs = 1000;
  slow.firstPauses = 3;
  slow.laterPauses = 600;  // ten minutes
  {
    QThreadNDI thread(&owner, slow);
    // After the first delivery the thread goes into its long pause. Closing must cut that short:
    // the limit of 20 seconds is far below the 600 seconds the pause would last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.stringCalls == 1; }, kWaitMs));
    QElapsedTimer t;
    t.start();
    thread.closing();
    EXPECT_TRUE(thread.isFinished());
    EXPECT_LT(t.elapsed(), 20000);
  }

  // Scans queued for the owner but not yet delivered when closing() comes are dropped.
  owner.stringCalls = owner.infoCalls = 0;
  QThreadNDI busy(&owner, quick());
  const int scans = ndiTestCounts().getSources;
  QElapsedTimer t;
  t.start();
  while (ndiTestCounts().getSources < scans + 5 && t.elapsed() < 30000) QThread::msleep(5);
  busy.closing();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(owner.stringCalls, 0);
  EXPECT_EQ(owner.infoCalls, 0);
}

TEST_F(NdiDiscoveryTest, AClosingBeforeTheThreadRunsIsNotUndone) {
  ndiTestScriptSources({{"x", "u"}});
  QThreadNDI::Timing slow = quick();
  slow.pauseStepMs = 1000;
  slow.laterPauses = 600;
  QThreadNDI thread(&owner, slow);
  // Comes right after construction, possibly before the thread's own code has begun. If starting
  // up cleared the stop request, the thread would go on to pauses of 600 seconds.
  thread.closing();
  EXPECT_TRUE(thread.isFinished());
}

}  // namespace

#include "ndidiscovery_test.moc"

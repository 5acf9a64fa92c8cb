/*
 * Exercises the ymPTP client through its C-style calls, where 0 means done and -1 refused. The
 * fixture resets the library around each test, because the running client, the target domain and
 * the test log outlive a single call. The tests start a client, read values back, and check that
 * refused reads leave emptied outputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nettime.h"
#include "nettime_testing.h"

namespace {

// An entry whose read returns a negative value is skipped, so a failed read shows up as a missing
// element in the comparison.
std::vector<std::string> logEntries() {
  std::vector<std::string> out;
  char text[64];
  for (uint32_t i = 0; i < ymPTPTestLogCount(); ++i)
    if (ymPTPTestLogEntry(i, text, sizeof text) >= 0) out.push_back(text);
  return out;
}

class NetTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ymPTPTestReset(); }
  void TearDown() override { ymPTPTestReset(); }
};

TEST_F(NetTimeTest, StartAndEndAreLoggedWithTheirInterface) {
  EXPECT_EQ(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED);
  ASSERT_EQ(ymPTPStart("10.1.2.3"), 0);
  EXPECT_NE(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED);
  char iface[16];
  ymPTPTestInterface(iface, sizeof iface);
  EXPECT_STREQ(iface, "10.1.2.3");
  EXPECT_EQ(ymPTPStart("10.1.2.4"), -1) << "one client at a time";
  EXPECT_EQ(ymPTPEnd(), 0);
  // Ending twice still succeeds and is logged, but the second entry is a bare "end" since no
  // interface is left to name.
  EXPECT_EQ(ymPTPEnd(), 0);
  EXPECT_EQ(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED);
  EXPECT_EQ(logEntries(), (std::vector<std::string>{"start 10.1.2.3", "end 10.1.2.3", "end"}));
}

TEST_F(NetTimeTest, AnInterfaceThatIsNotADottedAddressStartsNothing) {
  const char* bad[] = {nullptr, "", "1.2.3", "256.1.1.1", "1.2.3.4 ", "1234567.1.1.12345678", "::1"};
  for (const char* text : bad) {
    EXPECT_EQ(ymPTPStart(text), -1) << (text ? text : "(null)");
    EXPECT_EQ(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED);
  }
  EXPECT_EQ(ymPTPTestLogCount(), 0u);
  EXPECT_EQ(ymPTPStart("0.0.0.0"), 0);
}

TEST_F(NetTimeTest, TheTargetDomainIsAnsweredBackWhileRunning) {
  char text[8] = "x";
  EXPECT_EQ(ymPTPSetTargetDomain(127), 0);
  // The refused 256 must leave the earlier 127 in place, which the read after the start confirms.
  EXPECT_EQ(ymPTPSetTargetDomain(256), -1);
  // The buffer starts as "x", so the empty text proves that the failing call cleared it.
  EXPECT_EQ(ymPTPGetDomain(text, sizeof text), -1);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(ymPTPStart("0.0.0.0"), 0);
  EXPECT_EQ(ymPTPGetDomain(text, sizeof text), 0);
  EXPECT_STREQ(text, "127");
  EXPECT_EQ(ymPTPGetVersion(text, sizeof text), 0);
  EXPECT_STREQ(text, "2");
  EXPECT_EQ(ymPTPGetDomain(text, 2), 0);
  EXPECT_STREQ(text, "1") << "cut to the room and terminated";
  EXPECT_EQ(ymPTPGetDomain(nullptr, 8), -1);
}

TEST_F(NetTimeTest, WithoutAGrandMasterThereIsNoPortIdentityNorOffset) {
  ASSERT_EQ(ymPTPStart("127.0.0.1"), 0);
  char port[16] = "x";
  int64_t offset = 5;
  EXPECT_EQ(ymPTPGetSourcePortID(port, sizeof port), -1);
  EXPECT_STREQ(port, "");
  EXPECT_EQ(ymPTPGetOffset_Nano(&offset), -1);
  EXPECT_EQ(offset, 0);
}

TEST_F(NetTimeTest, TimeRunsOnlyWhileTheClientRuns) {
  int64_t seconds = 1;
  uint32_t nanos = 1;
  // Both outputs start at 1 to show that the refused call writes zeros.
  EXPECT_EQ(ymPTPGetTime_Nano(&seconds, &nanos), -1);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(nanos, 0u);
  ASSERT_EQ(ymPTPStart("0.0.0.0"), 0);
  EXPECT_EQ(ymPTPGetTime_Nano(&seconds, &nanos), 0);
  EXPECT_GT(seconds, 1600000000);  // after 2020
  EXPECT_LT(nanos, 1000000000u);
  EXPECT_EQ(ymPTPGetTime_Nano(nullptr, &nanos), -1);
}

}  // namespace

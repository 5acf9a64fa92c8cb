#include "httpbinding.h"

#include <string>

#include "fakelibrary.h"
#include "surfacestest.h"

using namespace orlivex;

namespace {

const char kStatusLine[] = "STATUS(gen): Initialing [WebServer]";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The binding only hands the hooks on; the main window's own are tested with the window.
int recordHook(unsigned int, MEDIACMD*) {
  return 0;
}
int requestHook(char*, char**) {
  return 0;
}

}  // namespace

// Each variant is bound the way the main window does it: init; when that answers 0,
// the two registrations and the start; then quit, twice.
TEST(HttpBinding, LibraryVariants) {
  const struct Case {
    const char* variant;  // a folder without the library: "none"
    int init, setMediaCmd, setHttp, start, quit;
    bool statusLine;
    const char* logged;  // a line that must be logged, or null
    const char* calls;   // what the library saw; null when it is not there
  } cases[] = {
      {"full", 0, 0, 0, 0, 0, true, "Free <WebServer>",
       "qelInit,httpdSetMediaCmd,qelHttpdCallback,qelStart,qelQuit,"},
      {"noclose", -1, -1, -1, -1, -1, false, nullptr, ""},
      {"nocallback", 0, 0, -1, 0, 0, true, "Free <WebServer>", "qelInit,httpdSetMediaCmd,qelStart,qelQuit,"},
      {"startfails", 0, 0, 0, 0, 0, true, "Fail Load Start <WebServer>",
       "qelInit,httpdSetMediaCmd,qelHttpdCallback,qelStart,qelQuit,"},
      {"initthrows", 0, -1, -1, -1, -1, true, "Fail Load Init <WebServer> EXP", "qelInit,"},
      {"none", -1, -1, -1, -1, -1, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    test::FakeLibrary library(c.variant);
    ASSERT_EQ(library.loaded(), c.calls != nullptr);
    const size_t logStart = test::logLength();

    const int init = orliv_httpInit();
    EXPECT_EQ(init, c.init);
    int setMediaCmd = -1, setHttp = -1, start = -1;
    if (init == 0) {
      setMediaCmd = orliv_httpSetMediaCmdCallback(0, &recordHook);
      setHttp = orliv_httpSetHTTPCallback(&requestHook);
      start = orliv_httpStart();
    }
    EXPECT_EQ(setMediaCmd, c.setMediaCmd);
    EXPECT_EQ(setHttp, c.setHttp);
    EXPECT_EQ(start, c.start);
    // A failed start keeps the binding, so quit still reaches qelQuit.
    EXPECT_EQ(g_qelHttpd2.library != nullptr, c.quit == 0);
    EXPECT_EQ(orliv_httpQuit(), c.quit);
    EXPECT_EQ(orliv_httpQuit(), -1);
    EXPECT_EQ(g_qelHttpd2.library, nullptr);

    const std::string log = test::logSince(logStart);
    EXPECT_EQ(holds(log, kStatusLine), c.statusLine) << log;
    if (c.logged) {
      EXPECT_TRUE(holds(log, c.logged)) << log;
    }
    if (!c.statusLine) {
      EXPECT_EQ(log, "");
    }
    if (c.calls) {
      EXPECT_EQ(library.calls(), c.calls);
    }
  }
}

TEST(HttpBinding, NothingBoundMeansNothingIsCalled) {
  test::FakeLibrary library("full");
  EXPECT_EQ(orliv_httpStart(), -1);
  EXPECT_EQ(orliv_httpSetMediaCmdCallback(0, &recordHook), -1);
  EXPECT_EQ(orliv_httpSetHTTPCallback(&requestHook), -1);
  EXPECT_EQ(orliv_httpQuit(), -1);
  EXPECT_EQ(library.calls(), "");
}

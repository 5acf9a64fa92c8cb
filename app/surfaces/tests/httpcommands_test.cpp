/*
 * Feeds whole HTTP request texts to surfaces::httpCommand and checks what a command leaves behind:
 * the result and reply, the calls noted by a RecordingWindow, the stored quadrant types and the
 * display mode record in the test log. The main table runs each row against a fresh window, after
 * clearing the quadrants and the log, which live outside the window. Further tests cover a window
 * that does not take the command over and numbers too large for an int. The helper ask() carries
 * the requests and releases the reply buffers, so the tests compare plain values.
 */
#include "httpcommands.h"

#include <cstring>
#include <string>
#include <vector>

#include "qelhttpd_hooks.h"
#include "surfacestest.h"
#include "sysutil.h"

using namespace orlivex;
using test::RecordingWindow;

namespace {

// The query ends at the space before HTTP/1.1, and the blank line closes the headers. Rows about
// header lines or other paths write their request out in full instead.
std::string req(const std::string& query) {
  return "GET /quorvelcmd?" + query + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// The fixed text is 30 characters, so the length a row expects is 30 plus the digits: 31 for 4, 32
// for 77, 36 for 262144.
std::string valueReply(int v) { return "{\n \"response\": 0,\n \"value\": " + std::to_string(v) + "\n}"; }
// Here the fixed text is 16 characters: 17 for a one-digit value, 18 for 30.
std::string plainReply(int v) { return "{ \"response\": " + std::to_string(v) + " }"; }

struct Answer {
  int result = 0;
  std::string reply;
  // Kept apart from the text so that a null reply and an empty one can be told from each other.
  bool replied = false;
};

Answer ask(RecordingWindow& window, const std::string& request) {
  // httpCommand takes a writable char*, so it works on a copy and the caller's request stays
  // intact for the trace message.
  std::string text = request;
  char* reply = nullptr;
  Answer a;
  a.result = surfaces::httpCommand(window, &text[0], &reply);
  // The pointer stays null when the command gives no reply. Otherwise the buffer belongs to the
  // caller, so the text is copied out before YMFree releases it.
  if (reply) {
    a.replied = true;
    a.reply = reply;
    YMFree(reply);
  }
  return a;
}

// The display mode of the last SetValue 64018 record the layer received; -1 when none.
int sentMode() {
  HWB_LOGENTRY e;
  // A nonzero answer means that no such record was logged. Only the last one is looked at, so the
  // log has to be cleared before a case or an earlier mode would be reported.
  if (hwbTestLogFindLast(ctSetValue, 64018, &e) != 0) return -1;
  EXPECT_EQ(e.sent.flags, 0x10040u);
  return static_cast<int>(e.sent.position);
}

struct Stored {
  int column, row, type;  // type -1: nothing stored anywhere
};
// With a negative type the column and row are ignored, and the check covers all quadrants.
const Stored kNothing = {0, 0, -1};

class HttpCommandsTest : public test::SurfacesTest {};

}  // namespace

// Several rows pin down how incomplete keys are matched: "brightnes" reads setting 5 through
// getsetting but sets nothing, while "anglema" sets 205 but reads nothing. A setsetting reply
// echoes the value even if no setting was reached, as with sharpness and 5.
TEST_F(HttpCommandsTest, RequestTable) {
  // Reads are expected with this bit added to the setting's number and writes without it:
  // brightness is written as 5 and read as 0x40000000 | 5. The window call is the same for both,
  // so the bit tells them apart.
  const unsigned q = 0x40000000;
  const struct Case {
    std::string request;
    int result;  // -1, or the reply's length
    std::string reply;
    // The whole list must match, in order. A bool setting reaches the window as 0 or 1 while the
    // reply keeps the number sent: black with value=2 calls menuValueBool with 1 and answers 2.
    std::vector<std::string> calls;
    Stored stored;
    // The mode follows from the key, not from the value: display_weightedrgb with value=9 sends 25
    // and still replies 9.
    int mode;  // display mode sent, -1 for none
  } cases[] = {
      {req("getscopenumber"), 31, valueReply(4), {"displayCount()"}, kNothing, -1},
      {req("setscopenumber=&key=3"), 17, plainReply(0), {}, kNothing, -1},
      {req("setscopenumber=&key=4"), 17, plainReply(0), {"setLayoutCount(4)"}, kNothing, -1},
      {req("SETSCOPE=&key=WaveformRGB&x=1&y=1"), 17, plainReply(0), {"showWaveRGB(1,1)"}, {1, 1, 3}, -1},
      {req("setscope=&key=waveform&x=2&y=0"), 17, plainReply(0), {"showWave(2,0)"}, {2, 0, 2}, -1},
      {req("setscope=&key=gamut&x=2"), 17, plainReply(0), {"showGamut(2,0)"}, {2, 0, 5}, -1},
      {req("setscope=&key=audiohistogram&y=1"), 17, plainReply(0), {"showAudHisto(0,1)"}, {0, 1, 13}, -1},
      {req("setscope=&key=data"), 17, plainReply(0), {"showData()"}, kNothing, -1},
      // IP timing is stored like every other type, or the switch would show the old one.
      {req("setscope=&key=timing&x=2&y=1"), 17, plainReply(0), {"showS2Timing(2,1)"}, {2, 1, 15}, -1},
      // The row is the "y=" parameter, not the one inside "key=".
      {req("setscope=&key=picture&x=1&y=1"), 17, plainReply(0), {"showPicture(1,1)"}, {1, 1, 0}, -1},
      {req("setscope=&key=picture&x=-7"), 17, plainReply(0), {}, kNothing, -1},
      {req("setscope=&key=picture&y=1234"), 17, plainReply(0), {}, kNothing, -1},
      {req("setscope=&key=radar"), 17, plainReply(0), {}, kNothing, -1},
      // Parameters are found wherever they first occur, not only as "&" tokens.
      {req("setscope=key=waveform&x=1&y=0"), 17, plainReply(0), {"showWave(1,0)"}, {1, 0, 2}, -1},
      {req("setsetting=key=graticule&value=0"), 17, plainReply(0), {"menuValueBool(201,0,0,0)"}, kNothing, -1},
      {req("getsetting=key=intensity&x=2y=1"),
       32,
       valueReply(77),
       {"menuValueInt(" + std::to_string(q | 3) + ",2,1,0)"},
       kNothing,
       -1},
      // The frame data viewer and the timing display whatever the quadrant; nothing stored.
      {req("setscope=&key=data&x=5&y=4"), 17, plainReply(0), {"showData()"}, kNothing, -1},
      {req("setscope=&key=timing&x=3&y=1"), 17, plainReply(0), {"showS2Timing(3,1)"}, kNothing, -1},
      {req("setscope=&key=timing&y=2"), 17, plainReply(0), {"showS2Timing(0,2)"}, kNothing, -1},
      {req("setscope="), 17, plainReply(0), {}, kNothing, -1},
      // Header lines supply nothing.
      {"GET /quorvelcmd?setscope=&key=vector HTTP/1.1\r\nX-Quadrant: &x=2&y=1\r\n\r\n",
       17,
       plainReply(0),
       {"showVector(0,0)"},
       {0, 0, 1},
       -1},
      {req("getscope=&x=3&y=0"), 17, plainReply(0), {}, kNothing, -1},
      {req("getscope=&x=-1"), 17, plainReply(0), {}, kNothing, -1},
      {req("getscope=&x=1&y=1"), 36, valueReply(0x40000), {"drawWord(4)"}, kNothing, -1},
      {req("setsetting=&key=graticule&value=0&x=0&y=0"),
       17,
       plainReply(0),
       {"menuValueBool(201,0,0,0)"},
       kNothing,
       -1},
      {req("setsetting=&key=black&value=2&x=1&y=1"),
       17,
       plainReply(2),
       {"menuValueBool(606,1,1,1)"},
       kNothing,
       -1},
      {req("setsetting=&key=brightness&value=30"),
       18,
       plainReply(30),
       {"menuValueInt(5,0,0,30)"},
       kNothing,
       -1},
      {req("setsetting=&key=brightnes&value=30"), 18, plainReply(30), {}, kNothing, -1},
      {req("getsetting=&key=brightnes"),
       32,
       valueReply(77),
       {"menuValueInt(" + std::to_string(q | 5) + ",0,0,0)"},
       kNothing,
       -1},
      {req("getsetting=&key=intensity&x=1"),
       32,
       valueReply(77),
       {"menuValueInt(" + std::to_string(q | 3) + ",1,0,0)"},
       kNothing,
       -1},
      {req("getsetting=&key=anglemark&x=2&y=1"),
       31,
       valueReply(1),
       {"menuValueBool(" + std::to_string(q | 205) + ",2,1,0)"},
       kNothing,
       -1},
      {req("getsetting=&key=anglema"), 17, plainReply(0), {}, kNothing, -1},
      {req("setsetting=&key=anglema&value=1"), 17, plainReply(1), {"menuValueBool(205,0,0,1)"}, kNothing, -1},
      {req("setsetting=&key=displaymode&value=8"),
       17,
       plainReply(8),
       {"menuValueInt(106,0,0,8)"},
       kNothing,
       -1},
      {req("getsetting=&key=displaymode"), 17, plainReply(0), {}, kNothing, -1},
      {req("setsetting=&key=display_luma&value=1"), 17, plainReply(1), {}, kNothing, 1},
      {req("setsetting=&key=display_weightedrgb&value=9"), 17, plainReply(9), {}, kNothing, 25},
      {req("setsetting=&key=Display_KeyDespill&value=0"), 17, plainReply(0), {}, kNothing, 23},
      {req("getsetting=&key=display_luma"), 17, plainReply(0), {}, kNothing, -1},
      {req("setsetting=&key=graticule"), 17, plainReply(0), {}, kNothing, -1},
      {req("setsetting=&value=3"), 17, plainReply(0), {}, kNothing, -1},
      {req("setsetting=&key=sharpness&value=5"), 17, plainReply(5), {}, kNothing, -1},
      {req("getsetting="), 17, plainReply(0), {}, kNothing, -1},
      {req("setmeters=&key=1"), 17, plainReply(0), {}, kNothing, -1},
      {req("getmeters="), 17, plainReply(0), {}, kNothing, -1},
      {req("reboot"), 17, plainReply(0), {}, kNothing, -1},
      {"GET /quilp?request HTTP/1.1\r\n\r\n", -1, "", {}, kNothing, -1},
      {"GET /style.css HTTP/1.1\r\nReferer: http://localhost/quorvelcmd?getscopenumber\r\n\r\n",
       -1,
       "",
       {},
       kNothing,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RecordingWindow window;
    window.count = 4;
    // Index 4 is row 1 times 3 plus column 1, the quadrant that the getscope row asks for with
    // x=1&y=1.
    window.words[4] = 0x40000;
    // Deliberately neither 0 nor 1: the anglemark row expects 1, which shows that a bool answer is
    // normalized before it is printed.
    window.boolAnswer = 5;
    window.intAnswer = 77;
    // Stored types and logged records outlast the window, so without these two clears a row that
    // expects nothing would see what the row before it left.
    test::clearQuadrants();
    hwbTestLogClear();

    const Answer a = ask(window, c.request);
    EXPECT_EQ(a.result, c.result);
    // A reply buffer must be handed out exactly when the result is not negative.
    EXPECT_EQ(a.replied, c.result >= 0);
    EXPECT_EQ(a.reply, c.reply);
    EXPECT_EQ(static_cast<int>(a.reply.size()), c.result < 0 ? 0 : c.result);
    EXPECT_EQ(window.calls(), c.calls);
    // A row with a type checks just its own quadrant; a row without one demands that no quadrant
    // holds any.
    if (c.stored.type < 0)
      EXPECT_FALSE(test::anyStoredType());
    else
      EXPECT_EQ(test::storedType(c.stored.column, c.stored.row), c.stored.type);
    EXPECT_EQ(sentMode(), c.mode);
  }
}

TEST_F(HttpCommandsTest, AnUnansweredHandOverIsMinusOneOnlyWhileClosingAndBusyOtherwise) {
  // Closing: -1, as without a window. A GUI thread that did not take the command in
  // time: busy (a 503 with Retry-After), never the -1 that falls through to a 404. In
  // neither case did anything change, nor will it later.
  const struct {
    bool closing;
    int result;
  } outcomes[] = {{true, -1}, {false, QELHTTPD_BUSY}};
  for (const auto& o : outcomes) {
    RecordingWindow window;
    // Exactly one of the two refusals is switched on in each round, so each result can be traced
    // to its cause.
    window.refuseGui = o.closing;
    window.busyGui = !o.closing;
    for (const char* query :
         {"getscopenumber", "setscopenumber=&key=2", "setscope=&key=picture", "setscope=&key=data&x=4", "getscope=",
          "setsetting=&key=graticule&value=1", "getsetting=&key=graticule"}) {
      // One window serves all the queries of a round, hence the trace names both the query and the
      // kind of refusal.
      SCOPED_TRACE(std::string(query) + (o.closing ? " closing" : " busy"));
      const Answer a = ask(window, req(query));
      EXPECT_EQ(a.result, o.result);
      EXPECT_FALSE(a.replied);
    }
    EXPECT_TRUE(window.calls().empty());
    EXPECT_FALSE(test::anyStoredType());
    // What never touches the window still answers.
    EXPECT_EQ(ask(window, req("setsetting=&key=display_red&value=2")).reply, plainReply(2));
    // This 2 is the mode belonging to display_red; the 2 in the reply is the echoed value.
    EXPECT_EQ(sentMode(), 2);
  }
}

// Both ends are tried in one request: 99999999999 becomes 2147483647 and -99999999999 becomes
// -2147483648.
TEST_F(HttpCommandsTest, ValuesBeyondTheIntegerRangeAreHeldAtItsLimits) {
  RecordingWindow window;
  const Answer a = ask(window, req("setsetting=&key=intensity&value=99999999999&x=-99999999999"));
  EXPECT_EQ(a.reply, plainReply(2147483647));
  // The arguments are setting, column, row and value. The column arrives clamped but is not
  // refused, unlike in setscope, where x=-7 leads to no call; the absent y counts as 0.
  EXPECT_EQ(window.calls(), std::vector<std::string>{"menuValueInt(3,-2147483648,0,2147483647)"});
}

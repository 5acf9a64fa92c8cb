// Command records over HTTP: the text form, the record and error-log messages, the
// status message and the router, against a recording hook or the engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "httprequest.h"
#include "qel.h"
#include "qel_testing.h"
#include "qelhttpd.h"
#include "qelutil.h"
#include "sysutil.h"
#include "testsupport.h"
#include "timecode.h"
#include "virtualdir.h"
#include "ymalloc.h"

// Text requests are passed to the global HTTP client's router or straight to its decoder, and the
// resulting command records are checked on their way out and back. In most tests a recording hook
// stands in for the engine: it logs a record, then lets the test's own answer function fill in the
// reply, which the client turns into XML, plain text or picture bytes. Tests about the engine's
// own answers first remove the hook. The log, the answer function, the current channel and the
// HTML root are globals, so the fixture resets them around each test.
extern char gsztHTTPPath[4096];

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

// What the hook saw of one record.
struct Seen {
  // This is the channel the hook was called with, not the channel field inside the record, so it
  // proves where the record was sent.
  unsigned int channel;
  uint32_t command, cmdalt, size, flags;
  std::string names;  // the file name from byte 85
};

// Loops that count records clear this before each request; otherwise records of the previous round
// would be counted too.
std::vector<Seen> g_seen;
// Answers a record after it was seen; the default gives PAL timecode type.
std::function<int(unsigned int, MEDIACMD*)> g_answer;

// The fields are copied before the answer function runs, so the log shows the record as it was
// sent even when the answer overwrites names, size or flags.
int recordingHook(unsigned int channel, MEDIACMD* r) {
  char name[4096];
  mediaCmdGetString(r, MEDIACMD_NAMES_OFFSET, name, sizeof name);
  g_seen.push_back({channel, r->command, r->cmdalt, r->size, r->flags, name});
  // The timecode-type query is answered here and never reaches g_answer. A test whose answer
  // fails, throws or rewrites the record therefore still gets a valid PAL type for decoding.
  if (r->command == ctGetValue && r->cmdalt == 8) {
    r->position = TC_CODE_PAL;
    return 0;
  }
  // Without an answer function the record goes back unchanged with result 0, so whatever the
  // client put into it is still there.
  return g_answer ? g_answer(channel, r) : 0;
}

// Records that were not the timecode-type query.
std::vector<Seen> executed() {
  // Works on a copy, so a result stays valid after g_seen is cleared. Use g_seen itself where the
  // timecode-type query matters.
  std::vector<Seen> out;
  for (const Seen& s : g_seen)
    if (!(s.command == ctGetValue && s.cmdalt == 8)) out.push_back(s);
  return out;
}

// hasBody keeps a null body apart from an empty one; both give an empty string in body.
struct Routed {
  int result;
  std::string body;
  unsigned int length;
  bool hasBody;
};

// Sends one raw request text through the router. The text is copied first because HandleRequest
// takes a writable character pointer.
Routed route(const std::string& text) {
  char* body = nullptr;
  unsigned int length = 0;
  CHttpRequest req;
  std::string t = text;
  int result = g_client.HandleRequest(&t[0], body, length, &req);
  // The body is copied by its length, not up to a terminator, since picture replies contain zero
  // bytes. This must happen before the buffer is released.
  Routed r{result, body ? std::string(body, length) : std::string(), length, body != nullptr};
  // The caller owns the returned buffer and must give it back with YMFree.
  if (body) YMFree(body);
  return r;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Fixture that puts the engine, the hook and the client's globals into a known state. Tests are
// free to replace the hook or the answer function, because teardown removes both.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    qelTestReset();
    g_seen.clear();
    g_answer = nullptr;
    // Requests without a channel word fall back to this channel, so it must be 0 for the tests
    // that name none.
    m_dwCurChannel = 0;
    httpdSetMediaCmd(0, recordingHook);
  }
  void TearDown() override {
    httpdSetMediaCmd(0, nullptr);
    g_answer = nullptr;
    // Some tests point the HTML root at a temporary folder; emptying it keeps that folder out of
    // later tests.
    gsztHTTPPath[0] = 0;
    qelTestReset();
  }
  // Decodes a query for the client's channel 0 into a default record.
  int decode(const std::string& query, MEDIACMD* cmd) {
    // The record starts from its defaults, so a field the query does not name can be checked for
    // its not-given value.
    initMediaCmd(cmd);
    CHttpRequest req;
    req.m_query = query;
    g_client.m_dwChannel = 0;
    return g_client.QELDecodeCommandLine(cmd, &req);
  }
};

TEST_F(Records, DecoderReadsWordsNumbersAndFlags) {
  struct Case {
    const char* query;
    int result;
    uint32_t command;
    int32_t channel;
    uint32_t flags;
    int32_t speed;
    uint32_t position, start, end, cmdalt;
  };
  const uint32_t X = MEDIACMD_NOT_GIVEN;
  const int32_t S = MEDIACMD_SPEED_NOT_GIVEN;
  // The hook answers PAL, so timecodes count 25 frames a second: one second is 25 and two are 50.
  // A signed position sets flag 0x80 and an unsigned one 0x40; with -5 followed by 7 the later
  // word wins and 0x80 is gone again. Negative values are kept modulo 2^32, so -5 becomes
  // 0xFFFFFFFB. Copying sets no flag although it begins with Copy. An unknown word fails but still
  // fills in channel and base flag, while an empty query leaves the defaults.
  const Case cases[] = {
      {"Play&channel=1&speed=32760", 1, ctPlay, 1, 0x2000010, 32760, X, X, X, 0},
      {"playback", 1, ctPlay, 0, 0x2000000, S, X, X, X, 0},
      {"QELXMLMediaCmd&Stop", 1, ctStop, 0, 0x2000000, S, X, X, X, 0},
      {"GetValue&cmdalt=0x10", 1, ctGetValue, 0, 0x2010000, S, X, X, X, 16},
      {"GetValue&cmdalt=Play", 1, ctGetValue, 0, 0x2010000, S, X, X, X, ctPlay},
      {"Pause&position=-5", 1, ctPause, 0, 0x2000080, S, 0xFFFFFFFB, X, X, 0},
      {"Pause&position=100", 1, ctPause, 0, 0x2000040, S, 100, X, X, 0},
      {"Pause&position=+00:00:01:00", 1, ctPause, 0, 0x2000080, S, 25, X, X, 0},
      {"Pause&position=0x1F", 1, ctPause, 0, 0x2000040, S, 0x1F, X, X, 0},
      {"Pause&position=-5&position=7", 1, ctPause, 0, 0x2000040, S, 7, X, X, 0},
      {"Pause&start=-10&end=50", 1, ctPause, 0, 0x2000600, S, X, 0xFFFFFFF6, 50, 0},
      {"Pause&speed=00:00:02:00", 1, ctPause, 0, 0x2000010, 50, X, X, X, 0},
      {"Pause&timems=40", 1, ctPause, 0, 0x2010002, S, X, X, X, 40},
      {"Pause&housems=7", 1, ctPause, 0, 0x201000A, S, X, X, X, 7},
      {"Pause&Copy", 1, ctPause, 0, 0x2004000, S, X, X, X, 0},
      {"Pause&Copying", 1, ctPause, 0, 0x2000000, S, X, X, X, 0},
      {"Pause&NoClipFilesX&loop&NoReturn", 1, ctPause, 0, 0x82404000, S, X, X, X, 0},
      {"Pause&flags=0x3", 1, ctPause, 0, 0x2000003, S, X, X, X, 0},
      {"channel=3", 1, ctError, 3, 0x2000000, S, X, X, X, 0},
      {"Foo", 0, ctError, 0, 0x2000000, S, X, X, X, 0},
      {"QELXMLMediaCmd", 0, ctError, 0, 0x2000000, S, X, X, X, 0},
      {"", 0, ctError, -1, 0, S, X, X, X, 0},
  };
  for (const Case& c : cases) {
    MEDIACMD cmd;
    g_seen.clear();
    EXPECT_EQ(decode(c.query, &cmd), c.result) << c.query;
    EXPECT_EQ(cmd.command, c.command) << c.query;
    EXPECT_EQ(cmd.channel, c.channel) << c.query;
    EXPECT_EQ(cmd.flags, c.flags) << c.query;
    EXPECT_EQ(cmd.speed, c.speed) << c.query;
    EXPECT_EQ(cmd.position, c.position) << c.query;
    EXPECT_EQ(cmd.start, c.start) << c.query;
    EXPECT_EQ(cmd.end, c.end) << c.query;
    EXPECT_EQ(cmd.cmdalt, c.cmdalt) << c.query;
    // Even a query without a timecode, or an empty one, costs exactly one record. Reading
    // g_seen[0] below depends on this check stopping the test first.
    ASSERT_EQ(g_seen.size(), 1u) << c.query << ": the timecode type is asked every time";
    EXPECT_EQ(g_seen[0].cmdalt, 8u);
  }
}

// A hook that does not answer the timecode type leaves -1 (or a type word with form
// bits): the text is still read as a timecode, not as "not given".
TEST_F(Records, DecoderReadsTimecodesWhateverTypeWordTheHookAnswers) {
  // Static, so that the lambda can read it without a capture.
  static uint32_t typeWord;
  for (uint32_t word : {0xFFFFFFFFu, static_cast<uint32_t>(TC_CODE_PAL | TC_FORM_BCD), 0u}) {
    typeWord = word;
    httpdSetMediaCmd(0, [](unsigned int, MEDIACMD* r) {
      if (r->command == ctGetValue && r->cmdalt == 8) r->position = typeWord;
      return 0;
    });
    MEDIACMD cmd;
    ASSERT_EQ(decode("Pause&position=00:00:01:00&start=00:00:10:00", &cmd), 1) << std::hex << word;
    EXPECT_NE(cmd.position, MEDIACMD_NOT_GIVEN) << std::hex << word;
    // Rules out zero, which would let the ratio check below pass with nothing decoded.
    EXPECT_GT(cmd.position, 0u) << std::hex << word;
    // Only the ratio is checked, because the frame rate used for these type words is not fixed
    // here: ten seconds must be ten times one second.
    EXPECT_EQ(cmd.start, cmd.position * 10) << std::hex << word;
  }
}

TEST_F(Records, DecoderTextsAreCutAndBounded) {
  MEDIACMD cmd;
  char text[4200];
  EXPECT_EQ(decode("Eject&clipid=ABCDEFGHIJ", &cmd), 1);
  // A clip id keeps eight characters. Nine bytes are compared so that the terminator is checked as
  // well.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cmd.data), 9), std::string("ABCDEFGH\0", 9));
  EXPECT_EQ(cmd.flags, 0x2002000u);

  decode("Eject&clipid=my%20clip", &cmd);
  // The cut to eight characters comes before the percent decoding: my%20clip is cut to my%20cli,
  // which decodes to the six characters expected here.
  EXPECT_STREQ(reinterpret_cast<char*>(cmd.data), "my cli");

  decode("Eject&filename=/a%2Fb.mov&targetname=/c.mov", &cmd);
  mediaCmdGetString(&cmd, MEDIACMD_NAMES_OFFSET, text, sizeof text);
  EXPECT_STREQ(text, "/a b.mov");
  // The target name starts right behind the terminator of the file name, here 8 characters plus 1,
  // hence the offset of 9.
  mediaCmdGetString(&cmd, MEDIACMD_NAMES_OFFSET + 9, text, sizeof text);
  EXPECT_STREQ(text, "/c.mov");

  EXPECT_EQ(decode("Eject&interfaceipaddress=10.0.0.2", &cmd), 1);
  // The given address is the third of three consecutive texts. The two not given are filled with
  // zero addresses of 8 bytes each, and the third takes 9 with its terminator, 25 in all.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cmd.data), 25), std::string("0.0.0.0\0"
                                                                            "0.0.0.0\0"
                                                                            "10.0.0.2\0",
                                                                            25));
  EXPECT_EQ(decode("interfaceipaddress=10.0.0.2", &cmd), 0) << "address words do not count";

  // A name longer than the record ends at its last byte.
  std::string longName(5000, 'n');
  // The target name is added on purpose: with the record already full, it must neither move the
  // end of the file name nor overwrite the final terminator.
  decode("Eject&filename=" + longName + "&targetname=t", &cmd);
  EXPECT_EQ(mediaCmdGetString(&cmd, MEDIACMD_NAMES_OFFSET, text, sizeof text),
            static_cast<int>(MEDIACMD_STD_SIZE - MEDIACMD_NAMES_OFFSET - 1));
  EXPECT_EQ(reinterpret_cast<char*>(&cmd)[MEDIACMD_STD_SIZE - 1], '\0');
  // The string parameter starts at the header's end instead of the names offset, so it has more
  // room but the same last byte.
  decode("Eject&string=" + longName, &cmd);
  EXPECT_EQ(mediaCmdGetString(&cmd, MEDIACMD_HEADER_SIZE, text, sizeof text),
            static_cast<int>(MEDIACMD_STD_SIZE - MEDIACMD_HEADER_SIZE - 1));
}

TEST_F(Records, ChannelModifierTakesTheLastChannelWord) {
  // Differs from 0 so that the fallback can be told from a default: without a channel word the
  // client must return to 1, not keep the 3 of the request before.
  m_dwCurChannel = 1;
  CHttpRequest req;
  req.m_query = "GetState&Channel=2&x&channel=3";
  g_client.QELXMLGetModifiers(&req);
  EXPECT_EQ(g_client.m_dwChannel, 3u);
  req.m_query = "GetState";
  g_client.QELXMLGetModifiers(&req);
  EXPECT_EQ(g_client.m_dwChannel, 1u);
  // The type is asked through the hook, whose fixed PAL answer comes back here.
  EXPECT_EQ(g_client.httpdGetTCType(2), static_cast<unsigned int>(TC_CODE_PAL));
}

TEST_F(Records, MediaCmdExecutesOnTheDecodedChannel) {
  g_answer = [](unsigned int, MEDIACMD* r) {
    r->channel = 9;  // whatever the channel leaves there, the reply shows the request's
    return 0;
  };
  Routed r = route("QELXMLMediaCmd?GetState&channel=2");
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(has(r.body, "<Channel>2</Channel>")) << r.body;
  ASSERT_EQ(executed().size(), 1u);
  EXPECT_EQ(executed()[0].command, static_cast<uint32_t>(ctGetState));
  EXPECT_EQ(executed()[0].channel, 2u);
  // Goes over g_seen and not executed(), so the timecode-type query must have gone to channel 2 as
  // well.
  for (const Seen& s : g_seen) EXPECT_EQ(s.channel, 2u);

  g_seen.clear();
  r = route("QELXMLMediaCmd?Foo");
  EXPECT_EQ(r.result, 1);
  // A query that cannot be decoded sends no command to the channel, yet the request counts as
  // handled and is answered with an error record.
  EXPECT_TRUE(executed().empty());
  EXPECT_TRUE(has(r.body, "<Command Value=\"17\">Error</Command>")) << r.body;
}

TEST_F(Records, GetStateWithMasksAsksTheThreeMasks) {
  g_answer = [](unsigned int, MEDIACMD* r) {
    // Makes each mask traceable to its query: alternatives 1, 3 and 5 give 0x10, 0x30 and 0x50, so
    // swapped masks would show in the reply.
    if (r->command == ctGetValue) r->position = 0x10 * r->cmdalt;
    return 0;
  };
  Routed r = route("QELXMLMediaCmd?GetState&videochannels=0&audiochannels=0");
  std::vector<Seen> ex = executed();
  ASSERT_EQ(ex.size(), 4u);
  EXPECT_EQ(ex[0].cmdalt, 1u);
  EXPECT_EQ(ex[1].cmdalt, 3u);
  EXPECT_EQ(ex[2].cmdalt, 5u);
  // The state itself is asked last, after the three masks. The zeros in the query only request the
  // masks; the reply shows what the channel answered.
  EXPECT_EQ(ex[3].command, static_cast<uint32_t>(ctGetState));
  EXPECT_TRUE(has(r.body, "<VideoChannels>0x00000010</VideoChannels>")) << r.body;
  EXPECT_TRUE(has(r.body, "<AudioChannels>0x00000030</AudioChannels>"));
  EXPECT_TRUE(has(r.body, "<InfoChannels>0x00000050</InfoChannels>"));
  EXPECT_TRUE(has(r.body, "<Flags>0x02080020</Flags>")) << r.body;
}

TEST_F(Records, MasksComeFromTheEngineWithoutAHook) {
  // With no hook set the same records go to the engine, which answers from the presets of channel
  // 1 set on the next line.
  httpdSetMediaCmd(0, nullptr);
  qelTestSetPresets(1, 0x3, 0xF, 0x1);
  Routed r = route("QELXMLMediaCmd?GetState&channel=1&videochannels=0");
  EXPECT_TRUE(has(r.body, "<VideoChannels>0x00000003</VideoChannels>")) << r.body;
  EXPECT_TRUE(has(r.body, "<AudioChannels>0x0000000F</AudioChannels>"));
  EXPECT_TRUE(has(r.body, "<InfoChannels>0x00000001</InfoChannels>"));
}

TEST_F(Records, PreviewRecordCapacity) {
  // For a preview record videochannels gives the picture room in bytes, and 8284 more are added:
  // 100000 becomes 108284. With 0xFFFFE000 that sum would wrap in 32 bits to 92, so the request
  // must be refused before anything is executed. 0x7FFFFFFF does not wrap but is refused too.
  // UsingCurrent needs no picture room and gets a record of 4188 bytes.
  struct Case {
    const char* query;
    int result;
    uint32_t size;  // seen by the hook; 0: nothing executed
  } cases[] = {
      {"GetValue&cmdalt=1000007", 1, 26546268},
      {"GetValue&cmdalt=1000007&videochannels=100000", 1, 108284},
      {"GetValue&cmdalt=1000007&UsingCurrent", 1, 4188},
      {"GetValue&cmdalt=1000007&videochannels=0xFFFFE000", 0, 0},
      {"GetValue&cmdalt=1000007&videochannels=0x7FFFFFFF", 0, 0},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    Routed r = route(std::string("QELXMLMediaCmd?") + c.query);
    EXPECT_EQ(r.result, c.result) << c.query;
    std::vector<Seen> ex = executed();
    if (c.size == 0) {
      EXPECT_TRUE(ex.empty()) << c.query;
      EXPECT_FALSE(r.hasBody) << c.query;
    } else {
      ASSERT_EQ(ex.size(), 1u) << c.query;
      EXPECT_EQ(ex[0].size, c.size) << c.query;
    }
  }
}

TEST_F(Records, PreviewReplyIsTheDataTheHookWrote) {
  g_answer = [](unsigned int, MEDIACMD* r) {
    // 5000 bytes are more than a standard record can hold, so this works only if the preview room
    // was really provided. The pattern repeats every 256 bytes and contains zeros, which shows
    // both a shifted copy and one that stops at a terminator.
    for (int i = 0; i < 5000; ++i) r->data[i] = static_cast<uint8_t>(i * 7);
    // The size counts the header too; the reply length is the size less the header.
    r->size = MEDIACMD_HEADER_SIZE + 5000;
    return 0;
  };
  Routed r = route("QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.length, 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(static_cast<uint8_t>(r.body[i]), static_cast<uint8_t>(i * 7)) << i;
  // A smaller picture after it is answered at its own length, however the room is kept.
  g_answer = [](unsigned int, MEDIACMD* r) {
    r->data[0] = 0xAB;
    r->size = MEDIACMD_HEADER_SIZE + 1;
    return 0;
  };
  r = route("QELXMLMediaCmd?GetValue&cmdalt=1000007&speed=3&mpreview");
  ASSERT_EQ(r.length, 1u);
  EXPECT_EQ(static_cast<uint8_t>(r.body[0]), 0xAB);
  g_answer = [](unsigned int, MEDIACMD* r) {
    for (int i = 0; i < 5000; ++i) r->data[i] = static_cast<uint8_t>(i * 7);
    r->size = MEDIACMD_HEADER_SIZE + 5000;
    return 0;
  };

  // No picture: answered busy (503, try again), never an empty or zero-filled picture.
  struct NoPicture {
    const char* what;
    uint32_t size;
    uint32_t flags;
    int answer;
  } cases[] = {
      {"size beyond the record: nothing may be read past it", 0xFFFFFFF0u, 0, 0},
      {"no data", MEDIACMD_HEADER_SIZE, 0, 0},
      {"empty slot", MEDIACMD_HEADER_SIZE + 9, 0x550, 0},
      {"hook failed", MEDIACMD_HEADER_SIZE + 5000, 0x2550, -1},
  };
  // Holds the row for the lambda, which has no capture.
  static NoPicture current;
  for (const NoPicture& c : cases) {
    current = c;
    g_answer = [](unsigned int, MEDIACMD* r) {
      r->size = current.size;
      r->flags = current.flags;
      return current.answer;
    };
    r = route("QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview");
    EXPECT_EQ(r.result, QELHTTPD_BUSY) << c.what;
    EXPECT_EQ(r.length, 0u) << c.what;
    // A busy answer must leave the body pointer null as well as the length zero.
    EXPECT_FALSE(r.hasBody) << c.what;
  }
}

// A picture is only where there is one: "&mpreview" on another record runs that record
// as a message and answers its XML, not the preview room's bytes.
TEST_F(Records, PreviewWordOnAnotherRecordAnswersItsXml) {
  g_answer = [](unsigned int, MEDIACMD*) { return 0; };
  // Three ways to miss the picture case: another command, another value number, and the preview
  // number with UsingCurrent, which has no picture room.
  for (const char* q : {"QELXMLMediaCmd?Stop&mpreview", "QELXMLMediaCmd?GetValue&cmdalt=1000006&mpreview",
                        "QELXMLMediaCmd?GetValue&cmdalt=1000007&UsingCurrent&mpreview"}) {
    g_seen.clear();
    Routed r = route(q);
    EXPECT_EQ(r.result, 1) << q;
    ASSERT_TRUE(r.hasBody) << q;
    EXPECT_EQ(r.body[0], '<') << q;
    // A reply built from the preview room would be millions of bytes long by default, far above
    // this bound.
    EXPECT_LT(r.length, 16384u) << q;
    auto ex = executed();
    ASSERT_EQ(ex.size(), 1u) << q;
    EXPECT_EQ(ex[0].size, static_cast<uint32_t>(MEDIACMD_STD_SIZE)) << q;
  }
}

TEST_F(Records, ThrowingHookGivesNoReplyAndLeaksNothing) {
  // The return type must be written out: a lambda that only throws is deduced as void and would
  // not fit a function returning int. The exception must end inside the router, since route() does
  // not catch it.
  g_answer = [](unsigned int, MEDIACMD*) -> int { throw std::runtime_error("hook failed"); };
  Routed r = route("QELXMLMediaCmd?GetValue&cmdalt=1000007");
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.hasBody);
  r = route("QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview");
  // An exception gives 0 here, unlike a hook that returns an error for a preview, which is
  // answered as busy.
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.hasBody);
}

TEST_F(Records, EventLogIsCopiedOnlyFromAnAnsweredFile) {
  std::string root = makeTempDir("html"), logs = makeTempDir("logs");
  // The copy of the event log is placed in this folder, under the fixed name the reply gives.
  snprintf(gsztHTTPPath, sizeof gsztHTTPPath, "%s", root.c_str());
  std::string log = logs + "/events.csv";
  writeFile(log, "a,b\n");
  // Both answer functions below read this without a capture; it is assigned separately because a
  // static is initialised only once.
  static std::string answered;
  answered = log;
  g_answer = [](unsigned int, MEDIACMD* r) {
    mediaCmdPutString(r, MEDIACMD_HEADER_SIZE, answered.c_str());
    return 0;
  };
  Routed r = route("QELXMLMediaCmd?GetValue&cmdalt=10100");
  EXPECT_TRUE(has(r.body, "<String>eventlog.csv</String>")) << r.body;
  EXPECT_EQ(readFile(root + "/eventlog.csv"), "a,b\n");
  // Removed so that the check at the end can tell whether one of the later requests made a new
  // copy.
  remove((root + "/eventlog.csv").c_str());

  // A failed query and a text of the client's own copy nothing.
  g_answer = [](unsigned int, MEDIACMD* r) {
    mediaCmdPutString(r, MEDIACMD_HEADER_SIZE, answered.c_str());
    return -1;
  };
  route("QELXMLMediaCmd?GetValue&cmdalt=10100");
  // The hook now succeeds but writes nothing, so the record still carries the string from the
  // query. Success alone must not make that text count as the channel's answer.
  g_answer = nullptr;
  std::string privateFile = logs + "/private.txt";
  writeFile(privateFile, "secret");
  r = route("QELXMLMediaCmd?GetValue&cmdalt=10100&string=" + privateFile);
  EXPECT_FALSE(has(r.body, "private")) << r.body;
  struct stat st;
  // stat fails when the file does not exist, which covers both the failed query and the client's
  // own text.
  EXPECT_NE(stat((root + "/eventlog.csv").c_str(), &st), 0);
}

TEST_F(Records, EngineAnswersItsEventLogPath) {
  httpdSetMediaCmd(0, nullptr);
  std::string root = makeTempDir("html");
  snprintf(gsztHTTPPath, sizeof gsztHTTPPath, "%s", root.c_str());
  // Gives the engine's log a text that can be found again in the copied file.
  qelTestAddError(5, "disk full");
  Routed r = route("QELXMLMediaCmd?GetValue&cmdalt=10100");
  EXPECT_TRUE(has(r.body, "<String>eventlog.csv</String>")) << r.body;
  EXPECT_TRUE(has(readFile(root + "/eventlog.csv"), "disk full"));
}

TEST_F(Records, ErrorMessagesListTheEngineLog) {
  httpdSetMediaCmd(0, nullptr);
  // Fills indexes 0 to 3 with codes 100 to 103, and index 4 with code 255 and a text that needs
  // escaping.
  for (int i = 0; i < 5; ++i)
    qelTestAddError(i == 4 ? 255 : 100 + i, i == 4 ? "a<b" : ("entry " + std::to_string(i)).c_str());
  struct Case {
    const char* text;
    int groups;        // ErrorNumber elements with an index
    const char* part;  // a text the reply holds
  } cases[] = {
      {"QELXMLErrorMsg", 2, "<Message>entry 0</Message>"},
      {"QELXMLErrorMsg?3", 2, "<Message>entry 3</Message>"},
      {"QELXMLErrorMsg?-1", 0, "<ErrorNumber Value=\"5\">5</ErrorNumber>"},
      {"QELXMLErrorMsg?99", 0, "<ErrorNumber Value=\"1\">1</ErrorNumber>"},
      {"QELXMLErrorMsg&All", 5, "<Message>entry 0</Message>"},
      {"QELXMLErrorMsg?3&All", 5, "<Message>entry 0</Message>"},
      {"QELXMLErrorMsg?4", 1, "<HexError>0x000000FF</HexError>"},
      {"QELXMLErrorMsg?4", 1, "<Error Value=\"255\">255</Error>"},
      {"QELXMLErrorMsg?4", 1, "a&amp;lt;b"},
  };
  for (const Case& c : cases) {
    Routed r = route(c.text);
    EXPECT_EQ(r.result, 1) << c.text;
    size_t groups = 0;
    // Only elements with an index are counted, so the replies that carry a bare number count as
    // zero groups.
    for (size_t at = r.body.find("<ErrorNumber index="); at != std::string::npos;
         at = r.body.find("<ErrorNumber index=", at + 1))
      ++groups;
    EXPECT_EQ(groups, static_cast<size_t>(c.groups)) << c.text << "\n" << r.body;
    EXPECT_TRUE(has(r.body, c.part)) << c.text << "\n" << r.body;
    EXPECT_TRUE(has(r.body, "<!-- Quorvel error message xml structure version 1,0 -->"));
  }
  qelSetErrorLog(QEL_ERRORLOG_CLEAR);
  // An empty log is reported as -1, not as 0.
  EXPECT_TRUE(has(route("QELXMLErrorMsg?-1").body, "<ErrorNumber Value=\"-1\">-1</ErrorNumber>"));
}

TEST_F(Records, ErrorLogSaveAsksChannelZero) {
  g_answer = [](unsigned int, MEDIACMD* r) {
    mediaCmdPutString(r, MEDIACMD_HEADER_SIZE, "/logs/errors<1>.txt");
    return 0;
  };
  Routed r = route("QELXMLErrorLogSave?channel=3");
  ASSERT_EQ(executed().size(), 1u);
  // A copy, because executed() returns a temporary vector. The size check above makes the index
  // valid.
  const Seen s = executed()[0];
  // The error log is saved through channel 0 even though the request names channel 3.
  EXPECT_EQ(s.channel, 0u);
  EXPECT_EQ(s.command, static_cast<uint32_t>(ctSetValue));
  EXPECT_EQ(s.cmdalt, 10000u);
  EXPECT_EQ(s.flags, 0x2040u);
  EXPECT_TRUE(has(r.body, "<Filename>/logs/errors&amp;lt;1&amp;gt;.txt</Filename>")) << r.body;
}

TEST_F(Records, FixedDocuments) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>";
  // The second text shows that anything behind the question mark leaves the document unchanged.
  for (const char* text : {"QELXMLMetaData", "QELXMLMetaData?anything&at=all"})
    EXPECT_EQ(route(text).body,
              decl + "<MetaData><!-- Quorvel metadata message xml structure version 1,0 --></MetaData>")
        << text;
  EXPECT_EQ(
      route("QELXMLWatchFolder?x").body,
      decl + "<WatchFolder><!-- Quorvel watch folder message xml structure version 1,0 --></WatchFolder>");
}

TEST_F(Records, StatusSendsTwoRecordsAndShowsItsFlags) {
  Routed r = route("QELXMLStatus?channel=2");
  EXPECT_EQ(r.result, 1);
  // Counts the timecode-type query as well, which must come before the state query.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].cmdalt, 8u);
  EXPECT_EQ(g_seen[1].command, static_cast<uint32_t>(ctGetState));
  for (const Seen& s : g_seen) EXPECT_EQ(s.channel, 2u);
  EXPECT_TRUE(has(r.body, "<Channel>2</Channel>")) << r.body;
  EXPECT_TRUE(has(r.body, "<Flags>0x00012570</Flags>"));

  // The preset text shows whether a call wrote at all: type 3 returns 1 but leaves the buffer
  // alone, while type 0 returns 0 and empties it.
  char name[16] = "unchanged";
  EXPECT_EQ(g_client.QELTcType(132, name), 1);
  EXPECT_STREQ(name, "23.98");
  snprintf(name, sizeof name, "unchanged");
  EXPECT_EQ(g_client.QELTcType(3, name), 1);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_EQ(g_client.QELTcType(0, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(g_client.QELTcSource(2, name), 1);
  EXPECT_STREQ(name, "VITC");
}

// A fresh configuration whose one virtual folder "Media" is a new real folder; answers
// that real folder.
std::string shareMediaFolder() {
  // The store must be closed before the variable changes, so that the value below goes to the new
  // file. The folder table is rebuilt last, because it has to be read after the folder was
  // written.
  ymCFGClose(-1, 0);
  std::string store = makeTempDir("cfg") + "/store.txt";
  setenv("ORLIVEX_CONFIG", store.c_str(), 1);
  std::string media = makeTempDir("media");
  uint32_t len = static_cast<uint32_t>(media.size());
  ymCFGValueString(-1, "QEL\\NetServer\\FileDirs", "Media", const_cast<char*>(media.c_str()), &len, 1);
  FreeFileDir();
  InitFileDir();
  return media;
}

void unshareFolders() {
  // Closes the temporary store and then builds the folder table anew.
  ymCFGClose(-1, 0);
  FreeFileDir();
  InitFileDir();
}

// The text of the reply's element name; empty when it is missing or empty.
std::string element(const std::string& xml, const std::string& name) {
  // Matches only a tag without attributes and takes the first one found.
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  size_t a = xml.find(open);
  if (a == std::string::npos) return {};
  a += open.size();
  size_t b = xml.find(close, a);
  return b == std::string::npos ? std::string() : xml.substr(a, b - a);
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Advances by one character, so overlapping matches count as well: aa is found twice in aaa.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(Records, VirtualPathsAreMappedBothWays) {
  std::string media = shareMediaFolder();
  writeFile(media + "/a.mov", "m");
  static std::string real;
  real = media + "/a.mov";
  g_answer = [](unsigned int, MEDIACMD* r) {
    // Overwrites the file name with the real path again, so the alias in the reply must come from
    // mapping back and not from the query text.
    mediaCmdPutString(r, MEDIACMD_NAMES_OFFSET, real.c_str());
    return 0;
  };
  Routed r = route("QELXMLMediaCmd?GetValue&cmdalt=170&filename=/Media/a.mov");
  ASSERT_EQ(executed().size(), 1u);
  // The hook logs before it answers, so this is the path as the client sent it, already mapped to
  // the real folder.
  EXPECT_EQ(executed()[0].names, real);
  EXPECT_TRUE(has(r.body, "<FileName>/Media/a.mov</FileName>")) << r.body;
  unshareFolders();
}

// Paths a channel answers from byte 76 (the picon made for a file, 1000000; 1004 and
// 100001 to 100004) come back named by their virtual folder, and nothing of the real
// path is left in the record behind the shorter alias.
TEST_F(Records, AnsweredPathsFromByte76ComeBackByTheirAlias) {
  const std::string media = shareMediaFolder();
  writeFile(media + "/a.mov", "m");
  writeFile(media + "/a.jpg", "j");
  static std::string answer;
  answer = media + "/a.jpg";
  g_answer = [](unsigned int, MEDIACMD* r) {
    mediaCmdPutString(r, MEDIACMD_HEADER_SIZE, answer.c_str());
    // Marks the record as carrying texts, since the answer is written directly into its data.
    r->flags |= cmdflagStrings;
    return 0;
  };
  struct Case {
    const char* query;
    std::string sent;  // the file name the channel saw, when the query names one
  };
  const Case cases[] = {
      {"QELXMLMediaCmd?GetValue&cmdalt=1000000&filename=/Media/a.mov", media + "/a.mov"},
      {"QELXMLMediaCmd?GetValue&cmdalt=1004", ""},
      {"QELXMLMediaCmd?GetValue&cmdalt=100001", ""},
      {"QELXMLMediaCmd?GetValue&cmdalt=100004", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    g_seen.clear();
    Routed r = route(c.query);
    ASSERT_EQ(executed().size(), 1u);
    if (!c.sent.empty()) {
      EXPECT_EQ(executed()[0].names, c.sent);
    }
    EXPECT_EQ(element(r.body, "String"), "/Media/a.jpg") << r.body;
    EXPECT_EQ(element(r.body, "TargetName"), "") << r.body;
    // Exactly one occurrence: leftovers of the longer real path behind the alias would show up as
    // a further text.
    EXPECT_EQ(count(r.body, "a.jpg"), 1u) << r.body;
    EXPECT_FALSE(has(r.body, media)) << r.body;
  }
  unshareFolders();
}

// Goes straight to the engine, past any hook. It returns nothing because ASSERT macros need a void
// function.
void setSpeed(uint32_t channel, int32_t speed) {
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  cmd.command = ctPlay;
  // The speed field counts only when its flag says that it was given.
  cmd.flags = cmdflagSpeed;
  cmd.speed = speed;
  ASSERT_EQ(qelMediaCmd(channel, &cmd), 0);
}

TEST_F(Records, RouterAnswersByTheFirstWordInItsOrder) {
  httpdSetMediaCmd(0, nullptr);
  MEDIACMD tc;
  initMediaCmd(&tc);
  tc.command = ctSetValue;
  tc.cmdalt = 8;
  // Channel 1 must be PAL for the timecode rows: one hour is 3600 times 25, or 90000 frames.
  tc.position = TC_CODE_PAL;
  qelMediaCmd(1, &tc);
  // Normal speed is 65520, so 98280 is one and a half times that, shown as 1.50 or 150% depending
  // on the request.
  setSpeed(2, 98280);
  // Several words begin with another one, such as QELGetSpeedRaw with QELGetSpeed and
  // QELTimecodeToFrame with QELTimecode. Their different answers show that the longer word is not
  // taken for the shorter. A missing channel is still a handled request, answered with -1 or an
  // empty text, whereas an unknown page gives result 0 and no body. An empty part is found in any
  // text and so checks nothing.
  struct Case {
    const char* text;
    int result;
    std::string body;  // exact, or empty to skip
    const char* part;  // a text the body holds
  } cases[] = {
      {"QELXMLStatus&ClipInfo", 1, "", "<MediaCmd>"},
      {"GET /QELGetSpeedRaw?channel=2 HTTP/1.1\r\n\r\n", 1, "98280", ""},
      {"GET /QELGetSpeed?channel=2 HTTP/1.1\r\n\r\n", 1, "1.50", ""},
      {"GET /QELTotalInternalChannels HTTP/1.1\r\n\r\n", 1, std::to_string(qelGetMaxInternalChannels()), ""},
      {"GET /QELTotalChannels HTTP/1.1\r\n\r\n", 1, std::to_string(qelGetMaxChannels()), ""},
      {"GET /QELGetFrame?channel=9 HTTP/1.1\r\n\r\n", 1, "-1", ""},
      {"GET /QELChannelName?channel=1 HTTP/1.1\r\n\r\n", 1, "Internal Channel 1", ""},
      {"GET /QELTcType?channel=1 HTTP/1.1\r\n\r\n", 1, "8", ""},
      {"GET /QELSetErrorLogStop HTTP/1.1\r\n\r\n", 1, "0", ""},
      {"GET /QELTimecode HTTP/1.1\r\n\r\n", 1, "BadArg", ""},
      {"GET /QELTimecodeToString?channel=1&90000 HTTP/1.1\r\n\r\n", 1, "", "01:00:00"},
      {"GET /QELTimecodeToFrame?channel=1&01:00:00:00 HTTP/1.1\r\n\r\n", 1, "90000", ""},
      {"GET /QELTimecodeToFrame?channel=9&1 HTTP/1.1\r\n\r\n", 1, "", ""},  // no such channel
      {"GET /QELTimecode?channel=1&01:00:00:00 HTTP/1.1\r\n\r\n", 1, "", "01:00:00"},
      {"GET /QELVideo.html HTTP/1.1\r\n\r\n", 1, "", "<H1 class=pageheader>QEL Video</H1>"},
      {"GET /QELStatus.html?channel=2&type=1 HTTP/1.1\r\n\r\n", 1, "", "<BODY>Play 150% "},
      {"GET /QELnothing.html HTTP/1.1\r\n\r\n", 0, "", ""},
      {"GET /index.html HTTP/1.1\r\n\r\n", 0, "", ""},
      {"QELXMLNextClip", 1, "", "<MediaCmd>"},  // an empty bin: the error record
  };
  for (const Case& c : cases) {
    Routed r = route(c.text);
    EXPECT_EQ(r.result, c.result) << c.text;
    if (!c.body.empty()) {
      EXPECT_EQ(r.body, c.body) << c.text;
    }
    EXPECT_TRUE(has(r.body, c.part)) << c.text << "\n" << r.body;
    // With a null body the string is empty, so this also demands a length of 0.
    EXPECT_EQ(r.length, r.body.size()) << c.text;
    if (!c.result) {
      EXPECT_FALSE(r.hasBody) << c.text;
    }
  }
}

TEST_F(Records, SpeedTexts) {
  httpdSetMediaCmd(0, nullptr);
  struct Case {
    int32_t speed;
    const char* text;
  } cases[] = {{65520, "1.00"}, {32760, "0.50"},   {98280, "1.50"},
               {0, "0.00"},     {-32760, "-0.50"}, {-65520, "-1.00"}};
  for (const Case& c : cases) {
    setSpeed(0, c.speed);
    // Confirms the engine took the speed, so a wrong text below can only come from the formatting.
    // The request names no channel and therefore reads channel 0.
    ASSERT_EQ(qelGetSpeed(0), c.speed);
    EXPECT_EQ(route("GET /QELGetSpeed HTTP/1.1\r\n\r\n").body, c.text) << c.speed;
  }
}

}  // namespace

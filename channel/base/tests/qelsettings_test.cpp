/*
 * Checks the answers that the settings class gives on its own and how they change when a derived
 * channel overrides one of its calls. Small structs inherit it as a virtual base and override a
 * getter or two, so a distinctive number shows which virtual call was reached. Most tests build a
 * new object, run a table of calls against it and compare answers, out values and stored members.
 * Log, configuration store and scripted system figures lie outside that object, so tests that
 * touch them compare before and after or put them back at the end.
 */
#include "qelsettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qelbase.h"
#include "syshelp_testing.h"
#include "testsupport.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;

namespace {

// The settings object as every channel holds it: a virtual base.
struct Plain : virtual CQELSettings {};

// A channel that supports only the general timecode.
struct TcOnly : virtual CQELSettings {
  // The number occurs nowhere else in the timecode chain, so reading it from another getter proves
  // that the getter ended here.
  int getTc() override { return 1234; }
};

// A channel with an LTC reader of its own.
struct LtcReader : virtual CQELSettings {
  // Differs from the LTC answer below, so a caller that skipped getLtcTc and went straight to
  // getTc would show 1 instead of 2.
  int getTc() override { return 1; }
  int getLtcTc() override { return 2; }
};

// A channel with MPEG settings of its own.
struct MpegChannel : virtual CQELSettings {
  // Keeps the channel number that arrived, to show that the per-channel accessor hands on its own
  // argument and not a fixed 0.
  uint32_t lastChannel = 0;
  // The answer 7 cannot be mistaken for the -1 of a call without an override, and the out value
  // 1080 shows that the caller's pointer came through.
  int getMpegVerticalRes(uint32_t ch, uint32_t* out) override {
    lastChannel = ch;
    if (out) *out = 1080;
    return 7;
  }
  // Adding 1 tells a value that was passed in and answered from one merely echoed by the base: 41
  // comes back as 42.
  int setMpegMuxRate(uint32_t, uint32_t v) override { return static_cast<int>(v) + 1; }
};

// A plain channel of the base class.
struct Channel : CQELBase {
  // The four hardware list calls can answer a plain 0, because the one test that uses this channel
  // reads nothing but its export thresholds.
  int ResetHWList() override { return 0; }
  int SetHWListElem(CClip*) override { return 0; }
  int GetHWListElem(CClip*) override { return 0; }
  int CompleteHWList() override { return 0; }
};

// Reads the whole log as it stands, including lines from earlier tests, so callers must compare
// two readings rather than expect an absolute count.
std::string logText() {
  char path[4096];
  ErrLogGetPath(path, sizeof path);
  return readFile(path);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa". It ends when find answers npos.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Pins the answer of each listed call on an object without overrides. Most unsupported calls
// answer -1, but several answer 0 or a fixed figure, so a caller cannot take -1 as the general
// default.
TEST(QelSettings, DefaultAnswersOfThePlainSettings) {
  auto s = std::make_unique<Plain>();
  uint32_t out = 99;
  MEDIACMD cmd;
  // The record is initialised before the table because getFrameData, getDefault and getTcClipInfo
  // are all handed this same one.
  mediaCmdInit(&cmd);
  // The buffer has no content until getMetaData writes an empty text to it. That row stands before
  // the setErrorLogName row, which is handed the same buffer, so their order matters.
  char text[4096];
  struct Case {
    const char* name;
    // The lambdas capture by reference and run only in the loop below, so out, cmd and text must
    // outlive the table and carry over what an earlier row wrote.
    std::function<int()> call;
    int answer;
  } cases[] = {
      {"getTc", [&] { return s->getTc(); }, -1},
      {"setTc", [&] { return s->setTc(5); }, -1},
      {"getLtcTc falls back on getTc", [&] { return s->getLtcTc(); }, -1},
      {"getIn", [&] { return s->getIn(); }, -1},
      {"getStart", [&] { return s->getStart(&out); }, 0},
      {"getEnd", [&] { return s->getEnd(nullptr); }, 0},
      {"setLastOut", [&] { return s->setLastOut(3); }, 0},
      {"getPlayDelay", [&] { return s->getPlayDelay(); }, 0},
      {"getSerialEditMode", [&] { return s->getSerialEditMode(); }, 0},
      {"getUtilityMonitorDrawSetup", [&] { return s->getUtilityMonitorDrawSetup(); }, 0},
      {"getAudDtmfEnable", [&] { return s->getAudDtmfEnable(); }, 0},
      {"getPreroll", [&] { return s->getPreroll(); }, 5},
      {"getPostroll", [&] { return s->getPostroll(); }, 5},
      {"getChanCapabilities", [&] { return s->getChanCapabilities(); }, 0x3FFFFFFF},
      {"getClipModeSupported 0", [&] { return s->getClipModeSupported(0); }, 1},
      {"getClipModeSupported 1", [&] { return s->getClipModeSupported(1); }, 1},
      {"getClipModeSupported 2", [&] { return s->getClipModeSupported(2); }, 0},
      {"getAudInSelect", [&] { return s->getAudInSelect(0, &out); }, 32},
      {"getAudOutSelect no out", [&] { return s->getAudOutSelect(0, nullptr); }, 32},
      {"getDisableTimecode", [&] { return s->getDisableTimecode(&out); }, 0},
      {"getSortMode", [&] { return s->getSortMode(&out); }, -1},
      {"getFrameData", [&] { return s->getFrameData(&cmd); }, -1},
      {"getMetaData", [&] { return s->getMetaData(0, &out, text); }, -1},
      {"getExportProgress", [&] { return s->getExportProgress(&out, &out, &out); }, -1},
      {"stopExportClip", [&] { return s->stopExportClip(); }, -1},
      {"getErrorLog", [&] { return s->getErrorLog(&out, &out, &out); }, -1},
      {"setErrorLogName", [&] { return s->setErrorLogName(text); }, -1},
      {"getVitcToTc", [&] { return s->getVitcToTc(1); }, -1},
      {"getCompChFourCC", [&] { return s->getCompChFourCC(0, 0); }, -1},
      {"getCompChVerticalRes", [&] { return s->getCompChVerticalRes(0, &out); }, -1},
      {"getDefault", [&] { return s->getDefault(&cmd); }, -1},
      {"getTcClipInfo", [&] { return s->getTcClipInfo(&cmd); }, -1},
      {"getEditMode", [&] { return s->getEditMode(&out); }, -1},
  };
  // The name is added to the message because a failure in the loop would otherwise point at this
  // one line for every row.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.answer) << c.name;
}

TEST(QelSettings, FixedAnswersWriteTheirOuts) {
  auto s = std::make_unique<Plain>();
  // Both start away from 0 so that the zeros expected below must have been written by the call.
  uint32_t a = 9, b = 9;
  EXPECT_EQ(s->getKeyCode(&a, &b), -1);
  // One sum covers both outs: with 9 left in either and 0 in the other it would be 9, not 0.
  EXPECT_EQ(a + b, 0u);
  a = 9;
  EXPECT_EQ(s->getInkCode(&a, nullptr), -1);  // a null out is skipped
  EXPECT_EQ(a, 0u);
  // Set to 0 first, since the next call must turn every bit on. The AND below is all ones only if
  // both outs are all ones.
  a = b = 0;
  EXPECT_EQ(s->getCompGOPSize(&a, &b), -1);
  EXPECT_EQ(a & b, 0xFFFFFFFFu);
  MEDIACMD cmd;
  mediaCmdInit(&cmd);
  // The answer was checked in the table test; here the record counts. Position and end must read 0
  // while start still says that nothing was given.
  s->getFrameData(&cmd);
  EXPECT_EQ(cmd.position, 0u);
  EXPECT_EQ(cmd.end, 0u);
  EXPECT_EQ(cmd.start, MEDIACMD_NOT_GIVEN);
  // The old text makes the emptying visible. Sixteen bytes are also enough for the version texts
  // below, which need seven characters and a zero.
  char text[16] = "old";
  s->getMetaData(0, &a, text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(s->getQELVersion(text), 1);
  EXPECT_STREQ(text, "7.0.674");
  EXPECT_EQ(s->getMEVersion(text), 1);
  EXPECT_STREQ(text, "7.0.674");

  // Taken before the call, so the reported time has a lower bound; the sync time read afterwards
  // gives the upper one. No fixed time could be expected here.
  uint32_t before = vsyncGetCurMs();
  int now = s->setCurrentMs(&cmd);
  // The same millisecond count comes back as an int and in the record. It is cast back to unsigned
  // because a count above 0x7FFFFFFF would be negative as an int.
  EXPECT_EQ(cmd.position, static_cast<uint32_t>(now));
  EXPECT_GE(static_cast<uint32_t>(now), before);
  EXPECT_LE(static_cast<uint32_t>(now), static_cast<uint32_t>(s->getSyncWaitMs()));

  // From here on the processor figure is a scripted 37 instead of a measured one, which is what
  // allows an exact comparison.
  SysTestScriptCpuUsage(1, 37);
  a = b = 5;
  uint32_t c = 5;
  // The figure is both returned and written to the second out. The first and third keep their 5,
  // so a caller must not read them as results.
  EXPECT_EQ(s->getSystemCpuUsage(&a, &b, &c), 37);
  EXPECT_EQ(a, 5u);
  EXPECT_EQ(b, 37u);
  EXPECT_EQ(c, 5u);
  // The script belongs to the process and not to the settings object, so it would reach into later
  // tests if it stayed on.
  SysTestScriptCpuUsage(0, 0);
}

// Guards the values a new object holds before any setter has run. The members are read straight,
// since a getter may answer something other than what is stored.
TEST(QelSettings, MembersStartAtTheirInitialValues) {
  auto s = std::make_unique<Plain>();
  struct Case {
    const char* name;
    // The members are copied when the table is built, and ~0u stands for a member that starts with
    // all bits set. The first and last user data slots are sampled here.
    uint32_t value, expected;
  } cases[] = {
      {"value command", s->m_valueCommand, 14},     {"export length", s->m_exportLength, ~0u},
      {"threshold 1", s->m_exportThreshold[0], 20}, {"threshold 2", s->m_exportThreshold[1], 5},
      {"threshold 3", s->m_exportThreshold[2], 50}, {"timecode source", s->m_tcSource, 4},
      {"timecode type", s->m_tcType, 4},            {"bits", s->m_bits, 8},
      {"gop size", s->m_mpegGopSize, 14},           {"i factor", s->m_mpegIFactor, 4},
      {"b factor", s->m_mpegBFactor, 2},            {"p factor", s->m_mpegPFactor, 2},
      {"ref period", s->m_mpegRefPeriod, 1},        {"field dup", s->m_useFieldDup, 1},
      {"picon frame", s->m_defaultPiconFrame, 250}, {"picon width", s->m_defaultPiconWidth, 120},
      {"inlay tc type", s->m_inlayTcType, ~0u},     {"user data time", s->m_userData[9].cmdalt, ~0u},
      {"user data position", s->m_userData[0].position, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  // A pointer and a text do not fit the table's number column, so these two are compared on their
  // own.
  EXPECT_EQ(s->m_pHttpFolder, nullptr);
  EXPECT_STREQ(s->m_recordDirectory, "");
}

// The VITC getter asks the LTC getter, which asks the general one, each through a virtual call.
// Overriding one link therefore changes every getter above it and none below.
TEST(QelSettings, TheTimecodeChainFallsBackThroughVirtualCalls) {
  auto tcOnly = std::make_unique<TcOnly>();
  auto ltc = std::make_unique<LtcReader>();
  struct Case {
    const char* name;
    // The calls go through the base class pointer, as a caller that does not know the concrete
    // channel would make them.
    CQELSettings* s;
    int tc, ltcTc, vitcTc;
  } cases[] = {
      {"overrides getTc", tcOnly.get(), 1234, 1234, 1234},
      {"overrides getLtcTc", ltc.get(), 1, 2, 2},
  };
  // For the LTC reader the three answers are 1, 2, 2: VITC stops at the overridden LTC getter and
  // never gets down to the 1.
  for (const Case& c : cases) {
    EXPECT_EQ(c.s->getTc(), c.tc) << c.name;
    EXPECT_EQ(c.s->getLtcTc(), c.ltcTc) << c.name;
    EXPECT_EQ(c.s->getVitcTc(), c.vitcTc) << c.name;
  }
  // The user-bits chain ends in the stored user bits.
  EXPECT_EQ(tcOnly->setVitcUb(0xABCD), 0);
  // The VITC setter has no storage of its own; the value must land in the one shared member, which
  // is why both getters below read it back.
  EXPECT_EQ(tcOnly->m_userBits, 0xABCDu);
  EXPECT_EQ(tcOnly->getLtcUb(), 0xABCD);
  EXPECT_EQ(tcOnly->getVitcUb(), 0xABCD);
  EXPECT_EQ(tcOnly->setVitcTc(3), -1);  // reaches the unsupported setTc
}

// A per-channel compression call without an override passes its channel and value on to the MPEG
// call of the same kind. A channel that overrides only the MPEG side is thus served by both sets
// of names.
TEST(QelSettings, PerChannelCompressionAccessorsReachTheirMpegTwins) {
  auto m = std::make_unique<MpegChannel>();
  uint32_t out = 0;
  // Channel 3 is used because the recorder starts at 0, so a channel number that was dropped on
  // the way would show.
  EXPECT_EQ(m->getCompChVerticalRes(3, &out), 7);
  EXPECT_EQ(out, 1080u);
  EXPECT_EQ(m->lastChannel, 3u);
  EXPECT_EQ(m->setCompChMuxRate(0, 41), 42);
  EXPECT_EQ(m->getCompChHorizontalRes(0, &out), -1);  // twin not overridden
  // A mark that the getter must not touch: the allow settings come back as the return value alone.
  out = 77;
  EXPECT_EQ(m->setCompChAllowSettings(0, 5), 0);
  EXPECT_EQ(m->getCompChAllowSettings(1, &out), 5);  // one value for all channels
  EXPECT_EQ(out, 77u);                               // the out is left alone
  EXPECT_EQ(m->getCompChBitCount(0, &out), -1);      // no twin
}

// Runs each setter and then its getter on one object. Setters do not share one success answer:
// some give 0, some 1 and some the new value, so each row states its own.
TEST(QelSettings, StoredValuesAnswerBack) {
  auto s = std::make_unique<Plain>();
  uint32_t out = 0;
  struct Case {
    const char* name;
    // The set call must run before the get call of the same row. The inhibit rows show that 2 and
    // 7 read back as 0 and only the 1 reads back as 1.
    std::function<int()> set;
    int setResult;
    std::function<int()> get;
    int value;
  } cases[] = {
      {"ub", [&] { return s->setUb(9); }, 0, [&] { return s->getUb(); }, 9},
      {"tc source", [&] { return s->setTcSource(2); }, 0, [&] { return s->getTcSource(&out); }, 2},
      {"tc type", [&] { return s->setTcType(8); }, 0, [&] { return s->getTcType(nullptr); }, 8},
      {"auto mode", [&] { return s->setAutoMode(3); }, 0, [&] { return s->getAutoMode(); }, 3},
      {"ltc preset", [&] { return s->setLtcTcPreset(11); }, 0, [&] { return s->getLtcTcPreset(); }, 11},
      {"vitc ub preset", [&] { return s->setVitcUbPreset(12); }, 0, [&] { return s->getVitcUbPreset(); }, 12},
      {"channel change", [&] { return s->setChannelChangeMs(40); }, 1, [&] { return s->getChannelChangeMs(); }, 40},
      {"del inhibit 2", [&] { return s->setDelInhibit(2); }, 1, [&] { return s->getDelInhibit(); }, 0},
      {"del inhibit 1", [&] { return s->setDelInhibit(1); }, 1, [&] { return s->getDelInhibit(); }, 1},
      {"ins inhibit 7", [&] { return s->setInsInhibit(7); }, 1, [&] { return s->getInsInhibit(); }, 0},
      {"ins inhibit 1", [&] { return s->setInsInhibit(1); }, 1, [&] { return s->getInsInhibit(); }, 1},
      {"application", [&] { return s->setApplicationID(77); }, 77, [&] { return s->getApplicationID(); }, 77},
      {"inlay enable", [&] { return s->setInlayEnable(1); }, 1, [&] { return s->getInlayEnable(); }, 1},
      {"inlay offset", [&] { return s->setInlayOffset(6); }, 6, [&] { return s->getInlayOffset(); }, 6},
      {"inlay tc type", [&] { return s->setInlayTcType(2); }, 2, [&] { return s->getInlayTcType(); }, 2},
      {"file update", [&] { return s->setFileUpdateFrames(25); }, 25, [&] { return s->getFileUpdateFrames(); }, 25},
      {"mpeg allow", [&] { return s->setMpegAllowSettings(0, 4); }, 0, [&] { return s->getMpegAllowSettings(2, &out); }, 4},
      {"thresholds", [&] { return s->setExportThreshold(1, 2, 3, -4); }, 0,
       [&] { return s->getExportThreshold(&out, &out, nullptr); }, 1},
  };
  for (const Case& c : cases) {
    // Cleared for each row, because several getters share this out and would otherwise leave their
    // figure for the next.
    out = 0;
    EXPECT_EQ(c.set(), c.setResult) << c.name;
    EXPECT_EQ(c.get(), c.value) << c.name;
  }
  // Relies on the table having stored source 2. The return value gives that source, while the out
  // receives 7, so the two must not be taken for one another.
  out = 0;
  s->getTcSource(&out);
  EXPECT_EQ(out, 7u);
  uint32_t b = 0, c = 0;
  int d = 0;
  // Still reads the thresholds 1, 2, 3 and -4 stored by the last row. The first is the return
  // value and the rest come through the outs; the last is signed, so it is read into an int.
  EXPECT_EQ(s->getExportThreshold(&b, &c, &d), 1);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(d, -4);
}

// The channel base class replaces part of what the plain settings start with: the third threshold
// is 41 here and 50 there, while 20 and 5 are the same.
TEST(QelSettings, AChannelStartsWithTheBaseClassExportThresholds) {
  auto ch = std::make_unique<Channel>();
  uint32_t b = 0, c = 0;
  // Starts at 9 so that the expected 0 must come from the getter.
  int d = 9;
  EXPECT_EQ(ch->getExportThreshold(&b, &c, &d), 20);
  EXPECT_EQ(b, 5u);
  EXPECT_EQ(c, 41u);
  EXPECT_EQ(d, 0);
}

// Text setters copy at most their member's room and refuse what does not fit.
TEST(QelSettings, TextSettersKeepTheMemberWhenATextDoesNotFit) {
  auto s = std::make_unique<Plain>();
  // One of the setters creates the folder it is given, so it needs a place of its own on disk.
  std::string dir = makeTempDir("export");
  // The longest text that still fits, as one byte of the room goes to the closing zero. The next
  // string is one character longer and is the shortest that must be refused.
  std::string fits(CQELSettings::kTextRoom - 1, 'a');
  std::string tooLong(CQELSettings::kTextRoom, 'b');
  using Setter = int (CQELSettings::*)(char*);
  struct Case {
    const char* name;
    Setter set;
    // Points into the settings object itself, so the stored text can be compared without going
    // through a getter. The object must outlive the table.
    char* member;
    // The inlay file setter reports success with 1, the four export setters with 0. Refusal is -1
    // for all five.
    int ok;
  } cases[] = {
      {"inlay file", &CQELSettings::setInlayFile, s->m_inlayFile, 1},
      {"export file name", &CQELSettings::setExportFileName, s->m_exportFileName, 0},
      {"export audio source", &CQELSettings::setExportAudioSource, s->m_exportAudioSource, 0},
      {"export profile", &CQELSettings::setExportProfileName, s->m_exportProfileName, 0},
      {"export directory", &CQELSettings::setExportDirectory, s->m_exportDirectory, 0},
  };
  for (const Case& c : cases) {
    // The directory setter gets a path below the temporary folder that does not exist yet; the
    // others accept any text.
    std::string first = c.set == &CQELSettings::setExportDirectory ? dir + "/out" : std::string("first");
    EXPECT_EQ((s.get()->*c.set)(first.data()), c.ok) << c.name;
    EXPECT_EQ(std::string(c.member), first) << c.name;
    // A refusal must happen before anything is copied. The check after it finds the first text
    // whole, neither cut nor overwritten.
    EXPECT_EQ((s.get()->*c.set)(tooLong.data()), -1) << c.name;
    EXPECT_EQ(std::string(c.member), first) << c.name;
    EXPECT_EQ((s.get()->*c.set)(nullptr), -1) << c.name;
    // The directory setter is left out, because it would take the long run of letters as a folder
    // to create. This also leaves the short path in its member for the check further down.
    if (c.set != &CQELSettings::setExportDirectory) {
      EXPECT_EQ((s.get()->*c.set)(fits.data()), c.ok) << c.name;
      EXPECT_EQ(std::string(c.member), fits) << c.name;
    }
  }
  struct stat st{};
  EXPECT_EQ(stat((dir + "/out").c_str(), &st), 0);  // the export folder was made
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Filled to the brim without a zero, so the string built from it below ends properly only if the
  // getter writes the closing zero itself.
  std::vector<char> buffer(CQELSettings::kTextRoom, 'x');
  EXPECT_EQ(s->getInlayFile(buffer.data()), 1);
  EXPECT_EQ(std::string(buffer.data()), fits);
  // The same buffer still holds the long text, so this shorter path reads right only when it is
  // closed by its own zero.
  EXPECT_EQ(s->getExportDirectory(buffer.data()), 0);
  EXPECT_EQ(std::string(buffer.data()), dir + "/out");
}

// Builds a set record for one user data id. Reading a slot writes over cmdalt in the caller's
// record, so a record that has been read into no longer carries its id.
MEDIACMD userRecord(uint32_t id) {
  MEDIACMD c;
  mediaCmdInit(&c, ctSetValue, cmdflagCmdAlt, id);
  return c;
}

// Ids 3000 to 3009 choose slots 0 to 9. A set stores the record and answers its position; a get
// copies the slot into the caller's record.
TEST(QelSettings, UserDataSlotsKeepWhatIsSetAndRefuseOtherIds) {
  auto s = std::make_unique<Plain>();
  struct Case {
    uint32_t id;
    // The first two ids lie just outside the range on either side, the last two are the extremes
    // of an unsigned number.
    int result;
  } refused[] = {{2999, -1}, {3010, -1}, {0, -1}, {0xFFFFFFFFu, -1}};
  for (const Case& c : refused) {
    MEDIACMD r = userRecord(c.id);
    // A position other than 0 would betray a refused record that was stored after all, as the loop
    // over the slots below expects 0 everywhere.
    r.position = 5;
    EXPECT_EQ(s->setUserData(&r), c.result) << c.id;
    EXPECT_EQ(s->getUserData(&r), c.result) << c.id;
  }
  for (const MEDIACMD& slot : s->m_userData) {
    EXPECT_EQ(slot.position, 0u);
    EXPECT_EQ(slot.cmdalt, 0xFFFFFFFFu);
  }

  // Reading a slot that was never set is not an error: it answers 0 and replaces the caller's 77
  // with the slot's initial values.
  MEDIACMD never = userRecord(3004);
  never.position = 77;
  EXPECT_EQ(s->getUserData(&never), 0);
  EXPECT_EQ(never.position, 0u);
  EXPECT_EQ(never.cmdalt, 0xFFFFFFFFu);

  // Uses the last valid id, 3009, and gives each field its own value so that swapped fields would
  // be noticed.
  MEDIACMD set = userRecord(3009);
  set.position = 100;
  set.start = 10;
  set.end = 200;
  set.videoMask = 1;
  set.audioMask = 12;
  set.infoMask = 0;
  // The text is put directly behind the header, which is where the data area that is read back
  // below begins.
  mediaCmdPutString(&set, MEDIACMD_HEADER_SIZE, "operator note");
  // Storing a record stamps it with the current milliseconds in cmdalt. This reading and the one
  // at the end enclose that stamp.
  uint32_t before = vsyncGetCurMs();
  EXPECT_EQ(s->setUserData(&set), 100);

  MEDIACMD get = userRecord(3009);
  // The helper makes set records, so the command is changed for the read.
  get.command = ctGetValue;
  EXPECT_EQ(s->getUserData(&get), 100);
  EXPECT_EQ(get.position, 100u);
  EXPECT_EQ(get.start, 10u);
  EXPECT_EQ(get.end, 200u);
  EXPECT_EQ(get.videoMask, 1u);
  EXPECT_EQ(get.audioMask, 12u);
  EXPECT_EQ(get.infoMask, 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(get.data), "operator note");
  // The returned cmdalt is the time of storing and no longer the id 3009 that went in.
  EXPECT_GE(get.cmdalt, before);
  EXPECT_LE(get.cmdalt, vsyncGetCurMs());
}

TEST(QelSettings, UserDataTextStaysWithinTheRecords) {
  auto s = std::make_unique<Plain>();
  // A sender's record of 100 bytes whose text runs on without a zero.
  MEDIACMD set = userRecord(3000);
  memset(set.data, 'z', sizeof set.data);
  // The size is the only limit on this text, as there is no zero to stop at. With the data
  // starting at byte 76, 100 - 76 leaves 24 characters.
  set.size = 100;
  s->setUserData(&set);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(s->m_userData[0].data)), 24u);  // bytes 76 to 99 only

  // A whole data area of text comes back cut to what a small record holds.
  MEDIACMD big = userRecord(3001);
  memset(big.data, 'q', sizeof big.data - 1);
  // Unlike the record before, this text is properly closed, in the very last byte, so it is the
  // longest a data area can hold.
  big.data[sizeof big.data - 1] = 0;
  s->setUserData(&big);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(s->m_userData[1].data)), 4111u);
  // Memory for a full record is reserved although the record will claim fewer bytes, so a write
  // past its stated size lands in bytes that can be checked.
  std::vector<uint8_t> memory(sizeof(MEDIACMD), 0xEE);
  auto* small = reinterpret_cast<MEDIACMD*>(memory.data());
  mediaCmdInit(small, ctGetValue, cmdflagCmdAlt, 3001);
  small->size = 90;
  // Marks everything from byte 90 on again, since the initialisation above may have written there.
  memset(memory.data() + 90, 0xEE, memory.size() - 90);
  s->getUserData(small);
  // Of the 90 bytes 76 are header, which leaves 14: thirteen characters and the closing zero.
  EXPECT_EQ(strlen(reinterpret_cast<char*>(small->data)), 13u);
  // Stops at the first byte that changed, as one overrun would otherwise report thousands of them.
  for (size_t i = 90; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xEE) << i;
}

// The setters take left, top, width and height but store left, top, right and bottom. The getters
// turn the edges back into width and height, and source and destination must behave alike.
TEST(QelSettings, InlayAreasArePackedAndReadBackOnRequest) {
  auto s = std::make_unique<Plain>();
  using Set = int (CQELSettings::*)(uint32_t, uint32_t, uint32_t, uint32_t);
  using Get = int (CQELSettings::*)(uint32_t*, uint32_t*, uint32_t*);
  struct Area {
    const char* name;
    Set set;
    Get get;
    uint32_t* member;
  } areas[] = {
      {"source", &CQELSettings::setInlaySourceArea, &CQELSettings::getInlaySourceArea, s->m_inlaySource},
      {"destination", &CQELSettings::setInlayDestinationArea, &CQELSettings::getInlayDestinationArea, s->m_inlayDest},
  };
  // Left and width are each rounded down to even before they are added: 101 and 51 become 100 and
  // 50, so right is 150. Top and height stay as given, 20 + 30 = 50. A width of 1 ends up as 0.
  struct Case {
    uint32_t left, top, width, height;
    uint32_t l, t, r, b;
  } cases[] = {
      {101, 20, 51, 30, 100, 20, 150, 50},
      {100, 0, 50, 10, 100, 0, 150, 10},
      {1, 1, 1, 1, 0, 1, 0, 2},
  };
  for (const Area& a : areas) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(a.name) + " " + std::to_string(c.left));
      EXPECT_EQ((s.get()->*a.set)(c.left, c.top, c.width, c.height), 1);
      EXPECT_EQ(a.member[0], c.l);
      EXPECT_EQ(a.member[1], c.t);
      EXPECT_EQ(a.member[2], c.r);
      EXPECT_EQ(a.member[3], c.b);
      // A nonzero value on entry asks for that figure; the left edge is returned in any case.
      uint32_t top = 1, width = 1, height = 1;
      EXPECT_EQ((s.get()->*a.get)(&top, &width, &height), static_cast<int>(c.l));
      EXPECT_EQ(top, c.t);
      EXPECT_EQ(width, c.r - c.l);
      EXPECT_EQ(height, c.b - c.t);
      // With 0 on entry these two are not asked for and must stay 0, even where the area has a top
      // or width of its own.
      top = 0;
      width = 0;
      height = 9;  // only the marked figure is written
      (s.get()->*a.get)(&top, &width, &height);
      EXPECT_EQ(top, 0u);
      EXPECT_EQ(width, 0u);
      EXPECT_EQ(height, c.b - c.t);
    }
  }
}

// The outs have 32 bits, so a larger figure is replaced by 0xFFFFFFFF and each replacement writes
// one line to the log.
TEST(QelSettings, MemoryFiguresAbove32BitsAreCappedWithACaution) {
  auto s = std::make_unique<Plain>();
  const std::string line = "CAUTION(gen): More then 4G memory returned, need MediaCmd 2 update\n\r";
  struct Case {
    // 0xFFFFFFFF itself still fits and gives no caution; 1 << 32 is the first figure that is
    // capped. In the last row all three are too large, hence three lines.
    uint64_t total, used, available;
    uint32_t a, b, c;
    size_t cautions;
  } cases[] = {
      {0xFFFFFFFFull, 5, 6, 0xFFFFFFFFu, 5, 6, 0},
      {1ull << 32, 5, 6, 0xFFFFFFFFu, 5, 6, 1},
      {1ull << 40, 1ull << 33, 1ull << 32, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 3},
  };
  for (const Case& c : cases) {
    SysTestScriptMemoryUsage(1, c.total, c.used, c.available);
    // Counted anew for each row, because the log keeps the lines of the rows before.
    size_t before = count(logText(), line);
    uint32_t a = 0, b = 0, x = 0;
    // The return value repeats the used figure, after capping, and not the total.
    EXPECT_EQ(static_cast<uint32_t>(s->getSystemMemoryUsage(&a, &b, &x)), c.b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(x, c.c);
    EXPECT_EQ(count(logText(), line) - before, c.cautions) << c.total;
  }
  // Switches the scripted memory figures off, so later tests do not inherit them.
  SysTestScriptMemoryUsage(0, 0, 0, 0);
}

// Gives each test an empty configuration store, since the values live in a file and would
// otherwise pass from one test to the next.
class Availability : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is closed before its file is deleted, so values held open from an earlier test
    // cannot survive the removal. ORLIVEX_CONFIG must be set by then, because it names the file.
    ymCFGClose(-1, 0);
    std::remove(std::getenv("ORLIVEX_CONFIG"));
  }
  void TearDown() override { ymCFGClose(-1, 0); }
  // The last argument chooses the direction, 0 for reading and 1 for writing. A missing value
  // makes this answer false.
  static bool read(const char* key, const char* name, uint32_t* v) { return ymCFGValueDword(-1, key, name, v, 0) == 0; }
  static void write(const char* key, const char* name, uint32_t v) { ymCFGValueDword(-1, key, name, &v, 1); }
};

TEST_F(Availability, SetEnablesEachInternalChannelAndFlushesTheStore) {
  auto s = std::make_unique<Plain>();
  // Three starting states: already on, on with another nonzero value, and off. Only the channel
  // that is off may be changed by the call below.
  write("QEL\\Internal2", "Enabled", 1);
  write("QEL\\Internal3", "Enabled", 5);
  write("QEL\\Internal1", "Enabled", 0);
  EXPECT_EQ(s->setAvailableChannels(3), 3);
  struct Case {
    const char* key;
    bool present;
    // Numbering starts at 1, so a count of 3 covers Internal1 to Internal3 and creates neither 0
    // nor 4. The 5 shows that a nonzero entry is left as it is.
    uint32_t value;
  } cases[] = {
      {"QEL\\Internal0", false, 0}, {"QEL\\Internal1", true, 1}, {"QEL\\Internal2", true, 1},
      {"QEL\\Internal3", true, 5},  {"QEL\\Internal4", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t v = 0;
    EXPECT_EQ(read(c.key, "Enabled", &v), c.present) << c.key;
    // A missing entry leaves v untouched, so comparing it would say nothing about the store.
    if (c.present) {
      EXPECT_EQ(v, c.value) << c.key;
    }
  }
  uint32_t max = 0;
  ASSERT_TRUE(read("QEL\\Config", "MaxIntChannels", &max));
  EXPECT_EQ(max, 3u);
  EXPECT_NE(readFile(std::getenv("ORLIVEX_CONFIG")).find("MaxIntChannels"), std::string::npos);  // flushed
}

TEST_F(Availability, GetReadsTheStoreAndKeepsTheMemberWhenAbsent) {
  auto s = std::make_unique<Plain>();
  // The store has no count yet, so the getter falls back on this member; once the store has one,
  // the stored count wins.
  s->m_intChannelCount = 4;
  EXPECT_EQ(s->getAvailableChannels(), 4);
  write("QEL\\Config", "MaxIntChannels", 2);
  EXPECT_EQ(s->getAvailableChannels(), 2);
  // Zero is a valid count: it is stored and read back like any other, and no channel entry is
  // created for it.
  EXPECT_EQ(s->setAvailableChannels(0), 0);
  EXPECT_EQ(s->getAvailableChannels(), 0);
  uint32_t v;
  EXPECT_FALSE(read("QEL\\Internal1", "Enabled", &v));
}

}  // namespace

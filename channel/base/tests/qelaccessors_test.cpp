// The state accessors the channel answers from its own members, the channel name and
// the clip queries.
#include <gtest/gtest.h>

#include <string>

#include "spacefixture.h"

using qeltest::clipCmd;
using qeltest::SpaceChannel;
using qeltest::TestChannel;

namespace {

using Getter = int (CQELSettings::*)();
using Setter = int (CQELSettings::*)(uint32_t);

// Member pointers let one loop check the setter, the getter and the stored field of every pair.
struct PairCase {
  const char* name;
  Setter set;
  Getter get;
  uint32_t CQELBase::*member;  // null: the settings' current position
};

// Each pair stores into its own member and reads it back; called through the settings
// object, as the value dispatch calls them.
TEST(StateAccessors, ValuePairsStoreTheirOwnMember) {
  const PairCase cases[] = {
      {"Tc", &CQELSettings::setTc, &CQELSettings::getTc, nullptr},
      {"Ub", &CQELSettings::setUb, &CQELSettings::getUb, &CQELBase::m_ub},
      {"LtcUb", &CQELSettings::setLtcUb, &CQELSettings::getLtcUb, &CQELBase::m_ltcUb},
      {"VitcUb", &CQELSettings::setVitcUb, &CQELSettings::getVitcUb, &CQELBase::m_vitcUb},
      {"LastIn", &CQELSettings::setLastIn, &CQELSettings::getLastIn, &CQELBase::m_lastIn},
      {"LastOut", &CQELSettings::setLastOut, &CQELSettings::getLastOut, &CQELBase::m_lastOut},
      {"VidChan", &CQELSettings::setVidChan, &CQELSettings::getVidChan, &CQELBase::m_videoMask},
      {"AudChan", &CQELSettings::setAudChan, &CQELSettings::getAudChan, &CQELBase::m_audioMask},
      {"InfChan", &CQELSettings::setInfChan, &CQELSettings::getInfChan, &CQELBase::m_infoMask},
      {"SerialEditMode", &CQELSettings::setSerialEditMode, &CQELSettings::getSerialEditMode,
       &CQELBase::m_serialEditMode},
  };
  // A fresh channel for each row keeps a value stored by one pair from satisfying the check of
  // another.
  for (const PairCase& c : cases) {
    TestChannel ch(false);
    CQELSettings& s = ch;
    const int answer = (s.*c.set)(0x1234567);
    // The serial edit mode setter echoes its value; the other setters answer 0.
    EXPECT_EQ(answer, c.member == &CQELBase::m_serialEditMode ? 0x1234567 : 0) << c.name;
    EXPECT_EQ((s.*c.get)(), 0x1234567) << c.name;
    EXPECT_EQ(c.member ? ch.*c.member : ch.m_currentPosition, 0x1234567u) << c.name;
  }
}

TEST(StateAccessors, WideValuesKeepTheLow32Bits) {
  TestChannel ch(false);
  EXPECT_EQ(ch.getEditOn(), 4);
  EXPECT_EQ(ch.getEditOff(), 4);
  EXPECT_EQ(ch.getPlayDelay(), 6);
  // The member is wider than the answer: 0x100000007 loses its upper half and reads as 7.
  ch.m_editOn = 0x100000007ull;
  EXPECT_EQ(ch.getEditOn(), 7);
  EXPECT_EQ(ch.setEditOff(0xFFFFFFFF), 0);
  // The stored value must be zero-extended; a sign-extended one would fill the upper 32 bits as
  // well.
  EXPECT_EQ(ch.m_editOff, 0xFFFFFFFFull);
  EXPECT_EQ(ch.setPlayDelay(9), 0);
  EXPECT_EQ(ch.m_playDelay, 9u);
}

// Setting a new in or out point moves the old one to the last value, so 10 then 20 leaves 20 and
// 10. Setting the last value directly leaves the current point alone.
TEST(StateAccessors, InAndOutKeepTheirPreviousValue) {
  TestChannel ch(false);
  ch.setIn(10);
  ch.setIn(20);
  EXPECT_EQ(ch.getIn(), 20);
  EXPECT_EQ(ch.getLastIn(), 10);
  ch.setLastIn(5);
  EXPECT_EQ(ch.getIn(), 20);
  EXPECT_EQ(ch.getLastIn(), 5);
  ch.setOut(30);
  ch.setOut(40);
  EXPECT_EQ(ch.getOut(), 40);
  EXPECT_EQ(ch.getLastOut(), 30);
}

// The answer is the stored point, while the pointer receives a fixed limit: 0 for the start and
// all ones for the end. Starting p at 7 proves that getStart writes it, and the end query also
// accepts a null pointer.
TEST(StateAccessors, StartAndEndAnswerFixedLimits) {
  TestChannel ch(false);
  ch.setStart(11);
  ch.setEnd(99);
  uint32_t p = 7;
  EXPECT_EQ(ch.getStart(&p), 11);
  EXPECT_EQ(p, 0u);
  EXPECT_EQ(ch.getEnd(&p), 99);
  EXPECT_EQ(p, 0xFFFFFFFFu);
  EXPECT_EQ(ch.getEnd(nullptr), 99);
}

// The expected edit mask is the bitwise AND of the other two values.
struct MaskCase {
  const char* what;
  uint32_t channelMask, value;
  uint32_t edit;
};

// With channel mask 3 and value 6, only bit 1 is common, so the edit mask is 2. Values go in by
// one name and come out by the other, Edit against Select, which shows that both names share one
// mask. The pointer receives the channel mask, not the edit mask.
TEST(StateAccessors, EditMasksStayWithinTheChannelMask) {
  const MaskCase cases[] = {{"within", 3, 6, 2}, {"all", 0xFFFFFFFF, 5, 5}, {"none", 0, 7, 0}};
  for (const MaskCase& k : cases) {
    TestChannel ch(false);
    ch.m_videoMask = ch.m_audioMask = ch.m_infoMask = k.channelMask;
    ch.setVidEdit(k.value);
    ch.setAudSelect(k.value);
    ch.setInfEdit(k.value);
    uint32_t v = 0, a = 0, i = 0;
    EXPECT_EQ(static_cast<uint32_t>(ch.getVidSelect(&v)), k.edit) << k.what;
    EXPECT_EQ(static_cast<uint32_t>(ch.getAudEdit(&a)), k.edit) << k.what;
    EXPECT_EQ(static_cast<uint32_t>(ch.getInfSelect(&i)), k.edit) << k.what;
    EXPECT_EQ(v, k.channelMask);
    EXPECT_EQ(a, k.channelMask);
    EXPECT_EQ(i, k.channelMask);
  }
}

// Unlike the edit setters, this one does not intersect bits: mask 4 and value 2 share none, yet
// the result is 1. It is 0 in the cases where either the mask or the value is zero.
TEST(StateAccessors, InfoSelectIsOneOrZero) {
  struct Case {
    uint32_t mask, value, edit;
  };
  for (const Case& k : {Case{0, 7, 0}, Case{0xFFFFFFFF, 7, 1}, Case{4, 0, 0}, Case{4, 2, 1}}) {
    TestChannel ch(false);
    ch.m_infoMask = k.mask;
    EXPECT_EQ(ch.setInfSelect(k.value), 0);
    EXPECT_EQ(ch.m_infoEdit, k.edit) << k.mask << " " << k.value;
  }
}

// Values 0 and 255 clear both flags and read back as 0. Value 2 swaps play for record, and 3
// behaves like 1, so it reads back as 1 rather than 3.
TEST(StateAccessors, PlayAndRecordFlagsByPBEE) {
  struct Case {
    uint32_t set;
    uint32_t play, record;
    int pbee;
  };
  // Each step starts from play flags 1 and record flags 0.
  for (const Case& k :
       {Case{0, 0, 0, 0}, Case{255, 0, 0, 0}, Case{1, 1, 0, 1}, Case{2, 0, 1, 2}, Case{3, 1, 0, 1}}) {
    TestChannel ch(false);
    ch.m_playFlags = 1;
    EXPECT_EQ(ch.setPBEE(k.set), 1);
    EXPECT_EQ(ch.m_playFlags, k.play) << k.set;
    EXPECT_EQ(ch.m_recordFlags, k.record) << k.set;
    EXPECT_EQ(ch.getPBEE(), k.pbee) << k.set;
  }
}

TEST(StateAccessors, FixedAnswers) {
  TestChannel ch(false);
  // Starting from 9 makes each write visible, including the zero stored for info.
  uint32_t v = 9, a = 9, i = 9;
  EXPECT_EQ(ch.getChannelsExist(&v, &a, &i), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(i, 0u);
  // Each output pointer is optional.
  EXPECT_EQ(ch.getChannelsExist(nullptr, nullptr, nullptr), 0);
  uint32_t mode = 0;
  EXPECT_EQ(ch.getEditMode(&mode), -1);
  EXPECT_EQ(ch.setEditMode(1), -1);
  EXPECT_EQ(ch.setSerialEditMode(9), 9);
}

// The getter reports whether the configuration has changed; the setter must trigger exactly one
// full save, counted by the test channel.
TEST(StateAccessors, SaveCurrentSavesTheWholeConfiguration) {
  TestChannel ch(false);
  EXPECT_EQ(ch.getSaveCurrent(), 0);
  ch.m_configChanged = 1;
  EXPECT_EQ(ch.getSaveCurrent(), 1);
  EXPECT_EQ(ch.setSaveCurrent(), 0);
  EXPECT_EQ(ch.saves.load(), 1);
}

// The answer is 1 when the default name is given and 0 when the stored one is. A two-character
// name counts as too short, and useDefault overrides even a usable name. The default contains the
// channel number, hence the 4 set below.
TEST(ChannelName, DefaultStandsForShortOrEmptyNames) {
  struct Case {
    const char* stored;
    uint32_t useDefault;
    const char* want;
    int answer;
  };
  for (const Case& k : {Case{"", 0, "Int. 4", 1}, Case{"St", 0, "Int. 4", 1}, Case{"Studio", 0, "Studio", 0},
                        Case{"Studio", 1, "Int. 4", 1}}) {
    TestChannel ch(false);
    ch.m_channel = 4;
    snprintf(ch.m_channelName, sizeof ch.m_channelName, "%s", k.stored);
    // The extra byte holds the terminator of a name of maximum length.
    char buffer[CQELBase::kChannelNameMax + 1];
    EXPECT_EQ(ch.getQELChannelName(buffer, k.useDefault), k.answer) << k.stored;
    EXPECT_STREQ(buffer, k.want);
  }
}

// A name of exactly kChannelNameMax characters is accepted and marks the configuration as changed.
// One character more is refused with -3, and neither the stored name nor the mark may change.
TEST(ChannelName, SetAcceptsNamesUpToTheLimitAndMarksTheConfiguration) {
  TestChannel ch(false);
  std::string longest(CQELBase::kChannelNameMax, 'n');
  EXPECT_EQ(ch.setQELChannelName(longest.data()), 0);
  EXPECT_EQ(ch.m_configChanged, 1);
  char buffer[CQELBase::kChannelNameMax + 1];
  EXPECT_EQ(ch.getQELChannelName(buffer, 0), 0);
  EXPECT_EQ(std::string(buffer), longest);

  // Cleared so that a mark left by the accepted name cannot hide one set by the refused name.
  ch.m_configChanged = 0;
  std::string tooLong(CQELBase::kChannelNameMax + 1, 'x');
  EXPECT_EQ(ch.setQELChannelName(tooLong.data()), -3);
  EXPECT_EQ(ch.m_configChanged, 0);
  EXPECT_EQ(std::string(ch.m_channelName), longest);

  // Null is a valid request: it empties the name and counts as a change.
  EXPECT_EQ(ch.setQELChannelName(nullptr), 0);
  EXPECT_EQ(ch.m_channelName[0], 0);
  EXPECT_EQ(ch.m_configChanged, 1);
}

// A walk from eight blanks visits every clip in order and ends with a cleared record.
TEST(ClipQueries, WalkFromEightBlanksVisitsEveryClip) {
  SpaceChannel ch;
  ch.openClipSpace();
  std::string media = ch.files.media("a.mov");
  for (const char* id : {"A", "B", "C"}) {
    ASSERT_EQ(ch.insert(id, media), 0);
  }
  // The same record is passed to every call, so the id returned by one step is the position from
  // which the next continues.
  MEDIACMD walk = clipCmd(ctGetValue, 0, "        ");
  walk.cmdalt = 90;
  std::vector<std::string> seen;
  // Three clips and the closing call need four rounds; the limit of ten stops the test from
  // hanging if the end is not reported.
  for (int i = 0; i < 10; ++i) {
    int r = ch.getGetNextClip(nullptr, &walk);
    char id[9];
    mediaCmdGetClipId(&walk, id);
    // An empty id marks the end of the walk. The answer cannot, since it is 0 there just as it is
    // for a clip.
    if (!id[0]) {
      EXPECT_EQ(r, 0);
      break;
    }
    EXPECT_EQ(r, 0);
    seen.push_back(id);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(walk.flags, 0u);
  EXPECT_EQ(walk.position, 0u);
  EXPECT_EQ(walk.start, 0xFFFFFFFFu);
  EXPECT_EQ(walk.end, 0xFFFFFFFFu);
}

// An empty space answers 1, unlike the end of a walk, which answers 0. Flags, position and id are
// filled beforehand so that the clearing can be seen.
TEST(ClipQueries, FirstClipOfAnEmptySpaceClearsTheRecord) {
  SpaceChannel ch;
  ch.openClipSpace();
  MEDIACMD c = clipCmd(ctGetValue, 0x50, "X");
  c.cmdalt = 91;
  c.position = 5;
  EXPECT_EQ(ch.getFirstClip(nullptr, &c), 1);
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.position, 0u);
  EXPECT_EQ(c.data[0], 0);
}

TEST(ClipQueries, ClipInfoSetMarksTheActiveSpace) {
  for (uint32_t mode : {0u, 1u}) {
    SpaceChannel ch;
    ch.openClipSpace();
    std::string media = ch.files.media("a.mov");
    ASSERT_EQ(ch.insert("A", media), 0);
    ch.m_spaceMode = mode;
    // Reset after the insert, so that the marks checked below come from setClipCopy alone.
    ch.m_clipSpaceChanged = ch.m_tcSpaceChanged = 0;
    MEDIACMD set = clipCmd(ctSetValue, cmdflagStartAbs, "A");
    set.cmdalt = 95;
    set.start = 12;
    EXPECT_EQ(ch.setClipCopy(nullptr, &set), 0);
    // The mark follows m_spaceMode: 1 marks the timecode space and 0 the clip space, and the other
    // must stay 0.
    EXPECT_EQ(ch.m_clipSpaceChanged, mode == 1 ? 0u : 1u);
    EXPECT_EQ(ch.m_tcSpaceChanged, mode == 1 ? 1u : 0u);
    MEDIACMD get = clipCmd(ctGetValue, 0, "A");
    get.cmdalt = 95;
    EXPECT_EQ(ch.getClipInfo(nullptr, &get), 0);
    EXPECT_EQ(get.start, 12u);
  }
}

// With neither space opened, both modes answer 0. Once the timeline is open the time itself is not
// predictable, so the test only checks that the answer and the record's position agree.
TEST(ClipQueries, LastChangeAsksTheActiveSpaceOrAnswersZero) {
  SpaceChannel ch;
  MEDIACMD c = clipCmd(ctGetValue, 0, "");
  c.cmdalt = 65540;
  ch.m_spaceMode = 1;
  EXPECT_EQ(ch.getLastChangeMs(&c), 0);
  ch.m_spaceMode = 0;
  EXPECT_EQ(ch.getLastChangeMs(&c), 0);
  ch.openTimeline();
  c.position = 0;
  const int ms = ch.getLastChangeMs(&c);
  EXPECT_EQ(static_cast<uint32_t>(ms), c.position);
  // The timeline has been opened but no clip added, so both queries at position 0 must answer -1.
  MEDIACMD under = clipCmd(ctGetValue, 0, "");
  under.cmdalt = 93;
  under.position = 0;
  EXPECT_EQ(ch.getTCSGetTLClipInfo(&under), -1);  // nothing lies there
  EXPECT_EQ(ch.getTCSGetTLClipState(&under), -1);
}

}  // namespace

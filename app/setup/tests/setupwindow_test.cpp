/*
 * Builds setup windows from scripted board answers and stored settings, then checks the lists,
 * selections, geometry, styles and board requests that come out. The window asks the board and
 * reads its settings while it is constructed, so scripts and settings have to be in place before
 * that line. A probe then reads the controls. Tests with a table open one TestBoard for all rows
 * and clear scripts and log between them; tests that open none check what the window shows without
 * a channel or from settings alone.
 */
#include "setuptest.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <QFile>

#include <array>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appfonts.h"
#include "boardtest.h"
#include "errlog.h"
#include "hwboard_testing.h"
#include "numberedits.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "qtestapp.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

using namespace setuptest;

// An answer of 128 needs no request, while 5 and 0xFFFFFFFF must each lead to one request that
// sets 128.
TEST_F(SetupWindowTest, EncodeFormatIsSetOnlyWhenItIsNot128) {
  struct Case {
    uint32_t answer;
    size_t setValues;
  } cases[] = {{128, 0}, {5, 1}, {0xFFFFFFFF, 1}};
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    freshAnswers();
    scriptPosition(727, c.answer);
    // Cleared again after scripting, so that the records counted below come from the window.
    hwbTestLogClear();
    QSetupWindow window(true, nullptr);
    window.resize(480, 750);
    window.show();  // the layout checks the boxes again
    const auto sets = loggedRecords(ctSetValue, 727);
    // The count is taken after show(), so a second request sent during layout would fail the row.
    // Stopping here also protects the access to sets[0].
    ASSERT_EQ(sets.size(), c.setValues);
    if (c.setValues) {
      EXPECT_EQ(sets[0].sent.position, 128u);
      EXPECT_EQ(sets[0].sent.flags, 0x10040u);
    }
    // Opening sends no other setting.
    size_t otherSets = 0;
    // Walks the whole log, not just value 727, so a set request for any other value is noticed
    // too.
    for (const HWB_LOGENTRY& e : loggedRecords())
      if (e.sent.command == ctSetValue && e.sent.cmdalt != 727) ++otherSets;
    EXPECT_EQ(otherSets, 0u);
  }
}

// No TestBoard is opened, so nothing narrows the lists: they hold their full sets or a single
// placeholder such as "No Monitor Setup".
TEST_F(SetupWindowTest, WithoutChannelListsEverythingTheLayerCouldOffer) {
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  EXPECT_EQ(texts(probe.audioInput()), QStringList{"No Audio Input"});
  ASSERT_EQ(probe.videoInput()->count(), 31);
  EXPECT_EQ(current(probe.videoInput()), "No video Input");
  EXPECT_EQ(probe.videoInputValue(), 0x10000000u);
  EXPECT_EQ(probe.sigForm()->count(), 69);
  EXPECT_EQ(current(probe.sigForm()), "NTSC CCIR-601");
  EXPECT_EQ(texts(probe.twelveG()), (QStringList{"Square division (SQD)", "Two sample interleave (2SI)"}));
  EXPECT_EQ(probe.twelveG()->currentIndex(), 0);
  // The stored number and the selection are checked apart: the number is 0x7FFFFFFF while the
  // first entry is current.
  EXPECT_EQ(probe.colorFormatValue(), 0x7FFFFFFFu);
  EXPECT_EQ(probe.colorFormat()->currentIndex(), 0);
  ASSERT_EQ(probe.boardSelect()->count(), 10);
  EXPECT_EQ(probe.boardSelect()->itemText(8), "Nineth Device/Screen");
  EXPECT_EQ(probe.boardSelect()->maxVisibleItems(), 10);
  // These three lists have no current entry here, unlike the video and signal lists, which select
  // one even without a channel.
  EXPECT_EQ(probe.scan()->currentIndex(), -1);
  EXPECT_EQ(probe.colorSpace()->currentIndex(), -1);
  EXPECT_EQ(probe.transfer()->currentIndex(), -1);
  EXPECT_EQ(texts(probe.down()), QStringList{"No Monitor Setup"});
  EXPECT_EQ(texts(probe.mode()), QStringList{"No Up/Down Converter"});
  EXPECT_EQ(probe.output()->count(), 5);
  EXPECT_EQ(current(probe.output()), "Composite");
  // With no channel there is no name before the version, so the title starts with the space of its
  // "name (version)" pattern.
  EXPECT_EQ(window.windowTitle(), QString(" (%1)").arg(versionString()));
  // No network source: no button, the 12G row stays.
  EXPECT_EQ(probe.ipSetup(), nullptr);
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(probe.pair(k)->isEnabled()) << k;
}

// Each case scripts some answers and looks at one list.
struct ListCase {
  const char* name;
  // The start mostly says what is offered and the position what is current. {200, 0x400, 0x403}
  // has three start bits, which give three audio inputs, and position 0x400 picks the embedded
  // one; "No Audio Input" is added after them.
  std::vector<std::array<uint32_t, 3>> answers;  // value id, position, start
  // A pointer to a probe method, so that one table can cover different lists.
  QComboBox* (SetupWindowProbe::*list)() const;
  QStringList entries;  // empty: not looked at, only the count
  // Compared in each row of AnswersBecomeEntriesAndCurrentEntry, also where the entries are left
  // out.
  int count;
  QString current;  // empty: no current entry
};

// Lists differ in what they do with a position they cannot match. The signal format list falls
// back: start 0x3 offers NTSC and PAL, position 0x2210901D is neither, and NTSC becomes current.
// The output list with position 3 and the down-converter list with position 16 are left without a
// current entry.
TEST_F(SetupWindowTest, AnswersBecomeEntriesAndCurrentEntry) {
  // Shared by two rows: the secondary input offers these three entries and adds three of its own,
  // which makes six.
  const QStringList serial{"Serial Digital Single Link (4:2:2)", "Serial Digital + Alpha (4:2:2:4)",
                           "Serial Digital Dual Link (4:4:4:4)"};
  // Some rows need several answers for one list. The two colour rows send the same 731 answer, and
  // the depth from 722 decides: 10 selects the 10 bit entry, 8 the 8 bit one. In the "2SI" row one
  // input bit gives an SQD and a 2SI entry, and the answer to 744 makes the second current.
  const ListCase cases[] = {
      {"audio", {{200, 0x400, 0x403}}, &SetupWindowProbe::audioInput,
       {"Unbalanced -10db (RCA)", "Unbalanced +4db (RCA)", "Embedded SDI or HDMI", "No Audio Input"}, 4,
       "Embedded SDI or HDMI"},
      {"colour 10 bit", {{731, 0x1000000, 0x1002000}, {722, 10, 0}}, &SetupWindowProbe::colorFormat,
       {"YCbCr 4:2:2 8 Bit", "YCbCr 4:2:2 10 Bit"}, 2, "YCbCr 4:2:2 10 Bit"},
      {"colour 8 bit", {{731, 0x1000000, 0x1002000}, {722, 8, 0}}, &SetupWindowProbe::colorFormat,
       {"YCbCr 4:2:2 8 Bit", "YCbCr 4:2:2 10 Bit"}, 2, "YCbCr 4:2:2 8 Bit"},
      {"serial digital", {{400, 0x100, 0x100}, {730, 1, 0x6}, {744, 0, 0}}, &SetupWindowProbe::videoInput,
       serial, 3, "Serial Digital Single Link (4:2:2)"},
      {"secondary serial digital", {{400, 0x4000, 0x4100}, {730, 1, 0x6}, {744, 0, 0}},
       &SetupWindowProbe::videoInput,
       serial + QStringList{"Secondary Serial Digital", "Secondary Serial Digital + Alpha",
                            "Secondary Serial Digital Dual Link"},
       6, "Secondary Serial Digital"},
      {"2SI", {{400, 0x1000000, 0x1000000}, {730, 1, 0}, {744, 1, 1}}, &SetupWindowProbe::videoInput,
       {"SDI Quad Link 4k Y'Cb'Cr SQD", "SDI Quad Link 4k Y'Cb'Cr 2SI"}, 2, "SDI Quad Link 4k Y'Cb'Cr 2SI"},
      {"input not offered", {{400, 0x8, 0x108}, {730, 1, 0}, {744, 0, 0}}, &SetupWindowProbe::videoInput,
       {"Serial Digital Single Link (4:2:2)", "No video Input"}, 2, "No video Input"},
      {"first of equal codes", {{900, 0x2380B23C, 0x40}}, &SetupWindowProbe::sigForm, {}, 27,
       "1080P 60fps (1920)"},
      {"format not offered", {{900, 0x2210901D, 0x3}}, &SetupWindowProbe::sigForm,
       {"NTSC CCIR-601", "PAL CCIR-601"}, 2, "NTSC CCIR-601"},
      {"4096 only", {{900, 0, 0x2000}}, &SetupWindowProbe::sigForm, {}, 12, "4K 4096x2160 psf 23.98fps"},
      {"output 3", {{307, 3, 0}}, &SetupWindowProbe::output, {}, 5, ""},
      {"output SDI", {{307, 256, 0}}, &SetupWindowProbe::output, {"SDI Output Only"}, 1, "SDI Output Only"},
      {"down-converter 8", {{309, 8, 0x0F}}, &SetupWindowProbe::down,
       {"Direct", "to SD (NTSC/PAL)", "to HD 720", "to HD 1080"}, 4, "to HD 1080"},
      {"down-converter 16", {{309, 16, 0x0F}}, &SetupWindowProbe::down, {}, 4, ""},
      {"scan", {{1048, 512, 0x300}}, &SetupWindowProbe::scan, {"Auto", "Interlaced (i)", "Segmented (psf)"}, 3,
       "Segmented (psf)"},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshAnswers();
    // All answers of the row are scripted before the window exists, because its constructor fills
    // the lists.
    for (const auto& a : c.answers) scriptValue(a[0], a[1], a[2]);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    const QComboBox* list = (probe.*c.list)();
    // An empty entries list means "not compared", so a row that expects an empty list has to say
    // so through its count.
    if (!c.entries.isEmpty()) {
      EXPECT_EQ(texts(list), c.entries);
    }
    EXPECT_EQ(list->count(), c.count);
    EXPECT_EQ(current(list), c.current);
  }
}

TEST_F(SetupWindowTest, SignalFormatCodesFollowTheRaster) {
  TestBoard board;
  // All start bits are set, so that each format looked up below is on offer.
  scriptValue(900, 0, 0xFFFFFFFF);
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  const QComboBox* list = probe.sigForm();
  struct Row {
    const char* text;
    uint32_t code;
  } rows[] = {{"NTSC CCIR-601", 0x1120421D},
              {"PAL CCIR-601", 0x11A04219},
              {"1080P@30 3G-B Dual Link 1920x1080", 0x1380B23C},
              {"720P 29.97fps (1280)", 0x2210901D},
              {"4K 4096x2160 60fps", 0x2641003C}};
  for (const Row& r : rows) {
    const int index = list->findText(r.text);
    // findText gives -1 for a missing text. Stopping here keeps that index from being read as a
    // code of 0, which would hide the real cause.
    ASSERT_GE(index, 0) << r.text;
    EXPECT_EQ(code(list, index), r.code) << r.text;
  }
}

// The answer to 20004 carries zero-terminated names and a range of numbers for them. In the first
// case start 2 and end 4 give two entries, "A" as 2 and "B" as 3, so the end is exclusive and
// position 3 selects "B". An empty range gives an empty list, an empty data area gives the ten
// standard names, and a name without a terminator is not listed.
TEST_F(SetupWindowTest, DeviceAnswers) {
  struct Case {
    const char* name;
    std::string data;
    uint32_t start, end, position;
    QStringList entries;
    QString current;
  };
  // Fills the data area to its last byte, so that no zero is found anywhere in it.
  const std::string unterminated(HWB_SCRIPT_DATA, 'x');
  const Case cases[] = {
      {"well-formed", std::string("A\0B\0", 4), 2, 4, 3, {"A", "B"}, "B"},
      {"start not below end", std::string("A\0B\0", 4), 4, 4, 4, {}, ""},
      {"empty data area", std::string(), 0, 4, 1,
       {"First Device/Screen", "Second Device/Screen", "Third Device/Screen", "Fourth Device/Screen",
        "Fifth Device/Screen", "Sixth Device/Screen", "Seventh Device/Screen", "Eighth Device/Screen",
        "Nineth Device/Screen", "Tenth Device/Screen"},
       "Second Device/Screen"},
      {"names run out", std::string("A\0", 2), 0, 0xFFFFFFFF, 0, {}, ""},
      {"no terminator", unterminated, 0, 0xFFFFFFFF, 0, {}, ""},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshAnswers();
    HWB_SCRIPT s;
    std::memset(&s, 0, sizeof s);
    // Names the members this script supplies. The data flag is set even when the data is empty,
    // since that is a case of its own.
    s.fields = HWB_F_POSITION | HWB_F_START | HWB_F_END | HWB_F_DATA;
    s.result = 1;
    s.position = c.position;
    s.start = c.start;
    s.end = c.end;
    // The length counts the zeros between the names: "A\0B\0" is 4. That is why the cases build
    // their strings with an explicit length.
    s.dataLength = static_cast<uint32_t>(c.data.size());
    // Nothing checks the length here, so a new case must stay within HWB_SCRIPT_DATA bytes.
    std::memcpy(s.data, c.data.data(), c.data.size());
    hwbTestScript(20004, &s);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    const QComboBox* list = probe.boardSelect();
    // Matched by its name, because 256 entries are too many for the table; renaming the case means
    // changing this line too. The range runs to 0xFFFFFFFF, so the limit of 256 is what ends the
    // list.
    if (std::string(c.name) == "names run out") {
      // "A" and then the empty names of the zeroed area, 256 entries in all.
      EXPECT_EQ(list->count(), 256);
      EXPECT_EQ(list->itemText(0), "A");
      EXPECT_EQ(current(list), "A");
      continue;
    }
    EXPECT_EQ(texts(list), c.entries);
    EXPECT_EQ(current(list), c.current);
    // Holds for the well-formed case alone. Its first code is the start, 2, and not the index 0.
    if (c.entries.size() == 2) {
      EXPECT_EQ(code(list, 0), 2u);
    }
  }
}

TEST_F(SetupWindowTest, BoardListSkipsTypeOneAndShowsTheActiveBoard) {
  AVBOARDLIST boards;
  std::memset(&boards, 0, sizeof boards);
  const int count = avGetAllBoards(&boards);
  // With a single board the list could not show that an entry is skipped or that another one is
  // selected.
  ASSERT_GT(count, 1);
  avSetActiveBoard(18);
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  // SetUp left 0 here, so 18 shows that building the window takes over the active board.
  EXPECT_EQ(gdwBoard, 18u);
  for (int i = 0; i < probe.board()->count(); ++i) EXPECT_NE(code(probe.board(), i), 1u);
  EXPECT_EQ(current(probe.board()), "NDI In");
  // The popup is as tall as the list is long, so it opens without scrolling.
  EXPECT_EQ(probe.board()->maxVisibleItems(), probe.board()->count());
}

// The setting is an index from 0 to 7. Values outside that range, such as 9 and -1, select the
// first pair.
TEST_F(SetupWindowTest, AudioPairFromSettings) {
  struct Case {
    int stored;
    int checked;
  } cases[] = {{6, 6}, {9, 0}, {-1, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    storeSetting("AudioPair", c.stored);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    // Looks at all eight buttons, so a second checked button fails as well as a missing one.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(probe.pair(k)->isChecked(), k == c.checked) << k;
  }
}

// A stored 12 matches neither button and both stay unchecked; unlike the audio pair, there is no
// fallback to the first choice.
TEST_F(SetupWindowTest, AudioChannelCountFromSettings) {
  struct Case {
    int stored;
    bool eight, sixteen;
  } cases[] = {{8, true, false}, {16, false, true}, {12, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    storeSetting("AudioChannels", c.stored);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    EXPECT_EQ(probe.audio8()->isChecked(), c.eight);
    EXPECT_EQ(probe.audio16()->isChecked(), c.sixteen);
  }
}

// Each pair covers two neighbouring bits of the mask. 0x00FF fills the first four pairs and
// enables the 8 channel button. 0x0200 is bit 9, the second channel of pair 9/10, and one channel
// is enough to enable that pair, though not the 8 channel button.
TEST_F(SetupWindowTest, AudioChannelsPresentGateTheButtons) {
  struct Case {
    uint32_t mask;
    std::vector<bool> pairs;
    bool eight, sixteen;
  } cases[] = {
      {0x00FF, {true, true, true, true, false, false, false, false}, true, false},
      {0x0200, {false, false, false, false, true, false, false, false}, false, false},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    freshAnswers();
    scriptValue(225, 0, c.mask);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(probe.pair(k)->isEnabled(), c.pairs[k]) << k;
      // The window is not shown in this test, so isVisible() would be false for all buttons;
      // isVisibleTo() tells whether a button would appear with its window.
      EXPECT_EQ(probe.pair(k)->isVisibleTo(&window), c.pairs[k]) << k;
    }
    EXPECT_EQ(probe.audio8()->isEnabled(), c.eight);
    EXPECT_EQ(probe.audio16()->isEnabled(), c.sixteen);
  }
}

// Answers of 0 and 0xFFFFFFFF both count as no network source. With a source, the button takes the
// top row, the 12G row is hidden and the video input moves down into its place.
TEST_F(SetupWindowTest, NetworkSourcesAddTheIpSetupRow) {
  struct Case {
    uint32_t answer;
    bool button;
  } cases[] = {{0, false}, {0xFFFFFFFF, false}, {1, true}};
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    freshAnswers();
    scriptPosition(800, c.answer);
    QSetupWindow window(true, nullptr);
    window.resize(480, 750);
    // isVisible() below is true only for controls of a window that is itself shown.
    window.show();
    SetupWindowProbe probe(window);
    ASSERT_EQ(probe.ipSetup() != nullptr, c.button);
    EXPECT_EQ(probe.label12G()->isVisible(), !c.button);
    EXPECT_EQ(probe.twelveG()->isVisible(), !c.button);
    // The rows are 36 apart and start at 8, so the second one is at 44.
    const int videoRow = c.button ? 44 : 8;
    EXPECT_EQ(probe.videoInput()->y(), videoRow);
    EXPECT_EQ(probe.labelVideoInput()->y(), videoRow);
    if (c.button) {
      EXPECT_EQ(probe.ipSetup()->geometry(), QRect(146, 8, 326, 24));
    }
    // The rows below keep their places.
    EXPECT_EQ(probe.sigForm()->y(), 80);
    // 8 + 36 * 2 is 80 and 8 + 36 * 14 is 512: the signal format stays in the third row and the
    // last list in the fifteenth, with or without the button.
    EXPECT_EQ(probe.combos().last()->y(), 512);
  }
}

TEST_F(SetupWindowTest, LayoutAt480By750) {
  QSetupWindow window(true, nullptr);
  window.resize(480, 750);
  window.show();
  SetupWindowProbe probe(window);
  for (int i = 0; i < probe.combos().size(); ++i) {
    // The lists end 8 short of the right edge: 480 - 146 - 8 is 326.
    EXPECT_EQ(probe.combos()[i]->geometry(), QRect(146, 8 + 36 * i, 326, 24)) << i;
  }
  // The pair buttons stand four to a row, 70 apart: 7/8 is at 146 + 3 * 70 = 356, and 9/10 starts
  // the next row, 28 lower. The Done button keeps 8 from the right and bottom edges, as 400 + 72
  // is 472 and 712 + 30 is 742.
  struct Row {
    const char* what;
    QRect actual;
    QRect expected;
  } rows[] = {
      {"X1 field", probe.region(0)->geometry(), QRect(186, 548, 40, 24)},
      {"Y2 field", probe.region(3)->geometry(), QRect(426, 548, 40, 24)},
      {"Auto Follow Input", probe.autoFollow()->geometry(), QRect(146, 596, 326, 24)},
      {"Scope VBlank", probe.scopeVBlank()->geometry(), QRect(356, 596, 140, 24)},
      {"8", probe.audio8()->geometry(), QRect(146, 632, 72, 24)},
      {"16", probe.audio16()->geometry(), QRect(218, 632, 72, 24)},
      {"Audio Channels", probe.labelAudioChannels()->geometry(), QRect(8, 632, 130, 24)},
      {"Audio Pairs", probe.labelAudioPairs()->geometry(), QRect(8, 662, 130, 24)},
      {"1/2", probe.pair(0)->geometry(), QRect(146, 660, 70, 24)},
      {"7/8", probe.pair(3)->geometry(), QRect(356, 660, 70, 24)},
      {"9/10", probe.pair(4)->geometry(), QRect(146, 688, 70, 24)},
      {"Done", probe.done()->geometry(), QRect(400, 712, 72, 30)},
  };
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.what;
}

// The title ends at the first zero, so "junk" after it is dropped. Without a zero it ends with the
// data area and has exactly HWB_SCRIPT_DATA characters.
TEST_F(SetupWindowTest, TitleIsReadOnlyInsideTheDataArea) {
  struct Case {
    const char* name;
    std::string data;
    QString title;
  } cases[] = {
      {"text", std::string("Studio 4\0junk", 14), "Studio 4"},
      {"no terminator", std::string(HWB_SCRIPT_DATA, 'n'), QString(HWB_SCRIPT_DATA, 'n')},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshAnswers();
    scriptData(60002, c.data);
    QSetupWindow window(true, nullptr);
    EXPECT_EQ(window.windowTitle(), QString("%1 (%2)").arg(c.title, versionString()));
    const auto sent = loggedRecords(ctGetValue, 60002);
    // The name is asked for once per window, and the request is checked along with its answer.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sent.flags, 0x12000u);
    EXPECT_EQ(sent[0].sent.speed, 0x7FFFFFFF);
  }
}

// Each grey level is scaled by (255 - dim) / 255. A dimness of 51 gives 204 / 255 = 0.8, which
// turns 170 into 136 and 55 into 44.
TEST_F(SetupWindowTest, StyleSheetsFollowTheDimness) {
  struct Case {
    int dim;
    int edit;
    QString colours;  // %4 to %8 of the list style
  } cases[] = {{0, 255, "170 100 200 55 10"}, {51, 204, "136 80 160 44 8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dim);
    setDim(c.dim);
    // The styles can be asked for without building the controls.
    QSetupWindow window(false, nullptr);
    const QString edit = window.editStyle();
    EXPECT_TRUE(edit.startsWith(QString("QLineEdit { border:2px inset; border-color: rgb(%1, %1, %1);").arg(c.edit)));
    EXPECT_TRUE(edit.endsWith("} "));
    const QStringList lines = window.comboStyle().split('\n');
    // Stops on a wrong number of lines, since the checks below index them up to 6.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "color: rgb(0, 0, 0);");
    const QStringList v = c.colours.split(' ');
    EXPECT_EQ(lines[1], QString("background-color: rgb(%1, %1, %1);").arg(v[0]));
    EXPECT_EQ(lines[2], QString("alternate-background-color: rgb(%1, %1, %1);").arg(v[1]));
    EXPECT_EQ(lines[3], QString("selection-color: rgb(%1, %1, %1);").arg(v[2]));
    EXPECT_EQ(lines[4], QString("selection-background-color: rgb(%1, %1, %1);").arg(v[3]));
    EXPECT_EQ(lines[5], QString("border-color: rgb(%1, %1, %1);").arg(v[4]));
    EXPECT_TRUE(lines[6].startsWith("font: ") && lines[6].endsWith("\";")) << lines[6].toStdString();
    EXPECT_EQ(window.lineeditStyle(), window.comboStyle());
  }
}

// With false as the first argument the lists are not created and 727 is not queried, but 800 still
// is, so the network button can exist alone.
TEST_F(SetupWindowTest, WithoutBuildOnlyTheNetworkCheckRuns) {
  TestBoard board;
  scriptPosition(800, 1);
  QSetupWindow window(false, nullptr);
  SetupWindowProbe probe(window);
  EXPECT_EQ(probe.videoInput(), nullptr);
  EXPECT_NE(probe.ipSetup(), nullptr);
  EXPECT_TRUE(loggedRecords(ctGetValue, 727).empty());
  window.resize(300, 200);  // lays out the button alone
  window.show();
  // The width follows the window: 300 - 146 - 8 is 146.
  EXPECT_EQ(probe.ipSetup()->geometry(), QRect(146, 8, 146, 24));
}

TEST_F(SetupWindowTest, PaintsBlackAndNamesTheProgram) {
  EXPECT_EQ(QSetupWindow::appname(), "setup_tests");
  QSetupWindow window(false, nullptr);
  window.resize(200, 100);
  // grab() renders the window without showing it.
  const QImage image = window.grab().toImage();
  EXPECT_EQ(orlivex::test::pixelAt(image, 100, 50), QColor(Qt::black));
  // A point next to the corner shows that the black reaches the edge and no frame is drawn there.
  EXPECT_EQ(orlivex::test::pixelAt(image, 1, 1), QColor(Qt::black));
}

// Nothing is scripted, so the window works with the built-in board's own answers. The checks avoid
// exact texts and ask that something real is selected.
TEST_F(SetupWindowTest, OnTheBuiltInBoardTheCurrentValuesShow) {
  TestBoard board;
  ASSERT_NE(board.handle(), nullptr);
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  EXPECT_NE(current(probe.sigForm()), "");
  EXPECT_NE(current(probe.videoInput()), "No video Input");
  EXPECT_GE(probe.colorFormat()->currentIndex(), 0);
  // Ties the list to the stored number: the code of the current entry must be the format the
  // window holds.
  EXPECT_EQ(code(probe.colorFormat(), probe.colorFormat()->currentIndex()), probe.colorFormatValue());
}


// The colour answer's position picks the format; any position the table lacks falls
// back to the answer's speed field, and the choice is logged with the position.
TEST_F(SetupWindowTest, ColourFormatFallsBackToTheSpeedField) {
  // Position 0x5 is no known format, so the speed field's 0x800000 is used. The other two
  // positions are known and their speed is ignored. Of the three, just 0x1000000 asks for the bit
  // depth, as it stands for both an 8 and a 10 bit entry.
  struct Case {
    uint32_t position;
    int32_t speed;
    uint32_t format;
    QString current;
    size_t depthQueries;
  } cases[] = {
      {0x40000, 0x800000, 0x40000, "RGB 4:4:4 12 Bit", 0},
      {0x5, 0x800000, 0x800000, "RGBA 4:4:4:X 8 Bit", 0},
      {0x1000000, 0x40000, 0x1000000, "YCbCr 4:2:2 8 Bit", 1},  // depth 8
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    freshAnswers();
    HWB_SCRIPT s;
    std::memset(&s, 0, sizeof s);
    s.fields = HWB_F_POSITION | HWB_F_START | HWB_F_SPEED;
    s.result = 1;
    s.position = c.position;
    // All three formats are offered in each case, so the selection depends on position and speed
    // and not on what is listed.
    s.start = 0x1000000 | 0x800000 | 0x40000;
    s.speed = c.speed;
    hwbTestScript(731, &s);
    scriptPosition(722, 8);
    // The log is closed and removed first, so that a line left by an earlier case cannot satisfy
    // the check at the end.
    ErrLogClose();
    char path[1024] = {};
    ErrLogGetPath(path, sizeof path);
    QFile::remove(QString::fromUtf8(path));
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    EXPECT_EQ(probe.colorFormatValue(), c.format);
    EXPECT_EQ(current(probe.colorFormat()), c.current);
    EXPECT_EQ(loggedRecords(ctGetValue, 722).size(), c.depthQueries);
    // Closed again so that what the window logged is in the file before it is read.
    ErrLogClose();
    QFile log(QString::fromUtf8(path));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The second case must log "--->Color 00800000 00000005": the format chosen, then the position
    // as it was answered.
    EXPECT_TRUE(log.readAll().contains(QString::asprintf("\n--->Color %08x %08X", c.format, c.position).toUtf8()));
  }
}

// The stored colour space stands in only for an answer of 0.
TEST_F(SetupWindowTest, PrimariesAndTransferFollowTheAnswer) {
  // A position of 0 makes the window use the stored key, and if there is none it takes a default
  // and stores it, so the key exists afterwards. Position 3 matches no entry; as it is not 0,
  // nothing is selected and no key is written.
  struct Case {
    const char* name;
    uint32_t position, start;
    int stored;  // -1: no key
    QString primaries, transfer;
    bool keyAfter;
  } cases[] = {
      {"answered", 8, 1, -1, "Rec 709 - SMPTE Range", "PQ/HDR10", false},
      {"stored", 0, 0x4000, 0x40000010, "BT 2020 - Full RGB", "HLG", true},
      {"default", 0, 0, -1, "BT 2020 - SMPTE Range", "SDR 709/601", true},
      {"unknown", 3, 7, -1, "", "", false},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshAnswers();
    // The "stored" case leaves its key behind, and the "default" case would find it without this.
    QSettingsOrlivex().remove("Settings/color_space");
    if (c.stored >= 0) storeSetting("color_space", c.stored);
    scriptValue(64016, c.position, c.start);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    EXPECT_EQ(current(probe.colorSpace()), c.primaries);
    EXPECT_EQ(current(probe.transfer()), c.transfer);
    EXPECT_EQ(QSettingsOrlivex().contains("Settings/color_space"), c.keyAfter);
  }
}

TEST_F(SetupWindowTest, ClosedCaptionAndAudioScaleFromSettings) {
  // A code without an entry leaves the list complete but with nothing current, as 3 and 257 show;
  // the counts stay at 10 and 8.
  struct Case {
    int cc, scale;
    QString ccText, scaleText;
  } cases[] = {
      {0x1008, 512, "Service3 (708)", "LKFS -24 US 9"},
      {0, 0x100000, "Disable", "dBU BBC PPM"},
      {3, 257, "", ""},  // codes no entry carries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cc);
    storeSetting("ccType", c.cc);
    storeSetting("audioScaleType", c.scale);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    EXPECT_EQ(probe.closedCaption()->count(), 10);
    EXPECT_EQ(current(probe.closedCaption()), c.ccText);
    EXPECT_EQ(probe.audioScale()->count(), 8);
    EXPECT_EQ(current(probe.audioScale()), c.scaleText);
  }
}

// Up-converters read their modes from 310, the down-converter from 311.
TEST_F(SetupWindowTest, PictureModesFollowTheConverter) {
  // Some rows script both 310 and 311, so reading the wrong one would show. Up-converter position
  // 8 is the fourth bit of 0x1F and selects the fourth entry. For the down-converter, start 0x5
  // offers two modes and position 0xFFFFFFFF selects the first; a start of 0 leaves the
  // placeholder, whatever the position.
  const ListCase cases[] = {
      {"up-converter",
       {{309, 4, 0x7F}, {310, 8, 0x1F}, {311, 1, 0xF}},
       &SetupWindowProbe::mode,
       {"Up Convert Anamorphic", "Up Convert Pillarbox", "Up Convert 14x9", "Up Convert Letterbox",
        "Up Convert Zoom Wide"},
       5,
       "Up Convert Letterbox"},
      {"down-converter, mode -1", {{309, 2, 0x7F}, {310, 8, 0x1F}, {311, 0xFFFFFFFF, 0x5}}, &SetupWindowProbe::mode,
       {"Down Convert Letterbox", "Down Convert Anamorphic"}, 2, "Down Convert Letterbox"},
      {"down-converter, no mode offered", {{309, 2, 0x7F}, {311, 7, 0}}, &SetupWindowProbe::mode,
       {"No Up/Down Converter"}, 1, "No Up/Down Converter"},
      {"direct", {{309, 1, 0x7F}}, &SetupWindowProbe::mode, {"No Conversion"}, 1, "No Conversion"},
      {"neither", {{309, 3, 0x7F}}, &SetupWindowProbe::mode, {"No Up/Down Converter"}, 1, "No Up/Down Converter"},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshAnswers();
    for (const auto& a : c.answers) scriptValue(a[0], a[1], a[2]);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    // The whole list is compared in each row here, so the count of the table is not needed.
    EXPECT_EQ(texts((probe.*c.list)()), c.entries);
    EXPECT_EQ(current((probe.*c.list)()), c.current);
  }
}

}  // namespace

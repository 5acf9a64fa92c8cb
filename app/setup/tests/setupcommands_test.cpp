// The setup window's commands: what each choice sends, stores and signals.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>
#include <QtTest/QTest>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hwcmd.h"
#include "multiinput.h"
#include "ndiinfo.h"
#include "netsource.h"
#include "numberedits.h"
#include "panelbuttons.h"
#include "setuptest.h"
#include "signalgeometry.h"
#include "ymcfg.h"

// Looks at the chooser's controls.
class MultiInputProbe {
 public:
  explicit MultiInputProbe(QMultiInput& d) : m_d(d) {}
  QComboBox* combo() const { return m_d.m_combo; }
  QLabel* label() const { return m_d.m_label; }
  QPushButton* ok() const { return m_d.m_ok; }
  QPushButton* cancel() const { return m_d.m_cancel; }

 private:
  // Held by reference, so the dialog must outlive the probe. The accessors return the dialog's own
  // widgets, and acting on them acts on the dialog.
  QMultiInput& m_d;
};

namespace {

using namespace setuptest;
using orlivex::test::DialogScript;

// The window's receivers, connected by signature as the main window connects them: the
// scope view's three slots and the main window's two. Each call is noted with the number
// of SetValue records the layer had received by then.
class Receiver : public QObject {
  Q_OBJECT
 public:
  // Entries read "name@count". "reset@2" means that two SetValue records had reached the layer
  // when the reset arrived, so comparing this one list checks the signals, their order and their
  // place among the sends.
  QStringList calls;
  std::array<DWORD, 16> words{};
  std::function<void()> onReset;  // runs inside the reset receiver

  // SIGNAL and SLOT signatures are matched as text at run time. If a parameter list changes on one
  // side, the code still compiles, the connect fails, and the entry is missing from calls. The
  // connections are direct within one thread, so each slot runs inside the emit and its count
  // belongs to that moment.
  void attach(QSetupWindow* window) {
    connect(window, SIGNAL(resetChannel()), this, SLOT(reinitializeChannel()));
    connect(window,
            SIGNAL(resetChannelAndReopenSetup(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                              DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)),
            this,
            SLOT(reinitializeChannelAndReopenSetup(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                                   DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)));
    connect(window, SIGNAL(audioScaleChanged()), this, SLOT(setAudioScale()));
    connect(window, SIGNAL(colorFormatChanged()), this, SLOT(resetFreezeAndLineSel()));
    connect(window, SIGNAL(updateGraticules()), this, SLOT(onUpdateGraticules()));
  }

 public slots:
  void reinitializeChannel() {
    note("reset");
    // Runs after the note, so whatever the hook triggers is recorded behind this reset.
    if (onReset) onReset();
  }
  void reinitializeChannelAndReopenSetup(DWORD w1, DWORD w2, DWORD w3, DWORD w4, DWORD w5, DWORD w6, DWORD w7,
                                         DWORD w8, DWORD w9, DWORD w10, DWORD w11, DWORD w12, DWORD w13,
                                         DWORD w14, DWORD w15, DWORD w16) {
    words = {w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16};
    note("reopen");
  }
  void setAudioScale() { note("scale"); }
  void resetFreezeAndLineSel() { note("colour"); }
  void onUpdateGraticules() { note("graticules"); }

 private:
  // The count comes from the layer's log, which hwbTestLogClear() empties. The list of calls is
  // not touched by that, so a test that checks several steps has to clear both.
  void note(const char* what) { calls << QString("%1@%2").arg(what).arg(setValues()); }
  static size_t setValues() {
    size_t n = 0;
    for (const HWB_LOGENTRY& e : loggedRecords())
      if (e.sent.command == ctSetValue) ++n;
    return n;
  }
};

// One SetValue as the layer received it; start and end are looked at when not kAny.
constexpr int64_t kAny = -1;
// The defaults let a case give three or five numbers: {400, 5, f} leaves start and end unchecked,
// while {64016, 8, 0x10140, 1, 8} also demands start 1 and end 8.
struct Sent {
  uint32_t id;
  uint32_t position;
  uint32_t flags;
  int64_t start = kAny;
  int64_t end = kAny;
};

// Returns copies in the order the layer received them, whatever their ids, so an unexpected send
// of any kind shows up in a comparison.
std::vector<HWB_LOGENTRY> setValueRecords() {
  std::vector<HWB_LOGENTRY> out;
  for (const HWB_LOGENTRY& e : loggedRecords())
    if (e.sent.command == ctSetValue) out.push_back(e);
  return out;
}

void expectSent(const std::vector<Sent>& expected) {
  const auto sent = setValueRecords();
  // Stops here on a different count, because the loop indexes both lists with the same i. The
  // assert leaves only this helper; the calling test goes on with its remaining checks.
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].sent.cmdalt, expected[i].id);
    EXPECT_EQ(sent[i].sent.position, expected[i].position);
    EXPECT_EQ(sent[i].sent.flags, expected[i].flags);
    if (expected[i].start != kAny) {
      EXPECT_EQ(sent[i].sent.start, static_cast<uint32_t>(expected[i].start));
    }
    if (expected[i].end != kAny) {
      EXPECT_EQ(sent[i].sent.end, static_cast<uint32_t>(expected[i].end));
    }
  }
}

using Slot = void (QSetupWindow::*)(int);

// Puts an entry with the code at the end of the list and hands its index to the slot,
// as the list's own signal would.
void choose(QSetupWindow& window, QComboBox* list, Slot slot, uint32_t code) {
  {
    // Adding the first entry to an empty combo box makes it current and emits a change, which
    // could run the slot an extra time. The block ends before the slot is called, so that call
    // runs with the list's signals working again.
    const QSignalBlocker blocker(list);
    // Stored as an unsigned 64-bit value because codes such as 0x90000005 do not fit a signed int.
    // The entry goes last and is addressed by its index, so an equal code already in the list does
    // no harm.
    list->addItem(QString("code %1").arg(code), QVariant(qulonglong(code)));
  }
  (window.*slot)(list->count() - 1);
}

// A window built on the test board (answers scripted beforehand hold), with its
// receivers attached and the records of its opening cleared.
struct OpenWindow {
  // The member order matters: the board has to be open before the window is built on it, and the
  // probe refers to the window. Destruction runs backwards, so the window is gone before the board
  // closes.
  TestBoard board;
  QSetupWindow window{true, nullptr};
  SetupWindowProbe probe{window};
  Receiver receiver;
  OpenWindow() {
    // The receiver is attached once the window is complete, so signals from its construction are
    // not in calls. Clearing the log afterwards makes the counts in "name@count" start from zero.
    receiver.attach(&window);
    hwbTestLogClear();
  }
};

using SetupCommandsTest = SetupWindowTest;

// Each row builds a new window, runs one slot and compares three things: the records sent, the
// keys stored and the signals received. Rows for lists go through choose(); rows for check boxes
// leave the list null and call the toggle with code != 0.
TEST_F(SetupCommandsTest, ChoicesSendStoreAndSignal) {
  struct Key {
    const char* name;
    int value;
  };
  struct Case {
    const char* name;
    QComboBox* (SetupWindowProbe::*list)() const;  // null: a check box, `code` is its state
    Slot slot;
    void (QSetupWindow::*toggle)(bool);
    uint32_t code;
    // The complete sequence, in order. An empty list demands that nothing at all is sent, as for
    // the closed caption and the audio scale.
    std::vector<Sent> sent;
    std::vector<Key> keys;
    QStringList emitted;
  };
  // The flags most rows expect. In the first row the code 0x90000005 is split: 5 goes out as 400
  // and the high bits become the 730 and 744 records, each followed by its own reset. A colour
  // choice sends the depth (722) and then the format (731) with one reset after both: 0x2000 gives
  // depth 10 and format 0x1000000, and the unknown code 7 falls back to depth 8 with that same
  // format.
  const uint32_t f = 0x10040;
  // clang-format off
  const Case cases[] = {
      {"video input with alpha and 12G bits",
       &SetupWindowProbe::videoInput, &QSetupWindow::setVideoInput, nullptr, 0x90000005,
       {{400, 5, f}, {730, 1, f}, {744, 1, f}}, {}, {"reset@1", "reset@2", "reset@3"}},
      {"audio input", &SetupWindowProbe::audioInput, &QSetupWindow::setAudioInput, nullptr, 0x400,
       {{200, 0x400, f}}, {}, {"reset@1"}},
      {"signal format", &SetupWindowProbe::sigForm, &QSetupWindow::setSigForm, nullptr, 0x2210901D,
       {{900, 0x2210901D, f}}, {}, {"reset@1", "graticules@1"}},
      {"12G type", &SetupWindowProbe::twelveG, &QSetupWindow::set12GType, nullptr, 1,
       {{744, 1, f}}, {}, {"reset@1", "graticules@1"}},
      {"4:2:2 10 bit", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x2000,
       {{722, 10, f}, {731, 0x1000000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"4:2:2 8 bit", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x1000000,
       {{722, 8, f}, {731, 0x1000000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"colour 32", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 32,
       {{722, 24, f}, {731, 32, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"colour 0x4000", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x4000,
       {{722, 24, f}, {731, 0x4000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"RGB 12 bit", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x40000,
       {{722, 36, f}, {731, 0x40000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"colour 0x200000", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x200000,
       {{722, 32, f}, {731, 0x200000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"RGBA 8 bit", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x800000,
       {{722, 32, f}, {731, 0x800000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"colour 0x4000000", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x4000000,
       {{722, 36, f}, {731, 0x4000000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"RGB 10 bit", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x40000000,
       {{722, 30, f}, {731, 0x40000000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"YCbCr alternate", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 0x80000000,
       {{722, 8, f}, {731, 0x80000000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"unknown colour", &SetupWindowProbe::colorFormat, &QSetupWindow::setColorFormat, nullptr, 7,
       {{722, 8, f}, {731, 0x1000000, f}}, {}, {"reset@2", "colour@2", "graticules@2"}},
      {"primaries", &SetupWindowProbe::colorSpace, &QSetupWindow::setColorSpace, nullptr, 8,
       {{64016, 8, 0x10140, 1, 8}}, {{"color_space", 8}}, {"graticules@1"}},
      {"transfer", &SetupWindowProbe::transfer, &QSetupWindow::setColorTransfer, nullptr, 0x4000,
       {{64016, 2, 0x10140, 0x4000, 2}}, {{"color_transfer", 0x4000}}, {"graticules@1"}},
      {"picture mode", &SetupWindowProbe::mode, &QSetupWindow::setMode, nullptr, 4,
       {{311, 4, f}}, {}, {"reset@1"}},
      {"output", &SetupWindowProbe::output, &QSetupWindow::setOutput, nullptr, 16,
       {{307, 16, f}}, {}, {"reset@1"}},
      {"closed caption", &SetupWindowProbe::closedCaption, &QSetupWindow::setCC, nullptr, 0x1004,
       {}, {{"ccType", 0x1004}}, {}},
      {"scan", &SetupWindowProbe::scan, &QSetupWindow::setScanType, nullptr, 512,
       {{1048, 512, 0x10140, 512, 512}}, {}, {}},
      {"LKFS -24 US 9", &SetupWindowProbe::audioScale, &QSetupWindow::setAudioScale, nullptr, 512,
       {}, {{"audioScaleType", 512}}, {"scale@0"}},
      {"Scope VBlank off", nullptr, nullptr, &QSetupWindow::onScopeVBlank, 0,
       {{64017, 0, f}}, {{"ScopeVBlank", 0}}, {}},
      {"Auto Follow Input off", nullptr, nullptr, &QSetupWindow::onAutoFollow, 0,
       {}, {{"AutoFollowInput", 0}}, {}},
  };
  // clang-format on
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The board outlives the rows, so the answers are set up anew for each one, before the window
    // that reads them is built.
    freshAnswers();
    // With 727 already at 128 the colour rows expect no 727 record. Any other position adds one in
    // front, as the next test shows.
    scriptPosition(727, 128);
    // Both values travel in the same 64016 record, so changing one has to carry the other along.
    // Choosing primaries 8 sends position 8, start 1 and end 8; choosing transfer 0x4000 sends
    // position 2, start 0x4000 and end 2.
    scriptValue(64016, 2, 1);  // colour space 2, transfer 1
    // Starting from 0 makes sure that the 8 or 0x4000 read back later was written by this row's
    // choice and not left by an earlier one.
    for (const char* key : {"color_space", "color_transfer"}) storeSetting(key, 0);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    Receiver receiver;
    receiver.attach(&window);
    hwbTestLogClear();
    if (c.list) {
      choose(window, (probe.*c.list)(), c.slot, c.code);
    } else {
      (window.*c.toggle)(c.code != 0);
    }
    expectSent(c.sent);
    // The fallback -1 differs from each expected value, so a key that was not stored fails the
    // check.
    for (const Key& k : c.keys) EXPECT_EQ(intOrlivex(k.name, -1), k.value) << k.name;
    EXPECT_EQ(receiver.calls, c.emitted);
  }
}

// The stored keys of the check boxes and lists are written only when they exist, and
// "Auto Follow Input" and the closed caption touch nothing but their key.
TEST_F(SetupCommandsTest, ColourFormatSetsTheEncodeFormatFirstAndKeepsTheSentCode) {
  TestBoard board;
  // The position is 5 and not 128, which makes the window send 727 with 128 ahead of the depth and
  // the format.
  scriptPosition(727, 5);
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  hwbTestLogClear();
  choose(window, probe.colorFormat(), &QSetupWindow::setColorFormat, 0x2000);
  expectSent({{727, 128, 0x10040}, {722, 10, 0x10040}, {731, 0x1000000, 0x10040}});
  // The window remembers the format it sent, not the code that was chosen: 0x2000 was picked,
  // 0x1000000 is kept, and the 10 bits live on in the separate depth value.
  EXPECT_EQ(probe.colorFormatValue(), 0x1000000u);
  EXPECT_EQ(probe.bitDepthValue(), 10u);
}

TEST_F(SetupCommandsTest, NoEntryReadsAsCodeZero) {
  TestBoard board;
  QSetupWindow window(true, nullptr);
  hwbTestLogClear();
  // An index of -1 is what a combo box reports when nothing is current. It has no data to read, so
  // position 0 goes out.
  window.setOutput(-1);
  expectSent({{307, 0, 0x10040}});
}

TEST_F(SetupCommandsTest, ValueHelpers) {
  // Here 730 answers position 2 and 400 answers position 0x100. The two are combined below:
  // 0x20000000 | 0x100 = 0x20000100.
  scriptValue(730, 2, 0x6);
  scriptValue(400, 0x100, 0x4100);
  scriptValue(744, 1, 1);
  // Neither 9 is a scripted answer, so the checks show that value() really wrote the outputs.
  unsigned start = 9, end = 9;
  {
    OpenWindow w;
    // The input select value carries the alpha choice in its high bits.
    EXPECT_EQ(w.window.value(400, start, end), 0x20000100u);
    EXPECT_EQ(start, 0x4100u);
    EXPECT_EQ(w.window.value(744, start, end), 1u);
    EXPECT_EQ(start, 1u);
    // The two value() calls together asked for 730 once: reading 400 needs the alpha choice,
    // reading 744 does not.
    EXPECT_EQ(loggedRecords(ctGetValue, 730).size(), 1u);

    hwbTestLogClear();
    // The last argument decides whether a reset follows. Both calls send, but the only reset
    // arrives after the second record, hence "reset@2".
    w.window.setValue(307, 16, false);
    w.window.setValue(307, 128, true);
    expectSent({{307, 16, 0x10040}, {307, 128, 0x10040}});
    EXPECT_EQ(w.receiver.calls, QStringList{"reset@2"});
  }
  // The block above has ended and closed its board, so this window has no channel to ask.
  QSetupWindow bare(false, nullptr);
  EXPECT_EQ(bare.value(400, start, end), 0xFFFFFFFFu);  // no channel: the record as built
  EXPECT_EQ(start, 0xFFFFFFFFu);
}

// Fixes both signal offsets at 21 so that the limits of the Y fields are known numbers. The
// offsets and the active region are globals shared with the rest of the program; they are saved
// first and put back afterwards so that other tests do not inherit them.
class RegionTest : public SetupCommandsTest {
 protected:
  void SetUp() override {
    SetupCommandsTest::SetUp();
    m_line = g_vidSignalLineOffset;
    m_i = g_vidSignalIOffset;
    m_region = g_activeRegion;
    g_vidSignalLineOffset = 21;
    g_vidSignalIOffset = 21;
  }
  void TearDown() override {
    g_vidSignalLineOffset = m_line;
    g_vidSignalIOffset = m_i;
    g_activeRegion = m_region;
    SetupCommandsTest::TearDown();
  }
  // Needs four values in the order X1, Y1, X2, Y2. setText() does not emit editingFinished, so the
  // fields can be filled one by one without a half-entered region being finished; the test then
  // calls setRegion() itself.
  void enter(SetupWindowProbe& probe, const QStringList& values) {
    for (int k = 0; k < 4; ++k) probe.region(k)->setText(values[k]);
  }
  int m_line = 0, m_i = 0;
  QRect m_region;
};

// X is limited to the widest X, so 9999 becomes 1919. Y is limited to the range from the offset to
// offset plus line count: 0 becomes 21, and 2000 becomes 21 + 1080 = 1101. The 1000 is inside its
// range and stays.
TEST_F(RegionTest, ClampsToTheSignalAndSendsTheRegion) {
  TestBoard board;
  scriptValue(700, 0, 1080);  // lines
  scriptPosition(701, 1919);  // widest X
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  enter(probe, {"9999", "0", "1000", "2000"});
  hwbTestLogClear();
  window.setRegion();
  EXPECT_EQ(probe.region(0)->text(), "1919");
  EXPECT_EQ(probe.region(1)->text(), "21");
  EXPECT_EQ(probe.region(2)->text(), "1000");
  EXPECT_EQ(probe.region(3)->text(), "1101");
  // The corners are taken as entered. X1 = 1919 lies right of X2 = 1000 and they are not swapped,
  // so the rectangle can be one that QRect does not call valid.
  EXPECT_EQ(g_activeRegion, QRect(QPoint(1919, 21), QPoint(1000, 1101)));

  const auto lines = loggedRecords(ctGetValue, 700);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].sent.flags, 0x10040u);
  const auto widest = loggedRecords(ctGetValue, 701);
  ASSERT_EQ(widest.size(), 1u);
  // Masked because only these two flags matter here; the record may carry others.
  EXPECT_EQ(widest[0].sent.flags & 0x10040u, 0x10040u);
  const auto sent = loggedRecords(ctSetValue, 64008);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sent.flags, 0x10520u);
  // The region is spread over fields with unrelated names: position holds Y1, start holds Y2,
  // videoMask holds X1 and audioMask holds X2.
  EXPECT_EQ(sent[0].sent.position, 21u);
  EXPECT_EQ(sent[0].sent.start, 1101u);
  EXPECT_EQ(sent[0].sent.videoMask, 1919u);
  EXPECT_EQ(sent[0].sent.audioMask, 1000u);
}

// The lines run from the first active line (offset 21) for the signal's 1080 lines, so
// the Y fields take 21 to 1101; X takes up to the widest X. What the fields end with is
// what the active region and the 64008 record carry.
TEST_F(RegionTest, YFieldsRunFromTheFirstActiveLineForTheLineCount) {
  TestBoard board;
  scriptValue(700, 0, 1080);
  scriptPosition(701, 1919);
  // The first two rows guard against limiting Y to the line count alone: 1090 is more than 1080
  // but below 21 + 1080 = 1101, so it stays. The others step one past a limit (1920, 1102, 20) or
  // far past it (9999, 0) and land on the limit itself.
  const struct {
    QStringList entered, kept;  // X1, Y1, X2, Y2
  } cases[] = {
      {{"1919", "1090", "0", "1101"}, {"1919", "1090", "0", "1101"}},    // beyond 1080, inside the lines
      {{"100", "1101", "200", "1090"}, {"100", "1101", "200", "1090"}},  // both at or below the last line
      {{"1920", "1102", "1920", "1102"}, {"1919", "1101", "1919", "1101"}},
      {{"0", "20", "5", "21"}, {"0", "21", "5", "21"}},
      {{"0", "9999", "0", "0"}, {"0", "1101", "0", "21"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered.join(' ').toStdString());
    // g_activeRegion carries over from the row before, but enter() replaces all four fields before
    // setRegion() runs, so the rows do not depend on each other.
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    enter(probe, c.entered);
    hwbTestLogClear();
    window.setRegion();
    QStringList fields;
    for (int k = 0; k < 4; ++k) fields << probe.region(k)->text();
    EXPECT_EQ(fields, c.kept);
    const int x1 = c.kept[0].toInt(), y1 = c.kept[1].toInt(), x2 = c.kept[2].toInt(), y2 = c.kept[3].toInt();
    EXPECT_EQ(g_activeRegion, QRect(QPoint(x1, y1), QPoint(x2, y2)));
    const auto sent = loggedRecords(ctSetValue, 64008);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sent.position, uint32_t(y1));
    EXPECT_EQ(sent[0].sent.start, uint32_t(y2));
    EXPECT_EQ(sent[0].sent.videoMask, uint32_t(x1));
    EXPECT_EQ(sent[0].sent.audioMask, uint32_t(x2));
  }
}

// No board is open, so there is no line count or widest X to limit by: 9999 and 5000 stay. The
// offset is known without a channel, so 0 still rises to 21. Text that is no number counts as 0,
// which is why X2 ends as 0 in the region.
TEST_F(RegionTest, WithoutChannelOnlyTheLowerLineBoundApplies) {
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  enter(probe, {"9999", "0", "abc", "5000"});
  window.setRegion();
  EXPECT_EQ(probe.region(0)->text(), "9999");
  EXPECT_EQ(probe.region(1)->text(), "21");
  EXPECT_EQ(probe.region(3)->text(), "5000");
  EXPECT_EQ(g_activeRegion, QRect(QPoint(9999, 21), QPoint(0, 5000)));
}

// The region the layer scopes, as it answers it (exclusive ends).
QRect layerRegion() {
  // SetMode() writes the answer into the record passed to it. The layer's ends lie one past the
  // region while the second corner of a QRect belongs to it, so 1 is taken off each: ends of 1920
  // and 1080 become the corner (1919, 1079).
  MEDIACMD r = valueRecord(ctGetValue, 0x10560, 64008);
  SetMode(&r);
  return QRect(QPoint(int(r.videoMask), int(r.start)), QPoint(int(r.audioMask) - 1, int(r.end) - 1));
}

// Typed as a user types: into the focused field, finished with Return.
void typeInto(QLineEdit* field, const QString& text) {
  // Key events need a shown window to work as they do for a user. Selecting the text first makes
  // the typed keys replace the old value instead of adding to it, and Return makes the line edit
  // report that editing has finished.
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

// Built on the plain window fixture and not on RegionTest, because it takes the board's real line
// offset where RegionTest forces 21.
TEST_F(SetupWindowTest, TheTypedRegionIsTheRegionTheLayerScopes) {
  TestBoard board;
  initVidSignalLineOffset();  // the board's lines count from 0
  const QRect whole(QPoint(0, 0), QPoint(1919, 1079));
  g_activeRegion = whole;  // as the meter panel leaves it at start
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  window.show();
  // Without an exposed window the focus and key steps below would prove nothing, so the test stops
  // here if it does not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList shown;
  for (int k = 0; k < 4; ++k) shown << probe.region(k)->text();
  EXPECT_EQ(shown, QStringList({"0", "0", "1919", "1079"}));

  // Done alone changes nothing: neither the fields nor the region.
  probe.region(3)->setFocus();
  // The last field holds the focus at the click, which covers a field that is left without having
  // been edited.
  QTest::mouseClick(probe.done(), Qt::LeftButton);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(probe.region(k)->text(), shown[k]) << k;
  EXPECT_EQ(layerRegion(), whole);

  const char* typed[] = {"100", "200", "900", "600"};
  // The fields are finished one at a time, so the region passes through intermediate states; it is
  // compared after the fourth.
  for (int k = 0; k < 4; ++k) typeInto(probe.region(k), typed[k]);
  EXPECT_EQ(layerRegion(), QRect(QPoint(100, 200), QPoint(900, 600)));
  EXPECT_EQ(g_activeRegion, QRect(QPoint(100, 200), QPoint(900, 600)));

  // Beyond the picture: X stops at the last column, the layer at the last row.
  typeInto(probe.region(2), "5000");
  EXPECT_EQ(probe.region(2)->text(), "1919");
  // 1080 is within the window's own Y limit, offset 0 plus 1080 lines, so the cut to row 1079 is
  // seen in the layer's answer.
  typeInto(probe.region(3), "1080");
  EXPECT_EQ(layerRegion(), QRect(QPoint(100, 200), QPoint(1919, 1079)));
}

TEST_F(RegionTest, TheRowSitsBelowTheLastList) {
  QSetupWindow window(true, nullptr);
  window.resize(480, 750);
  window.show();
  SetupWindowProbe probe(window);
  const QRect scan = probe.combos().last()->geometry();
  // Shown first so that the layout has run. The row starts 36 pixels below the top of the last
  // list and its cells are 40 wide. The fourth field sits at 280, which fits pairs of two cells: 3
  // * 80 + 40 = 280.
  EXPECT_EQ(window.rcRegion(true, 0), QRect(scan.left(), scan.top() + 36, 40, 24));
  EXPECT_EQ(window.rcRegion(false, 3), QRect(scan.left() + 280, scan.top() + 36, 40, 24));
  EXPECT_EQ(probe.region(1)->geometry(), window.rcRegion(false, 1));
}

// The mode list depends on both the converter chosen and the modes the board reports for it.
// Converter 2 with 0xF fills in four modes and sends mode 2; with 0, or with converter 3 whatever
// the modes, the list holds the one placeholder entry and mode 1 is sent.
TEST_F(SetupCommandsTest, DownConverterRefillsThePictureModesAndSendsOneMode) {
  struct Case {
    const char* name;
    uint32_t down;
    uint32_t downModes;  // start field of 311
    QStringList modes;
    uint32_t modeSent;
  } cases[] = {
      {"down-converter",
       2,
       0xF,
       {"Down Convert Letterbox", "Down Convert Crop", "Down Convert Anamorphic", "Down Convert 14x9"},
       2},
      {"down-converter offering none", 2, 0, {"No Up/Down Converter"}, 1},
      {"neither", 3, 0xF, {"No Up/Down Converter"}, 1},
  };
  TestBoard board;  // opened once: opening is slow under the sanitizers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshAnswers();
    scriptValue(309, 1, 0x7F);
    scriptValue(311, 2, c.downModes);
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    Receiver receiver;
    receiver.attach(&window);
    hwbTestLogClear();
    choose(window, probe.down(), &QSetupWindow::setDown, c.down);
    EXPECT_EQ(texts(probe.mode()), c.modes);
    // Exactly one 311 record is allowed. Refilling the list must not send a mode for each entry it
    // adds or for a current entry that changes on the way.
    expectSent({{309, c.down, 0x10040}, {311, c.modeSent, 0x10040}});
    EXPECT_EQ(receiver.calls, (QStringList{"reset@1", "reset@2"}));
    EXPECT_EQ(probe.modeValue(), c.modeSent);
  }
}

// The built-in board keeps the converter and its mode across a re-open of the channel.
TEST_F(SetupCommandsTest, OnTheBuiltInBoardAChosenModeShowsInTheNextWindow) {
  {
    TestBoard board;
    QSetupWindow window(true, nullptr);
    SetupWindowProbe probe(window);
    const int upConverter = probe.down()->findText("to HD 1080");
    ASSERT_GE(upConverter, 0);
    // Set on the list itself and not through choose(), so the window's own connection from the
    // list to its slot is exercised as well.
    probe.down()->setCurrentIndex(upConverter);
    // Looked up after the converter is chosen, because that choice refills the mode list.
    const int letterbox = probe.mode()->findText("Up Convert Letterbox");
    ASSERT_GE(letterbox, 0);
    probe.mode()->setCurrentIndex(letterbox);
  }
  // The first board and window ended with their block, so this one opens the channel again and the
  // new window has to read its choices from the board.
  TestBoard board;
  QSetupWindow window(true, nullptr);
  SetupWindowProbe probe(window);
  EXPECT_EQ(current(probe.down()), "to HD 1080");
  EXPECT_EQ(current(probe.mode()), "Up Convert Letterbox");
}

TEST_F(SetupCommandsTest, ChannelButtons) {
  OpenWindow w;
  auto& window = w.window;
  auto& probe = w.probe;
  auto& receiver = w.receiver;
  // Cleared so that the mask checked below can only come from the press.
  g_dwAudChan = 0;
  probe.audio16()->click();
  // The layer gets a mask with one bit per channel, 16 channels giving 0xFFFF, while the stored
  // setting is the plain count.
  expectSent({{100, 0xFFFF, 0x10000}});
  EXPECT_EQ(intOrlivex("AudioChannels", -1), 16);
  EXPECT_EQ(g_dwAudChan, 0xFFFFu);
  EXPECT_EQ(receiver.calls, QStringList{"reset@1"});

  // A press that arrives while the reset runs is not handled.
  receiver.calls.clear();
  hwbTestLogClear();
  // The hook calls the other button's slot from inside the reset that onAudio8() triggers. Were it
  // handled, there would be a second record, the mask would be 0xFFFF and the reset would run the
  // hook again.
  receiver.onReset = [&window] { window.onAudio16(); };
  window.onAudio8();
  expectSent({{100, 0xFF, 0x10000}});
  EXPECT_EQ(g_dwAudChan, 0xFFu);
  EXPECT_EQ(intOrlivex("AudioChannels", -1), 8);
  EXPECT_EQ(receiver.calls, QStringList{"reset@1"});
  // Once it has ended, presses count again.
  receiver.onReset = nullptr;
  // Shows that the block is lifted when the reset returns; if it stayed, the mask would still be
  // 0xFF.
  window.onAudio16();
  EXPECT_EQ(g_dwAudChan, 0xFFFFu);
}

TEST_F(SetupCommandsTest, PairButtonsSendThePairWithoutReset) {
  OpenWindow w;
  auto& window = w.window;
  auto& probe = w.probe;
  auto& receiver = w.receiver;
  // Pairs are numbered from 0, so the FG button stands for pair 7. One press goes through the
  // button and one straight to the slot; both send, and the stored value is that of the later one.
  probe.pair(4)->click();
  window.onAudioFG();
  expectSent({{228, 4, 0x10000}, {228, 7, 0x10000}});
  EXPECT_EQ(intOrlivex("AudioPair", -1), 7);
  EXPECT_TRUE(receiver.calls.isEmpty());
}

TEST_F(SetupCommandsTest, AudioChannelCountAndPairWithoutStoring) {
  struct Case {
    long count;
    // The mask has the lowest `count` bits set: 12 gives 0xFFF and 31 gives 0x7FFFFFFF. Counts
    // past 32 need a case of their own, since shifting a 32-bit value that far is undefined in
    // C++; 40 gives all bits. A negative count gives none.
    uint32_t mask;
  } cases[] = {{0, 0}, {12, 0xFFF}, {31, 0x7FFFFFFF}, {40, 0xFFFFFFFF}, {-3, 0}};
  OpenWindow w;
  auto& window = w.window;
  auto& receiver = w.receiver;
  // Stored beforehand so that finding 8 again after the loop proves that setAudioChannels() left
  // the setting alone.
  storeSetting("AudioChannels", 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    hwbTestLogClear();
    receiver.calls.clear();
    window.setAudioChannels(c.count);
    expectSent({{100, c.mask, 0x10000}});
    EXPECT_EQ(g_dwAudChan, c.mask);
    EXPECT_EQ(receiver.calls, QStringList{"reset@1"});
  }
  EXPECT_EQ(intOrlivex("AudioChannels", -1), 8);
  hwbTestLogClear();
  window.setAudioPair(5);
  expectSent({{228, 5, 0x10000}});
}

// Sixteen words per board, in the order in which the reopen signal passes them. Board 3 sets them
// all and board 0 just the last. Board 11 clears the tenth and fifteenth, board 18 the last two,
// and -1 gives the same words as 19.
TEST_F(SetupCommandsTest, BoardFlagTable) {
  using W = std::array<DWORD, 16>;
  struct Case {
    long board;
    W words;
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {2, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {11, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1}},
      {18, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
      {19, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {-1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(QSetupWindow::boardFlags(c.board), c.words) << c.board;
}

TEST_F(SetupCommandsTest, BoardSwitch) {
  OpenWindow w;
  auto& window = w.window;
  auto& probe = w.probe;
  auto& receiver = w.receiver;
  window.show();
  ASSERT_EQ(gdwBoard, 0u);

  // The board already selected changes nothing.
  hwbTestLogClear();
  // Picks the entry by its stored code, as its place in the list is not fixed. Choosing the
  // current board must not close the window or reopen the channel.
  window.setBoard(probe.board()->findData(QVariant(qulonglong(0))));
  EXPECT_TRUE(setValueRecords().empty());
  EXPECT_TRUE(receiver.calls.isEmpty());
  EXPECT_TRUE(window.isVisible());

  // A caption the list lacks does nothing either.
  char missing[] = "No Such Board";
  // The overload taking a caption returns the number of entries in the list both when the caption
  // is unknown and when it is found, so the result does not tell a caller whether the board
  // changed.
  EXPECT_EQ(window.setBoard(missing), probe.board()->count());
  EXPECT_TRUE(setValueRecords().empty());
  EXPECT_TRUE(window.isVisible());

  char ndi[] = "NDI In";
  EXPECT_EQ(window.setBoard(ndi), probe.board()->count());
  EXPECT_EQ(gdwBoard, 18u);
  // The device goes back to 0 on the new board before the reopen is signalled; "reopen@1" below
  // checks that order.
  expectSent({{20004, 0, 0x10040}});
  EXPECT_EQ(receiver.calls, QStringList{"reopen@1"});
  EXPECT_EQ(receiver.words, QSetupWindow::boardFlags(18));
  EXPECT_FALSE(window.isVisible());
  // The window closes itself with an accepting result; the reopen signal carries the new board's
  // flags to the receiver.
  EXPECT_EQ(window.result(), 1);
}

TEST_F(SetupCommandsTest, DeviceChoiceSendsItsCode) {
  OpenWindow w;
  auto& window = w.window;
  auto& probe = w.probe;
  auto& receiver = w.receiver;
  choose(window, probe.boardSelect(), &QSetupWindow::selectBoard, 2);
  expectSent({{20004, 2, 0x10040}});
  EXPECT_EQ(receiver.calls, QStringList{"reset@1"});
}

TEST_F(SetupCommandsTest, TrainingModeWritesTheBackEndSwitches) {
  const char* const names[] = {"DisableAjaKona",  "DisableAVDirectShow", "DisableBlueFish444",
                               "DisableDecklink", "DisableUltrascope",   "DisableMatrox",
                               "DisableIPVideo",  "DisableAVNDI",        "DisableAVFoundation",
                               "DisableAVLinux",  "ForceAjaKonaSlave",   "DisableScreenCap",
                               "DisableAVShMem",  "AVShMemType"};
  QSetupWindow window(false, nullptr);
  EXPECT_FALSE(QSetupWindow::isTrainingMode());
  // Off is tested after on, so the second pass shows that the keys are written back as 0 and do
  // not keep their 1.
  for (bool enable : {true, false}) {
    SCOPED_TRACE(enable);
    const int before = m_dialogs.requests(DialogScript::Request::Message).size();
    window.onTrainingMode(enable);
    ymCFGClose(-1, 0);  // read back from the file the save wrote
    for (const char* name : names) {
      // 7 is neither of the two expected values, so a read that fills in nothing cannot pass.
      uint32_t v = 7;
      EXPECT_EQ(ymCFGValueDword(-1, "QEL\\Advanced\\HwBoard", name, &v, 0), 0) << name;
      EXPECT_EQ(v, enable ? 1u : 0u) << name;
    }
    EXPECT_EQ(QSetupWindow::isTrainingMode(), enable);
    const auto messages = m_dialogs.requests(DialogScript::Request::Message);
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.last().text,
              "Please close and restart the application for the changes to take effect.");
    EXPECT_EQ(messages.last().parent, nullptr);
  }
}

TEST_F(SetupCommandsTest, ChooserDialog) {
  QMultiInput dialog(nullptr);
  // The empty first entry is kept, as the count of 3 shows, but it is passed over when the current
  // entry is picked.
  dialog.init("Open URL", "Select the network source", {"", "ndi://b", "ndi://c"});
  MultiInputProbe probe(dialog);
  EXPECT_EQ(dialog.windowTitle(), "Open URL");
  EXPECT_EQ(probe.label()->text(), "Select the network source");
  EXPECT_TRUE(probe.combo()->isEditable());
  EXPECT_EQ(probe.combo()->count(), 3);
  EXPECT_EQ(probe.combo()->currentText(), "ndi://b");  // the first that is not empty
  EXPECT_EQ(dialog.size(), QSize(500, 100));
  dialog.show();
  // The layout follows from the size of 500 by 100. OK ends 4 pixels from the right and bottom
  // edges: 500 - 4 - 80 = 416 and 100 - 4 - 24 = 72. Cancel sits 5 pixels to its left: 416 - 5 -
  // 80 = 331.
  EXPECT_EQ(probe.label()->geometry(), QRect(4, 4, 492, 24));
  EXPECT_EQ(probe.combo()->geometry(), QRect(8, 31, 484, 24));
  EXPECT_EQ(probe.ok()->geometry(), QRect(416, 72, 80, 24));
  EXPECT_EQ(probe.cancel()->geometry(), QRect(331, 72, 80, 24));
  probe.combo()->setEditText("srt://typed");
  probe.ok()->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(dialog.getInput(), "srt://typed");

  QMultiInput none(nullptr);
  none.init("t", "l", {});
  EXPECT_EQ(MultiInputProbe(none).combo()->currentIndex(), -1);

  m_dialogs.answerExec([](QDialog* d) {
    MultiInputProbe(*qobject_cast<QMultiInput*>(d)).cancel()->click();
    return d->result();
  });
  // Cancelling gives a null string, which a caller can tell apart from an empty text that was
  // accepted.
  EXPECT_TRUE(QMultiInput::getText(nullptr, "t", "l", {"a"}).isNull());
}

TEST_F(SetupCommandsTest, RecentSourcesList) {
  const QStringList eight{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
  struct Case {
    const char* name;
    QStringList recent;
    QString chosen;
    QStringList discovered;
    QStringList after;
  } cases[] = {
      {"new source", eight, "s9", {}, {"s9", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}},
      {"third moves to the front", eight, "s3", {}, {"s3", "s1", "s2", "s4", "s5", "s6", "s7", "s8"}},
      {"into an empty list", {}, "s1", {}, {"s1"}},
      {"discovered source", eight, "ndi://x", {"ndi://x"}, eight},
      {"case counts", {"ndi://A"}, "ndi://a", {"ndi://A"}, {"ndi://a", "ndi://A"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rememberNetSource(c.recent, c.chosen, c.discovered), c.after) << c.name;
}

// The first field alone decides. The moved source has other addresses and is still found; the
// other one shares the addresses but differs in the case of one letter and is not.
TEST(NdiInfoList, KnowsASourceByItsLocatorAlone) {
  QNdiInfoList list;
  list.append({"ndi://studio (cam 1)", "10.0.0.5:5961", "10.0.0.5:5961"});
  QNdiInfo moved{"ndi://studio (cam 1)", "10.0.0.9:5961", "10.0.0.9:5961"};
  QNdiInfo other{"ndi://Studio (cam 1)", "10.0.0.5:5961", "10.0.0.5:5961"};
  EXPECT_TRUE(list.contains(moved));
  EXPECT_FALSE(list.contains(other));
}

class ChooserTest : public SetupCommandsTest {
 protected:
  void SetUp() override {
    SetupCommandsTest::SetUp();
    // The discovered sources are a global and take the place of the recent ones in the chooser, so
    // they are emptied both before and after each test.
    g_ndiStrings.clear();
  }
  void TearDown() override {
    g_ndiStrings.clear();
    SetupCommandsTest::TearDown();
  }
  // The user picks `index` of the offered list, or types `typed` when it is not null.
  void answer(int index, const QString& typed = QString()) {
    // Queues the answer; it runs later, when ipSetup() opens the dialog, so index and typed are
    // captured by value. m_offered grows with each answer given in a test.
    m_dialogs.answerExec([this, index, typed](QDialog* d) {
      MultiInputProbe probe(*qobject_cast<QMultiInput*>(d));
      for (int i = 0; i < probe.combo()->count(); ++i) m_offered << probe.combo()->itemText(i);
      // Tests for null and not for empty: answer(0, "") is an empty text that is not null, so it
      // empties the box instead of picking an entry.
      if (typed.isNull())
        probe.combo()->setCurrentIndex(index);
      else
        probe.combo()->setEditText(typed);
      probe.ok()->click();
      return d->result();
    });
  }
  static QStringList recent() { return QSettingsOrlivex().value("net_source").toStringList(); }
  static void setRecent(const QStringList& list) { QSettingsOrlivex().setValue("net_source", list); }
  // The sources sent with value 800.
  static QStringList sentSources() {
    QStringList out;
    for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 800)) {
      EXPECT_EQ(e.sent.flags, 0x12540u);
      const char* text = reinterpret_cast<const char*>(e.sent.data);
      // strnlen() keeps the read within HWB_LOG_DATA bytes even when no zero is found there.
      out << QString::fromUtf8(text, static_cast<int>(strnlen(text, HWB_LOG_DATA)));
    }
    return out;
  }
  QStringList m_offered;
};

TEST_F(ChooserTest, OffersTheDiscoveredSourcesAndSendsTheChoice) {
  // The explicit length of 10 covers the nine characters and the zero after them. It is scripted
  // before the window opens, and the dialog's title shows it as the current source.
  scriptData(800, std::string("ndi://old\0", 10));
  g_ndiStrings = QStringList{"ndi://a", "ndi://b", "ndi://c"};
  setRecent({"r1", "r2"});
  OpenWindow w;
  auto& window = w.window;
  auto& receiver = w.receiver;
  answer(1);
  window.ipSetup();
  // While there are discovered sources, they alone are offered; r1 and r2 are not. As the choice
  // is a discovered one, the recent list also stays unchanged.
  EXPECT_EQ(m_offered, g_ndiStrings);
  const auto execs = m_dialogs.requests(DialogScript::Request::Exec);
  ASSERT_EQ(execs.size(), 1);
  EXPECT_EQ(execs[0].title, "Open URL - ndi://old");
  EXPECT_EQ(sentSources(), QStringList{"ndi://b"});
  EXPECT_EQ(recent(), (QStringList{"r1", "r2"}));
  EXPECT_EQ(gqstrNetworkAddress, "ndi://b");
  EXPECT_EQ(QSettingsOrlivex().value("NetworkAddress").toString(), "ndi://b");
  EXPECT_EQ(receiver.calls, QStringList{"reset@1"});
}

TEST_F(ChooserTest, RecentSourcesAreOfferedAndKept) {
  TestBoard board;
  const QStringList eight{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
  setRecent(eight);
  QSetupWindow window(true, nullptr);
  hwbTestLogClear();
  answer(2);
  window.ipSetup();
  // Nothing was discovered, so the recent sources are offered. Index 2 is s3, which then moves to
  // the front.
  EXPECT_EQ(m_offered, eight);
  EXPECT_EQ(recent(), (QStringList{"s3", "s1", "s2", "s4", "s5", "s6", "s7", "s8"}));
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Exec)[0].title, "Open URL");

  // The literal is split because a hex escape takes in every hex digit that follows, and the d
  // would become part of it.
  answer(0, QString::fromUtf8("ndi://Kamera S\xC3\xBC"
                              "d"));
  window.ipSetup();
  EXPECT_EQ(recent(), (QStringList{QString::fromUtf8("ndi://Kamera S\xC3\xBC"
                                                     "d"),
                                   "s3", "s1", "s2", "s4", "s5", "s6", "s7"}));
  const auto sent = loggedRecords(ctSetValue, 800);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(std::memcmp(sent[1].sent.data,
                        "ndi://Kamera S\xC3\xBC"
                        "d",
                        18),
            0);
}

TEST_F(ChooserTest, NothingHappensWithoutAnAnswer) {
  setRecent({"s1"});
  OpenWindow w;
  auto& window = w.window;
  auto& receiver = w.receiver;
  answer(0, "");  // accepted with an empty box
  window.ipSetup();
  window.ipSetup();  // cancelled (no answer queued)
  EXPECT_TRUE(loggedRecords(ctSetValue, 800).empty());
  EXPECT_EQ(recent(), QStringList{"s1"});
  EXPECT_FALSE(QSettingsOrlivex().contains("NetworkAddress"));
  EXPECT_TRUE(receiver.calls.isEmpty());
}

TEST_F(ChooserTest, ASourceTooLongForTheRecordIsRefused) {
  OpenWindow w;
  auto& window = w.window;
  auto& receiver = w.receiver;
  // kNetSourceRoom characters leave no room for the zero. The source must be refused before
  // anything is sent, stored or signalled, and the user gets one message.
  answer(0, QString(kNetSourceRoom, 'x'));
  window.ipSetup();
  EXPECT_TRUE(loggedRecords(ctSetValue, 800).empty());
  EXPECT_TRUE(recent().isEmpty());
  EXPECT_TRUE(gqstrNetworkAddress.isEmpty());
  EXPECT_TRUE(receiver.calls.isEmpty());
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Message).size(), 1);

  // The longest that fits, its zero included, goes through whole.
  const QString longest(kNetSourceRoom - 1, 'y');
  answer(0, longest);
  window.ipSetup();
  const auto sent = loggedRecords(ctSetValue, 800);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(gqstrNetworkAddress, longest);
  EXPECT_EQ(receiver.calls, QStringList{"reset@1"});
}

TEST_F(ChooserTest, WithoutChannelTheChoiceIsStillStored) {
  QSetupWindow window(true, nullptr);
  Receiver receiver;
  receiver.attach(&window);
  answer(0, "ndi://studio");
  window.ipSetup();
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Exec)[0].title, "Open URL");
  EXPECT_EQ(recent(), QStringList{"ndi://studio"});
  EXPECT_EQ(gqstrNetworkAddress, "ndi://studio");
  // The reset is signalled even though no record could be sent, hence "reset@0".
  EXPECT_EQ(receiver.calls, QStringList{"reset@0"});
}

}  // namespace

#include "setupcommands_test.moc"

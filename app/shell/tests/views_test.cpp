/*
 * Checks how option words, tile types and settings travel from the layout editor through the main
 * window to the render thread's draw slots and the logged hardware records. Plain table tests run
 * the word functions without a window; the fixture tests build a real main window, act on it
 * through its slots or numbered setting ids, and then compare the window's value, the view's slot
 * and the record log. The log keeps growing until it is cleared, so a test clears it right before
 * the action it measures. The last tests cover calls from other threads and slots that are found
 * by their text signature.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controlgroup.h"
#include "fpmenuitems.h"
#include "guicall.h"
#include "hwcmd.h"
#include "layout.h"
#include "mainwindow.h"
#include "renderthread.h"
#include "scopeconfig.h"
#include "scopeoptions.h"
#include "scopeview.h"
#include "settingsstore.h"
#include "shelltest.h"

using namespace orlivex;
using test::loggedRecords;

namespace {

// Each list starts with a "quad" point, which is no option. The tables expect no toggle and no bit
// for it, so applyTileParams() has to pass over names it does not map.
QScopeParamList paramList(std::initializer_list<std::pair<const char*, QVariant>> items) {
  QScopeParamList list;
  list.append({QStringLiteral("quad"), QPoint(0, 0)});
  for (const auto& item : items) list.append({QString::fromLatin1(item.first), item.second});
  return list;
}

}  // namespace

// A switched tile and a laid-out tile take the same word from the same parameters;
// on/off options are mirrored into the overlay, the integer scales are not.
TEST(TileParamsTest, ParameterListsGiveTheOptionWordAndOverlayToggles) {
  // The toggles are expected in list order. In the waveform row 0x10000000 from the scale and
  // 0x01000000 from full scale add up to 0x11000000, yet only "fullscale" is reported. In the nits
  // row the later mvscale 0 wipes the 0x8000000 written before it, because both scales share one
  // field and the last entry wins.
  struct Case {
    const char* name;
    uint32_t drawType;
    QScopeParamList params;
    uint32_t word;
    std::vector<std::pair<QString, bool>> toggles;
  } cases[] = {
      {"vector graticule off, colour on", 2, paramList({{"graticule", false}, {"color", true}}), 0x80000004u,
       {{"graticule", false}, {"color", true}}},
      {"waveform mv scale and full scale", 3, paramList({{"mvscale", 0x10000000u}, {"fullscale", true}}),
       0x11000000u, {{"fullscale", true}}},
      {"nits scale cleared by mv scale 0", 3, paramList({{"nitsscale", 0x8000000u}, {"mvscale", 0u}}), 0u, {}},
      {"rgb parade, overlay off", 4, paramList({{"showparade", true}, {"overlay", false}}), 0x20000000u,
       {{"showparade", true}, {"overlay", false}}},
      {"rgb parade, overlay on", 4, paramList({{"showparade", true}, {"overlay", true}}), 0x60000000u,
       {{"showparade", true}, {"overlay", true}}},
      {"audio vector all false", 130, paramList({{"lissajous", false}, {"polar", false}}), 0u,
       {{"lissajous", false}, {"polar", false}}},
      {"histogram spectra kept", 6, paramList({{"spectra", true}, {"overlap", true}}), 0x88000000u,
       {{"spectra", true}, {"overlap", true}}},
      {"vector lowpass kept", 2, paramList({{"lowpass", true}, {"graticule", true}}), 0x200000u,
       {{"lowpass", true}, {"graticule", true}}},
      {"top byte set: no list", 0x01000002u, paramList({{"color", true}}), 0u, {}},
  };
  // In the last row the low byte is 2, a vectorscope, but the byte at the top makes the type
  // unequal to 2, so the colour option is ignored: the word stays 0 and no toggle is reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<QString, bool>> toggles;
    // The view-switch callback does nothing here, since the rows check only the word and the
    // overlay toggles; the switches get their own check below.
    const uint32_t word = layout::applyTileParams(
        c.drawType, c.params, [&](const QString& n, bool on) { toggles.emplace_back(n, on); },
        [](layout::ViewSwitch, bool) {});
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(toggles, c.toggles);
  }
  // The picture's safe-area names switch the view and set no bit.
  std::vector<std::pair<layout::ViewSwitch, bool>> switches;
  // No toggle callback is passed for type 254. The graticule entry therefore must neither set
  // 0x80000000 nor show up among the switches.
  EXPECT_EQ(layout::applyTileParams(254, paramList({{"titlesafe", true}, {"graticule", false}}), nullptr,
                                    [&](layout::ViewSwitch w, bool on) { switches.emplace_back(w, on); }),
            0u);
  EXPECT_EQ(switches, (std::vector<std::pair<layout::ViewSwitch, bool>>{{layout::ViewSwitch::TitleSafe, true}}));
}

// Runs the word helpers on start words that already hold other bits, so a helper that clears too
// much or too little is caught. A helper returns the new word and leaves its argument alone.
TEST(ScopeOptionsTest, OptionOperationsOnAStartWord) {
  using namespace options;
  // A list field is cleared before its value goes in: 0x4000001 with mask 0x7000000 and value
  // 0x2000000 becomes 0x2000001, and switching that value off gives 0x1 instead of bringing the
  // old choice back. For a value of 0, on and off give the same word. A numeric field takes the
  // number in place: 2560 is 0xA00, so 0x80000F01 becomes 0x80000A01.
  struct Case {
    const char* name;
    uint32_t start;
    // A plain function pointer is enough because the lambdas capture nothing.
    uint32_t (*op)(uint32_t);
    uint32_t word;
  } cases[] = {
      {"graticule shown clears the bit", 0x80000000u, [](uint32_t w) { return withBits(w, 0x80000000u, !true); }, 0},
      {"overlap on sets the same bit", 0, [](uint32_t w) { return withBits(w, 0x80000000u, true); }, 0x80000000u},
      {"overlay on then off keeps parade", 0,
       [](uint32_t w) { return withOverlay(withOverlay(w, true), false); }, 0x20000000u},
      {"show illegal off clears the low byte", 0x100000FFu, [](uint32_t w) { return withBits(w, 0xFF, false); },
       0x10000000u},
      {"scale linear true", 0x3F000000u, [](uint32_t w) { return withListField(w, 0xF000000u, 0, true); },
       0x30000000u},
      {"scale linear false", 0x3F000000u, [](uint32_t w) { return withListField(w, 0xF000000u, 0, false); },
       0x30000000u},
      {"nits 2560", 0x80000F01u, [](uint32_t w) { return withNumericField(w, 0xF00u, 2560); }, 0x80000A01u},
      {"lissajous replaces polar", 0x4000001u,
       [](uint32_t w) { return withListField(w, 0x7000000u, 0x2000000u, true); }, 0x2000001u},
      {"lissajous off leaves the field empty", 0x4000001u,
       [](uint32_t w) { return withListField(w, 0x7000000u, 0x2000000u, false); }, 0x1u},
      {"histo target without a channel", 0x70000u,
       [](uint32_t w) { return withHistoTarget(w, 0xFFFFFFFFu, 0x40000u); }, 0x60000u},
      {"histo target held 0x20000", 0x70000u, [](uint32_t w) { return withHistoTarget(w, 0x20000u, 0x10000u); },
       0x50000u},
      {"histo target held nothing", 0x70005u, [](uint32_t w) { return withHistoTarget(w, 0, 0x20000u); },
       0x20005u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.op(c.start), c.word);
  }
}

namespace {

// Gives each test a built main window and short ways to the three places a change can show: the
// window itself, the view's draw slots and the record log.
class ViewsTest : public test::MainWindowTestBase {
 protected:
  // The base set-up has to run first, as build() creates the window on top of what it prepares.
  void SetUp() override {
    MainWindowTestBase::SetUp();
    build();
  }
  // The cast is unchecked, so the scope view must hold a QScopeView as its widget.
  QScopeView* view() { return static_cast<QScopeView*>(window->scopeView()->widget()); }
  // Returns a reference into the render thread's slot, so a test sees the values the view draws
  // with and not the window's own copy.
  scope::DrawSlot& drawn(int slot) { return view()->renderThread()->slot(slot); }
  // The editor takes the count before the window checks it; in the other order the window would
  // compare against the old count.
  void layoutTiles(int count) {
    window->scopeConfig()->setTileCount(count);
    window->checkDisplayCount();
  }
  // Returns the slot numbers of the logged draw records, in log order and with repeats kept.
  // Comparing the result with {1} thus proves exactly one record, for slot 1. Records logged
  // before the last hwbTestLogClear() are gone, so the caller clears first.
  std::vector<uint32_t> drawRecordSlots() {
    std::vector<uint32_t> found;
    for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 64007))
      if (e.sent.flags == 0x12570u) found.push_back(e.sent.infoMask);
    return found;
  }
};

// A Qt message handler is a bare function and cannot carry state, so the target list and the
// previous handler live in globals.
std::vector<std::string>* g_lines = nullptr;
QtMessageHandler g_before = nullptr;
// Passes the line on to the previous handler as well, so test output stays complete while lines
// are collected.
void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_lines) g_lines->push_back(text.toStdString());
  if (g_before) g_before(type, context, text);
}

// The debug lines written while it lives.
struct LineLog {
  std::vector<std::string> lines;
  // Only one may live at a time: a second would save keepLine as its own previous handler, and
  // keepLine would then call itself without end.
  LineLog() {
    g_lines = &lines;
    g_before = qInstallMessageHandler(keepLine);
  }
  ~LineLog() {
    // The old handler comes back before the pointer is cleared, and both happen before the member
    // list is destroyed, so no line is written to a dead list.
    qInstallMessageHandler(g_before);
    g_lines = nullptr;
  }
};

}  // namespace

// The show slots for a quadrant take the type stored in the editor for it, not the one their name
// suggests; showPicture() alone among those tried here ignores it.
TEST_F(ViewsTest, QuadrantSwitchesTakeTheStoredType) {
  QScopeConfig* config = window->scopeConfig();
  layoutTiles(4);
  config->setScopeValue(QStringLiteral("type"), int(QControlGroup::Vector), 0, 0);
  {
    LineLog log;
    window->showPicture(0, 0);  // the picture, whatever the stored type
    EXPECT_EQ(window->drawType(0), 254u);
    window->showVector(0, 0);
    EXPECT_EQ(window->drawType(0), 2u);
    EXPECT_EQ(drawn(0).drawType, 2u);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Orlivex tracking action: switched to vector"),
              log.lines.end());
  }
  // A type out of range draws a vectorscope.
  config->setScopeValue(QStringLiteral("type"), 99, 1, 0);
  // The stored 99 decides here, although the wave slot is called: it falls back to type 2, where a
  // stored waveform would give 3.
  window->showWave(1, 0);
  EXPECT_EQ(window->drawType(1), 2u);

  // No tile at (2, 1) in four tiles: nothing changes, nothing is sent.
  uint32_t types[6], words[6];
  // Keeps type and word of all six slots, so the check also catches a call for a missing tile that
  // lands on some other slot.
  for (int s = 0; s < 6; ++s) types[s] = window->drawType(s), words[s] = window->drawFlags(s);
  hwbTestLogClear();
  window->showStatus(2, 1);
  window->toggleGraticule(2, 1, false);
  EXPECT_TRUE(loggedRecords().empty());
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(window->drawType(s), types[s]);
    EXPECT_EQ(window->drawFlags(s), words[s]);
  }
}

// Slot 3 belongs to quadrant (1, 1) only while three tiles are laid out. The first pass expects
// the stored options to be applied to it; the second, with two tiles, expects its word to stay as
// it was.
TEST_F(ViewsTest, SetDisplayTypeAppliesTheLayoutEntryOfTheSlot) {
  QScopeConfig* config = window->scopeConfig();
  for (int count : {3, 2}) {
    SCOPED_TRACE(count);
    // Both passes begin with three tiles, because showGamut(1, 1) needs that quadrant to exist
    // before slot 3 can become type 7.
    layoutTiles(3);
    config->setScopeValue(QStringLiteral("type"), int(QControlGroup::Chromaticity), 1, 1);
    window->showGamut(1, 1);  // entry 3 of three tiles
    ASSERT_EQ(window->drawType(3), 7u);
    config->setScopeValue(QStringLiteral("graticule"), false, 1, 1);
    config->setScopeValue(QStringLiteral("invertchromacity"), true, 1, 1);
    // Set to the opposite of the stored value, so that a true read later can only come from
    // setDisplayType().
    window->controlGroup()->setToggleValue(QStringLiteral("invertchromacity"), false);
    layoutTiles(count);
    // Read after the new layout, which may itself touch the word, so that the comparison covers
    // setDisplayType() alone.
    const uint32_t before = window->drawFlags(3);
    hwbTestLogClear();
    window->setDisplayType(3, 1, 1);
    if (count == 3) {
      // 0x80000000 stands for the hidden graticule and 0x100000 for the inverted chromaticity;
      // together they make 0x80100000.
      EXPECT_EQ(window->drawFlags(3) & 0x80100000u, 0x80100000u);
      EXPECT_TRUE(window->controlGroup()->toggleValue(QStringLiteral("invertchromacity")));
    } else {
      EXPECT_EQ(window->drawFlags(3), before);
    }
    // The quality record is expected in both passes, so it does not depend on the slot having a
    // layout entry.
    const auto quality = loggedRecords(ctSetValue, 64011);
    ASSERT_FALSE(quality.empty());
    EXPECT_EQ(quality.back().sent.flags, 0x10560u);
    EXPECT_EQ(quality.back().sent.position, 60u);
    EXPECT_EQ(quality.back().sent.start, 50u);
    // Puts both options back, so the second pass changes them again instead of storing values that
    // are already there.
    config->setScopeValue(QStringLiteral("graticule"), true, 1, 1);
    config->setScopeValue(QStringLiteral("invertchromacity"), false, 1, 1);
  }
}

TEST_F(ViewsTest, SelectedControlAndDataView) {
  window->showWave();
  EXPECT_EQ(window->selDrawType() & 0xFFu, 3u);
  hwbTestLogClear();
  {
    // The log object covers just the repeated call; the first showWave() would have added lines of
    // its own.
    LineLog log;
    window->showWave();  // already selected: nothing at all
    EXPECT_TRUE(log.lines.empty());
  }
  EXPECT_TRUE(loggedRecords().empty());

  // The whole type is kept, not just its low byte, because leaving the data view has to restore it
  // unchanged.
  const uint32_t first = window->drawType(0);
  // If the window already stood in the data view, the round trip below would prove nothing.
  ASSERT_NE(first & 0xFFu, 8u);
  window->onData();
  EXPECT_EQ(window->drawType(0) & 0xFFu, 8u);
  // The second call must not remember type 8 as the view to return to, or onScope() would stay in
  // the data view.
  window->onData();
  window->onScope();
  EXPECT_EQ(window->drawType(0), first);
  window->onScope();  // not in the data view: nothing
  EXPECT_EQ(window->drawType(0), first);
}

// Checks the record that each stored audio scale type leads to. 512 and 513 differ only in the end
// value, 0 and 1. The two other types carry 0xFFFFFFFF there, and their flags lack the 0x500 that
// the first two have.
TEST_F(ViewsTest, AudioScaleRecords) {
  struct Case {
    int type;
    uint32_t flags, position, start, end;
  } cases[] = {
      {512, 0x10540u, 1, 3, 0},
      {513, 0x10540u, 1, 3, 1},
      {0x80000, 0x10040u, 0, 3, 0xFFFFFFFFu},
      {7, 0x10040u, 0xFFFFFFFFu, 3, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // setAudioScale() takes no argument and works from this setting, so it has to be stored before
    // the call.
    setIntOrlivex(QStringLiteral("audioScaleType"), c.type);
    hwbTestLogClear();
    window->setAudioScale();
    // The meter panel sends its loudness mode first; the scale record comes last.
    const auto records = loggedRecords(ctSetValue, 232);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().sent.flags, c.flags);
    EXPECT_EQ(records.back().sent.position, c.position);
    EXPECT_EQ(records.back().sent.start, c.start);
    EXPECT_EQ(records.back().sent.end, c.end);
  }
}

// Follows an option through window, view and log, then switches hardware updates off for one slot,
// and last checks the sliders in line select mode.
TEST_F(ViewsTest, OptionSlotsSendOrStoreAndLineSelectScalesTheSliders) {
  layoutTiles(4);
  hwbTestLogClear();
  window->toggleWaveNITSScope(1, 0, 2560);
  // 2560 is 0xA00 and fits the 0xF00 field as it stands, with no shift.
  EXPECT_EQ(window->drawFlags(1) & 0xF00u, 0xA00u);
  EXPECT_EQ(drawn(1).flags, window->drawFlags(1));
  EXPECT_EQ(drawRecordSlots(), std::vector<uint32_t>{1});

  window->toggleUpdateHwBoard(1, false);
  hwbTestLogClear();
  window->toggleOverlay(1, 0, true);
  // Switching the overlay on sets the parade bit 0x20000000 along with its own 0x40000000.
  EXPECT_EQ(drawn(1).flags & 0x60000000u, 0x60000000u);  // stored in the view
  EXPECT_TRUE(drawRecordSlots().empty());                 // but not sent

  window->setLineSelect(1, 10);
  EXPECT_TRUE(window->lineSelect());
  // Line select multiplies the slider by eight on its way to the view: 10 becomes 80 here, and
  // quality 5 becomes 40 below.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(drawn(s).intensity, 80u) << s;
  // Slot 4 lies outside the four tiles. Its intensity is read after line select is on, to show
  // that the quality slider leaves it alone.
  const uint32_t fifth = drawn(4).intensity;
  window->trackQuality(5);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(drawn(s).quality, 40u) << s;
  EXPECT_EQ(drawn(4).intensity, fifth);
  // Only the view holds the scaled 40; the window still reports 100 for the tile.
  EXPECT_EQ(window->tileQuality(0), 100);  // the window's own values stay
}

// Writes a value through a setting id and reads the answer back from the resulting word. The
// answer can differ from the value written, because the field may be narrower or the value out of
// range.
TEST(ScopeOptionsTest, SettingIdsOnAStartWord) {
  using namespace options;
  // Id 501 is found in both tables, so isBool picks the one to use. For 301 the value is shifted
  // up by 27 bits and the answer keeps two of them: 5 gives 0x28000000 and answers 5 & 3 = 1,
  // while -1 fills 0xF8000000 and answers 3. For 201 the bit means hidden, so a value of 0 sets
  // it.
  struct Case {
    const char* name;
    bool isBool;
    unsigned id;
    int value;
    uint32_t start;
    uint32_t word;
    int answer;
  } cases[] = {
      {"graticule hidden", true, 201, 0, 0, 0x80000000u, 0},
      {"graticule of one type", true, 1203, 1, 0x80000000u, 0, 1},
      {"606 sets the black bit", true, 606, 1, 0, 0x200000u, 1},
      {"308 sets the overlay only", true, 308, 1, 0, 0x40000000u, 1},
      {"501 in the bool table", true, 501, 1, 0, 0x40000000u, 1},
      {"audio vector polar", true, 1103, 1, 0x1000000u, 0x4000000u, 1},
      {"301 with 5 sets parade", false, 301, 5, 0, 0x28000000u, 1},
      {"301 with -1", false, 301, -1, 0, 0xF8000000u, 3},
      {"306 with 2", false, 306, 2, 0x6000000u, 0x4000000u, 2},
      {"501 with 4", false, 501, 4, 0x40000000u, 0x10000002u, 4},
      {"501 with 1 after 4", false, 501, 1, 0x10000002u, 0x40000000u, 1},
      {"1001 with 7", false, 1001, 7, 0x1000000u, 0, 2},
      {"1002 with 1", false, 1002, 1, 0, 0x20000000u, 1},
      {"1003 with 0", false, 1003, 0, 0x8000000u, 0, 0},
      {"1003 with 2", false, 1003, 2, 0x8000000u, 0x2000000u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.isBool) {
      BoolId row;
      // Stops the test when the id is unknown, since row would then be used without having been
      // filled.
      ASSERT_TRUE(boolIdRow(c.id, &row));
      const uint32_t w = applyBoolId(row, c.start, c.value != 0);
      EXPECT_EQ(w, c.word);
      EXPECT_EQ(answerBoolId(row, w) ? 1 : 0, c.answer);
    } else {
      ASSERT_TRUE(isWordIntId(c.id));
      const uint32_t w = applyIntId(c.id, c.start, c.value);
      EXPECT_EQ(w, c.word);
      EXPECT_EQ(answerIntId(c.id, w), c.answer);
    }
  }
  BoolId row;
  // 301 is an integer id and 201 an on/off id, so each is refused by the other table. 106 is no
  // on/off id either; the window handles it as an integer id.
  EXPECT_FALSE(boolIdRow(301, &row));
  EXPECT_FALSE(boolIdRow(106, &row));
  EXPECT_FALSE(isWordIntId(201));
}

// Drives the same ids through the window, where a call also stores, sends and answers. Adding the
// query bit turns it into a pure read.
TEST_F(ViewsTest, ScopeSettingIdsOnTheWindow) {
  layoutTiles(4);
  const unsigned q = options::kQueryBit;
  // Vector at slot 1: unused bits 28, 29 and 31 are ignored.
  window->toggleGraticule(1, 0, true);
  hwbTestLogClear();
  // 0xB0000000 is bits 31, 29 and 28 together; the id must still be read as 201.
  EXPECT_EQ(window->menuValueBool(201 | 0xB0000000u, 1, 0, false), 0);
  EXPECT_EQ(window->drawFlags(1) & 0x80000000u, 0x80000000u);
  EXPECT_EQ(drawRecordSlots(), std::vector<uint32_t>{1});
  // Queries change nothing and send nothing.
  hwbTestLogClear();
  const uint32_t word = window->drawFlags(1);
  // The passed true is ignored: the graticule was hidden above, so the query answers 0.
  EXPECT_EQ(window->menuValueBool(201 | q, 1, 0, true), 0);
  EXPECT_EQ(window->menuValueInt(301 | q, 1, 0, 2), static_cast<int>((word >> 27) & 3));
  EXPECT_EQ(window->menuValueInt(3 | q, 1, 0, 7), window->tileIntensity(1));
  EXPECT_EQ(window->drawFlags(1), word);
  EXPECT_TRUE(loggedRecords().empty());
  // Each table answers nothing for the other's ids; a missing quadrant neither.
  EXPECT_EQ(window->menuValueBool(106, 1, 0, true), 0);
  EXPECT_EQ(window->menuValueInt(201, 1, 0, 1), 0);
  EXPECT_EQ(window->menuValueBool(201, 2, 1, true), 0);
  EXPECT_EQ(window->menuValueInt(3, 2, 1, 9), 0);
  EXPECT_TRUE(loggedRecords().empty());
  // 606 and the overlay's chromaticity black drive the bit in opposite senses; 308
  // leaves parade alone where the overlay toggle sets it.
  window->menuValueBool(606, 1, 0, true);
  EXPECT_EQ(window->drawFlags(1) & 0x200000u, 0x200000u);
  window->toggleChromaticityBlack(1, 0, true);
  EXPECT_EQ(window->drawFlags(1) & 0x200000u, 0u);
  // Parade is cleared first. After that 0x40000000 alone shows that 308 sets just the overlay bit,
  // where toggleOverlay() would give 0x60000000.
  window->toggleParade(1, 0, false);
  window->menuValueBool(308, 1, 0, true);
  EXPECT_EQ(window->drawFlags(1) & 0x60000000u, 0x40000000u);
  // 301 with -1: shifted as an unsigned number.
  EXPECT_EQ(window->menuValueInt(301, 1, 0, -1), 3);
  // All five upper bits are set in the word, although the answer reports just the lowest two of
  // them as 3.
  EXPECT_EQ(window->drawFlags(1) & 0xF8000000u, 0xF8000000u);
  // Intensity and graticule brightness.
  EXPECT_EQ(window->menuValueInt(3, 1, 0, 33), 33);
  EXPECT_EQ(drawn(1).intensity, 33u);
  EXPECT_EQ(window->menuValueInt(5, 1, 0, 44), 44);
  EXPECT_EQ(window->tileGratBrightness(1), 44);

  // Display mode: index 8 is mode 9; 19 sends nothing.
  hwbTestLogClear();
  // Quadrant (5, 5) does not exist, yet the record goes out: the display mode belongs to no tile.
  EXPECT_EQ(window->menuValueInt(106, 5, 5, 8), 0);
  EXPECT_EQ(window->menuValueInt(106, 0, 0, 19), 0);
  EXPECT_EQ(window->menuValueInt(106 | q, 0, 0, 3), 0);
  const auto modes = loggedRecords(ctSetValue, 64018);
  // Three calls leave one record, as the out-of-range index and the query send nothing. The size
  // is asserted before the first element is read.
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].sent.position, 9u);
  EXPECT_EQ(modes[0].sent.flags, 0x10040u);

  // The picture-wide switches answer from picture tile 0 (false without picture tiles).
  const int tiles = view()->tiles() ? 1 : 0;
  EXPECT_EQ(window->menuValueBool(102, 7, 7, true), tiles);
  // The false passed with the query changes nothing, so the value set one call earlier is read
  // back.
  EXPECT_EQ(window->menuValueBool(102 | q, 0, 0, false), tiles);
  EXPECT_EQ(window->menuValueBool(102, 0, 0, false), 0);
  EXPECT_EQ(window->menuValueBool(108, 0, 0, true), 0);
  EXPECT_EQ(gMenuValueFloat(3, 0, 0, 5.0f), 0.0f);
}

TEST_F(ViewsTest, ForwardersAnswerFromTheGuiThreadAndPromptlyWhileClosing) {
  layoutTiles(4);
  // 21 differs from the default answer 0, so it can only come from the GUI thread.
  window->trackIntensity(1, 0, 21);
  // Let the new tiles lay out and paint first: on a loaded machine that alone can take
  // longer than the hand-over waits.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::atomic<int> answer{-1};
  std::atomic<bool> done{false};
  // A forwarder gives up (answering its default, 0) when the GUI thread has not taken
  // the call within the hand-over wait, which a loaded machine's paints can outlast: it
  // asks again until the GUI thread's answer comes, within a generous deadline.
  std::thread worker([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      answer = gMenuValueInt(3 | options::kQueryBit, 1, 0, 0);
    } while (answer != 21 && std::chrono::steady_clock::now() < until);
    // Set whether or not the answer came, so the event loop below ends in either case. The GUI
    // thread must keep running events until then, because the worker's call is answered there.
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(answer.load(), 21);

  guicall::beginClosing();
  std::atomic<qint64> took{-1};
  std::thread closing([&] {
    QElapsedTimer timer;  // the call alone, not the thread's start on a busy machine
    timer.start();
    // The answer still holds 21 from the first part, so a 0 afterwards is the result of this call.
    answer = gMenuValueBool(201, 1, 0, true) ? 1 : 0;
    took = timer.elapsed();
  });
  // The GUI thread is blocked in the join and cannot take a call. A forwarder that still waited
  // for it would use up the whole wait, so a shorter time proves that it returned at once.
  closing.join();  // the GUI thread does not run events meanwhile
  EXPECT_EQ(answer.load(), 0);
  EXPECT_LT(took.load(), guicall::kDefaultWaitMs);
}

// Connections by text are resolved at run time: a renamed slot or a changed parameter still
// compiles and only fails to connect. Looking up each signature turns that into a test failure.
TEST_F(ViewsTest, EveryOptionSignatureReachesASlot) {
  // A sender with the option signals of the layout editor, connected by text.
  static const char* const kBool[] = {
      "toggleGraticule", "toggleLines", "toggleMarks100", "toggleMarks75", "toggleAngleMarker", "toggleSkinTone",
      "toggleLumaStick", "toggleTri601", "toggleTri709", "toggleTri2020", "toggleTriP3",
      "toggleChromaticityInvert", "toggleChromaticityBlack", "toggleActionSafe", "toggleTitleSafe",
      "togglePictureSafe", "toggleGraphicSafe", "toggleActiveRegion", "toggleParade", "toggleScopeWhite",
      "toggleShowIllegal", "toggleOnlyLuma", "toggleRgbHistogram", "toggleHsv", "toggleSpectra", "toggleOverlap",
      "toggleColor", "toggleFullScale", "toggleLowpass", "toggleOverlay", "toggle8BitProcessing",
      "toggleLissajousxy", "toggleLissajous", "togglePolar", "toggleAmpLinear", "toggleAmpLog",
      "toggleScaleLinear", "toggleScaleSqrt", "toggleScaleCbrt", "toggleScaleLog", "toggleScaleRLog"};
  static const char* const kInt[] = {"trackIntensity",     "trackQuality",        "trackGratBrightness",
                                     "toggleHistoTarget",  "toggleWaveMvScope",   "toggleWaveNITSScope",
                                     "toggleWaveHiLoX2"};
  // Signatures are written without spaces, the normalized form that indexOfSlot() compares. 41
  // on/off names, 7 integer names and the zoom make the 49 asserted below.
  std::vector<std::string> signatures;
  for (const char* n : kBool) signatures.push_back(std::string(n) + "(int,int,bool)");
  for (const char* n : kInt) signatures.push_back(std::string(n) + "(int,int,int)");
  signatures.push_back("toggleZoom(int,int,float)");
  ASSERT_EQ(signatures.size(), 49u);
  const QMetaObject* meta = window->metaObject();
  for (const std::string& s : signatures) {
    SCOPED_TRACE(s);
    // indexOfSlot() returns -1 for an unknown signature, and 0 is a valid index.
    EXPECT_GE(meta->indexOfSlot(s.c_str()), 0);
  }
  for (const char* s : {"toggleUpdateHwBoard(int,bool)", "trackIntensity(int)", "trackQuality(int)",
                        "trackGratBrightness(int)", "updateCount()", "onData()", "onScope()", "setAudioScale()",
                        "showData()", "showSafe()", "showS2Timing()"})
    EXPECT_GE(meta->indexOfSlot(s), 0) << s;
  // The layout editor connects its signals to these slots: no connection warning.
  window->scopeConfig()->disconnectSignals();
  window->scopeConfig()->connectSignals();
}

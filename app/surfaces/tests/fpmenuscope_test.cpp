// The front panel's menu controller on a thread of its own against a recording window
// on the GUI thread: the 80-character text after key sequences, the scope menus and a
// stop while a hand-over waits.
#include "fpmenuscope.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fpanelwindow.h"
#include "guicall.h"
#include "sysutil.h"

using namespace orlivex;

namespace {

const unsigned kQ = kMenuValueQuery;

// Draw words of six tiles: picture, vector, waveform, waveform RGB, histogram, gamut.
const uint32_t kSixTiles[6] = {254, 2, 3, 4, 6, 7};

// Draw is not a key but one drawing pass. It stands in the sequences because the panel learns the
// window's tiles and count in a pass, and a chosen scope is applied in one too.
enum Key { Inc, Dec, Next, Prev, Click, Back, Draw };

// The window lives on the test's GUI thread, while the menu is made, used and destroyed on the
// panel thread. The menu's calls to the window therefore cross threads by the real hand-over.
class FPMenuScopeTest : public test::SurfacesTest {
 protected:
  void SetUp() override {
    SurfacesTest::SetUp();
    // The window comes first: its constructor registers it as the hand-over target and as the
    // menu-value window, and the menu is given a plain pointer to it.
    window = std::make_unique<test::PanelWindow>();
    std::memcpy(window->words, kSixTiles, sizeof kSixTiles);
    window->count = 6;
    panel.run([this] { menu = std::make_unique<CFPMenuScope>(window.get()); });
    // The text is blanked here and not again between passes, so whatever a pass leaves untouched
    // is still there for the next check.
    std::memset(text, ' ', sizeof text);
  }
  void TearDown() override {
    // The menu goes before the window it points to, and on the thread that used it.
    panel.run([this] { menu.reset(); });
    window.reset();
    SurfacesTest::TearDown();
  }

  // Presses the keys on the panel thread; Draw draws a pass.
  void keys(const std::vector<Key>& sequence) {
    // The whole sequence is one task. run returns after the task has ended and the queued window
    // slots have been delivered, so the text and the recorded calls can be checked directly
    // afterwards.
    panel.run([&] {
      for (Key k : sequence) {
        switch (k) {
          case Inc: menu->incrementItem(); break;
          case Dec: menu->decrementItem(); break;
          case Next: menu->nextItem(); break;
          case Prev: menu->prevItem(); break;
          case Click: menu->clickItem(); break;
          case Back: menu->previousMenu(); break;
          case Draw: menu->drawMenu(text); break;
        }
      }
    });
  }
  // The text has no terminating zero, so its length is given.
  std::string screen() const { return std::string(text, 80); }
  // The window's calls other than the reads of every main-page pass.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const std::string& c : window->calls())
      if (c.rfind("displayCount", 0) != 0 && c.rfind("drawWord", 0) != 0) out.push_back(c);
    return out;
  }

  test::PanelThread panel;
  std::unique_ptr<test::PanelWindow> window;
  std::unique_ptr<CFPMenuScope> menu;
  char text[80];
};

std::string lines(const char* l0, const char* l1, const char* l2, const char* l3) {
  return std::string(l0) + l1 + l2 + l3;
}
const char kBlank[] = "                    ";

}  // namespace

TEST_F(FPMenuScopeTest, TheMainPageShowsTheTilesTheSelectorAndTheCount) {
  keys({Draw});
  EXPECT_EQ(screen(), lines("<pict> vect  wave 6 ", " wrgb  hist  gamu   ", kBlank, kBlank));
  EXPECT_EQ(menu->page(), CFPMenuScope::MainPage);

  // Four tiles are laid out in two columns: the waveform moves from the third place of the first
  // row to the start of the second. Next goes a row down and Inc a column right, which puts the
  // selector on (1, 1), the RGB waveform.
  window->count = 4;
  keys({Next, Inc, Draw});
  EXPECT_EQ(screen(), lines(" pict  vect       4 ", " wave <wrgb>        ", kBlank, kBlank));
  // Only the GUI thread was asked, through the hand-over.
  for (const std::string& c : window->calls()) EXPECT_EQ(c.find("!outside!"), std::string::npos) << c;
}

TEST_F(FPMenuScopeTest, TheCountStepsFromTheSeenCountAroundTheCycle) {
  // From column 0 two Incs reach column 2, and the third leaves the tiles for the count, where
  // Next and Prev change the number instead of the row.
  keys({Draw, Inc, Inc, Inc, Draw});
  EXPECT_EQ(menu->mode(), CFPMenuScope::CountMode);
  EXPECT_EQ(screen().substr(0, 20), " pict  vect  wave<6>");
  keys({Next, Draw});
  EXPECT_EQ(actions(), std::vector<std::string>{"setLayoutCount(1)"});
  EXPECT_EQ(screen().substr(0, 20), " pict            <1>");  // the window has not re-laid yet

  window->clear();
  window->count = 1;
  // The selector is still on the count from before. The first Draw lets the panel see the count
  // set just above, and Next steps from that: 1 asks for 2.
  keys({Draw, Next, Draw});
  EXPECT_EQ(actions(), std::vector<std::string>{"setLayoutCount(2)"});

  window->clear();
  window->count = 2;
  keys({Draw, Prev, Draw});
  EXPECT_EQ(actions(), std::vector<std::string>{"setLayoutCount(1)"});
  window->clear();
  window->count = 1;
  // No Draw follows the key here, yet the request is expected: the count step goes out with the
  // key press itself. It also wraps, from 1 back to 6.
  keys({Draw, Prev});
  EXPECT_EQ(actions(), std::vector<std::string>{"setLayoutCount(6)"});

  window->clear();
  window->count = 3;  // a count the panel does not step from
  keys({Draw, Next, Prev});
  EXPECT_TRUE(actions().empty());
}

TEST_F(FPMenuScopeTest, AScopeChosenOnTheFirstChooserPageGoesToTheSavedQuadrant) {
  // Next and Inc put the selector on (1, 1). Back on the main page then remembers that quadrant
  // and opens the chooser, whose own selector starts on the first entry.
  keys({Draw, Next, Inc, Draw, Back, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::ChooserPage1);
  EXPECT_EQ(screen(), lines("  select scope      ", "<picture>vector     ", " wavefrm waveRGB    ",
                            " hstogrm chroma  -> "));
  keys({Inc, Next, Draw});
  EXPECT_EQ(screen().substr(20, 40), std::string(" picture vector     ") + " wavefrm<waveRGB>   ");

  keys({Click});
  EXPECT_EQ(test::storedType(1, 1), -1);  // applied on the next main-page pass
  keys({Draw});
  // Stored types are numbered apart from draw words: the RGB waveform is stored as 3, while its
  // tile's draw word is 4.
  EXPECT_EQ(test::storedType(1, 1), 3);
  EXPECT_EQ(actions(), std::vector<std::string>{"showWaveRGB(1,1)"});
  EXPECT_EQ(menu->page(), CFPMenuScope::MainPage);
  EXPECT_EQ(menu->column(), 0);
  EXPECT_EQ(menu->row(), 0);
  EXPECT_EQ(screen().substr(0, 6), "<pict>");
}

TEST_F(FPMenuScopeTest, TheArrowLeadsToTheSecondChooserPage) {
  // In the chooser the second Inc runs past the two columns onto the arrow. A Click there turns
  // the page instead of choosing a scope.
  keys({Draw, Back, Inc, Inc, Draw});
  EXPECT_EQ(menu->mode(), CFPMenuScope::ArrowMode);
  EXPECT_EQ(screen().substr(60, 20), " hstogrm chroma <->>");
  keys({Click, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::ChooserPage2);
  EXPECT_EQ(screen(), lines("   select scope     ", " <status> au vec    ", "  au phse au hist   ",
                            "  au wave           "));
  // The last row has one entry, so Inc pressed there leaves "au wave" selected.
  keys({Next, Next, Inc, Draw});
  EXPECT_EQ(screen().substr(60, 20), " <au wave>          ");
  // The arrow and the empty place of the second page name no scope.
  keys({Back, Inc, Inc, Click, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::ChooserPage2);
  // The empty place is reached by going right first and then down twice, since Inc on the last row
  // does not get there. No entry is marked on the screen then.
  keys({Inc, Next, Next, Draw});
  EXPECT_EQ(menu->column(), 1);
  EXPECT_EQ(menu->row(), 2);
  EXPECT_EQ(screen().find_first_of("<>"), std::string::npos);
  // A Click on the empty place still returns to the main page, but nothing may be stored and no
  // tile switched.
  keys({Click, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::MainPage);
  EXPECT_FALSE(test::anyStoredType());
  EXPECT_TRUE(actions().empty());
}

TEST_F(FPMenuScopeTest, AScopeOfTheSecondPageIsApplied) {
  // Two Incs choose quadrant (2, 0) and Back opens the chooser. Two more reach the arrow, Click
  // turns the page, Next and Inc move to "au hist", Click picks it and the last Draw applies it.
  keys({Draw, Inc, Inc, Back, Inc, Inc, Click, Next, Inc, Draw, Click, Draw});
  EXPECT_EQ(test::storedType(2, 0), 13);
  EXPECT_EQ(actions(), std::vector<std::string>{"showAudHisto(2,0)"});
}

TEST_F(FPMenuScopeTest, SelectingAStatusTileOpensItsOneRowMenuOverTheMainPage) {
  window->words[0] = 12;
  window->intAnswer = 40;
  keys({Draw});
  const std::string main = screen();
  EXPECT_EQ(main.substr(0, 6), "<stat>");
  keys({Click, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::MenuPage);
  EXPECT_EQ(screen(), "Brightness        40" + main.substr(20));
  // Opening the menu reads its one row once, passing the row's initial 0 and taking over the
  // answer 40. Drawing the menu reads nothing more.
  EXPECT_EQ(actions(), std::vector<std::string>{"menuValueInt(" + std::to_string(5 | kQ) + ",0,0,0)"});

  window->clear();
  // Inc sends 40 + 10 = 50. Next wraps a one-row menu onto the same row, and Dec sends 50 - 10 =
  // 40; stepping from the window's fixed answer of 40 would have sent 30.
  keys({Inc, Draw, Next, Dec, Draw});
  EXPECT_EQ(actions(), (std::vector<std::string>{"menuValueInt(5,0,0,50)", "menuValueInt(5,0,0,40)"}));
  EXPECT_EQ(screen().substr(0, 20), "Brightness        40");

  keys({Back, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::MainPage);
  EXPECT_EQ(screen().substr(0, 6), "<stat>");
}

TEST_F(FPMenuScopeTest, ATileWithoutAMenuKeepsTheScreenAndTheKeysDoNothing) {
  window->words[0] = 8;  // data
  keys({Draw, Click, Draw});
  EXPECT_EQ(menu->page(), CFPMenuScope::MenuPage);
  // The page changes although no menu exists, so drawing and the step and move keys all have to
  // cope with a null menu.
  EXPECT_EQ(menu->menu(), nullptr);
  EXPECT_EQ(screen().substr(0, 6), "<data>");
  keys({Inc, Dec, Next, Prev, Draw});
  EXPECT_TRUE(actions().empty());
}

TEST_F(FPMenuScopeTest, EachBuilderAsksItsIdsForTheSelectorsQuadrant) {
  using Build = void (CFPMenuScope::*)();
  // The two id lists name the rows that read on joining. List rows do not read, so rows can exceed
  // their sum: the waveform menu has four bool and two int reads but seven rows.
  const struct Case {
    Build build;
    const char* title;
    std::vector<unsigned> bools;
    std::vector<unsigned> ints;
    size_t rows;
  } cases[] = {
      {&CFPMenuScope::addPictureScope, "pict ", {101, 104, 103, 105, 102}, {}, 5},
      {&CFPMenuScope::addVectorScope, "vect ", {201, 203, 204, 205, 206, 505}, {3, 5}, 8},
      {&CFPMenuScope::addWaveformScope, "wave ", {201, 302, 305, 303}, {3, 5}, 7},
      {&CFPMenuScope::addWaveformRGBScope, "wrgb ", {201, 302, 7, 303}, {3, 5}, 6},
      {&CFPMenuScope::addHistogramScope, "histo", {201}, {}, 2},
      {&CFPMenuScope::addChromaticityScope, "gamut", {201, 601, 602, 603, 604, 605, 606}, {}, 7},
      {&CFPMenuScope::addStatusScope, "stat ", {}, {5}, 1},
      {&CFPMenuScope::addAudioVectorScope, "avect", {201}, {5}, 3},
      {&CFPMenuScope::addAudioPhaseScope, "aphas", {201}, {}, 1},
      {&CFPMenuScope::addAudioHistogramScope, "ahist", {201}, {5}, 4},
      {&CFPMenuScope::addAudioWaveScope, "awave", {201}, {5}, 2},
  };
  keys({Draw, Inc, Inc});  // selector on (2, 0)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    window->clear();
    panel.run([&] { (menu.get()->*c.build)(); });
    std::vector<std::string> expected;
    for (unsigned id : c.bools) expected.push_back("menuValueBool(" + std::to_string(id | kQ) + ",2,0,0)");
    for (unsigned id : c.ints) expected.push_back("menuValueInt(" + std::to_string(id | kQ) + ",2,0,0)");
    std::vector<std::string> got = actions();
    // Both sides are sorted because the table groups the ids by kind; the check is on which ids
    // are asked, not on the order of the rows.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    ASSERT_NE(menu->menu(), nullptr);
    EXPECT_EQ(menu->menu()->title(), c.title);
    EXPECT_EQ(menu->menu()->rows().size(), c.rows);
    EXPECT_EQ(menu->menu()->current(), 0u);
    EXPECT_EQ(menu->menu()->x(), 2);
    EXPECT_EQ(menu->menu()->y(), 0);
    // Ten characters of name leave ten of the 20-character line for the value, so shorter names
    // are padded with spaces.
    for (const CFPSettingItem& row : menu->menu()->rows()) EXPECT_EQ(row.name().size(), 10u) << row.name();
  }
}

TEST_F(FPMenuScopeTest, ListRowsSendTheirOwnIds) {
  // The key list moves from the menu's first row down to the list row, which starts on its first
  // entry. One Inc must then send entry 1 under the row's own id.
  const struct Case {
    uint32_t drawType;
    std::vector<Key> toRow;
    const char* shown;
    const char* sent;
  } cases[] = {
      {6, {Next}, "Scale Type     YCbCr", "menuValueInt(501,0,0,1)"},
      {3, {Next, Next, Next, Next}, "Scale Type   DIGITAL", "menuValueInt(301,0,0,1)"},
      {130, {Next}, "AVVec Type   LsaJsxy", "menuValueInt(1001,0,0,1)"},
      {132, {Next}, "AHist Log    Amp Lin", "menuValueInt(1002,0,0,1)"},
      {132, {Next, Next}, "AHist Scle   Scl Lin", "menuValueInt(1003,0,0,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    window->words[0] = c.drawType;
    keys({Draw, Click, Draw});
    keys(c.toRow);
    keys({Draw});
    EXPECT_EQ(screen().substr(0, 20), c.shown);
    window->clear();
    keys({Inc, Draw});
    EXPECT_EQ(actions(), std::vector<std::string>{c.sent});
    // Leaves the menu, so that the next case's Draw and Click act on the main page and open the
    // menu of the new tile.
    keys({Back});
  }
  // The last Back was not followed by a Draw, so the text still holds the final menu pass, with
  // the second entry after its Inc.
  EXPECT_EQ(screen().substr(0, 20), "AHist Scle   Scl Sqr");
}

TEST_F(FPMenuScopeTest, TheTileNamesFollowTheDrawType) {
  const struct {
    uint32_t word;
    const char* name;
  } cases[] = {{1, "pict"},        {254, "pict"},     {2, "vect"},   {3, "wave"},   {5, "wave"},
               {4, "wrgb"},        {6, "hist"},       {7, "gamu"},   {8, "data"},   {12, "stat"},
               {16, "timn"},       {17, "timn"},      {128, "aspr"}, {130, "avec"}, {131, "apha"},
               {132, "ahis"},      {0x20000, "awav"}, {0x40000, "awav"}, {0x05000002, "vect"},
               {9, "    "},        {0, "    "}};
  // High bits beside a known type do not matter: 0x05000002 is named like 2. Types without a name
  // give four spaces, which keeps the tile's width.
  for (const auto& c : cases) EXPECT_EQ(CFPMenuScope::tileName(c.word), c.name) << c.word;
}

TEST_F(FPMenuScopeTest, AStopWhileAHandOverWaitsEndsWithoutDeadlock) {
  keys({Draw});
  window->clear();
  // Differs from the six tiles already drawn, so a read that slipped through would change the
  // screen checked below.
  window->count = 4;
  // The GUI thread stands still, so the panel's read waits for it ...
  auto done = panel.post([&] { menu->drawMenu(text); });
  // Sleeping does not turn the event loop, so the posted pass gets time to reach its hand-over but
  // cannot be served.
  ymOSSleep(50);
  // ... until the window begins closing.
  guicall::beginClosing();
  // This wait sleeps too instead of processing events, so the closing alone can release the panel
  // thread. The limit of 60 seconds turns a deadlock into a failed check.
  QElapsedTimer t;
  t.start();
  while (!*done && t.elapsed() < 60000) ymOSSleep(5);
  ASSERT_TRUE(*done);
  EXPECT_TRUE(window->calls().empty());
  // What was seen before stays on the panel.
  EXPECT_EQ(screen().substr(0, 20), "<pict> vect  wave 6 ");
  // Steps and menu values answer "not done" at once from here on.
  keys({Inc, Inc, Inc, Next});
  // With a willing window this menu would make eight reads, six bool and two int; after the
  // closing none may arrive, even though run turns the event loop again.
  panel.run([&] { menu->addVectorScope(); });
  EXPECT_TRUE(window->calls().empty());
}

// Front-panel menu rows and menus: drawing, stepping and the menu-value functions.
#include "fpmenuitems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "surfacestest.h"

namespace {

// What the rows' functions were called with, as "id x,y=value", and what they answer.
std::vector<std::string> g_sent;
int g_answer = 0;

std::string note(unsigned id, int x, int y, const std::string& value) {
  return std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y) + "=" + value;
}
bool boolFn(unsigned id, int x, int y, bool v) {
  g_sent.push_back(note(id, x, y, v ? "1" : "0"));
  return g_answer != 0;
}
int intFn(unsigned id, int x, int y, int v) {
  g_sent.push_back(note(id, x, y, std::to_string(v)));
  return g_answer;
}
// "%g" drops the trailing zeros, so 50.0f is noted as "50" and the expected strings carry no
// decimals.
float floatFn(unsigned id, int x, int y, float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  g_sent.push_back(note(id, x, y, text));
  return static_cast<float>(g_answer);
}

// Added to a row's id, this bit turns a call into a read; a step sends the bare id. The notes
// therefore tell 201 | kQ, a read, from 201, a write.
const unsigned kQ = kMenuValueQuery;
const std::vector<std::string> kScale = {"DIGITAL", "    IRE", "     MV"};

CFPSettingItem boolRow() { return CFPSettingItem(201, "Graticule ", &boolFn); }
CFPSettingItem intRow() { return CFPSettingItem(3, "Intensity ", 0, &intFn); }
// This constructor calls floatFn at once, so g_answer has to be set before the row is made and the
// call is already in g_sent afterwards.
CFPSettingItem floatRow() { return CFPSettingItem(9, "Brightness", 50.0f, &floatFn); }
CFPSettingItem listRow() { return CFPSettingItem(301, "Scale Type", kScale, &intFn); }

// The row's line, checked to be exactly 20 characters written.
std::string drawn(const CFPSettingItem& row) {
  char line[24];
  std::memset(line, '#', sizeof line);
  // drawItem must add no terminating zero. Rows are drawn side by side into one 80-character text,
  // where a 21st byte would spoil the first character of the next line. The '#' fill makes such a
  // byte show up.
  row.drawItem(line);
  EXPECT_EQ(line[20], '#');
  return std::string(line, 20);
}

class FPMenuItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    g_answer = 0;
  }
};

}  // namespace

TEST_F(FPMenuItemsTest, RowsDrawTheirKindAndValueIntoTwentyCharacters) {
  // A line is a ten-character name followed by a value right-aligned in ten. Two cases are less
  // plain: an answer of -10 is shown as 100, and the list row given the answer 2 still shows entry
  // 0, because a list does not read on joining.
  const struct Case {
    const char* what;
    std::function<CFPSettingItem()> make;
    int answer;  // what the row reads when it joins quadrant (1, 0)
    int steps;   // increments after joining
    const char* line;
  } cases[] = {
      {"bool true", boolRow, 1, 0, "Graticule       True"},
      {"bool false", boolRow, 0, 0, "Graticule      False"},
      {"int 7", intRow, 7, 0, "Intensity          7"},
      {"int 42", intRow, 42, 0, "Intensity         42"},
      {"int 100", intRow, 100, 0, "Intensity        100"},
      {"int -10", intRow, -10, 0, "Intensity        100"},
      {"float 50", [] { return floatRow(); }, 50, 0, "Brightness        50"},
      {"list first entry", listRow, 2, 0, "Scale Type   DIGITAL"},
      {"list second entry", listRow, 0, 1, "Scale Type       IRE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before make(), because the float row reads while it is constructed; the bool and int
    // rows read later, in setXY.
    g_answer = c.answer;
    CFPSettingItem row = c.make();
    row.setXY(1, 0);
    for (int i = 0; i < c.steps; ++i) row.incrementItem();
    EXPECT_EQ(drawn(row), c.line);
  }
}

TEST_F(FPMenuItemsTest, JoiningAQuadrantReadsBoolAndIntRowsOnly) {
  g_answer = 1;
  CFPSettingItem b = boolRow(), i = intRow(), l = listRow();
  b.setXY(2, 1);
  i.setXY(2, 1);
  l.setXY(2, 1);
  CFPSettingItem f = floatRow();  // reads at once, for quadrant (0, 0)
  f.setXY(2, 1);
  // A read passes along the value the row holds so far: 0 for the new bool and int rows, 50 for
  // the float row. The float row's later move to (2, 1) adds no note, and the list row adds none
  // at all.
  EXPECT_EQ(g_sent, (std::vector<std::string>{note(201 | kQ, 2, 1, "0"), note(3 | kQ, 2, 1, "0"),
                                              note(9 | kQ, 0, 0, "50")}));
  EXPECT_EQ(l.value(), 0);  // a list row starts on its first entry whatever is set
}

TEST_F(FPMenuItemsTest, SteppingClampsNumbersWrapsListsAndAlwaysSends) {
  enum Op { Inc, Dec };
  // A step is ten and the result is then clamped: 95 + 10 = 105 is sent as 100, and 128 - 10 = 118
  // also as 100. A step that changes nothing is still sent, as the second 100 shows. The
  // three-entry list goes from 0 back to 2.
  const struct Case {
    const char* what;
    std::function<CFPSettingItem()> make;
    int start;
    std::vector<Op> ops;
    std::vector<std::string> sent;
  } cases[] = {
      {"int up by ten", intRow, 50, {Inc, Dec, Dec}, {"3 0,1=60", "3 0,1=50", "3 0,1=40"}},
      {"int 95 stops at 100", intRow, 95, {Inc, Inc}, {"3 0,1=100", "3 0,1=100"}},
      {"int 0 never goes below 0", intRow, 0, {Dec, Inc}, {"3 0,1=0", "3 0,1=10"}},
      {"int read above 100 steps into range", intRow, 128, {Dec}, {"3 0,1=100"}},
      {"bool toggles both ways", boolRow, 0, {Inc, Inc, Dec}, {"201 0,1=1", "201 0,1=0", "201 0,1=1"}},
      {"list wraps backwards and forwards", listRow, 0, {Dec, Inc, Inc}, {"301 0,1=2", "301 0,1=0", "301 0,1=1"}},
      {"float steps by ten, floors at 0", floatRow, 50, {Inc, Dec, Dec, Dec, Dec, Dec, Dec, Dec},
       {"9 0,1=60", "9 0,1=50", "9 0,1=40", "9 0,1=30", "9 0,1=20", "9 0,1=10", "9 0,1=0", "9 0,1=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_answer = c.start;
    CFPSettingItem row = c.make();
    row.setXY(0, 1);
    // Drops the reads made by the constructor and by setXY, so that just the writes of the steps
    // are compared.
    g_sent.clear();
    g_answer = 0;  // the answer of a write is not used
    // With the answer now 0, the int row that sent 60 must send 50 next. Had it taken over the
    // write's answer, it would step down from 0 instead.
    for (Op op : c.ops) op == Inc ? row.incrementItem() : row.decrementItem();
    EXPECT_EQ(g_sent, c.sent);
  }
}

namespace {

// A menu of n int rows named "row0", "row1", ... for quadrant (1, 1).
CFPMenuItemArray menuOf(int n) {
  CFPMenuItemArray menu("test ", 1, 1);
  for (int i = 0; i < n; ++i) {
    // The row is built with 0, so the i it shows later comes from the read that addMenuItem causes
    // by placing it in the menu's quadrant. Each row keeps its own number although g_answer moves
    // on.
    g_answer = i;
    menu.addMenuItem(CFPSettingItem(10 + i, "row" + std::to_string(i), 0, &intFn));
  }
  return menu;
}

std::string line(const char* text, int n) { return std::string(text + 20 * n, 20); }

}  // namespace

TEST_F(FPMenuItemsTest, AMenuDrawsFourRowsFromTheCurrentOneAndWraps) {
  CFPMenuItemArray menu = menuOf(6);
  // Four moves from row 0 make row 4 current; the four drawn lines are then rows 4, 5, 0 and 1 of
  // six.
  for (int i = 0; i < 4; ++i) menu.nextItem();
  EXPECT_EQ(menu.current(), 4u);
  // The 81st byte stays zero, since the fill covers 80, and ends the text for code that reads it
  // as a C string.
  char text[81] = {};
  std::memset(text, 'x', 80);
  menu.drawMenuItems(text);
  EXPECT_EQ(line(text, 0), "row4               4");
  EXPECT_EQ(line(text, 1), "row5               5");
  EXPECT_EQ(line(text, 2), "row0               0");
  EXPECT_EQ(line(text, 3), "row1               1");
}

TEST_F(FPMenuItemsTest, AShortMenuLeavesTheLinesItDoesNotCover) {
  CFPMenuItemArray menu = menuOf(2);
  menu.nextItem();
  char text[81] = {};
  std::memset(text, 'x', 80);
  menu.drawMenuItems(text);
  EXPECT_EQ(line(text, 0), "row1               1");
  EXPECT_EQ(line(text, 1), "row0               0");
  EXPECT_EQ(line(text, 2), std::string(20, 'x'));
  EXPECT_EQ(line(text, 3), std::string(20, 'x'));
}

TEST_F(FPMenuItemsTest, MovesWrapAtBothEndsAndStepsActOnTheCurrentRow) {
  CFPMenuItemArray menu = menuOf(3);
  menu.prevItem();
  EXPECT_EQ(menu.current(), 2u);
  menu.nextItem();
  EXPECT_EQ(menu.current(), 0u);
  menu.prevItem();
  // Building the menu has noted one read per row; without this they would come before the two
  // steps. The current row is row 2, which has id 12 and value 2, hence 12 and then 2 again.
  g_sent.clear();
  menu.incrementItem();
  menu.decrementItem();
  EXPECT_EQ(g_sent, (std::vector<std::string>{"12 1,1=12", "12 1,1=2"}));
}

TEST_F(FPMenuItemsTest, AnEmptyMenuDrawsNothingAndIgnoresKeys) {
  CFPMenuItemArray menu("empty", 0, 0);
  char text[81] = {};
  std::memset(text, 'x', 80);
  menu.drawMenuItems(text);
  // With no rows there is nothing to step and no last row to wrap to, so the position must stay 0.
  menu.incrementItem();
  menu.decrementItem();
  menu.nextItem();
  menu.prevItem();
  EXPECT_EQ(std::string(text), std::string(80, 'x'));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(menu.current(), 0u);
}

TEST_F(FPMenuItemsTest, TheTitleGoesToTheLineWithZeroBytesAfterIt) {
  CFPMenuItemArray menu("vect ", 0, 0);
  char text[20];
  std::memset(text, 'x', sizeof text);
  menu.drawScopeMenu(text);
  // The title's five characters are followed by four zero bytes, nine in all. The explicit length
  // is needed because a string built from the literal alone would end at the first zero.
  EXPECT_EQ(std::string(text, 9), std::string("vect \0\0\0\0", 9));
  EXPECT_EQ(text[9], 'x');
}

TEST(FPMenuValue, TheFunctionsReachTheRegisteredWindowOnItsGuiSide) {
  orlivex::test::RecordingWindow window;
  EXPECT_FALSE(gMenuValueBool(201, 0, 0, true));  // no window: nothing happens
  EXPECT_EQ(gMenuValueInt(3, 0, 0, 10), 0);

  orlivex::surfaces::setMenuValueWindow(&window);
  window.boolAnswer = 1;
  window.intAnswer = 70;
  EXPECT_TRUE(gMenuValueBool(201 | kQ, 2, 1, false));
  EXPECT_EQ(gMenuValueInt(3, 2, 1, 60), 70);
  // The float function answers 0 even with a willing window and leaves no call there, so the list
  // at the end has no entry for it.
  EXPECT_EQ(gMenuValueFloat(9, 2, 1, 50.0f), 0.0f);
  window.refuseGui = true;  // closing: a hand-over that gave up answers 0
  EXPECT_FALSE(gMenuValueBool(201, 2, 1, true));
  EXPECT_EQ(gMenuValueInt(3, 2, 1, 60), 0);
  EXPECT_FALSE(gMenuValueBool(201 | kQ, 2, 1, true));
  window.refuseGui = false;
  window.busyGui = true;  // a slow GUI thread: a read hands back what the row shows
  EXPECT_TRUE(gMenuValueBool(201 | kQ, 2, 1, true));
  EXPECT_EQ(gMenuValueInt(3 | kQ, 2, 1, 40), 40);
  EXPECT_FALSE(gMenuValueBool(201, 2, 1, true));  // a set that did not run says so
  EXPECT_EQ(gMenuValueInt(3, 2, 1, 60), 0);
  // The registration is global and would outlive the local window, so it is withdrawn before the
  // window goes out of scope.
  orlivex::surfaces::setMenuValueWindow(nullptr);

  // Just the first bool read and the first int write got through. The calls made while the window
  // refused or was busy must not have run there, whatever they answered.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"menuValueBool(" + std::to_string(201 | kQ) + ",2,1,0)",
                                                      "menuValueInt(3,2,1,60)"}));
}

TEST(FPMenuValue, ARowJoinedWhileTheGuiThreadIsSlowKeepsWhatItShows) {
  orlivex::test::RecordingWindow window;
  orlivex::surfaces::setMenuValueWindow(&window);
  window.boolAnswer = 1;
  window.intAnswer = 70;
  CFPSettingItem b(201, "Graticule ", &gMenuValueBool);
  CFPSettingItem i(3, "Intensity ", 0, &gMenuValueInt);
  b.setXY(1, 0);
  i.setXY(1, 0);
  // Both values have to differ from 0 before the busy part, or a row that wrongly fell back to 0
  // could not be told from one that kept its value.
  ASSERT_EQ(b.value(), 1);
  ASSERT_EQ(i.value(), 70);
  window.busyGui = true;
  // Moving to another quadrant reads again, passing the held 1 and 70. The busy hand-over returns
  // those same values, so the rows do not jump to False and 0.
  b.setXY(2, 1);
  i.setXY(2, 1);
  EXPECT_EQ(b.value(), 1);
  EXPECT_EQ(i.value(), 70);
  orlivex::surfaces::setMenuValueWindow(nullptr);
}

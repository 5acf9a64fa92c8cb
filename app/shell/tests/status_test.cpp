/*
 * Checks how timecode, captions, reference and signal format reach the screen, first on a status
 * view built alone, then through a main window fed with scripted replies. script() loads the
 * answer for one command id, onUpdateFrame() or onCheckSignal() makes the window query it, and the
 * tests read back cells, overlay, title, logged set commands or event-log rows. A scripted reply
 * stays in force until it is replaced or cleared, so the latest one for an id counts. The follow
 * tests step the watch by calling onCheckSignal() by hand, which makes the number of those calls
 * part of what they check.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appfonts.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "qelutil_signal.h"
#include "scopeview.h"
#include "settingsstore.h"
#include "shelltest.h"
#include "signalgeometry.h"
#include "statusview.h"
#include "testsupport.h"
#include "timecode.h"
#include "ymeventlog.h"

using namespace orlivex;
using scope::recordText;
using test::loggedRecords;

namespace {

// All bits set, used for an absent count, user-bits word or format. The status view's own setters
// turn it into the text of zero, while in the poll's LTC reply it leads to "N/A".
const uint32_t kNone = 0xFFFFFFFFu;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // The watched widget does not own the counter, so it can live on the stack. Qt drops an event
  // filter when the filter object is destroyed.
  explicit PaintCounter(QObject* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    // False passes the event on, so counting does not suppress the painting itself.
    return false;
  }
};

// Gives the expected text by way of the library's own converter. The buffer starts zeroed, and
// left(11) keeps just the length of "00:00:00:00", dropping whatever the converter may put after
// it.
QString timecodeOf(uint32_t count, uint32_t type) {
  char text[TC_TEXT_SIZE + 1] = {};
  tc2String(count, type | TC_DISPLAY_TYPE, text);
  return QString::fromLatin1(text).left(11);
}

// ---- Status view on its own.

class StatusViewTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    view.reset(new QStatusView(nullptr, nullptr));
    // A known starting size, which the resize test below repeats as the old size of its event.
    view->resize(230, 110);
  }
  // The view has to be released here: left to the member's destructor it would live on until after
  // the base tear-down.
  void TearDown() override {
    view.reset();
    ShellTest::TearDown();
  }
  // Dereferences the cell unchecked, so it is only for groups that have one in this layout.
  QString text(QStatusView::Group group, QStatusView::Part part) { return view->groupCell(group, part)->text(); }

  std::unique_ptr<QStatusView> view;
};

TEST_F(StatusViewTest, StartsWithHeadersAndTheTimecodeOfCountZero) {
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::Header), "AL:");
  EXPECT_EQ(text(QStatusView::RP188Ltc, QStatusView::Header), "DL:");
  EXPECT_EQ(text(QStatusView::RP188Vitc, QStatusView::Header), "DV:");
  EXPECT_EQ(view->ccHeader()->text(), "CC:");
  // This line ties the start text to type 2, the next pins the literal, so a converter that
  // changed its format would show up.
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::Time), timecodeOf(0, 2));
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::Time), "00:00:00:00");
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::UserBits), "0x00000000");
  EXPECT_EQ(text(QStatusView::RP188Vitc, QStatusView::Time), "N/A");
  EXPECT_EQ(view->ccType()->text(), "N/A");
  // These groups have no cell here, and the view answers null instead of an empty label. Callers
  // must test the pointer before they use it.
  for (QStatusView::Group g : {QStatusView::Vitc, QStatusView::RP215Ltc, QStatusView::RP215Vitc})
    EXPECT_EQ(view->groupCell(g, QStatusView::Time), nullptr);
}

TEST_F(StatusViewTest, CountsAndUserBitsAsText) {
  view->setLtcFrame(1234u);
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::Time), timecodeOf(1234, 2));
  // All ones is not shown as a huge count: it falls back to the text of count zero, and the user
  // bits below do the same.
  view->setLtcFrame(kNone);
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::Time), timecodeOf(0, 2));
  // User bits are padded to eight upper-case hex digits, so 0x12AB becomes 0x000012AB.
  view->setRP188LtcUb(0x12ABu);
  EXPECT_EQ(text(QStatusView::RP188Ltc, QStatusView::UserBits), "0x000012AB");
  view->setRP188LtcUb(kNone);
  EXPECT_EQ(text(QStatusView::RP188Ltc, QStatusView::UserBits), "0x00000000");
  // The group's type word gives the form of the text; all six at once.
  view->setALLTcType(0);
  EXPECT_EQ(view->setRP188VitcFrame(1234u), timecodeOf(1234, 0));
  // A type word is kept even for a group without a cell.
  EXPECT_EQ(view->tcType(QStatusView::RP215Vitc), 0u);
  // A missing cell still answers the text for the overlay.
  EXPECT_EQ(view->setRP188VitcFrame(QStringLiteral("N/A")), "N/A");
}

TEST_F(StatusViewTest, SameLtcCountEmitsTwiceAndRepaintsOnce) {
  view->show();
  // Flushes the paints that showing the view causes. The counter is installed only afterwards, so
  // it sees just those from the setters.
  QCoreApplication::processEvents();
  QStringList emitted;
  QObject::connect(view.get(), &QStatusView::LtcFrame, [&](const QString& t) { emitted << t; });
  int vitc = 0;
  QObject::connect(view.get(), &QStatusView::VitcFrame, [&](const QString&) { ++vitc; });
  PaintCounter paints(view->groupCell(QStatusView::Ltc, QStatusView::Time));
  view->setLtcFrame(100u);
  view->setLtcFrame(100u);
  EXPECT_EQ(emitted, QStringList({timecodeOf(100, 2), timecodeOf(100, 2)}));
  // No events are processed between the setters and this line, so the single paint happened during
  // the calls. A paint merely scheduled would leave the count at 0.
  EXPECT_EQ(paints.count, 1);
  // No VITC cell in this layout: nothing shown, nothing emitted.
  view->setVitcFrame(5u);
  view->setVitcUb(5u);
  // The setters must also tolerate the missing cells, since a dereferenced null would end the test
  // here.
  view->setRP215LtcFrame(5u);
  view->setRP215KEY(QStringLiteral("1"));
  EXPECT_EQ(vitc, 0);
}

TEST_F(StatusViewTest, StatCellsByRowAndColumnAndResizeClearsThem) {
  // The two-by-two grid takes 0 as the first index and the other values tried here as the second:
  // 5,7 lands in cell 1,1 and row -1 in row 1. The label and tooltip calls below follow the same
  // rule with rows 3 and 2.
  struct Case {
    int row, column, cellRow, cellColumn;
  } cases[] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {5, 7, 1, 1}, {-1, 0, 1, 0}};
  for (const Case& c : cases) {
    // The text carries the requested indexes, so two cases that share a cell, such as 1,0 and
    // -1,0, cannot pass on each other's text.
    const QString t = QStringLiteral("%1,%2").arg(c.row).arg(c.column);
    view->setStat(t, c.row, c.column);
    EXPECT_EQ(view->statCell(c.cellRow, c.cellColumn)->text(), t);
  }
  view->setStatLabel(QStringLiteral("REF:"), 3);
  EXPECT_EQ(view->statLabel(1)->text(), "REF:");
  view->setStatToolTip(QStringLiteral("tip"), 2, 0);
  EXPECT_EQ(view->statCell(1, 0)->toolTip(), "tip");

  view->resize(240, 120);
  // Qt holds back the resize event of a widget that is not shown, so it is sent by hand to make
  // the view lay itself out.
  QResizeEvent resize(QSize(240, 120), QSize(230, 110));
  QCoreApplication::sendEvent(view.get(), &resize);
  EXPECT_EQ(view->statCell(1, 1)->geometry(), QRect(92, 85, 136, 17));
  EXPECT_EQ(view->groupCell(QStatusView::Ltc, QStatusView::UserBits)->geometry(), QRect(108, 34, 80, 17));
  // The layout pass empties the status rows but leaves the group headers alone, so status texts
  // must be set again after a resize.
  EXPECT_EQ(view->statCell(1, 1)->text(), "");
  EXPECT_EQ(view->statLabel(1)->text(), "");
  EXPECT_EQ(text(QStatusView::Ltc, QStatusView::Header), "AL:");
}

// The timecode ends before the user-bits cell that lies over the end of its cell, and a
// status text that comes after a resize cleared the row fits its cell.
TEST_F(StatusViewTest, TextsEndBeforeTheCellsThatOverlapThem) {
  view->resize(192, 110);
  view->show();  // the view lays its cells out on its resize event
  view->setLtcTcType(2);
  // A day at 30 frames a second has 24 * 3600 * 30 = 2,592,000 frames, so the last count is
  // 2,591,999.
  view->setLtcFrame(24u * 3600 * 30 - 1);  // 23:59:59:29, the widest
  QStatusLabel* time = view->groupCell(QStatusView::Ltc, QStatusView::Time);
  // The cell spans x 28 to 115, while the user bits start at 28 + 80 = 108, so the last 8 pixels
  // of the time cell are covered.
  ASSERT_EQ(time->geometry(), QRect(28, 34, 88, 17));
  // The label is grabbed alone, so the neighbour lying over it is not in the image and x counts
  // from the cell's own left edge.
  const QImage img = time->grab().toImage();
  int rightmost = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) > 60) rightmost = std::max(rightmost, x);
  // With nothing drawn rightmost would stay at -1 and pass the upper limit, so this lower bound
  // proves that there is text to measure.
  EXPECT_GT(rightmost, 40);
  EXPECT_LT(rightmost, 80) << "the user bits start 80 pixels in";

  view->setStatLabel(QStringLiteral("REF:"), 0);
  view->setStat(QStringLiteral("NONE"), 0, 0);
  for (QStatusLabel* cell : {view->statLabel(0), view->statCell(0, 0)}) {
    const QImage c = cell->grab().toImage();
    int lit = 0, right = -1;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x)
        if (qGray(c.pixel(x, y)) > 60) {
          ++lit;
          right = std::max(right, x);
        }
    // Guards the next check in the same way: an empty cell would leave right at -1.
    EXPECT_GT(lit, 10) << cell->text().toStdString();
    EXPECT_LT(right, cell == view->statCell(0, 0) ? 56 : cell->width()) << cell->text().toStdString();
  }
}

TEST_F(StatusViewTest, TextSizeIsOneBelowTheLargestFitAndNeverBelowOne) {
  QStatusLabel cell(nullptr);
  cell.setText(QStringLiteral("00:00:00:00"));
  cell.resize(88, 17);
  const int size = cell.bestTextSize(40);
  ASSERT_GT(size, 1);
  // A result below the 40 passed in shows that the cell, not the caller's limit, decided the size.
  EXPECT_LT(size, 40);
  // The next size up fits (the text drawn from 8 pixels in ends inside the cell), the
  // one above that does not.
  QFont font = appFont(&cell);
  // The metrics depend on family and style strategy, so this font must match the one the label
  // measures with, or size + 1 and size + 2 would not straddle the limit.
  font.setStyleStrategy(QFont::ForceOutline);
  // Takes the larger of ink width and advance, as either can be the wider. The 8 pixels of indent
  // leave 80 of the cell's 88 for the text.
  auto fits = [&](int points) {
    font.setPointSize(points);
    const QFontMetrics fm(font);
    const QRect r = fm.boundingRect(cell.text());
    return 8 + std::max(r.width(), fm.horizontalAdvance(cell.text())) <= 88 && r.height() <= 17;
  };
  EXPECT_TRUE(fits(size + 1));
  EXPECT_FALSE(fits(size + 2));

  cell.resize(1, 1);
  // Nothing fits into one pixel, and the floor of 1 keeps the value usable, since a QFont point
  // size must be above zero.
  EXPECT_EQ(cell.bestTextSize(40), 1);
  // The size asked for is an upper bound: 11 is cut down to what the cell allows.
  cell.setTextSize(11);
  EXPECT_EQ(cell.pointSize(), 1);
}

// ---- The main window's status poll and input-format watch.

struct Reply {
  // One scripted answer. The tests fill it by position, so moving or inserting a field would
  // silently change the meaning of each literal below.
  uint32_t id;
  uint32_t position, start, end;
  int32_t speed;
  uint32_t video, audio, info;
  // Null leaves the text out of the script, which differs from answering with an empty one.
  const char* text;
};

// Flags each numeric field as answered, so a 0 in a case is a real reply.
void script(const Reply& r) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_POSITION | HWB_F_START | HWB_F_END | HWB_F_SPEED | HWB_F_VIDEO | HWB_F_AUDIO | HWB_F_INFO;
  s.result = 1;
  s.position = r.position;
  s.start = r.start;
  s.end = r.end;
  s.speed = r.speed;
  s.videoMask = r.video;
  s.audioMask = r.audio;
  s.infoMask = r.info;
  if (r.text) {
    s.fields |= HWB_F_TEXT;
    // Copies at most size - 1 characters. The memset above has already zeroed the last byte, so a
    // longer text is cut but still terminated.
    std::strncpy(s.text, r.text, sizeof s.text - 1);
  }
  hwbTestScript(r.id, &s);
}

class StatusPollTest : public test::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    // Runs while no window exists yet, so a derived fixture can place the scripts and settings
    // that the window meets during its construction.
    beforeBuild();
    build();
    status = window->statusView();
    ASSERT_NE(status, nullptr);
  }
  // Every query of the poll answered: nothing present unless a case says so.
  void scriptQuiet() {
    // An absent timecode needs all ones in position, since 0 is a valid count with a text of its
    // own.
    for (uint32_t id : {1037u, 1038u, 1039u, 1040u})
      script({id, kNone, kNone, 2, 0, kNone, kNone, 2, nullptr});
    script({1041, 0, 0, 0, 0, 0, 0, 0, nullptr});
    // Absence is coded per query: a zero position means no captions here and no AFD in 1045, but
    // for 1049 zero means present, so its quiet reply needs kNone.
    script({1046, 0, 0, 0, 0, 0, 0, 0, nullptr});
    script({1045, 0, 0, 0, 0, 0, 0, 0, nullptr});
    script({1049, kNone, 0, 0, 0, 0, 0, 0, nullptr});
    // The start field picks the reference name, and 2 reads EXT. A quiet poll therefore still
    // fills the first row with "REF:" and "EXT".
    script({611, kNone, 2, 0, 0, 0, 0, 0, nullptr});
  }
  virtual void beforeBuild() {}
  QScopeView* scopeView() { return qobject_cast<QScopeView*>(window->scopeView()->widget()); }

  QStatusView* status = nullptr;
};

TEST_F(StatusPollTest, RepliesGiveTheCells) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    // The two caption texts come from separate fields. Position gives the type and start the
    // services: 0x1000 alone reads "708 CC", and the two low bits of 0x1003 add 608 services 1 and
    // 2. Services can thus be listed while the type is "N/A".
    QString ccType, ccChan;
    // The rows fill from the top in the order AFD, VPID, reference. A missing entry moves the
    // later ones up, and with both AFD and VPID present the reference gets no row.
    QStringList row0, row1;  // label, column 0, column 1
  } cases[] = {
      {"captions 608 and 708",
       {{1046, 1, 0x1003, 0, 0, 0, 0, 0, nullptr}},
       "CC Detected",
       "608 CC 1 2 708 CC",
       {"REF:", "EXT", ""},
       {"", "", ""}},
      {"captions without services", {{1046, 1, 0, 0, 0, 0, 0, 0, nullptr}}, "CC Detected", "<unknown>",
       {"REF:", "EXT", ""}, {"", "", ""}},
      {"only 708", {{1046, 0, 0x1000, 0, 0, 0, 0, 0, nullptr}}, "N/A", "708 CC", {"REF:", "EXT", ""}, {"", "", ""}},
      {"unknown reference with text",
       {{611, 0, 3, 0, 0, 0, 0, 0, "Locked 1080i"}},
       "N/A",
       "N/A",
       {"REF:", "???", "Locked 1080i"},
       {"", "", ""}},
      {"afd without vpid",
       {{1045, 1, 0x1b, 0xa, 0, 0, 0, 0, nullptr}, {611, kNone, 128, 0, 0, 0, 0, 0, nullptr}},
       "N/A",
       "N/A",
       {"AFD:", "A", "1B"},
       {"REF:", "HDMI", ""}},
      {"vpid without afd",
       {{1049, 0, 0x89cafe01, 0x2a, 0, 0, 0, 0, nullptr}, {611, kNone, 512, 0, 0, 0, 0, 0, nullptr}},
       "N/A",
       "N/A",
       {"VPID:", "89CAFE01", "2A"},
       {"REF:", "PCR", ""}},
      {"afd and vpid leave no room for the reference",
       {{1045, 2, 0, 0xff, 0, 0, 0, 0, nullptr}, {1049, 0, 1, 2, 0, 0, 0, 0, nullptr}},
       "N/A",
       "N/A",
       {"AFD:", "FF", "0"},
       {"VPID:", "1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a row that the current case leaves unset would still show the text of the case
    // before it.
    status->setTextSize(11);  // clears the rows
    // The quiet set goes first, so ids overridden by the previous case are absent again before
    // this case's replies replace their own.
    scriptQuiet();
    for (const Reply& r : c.replies) script(r);
    window->onUpdateFrame();
    EXPECT_EQ(status->ccType()->text(), c.ccType);
    EXPECT_EQ(status->ccChan()->text(), c.ccChan);
    // Column order differs by kind: AFD shows end before start, so 0x1b and 0xa give "A", "1B",
    // while VPID shows start before end.
    const QStringList row0 = {status->statLabel(0)->text(), status->statCell(0, 0)->text(),
                              status->statCell(0, 1)->text()};
    const QStringList row1 = {status->statLabel(1)->text(), status->statCell(1, 0)->text(),
                              status->statCell(1, 1)->text()};
    EXPECT_EQ(row0, c.row0);
    EXPECT_EQ(row1, c.row1);
  }
}

TEST_F(StatusPollTest, TimecodesGoToTheCellsAndTheOverlay) {
  scriptQuiet();
  // Position is the count, start the user bits and end the type word.
  script({1037, 500, 0x1234, 0, 0, 0, 0, 0, nullptr});
  // RP188: LTC present, VITC absent.
  script({1039, 700, 0xAB, 2, 0, kNone, 0, 2, nullptr});
  window->onUpdateFrame();
  EXPECT_EQ(status->groupCell(QStatusView::Ltc, QStatusView::Time)->text(), timecodeOf(500, 0));
  EXPECT_EQ(status->groupCell(QStatusView::Ltc, QStatusView::UserBits)->text(), "0x00001234");
  // The reply's type word replaces the 2 the view starts with, which is why the same cell is now
  // read in type 0's form.
  EXPECT_EQ(status->tcType(QStatusView::Ltc), 0u);
  EXPECT_EQ(status->groupCell(QStatusView::RP188Ltc, QStatusView::Time)->text(), timecodeOf(700, 2));
  EXPECT_EQ(status->groupCell(QStatusView::RP188Vitc, QStatusView::Time)->text(), "N/A");
  EXPECT_EQ(status->groupCell(QStatusView::RP188Vitc, QStatusView::UserBits)->text(), "N/A");
  // The two counts differ on purpose: "RP188 LTC: " also contains "LTC: ", so equal texts would
  // let one entry satisfy both checks.
  EXPECT_TRUE(scopeView()->timecodeOverlay().contains("LTC: " + timecodeOf(500, 0)));
  EXPECT_TRUE(scopeView()->timecodeOverlay().contains("RP188 LTC: " + timecodeOf(700, 2)));
  EXPECT_TRUE(scopeView()->timecodeOverlay().contains("RP188 VITC: N/A"));

  script({1037, kNone, 0, 0, 0, 0, 0, 0, nullptr});
  window->onUpdateFrame();
  // A lost timecode replaces the last good text; the old value does not linger.
  EXPECT_EQ(status->groupCell(QStatusView::Ltc, QStatusView::Time)->text(), "N/A");
  EXPECT_EQ(status->groupCell(QStatusView::Ltc, QStatusView::UserBits)->text(), "N/A");

  // Without a channel the poll sends nothing.
  {
    // The channel is shared, so closing it and clearing the pointer form one step under the write
    // lock. The block releases the lock before the window polls again.
    ChannelWriteLock hold;
    avClose(&g_dChanInt);
    g_dChanInt = nullptr;
  }
  // Drops the records of the earlier polls, so whatever is logged now comes from this one call.
  hwbTestLogClear();
  window->onUpdateFrame();
  EXPECT_TRUE(loggedRecords().empty());
  // The watch reads -1 for both formats and names none.
  window->onCheckSignal();
  EXPECT_TRUE(window->windowTitle().contains("Current Input: No Input Signal   System Setup: No Input Signal"))
      << window->windowTitle().toStdString();
  EXPECT_TRUE(window->windowTitle().endsWith(" Build 674"));
}

// ---- Input follow.

class FollowTest : public StatusPollTest {
 protected:
  // The window starts with the system on format a, the input on a.
  void beforeBuild() override { setFormats(a, a); }
  void SetUp() override {
    StatusPollTest::SetUp();
    // Two ticks settle the watch on format a. The log is then cleared, so the counts of set
    // commands in the tests start from zero.
    window->onCheckSignal();
    window->onCheckSignal();
    ASSERT_EQ(window->lastSignalFormat(), static_cast<int>(a));
    hwbTestLogClear();
  }
  // Scripts both sides the watch compares, 417 for the input and 900 for the system. A format
  // other than a gets the second table entry's name, so only a and b fit, plus kNone for an input
  // without text.
  void setFormats(uint32_t input, uint32_t system) {
    script({417, input, 0, 0, 0, 0, 0, 0, input == kNone ? nullptr : vidSignalFormatAt(input == a ? 0 : 1)->name});
    script({900, system, 0, 0, 0, 0, 0, 0, vidSignalFormatAt(system == a ? 0 : 1)->name});
  }
  size_t setsOf900() { return loggedRecords(ctSetValue, 900).size(); }
  // Counts the set commands to 64000 that carry position 0; those with another position are left
  // out.
  size_t reinits() {
    size_t n = 0;
    for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 64000)) n += e.sent.position == 0;
    return n;
  }
  // Reads the event log back as split rows. Unless exactly one file is found the result is empty,
  // so a test that expects rows also checks that there is a single log.
  std::vector<std::vector<std::string>> events() {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    if (ymEventLog_FindFiles(names) != 1) return rows;
    const std::string text = test::readFile(httpd + "/events/" + names[0]);
    // Skips the first line. Without a newline, npos + 1 wraps to 0 and the loop below finds
    // nothing.
    size_t start = text.find('\n') + 1;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      rows.push_back(ymEventLog_SplitLine(text.substr(start, end - start)));
    return rows;
  }

  // Must stay ahead of env, which is initialised from it. Both exist before SetUp() builds the
  // window, so the variable is already set by then.
  std::string httpd = test::makeTempDir("httpd");
  test::ScopedEnv env{"ORLIVEX_HTTPD_DIR", httpd};
  uint32_t a = vidSignalFormatAt(0)->format;
  uint32_t b = vidSignalFormatAt(1)->format;
};

TEST_F(FollowTest, NewInputIsAnnouncedAfterFiveTicksAndAppliedOnTheSixth) {
  setFormats(b, a);
  // Five calls, t to t + 4, in which the difference is known but neither the title nor the system
  // format reacts.
  for (int tick = 0; tick <= 4; ++tick) {
    SCOPED_TRACE(tick);
    window->onCheckSignal();
    EXPECT_FALSE(window->windowTitle().startsWith("New input detected"));
    EXPECT_EQ(setsOf900(), 0u);
  }
  window->onCheckSignal();  // t + 5
  EXPECT_EQ(window->windowTitle(),
            QStringLiteral("New input detected, changing format to match %1").arg(vidSignalFormatAt(1)->name));
  EXPECT_TRUE(window->formatSwitching());
  EXPECT_TRUE(scopeView()->isSignalFormatSwitching());
  // Announcing and applying are separate ticks: both switching flags are up, yet no set command
  // has gone out.
  EXPECT_EQ(setsOf900(), 0u);

  window->onCheckSignal();  // t + 6
  const auto sets = loggedRecords(ctSetValue, 900);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].sent.position, b);
  EXPECT_EQ(sets[0].sent.flags, 0x10040u);
  EXPECT_EQ(reinits(), 1u);
  EXPECT_FALSE(window->formatSwitching());
  EXPECT_FALSE(scopeView()->isSignalFormatSwitching());
  const auto rows = events();
  ASSERT_EQ(rows.size(), 1u);
  // Column 1 is the event code as text, column 3 the event's name and column 5 the message.
  EXPECT_EQ(rows[0][1], "12");
  EXPECT_EQ(rows[0][3], "SignalChanged");
  EXPECT_EQ(rows[0][5], std::string("Signal format has changed from ") + vidSignalFormatAt(0)->name + " to " +
                            vidSignalFormatAt(1)->name);
  // The region is the new format's whole picture.
  EXPECT_EQ(g_activeRegion.size(), QSize(int(vidSignalFormatAt(1)->width), int(vidSignalFormatAt(1)->height)));

  // The layer now runs at the new format: the watch settles without more events.
  setFormats(b, b);
  // A full switch takes seven calls, t to t + 6, so eight are enough to expose a second one.
  for (int tick = 0; tick < 8; ++tick) window->onCheckSignal();
  EXPECT_EQ(setsOf900(), 1u);
  EXPECT_EQ(events().size(), 1u);
  EXPECT_EQ(window->followCountdown(), 0);
  EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Current Input: %1").arg(vidSignalFormatAt(1)->name)));

  // The hardware layer names the logger's file as the current event log.
  std::vector<std::string> names;
  ASSERT_EQ(ymEventLog_FindFiles(names), 1);
  // The record is question and answer in one: SetMode() fills it in place and the path is then
  // read from it.
  MEDIACMD r = valueRecord(ctGetValue, 0x12040, 10100);
  SetMode(&r);
  EXPECT_EQ(recordText(r).toStdString(), httpd + "/events/" + names[0]);
}

TEST_F(FollowTest, LostInputIsLoggedOnceAndKeepsTheSystemFormat) {
  setFormats(kNone, a);
  // Each round: the difference seen, five ticks to the announcement, the switch tick.
  for (int tick = 0; tick < 21; ++tick) window->onCheckSignal();
  // Seven calls a round make these 21 three full rounds, yet nothing is set, because a missing
  // input offers no format to switch to.
  EXPECT_EQ(setsOf900(), 0u);
  EXPECT_EQ(reinits(), 0u);
  const auto rows = events();
  // Three rounds but one row: the loss is not logged again while it lasts.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "14");
  EXPECT_EQ(rows[0][2], "13");
  EXPECT_EQ(rows[0][4], "Video input missing");
  EXPECT_EQ(rows[0][5], "Unable to detect a valid video input");
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 14);
  // The view is not left in a switch that never ends.
  EXPECT_FALSE(scopeView()->isSignalFormatSwitching());
}

TEST_F(FollowTest, InputBackBeforeTheSwitchEndsTheViewsSwitch) {
  setFormats(b, a);
  // Six calls stop right at the announcement, with the switch itself still pending.
  for (int tick = 0; tick < 6; ++tick) window->onCheckSignal();
  ASSERT_TRUE(window->formatSwitching());
  setFormats(a, a);
  // One tick with equal formats is enough to cancel, and both the window's and the view's flag
  // must drop.
  window->onCheckSignal();
  EXPECT_FALSE(window->formatSwitching());
  EXPECT_FALSE(scopeView()->isSignalFormatSwitching());
  EXPECT_EQ(setsOf900(), 0u);
  EXPECT_TRUE(events().empty());
}

class FollowOffTest : public FollowTest {
 protected:
  void beforeBuild() override {
    FollowTest::beforeBuild();
    // Stored before the window is built, so it runs with following off from its first tick.
    QSettingsOrlivex().setValue(QStringLiteral("Settings/AutoFollowInput"), 0);
  }
};

// A format switched in Setup is a signal change the event log names (the log the Event
// Log button opens), with input following or not.
TEST_F(FollowOffTest, SystemChangeReinitialisesOnceAndIsLogged) {
  // Input and system move together, so they never differ. What the watch notices is the system
  // leaving format a.
  setFormats(b, b);
  for (int tick = 0; tick < 8; ++tick) window->onCheckSignal();
  EXPECT_EQ(reinits(), 1u);
  EXPECT_EQ(setsOf900(), 0u);
  EXPECT_FALSE(window->formatSwitching());
  const auto rows = events();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], "SignalChanged");
  EXPECT_EQ(rows[0][5], std::string("Signal format has changed from ") + vidSignalFormatAt(0)->name + " to " +
                            vidSignalFormatAt(1)->name);
  MEDIACMD r = valueRecord(ctGetValue, 0x12040, 10100);
  SetMode(&r);
  EXPECT_NE(recordText(r).toStdString().find(httpd + "/events/"), std::string::npos);
}

// The board switched from 1920 x 1080 to 3840 x 2160 in Setup, the input following: the
// tiles draw the whole new picture, not the old picture's window of it.
TEST_F(FollowTest, ASwitchedFormatBringsItsWholePictureAsTheRegion) {
  // With the scripts gone, queries for both formats are answered from the state that setSystem()
  // really sets.
  hwbTestScriptClear(417);
  hwbTestScriptClear(900);
  auto setSystem = [](uint32_t format) {
    MEDIACMD r = valueRecord(ctSetValue, 0x10040, 900);
    r.position = format;
    return SetMode(&r);
  };
  ASSERT_EQ(setSystem(0x2380B21D), 1);  // 1080p 29.97
  window->onCheckSignal();
  window->onCheckSignal();
  ASSERT_EQ(window->lastSignalFormat(), int(0x2380B21D));
  // Takes first and last positions, 1920 by 1080 in all. This plants the old picture's window,
  // which would fail the check below if it survived the switch.
  setActiveRegion(0, 1919, 0, 1079);

  ASSERT_EQ(setSystem(0x4640F018), 1);  // 2160PsF 24
  window->onCheckSignal();
  EXPECT_EQ(g_activeRegion, QRect(0, vidSignalMinOffset(), 3840, 2160));
  // The layer's region is the whole new picture once its frames come at the new size.
  MEDIACMD r;
  // Waiting this way keeps the event loop running. Each probe builds a fresh record, since
  // SetMode() overwrites it, and r sits outside so the last answer can be checked afterwards.
  const bool whole = QTest::qWaitFor(
      [&] {
        r = valueRecord(ctGetValue, 0x10000, 64008);
        SetMode(&r);
        return r.audioMask == 3840u && r.end == 2160u;
      },
      60000);
  EXPECT_TRUE(whole) << r.audioMask << " x " << r.end;
  EXPECT_EQ(r.videoMask, 0u);
  EXPECT_EQ(r.start, 0u);
  // Later ticks keep it.
  window->onCheckSignal();
  EXPECT_EQ(g_activeRegion, QRect(0, vidSignalMinOffset(), 3840, 2160));
}

TEST_F(FollowTest, ASystemSwitchTheInputFollowsIsLogged) {
  // Following is on here, but input and system already agree, so there is nothing to set and the
  // change still has to be logged.
  setFormats(b, b);
  for (int tick = 0; tick < 8; ++tick) window->onCheckSignal();
  EXPECT_EQ(setsOf900(), 0u);
  const auto rows = events();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], "SignalChanged");
}

}  // namespace

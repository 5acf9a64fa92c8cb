// The QC event log view: reading logs, the info events, the poll and the past logs.
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "boardtest.h"
#include "eventview.h"
#include "hwboard_testing.h"
#include "qtestapp.h"
#include "testsupport.h"

using orlivex::test::DialogScript;

// Gives the tests the view's widgets, its two models and the poll timer. The getters read the
// members on each call, so a model fetched after a rebuild is the current one, while a pointer
// kept from before may not be. The tests call onUpdate() themselves instead of waiting for the
// timer, and mostly script the path that the board names as its current log.
class EventViewProbe {
 public:
  explicit EventViewProbe(QEventView& v) : m_v(v) {}
  QTableView* allTable() const { return m_v.m_allTable; }
  QTableView* infoTable() const { return m_v.m_infoTable; }
  QStandardItemModel* allModel() const { return m_v.m_allModel; }
  QStandardItemModel* infoModel() const { return m_v.m_infoModel; }
  QCheckBox* showInfo() const { return m_v.m_showInfoBox; }
  QCheckBox* autoScroll() const { return m_v.m_autoScrollBox; }
  QCheckBox* autoLoad() const { return m_v.m_autoLoadBox; }
  QComboBox* logList() const { return m_v.m_logList; }
  QPushButton* showLogs() const { return m_v.m_showLogsButton; }
  QPushButton* sensitivity() const { return m_v.m_sensitivityButton; }
  QTimer* timer() const { return m_v.m_pollTimer; }

 private:
  QEventView& m_v;
};

namespace {

using orlivex::test::scriptData;
using orlivex::test::TestBoard;

// The cells of a model, row by row.
QList<QStringList> cells(const QStandardItemModel* model) {
  QList<QStringList> out;
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < model->columnCount(); ++c) {
      const QStandardItem* item = model->item(r, c);
      row << (item ? item->text() : QStringLiteral("<none>"));
    }
    out << row;
  }
  return out;
}

QStringList headers(const QStandardItemModel* model) {
  QStringList out;
  for (int c = 0; c < model->columnCount(); ++c) out << model->headerData(c, Qt::Horizontal).toString();
  return out;
}

void writeLog(const QString& path, const std::string& text) {
  ASSERT_TRUE(orlivex::test::writeFile(path.toStdString(), text));
}

void appendLog(const QString& path, const std::string& text) {
  writeLog(path, orlivex::test::readFile(path.toStdString()) + text);
}

// The layer's answer to the current log path.
void answerPath(const QString& path) {
  // The text carries its own terminating zero, as the reader takes the characters up to one. An
  // empty path is that zero alone.
  scriptData(10100, path.toStdString() + std::string(1, '\0'));
}

class EventViewTest : public orlivex::test::QtTest {
 protected:
  // The base setup comes first and its teardown last, with the board layer reset on both sides, so
  // that no test starts with answers scripted by another.
  void SetUp() override {
    QtTest::SetUp();
    hwbTestReset();
    hwbTestUseSteppedClock(0);
    m_dir = QString::fromStdString(orlivex::test::makeTempDir("events"));
  }
  void TearDown() override {
    hwbTestReset();
    QtTest::TearDown();
  }
  QString log(const char* name) const { return m_dir + "/" + name; }
  QString m_dir;
};

TEST_F(EventViewTest, OpensOnTheGivenLogWithTheStartStates) {
  // A row is an info event when its sub code is a number of 5 or more: 5, 0x10, 012 and 6 count,
  // while 4, an empty field, "abc" and a missing field do not. The prefix 0x is understood, as a
  // plain decimal reading would refuse it. The column name is matched without regard to case.
  writeLog(log("a.csv"), "Time,Code,subcode,Text\n1,A,5,five\n2,B,0x10,hex\n3,C,012,octal\n"
                         "4,D,4,four\n5,E,,empty\n6,F,abc,word\n7,G\n8,H,6,six,extra\n\n");
  QEventView view(log("a.csv"), nullptr);
  EventViewProbe p(view);
  EXPECT_EQ(view.size(), QSize(1080, 800));
  EXPECT_TRUE(view.windowTitle().isEmpty() || view.windowTitle() == QCoreApplication::applicationName());
  EXPECT_FALSE(p.showInfo()->isChecked());
  EXPECT_TRUE(p.autoScroll()->isChecked());
  EXPECT_TRUE(p.autoLoad()->isChecked());
  EXPECT_FALSE(p.logList()->isEnabled());
  EXPECT_FALSE(p.timer()->isActive());
  EXPECT_EQ(p.timer()->interval(), 250);
  ASSERT_NE(p.allModel(), nullptr);
  EXPECT_EQ(headers(p.allModel()), QStringList({"Time", "Code", "subcode", "Text"}));
  const QList<QStringList> all = cells(p.allModel());
  // Eight records and the empty line at the end, which counts as a row of empty cells; the newline
  // that closes a record adds none.
  ASSERT_EQ(all.size(), 9);
  EXPECT_EQ(all[6], QStringList({"7", "G", "", ""}));             // short row
  EXPECT_EQ(all[7], QStringList({"8", "H", "6", "six"}));         // extra field not shown
  EXPECT_EQ(all[8], QStringList({"", "", "", ""}));               // empty line
  QStringList infoTimes;
  for (const QStringList& row : cells(p.infoModel())) infoTimes << row[0];
  EXPECT_EQ(infoTimes, QStringList({"1", "2", "3", "8"}));
  EXPECT_TRUE(p.infoTable()->isHidden());
  EXPECT_FALSE(p.allTable()->isHidden());
}

TEST_F(EventViewTest, TheLastSubCodeColumnDecidesAndNoneGivesNoInfoEvents) {
  struct Case {
    std::string text;
    QStringList infoTimes;
  };
  // In the first log, row 1 has 9 under SubCode but 0 under SUBCODE_2 and is no info event; row 2
  // has them the other way round and is one. The second log has just Code, so its 99 says nothing.
  const Case cases[] = {
      {"Time,SubCode,Text,SUBCODE_2\n1,9,x,0\n2,0,y,9\n", {"2"}},
      {"Time,Code,Text\n1,9,x\n2,99,y\n", {}},
  };
  for (const Case& c : cases) {
    writeLog(log("b.csv"), c.text);
    QEventView view(log("b.csv"), nullptr);
    EventViewProbe p(view);
    QStringList times;
    for (const QStringList& row : cells(p.infoModel())) times << row[0];
    EXPECT_EQ(times, c.infoTimes) << c.text;
    p.showInfo()->click();
    EXPECT_FALSE(p.infoTable()->isHidden());
    EXPECT_TRUE(p.allTable()->isHidden());
    p.showInfo()->click();
    EXPECT_TRUE(p.infoTable()->isHidden());
  }
}

TEST_F(EventViewTest, UnreadableLogGivesEmptyTables) {
  QEventView view(log("missing.csv"), nullptr);
  EventViewProbe p(view);
  ASSERT_NE(p.allModel(), nullptr);
  EXPECT_EQ(p.allModel()->rowCount(), 0);
  EXPECT_EQ(p.allModel()->columnCount(), 0);
}

TEST_F(EventViewTest, PollAppendsNewRowsAndScrolls) {
  TestBoard board;
  ASSERT_NE(board.handle(), nullptr);
  writeLog(log("cur.csv"), "Time,SubCode,Text\n1,0,a\n");
  answerPath(log("cur.csv"));
  QEventView view(log("cur.csv"), nullptr);
  EventViewProbe p(view);
  view.show();
  EXPECT_TRUE(p.timer()->isActive());
  // Kept as a witness: an append leaves this item in place, while a rebuild would put a new one at
  // the same cell.
  QStandardItem* first = p.allModel()->item(0, 0);
  appendLog(log("cur.csv"), "2,5,b\n3,0,c\n4,7,d\n");
  view.onUpdate();
  ASSERT_EQ(p.allModel()->rowCount(), 4);
  EXPECT_EQ(p.allModel()->item(0, 0), first);  // appended, not rebuilt
  EXPECT_EQ(cells(p.allModel()).last(), QStringList({"4", "7", "d"}));
  EXPECT_EQ(p.infoModel()->rowCount(), 2);
  const auto asks = orlivex::test::loggedRecords(14, 10100);
  ASSERT_FALSE(asks.empty());
  EXPECT_EQ(asks.back().sent.flags, 0x12040u);

  // Enough rows to scroll: the table follows the bottom.
  std::string many;
  for (int i = 0; i < 200; ++i) many += std::to_string(10 + i) + ",0,x\n";
  appendLog(log("cur.csv"), many);
  view.onUpdate();
  QCoreApplication::processEvents();
  QScrollBar* bar = p.allTable()->verticalScrollBar();
  // Without this check a table too short to scroll would pass, with 0 equal to 0.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  view.hide();
  EXPECT_FALSE(p.timer()->isActive());
}

TEST_F(EventViewTest, EmptyOrUnterminatedAnswerKeepsTheTables) {
  TestBoard board;
  writeLog(log("chosen.csv"), "Time,SubCode\n1,5\n2,0\n");
  QEventView view(log("chosen.csv"), nullptr);
  EventViewProbe p(view);
  answerPath(QString());
  view.onUpdate();
  EXPECT_EQ(p.allModel()->rowCount(), 2);
  // A data area full of text without a terminator: a path no longer than the area.
  scriptData(10100, std::string(HWB_SCRIPT_DATA, 'a'));
  // Reading must stop at the end of the data area when no zero is found. The poll then has a path
  // without a readable log and keeps the rows, unlike opening on a missing log, which gives empty
  // tables.
  EXPECT_EQ(QEventView::currentLogPath().size(), HWB_SCRIPT_DATA);
  view.onUpdate();
  EXPECT_EQ(p.allModel()->rowCount(), 2);
}

TEST_F(EventViewTest, AnotherPathOtherColumnsOrAShrunkLogRebuild) {
  TestBoard board;
  writeLog(log("one.csv"), "Time,SubCode,Text\n1,5,a\n2,0,b\n3,0,c\n");
  writeLog(log("two.csv"), "When,Code\nx,1\n");
  QEventView view(log("one.csv"), nullptr);
  EventViewProbe p(view);
  // A different path makes the poll replace the content, columns included, rather than add rows.
  // two.csv has no sub code column, so the info table must lose the row it had from one.csv.
  answerPath(log("two.csv"));
  view.onUpdate();
  EXPECT_EQ(headers(p.allModel()), QStringList({"When", "Code"}));
  EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"x", "1"}}));
  EXPECT_EQ(p.infoModel()->rowCount(), 0);
  EXPECT_FALSE(p.allTable()->isHidden());

  // Same path, fewer rows: shown anew.
  answerPath(log("one.csv"));
  view.onUpdate();
  // One row where three were read: there is nothing to append, so both tables start over from the
  // top of the file.
  writeLog(log("one.csv"), "Time,SubCode,Text\n9,6,z\n");
  view.onUpdate();
  EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"9", "6", "z"}}));
  EXPECT_EQ(cells(p.infoModel()), QList<QStringList>({{"9", "6", "z"}}));
}

TEST_F(EventViewTest, PastLogsAreChosenByPlainNamesFromTheList) {
  const QString httpd = m_dir + "/httpd/";
  ASSERT_TRUE(QDir().mkpath(httpd + "events"));
  writeLog(httpd + "events/old.csv", "Time,SubCode\n1,5\n2,6\n");
  writeLog(log("outside.csv"), "Time,SubCode\n7,7\n");
  setenv("ORLIVEX_HTTPD_DIR", httpd.toUtf8().constData(), 1);
  writeLog(log("cur.csv"), "Time,SubCode\n0,0\n");
  QEventView view(log("cur.csv"), nullptr);
  EventViewProbe p(view);
  // Turning auto load off hands the choice to the list: it becomes usable, auto scroll is disabled
  // and the poll stays off.
  p.autoLoad()->click();
  EXPECT_FALSE(p.autoLoad()->isChecked());
  EXPECT_TRUE(p.logList()->isEnabled());
  EXPECT_FALSE(p.autoScroll()->isEnabled());
  EXPECT_FALSE(p.timer()->isActive());
  view.show();
  view.hide();
  view.show();
  EXPECT_FALSE(p.timer()->isActive());  // restoring the window does not resume the poll

  // Before the first fill a choice is ignored.
  p.logList()->addItem("old.csv");
  view.onLogFileContentChanged(0);
  EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"0", "0"}}));

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The press fills the list from the folder. The entry added by hand is replaced, not joined, so
  // the count is 1 and not 2.
  QCoreApplication::sendEvent(p.logList(), &press);
  p.logList()->hidePopup();
  ASSERT_EQ(p.logList()->count(), 1);
  EXPECT_EQ(p.logList()->itemText(0), "old.csv");
  EXPECT_EQ(p.logList()->itemData(0).toInt(), 0);
  // A combo box reports -1 when it has no current entry, for instance after being cleared; that
  // must be passed over.
  view.onLogFileContentChanged(-1);
  view.onLogFileContentChanged(0);
  EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"1", "5"}, {"2", "6"}}));
  EXPECT_EQ(p.infoModel()->rowCount(), 2);

  // The first and third name lead to outside.csv, which exists and has one row, so an unchanged
  // count of 2 shows that it was not opened. An entry must be a plain file name within the events
  // folder.
  for (const QString& bad : {QString("../../outside.csv"), QString(".."), QString(m_dir + "/outside.csv")}) {
    p.logList()->addItem(bad);
    view.onLogFileContentChanged(p.logList()->count() - 1);
    EXPECT_EQ(p.allModel()->rowCount(), 2) << bad.toStdString();
  }

  // Auto load again: the next poll shows the current log in full.
  TestBoard board;
  answerPath(log("cur.csv"));
  p.autoLoad()->click();
  EXPECT_TRUE(p.timer()->isActive());
  EXPECT_EQ(p.logList()->currentIndex(), p.logList()->count() - 1);
  // cur.csv was already read once, but the tables now hold old.csv. The view must begin at the top
  // of the file again, not go on from where it stopped.
  view.onUpdate();
  EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"0", "0"}}));
  // The environment belongs to the whole process, so the folder would otherwise reach later tests.
  unsetenv("ORLIVEX_HTTPD_DIR");
}

TEST_F(EventViewTest, ShowLogsOpensAnExistingFolderAsAFileUrl) {
  TestBoard board;
  // Parsed as URL text, the "#" would start a fragment and cut the path after "a b". A URL made
  // from a local path keeps it whole, which toLocalFile() checks below.
  const QString folder = m_dir + "/a b#c";
  ASSERT_TRUE(QDir().mkpath(folder));
  writeLog(log("x.csv"), "Time\n");
  QEventView view(log("x.csv"), nullptr);
  EventViewProbe p(view);
  answerPath(folder + "/log.csv");
  p.showLogs()->click();
  // The folder must exist, the log in it need not: the first click works without a log.csv, while
  // this one finds no folder and opens nothing. The empty path below does the same.
  answerPath(m_dir + "/nowhere/log.csv");
  p.showLogs()->click();
  answerPath(QString());
  p.showLogs()->click();
  const auto urls = m_dialogs.requests(DialogScript::Request::Url);
  ASSERT_EQ(urls.size(), 1);
  const QUrl url(urls[0].text);
  EXPECT_EQ(url.scheme(), "file");
  EXPECT_EQ(url.toLocalFile(), folder);
}

TEST_F(EventViewTest, EventSensitivityOpensTheThresholdDialog) {
  writeLog(log("x.csv"), "Time\n");
  QEventView view(log("x.csv"), nullptr);
  EventViewProbe p(view);
  m_dialogs.answerExec(0);
  p.sensitivity()->click();
  const auto execs = m_dialogs.requests(DialogScript::Request::Exec);
  ASSERT_EQ(execs.size(), 1);
  EXPECT_EQ(execs[0].title, "Event Sensitivity");
  EXPECT_EQ(execs[0].parent, &view);
}

TEST_F(EventViewTest, FollowsTheBuiltInBoardsCurrentLog) {
  const QString httpd = m_dir + "/httpd/";
  ASSERT_TRUE(QDir().mkpath(httpd + "events"));
  writeLog(httpd + "events/20260101.csv", "Time,SubCode\n1,9\n");
  setenv("ORLIVEX_HTTPD_DIR", httpd.toUtf8().constData(), 1);
  {
    // No path is scripted here: the board itself finds the log in the events folder. The block
    // lets the board and the view go before the variable is removed.
    TestBoard board;
    ASSERT_NE(board.handle(), nullptr);
    QEventView view(log("none.csv"), nullptr);
    EventViewProbe p(view);
    EXPECT_EQ(QEventView::currentLogPath(), httpd + "events/20260101.csv");
    view.onUpdate();
    EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"1", "9"}}));
    EXPECT_EQ(p.infoModel()->rowCount(), 1);
  }
  unsetenv("ORLIVEX_HTTPD_DIR");
}

// Our own event writer quotes a field with a comma: the detail stays in its column.
TEST_F(EventViewTest, QuotedFieldsKeepTheirCommasQuotesAndLineBreaks) {
  // Two lines end in \r\n and the last record in \n; a carriage return left over would show in
  // "Detail" and "n/a". In the last record the doubled quotes stand for one, the line break
  // belongs to the field, and the final comma makes an eighth field, which has no column.
  writeLog(log("q.csv"),
           "Time,Code,SubCode,Name,Title,Text,Detail\r\n"
           "2026-01-01 10:00:00,7,9,StillFrames,Still,\"Still frames detected, 150 frames\",n/a\r\n"
           "2026-01-01 10:00:01,8,9,Quote,\"say \"\"hi\"\"\",\"two\nlines\",,\n");
  QEventView view(log("q.csv"), nullptr);
  EventViewProbe p(view);
  EXPECT_EQ(headers(p.allModel()), QStringList({"Time", "Code", "SubCode", "Name", "Title", "Text", "Detail"}));
  EXPECT_EQ(cells(p.allModel()),
            QList<QStringList>({{"2026-01-01 10:00:00", "7", "9", "StillFrames", "Still",
                                 "Still frames detected, 150 frames", "n/a"},
                                {"2026-01-01 10:00:01", "8", "9", "Quote", "say \"hi\"", "two\nlines", ""}}));
}

// A poll reads what was appended since the last one: a record still being written waits
// for its end; a log replaced by another with the same path is read anew.
TEST_F(EventViewTest, APollReadsOnlyWhatWasAppended) {
  TestBoard board;
  writeLog(log("grow.csv"), "Time,SubCode,Text\n1,0,a\n");
  answerPath(log("grow.csv"));
  QEventView view(log("grow.csv"), nullptr);
  EventViewProbe p(view);
  QStandardItem* first = p.allModel()->item(0, 0);
  // The quote is still open and the line has no end, so the poll must not make a row of it yet,
  // nor lose these characters: the next poll joins them with the rest to "b, half done".
  appendLog(log("grow.csv"), "2,5,\"b, half");
  view.onUpdate();
  EXPECT_EQ(p.allModel()->rowCount(), 1);
  appendLog(log("grow.csv"), " done\"\n3,0,c\n");
  view.onUpdate();
  EXPECT_EQ(p.allModel()->item(0, 0), first);  // appended, not rebuilt
  EXPECT_EQ(cells(p.allModel()), QList<QStringList>({{"1", "0", "a"}, {"2", "5", "b, half done"}, {"3", "0", "c"}}));
  EXPECT_EQ(cells(p.infoModel()), QList<QStringList>({{"2", "5", "b, half done"}}));
  view.onUpdate();  // nothing new
  EXPECT_EQ(p.allModel()->rowCount(), 3);

  // Replaced (renamed over) by a longer log of other rows under the same header.
  const QString other = log("other.csv");
  writeLog(other, "Time,SubCode,Text\n7,6,x\n8,0,y\n9,0,z\n10,0,w\n");
  // rename() puts the other file in place under the old name. The path in the board's answer stays
  // the same, so the view cannot tell a new log by the path alone.
  ASSERT_EQ(::rename(other.toUtf8().constData(), log("grow.csv").toUtf8().constData()), 0);
  view.onUpdate();
  EXPECT_EQ(cells(p.allModel()),
            QList<QStringList>({{"7", "6", "x"}, {"8", "0", "y"}, {"9", "0", "z"}, {"10", "0", "w"}}));
}

TEST_F(EventViewTest, LayoutOfTheTopRowAndTables) {
  writeLog(log("x.csv"), "Time\n1\n");
  QEventView view(log("x.csv"), nullptr);
  EventViewProbe p(view);
  QResizeEvent e(view.size(), QSize());
  QCoreApplication::sendEvent(&view, &e);
  // One row, left to right without overlap, each control wide enough for its text.
  const QList<QWidget*> row = {p.showInfo(), p.autoScroll(), p.autoLoad(), p.logList(), p.sensitivity(),
                               p.showLogs()};
  for (int i = 0; i < row.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(row[i]->geometry().top(), 2);
    EXPECT_EQ(row[i]->geometry().height(), 24);
    EXPECT_GE(row[i]->width(), row[i]->sizeHint().width());
    if (i > 0) {
      // QRect::right() is the last pixel inside the control, so a left edge beyond it means no
      // overlap.
      EXPECT_GT(row[i]->geometry().left(), row[i - 1]->geometry().right());
    }
  }
  EXPECT_EQ(p.showInfo()->geometry().left(), 2);
  // right() is left + width - 1. The last pixel 1077 leaves two of the 1080 free, the same margin
  // as on the left.
  EXPECT_EQ(p.showLogs()->geometry().right(), 1080 - 3);
  for (QCheckBox* box : {p.showInfo(), p.autoScroll(), p.autoLoad()})
    EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(box->text()) + 20) << box->text().toStdString();
  // The tables share one place because the Show info box swaps them; 28 + 772 fills the view's
  // height of 800.
  EXPECT_EQ(p.allTable()->geometry(), QRect(0, 28, 1080, 772));
  EXPECT_EQ(p.infoTable()->geometry(), p.allTable()->geometry());
}

}  // namespace

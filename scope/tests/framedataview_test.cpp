/*
 * Drives the 32 by 32 word grid and its headers directly, without the panel around them, and reads
 * back texts, colours, labels and sizes. A test hands setData a full grid of words; each cell
 * compares its new word with the one it held, so the colour seen depends on the order of the
 * calls. Word names and background stripes come from setPixelData, line numbers from the
 * g_vidSignal globals together with setStartLine.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "drawhelpers.h"
#include "framedatalogic.h"
#include "framedataview.h"
#include "scopetestsupport.h"
#include "signalgeometry.h"

using namespace orlivex::framedata;

namespace {

// The signal geometry lives in globals that outlast a test, so it is cleared on both sides:
// before, against leftovers of other tests, and after, so that the row numbers of a later test
// don't shift.
class FrameDataGrid : public scopetest::ScopeTest {
 protected:
  void SetUp() override {
    ScopeTest::SetUp();
    g_vidSignalLineOffset = 0;
    g_vidSignalIOffset = 0;
    g_vidSignalInterlaced = false;
  }
  void TearDown() override {
    g_vidSignalLineOffset = 0;
    g_vidSignalIOffset = 0;
    g_vidSignalInterlaced = false;
    ScopeTest::TearDown();
  }
};

// setData takes a bare pointer without a length, so the vector has to hold a word for every cell.
std::vector<ushort> words(ushort fill) {
  return std::vector<ushort>(kGridCells, fill);
}

TEST_F(FrameDataGrid, ChangedWordsAreRedUnchangedReturnToBaseAndZeroIsDim) {
  QFrameDataView view(nullptr);
  auto w = words(0);
  w[5] = 0x40;
  // The first call only sets the value to compare with. The second one changes cell 5 from 0x40 to
  // 0x41, which turns it red and reads 65 in decimal.
  view.setData(w.data(), true);
  w[5] = 0x41;
  view.setData(w.data(), true);
  QFrameData* cell = view.cells()[5];
  EXPECT_EQ(cell->m_textColour, QColor(255, 0, 0));
  EXPECT_EQ(cell->m_hexText, "0x0041");
  EXPECT_EQ(cell->m_decText, "0065");
  EXPECT_EQ(view.cells()[6]->m_textColour, DiscoverColor(255, false));  // never changed

  // The same words again count as unchanged, so the red goes after one refresh.
  view.setData(w.data(), false);
  EXPECT_EQ(cell->m_textColour, DiscoverColor(255, false));
  EXPECT_FALSE(view.isHex());

  // A word that changes to zero gets the dim 128 shade and not red. Cell 6, zero from the start,
  // kept the 255 shade above.
  w[5] = 0;
  view.setData(w.data(), true);
  EXPECT_EQ(cell->m_textColour, DiscoverColor(128, false));
  EXPECT_EQ(cell->m_hexText, "0x0000");
  EXPECT_EQ(cell->m_decText, "0000");
}

TEST_F(FrameDataGrid, CellsRunRowByRow) {
  QFrameDataView view(nullptr);
  ASSERT_EQ(view.cells().size(), kGridCells);
  std::vector<ushort> w(kGridCells);
  // Each word holds its own index, so cell 33 has to be row 33 / 32 = 1, column 33 % 32 = 1 and
  // value 33.
  for (int i = 0; i < kGridCells; ++i) w[i] = static_cast<ushort>(i);
  view.setData(w.data(), true);
  const QFrameData* c = view.cells()[33];
  EXPECT_EQ(c->m_row, 1);
  EXPECT_EQ(c->m_column, 1);
  EXPECT_EQ(c->m_value, 33);
}

TEST_F(FrameDataGrid, FoundWordsAreMarkedUntilTheNextRefresh) {
  QFrameDataView view(nullptr);
  auto w = words(7);
  view.setData(w.data(), true);
  // The mark starts at cell 2 * 32 + 30 = 94. Without the cut at the row's end it would spill into
  // cells 96 to 98 of row 3.
  view.SetFoundData(2, 30, 5);  // runs past the row's end: only 30 and 31
  const QColor found(100, 160, 245);
  EXPECT_EQ(view.cells()[2 * 32 + 30]->m_textColour, found);
  EXPECT_EQ(view.cells()[2 * 32 + 31]->m_textColour, found);
  EXPECT_NE(view.cells()[3 * 32 + 0]->m_textColour, found);
  EXPECT_NE(view.cells()[2 * 32 + 29]->m_textColour, found);
  view.SetFoundData(40, 0, 3);  // outside the grid: nothing
  // The words are the same as before, so this refresh alone has to take the mark away.
  view.setData(w.data(), true);
  EXPECT_EQ(view.cells()[2 * 32 + 30]->m_textColour, DiscoverColor(255, false));
}

TEST_F(FrameDataGrid, NamesAndBandsPerLayoutAndWordCount) {
  const struct {
    uint wpp, layout;
    QStringList headerFirst;  // the first labels of the column header
    // Cells in one background stripe. With 4, cells 0 to 3 are black, 4 to 7 grey, and cell 8 is
    // black again.
    int band;
  } cases[] = {
      {2, 1, {"Cb-U", "Y0", "Cr-V", "Y1", "Cb-U"}, 4},
      {3, 4, {"B", "G", "R", "B"}, 3},
      {4, 4, {"R", "G", "B", "A", "R"}, 4},
      {2, kAncLayout, {"0", "1", "2", "3", "0"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wpp << " words, layout " << c.layout);
    QFrameDataView view(nullptr);
    QFrameDataHeader header(Qt::Horizontal, nullptr);
    // Names are looked up anew only when the word count changes. Going through 0 words forces that
    // for the two-word cases, which otherwise match the starting count and would keep the old
    // names.
    view.setPixelData(0, 0);  // forget the start-up names
    header.setPixelData(0, 0);
    view.setPixelData(c.wpp, c.layout);
    header.setPixelData(c.wpp, c.layout);
    const QStringList labels = header.labels();
    ASSERT_EQ(labels.size(), 32);
    EXPECT_EQ(labels.mid(0, c.headerFirst.size()), c.headerFirst);
    const QList<QColor> bg = view.cellBackgrounds();
    EXPECT_EQ(bg[0], QColor(Qt::black));
    EXPECT_EQ(bg[c.band - 1], QColor(Qt::black));
    EXPECT_EQ(bg[c.band], QColor(50, 50, 50));
    EXPECT_EQ(bg[2 * c.band], QColor(Qt::black));
  }
}

TEST_F(FrameDataGrid, HeaderAndViewDifferForLayoutFourWithThreeWords) {
  QFrameDataView view(nullptr);
  QFrameDataHeader header(Qt::Horizontal, nullptr);
  view.setPixelData(3, 4);
  header.setPixelData(3, 4);
  EXPECT_EQ(header.m_names, QStringList({"B", "G", "R"}));
  EXPECT_EQ(view.names(), QStringList({"R", "G", "B"}));
  // With two words the header still names B G R; the view has no names and bands of one pixel.
  view.setPixelData(2, 4);
  header.setPixelData(2, 4);
  EXPECT_EQ(header.m_names, QStringList({"B", "G", "R"}));
  EXPECT_TRUE(view.names().isEmpty());
  EXPECT_EQ(view.cellBackgrounds()[2], QColor(50, 50, 50));
}

TEST_F(FrameDataGrid, LayoutChangeWithoutWordCountChangeKeepsTheNames) {
  QFrameDataView view(nullptr);
  QFrameDataHeader header(Qt::Horizontal, nullptr);
  // Both start with two words of layout 1.
  view.setPixelData(2, 2);
  header.setPixelData(2, 2);
  // Layout 2 on its own would put Cr-V first, but the count stays at two words, so the names of
  // layout 1 remain.
  EXPECT_EQ(header.m_names, QStringList({"Cb-U", "Y0", "Cr-V", "Y1"}));
  EXPECT_EQ(view.names(), QStringList({"Cb-U", "Y0", "Cr-V", "Y1"}));
}

TEST_F(FrameDataGrid, ColumnHeaderWithoutNamesCountsFromTheStart) {
  QFrameDataHeader header(Qt::Horizontal, nullptr);
  // No names belong to this pair, so the labels fall back to plain numbers from the start value.
  header.setPixelData(5, 99);
  header.setStart(100);
  header.setCount(3);
  EXPECT_EQ(header.labels(), QStringList({"100", "101", "102"}));
  header.setPixelStart(640);
  EXPECT_EQ(header.cornerText(), "640 px");
}

TEST_F(FrameDataGrid, AncillaryModeLabelsWordOffsetsAndDropsTheCorner) {
  QFrameDataView view(nullptr);
  QFrameDataHeader* rows = view.rowHeader();
  // A start of 700 is set first to show that ancillary mode ignores it: row n is labelled n * 32,
  // up to 31 * 32 = 992.
  rows->setStart(700);
  rows->setAncillary(true);
  const QStringList labels = rows->labels();
  ASSERT_EQ(labels.size(), 32);
  EXPECT_EQ(labels.mid(0, 3), QStringList({"0", "32", "64"}));
  EXPECT_EQ(labels.last(), "992");

  QFrameDataHeader header(Qt::Horizontal, nullptr);
  header.setPixelStart(12);
  header.setAncillary(true);
  EXPECT_TRUE(header.cornerText().isEmpty());
}

TEST_F(FrameDataGrid, RowHeaderNumbersTheLinesOfTheSignal) {
  QFrameDataView view(nullptr);
  QFrameDataHeader* rows = view.rowHeader();
  rows->setFrameSize(1920, 1080);
  g_vidSignalLineOffset = 1;
  g_vidSignalIOffset = 564;
  g_vidSignalInterlaced = true;
  view.setStartLine(1);
  EXPECT_EQ(rows->labels().mid(0, 4), QStringList({"1", "564", "2", "565"}));
  g_vidSignalInterlaced = false;
  view.setStartLine(10);
  EXPECT_EQ(rows->labels().mid(0, 3), QStringList({"10", "11", "12"}));
}

TEST_F(FrameDataGrid, GeometryFollowsTheCellRectangle) {
  QFrameDataView view(nullptr);
  const QRect cell = view.textRect();
  EXPECT_EQ(cell.top(), 0);
  EXPECT_GT(cell.width(), 6);
  // The added cell.right() is the room for the row header, which takes one cell's width at the
  // left.
  EXPECT_EQ(view.width(), 32 * cell.width() + cell.right());
  EXPECT_EQ(view.height(), 32 * cell.height() - 1);
  EXPECT_EQ(view.rowHeader()->geometry(), QRect(0, 0, cell.width(), view.height()));
}

TEST_F(FrameDataGrid, PaintsWithAndWithoutCells) {
  QFrameDataView view(nullptr);
  QFrameDataHeader header(Qt::Horizontal, nullptr);
  header.setItemRect(view.textRect());
  header.resize(view.width(), view.textRect().height());
  auto w = words(0x3FF);
  view.setData(w.data(), true);
  QImage image(view.size(), QImage::Format_ARGB32);
  view.render(&image);
  header.render(&image);
  // closing() empties the cell list, so the later setData and render have to cope with a grid that
  // has no cells.
  view.closing();
  EXPECT_TRUE(view.cells().isEmpty());
  view.setData(w.data(), true);  // no cells: nothing to fill
  view.render(&image);
}

}  // namespace

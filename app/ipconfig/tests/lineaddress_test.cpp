/*
 * Checks the four-octet address editor: what setAddress puts in its octets, how keys edit them and
 * move the focus, and when it reports that the focus has left. The fixture puts the editor in a
 * window with a plain line edit behind it. Tests that send keys or clicks first make the window
 * active, since focus does not move otherwise, then set an address, place the cursor and type.
 * Events are run after each key, because the editor finishes some of its moves in queued calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "ipconfigtest.h"
#include "lineaddress.h"

namespace {

using ipconfigtest::settle;

// An editor in a window, with a line edit after it to take the focus when it leaves.
class LineAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipconfigtest::ensureQtApp();
    // The window is the parent of both widgets and deletes them, so the two raw pointers are good
    // for as long as it lives.
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_editor = new QLineAddress(m_window.get());
    m_outside = new QLineEdit(m_window.get());
    layout->addWidget(m_editor);
    layout->addWidget(m_outside);
  }

  void show() { ASSERT_TRUE(ipconfigtest::showActive(m_window.get())); }
  QLineEdit* octet(int i) const { return m_editor->lineEdit(i); }
  int focusedOctet() const {
    for (int i = 0; i < 4; ++i)
      if (octet(i)->hasFocus()) return i;
    // -1 covers focus outside the octets: on the other line edit, on the window or nowhere.
    return -1;
  }
  // Gives octet i the focus with the cursor at position.
  void place(int i, int position) {
    octet(i)->setFocus(Qt::OtherFocusReason);
    // Getting the focus selects the whole octet. Events run first, so that this selection is over
    // before it is removed and the cursor set.
    settle();
    octet(i)->deselect();
    octet(i)->setCursorPosition(position);
  }
  // Each key goes to the widget that has the focus, as typing does.
  void type(const std::vector<Qt::Key>& keys) {
    for (Qt::Key key : keys) {
      // The focus widget is looked up anew for each key, so the digits after an automatic advance
      // land in the next octet.
      QTest::keyClick(QApplication::focusWidget(), key);
      settle();
    }
  }

  std::unique_ptr<QWidget> m_window;
  QLineAddress* m_editor = nullptr;
  QLineEdit* m_outside = nullptr;
};

TEST_F(LineAddressTest, SetAddressFillsOctetsFromTheLeft) {
  struct Case {
    QLineAddress::ipRangeType range;
    const char* before;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {QLineAddress::ipRangeAny, "9.9.9.9", "", "0.0.0.0"},
      {QLineAddress::ipRangeMulticast, "9.9.9.9", "", "239.0.0.0"},
      {QLineAddress::ipRangeAny, "1.2.3.4", "10.20.30", "10.20.30.4"},
      {QLineAddress::ipRangeAny, "1.2.3.4", "5.6.7.8.9", "5.6.7.8"},
      {QLineAddress::ipRangeAny, "1.2.3.4", "7..8.9", "7..8.9"},
      // Written as given: the validators act on typing only.
      {QLineAddress::ipRangeAny, "1.2.3.4", "300.abc.1.1", "300.abc.1.1"},
  };
  EXPECT_EQ(m_editor->address(), QStringLiteral("0.0.0.0")) << "a new editor: no host's real address";
  for (const Case& c : cases) {
    // The range is put back first, so that the address before the test does not depend on the
    // previous case's range.
    m_editor->setIpRange(QLineAddress::ipRangeAny);
    m_editor->setAddress(QString::fromLatin1(c.before));
    m_editor->setIpRange(c.range);
    EXPECT_EQ(m_editor->address(), QString::fromLatin1(c.before)) << "the range alone changes nothing";
    m_editor->setAddress(QString::fromLatin1(c.text));
    EXPECT_EQ(m_editor->address(), QString::fromLatin1(c.shown)) << c.text;
  }
}

TEST_F(LineAddressTest, KeysMoveBetweenOctetsAsAnAddressFieldDoes) {
  struct Case {
    const char* name;
    const char* start;  // the address before the keys
    int octet;          // the octet with the focus
    int cursor;         // its cursor position
    std::vector<Qt::Key> keys;
    const char* address;
    int focus;          // the octet with the focus afterwards
  };
  // An empty part in the start address is an empty octet, so ".0.0.0" has its first octet ready
  // for typing. The last octet has no successor and octet 0 no predecessor, so there the focus
  // stays.
  const Case cases[] = {
      {"1, 9, 2 advance after the third digit", ".0.0.0", 0, 0, {Qt::Key_1, Qt::Key_9, Qt::Key_2}, "192.0.0.0", 1},
      {"two digits stay", ".0.0.0", 0, 0, {Qt::Key_1, Qt::Key_9}, "19.0.0.0", 0},
      {"0 in an empty octet", "1..0.0", 1, 0, {Qt::Key_0}, "1.0.0.0", 2},
      {"0 in an empty last octet", "1.0.0.", 3, 0, {Qt::Key_0}, "1.0.0.0", 3},
      {"full stop in an empty octet", "1..0.0", 1, 0, {Qt::Key_Period}, "1.0.0.0", 2},
      {"comma after digits", "1.25.0.0", 1, 2, {Qt::Key_Comma}, "1.25.0.0", 2},
      {"full stop in the last octet only fills", "1.0.0.", 3, 0, {Qt::Key_Period}, "1.0.0.0", 3},
      {"Backspace at the start of octet 2", "1.2.3.4", 2, 0, {Qt::Key_Backspace}, "1.2.3.4", 1},
      {"Backspace at the start of octet 0", "1.2.3.4", 0, 0, {Qt::Key_Backspace}, "1.2.3.4", 0},
      {"Backspace inside an octet deletes", "1.25.3.4", 1, 2, {Qt::Key_Backspace}, "1.2.3.4", 1},
      {"Left at the start", "1.2.3.4", 1, 0, {Qt::Key_Left}, "1.2.3.4", 0},
      {"Left inside", "1.25.3.4", 1, 2, {Qt::Key_Left}, "1.25.3.4", 1},
      {"Right at the end", "1.25.3.4", 1, 2, {Qt::Key_Right}, "1.25.3.4", 2},
      {"Right inside", "1.25.3.4", 1, 1, {Qt::Key_Right}, "1.25.3.4", 1},
      {"Right at the end of the last octet", "1.2.3.4", 3, 1, {Qt::Key_Right}, "1.2.3.4", 3},
  };
  show();
  for (const Case& c : cases) {
    m_editor->setAddress(QString::fromLatin1(c.start));
    place(c.octet, c.cursor);
    type(c.keys);
    EXPECT_EQ(m_editor->address(), QString::fromLatin1(c.address)) << c.name;
    EXPECT_EQ(focusedOctet(), c.focus) << c.name;
    // The whole octet is selected when a key has moved the focus. Where it stayed, the cursor is
    // inside the text and no selection is expected.
    if (c.focus != c.octet) {
      QLineEdit* now = octet(c.focus);
      EXPECT_EQ(now->selectedText(), now->text()) << c.name << ": the whole octet selected";
    }
  }
}

TEST_F(LineAddressTest, AMoveBackLeavesTheCursorAtTheStartWithAllSelected) {
  show();
  m_editor->setAddress(QStringLiteral("1.22.3.4"));
  place(2, 0);
  type({Qt::Key_Backspace});
  ASSERT_EQ(focusedOctet(), 1);
  // Selected from the end to the start, so that a further Backspace or Left finds the cursor at 0.
  EXPECT_EQ(octet(1)->cursorPosition(), 0);
  EXPECT_EQ(octet(1)->selectedText(), QStringLiteral("22"));
  // Typing replaces the selected octet.
  type({Qt::Key_7});
  EXPECT_EQ(m_editor->address(), QStringLiteral("1.7.3.4"));
}

TEST_F(LineAddressTest, ReturnFillsAnEmptyOctetAndGivesTheFocusToTheParent) {
  show();
  m_editor->setAddress(QStringLiteral("1..3.4"));
  place(1, 0);
  type({Qt::Key_Return});
  // The empty octet gets its 0 before the focus goes to the window.
  EXPECT_EQ(m_editor->address(), QStringLiteral("1.0.3.4"));
  EXPECT_TRUE(m_window->hasFocus());
}

TEST_F(LineAddressTest, AClickSelectsTheWholeOctet) {
  show();
  m_editor->setAddress(QStringLiteral("10.20.255.40"));
  // The click lands near the left edge, where a plain line edit would just place the cursor.
  QTest::mouseClick(octet(2), Qt::LeftButton, Qt::NoModifier, QPoint(2, octet(2)->height() / 2));
  settle();
  EXPECT_TRUE(octet(2)->hasFocus());
  EXPECT_EQ(octet(2)->selectedText(), QStringLiteral("255"));
}

TEST_F(LineAddressTest, ProcessReturnOnlyWhenTheFocusLeavesTheEditor) {
  show();
  // The spy has to exist before the focus moves, since it counts only signals sent after it was
  // attached.
  QSignalSpy left(m_editor, SIGNAL(processReturn()));
  place(1, 0);
  type({Qt::Key_Tab});
  EXPECT_EQ(focusedOctet(), 2);
  EXPECT_EQ(left.count(), 0) << "moving between octets";
  // Octet 3 is the last one, so Tab from here leaves the editor for the line edit behind it.
  place(3, 0);
  type({Qt::Key_Tab});
  EXPECT_TRUE(m_outside->hasFocus());
  EXPECT_EQ(left.count(), 1);
}

TEST_F(LineAddressTest, OnlyTheNumbers0To255WithoutLeadingZerosCanBeTyped) {
  struct Case {
    const char* keys;
    const char* octet;
  };
  // "256" stops at "25", as 256 is above 255. In "01" the 0 is taken and the 1 refused, because it
  // would make a leading zero. The minus sign and the letter are refused, and the digits beside
  // them stay.
  const Case cases[] = {{"256", "25"}, {"01", "0"}, {"-1", "1"}, {"255", "255"}, {"0", "0"}, {"1a", "1"}};
  show();
  for (const Case& c : cases) {
    m_editor->setAddress(QStringLiteral("1..3.4"));
    place(1, 0);
    // Every key to octet 1, whichever octet the editor moved on to.
    for (const char* k = c.keys; *k; ++k) {
      // The key goes to octet 1 directly, not to the focus widget: after "0" the editor moves on,
      // and the next key would otherwise test octet 2.
      QTest::keyClick(octet(1), *k);
      settle();
    }
    EXPECT_EQ(octet(1)->text(), QString::fromLatin1(c.octet)) << c.keys;
  }
}

TEST_F(LineAddressTest, AnEmptiedOctetGivesAnEmptyPart) {
  show();
  m_editor->setAddress(QStringLiteral("10.20.30.40"));
  place(1, 0);
  octet(1)->selectAll();
  type({Qt::Key_Delete});
  // Deleting the text does not put a 0 in its place, so the address has two full stops in a row.
  EXPECT_EQ(m_editor->address(), QStringLiteral("10..30.40"));
}

TEST_F(LineAddressTest, AWhiteFrameAndOneFontForTheOctets) {
  EXPECT_TRUE(m_editor->styleSheet().contains(QStringLiteral("background-color:rgba(255,255,255,255);")));
  QFont font(QStringLiteral("Monospace"), 17);
  m_editor->setFont(font);
  // The font has to reach each octet, not just the frame around them.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(octet(i)->font().pointSize(), 17);
  EXPECT_EQ(m_editor->font().pointSize(), 17);
}

}  // namespace

/*
 * Drives QShaderConfig through its own controls and checks the records that reach the board's test
 * log. The fixture creates a board and empties the log before each test; sent() then picks the
 * shader records out of the log. The log grows until it is cleared, so tests that count records
 * clear it just before the step they examine. File and message dialogs are answered by a script,
 * whose answer has to be queued before the click that opens the dialog.
 */
#include "shaderconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "boardtest.h"
#include "hwboard_testing.h"
#include "panelbuttons.h"
#include "qtestapp.h"
#include "settingsstore.h"

namespace {

using orlivex::test::DialogScript;

const uint32_t kShader = 64018;
// In force by default: a new window sends it with "Off", and it goes away once the box is
// unchecked.
const uint32_t kFullRange = 0x08000000;
const uint32_t kInvert = 0x10000000;

class ShaderConfigTest : public orlivex::test::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    m_board = std::make_unique<orlivex::test::TestBoard>();
    // Cleared last, so that nothing logged while the board was created counts as sent by a test.
    hwbTestLogClear();
  }
  void TearDown() override {
    m_board.reset();
    QtTest::TearDown();
  }
  std::vector<HWB_LOGENTRY> sent() const { return orlivex::test::loggedRecords(15, kShader); }
  // Picks a mode by its visible label. A missing label gives -1 and fails the assertion, but that
  // leaves just this helper; the calling test carries on in the old mode.
  static void choose(QShaderConfig& w, const QString& label) {
    const int i = w.modeCombo()->findText(label);
    ASSERT_GE(i, 0) << label.toStdString();
    w.modeCombo()->setCurrentIndex(i);
  }
  std::unique_ptr<orlivex::test::TestBoard> m_board;
};

TEST_F(ShaderConfigTest, ModesSendTheirRecords) {
  // One mode with the controls set beforehand and the record expected; the fields from position on
  // are compared one by one with the MEDIACMD of the same meaning.
  struct Case {
    const char* name;
    std::function<void(QShaderConfig&)> setUp;  // before the mode is chosen
    const char* mode;
    uint32_t position, start, end;
    int32_t speed;
    uint32_t video, audio, info, flags;
  };
  // Expected in the unsigned fields a mode does not fill; the signed speed holds 0x7FFFFFFF
  // instead.
  const uint32_t none = 0xFFFFFFFF;
  // Slider values travel as thousandths, so High Luma 0.82 is 820. Clipping packs two of them into
  // start, 820 in the upper 16 bits and 62 in the lower, and puts its colour #00FF80 with full
  // alpha into speed. Luma Key sends the same 820 and 62 separately, in start and end.
  const Case kCases[] = {
      {"off", nullptr, "Off", 0, none, none, 0x7FFFFFFF, none, none, none, 0x10040 | kFullRange},
      {"off without full range", [](QShaderConfig& w) { w.fullRangeBox()->setChecked(false); }, "Off", 0, none,
       none, 0x7FFFFFFF, none, none, none, 0x10040},
      {"clipping untouched", nullptr, "Clipping", 7, 820u << 16 | 62, none, static_cast<int32_t>(0xFF00FF80), none,
       none, none, 0x10150 | kFullRange},
      {"zebra luma", nullptr, "Zebra Luma", 5, 1070, none, 0x7FFFFFFF, none, none, none, 0x10140 | kFullRange},
      {"zebra chroma", nullptr, "Zebra Chroma", 6, 970, none, 0x7FFFFFFF, none, none, none, 0x10140 | kFullRange},
      {"calibrate interlaced",
       [](QShaderConfig& w) {
         w.interlacedBox()->setChecked(true);
         // Warmth 0.25 comes back as 250 in videoMask, and the interlaced box as 1 in infoMask.
         w.range(QShaderConfig::RowWarmth)->m_slider->setValueF(0.25f);
       },
       "Calibrate", 13, 1000, 1000, 1000, 250, 500, 1, 0x10570 | kFullRange},
      {"flip flop", [](QShaderConfig& w) { w.flopBox()->setChecked(true); }, "Flip Flop", 16, 2, none, 0x7FFFFFFF,
       none, none, none, 0x10140 | kFullRange},
      {"despill basic", nullptr, "Chroma Key Despill", 23, 0xFF00B140, 0, 0x7FFFFFFF, none, none, none,
       0x12540 | kFullRange},
      {"despill primatte", [](QShaderConfig& w) { w.primatteButton()->setChecked(true); }, "Chroma Key Despill", 23,
       0xFF00B140, 1, 0x7FFFFFFF, none, none, none, 0x12540 | kFullRange},
      {"despill ultimatte", [](QShaderConfig& w) { w.ultimatteButton()->setChecked(true); }, "Chroma Key Despill",
       23, 0xFF00B140, 2, 0x7FFFFFFF, none, none, none, 0x12540 | kFullRange},
      {"despill mask", [](QShaderConfig& w) { w.maskButton()->setChecked(true); }, "Chroma Key Despill", 23,
       0xFF00B140, 3, 0x7FFFFFFF, none, none, none, 0x12540 | kFullRange},
      {"simple key", nullptr, "Chroma Key Simple", 22, 0xFF00B140, 500, 500, 500, none, none, 0x12550 | kFullRange},
      {"luma key", nullptr, "Luma Key", 19, 820, 62, 500, none, none, none, 0x12550 | kFullRange},
      {"opacity", nullptr, "Opacity", 18, 500, none, 0x7FFFFFFF, none, none, none, 0x12140 | kFullRange},
      {"edge difference", nullptr, "Edge Difference", 9, none, none, 0x7FFFFFFF, none, none, none,
       0x10040 | kFullRange},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new window per case, because setUp leaves boxes, buttons and sliders changed.
    QShaderConfig w(nullptr);
    choose(w, "Focus Assist");  // so that every case changes the mode
    if (c.setUp) c.setUp(w);
    // Drops whatever Focus Assist and setUp sent, so that the one record counted below belongs to
    // the mode under test.
    hwbTestLogClear();
    choose(w, c.mode);
    const auto records = sent();
    ASSERT_EQ(records.size(), 1u);
    const MEDIACMD& r = records[0].sent;
    EXPECT_EQ(r.cmdalt, kShader);
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.speed, c.speed);
    EXPECT_EQ(r.videoMask, c.video);
    EXPECT_EQ(r.audioMask, c.audio);
    EXPECT_EQ(r.infoMask, c.info);
    EXPECT_EQ(r.flags, c.flags);
  }
}

TEST_F(ShaderConfigTest, NothingIsSentUntilTheUserActs) {
  QShaderConfig w(nullptr);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Monitor Settings"));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w.size(), QSize(420, 580));
  EXPECT_EQ(w.modeCombo()->count(), 19);

  // The mode reads as Off before any choice.
  w.fullRangeBox()->click();
  // The click unchecks the box, so the record is that of "Off" without the full range bit: 0x10040
  // alone.
  const auto records = sent();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sent.position, 0u);
  EXPECT_EQ(records[0].sent.flags, 0x10040u);
}

// The log is not cleared here; back() is the newest record, the one from the latest click or
// choice.
TEST_F(ShaderConfigTest, InvertStaysInForceWhereItIsDisabled) {
  QShaderConfig w(nullptr);
  choose(w, "Opacity");
  w.invertBox()->click();
  EXPECT_EQ(sent().back().sent.flags, 0x12140 | kFullRange | kInvert);
  // Zebra Luma disables the box but leaves it checked, and the bit still goes out: 0x10140 with
  // both high bits gives 0x18010140.
  choose(w, "Zebra Luma");
  EXPECT_FALSE(w.invertBox()->isEnabled());
  EXPECT_EQ(sent().back().sent.flags, 0x10140 | kFullRange | kInvert);
}

TEST_F(ShaderConfigTest, EachModeEnablesItsControls) {
  QShaderConfig w(nullptr);
  using R = QShaderConfig;
  // Lists the enabled controls in a fixed order: colour, path, rows, then buttons. The lists in
  // kModes must follow that order, since the comparison is by position.
  auto enabled = [&w] {
    QStringList on;
    if (w.colorButton()->isEnabled()) on << "colour";
    if (w.browseButton()->isEnabled() && w.pathField()->isEnabled()) on << "path";
    // The last word of a caption is its value, so "High Luma (0.82)" is listed as "High Luma".
    for (int i = 0; i < R::RowCount; ++i)
      if (w.range(static_cast<R::Row>(i))->isEnabled()) on << w.caption(static_cast<R::Row>(i))->text().section(' ', 0, -2);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             w.interlacedBox(), w.invertBox(), w.flipBox(), w.flopBox(), w.basicButton(), w.primatteButton(),
             w.ultimatteButton(), w.maskButton()})
      if (b->isEnabled()) on << b->text();
    return on;
  };
  EXPECT_TRUE(enabled().isEmpty());
  // Checked by itself, because the lambda leaves this box out.
  EXPECT_TRUE(w.fullRangeBox()->isEnabled());
  const struct {
    const char* mode;
    QStringList on;
  } kModes[] = {
      {"Zebra Luma", {"Luma"}},
      {"Zebra Chroma", {"Chroma"}},
      {"Clipping", {"colour", "High Luma", "Low Luma"}},
      {"Focus Assist", {"colour"}},
      {"Calibrate", {"Brightness", "Contrast", "Saturation", "Warmth", "Gamma", "Interlaced"}},
      {"Flip Flop", {"Flip", "Flop"}},
      {"Opacity", {"path", "Opacity", "Invert"}},
      {"Luma Key", {"path", "High Luma", "Low Luma", "Smoothing", "Invert"}},
      {"Green Screen Key", {"path", "Invert"}},
      {"Chroma Key Simple", {"colour", "path", "Invert"}},
      {"Chroma Key Despill", {"colour", "path", "Invert", "Basic", "Primatte", "Ultimatte", "Mask"}},
      {"False Colour", {}},
      {"Show Alpha", {}},
  };
  // One window passes through the modes in turn, so a mode must also disable what the one before
  // it enabled, such as Flip and Flop on the way to Opacity.
  for (const auto& m : kModes) {
    choose(w, m.mode);
    EXPECT_EQ(enabled(), m.on) << m.mode;
  }
  // The colour button shows the colour of its mode.
  choose(w, "Focus Assist");
  // The colour belongs to the mode: going on to Clipping shows another one, the same #00FF80 that
  // its record carries.
  EXPECT_EQ(w.colorButton()->m_color, QColor("#0000FF"));
  choose(w, "Clipping");
  EXPECT_EQ(w.colorButton()->m_color, QColor("#00FF80"));
}

TEST_F(ShaderConfigTest, BrowsedPathArrivesAsUtf8AndIsRemembered) {
  QShaderConfig w(nullptr);
  choose(w, "Green Screen Key");
  hwbTestLogClear();
  // The umbrella has no Latin-1 code, so just a conversion to a Unicode encoding brings this path
  // through whole.
  const QString path = QStringLiteral("/keys/mätte ☂.png");
  m_dialogs.acceptFile(path);
  // With a second argument recentPath stores the path, with one it reads it back. The stored
  // "/keys" is where the dialog is expected to open.
  recentPath("shaderpath", "/keys");
  w.browseButton()->click();

  const auto request = m_dialogs.requests(DialogScript::Request::File);
  ASSERT_EQ(request.size(), 1);
  EXPECT_EQ(request[0].directory, QStringLiteral("/keys"));
  EXPECT_EQ(request[0].filter, QStringLiteral("All Files (*.*)"));
  EXPECT_EQ(recentPath("shaderpath"), path);
  EXPECT_EQ(w.pathField()->text(), path);
  const auto records = sent();
  ASSERT_EQ(records.size(), 1u);
  const MEDIACMD& r = records[0].sent;
  const QByteArray utf8 = path.toUtf8();
  // The data area is read up to its first zero, so this also checks that the path is terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data)), utf8.toStdString());
  EXPECT_EQ(r.flags, 0x12040 | kFullRange);
}

TEST_F(ShaderConfigTest, CancelledOrOverlongPathChangesNothing) {
  QShaderConfig w(nullptr);
  choose(w, "Opacity");
  w.pathField()->setText("/keys/a.png");
  recentPath("shaderpath", "/keys/a.png");
  // Setting up the mode and the path may have sent records; the checks below want an empty log.
  hwbTestLogClear();

  m_dialogs.cancelFile();
  w.browseButton()->click();
  EXPECT_EQ(w.pathField()->text(), QStringLiteral("/keys/a.png"));
  EXPECT_EQ(recentPath("shaderpath"), QStringLiteral("/keys/a.png"));
  EXPECT_TRUE(sent().empty());

  // 4111 bytes and the zero fill the data area; one more is refused, never cut.
  const QString fits = QStringLiteral("/") + QString(4110, QLatin1Char('k'));
  // The same 4111 characters as the path that fits, but the é takes two bytes in UTF-8: 1 + 4109 +
  // 2 = 4112. Counting characters instead of bytes would let it through.
  const QString tooLong = QStringLiteral("/") + QString(4109, QLatin1Char('k')) + QStringLiteral("é");
  m_dialogs.acceptFile(tooLong);
  w.browseButton()->click();
  EXPECT_EQ(w.pathField()->text(), QStringLiteral("/keys/a.png"));
  EXPECT_EQ(recentPath("shaderpath"), QStringLiteral("/keys/a.png"));
  EXPECT_TRUE(sent().empty());
  // The message count runs on through the test: one for the refused choice and none for the
  // cancelled dialog.
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Message).size(), 1);

  // A typed path too long is refused as well, and said once however many sends follow
  // (each step of a slider drag is one).
  w.pathField()->setText(tooLong);
  // Toggling the box makes the window send, which brings the typed path to the length check and
  // raises the second message.
  w.invertBox()->click();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Message).size(), 2);
  QAbstractSlider* opacity = w.findChildren<QAbstractSlider*>().value(0);
  // value(0) gives null when the window has no slider, so this must come before the key clicks.
  ASSERT_NE(opacity, nullptr);
  // Right and left alternate, so the slider does not run against the end of its range and stop
  // changing.
  for (int step = 0; step < 6; ++step) QTest::keyClick(opacity, step % 2 ? Qt::Key_Left : Qt::Key_Right);
  w.invertBox()->click();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Message).size(), 2);

  m_dialogs.acceptFile(fits);
  w.browseButton()->click();
  // The path of exactly 4111 bytes is the longest accepted, and it goes out as a single record.
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(w.pathField()->text(), fits);
}

TEST_F(ShaderConfigTest, WithoutAChannelNothingIsSent) {
  // The board goes first and the log is cleared after it, so records from closing the board do not
  // count. The check below looks at the whole log, not just at the shader's records.
  m_board.reset();
  hwbTestLogClear();
  QShaderConfig w(nullptr);
  choose(w, "Zebra Luma");
  EXPECT_EQ(hwbTestLogCount(), 0u);
}

// Every caption of the window is whole ("High Luma (0.82)" among them).
TEST_F(ShaderConfigTest, EveryCaptionIsWhole) {
  QShaderConfig w(nullptr);
  // The layout gives the captions their real widths when the window is shown; before that the
  // comparison would mean nothing.
  w.show();
  for (int r = 0; r < QShaderConfig::RowCount; ++r) {
    QLabel* caption = w.caption(static_cast<QShaderConfig::Row>(r));
    SCOPED_TRACE(caption->text().toStdString());
    EXPECT_GE(caption->width(), QFontMetrics(caption->font()).horizontalAdvance(caption->text()));
  }
}

}  // namespace

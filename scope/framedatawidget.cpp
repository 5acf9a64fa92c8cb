/*
 * Fetches frame data from the hardware layer and shows it, with entries for the start position, a
 * freeze button and a word search. A timer and the entries' change slots all lead to updateData,
 * which sends one reused command record, copies the reply into the sample buffer and hands its
 * first 1024 words to the grid. Live, it asks for a few lines at the chosen start; frozen, it
 * takes the whole frame once, and a search then moves the display within that buffer. The buffers
 * follow the frame size, and closing() has to stop the fetching before they are freed.
 */
#include "framedatawidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "appfonts.h"
#include "audiometerctrl.h"
#include "framedatalogic.h"
#include "framedataview.h"
#include "hwcmd.h"
#include "numberedits.h"
#include "orlivexstyle.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "signalgeometry.h"
#include "syncwait.h"

using namespace orlivex::framedata;

namespace {

constexpr uint32_t kValueFrameData = 64012;
constexpr uint32_t kFlagsWholeFrame = 0x10000;
constexpr uint32_t kFlagsLive = 0x10540;
// Added to live requests while the ANC switch is checked; the whole-frame request goes without it.
constexpr uint32_t kFlagAncillary = 0x200000;
constexpr int kRowTop = 4;
constexpr int kRowHeight = 24;
constexpr int kButtonHeight = 30;

// Ranges are worked out in 64 bits; clamping keeps a large frame size from wrapping to a negative
// entry limit.
int clampInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void styleChoice(QAbstractButton* b, QWidget* owner) {
  QFont f = appFont(owner);
  f.setPointSize(validateFontSize(11));
  b->setFont(f);
  auto* style = new QOrlivexStyle;
  // QWidget::setStyle does not take ownership, so the button is made the parent and the style goes
  // away with it.
  style->setParent(b);
  b->setStyle(style);
}

// The button starts hidden; setIsOrlivex shows it. Without a focus policy a click leaves the
// keyboard focus where it was.
QFontButton* makeButton(const QString& text, QWidget* parent) {
  auto* b = new QFontButton(parent);
  b->setStylePush(true);
  b->setAltColor(QColor(35, 225, 215));
  b->setFocusPolicy(Qt::NoFocus);
  b->setString(text);
  b->hide();
  return b;
}

}  // namespace

QFrameDataWidget::QFrameDataWidget(QWidget* parent) : QWidget(parent) {
  m_header = new QFrameDataHeader(Qt::Horizontal, this);

  m_scroll = new QScrollArea(this);
  // The view keeps the size it computed for its cells and is scrolled instead of being squeezed.
  m_scroll->setWidgetResizable(false);
  m_scroll->setFrameShape(QFrame::NoFrame);
  QPalette pal = m_scroll->palette();
  pal.setColor(QPalette::All, QPalette::Dark, Qt::black);
  m_scroll->setPalette(pal);
  m_scroll->setBackgroundRole(QPalette::Dark);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* barStyle = new QOrlivexStyle;
  barStyle->setParent(m_scroll->verticalScrollBar());
  m_scroll->verticalScrollBar()->setStyle(barStyle);

  m_view = new QFrameDataView(nullptr);
  m_view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The scroll area takes ownership of the view, which was made without a parent.
  m_scroll->setWidget(m_view);
  // The header takes over the grid's cell size, so its columns stand exactly above the cells.
  m_header->setItemRect(m_view->textRect());
  m_header->setStart(0);
  m_header->setCount(m_columnCount);

  m_pixelLabel = new QPaintLabel(tr("Start Pixel"), this);
  m_pixelLabel->m_alignment = Qt::AlignRight;
  m_lineLabel = new QPaintLabel(tr("Start Line"), this);
  m_lineLabel->m_alignment = Qt::AlignRight;

  m_pixelEdit = new QLineSelectEdit(this);
  m_lineEdit = new QLineSelectEdit(this);
  for (QLineSelectEdit* e : {m_pixelEdit, m_lineEdit}) e->setStyleSheet(editStyle());
  setPixelRange(0, 1063);
  setLineRange(0, 1047);
  // Ranges and first values are set before the signals are connected, so building the widget
  // starts no fetch and does not touch the signal's pixel offset.
  m_pixelEdit->setValue(0);
  m_lineEdit->setValue(0);
  connect(m_pixelEdit, SIGNAL(valueChanged(int)), this, SLOT(onStartPixelChanged(int)));
  connect(m_lineEdit, SIGNAL(valueChanged(int)), this, SLOT(onStartLineChanged(int)));

  m_hexButton = new QRadioButton(tr("Hex"), this);
  m_decButton = new QRadioButton(tr("Dec"), this);
  styleChoice(m_hexButton, this);
  styleChoice(m_decButton, this);
  m_hexButton->setChecked(true);
  connect(m_hexButton, SIGNAL(clicked()), this, SLOT(onShowHex()));
  connect(m_decButton, SIGNAL(clicked()), this, SLOT(onShowDec()));

  m_freezeButton = makeButton(tr("Freeze"), this);
  m_findButton = makeButton(tr("Find"), this);
  connect(m_freezeButton, SIGNAL(clicked()), this, SLOT(onFreeze()));
  connect(m_findButton, SIGNAL(clicked()), this, SLOT(onSearch()));

  m_searchEdit = new QLineEdit(this);
  m_searchEdit->setMaxLength(256);
  m_searchEdit->setAlignment(Qt::AlignCenter);
  m_searchEdit->setStyleSheet(editStyle());
  m_searchEdit->hide();

  m_ancSwitch = new QCheckBox(tr("Show ANC"), this);
  styleChoice(m_ancSwitch, this);
  m_ancSwitch->setFocusPolicy(Qt::NoFocus);
  connect(m_ancSwitch, SIGNAL(clicked()), this, SLOT(onBlockData()));

  const QRect cell = m_view->textRect();
  m_prefWidth = m_view->width() - 1 + cell.width() - 1 + 22;
  m_prefHeight = m_view->height() - 1 + kRowHeight - 1 + 50;

  m_timer = new QTimer(this);
  connect(m_timer, SIGNAL(timeout()), this, SLOT(updateData()));
  m_timer->setInterval(100);
  m_updateInterval = 100;
}

QFrameDataWidget::~QFrameDataWidget() = default;

QString QFrameDataWidget::editStyle() const {
  return QAudioMeterCtrl::editStyle();
}

// Also starts and stops the timer, so while this is off the data is refreshed just when an entry
// or a caller asks for it.
void QFrameDataWidget::setIsOrlivex(bool on) {
  m_orlivex = on;
  if (on && !m_timer->isActive()) m_timer->start();
  if (!on && m_timer->isActive()) m_timer->stop();
  for (QWidget* w : std::initializer_list<QWidget*>{m_freezeButton, m_findButton, m_searchEdit, m_ancSwitch})
    w->setVisible(on);
}

// Both places must agree: the timer decides when to try, and updateData compares the elapsed time
// with m_updateInterval.
void QFrameDataWidget::setUpdateFrequency(int ms) {
  m_timer->setInterval(ms);
  m_updateInterval = ms;
}

// The limits are kept here as well, since a search has to save them before narrowing the entry.
void QFrameDataWidget::setPixelRange(long long minimum, long long maximum) {
  m_pixelMin = clampInt(minimum);
  m_pixelMax = clampInt(maximum);
  m_pixelEdit->setRange(m_pixelMin, m_pixelMax);
}

void QFrameDataWidget::setLineRange(long long minimum, long long maximum) {
  m_lineMin = clampInt(minimum);
  m_lineMax = clampInt(maximum);
  m_lineEdit->setRange(m_lineMin, m_lineMax);
}

void QFrameDataWidget::applyReplyRanges() {
  const int minOffset = vidSignalMinOffset();
  const int wpp = m_wordsPerPixel > 0 ? m_wordsPerPixel : 2;
  // A row of 32 words spans 32 / wpp pixels, so the last start still fills it: 1920 pixels at 2
  // words each allow starts up to 1904. Lines likewise stop 32 short of the end.
  setPixelRange(0, m_frameWidth - 32 / wpp);
  setLineRange(minOffset, m_frameHeight + minOffset - 32);
  // Fresh ranges: nothing narrowed by a search is left to give back.
  m_haveSaved = false;
}

// The buffers are left alone here; the next fetch sees the new size in ensureBuffers and replaces
// them.
void QFrameDataWidget::setRange(long width, long height) {
  m_frameWidth = width;
  m_frameHeight = height;
  m_view->rowHeader()->setFrameSize(width, height);
  emit frameSize(width, height);
  applyReplyRanges();
}

void QFrameDataWidget::signalSize(long long* width, long long* height) {
  *width = m_frameWidth;
  *height = m_frameHeight;
}

// Either both buffers exist and match the frame size, or both are gone. The size is noted last,
// after everything has succeeded, so a failed attempt is made again by the next fetch.
bool QFrameDataWidget::ensureBuffers() {
  if (m_data && m_bufferWidth == m_frameWidth && m_bufferHeight == m_frameHeight) return true;
  freeBuffers();
  const long long size = recordSizeFor(m_frameWidth, m_frameHeight);
  if (size == 0) return false;
  const long long words = size - static_cast<long long>(MEDIACMD_HEADER_SIZE);
  // At least a full MEDIACMD, because the default record is copied in whole below.
  const long long cmdBytes = std::max<long long>(size, sizeof(MEDIACMD));
  // The nothrow form returns null when memory runs out, which leads to a plain failure below
  // instead of an exception. The parentheses zero the elements.
  m_data.reset(new (std::nothrow) uint16_t[static_cast<size_t>(words)]());
  m_cmd.reset(new (std::nothrow) uint8_t[static_cast<size_t>(cmdBytes)]());
  if (!m_data || !m_cmd) {
    freeBuffers();
    return false;
  }
  auto* cmd = reinterpret_cast<MEDIACMD*>(m_cmd.get());
  memcpy(cmd, &g_defaultMediaCmd, sizeof(MEDIACMD));
  cmd->cmdalt = MEDIACMD_NOT_GIVEN;
  m_recordSize = size;
  m_dataWords = words;
  m_bufferWidth = m_frameWidth;
  m_bufferHeight = m_frameHeight;
  return true;
}

void QFrameDataWidget::freeBuffers() {
  m_data.reset();
  m_cmd.reset();
  m_dataWords = 0;
  m_recordSize = 0;
  m_bufferWidth = m_bufferHeight = 0;
}

void QFrameDataWidget::readEntries() {
  m_startPixel = m_pixelEdit->value();
  m_startLine = m_lineEdit->value();
}

// The grid needs exactly 1024 words, so a start near the end of the buffer is filled up with
// zeros, and one outside it shows zeros throughout.
void QFrameDataWidget::showWords(long long from) {
  ushort window[kGridCells] = {};
  if (m_data && from >= 0 && from < m_dataWords) {
    const long long n = std::min<long long>(kGridCells, m_dataWords - from);
    memcpy(window, m_data.get() + from, static_cast<size_t>(n) * sizeof(ushort));
  }
  m_view->setData(window, m_hex);
}

// In the reply, speed holds the bytes of a line, audioMask the layout code and videoMask the pixel
// number for the corner. The ANC switch overrides the layout so that the names fit ancillary
// words.
void QFrameDataWidget::showReply(const MEDIACMD* reply) {
  const int w = wordsPerPixelFrom(reply->speed, m_frameWidth);
  const uint layout = m_ancSwitch->isChecked() ? kAncLayout : reply->audioMask;
  m_view->setPixelData(static_cast<uint>(w), layout);
  m_header->setPixelData(static_cast<uint>(w), layout);
  m_header->setPixelStart(reply->videoMask);
}

// Reached from the timer and from user input alike, so it checks by itself whether a fetch is
// possible and due. If the request fails, the grid keeps its last words while the sample buffer is
// left zeroed.
void QFrameDataWidget::updateData() {
  if (m_closed || !ChannelIsOpen() || isHidden()) return;

  if (m_frozen || m_lineCount < 1) {
    // A frozen frame is fetched once.
    if (!m_frozen || m_frozenFetched) return;
    if (!ensureBuffers()) return;
    // Set before the request, so one that fails is not repeated on every tick. A buffer that could
    // not be allocated returns earlier and is tried again.
    m_frozenFetched = true;
    // The buffer now holds complete lines, so a search must count a row as the frame width instead
    // of 32.
    m_columnCount = clampInt(m_frameWidth);
    readEntries();
    m_header->setStart(m_startPixel);
    m_header->setCount(m_columnCount);
    m_view->setStartPixel(m_startPixel);
    m_view->setStartLine(m_startLine);
    memset(m_data.get(), 0, static_cast<size_t>(m_recordSize) - MEDIACMD_HEADER_SIZE);
    if (!m_inputValid) return;
    auto* cmd = reinterpret_cast<MEDIACMD*>(m_cmd.get());
    // The record is reused and the reply arrives in it, so the request fields are filled in anew
    // before sending.
    cmd->size = static_cast<uint32_t>(m_recordSize);
    cmd->command = ctGetValue;
    cmd->flags = kFlagsWholeFrame;
    cmd->cmdalt = kValueFrameData;
    cmd->infoMask = static_cast<uint32_t>(m_frameWidth);
    cmd->position = 0;
    cmd->start = 0;
    cmd->end = static_cast<uint32_t>(m_frameHeight);
    if (SetMode(cmd) <= 0) return;
    memcpy(m_data.get(), cmd->data, static_cast<size_t>(m_recordSize) - MEDIACMD_HEADER_SIZE);
    showWords(0);
    showReply(cmd);
    return;
  }

  m_columnCount = kGridColumns;
  // With the last fetch at 0xFFFFFFF0 and the clock now at 0x60, the difference is 0x70, or 112
  // ms, which is past an interval of 100. The m_everFetched flag lets the first fetch through
  // whatever the clock shows.
  const uint32_t now = vsyncGetCurMs();
  // The difference of the 32-bit clock: its wrap does not stop the fetches.
  if (m_everFetched && static_cast<uint32_t>(now - m_lastFetch) <= static_cast<uint32_t>(m_updateInterval))
    return;
  // Noted before the remaining checks, so an attempt that fails also waits for the next interval.
  m_lastFetch = now;
  m_everFetched = true;
  if (m_frameWidth == 0 || m_frameHeight == 0) return;
  if (!ensureBuffers()) return;
  readEntries();
  const long long line = std::max(0LL, frameLineIndex(m_startLine, signalLineGeometry()));
  m_header->setStart(m_startPixel);
  m_header->setCount(m_columnCount);
  m_view->setStartPixel(m_startPixel);
  m_view->setStartLine(m_startLine);
  // Clears the previous reply, so that a search after a failed request cannot find old words.
  memset(m_data.get(), 0, static_cast<size_t>(m_dataWords) * sizeof(uint16_t));
  if (!m_inputValid) return;
  auto* cmd = reinterpret_cast<MEDIACMD*>(m_cmd.get());
  cmd->size = static_cast<uint32_t>(m_recordSize);
  cmd->command = ctGetValue;
  cmd->flags = kFlagsLive | (m_ancSwitch->isChecked() ? kFlagAncillary : 0);
  cmd->cmdalt = kValueFrameData;
  cmd->infoMask = static_cast<uint32_t>(m_columnCount);
  cmd->position = static_cast<uint32_t>(std::max(0, m_startPixel));
  cmd->start = static_cast<uint32_t>(line);
  cmd->end = static_cast<uint32_t>(line + m_lineCount);
  if (SetMode(cmd) <= 0) return;
  const int wpp = wordsPerPixelFrom(cmd->speed, m_frameWidth);
  // A reply without a line length keeps the former count. Otherwise the entry limits change with
  // it: for 1920 pixels, going from 2 to 4 words raises the last start pixel from 1904 to 1912.
  if (wpp != 0 && wpp != m_wordsPerPixel) {
    m_wordsPerPixel = wpp;
    m_view->rowHeader()->setFrameSize(m_frameWidth, m_frameHeight);
    emit frameSize(static_cast<long>(m_frameWidth), static_cast<long>(m_frameHeight));
    applyReplyRanges();
  }
  memcpy(m_data.get(), cmd->data, static_cast<size_t>(m_recordSize) - MEDIACMD_HEADER_SIZE);
  showWords(0);
  showReply(cmd);
}

void QFrameDataWidget::validateInput() {
  // isVisible() is also false when a parent is hidden, a case that the isHidden() test in
  // updateData lets through.
  if (isVisible()) updateData();
}

void QFrameDataWidget::onStartPixelChanged() {
  updateData();
}

// The shared pixel offset is updated even when the fetch below is skipped because the interval has
// not passed; the running timer then picks the new value up.
void QFrameDataWidget::onStartPixelChanged(int pixel) {
  setVidSignalPixelOffset(pixel);
  updateData();
}

void QFrameDataWidget::onStartLineChanged() {
  updateData();
}

void QFrameDataWidget::onStartLineChanged(int line) {
  // The previous line tells the direction of movement, and so which side of the gap to land on.
  const long long target = gapTarget(line, m_previousStartLine, m_frameHeight, signalLineGeometry());
  if (target != line) {
    // Over the gap between the fields.
    m_lineEdit->setValue(clampInt(target));
    // Read back so that the remembered and the announced line are the one the entry really holds.
    line = m_lineEdit->value();
  }
  m_previousStartLine = line;
  updateData();
  emit dataLineChanged(line);
}

// Just the headers change at once; the next live fetch reads the switch for its request flag and
// for the layout.
void QFrameDataWidget::onBlockData() {
  const bool on = m_ancSwitch->isChecked();
  m_header->setAncillary(on);
  m_view->rowHeader()->setAncillary(on);
  update();
}

// The flag reaches the grid with the next words shown. It also decides how the search text is
// read.
void QFrameDataWidget::onShowHex() {
  if (m_hex) return;
  m_hex = true;
  update();
}

void QFrameDataWidget::onShowDec() {
  if (!m_hex) return;
  m_hex = false;
  update();
}

// Gives back the ranges from before a search, once; without a search it does nothing.
void QFrameDataWidget::restoreSavedRanges() {
  if (!m_haveSaved) return;
  setPixelRange(m_savedPixelMin, m_savedPixelMax);
  setLineRange(m_savedLineMin, m_savedLineMax);
  m_haveSaved = false;
}

void QFrameDataWidget::onFreeze() {
  if (m_frozen) {
    m_frozen = false;
    m_freezeButton->setString(tr("Freeze"));
    restoreSavedRanges();
  } else {
    m_frozen = true;
    // Makes the next updateData fetch the whole frame, even if an earlier freeze had already
    // fetched one.
    m_frozenFetched = false;
    m_freezeButton->setString(tr("Thaw"));
  }
  reposition();
}

// Searches the buffer as last fetched, so a live search covers the requested lines and a frozen
// one the whole frame. While live, the next fetch shows the data from its beginning again.
void QFrameDataWidget::onSearch() {
  if (!m_data) return;
  const std::vector<uint16_t> words = parseSearchWords(m_searchEdit->text(), m_hex, m_columnCount);
  if (words.empty()) return;
  const long long last = findWords(m_data.get(), static_cast<size_t>(m_dataWords), words);
  if (last < 0) return;
  const int n = static_cast<int>(words.size());
  const FoundPlace place =
      placeFound(last, n, m_frameWidth, m_frameHeight, m_columnCount, vidSignalMinOffset());
  showWords(place.displayStart);
  // A second search finds the ranges already narrowed; saving those would lose the original
  // limits.
  if (!m_haveSaved) {
    m_savedPixelMin = m_pixelMin;
    m_savedPixelMax = m_pixelMax;
    m_savedLineMin = m_lineMin;
    m_savedLineMax = m_lineMax;
  }
  setPixelRange(place.pixelMin, place.pixelMax);
  setLineRange(place.lineMin, place.lineMax);
  m_haveSaved = true;
  // Must follow showWords, because filling the cells resets their colours. A row of -1 means the
  // match lies outside the grid.
  if (place.row >= 0) m_view->SetFoundData(place.row, place.column, place.count);
}

bool QFrameDataWidget::processPixelChange(bool up, Qt::KeyboardModifiers modifiers) {
  const int step = stepSize(modifiers);
  if (up)
    m_pixelEdit->increment(step);
  else
    m_pixelEdit->decrement(step);
  return true;
}

bool QFrameDataWidget::processLineChange(bool up, Qt::KeyboardModifiers modifiers) {
  const long long step = stepSize(modifiers);
  const long long v = m_lineEdit->value();
  const long long next = up ? v + step : v - step;
  // A step that goes too far is refused as a whole, not shortened: with a minimum of 21, Shift and
  // down at 23 would give 18, so the entry stays at 23.
  if (up ? next >= m_lineMax : next < m_lineMin) return false;
  m_lineEdit->setValue(static_cast<int>(next));
  // Keeps the direction test in onStartLineChanged right for the next change.
  m_previousStartLine = next;
  return true;
}

void QFrameDataWidget::onAudioLineChanged(int line) {
  const int lineOffset = vidSignalLineOffset();
  const int minOffset = vidSignalMinOffset();
  if (m_lineMin == lineOffset && m_lineEdit->value() == line) return;
  if (m_lineMin != lineOffset) setLineRange(minOffset, minOffset + m_frameHeight - 32);
  // Set quietly: the entry's change runs no slot here.
  m_lineEdit->setValue(line + minOffset);
  updateData();
}

void QFrameDataWidget::onAudioPixelChanged(QPoint point) {
  // The pixel goes first, so that the fetch started by the line change reads both new entries.
  m_pixelEdit->setValue(point.x());
  onAudioLineChanged(point.y());
}

// For a new signal the range begins at its smallest offset: 21 with a height of 1080 gives 21 to
// 1069, and the entry goes back to 21.
void QFrameDataWidget::updateVidSignalLineStart() {
  const int minOffset = vidSignalMinOffset();
  setLineRange(minOffset, minOffset + m_frameHeight - 32);
  m_lineEdit->setValue(minOffset);
}

// An entry is a widget with an edit inside it, and either may hold the focus.
bool QFrameDataWidget::haveInputFocus() {
  return m_pixelEdit->hasFocus() || m_pixelEdit->edit()->hasFocus() || m_lineEdit->hasFocus() ||
         m_lineEdit->edit()->hasFocus();
}

void QFrameDataWidget::reposition(QRect geometry) {
  setGeometry(geometry);
}

// Places the controls from left to right with a running x, then the column header and, right below
// it, the scroll area. The header must be placed before its bottom edge is read.
void QFrameDataWidget::reposition() {
  const int entryWidth = 60;
  // As wide as the longer caption needs: both whole.
  const int labelWidth = qMax(64, qMax(m_pixelLabel->textWidth(), m_lineLabel->textWidth()) + 4);
  m_pixelLabel->setGeometry(0, kRowTop, labelWidth, kRowHeight);
  int x = m_pixelLabel->geometry().right() + 1 + 6;
  m_pixelEdit->setGeometry(x, kRowTop, entryWidth, kRowHeight);
  x += entryWidth + 3;
  m_lineLabel->setGeometry(x, kRowTop, m_pixelLabel->width(), kRowHeight);
  x += m_pixelLabel->width() + 6;
  m_lineEdit->setGeometry(x, kRowTop, entryWidth, kRowHeight);
  x += entryWidth + 12;
  m_hexButton->setGeometry(x, kRowTop, entryWidth, kRowHeight);
  x += entryWidth + 6;
  m_decButton->setGeometry(x, kRowTop, entryWidth, kRowHeight);
  x += entryWidth + 6;
  m_freezeButton->setGeometry(x, 0, 80, kButtonHeight);
  x += 80 + 6;
  m_searchEdit->setGeometry(x, 0, 160, kButtonHeight);
  x += 160 + 6;
  m_findButton->setGeometry(x, 0, 80, kButtonHeight);
  // The wider captions take their room from the gap before the switch.
  x += 80 + std::max(6, 36 - 2 * (labelWidth - 64));
  m_ancSwitch->setGeometry(x, 0, 2 * entryWidth, kButtonHeight);

  const int headerTop = kRowTop + kRowHeight + 6;
  m_header->setGeometry(0, headerTop, m_view->width(), m_view->textRect().height());
  const int scrollTop = m_header->geometry().bottom() + 1;
  // The limit of 0 avoids negative sizes while the widget is smaller than its fixed parts.
  m_scroll->setGeometry(0, scrollTop, std::max(0, width() - 20), std::max(0, height() - scrollTop));
}

void QFrameDataWidget::updateDimness() {
  for (QLineSelectEdit* e : {m_pixelEdit, m_lineEdit}) {
    e->setStyleSheet(editStyle());
    e->updateDimness();
  }
  m_searchEdit->setStyleSheet(editStyle());
  m_ancSwitch->setStyleSheet(editStyle());
  update();
}

void QFrameDataWidget::closing() {
  // Fetching is stopped before anything is freed. The entries' slots stay connected, but m_closed
  // makes updateData return at once, and a search ends because there is no buffer.
  disconnect(m_timer, SIGNAL(timeout()), this, SLOT(updateData()));
  m_closed = true;
  m_inputValid = false;
  m_view->closing();
  freeBuffers();
}

void QFrameDataWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void QFrameDataWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reposition();
}

namespace orlivex::scope {

// Registers a factory instead of building the widget now. The view handed to it becomes the parent
// and so deletes the widget with itself.
void installFrameData() {
  scopeViewParts().makeFrameData = [](QWidget* view) -> ScopeFrameData* {
    return new QFrameDataWidget(view);
  };
}

}  // namespace orlivex::scope

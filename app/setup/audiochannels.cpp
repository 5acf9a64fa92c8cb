/*
 * Routes 32 audio sources to 32 outputs through a grid of round buttons and holds each scene as
 * one source bitmask per output. A click runs from QAudioSelector::toggle() through the
 * three-argument clicked signal to channelToggled(), which edits the bitmask, sends the routing
 * and saves the scene. A new current list item runs through onSceneChanged() to loadDefaults() or
 * loadMapped(), which redraw the marks and send the routing. The bitmasks are the state that gets
 * stored and sent; the marks mirror them. The source bits must be filled before scenes are loaded.
 */
#include "audiochannels.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>

#include "appfonts.h"
#include "hwcmd.h"
#include "orlivexstyle.h"
#include "settingsstore.h"
#include "signalgeometry.h"
#include "widgetresources.h"

namespace {

// Names under which the choices and scenes are stored; after a change to one of them, values
// stored earlier are no longer found.
const QString kScenesGroup = QStringLiteral("scenes");
const QString kLastScene = QStringLiteral("last_scene");
const QString kAudioRange = QStringLiteral("audio_range");
const QString kSceneOn = QStringLiteral(":/image/scene_on.png");
const QString kSceneOff = QStringLiteral(":/image/scene_off.png");
// The stored group a scene item was loaded from.
constexpr int kGroupRole = Qt::UserRole;

const QColor kText(238, 238, 238);

// One scene as a settings array of 32 bitmasks, each under a key named like the array.
void writeScene(QSettings& store, const QString& group, const uint32_t* routing) {
  // The caller must have opened the scenes group, and routing must point to 32 values. QSettings
  // numbers array entries from 1, so output 0 of "scene1" lands in scene1/1/scene1. Values go out
  // as qulonglong because bit 31, 0x80000000, does not fit a signed int.
  store.beginWriteArray(group, QAudioChannelsWidget::kOutputs);
  for (int k = 0; k < QAudioChannelsWidget::kOutputs; ++k) {
    store.setArrayIndex(k);
    store.setValue(group, static_cast<qulonglong>(routing[k]));
  }
  store.endArray();
}

}  // namespace

QAudioSelector::QAudioSelector(int x, int y, QWidget* parent) : QPushButton(parent), m_x(x), m_y(y) {
  setFocusPolicy(Qt::NoFocus);
  // The plain click flips the mark first, and toggle() then emits the signal with the coordinates.
  // The parent must have a slot channelToggled(int, int, bool); a string connection is checked
  // only at run time.
  connect(this, SIGNAL(clicked()), this, SLOT(toggle()));
  connect(this, SIGNAL(clicked(int, int, bool)), parent, SLOT(channelToggled(int, int, bool)));
}

QAudioSelector::~QAudioSelector() { delete m_socket; }

void QAudioSelector::setMarked(bool marked) {
  m_marked = marked;
  update();
}

void QAudioSelector::toggle() {
  m_marked = !m_marked;
  update();
  // The parent's slot runs inside this emit and may undo the mark just set: on "Default" it
  // redraws the identity.
  emit clicked(m_x, m_y, m_marked);
}

// Draws the empty ring once per size, so a repaint only copies it. In a 24 x 24 cell the ring
// starts at 6 and is 12 across; the dot in paintEvent() starts at 8 and is 8 across, so it sits in
// the middle.
void QAudioSelector::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  delete m_socket;
  m_socket = new QPixmap(size());
  m_socket->fill(Qt::transparent);
  QPainter p(m_socket);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(25, 25, 25));
  p.setPen(QPen(kText, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawEllipse(6, 6, width() - 12, height() - 12);
}

void QAudioSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!isEnabled()) {
    // Painting a disabled cell also drops its mark, without a signal, so the bitmask of the scene
    // stays as it was.
    m_marked = false;
    p.setOpacity(0.2);
  }
  if (m_socket) {
    p.drawPixmap(0, 0, *m_socket);
    if (m_marked) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(kText);
      p.drawEllipse(8, 8, width() - 16, height() - 16);
    }
  }
  ymDrawDim(&p, rect());
}

QAudioChannelsWidget::QAudioChannelsWidget(QString name, QWidget* parent) : QToolWidget(name, parent) {
  orlivex::initWidgetResources();
  // Source i is bit i: source 0 is 0x1 and source 31 is 0x80000000, which needs the unsigned 1u.
  // Read by output, the same table is the identity routing, and loadScenes() falls back on it.
  for (int i = 0; i < kOutputs; ++i) m_sourceBits[i] = 1u << i;

  for (int y = 0; y < kOutputs; ++y)
    for (int x = 0; x < kOutputs; ++x) m_cells.append(new QAudioSelector(x, y, this));

  m_rangeBox = new QComboBox(this);
  // The item data is the number of rows and columns to show, while the settings keep the item's
  // index, 0 to 3.
  m_rangeBox->addItem(tr("8"), 8);
  m_rangeBox->addItem(tr("16"), 16);
  m_rangeBox->addItem(tr("24"), 24);
  m_rangeBox->addItem(tr("32"), 32);
  m_rangeBox->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);\n"
                                           "background-color: rgb(70, 70, 70);\n"
                                           "alternate-background-color: rgb(10, 10, 10);\n"
                                           "selection-color: rgb(73, 238, 255);\n"
                                           "selection-background-color: rgb(70, 70, 70);\n"
                                           "border-color: rgb(73, 238, 255);\n"
                                           "font: %1pt \"%2\";")
                                .arg(validateFontSize(validateFontSize(12)))
                                .arg(appFont(this).family()));
  {
    QSettingsOrlivex store;
    m_rangeBox->setCurrentIndex(store.contains(kAudioRange) ? store.value(kAudioRange).toInt() : 0);
    // A stored index outside the four items leaves none current (-1); the first is taken then, so
    // that range() has a number to read.
    if (m_rangeBox->currentIndex() < 0) m_rangeBox->setCurrentIndex(0);
  }
  // Connected after the stored choice is made, so opening writes nothing.
  connect(m_rangeBox, SIGNAL(currentIndexChanged(int)), this, SLOT(onAudioRangeChanged(int)));

  m_sceneList = new QTreeWidget(this);
  m_sceneList->setColumnCount(1);
  m_sceneList->setHeaderLabel(tr("Scene"));
  m_sceneList->setHeaderHidden(true);
  auto* style = new QOrlivexStyle;
  // setStyle() takes no ownership, so the list is made the style's parent and deletes it.
  style->setParent(m_sceneList);
  m_sceneList->setStyle(style);
  m_sceneList->header()->setSectionResizeMode(QHeaderView::Stretch);
  m_sceneList->setRootIsDecorated(false);
  m_sceneList->setAllColumnsShowFocus(true);
  m_sceneList->setAlternatingRowColors(false);
  m_sceneList->setFocusPolicy(Qt::NoFocus);
  m_sceneList->setFrameShape(QFrame::NoFrame);
  m_sceneList->setSelectionMode(QAbstractItemView::NoSelection);
  m_sceneList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_sceneList->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_sceneList->setStyleSheet(QOrlivexStyle::treeStyle(10));
  m_sceneList->setIconSize(QSize(15, 24));

  // The stored scene is made current only after the items exist and the signal is connected, so
  // that onSceneChanged() applies it.
  loadScenes();
  connect(m_sceneList, SIGNAL(currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*)), this,
          SLOT(onSceneChanged(QTreeWidgetItem*, QTreeWidgetItem*)));

  int last = 0;
  {
    QSettingsOrlivex store;
    store.beginGroup(kScenesGroup);
    last = store.value(kLastScene, 0).toInt();
    store.endGroup();
  }
  // Index 0 or one past the list selects nothing here; updateChannelCount() then makes "Default"
  // current if a channel is open.
  if (last > 0 && last < m_sceneList->topLevelItemCount())
    m_sceneList->setCurrentItem(m_sceneList->topLevelItem(last));

  updateChannelCount();
  restore(true, true);
  // Comes last, so the window ends with the fixed size of the chosen range whatever size it had
  // before.
  updateAudioRange();
}

QAudioChannelsWidget::QAudioChannelsWidget(QString name, bool, QWidget* parent)
    : QAudioChannelsWidget(name, parent) {}

QAudioChannelsWidget::~QAudioChannelsWidget() { delete m_labelBand; }

void QAudioChannelsWidget::sendRouting(int output, uint32_t sources) {
  // In this record audioMask carries the output index and position the source bitmask. The callers
  // check ChannelIsOpen() before they come here.
  MEDIACMD r = valueRecord(ctSetValue, 0x12140, 226);
  r.audioMask = static_cast<uint32_t>(output);
  r.position = sources;
  SetMode(&r);
}

int QAudioChannelsWidget::range() const {
  // With no current item the data is invalid and reads 0, which hides all cells.
  const int n = m_rangeBox ? m_rangeBox->currentData().toInt() : kOutputs;
  return std::clamp(n, 0, static_cast<int>(kOutputs));
}

void QAudioChannelsWidget::updateChannelCount() {
  const bool open = ChannelIsOpen();
  // Without a channel the full matrix is enabled and the method ends before it loads or sends a
  // scene.
  if (!open) m_channelCount = kOutputs;
  for (QAudioSelector* cell : m_cells) {
    const bool active = cell->column() < m_channelCount && cell->row() < m_channelCount;
    if (!active && cell->marked()) cell->setMarked(false);
    cell->setEnabled(active);
  }
  if (!open) return;
  QTreeWidgetItem* current = m_sceneList->currentItem();
  if (!current) {
    m_sceneList->setCurrentItem(m_sceneList->topLevelItem(0));
    loadDefaults();
  } else if (m_sceneList->indexOfTopLevelItem(current) == 0) {
    loadDefaults();
  } else {
    loadMapped();
  }
}

void QAudioChannelsWidget::loadScenes() {
  // "Default" must be the first item: the list index of a scene is also its first index in
  // m_routing, and 0 is treated as the fixed scene.
  auto* defaults = new QTreeWidgetItem(m_sceneList);
  newScene(defaults, QStringLiteral("Default"), 0);

  QSettingsOrlivex store;
  store.beginGroup(kScenesGroup);
  // The first run stores nine scenes, each the identity. last_scene is a plain value in this
  // group, so childGroups() does not list it as a scene.
  if (store.childGroups().isEmpty()) {
    for (int s = 1; s <= 9; ++s) writeScene(store, QStringLiteral("scene%1").arg(s), m_sourceBits);
  }
  const QStringList groups = store.childGroups();
  for (int j = 1; j <= std::min(9, static_cast<int>(groups.size())); ++j) {
    const QString& group = groups[j - 1];
    const int size = store.beginReadArray(group);
    for (int k = 0; k < std::min(size, static_cast<int>(kOutputs)); ++k) {
      store.setArrayIndex(k);
      // An entry without a value takes the identity for that output. Outputs past the end of a
      // shorter stored array are not touched and keep the initial 0, which means no source.
      m_routing[j][k] = static_cast<uint32_t>(store.value(group, m_sourceBits[k]).toULongLong());
    }
    store.endArray();
    auto* item = new QTreeWidgetItem(m_sceneList);
    newScene(item, group, j);
  }
  store.endGroup();
}

void QAudioChannelsWidget::newScene(QTreeWidgetItem* item, QString name, int index) {
  item->setIcon(0, QIcon(kSceneOff));
  item->setText(0, index != 0 ? tr("Scene %1").arg(index) : name);
  // Saving goes back to the group the scene came from, whatever its number on screen.
  if (index != 0) item->setData(0, kGroupRole, name);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setForeground(0, kText);
  QFont font = appFont(this);
  font.setPointSize(validateFontSize(14));
  item->setFont(0, font);
  item->setTextAlignment(0, Qt::AlignLeft);
}

QPixmap QAudioChannelsWidget::litSceneIcon() const {
  QPixmap on(kSceneOn);
  // A QPainter cannot draw on a null pixmap, so an image that fails to load gives an empty icon.
  if (!on.isNull()) {
    QPainter p(&on);
    ymDrawDim(&p, on.rect());
  }
  return on;
}

void QAudioChannelsWidget::onSceneChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious) {
  if (pPrevious) pPrevious->setIcon(0, QIcon(kSceneOff));
  if (pCurrent) pCurrent->setIcon(0, QIcon(litSceneIcon()));
  // The index of a null item is -1, so losing the current item leads to the defaults as well.
  if (m_sceneList->indexOfTopLevelItem(pCurrent) < 1)
    loadDefaults();
  else
    loadMapped();
}

void QAudioChannelsWidget::loadDefaults() {
  selectNone();
  for (int i = 0; i < m_channelCount; ++i) {
    QAudioSelector* cell = channelAt(i, i);
    if (cell && cell->isEnabled()) {
      cell->setMarked(true);
      m_routing[0][i] = m_sourceBits[i];
    }
  }
  if (!ChannelIsOpen()) return;
  // All 32 outputs are sent here, even those past m_channelCount, whereas loadMapped() stops at
  // m_channelCount.
  for (int i = 0; i < kOutputs; ++i) sendRouting(i, m_sourceBits[i]);
}

void QAudioChannelsWidget::loadMapped() {
  selectNone();
  int s = 0;
  if (QTreeWidgetItem* current = m_sceneList->currentItem()) {
    s = m_sceneList->indexOfTopLevelItem(current);
  } else {
    // Making "Default" current runs loadDefaults() through onSceneChanged(). s stays 0, so the
    // loop below draws the bitmasks that call has filled.
    m_sceneList->setCurrentItem(m_sceneList->topLevelItem(0));
  }
  if (s < 0 || s >= kScenes) return;
  for (int i = 0; i < m_channelCount; ++i) {
    for (int j = 0; j < m_channelCount; ++j) {
      // Column j is source j and row i is output i: a bitmask of 0x5 for output 1 marks columns 0
      // and 2 in row 1.
      QAudioSelector* cell = channelAt(j, i);
      if (cell && cell->isEnabled() && (m_routing[s][i] & m_sourceBits[j])) cell->setMarked(true);
    }
    if (ChannelIsOpen()) sendRouting(i, m_routing[s][i]);
  }
}

void QAudioChannelsWidget::channelToggled(int x, int y, bool enabled) {
  if (x < 0 || x >= kOutputs || y < 0 || y >= kOutputs) return;
  QTreeWidgetItem* current = m_sceneList->currentItem();
  if (!current) {
    // With no scene to edit the click is dropped: the marks of "Default" replace the one just set.
    m_sceneList->setCurrentItem(m_sceneList->topLevelItem(0));
    loadDefaults();
    return;
  }
  const int s = m_sceneList->indexOfTopLevelItem(current);
  if (s < 0 || s >= kScenes) return;
  // "Default" is the identity and stays so: a click only shows and sends it again.
  if (s == 0) {
    loadDefaults();
    return;
  }
  // With x = 3 the bit is 0x8: marking turns 0x2 into 0xA, and unmarking turns it back into 0x2.
  // Only the bitmask of output y changes.
  if (enabled)
    m_routing[s][y] |= m_sourceBits[x];
  else
    m_routing[s][y] &= ~m_sourceBits[x];
  // Without a channel the change stays in memory: neither sent nor stored.
  if (!ChannelIsOpen()) return;
  // Each click sends the active outputs again, not just y, and stores the whole scene.
  for (int i = 0; i < m_channelCount; ++i) sendRouting(i, m_routing[s][i]);
  saveScene();
}

void QAudioChannelsWidget::saveScene() {
  QTreeWidgetItem* current = m_sceneList->currentItem();
  if (!current) {
    m_sceneList->setCurrentItem(m_sceneList->topLevelItem(0));
    return;
  }
  const int n = m_sceneList->indexOfTopLevelItem(current);
  if (n < 1 || n >= kScenes) return;
  const QString group = current->data(0, kGroupRole).toString();
  if (group.isEmpty()) return;
  QSettingsOrlivex store;
  store.beginGroup(kScenesGroup);
  writeScene(store, group, m_routing[n]);
  store.endGroup();
}

// Returns null for a coordinate off the matrix, which drawChannelBlock() counts on. The search
// compares coordinates, so it does not depend on the order of m_cells.
QAudioSelector* QAudioChannelsWidget::channelAt(int x, int y) const {
  for (QAudioSelector* cell : m_cells)
    if (cell->column() == x && cell->row() == y) return cell;
  return nullptr;
}

void QAudioChannelsWidget::onAudioRangeChanged(int index) {
  QSettingsOrlivex().setValue(kAudioRange, index);
  updateAudioRange();
}

// Changes only what is shown: cells past the range keep their marks and enabled state, and their
// routing is still sent.
void QAudioChannelsWidget::updateAudioRange() {
  int width = 580, height = 460;
  switch (m_rangeBox->currentData().toInt()) {
    case 8: width = 380, height = 320; break;
    case 16: width = 580, height = 460; break;
    case 24: width = 770, height = 660; break;
    case 32: width = 960, height = 860; break;
    default: break;
  }
  setFixedSize(width + g_cxWindow, height);
  // A hidden window gets its resize event only when shown; the cells follow the range now.
  reposition();
}

void QAudioChannelsWidget::reposition() {
  const int c = m_cellSize, n = range(), w = width();
  m_rangeBox->setGeometry(w - 58, 2, 56, c);
  for (QAudioSelector* cell : m_cells) {
    if (cell->column() < n && cell->row() < n) {
      // paintEvent() places the numbers and blocks from the same origin of 56, so both must change
      // together.
      cell->setGeometry(56 + c * cell->column(), 56 + c * cell->row(), c, c);
      cell->show();
    } else {
      cell->hide();
    }
  }
  // For range 8 and 24-pixel cells the matrix ends at 56 + 192 = 248, and the list starts half a
  // cell further, at 260. Its width stops at 0 in a narrow window, and its height is at least 12
  // cells.
  const int listLeft = c * n + c / 2 + 56;
  m_sceneList->setGeometry(listLeft, 56, std::max(0, w - c / 2 - listLeft), std::max(c * n, 12 * c));

  delete m_labelBand;
  // One cell more than the range, because the top and left bars share a corner cell: 9 * 24 = 216
  // pixels for range 8.
  const int side = (n + 1) * c;
  m_labelBand = new QPixmap(side, side);
  m_labelBand->fill(Qt::transparent);
  QPainter p(m_labelBand);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(25, 25, 25));
  p.drawRect(0, 0, side, c);
  p.drawRect(0, 0, c, side);
}

void QAudioChannelsWidget::resizeEvent(QResizeEvent* event) {
  QToolWidget::resizeEvent(event);
  reposition();
}

// More than a getter: when it has to make "Default" current, onSceneChanged() runs and sends the
// identity to an open channel.
int QAudioChannelsWidget::currentScene() {
  QTreeWidgetItem* current = m_sceneList->currentItem();
  if (!current) {
    m_sceneList->setCurrentItem(m_sceneList->topLevelItem(0));
    return 0;
  }
  return m_sceneList->indexOfTopLevelItem(current);
}

// Clears the marks only; the bitmasks stay, so loadMapped() can draw the scene again.
void QAudioChannelsWidget::selectNone() {
  for (QAudioSelector* cell : m_cells) cell->setMarked(false);
}

// A dim value of 0 gives opaque text. The lit icon has the dimming painted into its pixmap, so it
// has to be built anew.
void QAudioChannelsWidget::updateDimness() {
  QColor text = kText;
  text.setAlpha(255 - getDim());
  for (int i = 0; i < m_sceneList->topLevelItemCount(); ++i)
    m_sceneList->topLevelItem(i)->setForeground(0, text);
  if (QTreeWidgetItem* current = m_sceneList->currentItem()) current->setIcon(0, QIcon(litSceneIcon()));
}

void QAudioChannelsWidget::onFileLoaded() {
  // With nothing selected loadMapped() runs, and that goes by the current item instead.
  const QList<QTreeWidgetItem*> selected = m_sceneList->selectedItems();
  if (!selected.isEmpty() && m_sceneList->indexOfTopLevelItem(selected.first()) == 0)
    loadDefaults();
  else
    loadMapped();
}

void QAudioChannelsWidget::closing() {
  // The identity goes to all 32 outputs, so the scene's routing is not the last one sent. Marks,
  // bitmasks and stored scenes stay as they are.
  if (ChannelIsOpen())
    for (int i = 0; i < kOutputs; ++i) sendRouting(i, m_sourceBits[i]);
  const int scene = currentScene();
  {
    QSettingsOrlivex store;
    store.beginGroup(kScenesGroup);
    store.setValue(kLastScene, scene);
    store.endGroup();
  }
  saveGeometry();
}

// Fills the area of 4 x 4 cells whose top left cell is (x, y), taken from the cells' own geometry,
// so reposition() must have run. A block reaching off the matrix is skipped.
void QAudioChannelsWidget::drawChannelBlock(QPainter* painter, int x, int y) {
  QAudioSelector* first = channelAt(x, y);
  QAudioSelector* last = channelAt(x + 3, y + 3);
  if (!first || !last) return;
  painter->drawRect(QRect(first->geometry().topLeft(), last->geometry().bottomRight()));
}

void QAudioChannelsWidget::drawRotatedText(QPainter* painter, QRect rect, QString text, int angle) {
  QFont font = appFont(this);
  font.setPointSize(validateFontSize(18));
  font.setItalic(true);
  QPainterPath path;
  path.addText(0, 0, font, text);
  const QPointF centre = QFontMetrics(font).boundingRect(text).center();
  painter->save();
  // These steps act on the text in reverse: its centre moves to the origin, it turns there, then
  // it moves to the middle of rect. In another order it would turn about a different point.
  painter->translate(QRectF(rect).center());
  painter->rotate(angle);
  painter->translate(-centre);
  QColor colour = kText;
  colour.setAlpha(255 - getDim());
  painter->fillPath(path, colour);
  painter->restore();
}

void QAudioChannelsWidget::paintEvent(QPaintEvent* event) {
  QToolWidget::paintEvent(event);
  const int c = m_cellSize, n = range();
  const int x0 = 56, y0 = 56;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(238, 238, 238, 55));
  // Gives a checkerboard of 4 x 4 blocks: column 0 has blocks at rows 0, 8, 16 and 24, column 4 at
  // rows 4, 12, 20 and 28. Range 8 shows just (0, 0) and (4, 4).
  for (int x = 0; x < n; x += 4)
    for (int y = (x / 4) % 2 ? 4 : 0; y < n; y += 8) drawChannelBlock(&p, x, y);

  if (m_labelBand) {
    p.drawPixmap(x0 - c, y0 - c, *m_labelBand);
    p.setBrush(Qt::NoBrush);
    QColor text = kText;
    text.setAlpha(255 - getDim());
    p.setPen(text);
    QFont font = appFont(this);
    font.setPointSize(validateFontSize(11));
    font.setItalic(true);
    p.setFont(font);
    for (int e = 0; e < n; ++e) {
      // Labels count from 1, so source bit 0 appears as "1".
      const QString number = QString::number(e + 1);
      p.drawText(QRect(x0 + c * e, y0 - c, c, c), Qt::AlignCenter, number);
      p.drawText(QRect(x0 - c, y0 + c * e, c, c), Qt::AlignCenter, number);
    }
    font.setPointSize(validateFontSize(18));
    p.setFont(font);
    const int band = m_labelBand->width();
    p.drawText(QRect(x0 - c / 2, y0 - 2 * c, band, c), Qt::AlignCenter, tr("source"));
    // Qt turns clockwise, so 270 degrees makes the caption read from bottom to top.
    drawRotatedText(&p, QRect(x0 - 2 * c, y0 - c / 2, c, band), tr("output"), 270);
  }
  ymDrawDim(&p, rect());
}

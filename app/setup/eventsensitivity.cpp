/*
 * Lets the user edit numeric thresholds grouped by kind, and keeps them in the application's
 * settings or in preset files. loadProperties() turns the eventThresholds() table into one
 * QEventItemList per kind, holding stored values or defaults, and adds a tree item for each. The
 * kinds share one set of row widgets: onItemChanged() copies the rows into the list being left,
 * then fillRows() shows the list now chosen. Edits stay in the lists until closeEvent(), which
 * stores them only if onOkay() has set m_accepted.
 */
#include "eventsensitivity.h"

#include <QCloseEvent>
#include <QDir>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include <cmath>

#include "appfonts.h"
#include "dialogs.h"
#include "numberedits.h"

namespace {

// The buttons start at 440 - 30 = 410, so the row layout of resizeEvent() has space for 15 rows:
// the label of row 14 ends at 6 + 364 + 24 = 394.
constexpr int kHeight = 440;

// Opens the threshold store inside "analysis"/"sensitivity".
void enterStore(QSettings& store) {
  // Opens two groups, so each caller has to close two with endGroup().
  store.beginGroup(QStringLiteral("analysis"));
  store.beginGroup(QStringLiteral("sensitivity"));
}

// Integers as integers, floats as 6-digit text; other types are not stored.
void writeItem(QSettings& store, const QEventItem& item) {
  // The key is the label without its default, so "ChromaMax (0.01)" is stored as ChromaMax. Six
  // digits turn 0.1234567 into "0.123457" and 38.0 into "38".
  const QString key = eventThresholdKey(item.name);
  if (item.type == QSliderF::Float)
    store.setValue(key, QString::number(item.value.toDouble(), 'g', 6));
  else if (item.type == QSliderF::Integer)
    store.setValue(key, item.value.toInt());
}

// Lets a row's text field take exactly what its slider can show.
void fitEditChecks(QShaderRange* range, int type, int min, int max) {
  if (type == QSliderF::Float) {
    // validator() returns a const pointer, but the range has to change with each kind, hence the
    // const_cast. The validator is made on first use, belongs to the field and is then reused.
    auto* check = qobject_cast<QDoubleValidator*>(const_cast<QValidator*>(range->floatEdit()->validator()));
    if (!check) {
      check = new QDoubleValidator(range->floatEdit());
      check->setNotation(QDoubleValidator::StandardNotation);
      // A fixed locale keeps the point as decimal sign whatever the system's language is.
      check->setLocale(QLocale(QStringLiteral("en_US")));
      range->floatEdit()->setValidator(check);
    }
    check->setRange(min, max, 3);
  } else {
    auto* check = qobject_cast<QIntValidator*>(const_cast<QValidator*>(range->intEdit()->validator()));
    if (!check) {
      check = new QIntValidator(range->intEdit());
      range->intEdit()->setValidator(check);
    }
    check->setRange(min, max);
  }
}

}  // namespace

// Sets the order of the lists and of the tree. Each name must equal the kind in eventThresholds()
// letter for letter: loadProperties() skips table rows whose kind is not listed here.
QStringList eventProps() {
  return {QStringLiteral("VerticalLineRepetition"), QStringLiteral("MissingLines"),
          QStringLiteral("MissingEdges"),           QStringLiteral("BlackAndWhite"),
          QStringLiteral("StillFrames"),            QStringLiteral("BroadcastIllegal"),
          QStringLiteral("OverSaturation"),         QStringLiteral("ContrastBlacks"),
          QStringLiteral("GamutOver"),              QStringLiteral("GamutUnder"),
          QStringLiteral("Loudness"),               QStringLiteral("Silence"),
          QStringLiteral("YComponent"),             QStringLiteral("UComponent"),
          QStringLiteral("VComponent"),             QStringLiteral("SingleColor")};
}

// Each row gives kind, label, slider type, minimum and maximum. The label does three jobs: it is
// shown as it stands, the part before the blank is the settings key, and the number in brackets is
// the default. "TopMax (20)" thus has the key TopMax, the default 20 and here the range 0 to 1000.
// Keys must be unique within a kind, and renaming one loses the value stored under the old key.
const QList<QEventThreshold>& eventThresholds() {
  static const QList<QEventThreshold> rows = {
      {"VerticalLineRepetition", "Lines (5)", 0, 0, 1000},
      {"VerticalLineRepetition", "FrameDur (1)", 0, 0, 100},
      {"MissingLines", "Lines (10)", 0, 0, 1000},
      {"MissingLines", "FrameDur (1)", 0, 0, 100},
      {"MissingEdges", "Top (2)", 0, 0, 1000},
      {"MissingEdges", "TopMax (20)", 0, 0, 1000},
      {"MissingEdges", "TopFrameDur (1)", 0, 0, 100},
      {"MissingEdges", "Bottom (2)", 0, 0, 1000},
      {"MissingEdges", "BottomMax (20)", 0, 0, 1000},
      {"MissingEdges", "BottomFrameDur (1)", 0, 0, 100},
      {"MissingEdges", "Left (2)", 0, 0, 1000},
      {"MissingEdges", "LeftMax (20)", 0, 0, 1000},
      {"MissingEdges", "LeftFrameDur (1)", 0, 0, 100},
      {"MissingEdges", "Right (2)", 0, 0, 1000},
      {"MissingEdges", "RightMax (20)", 0, 0, 1000},
      {"MissingEdges", "RightFrameDur (1)", 0, 0, 100},
      {"BlackAndWhite", "ChromaMax (0.01)", 1, 0, 2},
      {"BlackAndWhite", "FrameDur (1)", 0, 0, 100},
      {"StillFrames", "Limit (3)", 0, 0, 100},
      {"StillFrames", "DiffMax (0.01)", 1, 0, 2},
      {"StillFrames", "PSNRCheckY (38.0)", 1, 0, 144},
      {"StillFrames", "FrameDur (2)", 0, 0, 100},
      {"BroadcastIllegal", "BroadcastIllegal (0.01)", 1, 0, 2},
      {"BroadcastIllegal", "FrameDur (1)", 0, 0, 100},
      {"OverSaturation", "Max (0.99)", 1, 0, 2},
      {"OverSaturation", "FrameDur (1)", 0, 0, 100},
      {"ContrastBlacks", "Min (0.2)", 1, 0, 2},
      {"ContrastBlacks", "FrameDur (1)", 0, 0, 100},
      {"GamutOver", "Max (1.0)", 1, 0, 2},
      {"GamutOver", "FrameDur (1)", 0, 0, 100},
      {"GamutUnder", "Max (1.0)", 1, 0, 2},
      {"GamutUnder", "FrameDur (1)", 0, 0, 100},
      {"Loudness", "LKFS (24.0)", 1, 0, 32},
      {"Silence", "Limit (900)", 0, 0, 65535},
      {"Silence", "FrameDur (3)", 0, 0, 100},
      {"YComponent", "Max (235)", 0, 16, 235},
      {"YComponent", "MaxFrameDur (1)", 0, 0, 100},
      {"YComponent", "Min (16)", 0, 16, 235},
      {"YComponent", "MinFrameDur (1)", 0, 0, 100},
      {"UComponent", "Max (240)", 0, 16, 240},
      {"UComponent", "MaxFrameDur (1)", 0, 0, 100},
      {"UComponent", "Min (16)", 0, 16, 240},
      {"UComponent", "MinFrameDur (1)", 0, 0, 100},
      {"VComponent", "Max (240)", 0, 16, 240},
      {"VComponent", "MaxFrameDur (1)", 0, 0, 100},
      {"VComponent", "Min (16)", 0, 16, 240},
      {"VComponent", "MinFrameDur (1)", 0, 0, 100},
      {"SingleColor", "BlackFrameYMax (20)", 0, 16, 235},
      {"SingleColor", "BlackFrameDur (1)", 0, 0, 100},
      {"SingleColor", "WhiteFrameYMin (180)", 0, 16, 235},
      {"SingleColor", "WhiteFrameDur (1)", 0, 0, 100},
      {"SingleColor", "SingleColorRange (15)", 0, 0, 15},
      {"SingleColor", "SingleColorFrameDur (1)", 0, 0, 100},
  };
  return rows;
}

// Cuts at the first blank: "Top (2)" gives "Top", and a label without a blank is its own key.
QString eventThresholdKey(const QString& label) {
  const int blank = label.indexOf(QLatin1Char(' '));
  return blank < 0 ? label : label.left(blank);
}

QEventItem::QEventItem(QString name_, QVariant value_, int type_, int min_, int max_)
    : name(std::move(name_)), value(std::move(value_)), type(type_), min(min_), max(max_) {
  // Reads the member name because the parameter has been moved from. "PSNRCheckY (38.0)" splits
  // into two parts, and the second without its brackets gives 38.
  QString part = name.split(QLatin1Char(' ')).value(1);
  part.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  defaultValue = part.toDouble();  // no number: 0
}

// Replaces the value alone; label, default, type and range stay. index must lie within items,
// which copyRowsInto() ensures by its loop bound.
void QEventItemList::setProperty(int index, QVariant value) {
  items[index].value = std::move(value);
}

// ---------------------------------------------------------------------------------
// QEventSensitivity

QEventSensitivity::QEventSensitivity(QWidget* parent) : QDialog(parent) {
  m_tree = new QTreeWidget(this);
  m_tree->setColumnCount(1);
  m_tree->setHeaderLabels({tr("Property")});
  m_tree->setHeaderHidden(true);
  m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_tree->setRootIsDecorated(false);
  m_tree->setAllColumnsShowFocus(true);
  m_tree->setAlternatingRowColors(true);
  m_tree->setFocusPolicy(Qt::NoFocus);
  // Connected before the rows exist, which works because the tree has no items until
  // loadProperties() runs, so no current item can change yet.
  connect(m_tree, SIGNAL(currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*)), this,
          SLOT(onItemChanged(QTreeWidgetItem*, QTreeWidgetItem*)));

  // The rows are made once, hidden, with a provisional type and range; fillRows() sets the real
  // ones for each kind.
  for (int i = 0; i < kRows; ++i) addSettingRange(QString(), QSliderF::Integer, 0, 1000, 0);

  auto makeButton = [this](const QString& text, const char* slot) {
    auto* button = new QPushButton(text, this);
    // In a dialog, Enter presses an auto-default button, so this is switched off to let Enter in a
    // number field do no more than end the entry.
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
  };
  m_okButton = makeButton(tr("OK"), SLOT(onOkay()));
  m_cancelButton = makeButton(tr("Cancel"), SLOT(onCancel()));
  m_resetAllButton = makeButton(tr("Reset All"), SLOT(onResetAll()));
  m_loadButton = makeButton(tr("Load..."), SLOT(onLoadPreset()));
  m_saveButton = makeButton(tr("Save..."), SLOT(onSavePreset()));

  loadProperties();

  setResult(0);
  setFixedSize(620 + g_cxWindow, kHeight);
}

QEventSensitivity::~QEventSensitivity() {
  // The tree goes after this part of the dialog: it must reach no slot of it.
  disconnect(m_tree, nullptr, this, nullptr);
  // Does nothing after a normal close, where closeEvent() has already emptied the lists; it
  // matters when the dialog ends without a close event.
  deleteLists();
}

// Returns true only for a dialog ended with result 1, which closeEvent() passes on after onOkay().
// Each call needs a new dialog, because closing deletes the lists and a used one would have no
// rows to show.
bool QEventSensitivity::editSensitivity(QWidget* parent, const QString& title) {
  auto* dialog = new QEventSensitivity(parent);
  dialog->setWindowTitle(title);
  const int result = orlivex::dialogs::exec(dialog);
  delete dialog;
  return result == 1;
}

// Appends to four lists in step, so one index names the label, slider, button and connection of
// the same row. The empty connection is a placeholder that fillRows() can disconnect without
// effect.
void QEventSensitivity::addSettingRange(QString label, QSliderF::Type type, float min, float max, float value) {
  auto* text = new QLabel(label, this);
  text->hide();
  m_labels.append(text);
  auto* range = new QShaderRange(type, min, max, value, 1, this);
  range->hide();
  m_ranges.append(range);
  auto* reset = new QPushButton(tr("Reset"), this);
  reset->hide();
  m_resetButtons.append(reset);
  m_resetConnections.append(QMetaObject::Connection());
}

QVariant QEventSensitivity::loadValue(QString kind, QString label, QVariant def) {
  QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
  enterStore(store);
  store.beginGroup(kind);
  const QString key = eventThresholdKey(label);
  QVariant result = def;
  if (store.contains(key)) {
    // The type of def decides how the stored text is read, so the caller must pass a double for a
    // float threshold and an int for an integer one.
    const int t = static_cast<int>(def.type());
    if (t == QMetaType::Float || t == QMetaType::Double) {
      // Text that is no number reads 0; "nan" or "inf" gives the default.
      const double number = store.value(key, def.toString()).toDouble();
      result = std::isfinite(number) ? QVariant(number) : def;
    } else
      result = store.value(key, def).toInt();
  }
  // Closes three groups: the kind and the two from enterStore().
  store.endGroup();
  store.endGroup();
  store.endGroup();
  return result;
}

void QEventSensitivity::loadProperties() {
  const QStringList kinds = eventProps();
  for (const QString& kind : kinds) {
    auto* list = new QEventItemList;
    list->name = kind;
    for (const QEventThreshold& row : eventThresholds()) {
      if (kind != QLatin1String(row.kind)) continue;
      const QString label = QString::fromLatin1(row.label);
      // The default is written only in the label, and loadValue() needs it before the real item
      // can be built, so a probe item without a value parses it first.
      const QEventItem probe(label, QVariant(), row.type, row.min, row.max);
      const QVariant def = row.type == QSliderF::Float ? QVariant(probe.defaultValue.toDouble())
                                                       : QVariant(probe.defaultValue.toInt());
      list->items.append(QEventItem(label, loadValue(kind, label, def), row.type, row.min, row.max));
    }
    m_lists.append(list);
  }

  QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
  enterStore(store);
  // Read once before the loop writes. A kind with no group yet is stored in full, which
  // closeEvent() relies on, as it updates only groups that exist. This happens on opening, so even
  // a cancelled first run leaves the defaults stored.
  const QStringList present = store.childGroups();
  for (QEventItemList* list : qAsConst(m_lists)) {
    if (!present.contains(list->name)) {
      store.beginGroup(list->name);
      for (const QEventItem& item : qAsConst(list->items)) writeItem(store, item);
      store.endGroup();
    }
    auto* item = new QTreeWidgetItem(m_tree);
    // The text doubles as the lookup name for getList(), so it must stay equal to the list's name
    // and cannot be translated.
    item->setText(0, list->name);
  }
  store.endGroup();
  store.endGroup();
}

QEventItemList* QEventSensitivity::getList(QString kind) {
  for (QEventItemList* list : qAsConst(m_lists))
    if (list->name == kind) return list;
  return nullptr;
}

// Null until a tree item is current, and also once the lists are deleted; callers must check.
QEventItemList* QEventSensitivity::currentList() {
  QTreeWidgetItem* item = m_tree->currentItem();
  return item ? getList(item->text(0)) : nullptr;
}

// Stores numbers as the sliders give them; writeItem() converts them by type later. Items beyond
// kRows have no widget and keep their value.
void QEventSensitivity::copyRowsInto(QEventItemList* list) {
  for (int i = 0; i < list->items.size() && i < kRows; ++i)
    list->setProperty(i, QVariant(m_ranges[i]->m_slider->value()));
}

void QEventSensitivity::setRowValue(int row, const QVariant& value, int type) {
  if (type == QSliderF::Float)
    m_ranges[row]->m_slider->setValueF(static_cast<float>(value.toDouble()));
  else
    m_ranges[row]->m_slider->setValue(value.toInt());
}

void QEventSensitivity::fillRows(QEventItemList* list) {
  // Holds back onValueChangedFloat() while rows change one by one. Otherwise setting row 0 could
  // copy the rows after it, still showing the previous kind, into the new list.
  m_filling = true;
  for (int i = 0; i < list->items.size() && i < kRows; ++i) {
    const QEventItem& item = list->items[i];
    m_labels[i]->setText(item.name);
    m_labels[i]->show();
    QShaderRange* range = m_ranges[i];
    // The row still carries the type and range of the kind shown before, so both are replaced
    // before the value goes in.
    range->setSliderType(item.type);
    if (item.type == QSliderF::Float)
      range->m_slider->setRangeF(item.min, item.max);
    else
      range->m_slider->setRange(item.min, item.max);
    fitEditChecks(range, item.type, item.min, item.max);
    setRowValue(i, item.value, item.type);
    // The field shows the new value even when the slider's position did not move.
    if (item.type == QSliderF::Float)
      range->floatEdit()->setText(QString::number(static_cast<double>(range->m_slider->value())));
    else if (item.type == QSliderF::Integer)
      range->intEdit()->setText(QString::number(static_cast<int>(range->m_slider->value())));
    range->setToolTip(QStringLiteral("%1 - %2").arg(item.min).arg(item.max));
    range->show();

    QPushButton* reset = m_resetButtons[i];
    reset->setFocusPolicy(Qt::NoFocus);
    reset->setDefault(false);
    reset->setAutoDefault(false);
    // The button is shared by all kinds, so the earlier connection has to go; with both in place
    // one click would also apply the previous kind's default.
    disconnect(m_resetConnections[i]);
    const QVariant def = item.defaultValue;
    const int type = item.type;
    // Default and type are captured by value, so the handler holds no reference to an item that
    // onLoadPreset() may replace or deleteLists() may free.
    m_resetConnections[i] = connect(reset, &QPushButton::clicked, this, [this, i, def, type] {
      setRowValue(i, type == QSliderF::Float ? QVariant(def.toFloat()) : QVariant(def.toInt()), type);
    });
    reset->show();
  }
  m_filling = false;
}

void QEventSensitivity::onItemChanged(QTreeWidgetItem* pItem, QTreeWidgetItem* pPrevious) {
  if (pPrevious) {
    // Must come before fillRows(), which overwrites the rows with the next kind's values. Once the
    // lists are deleted getList() returns null and nothing is copied.
    if (QEventItemList* previous = getList(pPrevious->text(0))) copyRowsInto(previous);
  }
  // All rows are hidden first because kinds differ in length: MissingEdges fills 12 rows, Loudness
  // one.
  for (int i = 0; i < kRows; ++i) {
    m_labels[i]->hide();
    m_ranges[i]->hide();
    m_resetButtons[i]->hide();
  }
  if (pItem) {
    if (QEventItemList* list = getList(pItem->text(0))) fillRows(list);
  }
}

void QEventSensitivity::onValueChangedFloat(float) {
  // The argument is not used: all rows of the current kind are read back from their sliders, so
  // the slot need not know which one moved.
  if (m_filling) return;
  if (QEventItemList* list = currentList()) copyRowsInto(list);
}

void QEventSensitivity::onValueChangedInt(int) {
  onValueChangedFloat(0.0f);
}

// Resets the rows of the current kind only; the other kinds keep their values. Without a current
// kind it does nothing.
void QEventSensitivity::onResetAll() {
  QEventItemList* list = currentList();
  if (!list) return;
  for (int i = 0; i < list->items.size() && i < kRows; ++i) {
    const QEventItem& item = list->items[i];
    setRowValue(i, item.type == QSliderF::Float ? QVariant(item.defaultValue.toFloat()) : item.defaultValue,
                item.type);
  }
}

void QEventSensitivity::onSavePreset() {
  if (m_filling) return;
  const QString file = orlivex::dialogs::getSaveFileName(
      this, tr("Select name/directory to save the preset"),
      QDir::currentPath() + QStringLiteral("/event_sensitivity.ini"), tr("Config (*.ini)"));
  if (file.isEmpty()) return;
  QSettings preset(file, QSettings::IniFormat);
  // Writes the lists of all kinds, including edits not yet confirmed with OK, under keys such as
  // StillFrames/Limit. The application's own settings are not touched.
  for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
    const QEventItemList* list = getList(m_tree->topLevelItem(t)->text(0));
    if (!list) continue;
    for (const QEventItem& item : list->items)
      preset.setValue(list->name + QLatin1Char('/') + eventThresholdKey(item.name), item.value.toString());
  }
  // Writes the file now instead of leaving it to a later moment.
  preset.sync();
}

void QEventSensitivity::onLoadPreset() {
  const QString file = orlivex::dialogs::getOpenFileName(this, tr("Select a preset file to load"),
                                                         QDir::currentPath(), tr("Config (*.ini)"));
  if (file.isEmpty()) return;
  QSettings preset(file, QSettings::IniFormat);
  // Changes the lists alone; the loaded values reach the settings only when the dialog is closed
  // with OK.
  for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
    QTreeWidgetItem* treeItem = m_tree->topLevelItem(t);
    QEventItemList* list = getList(treeItem->text(0));
    if (!list) continue;
    for (QEventItem& item : list->items) {
      const QString text = preset.value(list->name + QLatin1Char('/') + eventThresholdKey(item.name)).toString();
      // A missing key or a text that is no number ("nan" and "inf" among them) keeps
      // the threshold as it was.
      bool isNumber = false;
      double number = 0;
      if (item.type == QSliderF::Float)
        isNumber = orlivex::edits::finiteNumber(text, &number);
      else
        text.trimmed().toInt(&isNumber);
      if (!isNumber) continue;
      // Building the item from the same label gives the same default again. The value is held as
      // text until setRowValue() or writeItem() converts it.
      item = QEventItem(item.name, text, item.type, item.min, item.max);
    }
    // The visible rows must follow the list at once; otherwise the next copyRowsInto() would put
    // the old slider values back over the loaded ones.
    if (treeItem == m_tree->currentItem()) fillRows(list);
  }
}

void QEventSensitivity::onOkay() {
  // Set before close(), because closeEvent() reads it to decide whether to store and which result
  // to give.
  m_accepted = 1;
  close();
}

void QEventSensitivity::onCancel() {
  m_accepted = 0;
  close();
}

// Can run twice, from closeEvent() and from the destructor; clearing the list leaves the second
// call no pointers to delete again.
void QEventSensitivity::deleteLists() {
  qDeleteAll(m_lists);
  m_lists.clear();
}

void QEventSensitivity::closeEvent(QCloseEvent* e) {
  if (m_accepted == 1) {
    QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
    enterStore(store);
    const QStringList present = store.childGroups();
    for (const QEventItemList* list : qAsConst(m_lists)) {
      // loadProperties() has created a group for each kind, so one that is absent now was removed
      // while the dialog was open, and it is not created again.
      if (!present.contains(list->name)) continue;
      store.beginGroup(list->name);
      for (const QEventItem& item : list->items) writeItem(store, item);
      store.endGroup();
    }
    store.endGroup();
    store.endGroup();
  }
  // The tree's current item must not point into deleted lists.
  m_filling = true;
  // Comes after the values are stored, since writeItem() reads them from these lists.
  deleteLists();
  m_filling = false;
  e->accept();
  setResult(m_accepted);
  // Ends the dialog with m_accepted as its result, which editSensitivity() compares with 1.
  done(m_accepted);
}

void QEventSensitivity::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  const int w = width();
  const int h = height();
  m_tree->setGeometry(0, 0, 140, h);
  // Rows are 26 pixels apart, so row 2 has its slider at 8 + 52 = 60. A slider ends at 277 + w -
  // 350 = w - 73, two pixels before its reset button at w - 71, whatever the width.
  for (int i = 0; i < kRows; ++i) {
    m_labels[i]->setGeometry(155, 6 + 26 * i, 120, 24);
    m_ranges[i]->setGeometry(277, 8 + 26 * i, w - 350, 20);
    m_resetButtons[i]->setGeometry(w - 71, 8 + 26 * i, 60, 20);
  }
  m_resetAllButton->setGeometry(147, h - 30, 60, 22);
  m_loadButton->setGeometry(209, h - 30, 60, 22);
  m_saveButton->setGeometry(271, h - 30, 60, 22);
  m_okButton->setGeometry(w - 136, h - 30, 60, 22);
  m_cancelButton->setGeometry(w - 68, h - 30, 60, 22);
}

/*
 * Lets the user pick a channel format and a loudness kind for each meter and keeps both as text
 * values in the configuration store. The combo boxes are filled from two tables that pair a shown
 * text with a stored one. The constructor reads nothing from the store, so LoadCfg has to run
 * before the dialog shows the stored choice. Accept writes the values of all meters, saves once
 * and closes; Cancel closes without writing.
 */
#include "loudnessconfig.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "sysutil.h"

const char* const QLoudnessMeterConfig::kKey = "QEL\\Advanced\\AudioMeters";

namespace {

// The text is translated for display, while data is what the store holds, so stored values do not
// depend on the language. Changing a data string makes values stored under the old one fall back
// to the first item.
struct Item {
  const char* text;
  const char* data;
};

// "None" must stay first: index 0 is what disables the kind combo, and it is also the fallback for
// missing or unknown values.
const Item kFormats[] = {
    {"None", "none"},
    {"5.1 Surround", "5.1"},
    {"5.1-Protools - L C R Ls Rs Lfe", "5.1-protools"},
    {"5.1-Smpte - L R C lfe Ls Rs", "5.1-smpte"},
    {"5.1-AAC - C L R Ls Rs Lfe", "5.1-aac"},
    {"5.1-DTS -  L R Ls Rs C Lfe", "5.1-dts"},
    {"Stereo Pair 1", "stereo1"},
    {"7.1 Surround", "7.1"},
    {"7.1-Protools - L C R Lss Rss Lsr Rsr Lfe", "7.1-protools"},
    {"7.1-Smpte - L R C Lfe Lss Rss Lsr Rsr", "7.1-smpte"},
    {"7.1-EXT - L R C Lfe Lsr Rsr Lss Rss", "7.1-ext"},
    {"7.1-Dolby - L C R Ls Rs Lfes Bsl Bsr", "7.1-dolby"},
    {"Stereo Pair 2", "stereo2"},
};

const Item kKinds[] = {
    {"Momentary", "momentary"},
    {"Short-Term", "short-term"},
    {"Integrated", "integrated"},
};

const int kValueRoom = 4096;

const char* const kStyle =
    "*{font-size: 14px;} QWidget{background-color: #3a3a3a; color: #fff; selection-background-color: "
    "#00ABFF; "
    "selection-color: #000;} QLabel{background-color: transparent; color: #fff;} QComboBox{background-color: "
    "qlineargradient(spread:repeat, x1:1, y1:0, x2:1, y2:1, stop:0 rgba(84, 84, 84, 255),stop:1 rgba(59, 59, "
    "59, "
    "255));border: 1px solid #000;padding-left: 6px;color: #ffffff;height: 20px;} "
    "QComboBox::disabled{background-color: #404040;color: #656565;border-color: #051a39;}"
    "QPushButton{background-color: qlineargradient(spread:repeat, x1:1, y1:0, x2:1, y2:1, stop:0 rgba(84, "
    "84, 84, "
    "255),stop:1 rgba(59, 59, 59, 255));color: #ffffff;min-width: 80px;border-style: solid;border-width: "
    "1px;border-radius: 3px;border-color: #051a39;padding: 5px;}";

template <size_t N>
void fill(QComboBox* combo, const Item (&items)[N]) {
  for (const Item& i : items)
    combo->addItem(QCoreApplication::translate("QLoudnessMeterConfig", i.text), QString::fromLatin1(i.data));
}

// The stored text of a value; empty when it is missing or too long to be any item's.
QString readValue(const QByteArray& name) {
  // One byte more than kValueRoom, so the terminator set after the call always has a place,
  // whatever the call left in the buffer.
  char text[kValueRoom + 1];
  uint32_t length = sizeof(text);
  if (ymCFGValueString(-1, QLoudnessMeterConfig::kKey, name.constData(), text, &length, 0) != 0)
    return QString();
  text[kValueRoom] = '\0';
  if (length >= kValueRoom) return QString();
  return QString::fromUtf8(text);
}

// The last argument tells the calls apart, 1 here to write and 0 in readValue to read. The length
// counts the UTF-8 bytes without the terminator.
void writeValue(const QByteArray& name, const QString& value) {
  QByteArray text = value.toUtf8();
  uint32_t length = static_cast<uint32_t>(text.size());
  ymCFGValueString(-1, QLoudnessMeterConfig::kKey, name.constData(), text.data(), &length, 1);
}

// The item whose data is exactly the text (letter case counts), else the first.
int indexOfData(const QComboBox* combo, const QString& text) {
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemData(i).toString() == text) return i;
  return 0;
}

// Meters count from 0 in the code and from 1 in the store: meter 0 has "LoudnessMeterFormat1".
QByteArray valueName(const char* stem, int meter) {
  return QByteArray(stem) + QByteArray::number(meter + 1);
}

}  // namespace

QLoudnessMeterConfig::QLoudnessMeterConfig(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Loudness Meter Config"));
  setFixedSize(275, 380);
  setStyleSheet(QString::fromLatin1(kStyle));

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 1, 10, 1);
  grid->setSpacing(2);
  grid->setAlignment(Qt::AlignTop);

  for (int n = 0; n < kMeters; ++n) {
    m_label[n] = new QLabel(tr("Channel-") + QString::number(n + 1), this);
    // Each meter takes two rows, a label and its combos below; the eighth ends in row 15, which is
    // why the buttons sit in row 16.
    grid->addWidget(m_label[n], 2 * n, 0);
    m_format[n] = new QComboBox(this);
    fill(m_format[n], kFormats);
    // Connected only after filling, because the first item added moves the index from -1 to 0 and
    // emits the signal; the slot would then use m_kind[n], which is still null here.
    connect(m_format[n], SIGNAL(currentIndexChanged(int)), this, SLOT(on_FormatChanged(int)));
    m_format[n]->view()->setMinimumWidth(265);
    grid->addWidget(m_format[n], 2 * n + 1, 0);
    m_kind[n] = new QComboBox(this);
    fill(m_kind[n], kKinds);
    m_kind[n]->setEnabled(false);
    grid->addWidget(m_kind[n], 2 * n + 1, 1);
  }
  m_accept = new QPushButton(tr("Accept"), this);
  m_cancel = new QPushButton(tr("Cancel"), this);
  grid->addWidget(m_accept, 16, 0);
  grid->addWidget(m_cancel, 16, 1);
  connect(m_accept, SIGNAL(clicked()), this, SLOT(on_Accept()));
  connect(m_cancel, SIGNAL(clicked()), this, SLOT(reject()));
}

void QLoudnessMeterConfig::LoadCfg() {
  for (int n = 0; n < kMeters; ++n) {
    const int format = indexOfData(m_format[n], readValue(valueName("LoudnessMeterFormat", n)));
    m_format[n]->setCurrentIndex(format);
    m_kind[n]->setEnabled(format != 0);  // also when the index did not change
    // The kind is selected even while its combo is disabled, so a meter set to "None" keeps its
    // kind through load and accept.
    m_kind[n]->setCurrentIndex(indexOfData(m_kind[n], readValue(valueName("LoudnessMeterMode", n))));
  }
}

void QLoudnessMeterConfig::on_FormatChanged(int index) {
  for (int n = 0; n < kMeters; ++n) {
    // The slot serves all format combos and finds the meter by the sender, so calling it directly,
    // outside a signal, changes nothing.
    if (sender() != m_format[n]) continue;
    m_kind[n]->setEnabled(index != 0);
    return;
  }
}

void QLoudnessMeterConfig::on_Accept() {
  for (int n = 0; n < kMeters; ++n) {
    writeValue(valueName("LoudnessMeterFormat", n), m_format[n]->currentData().toString());
    writeValue(valueName("LoudnessMeterMode", n), m_kind[n]->currentData().toString());
  }
  // Saved once, after every value has been set.
  ymCFGSave(-1, 0, 0);
  done(1);
}

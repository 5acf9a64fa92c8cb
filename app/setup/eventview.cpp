#include "eventview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs.h"
#include "eventsensitivity.h"
#include "hwcmd.h"
#include "ymeventlog.h"
#include "ymos.h"

namespace {

constexpr uint32_t kCurrentLogFlags = 0x12040;
constexpr uint32_t kCurrentLogValue = 10100;
constexpr int kPollMs = 250;

QStringList splitRecord(const QByteArray& record) {
  QStringList fields;
  for (const std::string& field : ymEventLog_SplitLine(record.toStdString())) fields << QString::fromStdString(field);
  return fields;
}

// Complete records of bytes read from a log: a quoted field (RFC 4180) may hold commas
// and line breaks. Answers how many bytes they took; a record still being written stays
// for the next read.
qint64 takeRecords(const QByteArray& bytes, QList<QByteArray>* records) {
  qint64 used = 0;
  bool quoted = false;
  for (qint64 i = 0; i < bytes.size(); ++i) {
    const char c = bytes[static_cast<int>(i)];
    if (c == '"') quoted = !quoted;
    if (c != '\n' || quoted) continue;
    QByteArray record = bytes.mid(static_cast<int>(used), static_cast<int>(i - used));
    if (record.endsWith('\r')) record.chop(1);
    records->append(record);
    used = i + 1;
  }
  return used;
}

}  // namespace

// What has been read of the log that the view follows, so that a poll reads only what was
// appended since. A log that shrank, was replaced or has another first line is read anew.
class QEventView::LogTail {
 public:
  struct Read {
    bool read = false;   // false: no log there (yet); nothing changes
    bool whole = false;  // the log was read from its start: headers and rows are all of it
    QStringList headers;
    QList<QStringList> rows;  // the rows appended (all of them when whole)
  };

  Read poll(const QString& path) {
    Read out;
    if (path.isEmpty()) return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    struct stat st {};
    if (fstat(file.handle(), &st) != 0) return out;
    out.read = true;
    const bool same = path == m_path && st.st_ino == m_inode && st.st_dev == m_device && st.st_size >= m_offset &&
                      m_offset > 0 && file.read(m_header.size()) == m_header;
    if (!same) {
      m_path = path;
      m_inode = st.st_ino;
      m_device = st.st_dev;
      m_offset = 0;
      m_header.clear();
      out.whole = true;
    }
    if (!file.seek(m_offset)) return out;
    const QByteArray bytes = file.readAll();
    QList<QByteArray> records;
    m_offset += takeRecords(bytes, &records);
    for (const QByteArray& record : records) {
      if (m_header.isEmpty()) {
        m_header = record + '\n';
        continue;
      }
      out.rows.append(splitRecord(record));
    }
    out.headers = splitRecord(m_header.left(m_header.size() - 1));
    if (m_header.isEmpty()) out.headers.clear();
    return out;
  }

  void forget() { m_path.clear(); }

 private:
  QString m_path;
  ino_t m_inode = 0;
  dev_t m_device = 0;
  qint64 m_offset = 0;
  QByteArray m_header;  // the first line as read, with its line feed
};

namespace {

// A past log is named by a plain file name inside the event folder, nothing else.
bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

}  // namespace

QEventView::QEventView(QString path, QWidget* parent) : QWidget(parent) {
  m_showInfoBox = new QCheckBox(tr("Show info events"), this);
  m_autoScrollBox = new QCheckBox(tr("Auto scroll"), this);
  m_autoScrollBox->setChecked(true);
  m_autoLoadBox = new QCheckBox(tr("Auto load"), this);
  m_autoLoadBox->setChecked(true);
  m_logList = new QComboBox(this);
  m_logList->setEditable(false);
  m_logList->setEnabled(false);
  m_logList->setFocusPolicy(Qt::ClickFocus);
  m_sensitivityButton = new QPushButton(tr("Event Sensitivity"), this);
  m_showLogsButton = new QPushButton(tr("Show Logs"), this);
  m_pollTimer = new QTimer(this);
  m_pollTimer->setInterval(kPollMs);

  connect(m_pollTimer, SIGNAL(timeout()), this, SLOT(onUpdate()));
  connect(m_showInfoBox, SIGNAL(clicked(bool)), this, SLOT(onShowInfoEvents(bool)));
  connect(m_autoLoadBox, SIGNAL(clicked(bool)), this, SLOT(onShowLogFiles(bool)));
  connect(m_showLogsButton, SIGNAL(clicked()), this, SLOT(onShowLogs()));
  connect(m_sensitivityButton, SIGNAL(clicked()), this, SLOT(onEventSensitivity()));
  connect(m_logList, SIGNAL(activated(int)), this, SLOT(onLogFileContentChanged(int)));
  m_logList->installEventFilter(this);
  connect(this, SIGNAL(popTable(QStringList, QList<QStringList>, bool)), this,
          SLOT(onPopTable(QStringList, QList<QStringList>, bool)));

  m_logPath = path;
  m_tail = std::make_unique<LogTail>();
  const LogTail::Read log = m_tail->poll(path);
  m_headers = log.headers;
  emit popTable(m_headers, log.rows, true);
}

QEventView::~QEventView() {
  m_logList->removeEventFilter(this);
  dropTables();
}

QString QEventView::currentLogPath() {
  MEDIACMD ask = valueRecord(ctGetValue, kCurrentLogFlags, kCurrentLogValue);
  SetMode(&ask);
  // A layer that forgets the terminator is read no further than the data area.
  const char* answer = reinterpret_cast<const char*>(ask.data);
  return QString::fromUtf8(answer, static_cast<int>(strnlen(answer, sizeof(ask.data))));
}

void QEventView::killObject(QObject* object) {
  delete object;
}

void QEventView::dropTables() {
  delete m_allTable;
  delete m_infoTable;
  delete m_allModel;
  delete m_infoModel;
  m_allTable = m_infoTable = nullptr;
  m_allModel = m_infoModel = nullptr;
}

void QEventView::appendRows(QStandardItemModel* model, const QList<QStringList>& rows, int from) {
  const int columns = m_headers.size();
  model->setRowCount(rows.size());
  for (int r = from; r < rows.size(); ++r) {
    const QStringList& row = rows[r];
    for (int i = 0; i < columns; ++i) model->setItem(r, i, new QStandardItem(row.value(i)));
  }
}

QTableView* QEventView::buildTable(QStandardItemModel*& model, const QList<QStringList>& rows) {
  model = new QStandardItemModel(0, m_headers.size());
  model->setHorizontalHeaderLabels(m_headers);
  appendRows(model, rows, 0);
  auto* table = new QTableView(this);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table->resizeColumnsToContents();
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  return table;
}

void QEventView::onPopTable(QStringList headers, QList<QStringList> csvData, bool reposition) {
  dropTables();
  m_headers = headers;
  m_rows = csvData;
  parseInfoEvents(m_rows, m_infoRows);
  m_allTable = buildTable(m_allModel, m_rows);
  m_infoTable = buildTable(m_infoModel, m_infoRows);
  // Tables built while the view is open follow the check box and show at once.
  const bool info = m_showInfoBox->isChecked();
  m_allTable->setVisible(!info);
  m_infoTable->setVisible(info);
  placeTables();
  if (reposition) resize(1080, 800);
}

void QEventView::parseInfoEvents(QList<QStringList> rows, QList<QStringList>& out) {
  out.clear();
  int column = -1;
  for (int i = 0; i < m_headers.size(); ++i)
    if (m_headers[i].contains(QLatin1String("SubCode"), Qt::CaseInsensitive)) column = i;
  if (column < 0) return;
  for (const QStringList& row : rows) {
    if (column >= row.size()) continue;
    const qulonglong code = row[column].toULongLong(nullptr, 0);  // no number: 0
    if (static_cast<uint32_t>(code) > 4) out.append(row);
  }
}

void QEventView::readLog(const QString& path, bool rebuild) {
  if (rebuild) m_tail->forget();
  // Only what was appended since the last read, unless the log is another one now.
  const LogTail::Read log = m_tail->poll(path);
  // An empty or unreadable path is a log that is not there yet: keep what is shown.
  if (!log.read) return;
  if (log.whole || log.headers != m_headers) {
    if (rebuild && log.rows.isEmpty()) return;
    onPopTable(log.headers, log.rows, false);
    scrollToBottom();
    return;
  }
  if (log.rows.isEmpty()) return;
  QList<QStringList> info;
  parseInfoEvents(log.rows, info);
  const bool auto_scroll = m_autoScrollBox->isChecked();
  const int rowsBefore = m_rows.size();
  m_rows += log.rows;
  appendRows(m_allModel, m_rows, rowsBefore);
  if (auto_scroll) m_allTable->scrollToBottom();
  if (!info.isEmpty()) {
    const int infoBefore = m_infoRows.size();
    m_infoRows += info;
    appendRows(m_infoModel, m_infoRows, infoBefore);
    if (auto_scroll) m_infoTable->scrollToBottom();
  }
}

void QEventView::parseEvents(QString path) {
  readLog(path, false);
}

void QEventView::showEventsPerLog(QString path) {
  readLog(path, true);
}

void QEventView::onUpdate() {
  parseEvents(currentLogPath());
}

void QEventView::onShowInfoEvents(bool checked) {
  if (m_allTable) m_allTable->setVisible(!checked);
  if (m_infoTable) m_infoTable->setVisible(checked);
}

void QEventView::onShowLogFiles(bool checked) {
  m_autoScrollBox->setEnabled(checked);
  m_logList->setEnabled(!checked);
  // The next log read shows every row anew.
  m_tail->forget();
  if (checked) {
    m_pollTimer->start();
    m_logList->setCurrentIndex(m_logList->count() - 1);
  } else {
    m_pollTimer->stop();
  }
}

void QEventView::onShowLogs() {
  const QString path = currentLogPath();
  if (path.isEmpty()) return;
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir(folder).exists()) return;
  // A local-file URL: a path never turns into another scheme or host.
  orlivex::dialogs::openUrl(QUrl::fromLocalFile(folder));
}

void QEventView::onEventSensitivity() {
  QEventSensitivity::editSensitivity(this, tr("Event Sensitivity"));
}

void QEventView::onLogFileContentChanged(int index) {
  if (index < 0 || !m_logListReady) return;
  const QString name = m_logList->itemText(index);
  if (!isPlainFileName(name)) return;
  char dir[YM_MAX_PATH] = {};
  if (ymOSGetHTTPDDir(dir, sizeof(dir)) != 0) return;
  showEventsPerLog(QString::fromUtf8(dir) + QStringLiteral("events/") + name);
}

void QEventView::onLogFilesPopulated() {
  std::vector<std::string> names;
  ymEventLog_FindFiles(names);
  m_logList->clear();
  m_logListReady = false;
  int index = 0;
  for (const std::string& name : names) m_logList->addItem(QString::fromStdString(name), index++);
  m_logListReady = true;
}

bool QEventView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_logList && event->type() == QEvent::MouseButtonPress) onLogFilesPopulated();
  return QWidget::eventFilter(watched, event);
}

void QEventView::scrollToBottom() {
  if (!m_autoScrollBox->isChecked()) return;
  if (m_allTable) m_allTable->scrollToBottom();
  if (m_infoTable) m_infoTable->scrollToBottom();
}

void QEventView::placeTables() {
  const QRect area(0, 28, width(), height() - 28);
  if (m_allTable) m_allTable->setGeometry(area);
  if (m_infoTable) m_infoTable->setGeometry(area);
}

void QEventView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width();
  // Each control as wide as its text needs, never narrower than its place in the row.
  int x = 2;
  const int boxMinimum[] = {110, 80, 80};
  int k = 0;
  for (QCheckBox* box : {m_showInfoBox, m_autoScrollBox, m_autoLoadBox}) {
    const int boxWidth = qMax(boxMinimum[k++], box->sizeHint().width());
    box->setGeometry(x, 2, boxWidth, 24);
    x += boxWidth + 3;
  }
  m_logList->setGeometry(x, 2, 300, 24);
  const int showWidth = qMax(64, m_showLogsButton->sizeHint().width());
  m_showLogsButton->setGeometry(w - showWidth - 2, 2, showWidth, 24);
  const int sensitivityWidth = qMax(120, m_sensitivityButton->sizeHint().width());
  m_sensitivityButton->setGeometry(w - showWidth - 2 - sensitivityWidth, 2, sensitivityWidth, 24);
  placeTables();
}

void QEventView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_autoLoadBox->isChecked()) m_pollTimer->start();
  scrollToBottom();
}

void QEventView::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  m_pollTimer->stop();
}

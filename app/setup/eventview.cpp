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
#include <QTextStream>
#include <QTimer>
#include <QUrl>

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

struct LogText {
  bool read = false;
  QStringList headers;
  QList<QStringList> rows;
};

LogText readLogFile(const QString& path) {
  LogText log;
  if (path.isEmpty()) return log;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return log;
  log.read = true;
  QTextStream in(&file);
  bool first = true;
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(QLatin1Char(','));
    if (first)
      log.headers = fields;
    else
      log.rows.append(fields);
    first = false;
  }
  return log;
}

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
  const LogText log = readLogFile(path);
  m_headers = log.headers;
  m_shownPath = path;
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
  const LogText log = readLogFile(path);
  // An empty or unreadable path is a log that is not there yet: keep what is shown.
  if (!log.read) return;
  if (rebuild || path != m_shownPath || log.headers != m_headers || log.rows.size() < m_rows.size()) {
    if (rebuild && log.rows.isEmpty()) return;
    m_shownPath = path;
    onPopTable(log.headers, log.rows, false);
    scrollToBottom();
    return;
  }
  QList<QStringList> info;
  parseInfoEvents(log.rows, info);
  const bool auto_scroll = m_autoScrollBox->isChecked();
  if (log.rows.size() != m_rows.size()) {
    appendRows(m_allModel, log.rows, m_rows.size());
    if (auto_scroll) m_allTable->scrollToBottom();
  }
  if (info.size() != m_infoRows.size()) {
    appendRows(m_infoModel, info, m_infoRows.size());
    if (auto_scroll) m_infoTable->scrollToBottom();
  }
  m_rows = log.rows;
  m_infoRows = info;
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
  m_shownPath.clear();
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
  m_showInfoBox->setGeometry(2, 2, 110, 24);
  m_autoScrollBox->setGeometry(115, 2, 80, 24);
  m_autoLoadBox->setGeometry(198, 2, 80, 24);
  m_logList->setGeometry(281, 2, 300, 24);
  m_showLogsButton->setGeometry(w - 66, 2, 64, 24);
  m_sensitivityButton->setGeometry(w - 186, 2, 120, 24);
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

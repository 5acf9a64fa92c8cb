// The QC event log window: the events of a comma-separated log in a table, all of them
// or only the info events, following the hardware layer's current log while it grows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

class QEventView : public QWidget {
  Q_OBJECT
  friend class EventViewProbe;

 public:
  QEventView(QString path, QWidget* parent);
  ~QEventView() override;

  // The poll's reading: rows appended to a growing log, everything rebuilt for another
  // log, other columns or a log that shrank. An unreadable log changes nothing.
  void parseEvents(QString path);
  // Shows every row of the given log (a past log chosen in the list).
  void showEventsPerLog(QString path);
  void parseInfoEvents(QList<QStringList> rows, QList<QStringList>& out);
  static void killObject(QObject* object);

  // The hardware layer's current log path (empty without a channel).
  static QString currentLogPath();

 signals:
  void popTable(QStringList headers, QList<QStringList> csvData, bool reposition);

 public slots:
  void onPopTable(QStringList headers, QList<QStringList> csvData, bool reposition);
  void onUpdate();
  void onShowInfoEvents(bool checked);
  void onShowLogFiles(bool checked);
  void onShowLogs();
  void onEventSensitivity();
  void onLogFileContentChanged(int index);
  void onLogFilesPopulated();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void readLog(const QString& path, bool rebuild);
  void appendRows(QStandardItemModel* model, const QList<QStringList>& rows, int from);
  QTableView* buildTable(QStandardItemModel*& model, const QList<QStringList>& rows);
  void dropTables();
  void placeTables();
  void scrollToBottom();

  QStringList m_headers;
  QList<QStringList> m_rows;
  QList<QStringList> m_infoRows;
  QString m_logPath;
  QTableView* m_allTable = nullptr;
  QTableView* m_infoTable = nullptr;
  QStandardItemModel* m_allModel = nullptr;
  QStandardItemModel* m_infoModel = nullptr;
  QCheckBox* m_showInfoBox = nullptr;
  QCheckBox* m_autoScrollBox = nullptr;
  QCheckBox* m_autoLoadBox = nullptr;
  QComboBox* m_logList = nullptr;
  QPushButton* m_sensitivityButton = nullptr;
  QPushButton* m_showLogsButton = nullptr;
  QTimer* m_pollTimer = nullptr;
  bool m_logListReady = false;
  class LogTail;
  // The log the tables show and how far it was read; another log means a rebuild.
  std::unique_ptr<LogTail> m_tail;
};

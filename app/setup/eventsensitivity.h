// QC event kinds and their thresholds: the catalogue, the store the thresholds persist
// in (organisation "Quorvel", application "pellorin") and the dialog that edits them.
#pragma once

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "panelsliders.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QSettings;

// The 16 kind names, in the order every list and the dialog's tree follow.
QStringList eventProps();

// One row of the threshold catalogue.
struct QEventThreshold {
  const char* kind;
  const char* label;  // key, a blank and the default in parentheses
  int type;           // QSliderF::Type: 0 integer, 1 float
  int min;
  int max;
};
// The 53 rows, kinds in eventProps() order.
const QList<QEventThreshold>& eventThresholds();

// The settings key of a threshold label: the label up to its first blank.
QString eventThresholdKey(const QString& label);

// One threshold.
class QEventItem {
 public:
  QEventItem(QString name, QVariant value, int type, int min, int max);

  QString name;           // the label
  QVariant value;         // int or double from the store, float from a slider, text from a preset
  QVariant defaultValue;  // double, parsed from the label
  int type;
  int min;
  int max;
};

// The thresholds of one kind.
class QEventItemList {
 public:
  void setProperty(int index, QVariant value);

  QList<QEventItem> items;
  QString name;
};

// The threshold dialog.
class QEventSensitivity : public QDialog {
  Q_OBJECT
  friend class EventSensitivityProbe;

 public:
  static constexpr int kRows = 12;

  explicit QEventSensitivity(QWidget* parent);
  ~QEventSensitivity() override;

  // Builds, runs and destroys one dialog; true when it ended with OK.
  static bool editSensitivity(QWidget* parent, const QString& title);

  // One threshold as the store holds it; `def` when its key is missing.
  static QVariant loadValue(QString kind, QString label, QVariant def);
  void loadProperties();
  QEventItemList* getList(QString kind);

  void addSettingRange(QString label, QSliderF::Type type, float min, float max, float value);

 public slots:
  void onOkay();
  void onCancel();
  void onItemChanged(QTreeWidgetItem* pItem, QTreeWidgetItem* pPrevious);
  void onValueChangedFloat(float value);
  void onValueChangedInt(int value);
  void onResetAll();
  void onLoadPreset();
  void onSavePreset();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void fillRows(QEventItemList* list);
  void setRowValue(int row, const QVariant& value, int type);
  void copyRowsInto(QEventItemList* list);
  QEventItemList* currentList();
  void deleteLists();

  int m_accepted = 0;
  bool m_filling = false;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_resetAllButton = nullptr;
  QPushButton* m_loadButton = nullptr;
  QPushButton* m_saveButton = nullptr;
  QTreeWidget* m_tree = nullptr;
  QList<QEventItemList*> m_lists;
  QList<QLabel*> m_labels;
  QList<QShaderRange*> m_ranges;
  QList<QPushButton*> m_resetButtons;
  QList<QMetaObject::Connection> m_resetConnections;
};

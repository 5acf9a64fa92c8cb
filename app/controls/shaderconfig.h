// The monitor settings window: the picture's display mode and its parameters, each
// change sent at once to the hardware layer as one record of the display-mode value.
// Nothing is stored but the last browsed file path.
#pragma once

#include <QColor>
#include <QDialog>
#include <QVariant>

#include "panelsliders.h"

class QCheckBox;
class QColorButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class QShaderConfig : public QDialog {
  Q_OBJECT
 public:
  // The range rows, in window order.
  enum Row {
    RowLuma,
    RowHighLuma,
    RowLowLuma,
    RowSmoothing,
    RowOpacity,
    RowIntensity,
    RowBrightness,
    RowContrast,
    RowSaturation,
    RowWarmth,
    RowGamma,
    RowChroma,
    RowHueDiff,
    RowSatDiff,
    RowLightness,
    RowCount
  };

  explicit QShaderConfig(QWidget* parent);

  void initRange(QLabel** label, QShaderRange** range, QString caption, QSliderF::Type type, float minimum,
                 float maximum, float value, float tick);
  // Builds the record of the current mode and sends it.
  void updateShader();

  // The controls, for the window's owner and its tests.
  QComboBox* modeCombo() const { return m_combo; }
  QColorButton* colorButton() const { return m_colorButton; }
  QPushButton* browseButton() const { return m_browse; }
  QLineEdit* pathField() const { return m_path; }
  QShaderRange* range(Row row) const { return m_ranges[row]; }
  QLabel* caption(Row row) const { return m_labels[row]; }
  QCheckBox* invertBox() const { return m_invert; }
  QCheckBox* interlacedBox() const { return m_interlaced; }
  QCheckBox* fullRangeBox() const { return m_fullRange; }
  QCheckBox* flipBox() const { return m_flip; }
  QCheckBox* flopBox() const { return m_flop; }
  QRadioButton* basicButton() const { return m_basic; }
  QRadioButton* primatteButton() const { return m_primatte; }
  QRadioButton* ultimatteButton() const { return m_ultimatte; }
  QRadioButton* maskButton() const { return m_mask; }

 public slots:
  void onItemSelected(int index);
  void onBrowseFile();
  void onValueChangedInt(int);
  void onValueChangedPercent(int);
  void onValueChangedFloat(float);
  void onCheckChanged(bool);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The controls that only some modes use.
  QList<QWidget*> modeControls() const;
  float rowValue(Row row) const;
  // The path field's text in UTF-8 fits the record (with its zero); otherwise the user
  // is told and false is answered.
  // False, after telling the user, when the path does not fit a record.
  bool pathFits(const QString& path);

  QVariant m_mode;
  QComboBox* m_combo = nullptr;
  QColorButton* m_colorButton = nullptr;
  QColor m_clipColor;
  QColor m_focusColor;
  QColor m_keyColor;
  QColor m_despillColor;
  QPushButton* m_browse = nullptr;
  QLineEdit* m_path = nullptr;
  // The typed path last refused: the user is told once, not at every send.
  bool m_pathRefused = false;
  QString m_refusedPath;
  QLabel* m_labels[RowCount] = {};
  QShaderRange* m_ranges[RowCount] = {};
  QCheckBox* m_invert = nullptr;
  QCheckBox* m_interlaced = nullptr;
  QCheckBox* m_fullRange = nullptr;
  QCheckBox* m_flip = nullptr;
  QCheckBox* m_flop = nullptr;
  QRadioButton* m_basic = nullptr;
  QRadioButton* m_primatte = nullptr;
  QRadioButton* m_ultimatte = nullptr;
  QRadioButton* m_mask = nullptr;
};

// The loudness meter configuration: a channel format and a loudness kind for each of
// the eight loudness meters, kept in the configuration store where the hardware layer
// reads them.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class QLoudnessMeterConfig : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMeters = 8;
  static const char* const kKey;  // "QEL\Advanced\AudioMeters"

  explicit QLoudnessMeterConfig(QWidget* parent = nullptr);

  // Selects the stored format and kind of every meter; a value that is no item's data
  // selects the first item.
  void LoadCfg();
  void reload() { LoadCfg(); }

  QComboBox* formatCombo(int meter) const { return m_format[meter]; }
  QComboBox* kindCombo(int meter) const { return m_kind[meter]; }
  QPushButton* acceptButton() const { return m_accept; }
  QPushButton* cancelButton() const { return m_cancel; }

 public slots:
  void on_FormatChanged(int index);
  void on_Accept();

 private:
  QLabel* m_label[kMeters] = {};
  QComboBox* m_format[kMeters] = {};
  QComboBox* m_kind[kMeters] = {};
  QPushButton* m_accept = nullptr;
  QPushButton* m_cancel = nullptr;
};

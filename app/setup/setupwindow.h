// The setup window: the modal dialog in which the user chooses what the hardware layer
// captures and how it reads it. Every control applies its change at once through its
// setter slot; "Done" only closes the window.
#pragma once

#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

#include "mediacmd.h"
#include "ymtypes.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontButton;
class QPaintLabel;
class QRadioButton;
class YMQLineEdit;

class QSetupWindow : public QDialog {
  Q_OBJECT
 public:
  // With `build` false the window has no controls (apart from "IP Video Setup" when
  // network sources exist).
  QSetupWindow(bool build, QWidget* parent);
  ~QSetupWindow() override;

  // The running program's file name up to its first dot.
  static QString appname();
  void CenterOnScreen();

  // Appends an entry (text, code) and, when `select`, makes the first entry carrying
  // the code current (none when no entry carries it).
  static void AddItemData(QComboBox* combo, QString const& text, unsigned int code, bool select);
  // Refills the picture mode list for the window's down-converter value.
  void updateMode();

  // GetValue of `id`: the answer's position, with its start and end in the outputs
  // (both 0 first). For 400 the answer of 730 stands in bits 28 and up.
  unsigned int value(unsigned int id, unsigned int& start, unsigned int& end);
  // SetValue of `id`, then a channel reset when asked.
  void setValue(unsigned int id, unsigned int value, bool reset);
  // A cell of the "Active Region" row: its caption (`label`) or its field, index 0 to 3
  // for X1, Y1, X2 and Y2.
  QRect rcRegion(bool label, long index) const;

  // Audio channel mask of the `count` lowest channels, and the audio pair, sent without
  // storing a choice.
  void setAudioChannels(long count);
  void setAudioPair(long pair);

  // Whether the hardware layer's back-end switches that training mode writes are all on.
  static bool isTrainingMode();

  // The sixteen back-end words of the board switch for a board number, in signal order.
  static std::array<DWORD, 16> boardFlags(long board);

  QString editStyle() const;
  QString comboStyle() const;
  QString lineeditStyle() const;

 signals:
  void resetChannel();
  void resetChannelAndReopenSetup(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                  DWORD, DWORD, DWORD, DWORD, DWORD);
  void audioScaleChanged();
  void colorFormatChanged();
  void updateGraticules();

 public slots:
  void ok();
  void cancel();
  void ipSetup();
  void setVideoInput(int index);
  void setAudioInput(int index);
  void setSigForm(int index);
  void set12GType(int index);
  void setColorFormat(int index);
  void setColorSpace(int index);
  void setColorTransfer(int index);
  void setDown(int index);
  void setMode(int index);
  void setOutput(int index);
  void setCC(int index);
  void setAudioScale(int index);
  void setRegion();
  void setScanType(int index);
  void selectBoard(int value);
  void setBoard(int index);
  // Selects every entry of the "Board Type" list with this caption; answers the number
  // of entries of the list.
  int setBoard(char* boardName);
  void onAutoFollow(bool value);
  void onScopeVBlank(bool value);
  void onTrainingMode(bool enable);
  void onAudio8();
  void onAudio16();
  void onAudio12();
  void onAudio34();
  void onAudio56();
  void onAudio78();
  void onAudio9A();
  void onAudioBC();
  void onAudioDE();
  void onAudioFG();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class SetupWindowProbe;  // tests look at the controls

  void ctrlInit(QWidget* parent);
  void loadSettings();
  void showStoredChecks();
  void initCombo(QComboBox** combo, bool listed);
  void initRegion(YMQLineEdit** edit);
  void initLabel(QPaintLabel** label, QString text, bool listed);
  void initCheckBox(QCheckBox** box, QString text, const char* slot, QWidget* receiver);
  void initRadio1(QRadioButton** button, QString text, QString caption, const char* slot, QWidget* receiver);
  void initRadio2(QRadioButton** button, QString text, const char* slot, QWidget* receiver);
  // The chosen entry's code; no entry reads as 0.
  static uint32_t codeAt(const QComboBox* combo, int index);
  void sendColorSpace();
  void audioChannelButton(int count, uint32_t mask);
  void audioPairButton(int pair);
  void loadVideoInputs();
  void loadSignalFormats();
  void load12GTypes();
  // Asked on the colour-format answer's record.
  void loadBoardSelect(MEDIACMD devices);

  QString m_fontFamily;
  int m_fontSize = 0;

  // The hardware values the lists show.
  uint32_t m_videoInput = 0;
  uint32_t m_audioInput = 0;
  uint32_t m_sigForm = 0;
  uint32_t m_12GType = 0;
  uint32_t m_colorFormat = 0;
  uint32_t m_bitDepth = 0;
  uint32_t m_colorSpace = 0;
  uint32_t m_colorTransfer = 0;
  uint32_t m_down = 0;
  uint32_t m_mode = 0;
  uint32_t m_output = 0;
  uint32_t m_scanType = 0;

  // Set while a press of the row is handled, so that a press arriving meanwhile (from
  // the channel reset, say) is not handled twice.
  bool m_channelBusy = false;
  bool m_pairBusy = false;

  QList<QPaintLabel*> m_labels;  // in row order
  QList<QComboBox*> m_combos;    // in row order

  QComboBox* m_cbVideoInput = nullptr;
  QComboBox* m_cb12GType = nullptr;
  QComboBox* m_cbSigForm = nullptr;
  QComboBox* m_cbColorFormat = nullptr;
  QComboBox* m_cbColorSpace = nullptr;
  QComboBox* m_cbColorTransfer = nullptr;
  QComboBox* m_cbMode = nullptr;
  QComboBox* m_cbDown = nullptr;
  QComboBox* m_cbOutput = nullptr;
  QComboBox* m_cbCC = nullptr;
  QComboBox* m_cbAudioInput = nullptr;
  QComboBox* m_cbAudioScale = nullptr;
  QComboBox* m_cbBoard = nullptr;
  QComboBox* m_cbBoardSelect = nullptr;
  QComboBox* m_cbScan = nullptr;
  YMQLineEdit* m_region[4] = {nullptr, nullptr, nullptr, nullptr};
  QPaintLabel* m_regionLabel[4] = {nullptr, nullptr, nullptr, nullptr};

  QPaintLabel* m_lVideoInput = nullptr;
  QPaintLabel* m_l12GType = nullptr;
  QPaintLabel* m_lAudioChannels = nullptr;
  QPaintLabel* m_lAudioPairs = nullptr;

  QCheckBox* m_autoFollow = nullptr;
  QCheckBox* m_scopeVBlank = nullptr;
  QButtonGroup* m_channelGroup = nullptr;
  QButtonGroup* m_pairGroup = nullptr;
  QRadioButton* m_audio8 = nullptr;
  QRadioButton* m_audio16 = nullptr;
  QRadioButton* m_pair[8] = {};
  QFontButton* m_done = nullptr;
  QFontButton* m_ipSetup = nullptr;
};

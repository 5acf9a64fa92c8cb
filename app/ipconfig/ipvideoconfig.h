// "IP Video Setup": one channel's IP video configuration (transport type, video
// format, audio flows, receive and transmit addresses and ports, the locks against
// loaded files, and the clock source with a live PTP clock display).
//
// The program holds the dialog but no window opens it: a caller builds it with its
// mode and parent and shows it. In channel mode it works on the channel the main window
// has open; in stand-alone mode on the configuration store.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineAddress;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;
struct MEDIACMD;

// True while the dialog works in stand-alone mode; set by QIPVideoConfig::init.
extern bool g_standAlone;

class QIPVideoConfig : public QDialog {
  Q_OBJECT

 public:
  // IP transport types (the Type box's item data).
  enum : unsigned { kType2110 = 1, kType2022_6 = 2, kTypeTR01 = 8 };
  // Clock sources (the Clock Source box's item data).
  enum : unsigned { kClockInternal = 0, kClockSoftPTP = 0x10000, kClockHardPTP = 0x20000, kClockFreeRun = 0x800000 };

  // Channel mode.
  explicit QIPVideoConfig(QWidget* parent);
  // Either mode; the stand-alone dialog carries its own style sheet.
  QIPVideoConfig(bool standAlone, QWidget* parent);
  ~QIPVideoConfig() override;

  bool isVideo() const;
  bool isAudio() const;
  bool isAnc() const;
  bool isType(unsigned type) const;
  bool isMultiType() const;
  bool isMultiType(int index) const;
  static bool isMultiType(unsigned type);
  // Selects the first item whose data equals value; with none the selection stays.
  static void selectFromData(QComboBox* box, unsigned value);
  // Checks the box exactly when flags & bit is not 0.
  static void useSetting(QCheckBox* box, unsigned flags, unsigned bit);

  // The lock table: value name to locked.
  const QMap<QString, bool>& locks() const { return m_locks; }

  // Reads every setting into the controls: from the open channel, or from the store in
  // stand-alone mode.
  void loadData();
  // Applies every setting: to the open channel, or to the store in stand-alone mode.
  void updateSettings();
  void loadDataStandAlone();
  void saveDataStandAlone();
  // Flow selector codes of the flow kind on show.
  void getRecSndTypes(unsigned* receive, unsigned* transmit) const;
  // The channel reloads its media (value id 733); nothing without a channel.
  void reloadMedia();
  // Sends one record to the open channel; 0 without one.
  long ipSetMode(MEDIACMD* cmd, int);
  // No port filter on this platform.
  int windowsSetUdpPortFilter(unsigned port, bool);

  // Width, height and rate texts of the Video Format box's format; left as they are
  // for a format without them (interlaced ones).
  void getSignalFormatValues(QString* width, QString* height, QString* rate) const;
  // SDP of every flow of channel 0, as "Save File" writes it for a ".sdp" name.
  QString configurationSdp() const;
  // SDP of the flow kind on show, as the SDP button writes it.
  QString elementSdp() const;
  // Reads the rest of an open SDP file (its first line already read) into the store.
  void loadSdp(long long handle);

 public slots:
  void onSettingChanged();
  void onBoardSettingChanged(bool value);
  void onSelectionChanged(bool value);
  void onFileSettingChanged(bool value);
  void onTypeSettingChanged(int index);
  void onChannelSettingChanged(int index);
  void onSettingChanged(int index);
  void onSettingChanged(bool value);
  void onItemChanged(QTreeWidgetItem* pItem, int column);
  void timerEvent(QTimerEvent* event) override;
  void onLockSetting(bool);
  void onLockGroup(bool);
  void onFormatChanged(int);
  void enableAudChannel(int);
  void onInterfaceEdit();
  void audChanUseSingle(bool single);
  void onUseGmId(bool value);
  void ok();
  void load();
  void save();
  void saveElement();
  void cancel();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The receive (0) and transmit (1) rows, in the order of the window: source address,
  // source port, destination address, destination port, interface.
  enum Field { kSourceAddress, kSourcePort, kDestinationAddress, kDestinationPort, kInterface, kFields };
  enum Side { kReceive, kTransmit, kSides };
  static constexpr int kChannelButtons = 8;

  void init(bool standAlone);
  void initCtrls();
  void popCombos();
  void connectSignals();
  void disconnectSignals();
  // Both directions of connectSignals' table.
  void wireSignals(bool connecting);
  void CenterOnScreen();
  void reposition();

  // Store names of the flow kind on show, by side and field; audio names of one
  // channel carry its number.
  struct FlowNames {
    QString address[2][5];
    QString flags[2];
    QString packet[2];
  };
  FlowNames flowNames() const;
  QString channelSuffix() const;
  unsigned useFlags(int side) const;
  void setUseFlags(int side, unsigned flags);
  QString sessionSdp(int channel) const;
  QString clockSdp() const;
  QString videoSdp(int channel, bool whole) const;
  QString audioSdp(int channel) const;
  QString ancSdp(int channel, bool whole) const;

  void checkLocksForConfig();
  // The lock table's names of the flow kind on show, in the order of the lock boxes.
  QStringList lockNames() const;
  void checkPTP();
  unsigned currentType() const;
  unsigned clockSource() const;
  int channel() const;

  void initLabel(QLabel** label, QString text);
  void initCombo(QComboBox** box);
  void initGroupBox(QGroupBox** box, QString title);
  void initButtonGroupBox(QGroupBox** box, QString title);
  void initRadio(QRadioButton** button, QString text);
  void initCheckBox(QCheckBox** box, QString text);
  void initLineAddress(QLineAddress** editor);
  void initLineEdit(QLineEdit** edit);
  QPushButton* initButton(QString text, const char* slot);

  QMap<QString, bool> m_locks;
  int m_timerId = 0;
  // The interface last handed to the PTP client, terminated.
  char m_ptpInterface[16] = {};

  QComboBox* m_channelBox = nullptr;
  QGroupBox* m_overrideGroup = nullptr;
  QComboBox* m_typeBox = nullptr;
  QComboBox* m_formatBox = nullptr;
  QComboBox* m_audioChannelsBox = nullptr;
  QComboBox* m_packetTimeBox[kSides] = {};
  QComboBox* m_protocolBox[kSides] = {};
  QComboBox* m_clockSourceBox = nullptr;
  QLineEdit* m_clockInfo = nullptr;
  QLineEdit* m_clockTime = nullptr;
  QLabel* m_clockTimeLabel = nullptr;
  QGroupBox* m_flowKindGroup = nullptr;
  QRadioButton* m_videoButton = nullptr;
  QRadioButton* m_audioButton = nullptr;
  QRadioButton* m_ancButton = nullptr;
  QGroupBox* m_channelGroup = nullptr;
  QRadioButton* m_channelButtons[kChannelButtons] = {};
  QLabel* m_audioChannelLabel = nullptr;
  QCheckBox* m_singleFlow = nullptr;
  QCheckBox* m_use[kSides][kFields] = {};
  QCheckBox* m_lock[kSides][kFields] = {};
  QCheckBox* m_lockAll = nullptr;
  // Address editors by side: source, destination, interface.
  QLineAddress* m_sourceAddress[kSides] = {};
  QLineAddress* m_destinationAddress[kSides] = {};
  QLineAddress* m_interfaceAddress[kSides] = {};
  QLineEdit* m_sourcePort[kSides] = {};
  QLineEdit* m_destinationPort[kSides] = {};
  QCheckBox* m_useGmId = nullptr;
  QLineEdit* m_gmId = nullptr;
  QLineEdit* m_gmDomain = nullptr;
  QPushButton* m_sdpButton = nullptr;
};

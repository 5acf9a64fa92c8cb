// The frame data viewer: the raw sample words of the current frame, 32 lines of 32
// words from a chosen pixel and line, fetched from the hardware layer ten times a
// second, with freezing a whole frame and searching it. The scope view's frame data
// part. GUI thread only.
#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "scopeparts.h"

class QCheckBox;
class QFontButton;
class QFrameDataHeader;
class QFrameDataView;
class QLineEdit;
class QLineSelectEdit;
class QPaintLabel;
class QRadioButton;
class QScrollArea;
class QTimer;
struct MEDIACMD;

class QFrameDataWidget : public QWidget, public orlivex::scope::ScopeFrameData {
  Q_OBJECT
 public:
  explicit QFrameDataWidget(QWidget* parent);
  ~QFrameDataWidget() override;

  // ScopeFrameData.
  QWidget* widget() override { return this; }
  QSize fixedSize() override { return QSize(m_prefWidth, m_prefHeight); }
  void reposition(QRect geometry) override;
  void setIsInputValid(bool valid) override { m_inputValid = valid; }
  bool isInputValid() override { return m_inputValid; }
  void setIsOrlivex(bool on) override;
  void setRange(long width, long height) override;
  bool haveInputFocus() override;
  bool processPixelChange(bool up, Qt::KeyboardModifiers modifiers) override;
  bool processLineChange(bool up, Qt::KeyboardModifiers modifiers) override;
  void updateVidSignalLineStart() override;
  void updateDimness() override;
  void closing() override;
  void signalSize(long long* width, long long* height) override;

  bool isOrlivex() const { return m_orlivex; }
  void setUpdateFrequency(int ms);
  // The preferred width (QWidget's own is not changed).
  void setFixedWidth(int width) { m_prefWidth = width; }
  void reposition();
  QString editStyle() const;

  // What the panel holds (read by tests).
  QLineSelectEdit* pixelEntry() const { return m_pixelEdit; }
  QPaintLabel* pixelCaption() const { return m_pixelLabel; }
  QPaintLabel* lineCaption() const { return m_lineLabel; }
  QLineSelectEdit* lineEntry() const { return m_lineEdit; }
  QRadioButton* hexChoice() const { return m_hexButton; }
  QRadioButton* decChoice() const { return m_decButton; }
  QFontButton* freezeButton() const { return m_freezeButton; }
  QFontButton* findButton() const { return m_findButton; }
  QLineEdit* searchEntry() const { return m_searchEdit; }
  QCheckBox* ancillarySwitch() const { return m_ancSwitch; }
  QFrameDataHeader* columnHeader() const { return m_header; }
  QFrameDataView* gridView() const { return m_view; }
  QTimer* updateTimer() const { return m_timer; }
  long long recordSize() const { return m_recordSize; }
  long long dataBytes() const { return m_dataWords * 2; }
  int wordsPerPixel() const { return m_wordsPerPixel; }
  int columnCount() const { return m_columnCount; }
  bool isFrozen() const { return m_frozen; }
  bool isHex() const { return m_hex; }
  // Entry ranges as the panel set them.
  int pixelMin() const { return m_pixelMin; }
  int pixelMax() const { return m_pixelMax; }
  int lineMin() const { return m_lineMin; }
  int lineMax() const { return m_lineMax; }

 signals:
  void dataLineChanged(int line);
  void frameSize(long width, long height);

 public slots:
  void updateData() override;
  void validateInput();
  void onStartPixelChanged();
  void onStartPixelChanged(int pixel);
  void onStartLineChanged();
  void onStartLineChanged(int line);
  void onBlockData();
  void onShowHex();
  void onShowDec();
  void onFreeze();
  void onSearch();
  void onAudioLineChanged(int line);
  void onAudioPixelChanged(QPoint point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Remakes the buffers for the current frame size; false when it fetches nothing.
  bool ensureBuffers();
  void freeBuffers();
  void setPixelRange(long long minimum, long long maximum);
  void setLineRange(long long minimum, long long maximum);
  void applyReplyRanges();
  // Hands the grid 1024 words from word `from` of the data buffer (zeros past its end).
  void showWords(long long from);
  void showReply(const MEDIACMD* reply);
  void readEntries();
  void restoreSavedRanges();

  QPaintLabel* m_pixelLabel = nullptr;
  QPaintLabel* m_lineLabel = nullptr;
  QLineSelectEdit* m_pixelEdit = nullptr;
  QLineSelectEdit* m_lineEdit = nullptr;
  QRadioButton* m_hexButton = nullptr;
  QRadioButton* m_decButton = nullptr;
  QFontButton* m_freezeButton = nullptr;
  QFontButton* m_findButton = nullptr;
  QLineEdit* m_searchEdit = nullptr;
  QCheckBox* m_ancSwitch = nullptr;
  long long m_recordSize = 0;
  std::unique_ptr<uint16_t[]> m_data;
  long long m_dataWords = 0;
  std::unique_ptr<uint8_t[]> m_cmd;
  long long m_bufferWidth = 0, m_bufferHeight = 0;
  QFrameDataHeader* m_header = nullptr;
  QScrollArea* m_scroll = nullptr;
  QFrameDataView* m_view = nullptr;
  QTimer* m_timer = nullptr;
  int m_wordsPerPixel = 2;
  int m_prefWidth = 708;
  int m_prefHeight = 800;
  int m_startPixel = 0;
  int m_startLine = 0;
  int m_columnCount = 32;
  int m_lineCount = 32;
  int m_updateInterval = 100;
  uint32_t m_lastFetch = 0;
  long long m_frameWidth = 1920, m_frameHeight = 1080;
  bool m_hex = true;
  bool m_inputValid = false;
  bool m_frozen = false;
  bool m_frozenFetched = false;
  bool m_everFetched = false;
  bool m_closed = false;
  // Entry ranges before the last search, given back on Thaw.
  bool m_haveSaved = false;
  int m_savedPixelMin = 0, m_savedPixelMax = 0, m_savedLineMin = 0, m_savedLineMax = 0;
  long long m_previousStartLine = 0;
  bool m_orlivex = false;
  int m_pixelMin = 0, m_pixelMax = 1063, m_lineMin = 0, m_lineMax = 1047;
};

namespace orlivex::scope {

// Makes the next scope view build its frame data viewer with QFrameDataWidget.
void installFrameData();

}  // namespace orlivex::scope

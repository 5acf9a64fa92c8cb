// The main window's status panel: timecodes and user bits of the incoming signal,
// closed-caption type and channel, and two rows of status cells, each a text cell
// painted as white outline text on black at the largest size that fits. GUI thread
// only; every setter repaints at once.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

#include "hwboard.h"

class QStatusLabel : public QWidget {
  Q_OBJECT
 public:
  explicit QStatusLabel(QWidget* parent);

  // Stores and repaints only when the text differs.
  void setText(const QString& text);
  QString text() const { return m_text; }
  void setTextSize(long size);
  // One point below the largest size from `start` down at which the text, drawn from 8
  // pixels in, fits the cell's room; never below 1.
  int bestTextSize(int start);
  // The width of the cell that shows (a neighbour may lie over its right end); the whole
  // width while none is given.
  void setRoom(int width) { m_room = width; }
  int pointSize() const { return m_pointSize; }
  // Timecode cells take their baseline from a string of zero digits, so that the
  // text does not jump as the digits change.
  void setDigitMeasure(bool on) { m_digitMeasure = on; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString measureText() const;
  QString m_text;
  bool m_digitMeasure = false;
  int m_pointSize = 1;
  int m_baseSize = 11;  // the size asked for: a new text is fitted from it again
  int m_room = -1;
};

class QStatusView : public QWidget {
  Q_OBJECT
 public:
  // The receiver (the scope view) gets every timecode text through its onLtcFrame and
  // onVitcFrame slots; it may be null.
  QStatusView(QWidget* receiver, QWidget* parent);

  QWidget* widget() { return this; }

  enum Group { Ltc, Vitc, RP188Ltc, RP188Vitc, RP215Ltc, RP215Vitc, kGroups };
  enum Part { Header, Time, UserBits };
  // The cells of this layout; null where the layout has none.
  QStatusLabel* groupCell(Group group, Part part) const { return m_groups[group].cells[part]; }
  QStatusLabel* statLabel(int row) const { return m_statLabels[row ? 1 : 0]; }
  QStatusLabel* statCell(int row, int column) const { return m_stats[row ? 1 : 0][column ? 1 : 0]; }
  QStatusLabel* ccHeader() const { return m_ccHeader; }
  QStatusLabel* ccType() const { return m_ccType; }
  QStatusLabel* ccChan() const { return m_ccChan; }
  uint32_t tcType(Group group) const { return m_groups[group].type; }

  void setALLTcType(unsigned int type);
  void setLtcTcType(unsigned int type) { m_groups[Ltc].type = type; }
  void setVitcTcType(unsigned int type) { m_groups[Vitc].type = type; }
  void setRP188LtcTcType(unsigned int type) { m_groups[RP188Ltc].type = type; }
  void setRP188VitcTcType(unsigned int type) { m_groups[RP188Vitc].type = type; }
  void setRP215LtcTcType(unsigned int type) { m_groups[RP215Ltc].type = type; }
  void setRP215VitcTcType(unsigned int type) { m_groups[RP215Vitc].type = type; }

  // A count of 0xFFFFFFFF shows as 0.
  void setLtcFrame(unsigned int count);
  void setLtcFrame(const QString& text);
  void setVitcFrame(unsigned int count);
  void setVitcFrame(const QString& text);
  QString setRP188LtcFrame(unsigned int count) { return setFrame(RP188Ltc, count); }
  QString setRP188LtcFrame(const QString& text) { return setFrame(RP188Ltc, text); }
  QString setRP188VitcFrame(unsigned int count) { return setFrame(RP188Vitc, count); }
  QString setRP188VitcFrame(const QString& text) { return setFrame(RP188Vitc, text); }
  void setRP215LtcFrame(unsigned int count) { setFrame(RP215Ltc, count); }
  void setRP215LtcFrame(const QString& text) { setFrame(RP215Ltc, text); }
  void setRP215VitcFrame(unsigned int count) { setFrame(RP215Vitc, count); }
  void setRP215VitcFrame(const QString& text) { setFrame(RP215Vitc, text); }

  // User bits as "0x%08X"; 0xFFFFFFFF shows as 0.
  void setLtcUb(unsigned int bits) { setUb(Ltc, bits); }
  void setLtcUb(const QString& text) { setCell(m_groups[Ltc].cells[UserBits], text); }
  void setVitcUb(unsigned int bits) { setUb(Vitc, bits); }
  void setVitcUb(const QString& text) { setCell(m_groups[Vitc].cells[UserBits], text); }
  void setRP188LtcUb(unsigned int bits) { setUb(RP188Ltc, bits); }
  void setRP188LtcUb(const QString& text) { setCell(m_groups[RP188Ltc].cells[UserBits], text); }
  void setRP188VitcUb(unsigned int bits) { setUb(RP188Vitc, bits); }
  void setRP188VitcUb(const QString& text) { setCell(m_groups[RP188Vitc].cells[UserBits], text); }
  void setRP215LtcUb(unsigned int bits) { setUb(RP215Ltc, bits); }
  void setRP215LtcUb(const QString& text) { setCell(m_groups[RP215Ltc].cells[UserBits], text); }
  void setRP215VitcUb(unsigned int bits) { setUb(RP215Vitc, bits); }
  void setRP215VitcUb(const QString& text) { setCell(m_groups[RP215Vitc].cells[UserBits], text); }
  void setRP215KEY(const QString& text) { setCell(m_key, text); }
  void setRP215INK(const QString& text) { setCell(m_ink, text); }

  // One group from a reply: its type word, count and user bits when present, "N/A" in
  // both cells when not. Answers the timecode text (also without a cell).
  QString setTimecode(Group group, bool present, unsigned int type, unsigned int count, unsigned int bits);

  // The LTC and VITC timecodes and user bits of the frame.
  void setFrameInfo(const FRAME_INFO& info);

  void setStatLabel(const QString& text, int row) { setCell(statLabel(row), text); }
  void setStat(const QString& text, int row, int column) { setCell(statCell(row, column), text); }
  void setStatToolTip(const QString& text, int row, int column);
  void setCCType(const QString& text) { setCell(m_ccType, text); }
  void setCCChan(const QString& text) { setCell(m_ccChan, text); }

  // Fits every cell's size again and clears the status rows.
  void setTextSize(long size);

 signals:
  void LtcFrame(QString text);
  void VitcFrame(QString text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TimecodeGroup {
    uint32_t type = 2;
    QStatusLabel* cells[3] = {};
  };

  QStatusLabel* makeCell(const QString& text);
  void makeGroup(Group group, const QString& header);
  QString timecodeText(Group group, unsigned int count) const;
  QString setFrame(Group group, unsigned int count) { return setFrame(group, timecodeText(group, count)); }
  QString setFrame(Group group, const QString& text);
  void setUb(Group group, unsigned int bits);
  static void setCell(QStatusLabel* cell, const QString& text);

  TimecodeGroup m_groups[kGroups];
  QStatusLabel* m_key = nullptr;
  QStatusLabel* m_ink = nullptr;
  QStatusLabel* m_statLabels[2] = {};
  QStatusLabel* m_stats[2][2] = {};
  QStatusLabel* m_ccHeader = nullptr;
  QStatusLabel* m_ccType = nullptr;
  QStatusLabel* m_ccChan = nullptr;
};

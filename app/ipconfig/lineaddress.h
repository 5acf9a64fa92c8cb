// Editor of one dotted IPv4 address: four one-octet edits in a white frame, separated
// by dots, that the keyboard moves between the way an address field is expected to
// behave.
#pragma once

#include <QFrame>
#include <QString>

class QFont;
class QLineEdit;

class QLineAddress : public QFrame {
  Q_OBJECT

 public:
  // Only chooses the address shown for an empty text.
  enum ipRangeType { ipRangeAny = 0, ipRangeMulticast = 1 };

  explicit QLineAddress(QWidget* parent);

  // Writes part k of the dotted text into octet k (at most four parts; with fewer, the
  // other octets keep their text). An empty text shows 1.0.0.0, or 239.0.0.0 in the
  // multicast range. Nothing is validated here: the validators act on typing only.
  void setAddress(QString address);
  // The four octet texts joined by dots, whatever they hold.
  QString address() const;
  // The octet edits' font, then the frame's; hides QWidget::setFont.
  void setFont(const QFont& font);
  void setIpRange(ipRangeType range);
  ipRangeType ipRange() const { return m_range; }

  void movePrevLineEdit(int index);
  void moveNextLineEdit(int index);

  // Octet edit index (0 to 3), for callers that place the focus.
  QLineEdit* lineEdit(int index) const;

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A key reached an octet edit (queued to slotTextChanged).
  void signalTextChanged(QLineEdit* pEdit);
  // The keyboard focus left the editor as a whole.
  void processReturn();

 public slots:
  void slotTextChanged(QLineEdit* pEdit);

 private:
  static constexpr int kOctets = 4;

  int indexOf(const QObject* edit) const;
  // Gives octet index the focus with its whole text selected and the cursor at 0.
  void focusOctet(int index);
  void keyPressed(int index, int key);

  QLineEdit* m_edits[kOctets] = {};
  ipRangeType m_range = ipRangeAny;
};

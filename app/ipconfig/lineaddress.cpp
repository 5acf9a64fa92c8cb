/*
 * An IPv4 address editor made of four line edits with dots between them in one frame. Key presses
 * reach the frame's event filter before the octet itself, so keyPressed still sees the old text
 * and cursor. It moves the focus for separators and arrows, and for typed characters emits a
 * queued signal, so that slotTextChanged can judge the text once the edit has taken the key.
 * processReturn goes out when the focus leaves all four octets.
 */
#include "lineaddress.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegExp>
#include <QRegExpValidator>

#include "drawhelpers.h"

namespace {

// 0 to 255 without leading zeros.
const char* const kOctetPattern = "^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$";

// Run before a key moves the focus on, so the octet left behind does not give address() an empty
// part, as in "10..0.1".
void fillIfEmpty(QLineEdit* edit) {
  if (edit->text().isEmpty()) edit->setText(QStringLiteral("0"));
}

}  // namespace

QLineAddress::QLineAddress(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setFocusPolicy(Qt::NoFocus);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(40, 0, 40, 0);
  layout->setSpacing(0);

  QString frameStyle;
  AppendStyle(frameStyle, "background-color", QColor(255, 255, 255, 255));
  setStyleSheet(frameStyle);
  QString dotStyle;
  AppendStyle(dotStyle, "background-color", QColor(0, 0, 0, 0));

  for (int i = 0; i < kOctets; ++i) {
    auto* edit = new QLineEdit(this);
    edit->installEventFilter(this);
    layout->addWidget(edit, 1);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignCenter);
    QFont font = edit->font();
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    edit->setFont(font);
    // Limits typing: after "25" a 5 is accepted and a 6 refused, and nothing can follow a lone
    // "0".
    edit->setValidator(new QRegExpValidator(
        QRegExp(QString::fromLatin1(kOctetPattern), Qt::CaseSensitive, QRegExp::RegExp), edit));
    m_edits[i] = edit;
    if (i < kOctets - 1) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setStyleSheet(dotStyle);
      layout->addWidget(dot, 0);
    }
  }

  setAddress(QString());
  // The connection must stay queued: run directly, the slot would see the text from before the key
  // press.
  connect(this, SIGNAL(signalTextChanged(QLineEdit*)), this, SLOT(slotTextChanged(QLineEdit*)),
          Qt::QueuedConnection);
}

void QLineAddress::setAddress(QString address) {
  if (address.isEmpty()) {
    // No address yet: the unspecified 0.0.0.0, never a host's real address.
    m_edits[0]->setText(m_range == ipRangeMulticast ? QStringLiteral("239") : QStringLiteral("0"));
    for (int i = 1; i < kOctets; ++i) m_edits[i]->setText(QStringLiteral("0"));
    return;
  }
  const QStringList parts = address.split(QLatin1Char('.'));
  for (int i = 0; i < kOctets && i < parts.size(); ++i) m_edits[i]->setText(parts.at(i));
}

QString QLineAddress::address() const {
  QStringList parts;
  for (QLineEdit* edit : m_edits) parts << edit->text();
  return parts.join(QLatin1Char('.'));
}

void QLineAddress::setFont(const QFont& font) {
  for (QLineEdit* edit : m_edits) edit->setFont(font);
  QFrame::setFont(font);
}

// Only stores the range; the octets follow at the next setAddress with an empty text, which then
// starts with 239 for multicast.
void QLineAddress::setIpRange(ipRangeType range) {
  m_range = range;
}

QLineEdit* QLineAddress::lineEdit(int index) const {
  return index >= 0 && index < kOctets ? m_edits[index] : nullptr;
}

// Does not check index; the two move methods do, and they do nothing at either end of the address.
void QLineAddress::focusOctet(int index) {
  QLineEdit* edit = m_edits[index];
  edit->setFocus(Qt::OtherFocusReason);
  // The whole text selected backwards, so the cursor stays at the start.
  const int length = edit->text().length();
  edit->setSelection(length, -length);
}

void QLineAddress::movePrevLineEdit(int index) {
  if (index >= 1 && index < kOctets) focusOctet(index - 1);
}

void QLineAddress::moveNextLineEdit(int index) {
  if (index >= 0 && index < kOctets - 1) focusOctet(index + 1);
}

int QLineAddress::indexOf(const QObject* edit) const {
  for (int i = 0; i < kOctets; ++i)
    if (m_edits[i] == edit) return i;
  return -1;
}

void QLineAddress::keyPressed(int index, int key) {
  QLineEdit* edit = m_edits[index];
  const QString text = edit->text();
  switch (key) {
    case Qt::Key_Comma:
    case Qt::Key_Period:
      fillIfEmpty(edit);
      moveNextLineEdit(index);
      break;
    case Qt::Key_0:
      // A further 0 cannot extend either text, so the octet is finished. A 0 typed over a selected
      // "192" is not caught here but in slotTextChanged, once the text has become "0".
      if (text.isEmpty() || text == QLatin1String("0")) {
        fillIfEmpty(edit);
        moveNextLineEdit(index);
      }
      emit signalTextChanged(edit);
      break;
    case Qt::Key_Backspace:
      if (text.isEmpty() || edit->cursorPosition() == 0) {
        fillIfEmpty(edit);
        movePrevLineEdit(index);
      }
      break;
    case Qt::Key_Left:
      // A fully selected octet counts as being at its start, so one Left leaves it wherever the
      // cursor is.
      if (edit->cursorPosition() == 0 || edit->selectedText().length() == text.length()) {
        fillIfEmpty(edit);
        movePrevLineEdit(index);
      }
      break;
    case Qt::Key_Right:
      if (text.isEmpty() || edit->cursorPosition() == text.length()) {
        fillIfEmpty(edit);
        moveNextLineEdit(index);
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      fillIfEmpty(edit);
      emit signalTextChanged(edit);
      // Taking the focus out of the octets raises FocusOut, and eventFilter then emits
      // processReturn.
      if (QWidget* owner = parentWidget()) owner->setFocus(Qt::OtherFocusReason);
      break;
    default:
      emit signalTextChanged(edit);
      break;
  }
}

// Only watches: the base class's result lets the event go on to the octet, which still handles the
// key itself.
bool QLineAddress::eventFilter(QObject* watched, QEvent* event) {
  const int index = indexOf(watched);
  if (index >= 0) {
    switch (event->type()) {
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          m_edits[index]->setFocus(Qt::OtherFocusReason);
          m_edits[index]->selectAll();
        }
        break;
      case QEvent::FocusOut: {
        bool inside = false;
        // The focus has already moved when FocusOut arrives, so a step from one octet to the next
        // finds the new one focused and emits nothing.
        for (int i = 0; i < kOctets; ++i)
          if (i != index && m_edits[i]->hasFocus()) inside = true;
        if (!inside) emit processReturn();
        break;
      }
      case QEvent::KeyPress:
        keyPressed(index, static_cast<QKeyEvent*>(event)->key());
        break;
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void QLineAddress::slotTextChanged(QLineEdit* pEdit) {
  const int index = indexOf(pEdit);
  // Only while typing goes on in that octet: after Return has filled an empty octet
  // with "0" and handed the focus on, the advance must not pull it back.
  if (index < 0 || index == kOctets - 1 || !pEdit->hasFocus()) return;
  const QString text = pEdit->text();
  // "192" with the cursor at its end moves on, "19" waits for another digit, and a change inside a
  // three-digit octet keeps the focus there.
  if ((text.length() == 3 && pEdit->cursorPosition() == text.length()) || text == QLatin1String("0"))
  {
    m_edits[index + 1]->setFocus(Qt::OtherFocusReason);
    m_edits[index + 1]->selectAll();
  }
}

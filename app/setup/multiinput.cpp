/*
 * Builds a small dialog round an editable pick list and hands back the text the user accepted.
 * getText runs the whole cycle on a dialog of its own: init creates the controls, the modal loop
 * runs, and a nonzero result makes it read the text that the OK slot copied out of the list.
 */
#include "multiinput.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "dialogs.h"

QMultiInput::QMultiInput(QWidget* parent) : QDialog(parent) {}

QString QMultiInput::getText(QWidget* parent, QString title, QString label, QStringList choices) {
  QMultiInput dialog(parent);
  dialog.init(title, label, choices);
  if (orlivex::dialogs::exec(&dialog)) return dialog.getInput();
  return QString();
}

void QMultiInput::init(QString title, QString label, QStringList choices) {
  setWindowTitle(title);
  m_ok = new QPushButton(tr("OK"), this);
  connect(m_ok, SIGNAL(clicked()), this, SLOT(onAcceptClicked()));
  m_cancel = new QPushButton(tr("Cancel"), this);
  connect(m_cancel, SIGNAL(clicked()), this, SLOT(onCancelClicked()));
  m_label = new QLabel(label, this);
  m_combo = new QComboBox(this);
  m_combo->setEditable(true);

  QString first;
  for (const QString& choice : choices) {
    m_combo->addItem(QIcon(), choice);
    // Empty choices stay in the list but are not preselected: with an empty entry followed by "a",
    // index 1 is shown.
    if (first.isEmpty() && !choice.isEmpty()) first = choice;
  }
  m_combo->setCurrentIndex(
      choices.isEmpty() ? -1 : m_combo->findText(first, Qt::MatchExactly | Qt::MatchCaseSensitive));
  setResult(0);
  resize(500, 100);
}

void QMultiInput::onAcceptClicked() {
  m_text = m_combo ? m_combo->currentText() : QString();
  setResult(1);
  done(1);
}

void QMultiInput::onCancelClicked() {
  done(0);
}

void QMultiInput::resizeEvent(QResizeEvent*) {
  // A resize can arrive before init; m_combo is created last, so once it is set the other controls
  // exist too.
  if (!m_combo) return;
  const int w = width();
  const int h = height();
  m_label->setGeometry(4, 4, w - 8, 24);
  m_combo->setGeometry(8, m_label->geometry().bottom() + 4, w - 16, 24);
  m_ok->setGeometry(w - 84, h - 28, 80, 24);
  m_cancel->setGeometry(m_ok->x() - 5 - 80, h - 28, 80, 24);
}

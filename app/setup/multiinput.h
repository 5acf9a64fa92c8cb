// The network source chooser: a small modal dialog with an editable list, from which
// the user picks a source or types one.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class QMultiInput : public QDialog {
  Q_OBJECT
 public:
  explicit QMultiInput(QWidget* parent);

  // Runs the chooser modally; the accepted text, or a null string when cancelled.
  static QString getText(QWidget* parent, QString title, QString label, QStringList choices);

  void init(QString title, QString label, QStringList choices);
  QString getInput() const { return m_text; }

 public slots:
  void onCancelClicked();
  void onAcceptClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class MultiInputProbe;  // tests look at the controls

  QString m_text;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QLabel* m_label = nullptr;
  QComboBox* m_combo = nullptr;
};

// The program's modal dialogs and its hand-over of URLs to the desktop go through here:
// file, colour, message and input dialogs, the program's own dialogs run with exec(),
// and QDesktopServices::openUrl. The functions have the forms of Qt's static ones; by
// default they show Qt's dialogs, and tests put a provider of answers in their place so
// that nothing waits for a user. GUI thread only.
#pragma once

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QDialog;
class QWidget;

namespace orlivex::dialogs {

enum class FileMode { Open, OpenMany, Save, Folder };

struct FileRequest {
  FileMode mode = FileMode::Open;
  QWidget* parent = nullptr;
  QString caption;
  QString directory;       // start folder, or a file in it to select
  QString filter;          // name filters separated by ";;"
  QString selectedFilter;  // the filter shown first; empty: the first of the list
  QFileDialog::Options options;
};

struct FileAnswer {
  bool accepted = false;
  QStringList files;       // what was chosen; empty when cancelled
  QString selectedFilter;  // the filter in force when the dialog closed
  QString directory;       // the folder the dialog showed when it closed
  QString file() const { return files.value(0); }
};

struct ColorRequest {
  QWidget* parent = nullptr;
  QColor initial;
  QString title;  // empty: Qt's own title
  QColorDialog::ColorDialogOptions options;
};

struct MessageRequest {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

enum class InputKind { Text, Int, Double, Item };

struct InputRequest {
  InputKind kind = InputKind::Text;
  QWidget* parent = nullptr;
  QString title;
  QString label;
  QVariant value;  // Text: the text shown first; Int, Double: the number; Item: the item index
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  double minimum = -2147483647;
  double maximum = 2147483647;
  double step = 1;   // Int
  int decimals = 1;  // Double
  QStringList items;
  bool editable = true;  // Item: the user may type a text of their own
};

struct InputAnswer {
  bool accepted = false;
  QVariant value;  // QString for Text and Item, int, double
};

// Who answers the requests. Answers follow Qt's dialogs: a cancelled file dialog has no
// files, a cancelled colour dialog an invalid colour, a message box the button pressed.
class Provider {
 public:
  virtual ~Provider() = default;
  virtual FileAnswer file(const FileRequest& request) = 0;
  virtual QColor color(const ColorRequest& request) = 0;
  virtual QMessageBox::StandardButton message(const MessageRequest& request) = 0;
  virtual InputAnswer input(const InputRequest& request) = 0;
  virtual bool openUrl(const QUrl& url) = 0;
  // The program's own modal dialogs; answers the dialog's result.
  virtual int exec(QDialog* dialog) = 0;
};

// Qt's dialogs and the desktop's URL handler.
Provider& qtProvider();
// The provider in use.
Provider& provider();
// Puts `p` in use (null: Qt's again); answers the one it replaces.
Provider* setProvider(Provider* p);

// The calls the windows make. Each answers what Qt's function of the same name answers,
// also when cancelled (getInt and getDouble give back the start value, getItem the text of
// the current item, the others empty).
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString(), QString* selectedFilter = nullptr,
                        QFileDialog::Options options = QFileDialog::Options());
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir = QString(),
                             const QString& filter = QString(), QString* selectedFilter = nullptr,
                             QFileDialog::Options options = QFileDialog::Options());
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString(), QString* selectedFilter = nullptr,
                        QFileDialog::Options options = QFileDialog::Options());
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = QString(),
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);
// A file dialog set up in full (accept mode, options, the folder it ended in).
FileAnswer askFile(const FileRequest& request);

QColor getColor(const QColor& initial, QWidget* parent, const QString& title = QString(),
                QColorDialog::ColorDialogOptions options = QColorDialog::ColorDialogOptions());

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                            QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Any other message box (one without icon or title, say).
QMessageBox::StandardButton message(const MessageRequest& request);

QString getText(QWidget* parent, const QString& title, const QString& label,
                QLineEdit::EchoMode echo = QLineEdit::Normal, const QString& text = QString(),
                bool* ok = nullptr);
int getInt(QWidget* parent, const QString& title, const QString& label, int value = 0,
           int minimum = -2147483647, int maximum = 2147483647, int step = 1, bool* ok = nullptr);
double getDouble(QWidget* parent, const QString& title, const QString& label, double value = 0,
                 double minimum = -2147483647, double maximum = 2147483647, int decimals = 1,
                 bool* ok = nullptr);
QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                int current = 0, bool editable = true, bool* ok = nullptr);

bool openUrl(const QUrl& url);
int exec(QDialog* dialog);

}  // namespace orlivex::dialogs

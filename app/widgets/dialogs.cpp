/*
 * Runs the program's modal dialogs by turning each call into a request struct and handing it to
 * the provider in use. The free functions fill the request, provider() picks who answers it, and
 * the answer is then cut down to what Qt's static function would return. Qt's own provider builds
 * a dialog from the request, blocks in exec() and copies the result out before the dialog is
 * destroyed. The one piece of shared state that can change is the provider pointer, which is
 * looked up again on each call.
 */
#include "dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QInputDialog>

namespace orlivex::dialogs {
namespace {

class QtDialogs : public Provider {
 public:
  // Sets up one QFileDialog for all four modes. The filter and folder are filled in after a cancel
  // too, so a caller of askFile() can remember where the user ended up.
  FileAnswer file(const FileRequest& request) override {
    QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    switch (request.mode) {
      case FileMode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
      case FileMode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
      case FileMode::Save:
        // AnyFile lets the user type a name that does not exist yet, which a save needs; the
        // accept mode turns the dialog from opening to saving.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
      case FileMode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        break;
    }
    // Replaces the dialog's whole option set, so ShowDirsOnly holds for a folder request only if
    // the request carries it.
    dialog.setOptions(request.options);
    if (!request.selectedFilter.isEmpty()) dialog.selectNameFilter(request.selectedFilter);
    FileAnswer answer;
    answer.accepted = dialog.exec() == QDialog::Accepted;
    // A cancelled dialog can still report a current selection, so the list is copied only on
    // acceptance; FileAnswer::file() then gives an empty string.
    if (answer.accepted) answer.files = dialog.selectedFiles();
    answer.selectedFilter = dialog.selectedNameFilter();
    answer.directory = dialog.directory().absolutePath();
    return answer;
  }

  QColor color(const ColorRequest& request) override {
    QColorDialog dialog(request.parent);
    if (!request.title.isEmpty()) dialog.setWindowTitle(request.title);
    dialog.setOptions(request.options);
    dialog.setCurrentColor(request.initial);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
  }

  // The answer can be Cancel even when the request offered no such button, because an exec()
  // result of -1 is mapped to it.
  QMessageBox::StandardButton message(const MessageRequest& request) override {
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    // NoButton leaves the choice of default button to Qt.
    if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
    if (box.exec() == -1) return QMessageBox::Cancel;
    // After Esc, clickedButton() is the box's escape button, so closing the box that way also
    // answers with a standard button.
    return box.standardButton(box.clickedButton());
  }

  // One QInputDialog serves all four kinds: the first switch prepares its input widget, the second
  // reads back the property that belongs to that widget.
  InputAnswer input(const InputRequest& request) override {
    QInputDialog dialog(request.parent);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.label);
    switch (request.kind) {
      case InputKind::Text:
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextEchoMode(request.echo);
        dialog.setTextValue(request.value.toString());
        break;
      case InputKind::Int:
        dialog.setInputMode(QInputDialog::IntInput);
        // The range goes in before the value because the spin box clamps to the range it has at
        // that moment. With QInputDialog's default maximum of 99, a start value of 500 would be
        // cut to 99 if it were set first.
        dialog.setIntRange(static_cast<int>(request.minimum), static_cast<int>(request.maximum));
        dialog.setIntStep(static_cast<int>(request.step));
        dialog.setIntValue(request.value.toInt());
        break;
      case InputKind::Double:
        dialog.setInputMode(QInputDialog::DoubleInput);
        // Decimals come first since the spin box rounds its range and value to them. With three
        // decimals 0.125 is kept; under the default of two it would already be rounded.
        dialog.setDoubleDecimals(request.decimals);
        dialog.setDoubleRange(request.minimum, request.maximum);
        dialog.setDoubleValue(request.value.toDouble());
        break;
      case InputKind::Item:
        // No input mode is set: text input is QInputDialog's default, and it shows a combo box
        // once there are items.
        dialog.setComboBoxItems(request.items);
        dialog.setComboBoxEditable(request.editable);
        // The request holds an index but the dialog selects by text, so of several equal items the
        // first is shown. An index outside the list gives an empty text.
        dialog.setTextValue(request.items.value(request.value.toInt()));
        break;
    }
    InputAnswer answer;
    answer.accepted = dialog.exec() == QDialog::Accepted;
    // After a cancel the value stays an invalid QVariant; getText(), getInt(), getDouble() and
    // getItem() put their own fallback in its place.
    if (!answer.accepted) return answer;
    switch (request.kind) {
      case InputKind::Int:
        answer.value = dialog.intValue();
        break;
      case InputKind::Double:
        answer.value = dialog.doubleValue();
        break;
      default:
        answer.value = dialog.textValue();
        break;
    }
    return answer;
  }

  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  // The dialog still belongs to the caller afterwards. Null counts as a rejected dialog.
  int exec(QDialog* dialog) override { return dialog ? dialog->exec() : QDialog::Rejected; }
};

// Null stands for Qt's provider. The pointer does not own its target, so a provider must outlive
// its time in use.
Provider* g_provider = nullptr;

// Common path of the functions that return file names. `selectedFilter` works both ways: its text
// chooses the first filter shown, and it is overwritten only on acceptance, so a cancel leaves the
// caller's string as it was.
FileAnswer askFileFor(FileMode mode, QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter, QString* selectedFilter, QFileDialog::Options options) {
  FileRequest request;
  request.mode = mode;
  request.parent = parent;
  request.caption = caption;
  request.directory = dir;
  request.filter = filter;
  if (selectedFilter) request.selectedFilter = *selectedFilter;
  request.options = options;
  FileAnswer answer = provider().file(request);
  if (answer.accepted && selectedFilter) *selectedFilter = answer.selectedFilter;
  return answer;
}

QMessageBox::StandardButton messageOf(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) {
  MessageRequest request;
  request.icon = icon;
  request.parent = parent;
  request.title = title;
  request.text = text;
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  return provider().message(request);
}

// Writes `ok` on both outcomes, so the caller need not initialise it.
InputAnswer inputOf(InputRequest request, bool* ok) {
  InputAnswer answer = provider().input(request);
  if (ok) *ok = answer.accepted;
  return answer;
}

// Fills the fields common to all kinds; limits, step, decimals, echo and items keep the struct's
// defaults until the caller sets them.
InputRequest inputRequest(InputKind kind, QWidget* parent, const QString& title, const QString& label,
                          const QVariant& value) {
  InputRequest request;
  request.kind = kind;
  request.parent = parent;
  request.title = title;
  request.label = label;
  request.value = value;
  return request;
}

}  // namespace

// Built on first use and kept until the program ends, so pointers to it from setProvider() stay
// valid.
Provider& qtProvider() {
  static QtDialogs qt;
  return qt;
}

Provider& provider() {
  return g_provider ? *g_provider : qtProvider();
}

// The previous provider is read through provider(), so the result is never null. Passing it back
// later restores the earlier behaviour, even when Qt's provider was only the default.
Provider* setProvider(Provider* p) {
  Provider* previous = &provider();
  g_provider = p;
  return previous;
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options) {
  return askFileFor(FileMode::Open, parent, caption, dir, filter, selectedFilter, options).file();
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter, QString* selectedFilter, QFileDialog::Options options) {
  return askFileFor(FileMode::OpenMany, parent, caption, dir, filter, selectedFilter, options).files;
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options) {
  return askFileFor(FileMode::Save, parent, caption, dir, filter, selectedFilter, options).file();
}

// Folders have no name filter, so an empty one is sent and no filter is reported back.
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                             QFileDialog::Options options) {
  return askFileFor(FileMode::Folder, parent, caption, dir, QString(), nullptr, options).file();
}

FileAnswer askFile(const FileRequest& request) {
  return provider().file(request);
}

QColor getColor(const QColor& initial, QWidget* parent, const QString& title,
                QColorDialog::ColorDialogOptions options) {
  ColorRequest request;
  request.parent = parent;
  request.initial = initial;
  request.title = title;
  request.options = options;
  return provider().color(request);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
  return messageOf(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
  return messageOf(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) {
  return messageOf(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) {
  return messageOf(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton message(const MessageRequest& request) {
  return provider().message(request);
}

// An accepted empty text and a cancel both return an empty string; only `ok` tells them apart.
QString getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                const QString& text, bool* ok) {
  InputRequest request = inputRequest(InputKind::Text, parent, title, label, text);
  request.echo = echo;
  const InputAnswer answer = inputOf(request, ok);
  return answer.accepted ? answer.value.toString() : QString();
}

// The limits and step travel as doubles, which hold a 32-bit int exactly.
int getInt(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
           int step, bool* ok) {
  InputRequest request = inputRequest(InputKind::Int, parent, title, label, value);
  request.minimum = minimum;
  request.maximum = maximum;
  request.step = step;
  const InputAnswer answer = inputOf(request, ok);
  // The start value comes back unclamped on cancel: with value 500 and maximum 100, accepting
  // unchanged gives 100 but cancelling gives 500.
  return answer.accepted ? answer.value.toInt() : value;
}

double getDouble(QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                 double maximum, int decimals, bool* ok) {
  InputRequest request = inputRequest(InputKind::Double, parent, title, label, value);
  request.minimum = minimum;
  request.maximum = maximum;
  request.decimals = decimals;
  const InputAnswer answer = inputOf(request, ok);
  // Accepting can also change the number by rounding: 0.125 with one decimal is accepted as 0.1,
  // while a cancel returns 0.125.
  return answer.accepted ? answer.value.toDouble() : value;
}

QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                int current, bool editable, bool* ok) {
  InputRequest request = inputRequest(InputKind::Item, parent, title, label, current);
  request.items = items;
  request.editable = editable;
  const InputAnswer answer = inputOf(request, ok);
  // With `editable` set, the accepted text may be one that is not in `items`. A cancel with
  // `current` outside the list gives an empty string.
  return answer.accepted ? answer.value.toString() : items.value(current);
}

bool openUrl(const QUrl& url) {
  return provider().openUrl(url);
}

int exec(QDialog* dialog) {
  return provider().exec(dialog);
}

}  // namespace orlivex::dialogs

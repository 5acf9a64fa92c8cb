/*
 * A DialogScript installs itself as the dialog provider, and each request then follows one path:
 * it is noted in m_requests, then answered from the front of its kind's queue, or with a closing
 * user's answer when that queue is empty. The queues are independent, so order matters only within
 * a kind. Providers restore their predecessor on destruction, so nested ones must end in reverse
 * order of creation.
 */
#include "dialogscript.h"

#include <QDialog>

namespace orlivex::test {

using namespace orlivex::dialogs;

namespace {

template <typename T>
bool takeNext(std::deque<T>& queue, T* out) {
  // An empty queue leaves *out untouched, which openUrl relies on for its default.
  if (queue.empty()) return false;
  *out = std::move(queue.front());
  queue.pop_front();
  return true;
}

// The button a user closing the box with Escape would give.
QMessageBox::StandardButton escapeButton(QMessageBox::StandardButtons buttons) {
  if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
  if (buttons & QMessageBox::No) return QMessageBox::No;
  const int value = static_cast<int>(buttons);
  // A value with a single bit set is a box with one button, and Escape gives that button. Ok
  // alone, 0x400, passes; Ok with Yes, 0x4400, leaves 0x4000 and falls through to NoButton.
  if (value != 0 && (value & (value - 1)) == 0) return static_cast<QMessageBox::StandardButton>(value);
  return QMessageBox::NoButton;
}

}  // namespace

DialogScript::DialogScript() : m_previous(setProvider(this)) {}

DialogScript::~DialogScript() {
  // Qt's provider is put back as null, the same value LiveDialogs passes to select it.
  setProvider(m_previous == &qtProvider() ? nullptr : m_previous);
}

QList<DialogScript::Request> DialogScript::requests(Request::Kind kind) const {
  QList<Request> out;
  for (const Request& r : m_requests)
    if (r.kind == kind) out << r;
  return out;
}

void DialogScript::acceptFile(const QString& file, const QString& selectedFilter, const QString& directory) {
  FileAnswer a;
  a.accepted = true;
  a.files << file;
  a.selectedFilter = selectedFilter;
  a.directory = directory;
  m_files.push_back(a);
}

void DialogScript::acceptFiles(const QStringList& files) {
  FileAnswer a;
  a.accepted = true;
  a.files = files;
  m_files.push_back(a);
}

void DialogScript::cancelFile() {
  // A queued cancel keeps its place among later answers, which an empty queue cannot do.
  m_files.push_back(FileAnswer());
}

void DialogScript::acceptColor(const QColor& color) {
  m_colors.push_back(color);
}

void DialogScript::cancelColor() {
  // An invalid colour stands for a cancelled dialog.
  m_colors.push_back(QColor());
}

void DialogScript::answerMessage(QMessageBox::StandardButton button) {
  m_messages.push_back(button);
}

void DialogScript::acceptInput(const QVariant& value) {
  m_inputs.push_back({true, value});
}

void DialogScript::cancelInput() {
  m_inputs.push_back(InputAnswer());
}

void DialogScript::answerUrl(bool opened) {
  m_urls.push_back(opened);
}

void DialogScript::answerExec(std::function<int(QDialog*)> act) {
  m_execs.push_back(std::move(act));
}

void DialogScript::answerExec(int result) {
  // Wrapped as a function so that both overloads share one queue and keep their order.
  m_execs.push_back([result](QDialog*) { return result; });
}

FileAnswer DialogScript::file(const FileRequest& request) {
  Request r;
  r.kind = Request::File;
  r.parent = request.parent;
  r.title = request.caption;
  r.directory = request.directory;
  r.filter = request.filter;
  r.selectedFilter = request.selectedFilter;
  r.mode = static_cast<int>(request.mode);
  m_requests << r;
  FileAnswer answer;
  if (!takeNext(m_files, &answer)) answer = FileAnswer();
  // What the dialog would show when the test names no filter or folder.
  if (answer.selectedFilter.isEmpty())
    answer.selectedFilter =
        request.selectedFilter.isEmpty() ? request.filter.section(";;", 0, 0) : request.selectedFilter;
  // Cancelled answers receive these defaults too. With no filter chosen, "Images (*.png);;All (*)"
  // gives "Images (*.png)".
  if (answer.directory.isEmpty()) answer.directory = request.directory;
  return answer;
}

QColor DialogScript::color(const ColorRequest& request) {
  Request r;
  r.kind = Request::Color;
  r.parent = request.parent;
  r.title = request.title;
  r.value = request.initial;
  m_requests << r;
  QColor answer;
  return takeNext(m_colors, &answer) ? answer : QColor();
}

QMessageBox::StandardButton DialogScript::message(const MessageRequest& request) {
  Request r;
  r.kind = Request::Message;
  r.parent = request.parent;
  r.title = request.title;
  r.text = request.text;
  r.mode = static_cast<int>(request.icon);
  r.buttons = request.buttons;
  m_requests << r;
  // Left unset because it is read only after takeNext has filled it.
  QMessageBox::StandardButton answer;
  return takeNext(m_messages, &answer) ? answer : escapeButton(request.buttons);
}

InputAnswer DialogScript::input(const InputRequest& request) {
  Request r;
  r.kind = Request::Input;
  r.parent = request.parent;
  r.title = request.title;
  r.text = request.label;
  r.mode = static_cast<int>(request.kind);
  r.value = request.value;
  r.items = request.items;
  m_requests << r;
  InputAnswer answer;
  return takeNext(m_inputs, &answer) ? answer : InputAnswer();
}

bool DialogScript::openUrl(const QUrl& url) {
  Request r;
  r.kind = Request::Url;
  r.text = url.toString();
  m_requests << r;
  // Stays true when no answer is queued.
  bool opened = true;
  takeNext(m_urls, &opened);
  return opened;
}

int DialogScript::exec(QDialog* dialog) {
  Request r;
  r.kind = Request::Exec;
  r.parent = dialog ? dialog->parentWidget() : nullptr;
  r.title = dialog ? dialog->windowTitle() : QString();
  r.dialog = dialog;
  // Noted before act runs, so requests made from inside act come after this one.
  m_requests << r;
  std::function<int(QDialog*)> act;
  // The answer has left the queue before it is called, so a nested exec takes the next one. act
  // also receives a null dialog as it is.
  const int result = takeNext(m_execs, &act) ? act(dialog) : QDialog::Rejected;
  // Makes the dialog's own result() agree with the returned value. act must leave the dialog alive
  // for this call.
  if (dialog) dialog->setResult(result);
  return result;
}

// Created while a script lives, this sets the script aside: requests are neither noted nor
// answered by it until the destructor puts it back.
LiveDialogs::LiveDialogs() : m_previous(setProvider(nullptr)) {}

LiveDialogs::~LiveDialogs() {
  setProvider(m_previous == &qtProvider() ? nullptr : m_previous);
}

}  // namespace orlivex::test

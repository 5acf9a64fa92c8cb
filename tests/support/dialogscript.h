// Answers of the tests to the program's dialogs (app/widgets/dialogs.h): while a script
// lives, every dialog request is noted and answered from the answers queued for its
// kind, oldest first, without showing anything.
#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <functional>

#include "dialogs.h"

namespace orlivex::test {

class DialogScript : public orlivex::dialogs::Provider {
 public:
  // Puts itself in use; the destructor puts back the provider it replaced.
  DialogScript();
  ~DialogScript() override;
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // One request as the program made it.
  struct Request {
    enum Kind { File, Color, Message, Input, Url, Exec };
    Kind kind = File;
    QWidget* parent = nullptr;
    QString title;      // caption or window title
    QString text;       // message text, input label, or the URL
    QString directory;  // file dialogs: the start folder or file
    QString filter;
    QString selectedFilter;
    int mode = 0;    // the file mode, message icon or input kind, as an int
    QVariant value;  // colour dialogs: the start colour; input: the start value
    QStringList items;
    QMessageBox::StandardButtons buttons;
    QDialog* dialog = nullptr;  // exec: the program's own dialog
  };
  const QList<Request>& requests() const { return m_requests; }
  // The requests of one kind, in order.
  QList<Request> requests(Request::Kind kind) const;

  // Answers, each used by the next request of its kind. A request with none queued is
  // answered as a user who closes the dialog: cancelled (a message box answers Cancel,
  // No, or its one button; otherwise NoButton), and an URL counts as opened.
  void acceptFile(const QString& file, const QString& selectedFilter = QString(),
                  const QString& directory = QString());
  void acceptFiles(const QStringList& files);
  void cancelFile();
  void acceptColor(const QColor& color);
  void cancelColor();
  void answerMessage(QMessageBox::StandardButton button);
  void acceptInput(const QVariant& value);
  void cancelInput();
  void answerUrl(bool opened);
  // The program's own dialog: `act` sees it (fill fields, press buttons) and answers the
  // result that exec() gives.
  void answerExec(std::function<int(QDialog*)> act);
  void answerExec(int result);

  orlivex::dialogs::FileAnswer file(const orlivex::dialogs::FileRequest& request) override;
  QColor color(const orlivex::dialogs::ColorRequest& request) override;
  QMessageBox::StandardButton message(const orlivex::dialogs::MessageRequest& request) override;
  orlivex::dialogs::InputAnswer input(const orlivex::dialogs::InputRequest& request) override;
  bool openUrl(const QUrl& url) override;
  int exec(QDialog* dialog) override;

 private:
  orlivex::dialogs::Provider* m_previous;
  QList<Request> m_requests;
  std::deque<orlivex::dialogs::FileAnswer> m_files;
  std::deque<QColor> m_colors;
  std::deque<QMessageBox::StandardButton> m_messages;
  std::deque<orlivex::dialogs::InputAnswer> m_inputs;
  std::deque<bool> m_urls;
  std::deque<std::function<int(QDialog*)>> m_execs;
};

// Qt's own dialogs for as long as it lives, for tests that answer a live dialog.
class LiveDialogs {
 public:
  LiveDialogs();
  ~LiveDialogs();
  LiveDialogs(const LiveDialogs&) = delete;
  LiveDialogs& operator=(const LiveDialogs&) = delete;

 private:
  orlivex::dialogs::Provider* m_previous;
};

}  // namespace orlivex::test

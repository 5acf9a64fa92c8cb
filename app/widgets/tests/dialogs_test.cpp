/*
 * Checks that the dialog wrappers give callers the results Qt's own dialogs would. With the script
 * in place, a test queues an answer on m_dialogs before the call and can afterwards read the
 * recorded requests, in the order they were made. The last test turns the script off and operates
 * real dialogs from callbacks, which have to be registered before the call that blocks.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "qtestapp.h"
#include "testsupport.h"

namespace {

namespace dialogs = orlivex::dialogs;
using orlivex::test::DialogScript;
using orlivex::test::QtTest;

class DialogsTest : public QtTest {};

// What the callers get back matches Qt's static functions, answered or cancelled.
TEST_F(DialogsTest, CallsAnswerAsQtsOwnFunctions) {
  // Starts as true, so the first check on it proves that a cancelled call writes false.
  bool ok = true;
  m_dialogs.cancelInput();
  EXPECT_EQ(dialogs::getInt(nullptr, "t", "l", 7, 0, 10, 1, &ok), 7);
  EXPECT_FALSE(ok);
  m_dialogs.acceptInput(9);
  EXPECT_EQ(dialogs::getInt(nullptr, "t", "l", 7, 0, 10, 1, &ok), 9);
  EXPECT_TRUE(ok);

  m_dialogs.cancelInput();
  EXPECT_DOUBLE_EQ(dialogs::getDouble(nullptr, "t", "l", 2.5, 0, 10, 2, &ok), 2.5);
  m_dialogs.cancelInput();
  // A cancelled choice returns the entry at the current index, here 1 and so "b".
  EXPECT_EQ(dialogs::getItem(nullptr, "t", "l", {"a", "b", "c"}, 1, true, &ok), "b");
  m_dialogs.acceptInput(QStringLiteral("typed"));
  // The answer is not in the list; the true before &ok makes the field editable, so free text is a
  // valid result.
  EXPECT_EQ(dialogs::getItem(nullptr, "t", "l", {"a", "b"}, 0, true, &ok), "typed");
  m_dialogs.cancelInput();
  // Unlike the number and item calls, a cancelled text call drops its start value and returns a
  // null string.
  EXPECT_TRUE(dialogs::getText(nullptr, "t", "l", QLineEdit::Normal, "start", &ok).isNull());

  // The filter goes in as the preselection and comes back as the user's choice: cancelling leaves
  // it alone, accepting replaces it.
  QString filter = QStringLiteral("PNG (*.png)");
  m_dialogs.cancelFile();
  EXPECT_TRUE(
      dialogs::getSaveFileName(nullptr, "Save", "/tmp/x.png", "BMP (*.bmp);;PNG (*.png)", &filter).isEmpty());
  EXPECT_EQ(filter, "PNG (*.png)");
  m_dialogs.acceptFile("/tmp/y.bmp", "BMP (*.bmp)");
  EXPECT_EQ(dialogs::getSaveFileName(nullptr, "Save", "/tmp/x.png", "BMP (*.bmp);;PNG (*.png)", &filter),
            "/tmp/y.bmp");
  EXPECT_EQ(filter, "BMP (*.bmp)");

  // Asking for file requests alone leaves out the input requests made above, so the two entries
  // are the cancelled and the accepted save.
  const auto files = m_dialogs.requests(DialogScript::Request::File);
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].title, "Save");
  EXPECT_EQ(files[0].directory, "/tmp/x.png");
  EXPECT_EQ(files[0].selectedFilter, "PNG (*.png)");
  EXPECT_EQ(files[0].mode, static_cast<int>(dialogs::FileMode::Save));
}

// A request without an answer never waits: it is closed as a user would close it.
TEST_F(DialogsTest, UnansweredRequestsAreClosed) {
  // Closing a box picks the button that stands for backing out: Cancel or No where offered, or a
  // lone Ok. Yes with Save has no such button, so the answer is NoButton.
  struct Case {
    QMessageBox::StandardButtons offered;
    QMessageBox::StandardButton answer;
  } cases[] = {
      {QMessageBox::Ok, QMessageBox::Ok},
      {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
      {QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
      {QMessageBox::Yes | QMessageBox::Save, QMessageBox::NoButton},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialogs::question(nullptr, "q", "text", c.offered), c.answer) << static_cast<int>(c.offered);

  EXPECT_TRUE(dialogs::getOpenFileName(nullptr, "Open").isEmpty());
  EXPECT_FALSE(dialogs::getColor(Qt::red, nullptr).isValid());
  QDialog own;
  own.setWindowTitle("Own");
  EXPECT_EQ(dialogs::exec(&own), QDialog::Rejected);
  // Opening a link needs no answer: it is recorded like the dialogs and reports success.
  EXPECT_TRUE(dialogs::openUrl(QUrl("http://127.0.0.1:1080")));

  const auto asked = m_dialogs.requests();
  // Four questions, then the file, the color, the own dialog and the link make eight, which puts
  // the own dialog at index 6 and the link at 7.
  ASSERT_EQ(asked.size(), 8);
  EXPECT_EQ(asked[6].dialog, &own);
  EXPECT_EQ(asked[6].title, "Own");
  EXPECT_EQ(asked[7].text, "http://127.0.0.1:1080");
}

TEST_F(DialogsTest, OwnDialogIsFilledByTheTest) {
  QDialog own;
  auto* edit = new QLineEdit(&own);
  // The callback receives the dialog given to exec and acts as the user would. accept sets the
  // dialog's result, and returning that makes it the answer of exec.
  m_dialogs.answerExec([](QDialog* d) {
    d->findChild<QLineEdit*>()->setText("chosen");
    d->accept();
    return d->result();
  });
  EXPECT_EQ(dialogs::exec(&own), QDialog::Accepted);
  EXPECT_EQ(edit->text(), "chosen");
  EXPECT_EQ(own.result(), QDialog::Accepted);
}

// Without a script the calls show Qt's dialogs.
TEST_F(DialogsTest, QtsDialogsByDefault) {
  // Stays alive to the end of the test, so each call below opens a real dialog.
  orlivex::test::LiveDialogs live;

  // Registered first, because question does not return until its box is closed. A failing
  // ASSERT_NE inside leaves just this callback, not the test.
  orlivex::test::whenModalOpens([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Sure?");
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    // No is clicked although Yes is the default, so the result must come from the click.
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(
      dialogs::question(nullptr, "Question", "Sure?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
      QMessageBox::No);

  orlivex::test::whenModalOpens([](QWidget* modal) {
    auto* input = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->textValue(), "two");
    EXPECT_EQ(input->comboBoxItems(), QStringList({"one", "two"}));
    // Index 1 preselects "two"; changing to "one" shows that the edited value is returned.
    input->setTextValue("one");
    input->accept();
  });
  bool ok = false;
  EXPECT_EQ(dialogs::getItem(nullptr, "Pick", "Which", {"one", "two"}, 1, false, &ok), "one");
  EXPECT_TRUE(ok);

  const QString dir = QString::fromStdString(orlivex::test::makeTempDir("files"));
  orlivex::test::whenModalOpens([](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    files->selectFile("shot.png");
    // accept is protected in QFileDialog, so it is called by name through the meta object.
    QMetaObject::invokeMethod(files, "accept");
  });
  dialogs::FileRequest request;
  request.mode = dialogs::FileMode::Save;
  request.caption = "Screen Shot File";
  request.directory = dir;
  request.filter = "Windows Bitmap (*.bmp);;Portable Network Graphics (*.png);;";
  request.selectedFilter = "Portable Network Graphics (*.png)";
  // A native dialog would not be a widget that the callback can cast and operate.
  request.options = QFileDialog::DontUseNativeDialog;
  const dialogs::FileAnswer answer = dialogs::askFile(request);
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(answer.file(), QDir(dir).filePath("shot.png"));
  EXPECT_EQ(answer.selectedFilter, "Portable Network Graphics (*.png)");
  EXPECT_EQ(answer.directory, QDir(dir).absolutePath());
}

}  // namespace

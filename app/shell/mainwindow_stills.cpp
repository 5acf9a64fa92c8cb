// Captures of the input frame to a file and still pictures loaded into the hardware
// layer with a frame freeze. The layer writes and reads the files; the window picks
// the path and sends one record.
#include <QString>

#include <cstring>
#include <string>

#include "dialogs.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "scopearea.h"
#include "sysutil.h"

namespace {

constexpr size_t kCaptureKindRoom = 9;  // data bytes 0..8: "JPG" or "v210"
constexpr size_t kDataRoom = sizeof(MEDIACMD::data);

// The capture folder ("Orlivex/" in Pictures); empty when Pictures is unknown.
std::string captureFolder() {
  char pictures[YM_MAX_PATH];
  if (ymOSGetPicturesDir(pictures, sizeof pictures) != 0) return {};
  return std::string(pictures) + "Orlivex/";
}

// Copies text with its zero into the data area from `offset`; false (nothing copied)
// when it does not fit.
bool putText(MEDIACMD& r, size_t offset, const QByteArray& text) {
  if (offset + static_cast<size_t>(text.size()) + 1 > kDataRoom) return false;
  std::memcpy(r.data + offset, text.constData(), static_cast<size_t>(text.size()));
  r.data[offset + static_cast<size_t>(text.size())] = 0;
  return true;
}

// Asks for a still in the capture folder: its path as UTF-8, or empty when cancelled or
// too long for the record (logged).
QByteArray askStill(QWidget* parent, const QString& filter) {
  QString selected = filter;
  const QString file = orlivex::dialogs::getOpenFileName(parent, MainWindow::tr("Select Image File"),
                                                         QString::fromStdString(captureFolder()), filter, &selected);
  const QByteArray utf8 = file.toUtf8();
  if (utf8.size() + 1 > static_cast<int>(kDataRoom)) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: still path too long: \"%s\"\n", utf8.constData());
    return {};
  }
  return utf8;
}

}  // namespace

void MainWindow::onScreenShot() {
  if (m_scopeView) m_scopeView->onScreenShot();
}

void MainWindow::onFrameJpg() { snapShot(80); }

void MainWindow::onFrameShot() { snapShot(101); }

void MainWindow::snapShot(int size) {
  const bool jpeg = size <= 100;
  char pictures[YM_MAX_PATH];
  char drive[YM_MAX_PATH], folder[YM_MAX_PATH], name[YM_MAX_PATH];
  if (ymOSGetPicturesDir(pictures, sizeof pictures) != 0 ||
      ymOSSplitPath(pictures, drive, folder, name, nullptr) != 0) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: no Pictures folder for the capture\n");
    return;
  }
  const std::string captureDir = std::string(folder) + "Orlivex/";
  char date[16], time[16];
  ymOSGetDateTimeString(date, time, 0);
  const std::string file = std::string("Input_") + date + "_" + time;
  char path[YM_MAX_PATH];
  if (captureDir.size() >= sizeof folder ||
      ymOSMakePath(path, drive, captureDir.c_str(), file.c_str(), jpeg ? ".jpg" : ".v210") != 0) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: capture path too long in \"%s\"\n", captureDir.c_str());
    return;
  }
  MEDIACMD r = valueRecord(ctGetValue, 0x12040, 64013);
  r.position = static_cast<uint32_t>(size);
  putText(r, 0, jpeg ? QByteArray("JPG") : QByteArray("v210"));
  if (!putText(r, kCaptureKindRoom, QByteArray(path))) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: capture path too long: \"%s\"\n", path);
    return;
  }
  MakeDirStructure(path);
  SetMode(&r);
}

void MainWindow::onLoadFrame() { LoadFrame(); }

void MainWindow::LoadFrame() {
  MEDIACMD r = valueRecord(ctGetValue, 0x12040, 722);
  SetMode(&r);
  const QByteArray utf8 = askStill(
      this, tr("Any Uncompressed (*.v210;*.yuv);;10 bit YUV (*.v210);;8 bit YUV (*.yuv);;All Files (*.*)"));
  if (utf8.isEmpty()) return;
  if (m_audioMeters) {
    m_audioMeters->onFreezeFrame();
    m_audioMeters->setFreezeSelected(true);
    m_audioMeters->onFreezeFrame();
  }
  r.command = ctSetValue;
  r.cmdalt = 64013;
  r.position = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_dChanInt));
  putText(r, 0, utf8);
  SetMode(&r);
  // The freeze goes through SetMode too, so that no record reaches a closed channel.
  r.flags = 0x10140;
  r.cmdalt = 300;
  r.position = 3;
  r.start = 3;
  SetMode(&r);
}

void MainWindow::onLoadFrameJpg() { LoadFrameJpg(); }

void MainWindow::LoadFrameJpg() {
  const QByteArray utf8 = askStill(this, tr("JPEG image (*.jpg);;"));
  if (utf8.isEmpty()) return;
  MEDIACMD r = valueRecord(ctSetValue, 0x12040, 300);
  r.start = 3;
  r.position = 0xFFFFFFFFu;
  SetMode(&r);
  r.cmdalt = 64013;
  r.position = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_dChanInt));
  putText(r, 0, utf8);
  SetMode(&r);
}

// The scope view's pictures: JPEG previews into the preview slots for the HTTP
// interface, screenshot files the user saves, and the frame capture relays of the
// context menu. Every picture comes from the tile container.
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

#include <memory>

#include "dialogs.h"
#include "previewshots.h"
#include "scopeview.h"
#include "settingsstore.h"
#include "sysutil.h"
#include "ymos.h"

QPixmap QScopeView::fillScreenShot(int tile) {
  if (!m_tiles) return QPixmap();
  if (tile < 0) return m_tiles->screenShot(false);
  if (tile >= m_tiles->getVisibleQuads() || tile >= 6) return QPixmap();
  return m_tiles->screenShot(tile, false);
}

void QScopeView::onTakeScreenShot(int request) {
  if (request >= 1 && request <= 6) {
    QPixmap picture;
    if (m_tiles && request <= m_tiles->getVisibleQuads()) picture = fillScreenShot(request - 1);
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0)
      orlivex::shots::store(request, picture.toImage());
  } else {
    const QPixmap picture = m_tiles ? m_tiles->screenShot(false) : QPixmap();
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0)
      orlivex::shots::store(0, picture.toImage());
  }
  orlivex::shots::lower(request);
}

void QScopeView::onScreenShot() {
  QWidget* button = menuButton();
  const bool hidden = button && button->isVisible();
  if (hidden) button->hide();
  const QPixmap picture = fillScreenShot(-1);
  if (hidden) button->show();

  QString folder;
  {
    char pictures[YM_MAX_PATH] = {};
    ymOSGetPicturesDir(pictures, sizeof(pictures));
    folder = QString::fromUtf8(pictures);
  }
  QSettingsOrlivex settings;
  if (settings.contains(QStringLiteral("screenshots")))
    folder = settings.value(QStringLiteral("screenshots")).toString();

  orlivex::dialogs::FileRequest request;
  request.mode = orlivex::dialogs::FileMode::Save;
  request.caption = QStringLiteral("Screen Shot File");
  request.directory = folder;
  request.filter = QStringLiteral("Windows Bitmap (*.bmp);;Portable Network Graphics (*.png);;");
  // Names no single filter, so the bitmap filter stays the one shown first.
  request.selectedFilter = QStringLiteral("Portable Network Graphics (*.png);;Windows Bitmap (*.bmp);;");
  request.options = QFileDialog::DontUseNativeDialog;
  const orlivex::dialogs::FileAnswer answer = orlivex::dialogs::askFile(request);
  const QString file = answer.file();
  if (!answer.accepted || file.isEmpty()) return;

  const char* format = "PNG";
  if (answer.selectedFilter.contains(QLatin1String("bmp")))
    format = "BMP";
  else if (answer.selectedFilter.contains(QLatin1String("png")))
    format = "PNG";
  // A file that was not written leaves the remembered folder and filter as they were.
  if (!picture.save(file, format)) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(gen): Screen shot not saved to %s\n\r", file.toUtf8().constData());
    return;
  }
  settings.setValue(QStringLiteral("screenshots"), QFileInfo(file).absolutePath());
  settings.setValue(QStringLiteral("filtertype"), answer.selectedFilter);
}

void QScopeView::onFrameJpg() {
  emit snapShot(80);
}

void QScopeView::onFrameShot() {
  emit snapShot(101);
}

void QScopeView::onLoadFrame() {
  emit LoadFrame();
}

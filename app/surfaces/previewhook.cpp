#include "previewhook.h"

#include <QImage>
#include <QPixmap>

#include <cstring>

#include "hwcmd.h"
#include "pixscale.h"
#include "previewshots.h"

namespace orlivex::surfaces {

namespace {

// Speed given, position, start and end absolute: the figures of a slot.
const uint32_t kFigureFlags = cmdflagSpeed | cmdflagPosAbs | cmdflagStartAbs | cmdflagEndAbs;

void writeFigures(const shots::SlotFigures& f, MEDIACMD* record) {
  record->speed = static_cast<int32_t>(f.size);
  record->position = f.lastMs;
  record->start = f.width;
  record->end = f.height;
}

}  // namespace

unsigned serveRecord(ScopeWindow& window, MEDIACMD* record) {
  if (!ChannelIsOpen()) return record->size;
  if (!window.hasScopeView() || record->command != ctGetValue || record->cmdalt != kPreviewValueId)
    return static_cast<unsigned>(SetMode(record));

  const int asked = record->speed;
  const bool tile = asked >= 1 && asked <= 6;
  const int slot = tile ? asked : 0;

  shots::SlotFigures figures;
  if (record->flags & cmdflagUsingCurrent) {
    shots::copy(slot, nullptr, 0, &figures);
    writeFigures(figures, record);
    record->flags |= kFigureFlags;
    return static_cast<unsigned>(SetMode(record));
  }

  // The slot's picture with its figures into the record; size 76 (no picture) when the
  // record is too small for it.
  const int64_t copied =
      shots::copy(slot, reinterpret_cast<uint8_t*>(record) + MEDIACMD_HEADER_SIZE, mediaCmdDataSize(record), &figures);
  if (copied > 0) {
    writeFigures(figures, record);
    record->flags |= kFigureFlags | cmdflagStrings;
    record->size = MEDIACMD_HEADER_SIZE + static_cast<uint32_t>(copied);
  } else if (copied < 0) {
    record->size = MEDIACMD_HEADER_SIZE;
  } else {
    // No picture yet: no picture bytes and a failure, so the server answers an error
    // rather than a broken image of the data area's zero bytes.
    record->size = MEDIACMD_HEADER_SIZE;
    record->position = MEDIACMD_NOT_GIVEN;
  }
  // Each request serves the latest picture and asks for the next, without waiting for it.
  if (!window.signalShot(tile ? asked : -1)) return static_cast<unsigned>(-1);
  return record->position;
}

}  // namespace orlivex::surfaces

int qPixmapToMediaCmd(int, QPixmap* picture, MEDIACMD* record) {
  if (!record) return -1;
  if (!picture) {
    record->size = MEDIACMD_CLIPID_SIZE;
    record->position = MEDIACMD_NOT_GIVEN;
    return -1;
  }
  const int width = picture->width();
  const int height = picture->height();
  // The encoder reads end x start pixels: only the picture's own size may be asked for.
  const bool asked = record->position != 0 && record->start >= 1 && record->start <= 2160 && record->end >= 1 &&
                     record->end <= 4096 && width > 0 && height > 0 && record->end == static_cast<uint32_t>(width) &&
                     record->start == static_cast<uint32_t>(height);
  if (asked) {
    const QImage image = picture->toImage().convertToFormat(QImage::Format_RGB32);
    const uint32_t length = pixscale_jpeg(image.constBits(), reinterpret_cast<uint8_t*>(record) + MEDIACMD_HEADER_SIZE,
                                          width, height, 1, 50, mediaCmdDataSize(record));
    if (length > 0) {
      record->size = MEDIACMD_HEADER_SIZE + length;
      record->flags |= cmdflagStrings | cmdflagStartAbs | cmdflagPosAbs | cmdflagEndAbs;
      return static_cast<int>(length);
    }
  }
  record->start = static_cast<uint32_t>(height);
  record->end = static_cast<uint32_t>(width);
  return 0;
}

unsigned int qPixmapToMediaCmd(QImage* image, MEDIACMD* record) {
  if (!image || !record) return 0;
  const qsizetype count = image->sizeInBytes();
  if (count <= 0 || static_cast<uint64_t>(count) > mediaCmdDataSize(record)) return 0;
  std::memcpy(reinterpret_cast<uint8_t*>(record) + MEDIACMD_HEADER_SIZE, image->constBits(),
              static_cast<size_t>(count));
  return static_cast<unsigned int>(count);
}

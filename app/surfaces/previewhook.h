// The HTTP server's command-record hook: GetValue of the preview picture (value id
// 1000007) is answered from the preview slots (read through orlivex::shots::copy), the latest JPEG pictures of the scope
// area (slot 0) and of each tile (slots 1 to 6); every other record goes to the channel.
#pragma once

#include <cstdint>

#include "mediacmd.h"
#include "scopewindow.h"

class QImage;
class QPixmap;

namespace orlivex::surfaces {

const uint32_t kPreviewValueId = 1000007;

// Answers or forwards one record. Without an open channel: the record's size field,
// nothing done. GetValue 1000007 with a scope view: served from the slot named by the
// speed field (1 to 6; any other number the whole area) and a fresh picture asked for
// (queued to the GUI thread, never waited for); an empty slot leaves no picture bytes
// (size 76) and answers -1;
// with flag 0x40000 only the slot's figures are written and the record goes on to the
// channel. Result: the channel's for a forwarded record, otherwise the position field
// (-1 for an empty whole-area slot, or when the hand-over to the GUI thread gave up).
// Runs on a server worker thread.
unsigned serveRecord(ScopeWindow& window, MEDIACMD* record);

}  // namespace orlivex::surfaces

// Conversions of a picture into a record that nothing calls. The first compresses the
// picture as a JPEG of quality 50 into the data area when the record asks for exactly
// the picture's size (height in start, width in end) with a non-zero position, and
// answers the JPEG's length; otherwise it writes the picture's height and width into
// start and end and answers 0. No picture: size 85, position -1, -1.
int qPixmapToMediaCmd(int, QPixmap* picture, MEDIACMD* record);
// Copies the image's bytes into the data area and answers their count; 0, with nothing
// copied, when they do not fit the record.
unsigned int qPixmapToMediaCmd(QImage* image, MEDIACMD* record);

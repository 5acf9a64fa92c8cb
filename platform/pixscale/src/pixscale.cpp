/*
 * Encodes a 32-bit picture into a fixed buffer with libjpeg, feeding it one row at a time. libjpeg
 * reaches the buffer through a destination manager whose callbacks hand out the caller's memory
 * first and a small spill area after it. Errors, a second full buffer among them, jump back into
 * pixscale_jpeg, which frees the encoder and answers 0.
 */
#include "pixscale.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <vector>

namespace {

// pub has to stay the first member: libjpeg only knows a pointer to it, and onError casts that
// pointer back to the whole struct.
struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default ends the process. The jump goes to
// the setjmp in pixscale_jpeg, which must still be running.
void onError(j_common_ptr cinfo) {
  ErrorMgr* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}

// Writes into the caller's buffer; running out of room ends the encode.
struct FixedDest {
  jpeg_destination_mgr pub;
  JOCTET* start;
  size_t capacity;
  // libjpeg reports a full buffer as soon as its last byte is written, so the call does
  // not yet mean that more is coming: further bytes go here and fail the encode.
  JOCTET spill[16];
  bool spilled;
};

void destInit(j_compress_ptr cinfo) {
  FixedDest* d = reinterpret_cast<FixedDest*>(cinfo->dest);
  d->pub.next_output_byte = d->start;
  d->pub.free_in_buffer = d->capacity;
}

// TRUE tells libjpeg that a new buffer is in place. With 1000 bytes of room, a JPEG of exactly
// 1000 bytes gets here once and leaves the spill untouched, while one of 1003 bytes leaves 13 of
// its 16 bytes free and is refused at the end.
boolean destFull(j_compress_ptr cinfo) {
  FixedDest* d = reinterpret_cast<FixedDest*>(cinfo->dest);
  if (!d->spilled) {
    d->spilled = true;
    d->pub.next_output_byte = d->spill;
    d->pub.free_in_buffer = sizeof(d->spill);
    return TRUE;
  }
  // The picture does not fit: leave through the error exit.
  cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  return FALSE;
}

void destTerm(j_compress_ptr) {}

}  // namespace

uint32_t pixscale_jpeg(const void* pixels, void* out, int width, int height, int topDown, int quality,
                       uint32_t capacity) {
  // 65500 is libjpeg's own limit for a side of the picture.
  if (!pixels || !out || width <= 0 || height <= 0 || width > 65500 || height > 65500 || capacity == 0)
    return 0;
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;

  jpeg_compress_struct cinfo;
  ErrorMgr err;
  FixedDest dest;
  // The zeroes let jpeg_destroy_compress run even when jpeg_create_compress itself fails, as it
  // skips a memory manager that is null.
  memset(&cinfo, 0, sizeof(cinfo));
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  // A longjmp runs no destructors, so keep objects that own memory out of the code between here
  // and the end of the encode.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  dest.start = static_cast<JOCTET*>(out);
  dest.capacity = capacity;
  dest.spilled = false;
  dest.pub.init_destination = destInit;
  dest.pub.empty_output_buffer = destFull;
  dest.pub.term_destination = destTerm;
  cinfo.dest = &dest.pub;

  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 4;
  const unsigned char* base = static_cast<const unsigned char*>(pixels);
  while (cinfo.next_scanline < cinfo.image_height) {
    // For a bottom-up picture of 4 rows, scanline 0 reads stored row 3 and scanline 3 reads row 0.
    size_t row = topDown ? cinfo.next_scanline : (cinfo.image_height - 1 - cinfo.next_scanline);
    JSAMPROW r = const_cast<JSAMPROW>(base + row * stride);
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // This must come after jpeg_finish_compress, which still writes the last coded bits and the end
  // marker.
  const bool fits = !dest.spilled || dest.pub.free_in_buffer == sizeof(dest.spill);
  const size_t used = dest.spilled ? dest.capacity : dest.capacity - dest.pub.free_in_buffer;
  jpeg_destroy_compress(&cinfo);
  return fits ? static_cast<uint32_t>(used) : 0;
}

// Picons and the channel's preview picture: a frame scaled with libswscale and encoded
// as a JPEG by the image scaler layer.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "calllog.h"
#include "layouts.h"
#include "mediafile.h"
#include "mediaio.h"
#include "mediaio_testing.h"
#include "pixscale.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Preview picture width; the height follows the picture's shape.
constexpr uint32_t kPreviewWidth = 320;
constexpr uint32_t kPreviewQuality = 75;
// Bounds the computed height in jpegOf as well as the width.
constexpr uint32_t kMaxPiconWidth = 4096;

// Writes bytes to path through a temporary file, so a reader never sees half a picture.
bool writeWhole(const std::string& path, const uint8_t* data, size_t bytes) {
  // The temporary file sits beside the target, so the rename stays within one directory and
  // replaces the old picture in one step.
  const std::string temp = path + ".part";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes) {
    const ssize_t r = write(fd, data + done, bytes - done);
    // A short write just continues the loop; an error or zero ends it, and the byte count below
    // then tells that the file is incomplete.
    if (r <= 0) break;
    done += size_t(r);
  }
  const bool ok = done == bytes && close(fd) == 0;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Scales a picture of the layout to width (height by shape) and writes it as a JPEG.
bool jpegOf(mediaio::Converter& conv, mediaio::Layout layout, uint32_t srcWidth, uint32_t srcHeight,
            const uint8_t* picture, uint64_t bytes, uint32_t width, uint32_t quality, const std::string& target) {
  if (!srcWidth || !srcHeight || !width || width > kMaxPiconWidth) return false;
  // Rounds to the nearest line by adding half the divisor: 1366x768 at width 320 gives (245760 +
  // 683) / 1366 = 180. The product is taken in 64 bits so that large sizes cannot overflow.
  uint32_t height = uint32_t((uint64_t(srcHeight) * width + srcWidth / 2) / srcWidth);
  // A very flat source rounds to nothing: 4000x1 at width 320 gives 2320 / 4000 = 0, which becomes
  // one line.
  if (height == 0) height = 1;
  if (height > kMaxPiconWidth) return false;
  AVFrame* in = conv.fromLayout(layout, srcWidth, srcHeight, picture, bytes);
  if (!in) return false;
  std::vector<uint8_t> bgra(mediaio::layoutFrameBytes(mediaio::Layout::Bgra32, width, height));
  const bool scaled = conv.toLayout(in, mediaio::Layout::Bgra32, width, height, bgra.data(), bgra.size());
  // Freed before the result is looked at, so a failed scaling releases the frame too.
  mediaio::freeFrame(&in);
  if (!scaled) return false;
  // A JPEG of this size is far below the raw picture's bytes.
  std::vector<uint8_t> jpeg(bgra.size() + 4096);
  const uint32_t n = pixscale_jpeg(bgra.data(), jpeg.data(), int(width), int(height), 1, int(quality),
                                   uint32_t(jpeg.size()));
  return n > 0 && writeWhole(target, jpeg.data(), n);
}

}  // namespace

namespace {

int createPicon(const char* source, const char* target, uint32_t frame, uint32_t defaultFrame, uint32_t width,
                uint32_t quality) {
  if (!source || !*source || !target || !*target || width == 0 || width > kMaxPiconWidth) return -1;
  MFHANDLE f = mfOpen(source, MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
  if (!f) return -1;
  QELVIDEO v{};
  // Asks for 32-bit BGRA frames, because jpegOf is later told that the buffer has this layout.
  v.bmi.biCompression = mediaio::kFourccBgra;
  v.bmi.biBitCount = 32;
  mfSetSysInfo(&f, 1, nullptr, &v, nullptr, nullptr);
  QELVIDEO info{};
  mfGetFileInfo(&f, 1, nullptr, &info, nullptr, nullptr);
  const uint32_t count = info.frameCount;
  // Falls back from the wanted frame to the default one, then to the first. With 100 frames, frame
  // 250 and default 50 give 50; default 120 gives 0.
  const uint32_t n = frame < count ? frame : defaultFrame < count ? defaultFrame : 0;
  int result = -1;
  // The first read passes no buffer and only yields the byte count to allocate; the second one
  // fetches the picture.
  const int64_t bytes = mfReadFrameUnc(&f, n, 1, 1, 1, nullptr, nullptr, 0);
  DFRAME* buf = nullptr;
  if (bytes > 0 && DFrameMem(DFRAME_ALLOC, uint64_t(bytes), DFRAME_RECORD_SIZE, &buf) == 0) {
    if (mfReadFrameUnc(&f, n, 1, 1, 1, buf, nullptr, 0) == MF_OK) {
      mediaio::Converter conv;
      if (jpegOf(conv, mediaio::Layout::Bgra32, qelVideoWidth(info), qelVideoHeight(info), buf->pData, buf->qwBytes,
                 width, quality, target))
        result = 0;
    }
    DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  }
  mfClose(&f);
  return result;
}

}  // namespace

int mfCreatePicon(const char* source, const char* target, uint32_t frame, uint32_t defaultFrame, uint32_t width,
                  uint32_t quality) {
  // A forced failure skips the real work, but the call is logged below like any other.
  const int r = mediaio::takeForcedFailure(MF_CALL_PICON)
                    ? -1
                    : createPicon(source, target, frame, defaultFrame, width, quality);
  mediaio::logNamed(MF_CALL_PICON, target, frame, width, quality, r);
  return r;
}

namespace mediaio {
// The default video description of mfSetDefaults (mediaio.cpp).
bool defaultVideo(QELVIDEO* out);
}  // namespace mediaio

// Takes height before width, the reverse of jpegOf. The picture must hold a whole frame in the
// default video layout, since its byte count is computed here and not passed in.
int mfCreatePreviewJPEG(const void* picture, uint32_t height, uint32_t width) {
  if (!picture || !width || !height) return -1;
  QELVIDEO def{};
  mediaio::Layout layout = mediaio::Layout::Uyvy8;
  if (mediaio::defaultVideo(&def)) {
    const mediaio::Layout l = mediaio::layoutOf(def.bmi.biCompression, def.bmi.biBitCount);
    // Without a default description, or with one that maps to no known layout, the picture is read
    // as Uyvy8.
    if (l != mediaio::Layout::None) layout = l;
  }
  mediaio::Converter conv;
  // Pictures are only made smaller: a width of 1920 becomes 320, while 200 stays 200.
  const uint32_t out = width < kPreviewWidth ? width : kPreviewWidth;
  return jpegOf(conv, layout, width, height, static_cast<const uint8_t*>(picture),
                mediaio::layoutFrameBytes(layout, width, height), out, kPreviewQuality, MF_PREVIEW_FILE)
             ? 0
             : -1;
}

/*
 * Turns a frame into a picture file and a picture file back into a frame. Writing checks the path
 * first, then encodes JPEG from a rendered BGRA picture or packs the 10-bit samples as they are,
 * and removes the file again when the write fails. Reading picks a decoder by the file extension
 * and fills a new frame that takes its size and timing from a given one. Failures are logged
 * through one helper and reach the caller as -1 or a null frame. No state is kept between calls.
 */
#include <fcntl.h>
#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <fstream>

#include "errlog.h"
#include "hwb_internal.h"
#include "pixscale.h"
#include "ymos.h"

namespace hwb {
namespace {

void refuse(const char* why) {
  ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r", why);
}

// Compares without regard to case, so ".JPG" passes for ".jpg". The length test comes first
// because the pointer into s would otherwise start before the string.
bool endsWith(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// write may take fewer bytes than asked, so the loop moves on by what was taken until nothing is
// left. A return of 0 counts as failure too, which keeps the loop from spinning. Empty data
// succeeds at once.
bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// v210: six pixels in four little-endian words of three 10-bit samples, each line
// padded to 128 bytes.
std::vector<uint8_t> packV210(const Frame& f) {
  // 48 pixels fill 128 bytes, and a started group counts in full: 1920 wide gives 40 groups and
  // 5120 bytes, 1280 wide gives 27 groups and 3456 bytes. The buffer starts zeroed, so the padding
  // is zero.
  const size_t stride = (static_cast<size_t>(f.width) + 47) / 48 * 128;
  std::vector<uint8_t> out(stride * f.height, 0);
  for (uint32_t row = 0; row < f.height; ++row) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(&out[row * stride]);
    const uint16_t* y = &f.y[static_cast<size_t>(row) * f.width];
    const uint16_t* cb = &f.cb[static_cast<size_t>(row) * (f.width / 2)];
    const uint16_t* cr = &f.cr[static_cast<size_t>(row) * (f.width / 2)];
    // Sample sequence Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 ...
    size_t k = 0, words = 0;
    uint32_t acc = 0;
    const size_t samples = static_cast<size_t>(f.width) * 2;
    for (size_t s = 0; s < samples; ++s) {
      uint16_t v;
      // Even samples are chroma and odd ones luma. Samples 4 to 7 are Cb1, Y2, Cr1 and Y3: s / 4
      // gives chroma index 1, s / 2 gives luma 2 and 3.
      switch (s & 3) {
        case 0:
          v = cb[s / 4];
          break;
        case 2:
          v = cr[s / 4];
          break;
        default:
          v = y[s / 2];
          break;
      }
      acc |= static_cast<uint32_t>(v & 1023) << (10 * k);
      if (++k == 3) {
        dst[words++] = acc;
        acc = 0;
        k = 0;
      }
    }
    // A line whose sample count is no multiple of three leaves a part-filled word. At 1280 pixels
    // there are 2560 samples, so one is left over after 853 words and would be lost without this.
    if (k) dst[words] = acc;
  }
  return out;
}

// pub has to stay the first member: libjpeg hands back a pointer to it, and jpegFail casts that to
// the whole struct to find the jump buffer.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// goes back to the setjmp in loadStill instead.
void jpegFail(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpegQuiet(j_common_ptr) {}

}  // namespace

bool captureFolder(std::string& folder) {
  char pictures[YM_MAX_PATH];
  if (ymOSGetPicturesDir(pictures, sizeof(pictures)) != 0) return false;
  folder = std::string(pictures) + "Orlivex/";
  return true;
}

// Returns 0 once the whole file is written, -1 otherwise. An existing capture of the same name is
// truncated and replaced. quality matters for JPEG alone.
int writeCapture(const Frame& f, bool jpeg, uint32_t quality, const std::string& path) {
  std::string folder;
  if (!captureFolder(folder) || path.empty() || path.size() >= PATH_MAX) {
    refuse("capture refused: no path");
    return -1;
  }
  if (!endsWith(path, jpeg ? ".jpg" : ".v210")) {
    refuse("capture refused: extension does not match the kind");
    return -1;
  }
  // The file must lie directly in the capture folder, whatever the path spells.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    refuse("capture refused: path outside the capture folder");
    return -1;
  }
  const std::string dir = path.substr(0, slash + 1), file = path.substr(slash + 1);
  char realDir[PATH_MAX], realFolder[PATH_MAX];
  // realpath resolves links and ".." in both folders, so the comparison is between real places and
  // not spellings. It fails for a folder that does not exist, so the capture folder must be there
  // already.
  if (file.empty() || file == "." || file == ".." || !realpath(dir.c_str(), realDir) ||
      !realpath(folder.c_str(), realFolder) || strcmp(realDir, realFolder) != 0) {
    refuse("capture refused: path outside the capture folder");
    return -1;
  }
  const std::string target = std::string(realFolder) + "/" + file;
  // The name is opened below the resolved folder, not through the path as given. O_NOFOLLOW makes
  // the open fail if the last part is a symbolic link, which the folder check alone would not
  // notice.
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    refuse("capture refused: cannot create the file");
    return -1;
  }
  bool ok;
  if (jpeg) {
    std::vector<uint32_t> bgra;
    renderPicture(f, 0, bgra);
    const uint32_t capacity = f.width * f.height * 3 + 65536;
    std::vector<uint8_t> out(capacity);
    // The encoder reports the bytes it produced, and 0 is taken as failure. Quality is held to 1
    // through 100, so a request of 0 encodes at 1.
    uint32_t n = pixscale_jpeg(bgra.data(), out.data(), static_cast<int>(f.width), static_cast<int>(f.height),
                               1, static_cast<int>(std::clamp<uint32_t>(quality, 1, 100)), capacity);
    ok = n > 0 && writeAll(fd, out.data(), n);
  } else {
    auto out = packV210(f);
    ok = writeAll(fd, out.data(), out.size());
  }
  close(fd);
  if (!ok) {
    // A part-written file is removed, so a failed capture leaves no truncated picture behind.
    unlink(target.c_str());
    refuse("capture failed while writing");
    return -1;
  }
  return 0;
}

// The still takes over the number and time of like, so a frame number alone does not tell the two
// apart. Returns null after logging the reason when the file cannot be used.
FramePtr loadStill(const std::string& path, const Frame& like) {
  const bool v210 = endsWith(path, ".v210"), yuv = endsWith(path, ".yuv"), jpg = endsWith(path, ".jpg");
  if (!v210 && !yuv && !jpg) {
    refuse("still refused: not a .v210, .yuv or .jpg file");
    return nullptr;
  }
  struct stat st;
  // The size limit, 134217728 bytes, is checked before the whole file is read into memory.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (128 << 20)) {
    refuse("still refused: not a readable file");
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto f = std::make_shared<Frame>();
  f->allocate(like.width, like.height);
  f->rate = like.rate;
  f->scale = like.scale;
  f->format = like.format;
  f->interlaced = like.interlaced;
  f->number = like.number;
  f->timeMs = like.timeMs;
  const uint32_t w = f->width, h = f->height, cw = w / 2;
  if (v210) {
    const size_t stride = (static_cast<size_t>(w) + 47) / 48 * 128;
    if (bytes.size() < stride * h) {
      refuse("still refused: the file is smaller than a frame");
      return nullptr;
    }
    for (uint32_t row = 0; row < h; ++row) {
      const uint8_t* src = &bytes[row * stride];
      const size_t samples = static_cast<size_t>(w) * 2;
      for (size_t s = 0; s < samples; ++s) {
        uint32_t word;
        // The inverse of packV210: three samples share a word. Sample 7 is in word 2 at bit 10,
        // and since 7 & 3 is 3 it is luma 3.
        memcpy(&word, src + (s / 3) * 4, 4);
        uint16_t v = (word >> (10 * (s % 3))) & 1023;
        switch (s & 3) {
          case 0:
            f->cb[row * cw + s / 4] = v;
            break;
          case 2:
            f->cr[row * cw + s / 4] = v;
            break;
          default:
            f->y[static_cast<size_t>(row) * w + s / 2] = v;
            break;
        }
      }
    }
  } else if (yuv) {
    // 8-bit 4:2:2 in the order Cb Y Cr Y.
    if (bytes.size() < static_cast<size_t>(w) * h * 2) {
      refuse("still refused: the file is smaller than a frame");
      return nullptr;
    }
    for (uint32_t row = 0; row < h; ++row)
      for (uint32_t cx = 0; cx < cw; ++cx) {
        const uint8_t* p = &bytes[(static_cast<size_t>(row) * w + cx * 2) * 2];
        // Shifting by two brings 8-bit samples to the 10-bit scale of the frame: 16 becomes 64 and
        // 235 becomes 940.
        f->cb[row * cw + cx] = static_cast<uint16_t>(p[0] << 2);
        f->y[static_cast<size_t>(row) * w + cx * 2] = static_cast<uint16_t>(p[1] << 2);
        f->cr[row * cw + cx] = static_cast<uint16_t>(p[2] << 2);
        f->y[static_cast<size_t>(row) * w + cx * 2 + 1] = static_cast<uint16_t>(p[3] << 2);
      }
  } else {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegFail;
    err.pub.output_message = jpegQuiet;
    std::vector<uint8_t> rgb;
    // libjpeg errors raised below land here, as does the size check after the header, so the
    // decoder is released in one place.
    if (setjmp(err.jump)) {
      jpeg_destroy_decompress(&cinfo);
      refuse("still refused: not a JPEG picture");
      return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const uint32_t jw = cinfo.output_width, jh = cinfo.output_height;
    if (jw == 0 || jh == 0 || jw > 16384 || jh > 16384) longjmp(err.jump, 1);
    rgb.resize(static_cast<size_t>(jw) * jh * 3);
    while (cinfo.output_scanline < jh) {
      JSAMPROW r = &rgb[static_cast<size_t>(cinfo.output_scanline) * jw * 3];
      jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Scaled to the frame by nearest pixel.
    for (uint32_t row = 0; row < h; ++row) {
      const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(row) * jh / h);
      for (uint32_t x = 0; x < w; x += 2) {
        uint16_t yv[2], cbv = 512, crv = 512;
        for (int k = 0; k < 2; ++k) {
          const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x + k) * jw / w);
          const uint8_t* p = &rgb[(static_cast<size_t>(sy) * jw + sx) * 3];
          uint16_t cbk, crk;
          rgbToYCbCr10(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, yv[k], cbk, crk);
          // Two pixels share one chroma pair in 4:2:2. It comes from the left pixel, and the right
          // one gives just its luma.
          if (k == 0) {
            cbv = cbk;
            crv = crk;
          }
        }
        f->y[static_cast<size_t>(row) * w + x] = yv[0];
        f->y[static_cast<size_t>(row) * w + x + 1] = yv[1];
        f->cb[row * cw + x / 2] = cbv;
        f->cr[row * cw + x / 2] = crv;
      }
    }
  }
  return f;
}

}  // namespace hwb

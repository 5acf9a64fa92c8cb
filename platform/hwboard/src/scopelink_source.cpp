#include "scopelink_source.h"

#include <string.h>

#include "errlog.h"
#include "qelutil_signal.h"
#include "scopelink_reader.h"
#include "syncwait.h"

namespace hwb {
namespace {

inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[0]) << 24;
}

// Bytes one line needs at least, per FOURCC.
size_t minLineBytes(uint32_t fourcc, uint32_t width) {
  switch (fourcc) {
    case scopelink::kFourccV210:
      return (static_cast<size_t>(width) + 5) / 6 * 16;
    case scopelink::kFourccYuv2:
      return static_cast<size_t>(width) * 2;
    case scopelink::kFourccR10k:
      return static_cast<size_t>(width) * 4;
    default:
      return 0;
  }
}

void decodeV210Line(const uint8_t* p, uint32_t width, uint16_t* y, uint16_t* cb, uint16_t* cr) {
  // Six pixels in four little-endian words: Cb Y Cr | Y Cb Y | Cr Y Cb | Y Cr Y.
  uint16_t vals[12];
  for (uint32_t x = 0; x < width; x += 6, p += 16) {
    for (int w = 0; w < 4; ++w) {
      const uint32_t word = le32(p + 4 * w);
      vals[3 * w] = word & 0x3FF;
      vals[3 * w + 1] = (word >> 10) & 0x3FF;
      vals[3 * w + 2] = (word >> 20) & 0x3FF;
    }
    static const int kY[6] = {1, 3, 5, 7, 9, 11}, kCb[3] = {0, 4, 8}, kCr[3] = {2, 6, 10};
    for (uint32_t i = 0; i < 6 && x + i < width; ++i) y[x + i] = vals[kY[i]];
    for (uint32_t i = 0; i < 3 && (x / 2) + i < width / 2; ++i) {
      cb[x / 2 + i] = vals[kCb[i]];
      cr[x / 2 + i] = vals[kCr[i]];
    }
  }
}

void decodeYuv2Line(const uint8_t* p, uint32_t width, uint16_t* y, uint16_t* cb, uint16_t* cr) {
  // Cb Y0 Cr Y1 per pair, 8 bits each.
  for (uint32_t x = 0; x < width; x += 2, p += 4) {
    cb[x / 2] = static_cast<uint16_t>(p[0] << 2);
    y[x] = static_cast<uint16_t>(p[1] << 2);
    cr[x / 2] = static_cast<uint16_t>(p[2] << 2);
    if (x + 1 < width) y[x + 1] = static_cast<uint16_t>(p[3] << 2);
  }
}

void decodeR10kLine(const uint8_t* p, uint32_t width, uint16_t* y, uint16_t* cb, uint16_t* cr) {
  // One big-endian word per pixel: R 31-22, G 21-12, B 11-2, narrow-range codes.
  for (uint32_t x = 0; x < width; x += 2) {
    int cbSum = 0, crSum = 0, n = 0;
    for (uint32_t i = 0; i < 2 && x + i < width; ++i, ++n) {
      const uint32_t w = be32(p + 4 * (x + i));
      const double r = (static_cast<double>((w >> 22) & 0x3FF) - 64.0) / 876.0;
      const double g = (static_cast<double>((w >> 12) & 0x3FF) - 64.0) / 876.0;
      const double b = (static_cast<double>((w >> 2) & 0x3FF) - 64.0) / 876.0;
      uint16_t yy, cbb, crr;
      rgbToYCbCr10(r, g, b, yy, cbb, crr);
      y[x + i] = yy;
      cbSum += cbb;
      crSum += crr;
    }
    cb[x / 2] = static_cast<uint16_t>((cbSum + n / 2) / n);
    cr[x / 2] = static_cast<uint16_t>((crSum + n / 2) / n);
  }
}

class ScopeLinkSource : public Source {
 public:
  explicit ScopeLinkSource(std::unique_ptr<scopelink::Reader> reader) : reader_(std::move(reader)) {}

  FramePtr poll(uint32_t now, std::vector<float>& audio) override {
    // Chosen before its host writes: look for the segment again now and then, so that
    // the picture comes once a writer is there (the reader itself follows a writer that
    // goes and comes back).
    if (!reader_->IsOpen()) {
      const uint32_t ms = vsyncGetCurMs();
      if (tried_ && ms - lastOpenMs_ < kReopenMs) return nullptr;
      tried_ = true;
      lastOpenMs_ = ms;
      if (reader_->Open() != scopelink::Reader::kOK) return nullptr;
    }
    const unsigned what = reader_->Poll();
    if (what & scopelink::Reader::kNewAudio) {
      const scopelink::AudioBlock& a = reader_->Audio();
      if (a.channels) channels_ = a.channels;
      if (a.sampleRate) sampleRate_ = a.sampleRate;
      pendingAudio_.clear();
      appendLinkAudio(a.bytes.data(), a.bytes.size(), a.bitsPerSample, pendingAudio_);
      audio.insert(audio.end(), pendingAudio_.begin(), pendingAudio_.end());
    }
    if (what & scopelink::Reader::kNewVideo) {
      takeVideo(now);
      // Counted from when the frame is in: copying and decoding a large frame takes time.
      lastVideoMs_ = vsyncGetCurMs();
    }
    // A writer whose stamps stop changing, or whose segment went away, is no signal. The
    // time runs on the layer's clock.
    if (!reader_->HasSignal() || vsyncGetCurMs() - lastVideoMs_ >= scopelink::Reader::kDefaultNoSignalMs)
      return nullptr;
    return frame_;
  }

  uint32_t format() const override { return format_; }
  uint32_t audioChannels() const override { return channels_; }
  const char* driverName() const override { return "HwBoard:ScopeLink"; }

 private:
  void takeVideo(uint32_t now) {
    const scopelink::VideoFrame& v = reader_->Video();
    auto f = std::make_shared<Frame>();
    if (!decodeLinkPicture(v.fourcc, v.width, v.height, v.bytes.data(), v.bytes.size(), *f)) {
      if (!warned_) {
        ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r",
                  "scope link frame in a layout that cannot be read");
        warned_ = true;
      }
      frame_.reset();
      return;
    }
    warned_ = false;
    // Keep the previous rate when the header gives none.
    if (v.rate && v.scale) {
      rate_ = v.rate;
      scale_ = v.scale;
    }
    f->rate = rate_;
    f->scale = scale_;
    f->interlaced = v.interlace != scopelink::kInterlaceNone;
    f->format = vidGetSignalFormat(f->rate, f->scale, f->width, f->height, !f->interlaced);
    f->tcType = vidGetTCType(static_cast<double>(f->rate) / f->scale);
    format_ = f->format;
    f->number = number_++;
    f->timeMs = now;
    f->sampleRate = sampleRate_;
    f->channels = channels_;
    f->audio = pendingAudio_;
    frame_ = std::move(f);
  }

  static constexpr uint32_t kReopenMs = 250;
  std::unique_ptr<scopelink::Reader> reader_;
  bool tried_ = false;
  uint32_t lastOpenMs_ = 0;
  FramePtr frame_;
  std::vector<float> pendingAudio_;
  uint32_t format_ = VIDSIGNAL_UNKNOWN;
  uint32_t rate_ = 30000, scale_ = 1001;
  uint32_t sampleRate_ = 48000, channels_ = 2;
  uint64_t number_ = 0;
  uint32_t lastVideoMs_ = 0;
  bool warned_ = false;
};

}  // namespace

bool isScopeLinkName(const std::string& name) {
  return name.size() > strlen(scopelink::kNamePrefix) &&
         name.compare(0, strlen(scopelink::kNamePrefix), scopelink::kNamePrefix) == 0;
}

std::unique_ptr<Source> openScopeLink(const std::string& name) {
  // The reader's own no-signal timer stays off: the source times the frames itself.
  auto reader = std::make_unique<scopelink::Reader>(name, UINT32_MAX);
  // No segment yet: the host has not written. The input is there all the same, with no
  // signal until a writer comes, as when a writer goes away.
  if (reader->Open() != scopelink::Reader::kOK)
    ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(hwboard): %s\n\r",
              ("waiting for a writer of \"" + name + "\"").c_str());
  return std::make_unique<ScopeLinkSource>(std::move(reader));
}

bool decodeLinkPicture(uint32_t fourcc, uint32_t width, uint32_t height, const uint8_t* bytes, size_t count,
                       Frame& out) {
  const size_t need = minLineBytes(fourcc, width);
  if (need == 0 || width < 2 || height == 0 || !bytes) return false;
  // Lines may be padded (v210 to 48 pixels): the stride is what the header's byte count gives.
  const size_t stride = count / height;
  if (stride < need) return false;
  out.allocate(width, height);
  const uint32_t w = out.width;
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* line = bytes + stride * row;
    uint16_t* y = out.y.data() + static_cast<size_t>(w) * row;
    uint16_t* cb = out.cb.data() + static_cast<size_t>(w / 2) * row;
    uint16_t* cr = out.cr.data() + static_cast<size_t>(w / 2) * row;
    switch (fourcc) {
      case scopelink::kFourccV210:
        decodeV210Line(line, w, y, cb, cr);
        break;
      case scopelink::kFourccYuv2:
        decodeYuv2Line(line, w, y, cb, cr);
        break;
      case scopelink::kFourccR10k:
        decodeR10kLine(line, w, y, cb, cr);
        break;
    }
  }
  return true;
}

bool appendLinkAudio(const uint8_t* bytes, size_t count, uint32_t bitsPerSample, std::vector<float>& out) {
  const size_t width = bitsPerSample / 8;
  if ((bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32) || !bytes) return false;
  const size_t n = count / width;
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = bytes + i * width;
    int32_t v;
    if (width == 2) {
      v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 24);
    } else if (width == 3) {
      v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                               static_cast<uint32_t>(p[2]) << 24);
    } else {
      v = static_cast<int32_t>(le32(p));
    }
    out.push_back(static_cast<float>(v) / 2147483648.0f);
  }
  return true;
}

}  // namespace hwb

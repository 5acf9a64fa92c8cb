// Media files read through FFmpeg's libraries: description, exact frame decoding into
// the layer's layouts, audio of a channel mask per frame, stored packets and key frames.
#pragma once

#include <stdint.h>

#include <memory>
#include <map>
#include <string>
#include <vector>

#include "layouts.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace mediaio {

struct PicturePool;
struct PicturePoolDeleter {
  void operator()(PicturePool* p) const;
};

// What a source holds, as read from its streams.
struct SourceFacts {
  bool video = false, audio = false, still = false;
  uint32_t width = 0, height = 0;
  uint32_t rate = 0, scale = 0;  // frame rate = rate / scale
  uint32_t frameCount = 0;
  uint32_t fourcc = 0;   // of the stored pictures
  uint32_t bitCount = 0; // of a decoded pixel
  uint32_t frameType = 0;
  uint64_t bitRate = 0;
  bool intraOnly = false;
  Layout natural = Layout::None;  // the layout delivered when the caller asks none
  char codecName[QEL_INFO_NAME_SIZE] = {};
  uint32_t channels = 0, sampleRate = 0, sampleBits = 0;
  uint32_t audioFourcc = 0;
  uint64_t sampleCount = 0;
  std::string timecode;  // start time code text of the file, when it has one
  std::map<uint32_t, std::string> tags;  // the file's tags by metadata text slot
  uint32_t streams = 0;                  // video and audio streams read
};

// Turns FFmpeg's log down to fatal messages (once per process).
void quietLibraries();

class AvSource {
 public:
  // Opens path (a numbered still sequence when its first file is named, or its base
  // form with "*" in place of the number); null when FFmpeg cannot read it.
  // fallbackRate/Scale time an audio-only file.
  static std::unique_ptr<AvSource> open(const std::string& path, uint32_t fallbackRate, uint32_t fallbackScale);
  ~AvSource();
  AvSource(const AvSource&) = delete;
  AvSource& operator=(const AvSource&) = delete;

  const SourceFacts& facts() const { return facts_; }

  // Picture of frame n in the layout. Null out: the bytes needed (0: no such frame).
  // Otherwise the bytes written, or MF_ERR_FAIL (no frame), MF_ERR_SMALL, MF_ERR_IO.
  int64_t readVideo(uint32_t n, Layout l, uint8_t* out, uint64_t room);
  // The audio of frame n for the channels of mask as interleaved samples of
  // bytesPerSample bytes (the top bytes of each sample). Null out: the bytes needed.
  int64_t readAudio(uint32_t n, uint32_t mask, uint32_t bytesPerSample, uint8_t* out, uint64_t room);
  // The stored packet of frame n (decode order). Null out: its size.
  int64_t readPacket(uint32_t n, uint8_t* out, uint64_t room);
  // Where readPacket's bytes of frame n lie in the file (descriptor, offset, count);
  // false when they are not one stretch of it.
  bool packetPlace(uint32_t n, int* fd, uint64_t* offset, uint64_t* bytes) const;
  // Key frame at or after (direction 1) or before (2) frame n; -1 when none.
  int64_t keyFrame(uint32_t n, uint32_t direction);
  // Frees the decoders (they are made again on the next read).
  void idle();
  // The layout whose pictures are read straight from the file's samples (no decoding);
  // Layout::None when there is none.
  Layout storedLayout() const { return rawLayout_; }
  // Re-reads the file when its size changed; true when the frame count changed.
  bool refresh();

 private:
  AvSource() = default;
  bool load();
  bool openVideo();
  bool openAudio();
  int decodeTo(uint32_t n);
  int decodeForward(uint32_t n);
  int seekVideo(int64_t frame);
  bool fillAudio(int64_t s0, int64_t s1);
  int64_t frameStartSample(uint32_t n) const;

  std::string path_, demuxPath_;
  uint32_t fallbackRate_ = 30000, fallbackScale_ = 1001;
  int64_t fileSize_ = -1;
  int startNumber_ = -1;  // of a still sequence
  SourceFacts facts_;
  // Frame numbers of the key frames, in order; found by reading the packets once, when
  // first asked (not for sources of whole pictures).
  std::vector<int64_t> keyFrames_;
  bool keysScanned_ = false;
  void scanKeyFrames();

  // Where each frame's sample lies in the file, by frame number, for files whose
  // pictures are whole samples (intra-only codecs in a movie): stored packets and
  // pictures already in the asked layout are read from there with one pread.
  struct Sample {
    int64_t pos;
    uint32_t size;
  };
  std::vector<Sample> samples_;
  Layout rawLayout_ = Layout::None;
  int fd_ = -1;
  int64_t lastSample_ = -1;       // last frame read from samples_
  std::vector<uint8_t> scratch_;  // a sample on its way to another layout
  void indexSamples(AVFormatContext* fmt, int stream, const SourceFacts& f);
  int64_t readSample(uint32_t n, uint8_t* out, uint64_t room);

  // Video
  std::unique_ptr<PicturePool, PicturePoolDeleter> pictures_;  // declared first: freed last
  AVFormatContext* vfmt_ = nullptr;
  AVCodecContext* vdec_ = nullptr;
  AVFrame* frame_ = nullptr;    // last decoded picture
  AVFrame* got_ = nullptr;      // decoder output being looked at
  AVPacket* pkt_ = nullptr;
  int vstream_ = -1;
  int64_t vstart_ = 0;
  int64_t lastFrame_ = -1;      // number of frame_, -1 none
  bool vEof_ = false;
  bool vAtStart_ = false;  // nothing read since the demuxer opened
  Converter conv_;

  // Audio
  AVFormatContext* afmt_ = nullptr;
  AVCodecContext* adec_ = nullptr;
  SwrContext* swr_ = nullptr;
  int astream_ = -1;
  int64_t astart_ = 0;
  std::vector<int32_t> abuf_;  // decoded samples, interleaved, 32-bit
  int64_t abufStart_ = -1;     // sample number of abuf_'s first sample
  bool aEof_ = false;
};

}  // namespace mediaio

// Media files written through FFmpeg's muxers: QuickTime movies of uncompressed 4:2:2
// pictures ('v210' or '2vuy') with PCM audio and a time-code track, and wave files.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "layouts.h"

struct AVFormatContext;
struct AVStream;
struct AVPacket;

namespace mediaio {

struct SinkSetup {
  bool movie = true;  // false: a wave file
  Layout picture = Layout::None;  // stored layout; None: no video track
  Layout handed = Layout::None;   // layout frames are handed in
  uint32_t width = 0, height = 0, rate = 0, scale = 0;
  uint32_t channels = 0, sampleRate = 0, bits = 0;  // audio stored
  uint32_t handedBytes = 0;  // bytes per handed sample (0: as stored)
  uint32_t tcType = 0;       // time-code type code of the track, 0 for none
};

class AvSink {
 public:
  static std::unique_ptr<AvSink> create(const std::string& path, bool movie);
  ~AvSink();
  AvSink(const AvSink&) = delete;
  AvSink& operator=(const AvSink&) = delete;

  // The setup is read at the first frame; 0 or MF_ERR_ARGUMENT.
  void setup(const SinkSetup& s) { setup_ = s; }
  const SinkSetup& setupInUse() const { return setup_; }
  bool started() const { return started_; }
  // Appends one picture; info (may be null) is the frame information of the first
  // picture, whose LTC starts the time-code track. 0 or an MF_ERR code.
  int writeVideo(const uint8_t* data, uint64_t bytes, const uint8_t* info);
  // Appends samples of the channels in mask (bit n: stored channel n), interleaved.
  int writeAudio(uint32_t mask, const uint8_t* data, uint64_t bytes);
  // Writes what is held and the index; 0 or MF_ERR_IO. The file is complete after it.
  int finish();
  uint32_t videoFrames() const { return videoFrames_; }
  uint64_t samples() const { return samplesOut_; }

 private:
  AvSink() = default;
  int start(const uint8_t* info);
  int emitAudio(bool all);

  std::string path_;
  bool movie_ = true;
  SinkSetup setup_;
  bool started_ = false, finished_ = false;
  AVFormatContext* fmt_ = nullptr;
  AVStream* vst_ = nullptr;
  AVStream* ast_ = nullptr;
  AVPacket* pkt_ = nullptr;
  Converter conv_;
  std::vector<uint8_t> scratch_;
  uint32_t videoFrames_ = 0;
  uint64_t samplesOut_ = 0;
  std::vector<std::vector<int32_t>> pending_;  // per stored channel, samples not yet written
};

}  // namespace mediaio

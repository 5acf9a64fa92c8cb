// Media files written through FFmpeg's muxers: QuickTime movies of uncompressed 4:2:2
// pictures ('v210' or '2vuy') with PCM audio and a time-code track, and wave files.
// A movie with pictures is written in fragments, one per picture: FFmpeg's muxer writes
// its header, the fragments are put together here and reach the file in one write each,
// the picture straight from the caller's memory (or copied file to file).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "layouts.h"

struct AVFormatContext;
struct AVIOContext;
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
  // fd: the new, empty file at path, owned by the sink from here on (closed also when
  // the sink cannot be made).
  static std::unique_ptr<AvSink> create(const std::string& path, int fd, bool movie);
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
  // Appends one picture stored in layout stored in another file (bytes at offset of fd),
  // copied file to file. MF_ERR_FAIL, with nothing written, when the picture would have
  // to be converted or is not one picture's size.
  int copyVideo(int fd, uint64_t offset, uint64_t bytes, Layout stored, const uint8_t* info);
  // Appends samples of the channels in mask (bit n: stored channel n), interleaved.
  int writeAudio(uint32_t mask, const uint8_t* data, uint64_t bytes);
  // Writes what is held and the index; 0 or MF_ERR_IO. The file is complete after it.
  int finish();
  uint32_t videoFrames() const { return videoFrames_; }
  uint64_t samples() const { return samplesOut_; }

 private:
  // One sample of a fragment's track.
  struct Entry {
    uint32_t duration, size;
  };
  // Where a track's fragments begin, for the index at the end.
  struct FragmentStart {
    uint64_t time, moof;
  };

  AvSink() = default;
  int start(const uint8_t* info);
  int emitAudio(bool all);
  // Writes one fragment: the picture (from memory, or bytes at picOffset of picFd; none
  // when picBytes is 0), the sound held since the last one and the time-code sample.
  int writeFragment(const uint8_t* pic, int picFd, uint64_t picOffset, uint64_t picBytes);
  int writeIndex();
  void closeMuxer();

  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  bool fragments_ = false;  // a movie with pictures: fragments written by writeFragment
  bool failed_ = false;     // a fragment could not be written: nothing more is
  uint64_t end_ = 0;        // bytes in the file (fragments)
  uint32_t sequence_ = 0;
  std::vector<uint8_t> head_;        // the fragment's boxes before its data
  std::vector<uint8_t> audioBytes_;  // sound of the next fragment
  std::vector<Entry> audioEntries_;
  uint64_t audioStart_ = 0;   // its first sample's time
  bool timecodeDue_ = false;  // the time-code track's one sample, not yet written
  uint8_t timecodeSample_[4] = {};
  uint32_t videoId_ = 0, audioId_ = 0, timecodeId_ = 0;
  std::vector<FragmentStart> videoStarts_, audioStarts_, timecodeStarts_;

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

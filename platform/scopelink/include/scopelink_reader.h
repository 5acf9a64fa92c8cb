// Reading side of the scope link, for the hardware layer. One thread calls it.
//
//   scopelink::Reader reader(scopelink::kAssimilateName);   // or kAvidName
//   if (reader.Open() != 0) ...                               // no writer: the open fails
//   unsigned what = reader.Poll();                            // as often as a frame is wanted
//   if (what & scopelink::Reader::kNewVideo) use(reader.Video());
//   if (what & scopelink::Reader::kNewAudio) use(reader.Audio());
//   if (!reader.HasSignal()) show "no signal";
//
// The segment is mapped read-only and never removed by the reader. A new frame is
// recognised only by a changed time stamp. When the writer's segment is removed (its
// device went away, or a new writer replaced it), Poll lets go of the old memory and maps
// the name again as soon as a new segment of the full size exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scopelink.h"

namespace scopelink {

struct VideoFrame {
  uint32_t timeStamp = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitCount = 0;
  uint32_t rate = 0;
  uint32_t scale = 0;
  uint32_t fourcc = 0;
  uint32_t interlace = 0;
  std::vector<uint8_t> bytes;  // exactly the header's video byte count
};

struct AudioBlock {
  uint32_t timeStamp = 0;
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;
  uint32_t channels = 0;
  uint32_t samples = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> bytes;  // exactly the header's audio byte count
};

class Reader {
 public:
  enum : unsigned { kNothingNew = 0, kNewVideo = 1, kNewAudio = 2 };
  enum : int { kOK = 0, kErrorMappingFailed = 110, kErrorOpeningFailed = 120 };
  static constexpr uint32_t kDefaultNoSignalMs = 500;

  // name without the leading "/", e.g. kAssimilateName. Without a new video frame for
  // noSignalMs the reader reports no signal.
  explicit Reader(std::string name, uint32_t noSignalMs = kDefaultNoSignalMs);
  ~Reader();

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // kOK; kErrorOpeningFailed when no segment of the name and full size exists;
  // kErrorMappingFailed when it cannot be mapped.
  int Open();
  void Close();
  bool IsOpen() const { return m_open; }

  // Looks at the segment once and copies whatever has a new time stamp. Returns a mix of
  // kNewVideo and kNewAudio, or kNothingNew (also while the segment is gone).
  unsigned Poll();

  // A new video frame arrived within the last noSignalMs and the segment is still there.
  bool HasSignal() const;

  const VideoFrame& Video() const { return m_video; }
  const AudioBlock& Audio() const { return m_audio; }

 private:
  int Map();
  void Unmap();
  bool Removed() const;
  bool TakeVideo(uint32_t stamp);
  bool TakeAudio(uint32_t stamp);

  std::string m_path;
  uint32_t m_noSignalMs;
  bool m_open = false;
  int m_fd = -1;
  const uint8_t* m_data = nullptr;
  uint32_t m_lastVideoStamp = 0;
  uint32_t m_lastAudioStamp = 0;
  bool m_haveFrame = false;
  uint64_t m_lastFrameMs = 0;
  VideoFrame m_video;
  AudioBlock m_audio;
  std::vector<uint8_t> m_scratch;
};

}  // namespace scopelink

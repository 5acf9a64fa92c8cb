/*
 * Writes a frame's video and audio into the shared segment and announces each part by changing its
 * time stamp. WriteVideo fills header and bytes but leaves the stamp to StampVideo, while
 * WriteAudio stamps its own part. WriteFrame runs the three in that order, and nothing is kept
 * between calls outside the segment.
 */
#include "scopelink.h"

#include <cstring>
#include <ctime>

namespace scopelink {
namespace {

// The stamp is the only sign of a new frame, so it must differ from the one before it even
// when two frames fall within one microsecond. The release store keeps every byte of the
// frame ahead of the stamp.
void StoreStamp(uint32_t* field) {
  uint32_t stamp = TimeStampNow();
  // If 5000 is stored and the clock still reads 5000, 5001 is written; the highest value wraps to
  // 0, which also differs.
  if (stamp == __atomic_load_n(field, __ATOMIC_RELAXED)) ++stamp;
  __atomic_store_n(field, stamp, __ATOMIC_RELEASE);
}

}  // namespace

uint32_t TimeStampNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t us = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  return static_cast<uint32_t>(us);
}

bool WriteVideo(uint8_t* segment, const VideoInfo& info, const void* bytes, uint64_t count) {
  if (!segment || count > kFrameRoom || (count && !bytes)) return false;
  ScopeLinkVideoHeader* h = VideoHeader(segment);
  h->videoBytes = static_cast<uint32_t>(count);
  h->width = info.width;
  h->height = info.height;
  h->bitCount = info.bitCount;
  h->rate = info.rate;
  h->scale = info.scale;
  h->fourcc = info.fourcc;
  h->interlace = info.interlace;
  if (count) std::memcpy(segment + kVideoOffset, bytes, count);
  return true;
}

void StampVideo(uint8_t* segment) {
  if (segment) StoreStamp(&VideoHeader(segment)->timeStamp);
}

bool WriteAudio(uint8_t* segment, uint64_t videoCount, const AudioInfo& info, const void* bytes,
                uint64_t count) {
  if (!segment) return false;
  // The first test keeps the unsigned subtraction from wrapping. After 70907000 video bytes, 8
  // audio bytes fit and 9 do not.
  bool fits = videoCount <= kFrameRoom && count <= kFrameRoom - videoCount && (count == 0 || bytes);
  ScopeLinkAudioHeader* h = AudioHeader(segment);
  h->audioBytes = fits ? static_cast<uint32_t>(count) : 0;
  h->sampleRate = info.sampleRate;
  h->bitsPerSample = info.bitsPerSample;
  h->channels = info.channels;
  h->samples = fits ? info.samples : 0;
  h->flags = info.flags;
  h->zero = 0;
  // The Reader locates the audio by the video header's byte count, so videoCount must equal the
  // count given to WriteVideo.
  if (fits && count) std::memcpy(segment + kVideoOffset + videoCount, bytes, count);
  StoreStamp(&h->timeStamp);
  return fits;
}

bool WriteFrame(uint8_t* segment, const VideoInfo& video, const void* videoBytes, uint64_t videoCount,
                const AudioInfo& audio, const void* audioBytes, uint64_t audioCount) {
  if (!WriteVideo(segment, video, videoBytes, videoCount)) return false;
  StampVideo(segment);
  // The video is already stamped here, so a false from this call concerns the audio alone.
  return WriteAudio(segment, videoCount, audio, audioBytes, audioCount);
}

}  // namespace scopelink

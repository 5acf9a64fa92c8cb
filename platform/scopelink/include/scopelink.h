// Scope link: the layout of the segment the host plug-ins write every played frame into,
// and the one write order both writers follow (time stamps last, video before audio).
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the scope link is little-endian");

// 1024 bytes at segment offset 8192.
struct ScopeLinkVideoHeader {
  uint32_t timeStamp;  // written last
  uint32_t videoBytes;
  uint32_t width;
  uint32_t height;
  uint32_t bitCount;
  uint32_t rate;
  uint32_t scale;
  uint32_t fourcc;
  uint32_t interlace;
  uint32_t unused[247];
};

// 1024 bytes at segment offset 9216; from its byte 36 on lies the Open I/O card extension block.
struct ScopeLinkAudioHeader {
  uint32_t timeStamp;  // written last
  uint32_t audioBytes;
  uint32_t sampleRate;
  uint32_t bitsPerSample;
  uint32_t channels;
  uint32_t samples;
  uint32_t flags;
  uint32_t zero;
  uint32_t unused[248];
};

static_assert(sizeof(ScopeLinkVideoHeader) == 1024 && offsetof(ScopeLinkVideoHeader, interlace) == 32);
static_assert(sizeof(ScopeLinkAudioHeader) == 1024 && offsetof(ScopeLinkAudioHeader, zero) == 28);

namespace scopelink {

#define SCOPELINK_NAME_PREFIX "{F931CF52-0076-43c1-9359-DAB751AE0DD1}"
constexpr const char kNamePrefix[] = SCOPELINK_NAME_PREFIX;
constexpr const char kAvidName[] = SCOPELINK_NAME_PREFIX "AvidHwSdk";
constexpr const char kAssimilateName[] = SCOPELINK_NAME_PREFIX "Assimilate";
#undef SCOPELINK_NAME_PREFIX

constexpr uint64_t kSegmentSize = 70917248;
constexpr uint32_t kReservedBytes = 8192;
constexpr uint32_t kVideoHeaderOffset = 8192;
constexpr uint32_t kAudioHeaderOffset = 9216;
constexpr uint32_t kVideoOffset = 10240;
// Room for one frame's video and audio bytes behind kVideoOffset.
constexpr uint64_t kFrameRoom = kSegmentSize - kVideoOffset;

constexpr uint32_t kFourccYuv2 = 0x32767579;  // 8-bit 4:2:2
constexpr uint32_t kFourccV210 = 0x76323130;  // 10-bit 4:2:2, six pixels in 16 bytes
constexpr uint32_t kFourccR10k = 0x5231306B;  // 10-bit RGB
constexpr uint32_t kFourccOther = 0;

constexpr uint32_t kInterlaceNone = 0;
constexpr uint32_t kInterlace1080And576 = 0x104;
constexpr uint32_t kInterlace486 = 0x100;

// Open I/O card extension block (absolute segment offsets).
constexpr uint32_t kCardExtOffset = 9252;  // video-header offset 0x424
constexpr uint32_t kCardExtReservedBytes = 16;
constexpr uint32_t kCardFrameNumber1Offset = 9268;
constexpr uint32_t kCardFrameNumber2Offset = 9272;
constexpr uint32_t kCardMarker1Offset = 9276;
constexpr uint32_t kCardFrameNumber3Offset = 9280;
constexpr uint32_t kCardMarker2Offset = 9284;
constexpr uint32_t kCardMarker = 0x0A0A5050;
constexpr uint32_t kCardAncillaryFlagOffset = 9304;
constexpr uint32_t kCardAncillaryPresent = 0x1000;
constexpr uint32_t kCardCaptionBytesOffset = 9308;
constexpr uint32_t kCardCaptionRunOffset = 9312;
constexpr uint32_t kCardCaptionRunMax = 262;

static_assert(kCardExtOffset == kVideoHeaderOffset + 0x424);
static_assert(kCardExtOffset == kAudioHeaderOffset + 36);
static_assert(kCardCaptionRunOffset + kCardCaptionRunMax - 1 == 9573);

inline ScopeLinkVideoHeader* VideoHeader(uint8_t* segment) {
  return reinterpret_cast<ScopeLinkVideoHeader*>(segment + kVideoHeaderOffset);
}
inline ScopeLinkAudioHeader* AudioHeader(uint8_t* segment) {
  return reinterpret_cast<ScopeLinkAudioHeader*>(segment + kAudioHeaderOffset);
}
inline const ScopeLinkVideoHeader* VideoHeader(const uint8_t* segment) {
  return reinterpret_cast<const ScopeLinkVideoHeader*>(segment + kVideoHeaderOffset);
}
inline const ScopeLinkAudioHeader* AudioHeader(const uint8_t* segment) {
  return reinterpret_cast<const ScopeLinkAudioHeader*>(segment + kAudioHeaderOffset);
}

// Monotonic clock in microseconds, low 32 bits (wraps after about 71.6 minutes).
uint32_t TimeStampNow();

struct VideoInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitCount = 8;
  uint32_t rate = 0;
  uint32_t scale = 1;
  uint32_t fourcc = kFourccOther;
  uint32_t interlace = kInterlaceNone;
};

struct AudioInfo {
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;
  uint32_t channels = 0;
  uint32_t samples = 0;
  uint32_t flags = 0;
};

// The steps of one frame, in the order a writer must call them. A writer that has
// something of its own to add to the video part (the card extension block) does so
// between WriteVideo and StampVideo.

// Video header fields (all but the time stamp), then the video bytes. A frame larger
// than kFrameRoom is refused and nothing is written.
bool WriteVideo(uint8_t* segment, const VideoInfo& info, const void* bytes, uint64_t count);

// Video time stamp, always different from the one it replaces.
void StampVideo(uint8_t* segment);

// Audio header fields, the audio bytes right after videoCount video bytes, then the audio
// time stamp. Audio that does not fit behind the video is dropped: the header then says
// 0 bytes and 0 samples, and is still stamped. Returns false when audio was dropped.
bool WriteAudio(uint8_t* segment, uint64_t videoCount, const AudioInfo& info, const void* bytes,
                uint64_t count);

// The whole sequence for a writer without extension block. False when the frame was
// refused (nothing written) or its audio dropped.
bool WriteFrame(uint8_t* segment, const VideoInfo& video, const void* videoBytes, uint64_t videoCount,
                const AudioInfo& audio, const void* audioBytes, uint64_t audioCount);

}  // namespace scopelink

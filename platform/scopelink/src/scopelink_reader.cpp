#include "scopelink_reader.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scopelink {
namespace {

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t LoadStamp(const uint32_t* field) {
  return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}

}  // namespace

Reader::Reader(std::string name, uint32_t noSignalMs) : m_path("/" + name), m_noSignalMs(noSignalMs) {}

Reader::~Reader() {
  Close();
}

int Reader::Open() {
  Close();
  int r = Map();
  m_open = r == kOK;
  return r;
}

void Reader::Close() {
  Unmap();
  m_open = false;
}

int Reader::Map() {
  int fd = shm_open(m_path.c_str(), O_RDONLY, 0);
  if (fd < 0) return kErrorOpeningFailed;
  // A segment still being created (or one that is not a scope link) is shorter than the
  // layout; reading it would fault.
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kSegmentSize) {
    close(fd);
    return kErrorOpeningFailed;
  }
  void* p = mmap(nullptr, kSegmentSize, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED || p == nullptr) {
    close(fd);
    return kErrorMappingFailed;
  }
  m_fd = fd;
  m_data = static_cast<const uint8_t*>(p);
  // A new segment starts from zero stamps; whatever it holds now counts as new.
  m_lastVideoStamp = 0;
  m_lastAudioStamp = 0;
  return kOK;
}

void Reader::Unmap() {
  if (m_data) munmap(const_cast<uint8_t*>(m_data), kSegmentSize);
  m_data = nullptr;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_haveFrame = false;
}

// A writer's create removes the name before making a new object, and its teardown
// removes it too; either way the object we hold loses its last link.
bool Reader::Removed() const {
  struct stat st;
  return fstat(m_fd, &st) != 0 || st.st_nlink == 0;
}

unsigned Reader::Poll() {
  if (!m_open) return kNothingNew;
  if (m_data && Removed()) Unmap();
  if (!m_data && Map() != kOK) return kNothingNew;

  unsigned what = kNothingNew;
  uint32_t stamp = LoadStamp(&VideoHeader(m_data)->timeStamp);
  if (stamp != m_lastVideoStamp && TakeVideo(stamp)) what |= kNewVideo;
  stamp = LoadStamp(&AudioHeader(m_data)->timeStamp);
  if (stamp != m_lastAudioStamp && TakeAudio(stamp)) what |= kNewAudio;
  return what;
}

bool Reader::TakeVideo(uint32_t stamp) {
  const volatile ScopeLinkVideoHeader* h = VideoHeader(m_data);
  VideoFrame f;
  f.timeStamp = stamp;
  uint32_t count = h->videoBytes;
  f.width = h->width;
  f.height = h->height;
  f.bitCount = h->bitCount;
  f.rate = h->rate;
  f.scale = h->scale;
  f.fourcc = h->fourcc;
  f.interlace = h->interlace;
  if (count > kFrameRoom) {
    m_lastVideoStamp = stamp;  // not a frame we can take; wait for the next one
    return false;
  }
  m_scratch.resize(count);
  if (count) std::memcpy(m_scratch.data(), m_data + kVideoOffset, count);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  // The writer started on the next frame while we copied: leave it for the next poll.
  if (LoadStamp(&VideoHeader(m_data)->timeStamp) != stamp || h->videoBytes != count || h->width != f.width ||
      h->height != f.height || h->fourcc != f.fourcc)
    return false;
  f.bytes.swap(m_scratch);
  m_scratch.swap(m_video.bytes);
  m_video = std::move(f);
  m_lastVideoStamp = stamp;
  m_haveFrame = true;
  m_lastFrameMs = NowMs();
  return true;
}

bool Reader::TakeAudio(uint32_t stamp) {
  const volatile ScopeLinkAudioHeader* h = AudioHeader(m_data);
  const volatile ScopeLinkVideoHeader* vh = VideoHeader(m_data);
  AudioBlock a;
  a.timeStamp = stamp;
  uint32_t count = h->audioBytes;
  uint32_t videoCount = vh->videoBytes;
  a.sampleRate = h->sampleRate;
  a.bitsPerSample = h->bitsPerSample;
  a.channels = h->channels;
  a.samples = h->samples;
  a.flags = h->flags;
  if (videoCount > kFrameRoom || count > kFrameRoom - videoCount) {
    m_lastAudioStamp = stamp;
    return false;
  }
  a.bytes.assign(m_data + kVideoOffset + videoCount, m_data + kVideoOffset + videoCount + count);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  if (LoadStamp(&AudioHeader(m_data)->timeStamp) != stamp || vh->videoBytes != videoCount ||
      h->audioBytes != count)
    return false;
  m_audio = std::move(a);
  m_lastAudioStamp = stamp;
  return true;
}

bool Reader::HasSignal() const {
  return m_data && m_haveFrame && NowMs() - m_lastFrameMs < m_noSignalMs;
}

}  // namespace scopelink

/*
 * Stores numbered video and audio chunks in a file: a fixed header, the chunks and, once finished,
 * a trailer holding the index and metadata. Appending writes at dataEnd, indexes the chunk and
 * moves dataEnd on; finishing puts the trailer there and marks the header last. Loading takes the
 * index from the trailer, or walks the chunks when the trailer is absent or does not check out.
 * dataEnd, the index lists and the finished flag must stay in agreement throughout. Reading looks
 * a chunk up and hands back its place in the file, not its bytes.
 */
#include "mediafile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "lefields.h"

namespace mediaio {
namespace {

using lefields::get32;
using lefields::get64;
using lefields::put32;
using lefields::put64;

constexpr char kMagic[8] = {'O', 'X', 'M', 'E', 'D', 'I', 'A', '1'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kChunkMagic = 0x4B43584Fu;    // "OXCK"
constexpr uint32_t kTrailerMagic = 0x5254584Fu;  // "OXTR"
constexpr uint32_t kFlagFinished = 0x1;
constexpr uint32_t kFlagThreadedClose = 0x2;
constexpr uint32_t kTrailerEntrySize = 32;
constexpr uint32_t kMaxMetaText = 4096;

// Header fields.
constexpr uint32_t kHdrSize = 8, kHdrVersion = 12, kHdrFlags = 16, kHdrType = 20, kHdrTrailer = 24,
                   kHdrTrailerBytes = 32, kHdrDataEnd = 40, kHdrGeneral = 48, kHdrVideo = 56, kHdrCodec = 112,
                   kHdrAudio = 368, kHdrExtra = 416, kHdrTc = 672;

// Writes still to succeed before the scripted failure; negative when none is scripted.
std::atomic<int> g_failAfter{-1};

// A little-endian field cursor over a byte buffer.
struct Cursor {
  uint8_t* p;
  uint32_t at;
  void u32(uint32_t v) {
    memcpy(p + at, &v, 4);
    at += 4;
  }
  uint32_t r32() {
    uint32_t v;
    memcpy(&v, p + at, 4);
    at += 4;
    return v;
  }
};

// A failed fstat gives 0, which load() refuses as shorter than a header.
uint64_t fileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The cursor writes fields one after another, so their order here is the file format and
// decodeHeader() must read them in the same order. Unused bytes stay zero from the memset.
void encodeHeader(const MFFILE* f, uint8_t* h, uint32_t flags, uint64_t trailer, uint64_t trailerBytes) {
  memset(h, 0, kHeaderSize);
  memcpy(h, kMagic, sizeof(kMagic));
  put32(h, kHdrSize, kHeaderSize);
  put32(h, kHdrVersion, kVersion);
  put32(h, kHdrFlags, flags);
  put32(h, kHdrType, f->fileType);
  put64(h, kHdrTrailer, trailer);
  put64(h, kHdrTrailerBytes, trailerBytes);
  put64(h, kHdrDataEnd, f->dataEnd);
  put32(h, kHdrGeneral, f->general.scale);
  put32(h, kHdrGeneral + 4, f->general.rate);

  const QELVIDEO& v = f->storedVideo();
  // biSize counts the 40-byte base structure plus codec data: 56 means 16 bytes of codec data, and
  // decodeHeader() adds the 40 back.
  uint32_t codecBytes = v.bmi.biSize > 40 ? v.bmi.biSize - 40 : 0;
  if (codecBytes > QEL_CODEC_DATA_MAX) codecBytes = QEL_CODEC_DATA_MAX;
  Cursor c{h, kHdrVideo};
  c.u32(static_cast<uint32_t>(v.bmi.biWidth));
  c.u32(static_cast<uint32_t>(v.bmi.biHeight));
  c.u32(v.bmi.biBitCount);
  c.u32(v.bmi.biCompression);
  c.u32(v.bmi.biSizeImage);
  c.u32(codecBytes);
  c.u32(v.scale);
  c.u32(v.rate);
  c.u32(v.quality);
  c.u32(v.bitRate);
  c.u32(v.rowBytes);
  c.u32(v.tcWord);
  memcpy(h + kHdrCodec, v.codecData, codecBytes);

  const QELAUDIO& a = f->storedAudio();
  uint32_t extraBytes = a.wfx.cbSize > QEL_CODEC_DATA_MAX ? QEL_CODEC_DATA_MAX : a.wfx.cbSize;
  c.at = kHdrAudio;
  c.u32(a.wfx.wFormatTag);
  c.u32(a.wfx.nChannels);
  c.u32(a.wfx.nSamplesPerSec);
  c.u32(a.wfx.nAvgBytesPerSec);
  c.u32(a.wfx.nBlockAlign);
  c.u32(a.wfx.wBitsPerSample);
  c.u32(extraBytes);
  c.u32(a.fourcc);
  c.u32(a.scale);
  c.u32(a.rate);
  c.u32(a.halfRate);
  c.u32(f->audioMask);
  memcpy(h + kHdrExtra, a.extra, extraBytes);

  c.at = kHdrTc;
  c.u32(f->tc.ltcType);
  c.u32(f->tc.vitcType);
  c.u32(f->tc.fileTcType);
}

// Lengths read from the file are clamped before they are used for copying, so a damaged header
// cannot run past codecData or extra. Neither the flags nor dataEnd are taken here; load() reads
// those itself.
void decodeHeader(MFFILE* f, const uint8_t* h) {
  f->fileType = get32(h, kHdrType);
  f->general.scale = get32(h, kHdrGeneral);
  f->general.rate = get32(h, kHdrGeneral + 4);

  QELVIDEO& v = f->fileVideo;
  // The cast only satisfies Cursor's pointer type; r32() does not write through it.
  Cursor c{const_cast<uint8_t*>(h), kHdrVideo};
  v.bmi.biWidth = static_cast<int32_t>(c.r32());
  v.bmi.biHeight = static_cast<int32_t>(c.r32());
  v.bmi.biPlanes = 1;
  v.bmi.biBitCount = static_cast<uint16_t>(c.r32());
  v.bmi.biCompression = c.r32();
  v.bmi.biSizeImage = c.r32();
  uint32_t codecBytes = c.r32();
  if (codecBytes > QEL_CODEC_DATA_MAX) codecBytes = QEL_CODEC_DATA_MAX;
  v.bmi.biSize = 40 + codecBytes;
  memcpy(v.codecData, h + kHdrCodec, codecBytes);
  v.fourcc = v.bmi.biCompression;
  v.scale = c.r32();
  v.rate = c.r32();
  v.quality = c.r32();
  v.bitRate = c.r32();
  v.rowBytes = c.r32();
  v.tcWord = c.r32();
  v.sourceKind = QEL_KIND_VIDEO;

  QELAUDIO& a = f->fileAudio;
  c.at = kHdrAudio;
  a.wfx.wFormatTag = static_cast<uint16_t>(c.r32());
  a.wfx.nChannels = static_cast<uint16_t>(c.r32());
  a.wfx.nSamplesPerSec = c.r32();
  a.wfx.nAvgBytesPerSec = c.r32();
  a.wfx.nBlockAlign = static_cast<uint16_t>(c.r32());
  a.wfx.wBitsPerSample = static_cast<uint16_t>(c.r32());
  uint32_t extraBytes = c.r32();
  if (extraBytes > QEL_CODEC_DATA_MAX) extraBytes = QEL_CODEC_DATA_MAX;
  a.wfx.cbSize = static_cast<uint16_t>(extraBytes);
  a.fourcc = c.r32();
  a.scale = c.r32();
  a.rate = c.r32();
  a.halfRate = c.r32();
  a.sourceKind = QEL_KIND_AUDIO;
  f->audioMask = c.r32();
  memcpy(a.extra, h + kHdrExtra, extraBytes);

  c.at = kHdrTc;
  f->tc.ltcType = c.r32();
  f->tc.vitcType = c.r32();
  f->tc.fileTcType = c.r32();
}

bool writeHeader(MFFILE* f, uint32_t flags, uint64_t trailer, uint64_t trailerBytes) {
  std::vector<uint8_t> h(kHeaderSize);
  encodeHeader(f, h.data(), flags, trailer, trailerBytes);
  struct iovec part = {h.data(), h.size()};
  return writeAll(f->fd, &part, 1, 0);
}

// Adds a chunk to the index when its number continues its stream.
bool indexChunk(MFFILE* f, uint32_t kind, uint32_t mask, uint32_t number, const ChunkRef& ref) {
  if (kind == kKindVideo) {
    // A chunk's position in its list is its frame number, so a gap or a repeat is refused: with 5
    // frames indexed only number 5 is accepted.
    if (number != f->video.size()) return false;
    f->video.push_back(ref);
    return true;
  }
  if (kind != kKindAudio || mask == 0) return false;
  auto& list = f->audio[mask];
  if (number != list.size()) return false;
  list.push_back(ref);
  return true;
}

// Compares by subtracting from end rather than adding to the offset, so a huge dataBytes from a
// damaged file cannot wrap round and seem to fit. The offset and body tests must come first, as
// they keep the later subtractions from going below zero.
bool chunkFits(const ChunkRef& r, uint64_t end) {
  if (r.offset < kHeaderSize || (r.infoBytes != 0 && r.infoBytes != DFRAME_INFO_SIZE)) return false;
  uint64_t body = uint64_t(kChunkHeaderSize) + r.infoBytes;
  return r.offset <= end && body <= end - r.offset && r.dataBytes <= end - r.offset - body;
}

void clearIndex(MFFILE* f) {
  f->video.clear();
  f->audio.clear();
  f->meta.clear();
}

// The trailer must start exactly at the header's dataEnd and lie within the file; this is checked
// before its size is used to allocate. On failure the index may be partly filled, and load()
// clears it.
bool loadTrailer(MFFILE* f, uint64_t trailer, uint64_t bytes, uint64_t size) {
  if (trailer < kHeaderSize || trailer > size || bytes < 16 || bytes > size - trailer ||
      trailer != f->dataEnd)
    return false;
  std::vector<uint8_t> t(bytes);
  if (!readAll(f->fd, t.data(), t.size(), trailer)) return false;
  if (get32(t.data(), 0) != kTrailerMagic) return false;
  const uint64_t entries = get32(t.data(), 4);
  const uint64_t metaCount = get32(t.data(), 8);
  // Bounds the count before the loop reads entries: an 80-byte trailer has room for (80 - 16) / 32
  // = 2.
  if (entries > (bytes - 16) / kTrailerEntrySize) return false;
  uint64_t at = 16;
  for (uint64_t i = 0; i < entries; ++i, at += kTrailerEntrySize) {
    const uint8_t* e = t.data() + at;
    ChunkRef r{get64(e, 16), get32(e, 12), get64(e, 24)};
    if (!chunkFits(r, f->dataEnd) || !indexChunk(f, get32(e, 0), get32(e, 4), get32(e, 8), r)) return false;
  }
  for (uint64_t i = 0; i < metaCount; ++i) {
    // at never exceeds bytes, so these subtractions cannot wrap. Both the 12-byte item head and
    // its text are checked before being read.
    if (bytes - at < 12) return false;
    uint32_t id = get32(t.data(), at), value = get32(t.data(), at + 4), len = get32(t.data(), at + 8);
    at += 12;
    if (len > kMaxMetaText || len > bytes - at) return false;
    f->meta[id] = MetaItem{value, std::string(reinterpret_cast<const char*>(t.data() + at), len)};
    at += len;
  }
  return true;
}

// Walks the chunks from `at` up to the first that is incomplete or foreign.
void scanChunks(MFFILE* f, uint64_t size, uint64_t at = kHeaderSize) {
  uint8_t h[kChunkHeaderSize];
  // Callers start with at no greater than size, and chunkFits() keeps each step within size, so
  // the subtraction cannot wrap. A trailer ends the walk too, since its magic differs from a
  // chunk's.
  while (size - at >= kChunkHeaderSize) {
    if (!readAll(f->fd, h, sizeof(h), at) || get32(h, 0) != kChunkMagic) break;
    ChunkRef r{at, get32(h, 16), get64(h, 24)};
    if (!chunkFits(r, size) || !indexChunk(f, get32(h, 4), get32(h, 8), get32(h, 12), r)) break;
    at += kChunkHeaderSize + r.infoBytes + r.dataBytes;
  }
  // The end of the last whole chunk: a later rescan resumes here, and an append overwrites
  // whatever incomplete bytes follow.
  f->dataEnd = at;
}

}  // namespace

// True only when all n bytes arrived; reaching the end of the file early counts as failure. pread
// leaves the descriptor's own position alone.
bool readAll(int fd, void* buf, size_t n, uint64_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, static_cast<uint8_t*>(buf) + done, n - done, static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Writes the parts back to back from off, going on after short writes. It works on a copy of the
// list because the entries are advanced as bytes go out; empty parts are skipped.
bool writeAll(int fd, const struct iovec* parts, int count, uint64_t off) {
  std::vector<struct iovec> v(parts, parts + count);
  size_t i = 0;
  while (i < v.size()) {
    if (v[i].iov_len == 0) {
      ++i;
      continue;
    }
    ssize_t r = pwritev(fd, &v[i], static_cast<int>(v.size() - i), static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    off += static_cast<uint64_t>(r);
    size_t left = static_cast<size_t>(r);
    // Drops the parts that went out whole, then trims the one cut short. With parts of 32 and 100
    // bytes and 50 written, the first is dropped and the second continues 18 bytes in with 82
    // left.
    while (i < v.size() && left >= v[i].iov_len) {
      left -= v[i].iov_len;
      ++i;
    }
    if (left) {
      v[i].iov_base = static_cast<uint8_t*>(v[i].iov_base) + left;
      v[i].iov_len -= left;
    }
  }
  return true;
}

bool copyAll(int from, uint64_t fromOff, int to, uint64_t toOff, uint64_t bytes) {
  // Inside the kernel: the bytes never pass through this process's memory.
  bool copied = false;
  // Each call asks for at most 1 GiB, and the loop advances by what was really copied. Passing
  // offsets keeps both descriptors' positions unchanged.
  while (bytes > 0) {
    loff_t in = static_cast<loff_t>(fromOff), out = static_cast<loff_t>(toOff);
    const ssize_t r =
        copy_file_range(from, &in, to, &out, static_cast<size_t>(std::min<uint64_t>(bytes, 1u << 30)), 0);
    if (r < 0 && errno == EINTR) continue;
    // Only a refusal on the very first copy leads to the buffered path below; the same error after
    // some progress is reported as failure. A result of 0 means the source ended before bytes were
    // copied.
    if (r < 0 && !copied && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
      break;
    if (r <= 0) return false;
    copied = true;
    fromOff += static_cast<uint64_t>(r);
    toOff += static_cast<uint64_t>(r);
    bytes -= static_cast<uint64_t>(r);
  }
  // Files the kernel does not copy between go through a buffer of ours.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(bytes, 8u << 20)));
  // Does nothing when the kernel copied everything, as bytes is then 0 and the buffer empty.
  // Otherwise it moves up to 8 MiB at a time.
  while (bytes > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
    struct iovec part = {buffer.data(), n};
    if (!readAll(from, buffer.data(), n, fromOff) || !writeAll(to, &part, 1, toOff)) return false;
    fromOff += n;
    toOff += n;
    bytes -= n;
  }
  return true;
}

// Counts down once per call and fires once: set to 2, two calls return false, the third returns
// true, and the counter rests at -1. A failed exchange reloads n, so concurrent callers each take
// their own step.
bool scriptedWriteFailure() {
  int n = g_failAfter.load();
  while (n >= 0) {
    if (g_failAfter.compare_exchange_weak(n, n - 1)) return n == 0;
  }
  return false;
}

void setScriptedWriteFailure(int writes) {
  g_failAfter = writes;
}

int appendChunk(MFFILE* f, uint32_t kind, uint32_t mask, const uint8_t* info, const uint8_t* data,
                uint64_t bytes, int fromFd, uint64_t fromOffset) {
  // An earlier write failure sticks: later appends return it without touching the file.
  if (f->error) return f->error;
  if (f->finished) {
    // New frames overwrite the trailer: until the next finish the file reads by walking.
    if (!writeHeader(f, 0, 0, 0)) return f->error = MF_ERR_IO;
    f->finished = false;
    f->threadedCloseComplete = false;
  }
  // The next number is the length of the stream's list, which is what indexChunk() expects. Each
  // audio mask is numbered as a stream of its own.
  const uint32_t number = kind == kKindVideo ? static_cast<uint32_t>(f->video.size())
                                             : static_cast<uint32_t>(f->audio[mask].size());
  uint8_t h[kChunkHeaderSize] = {};
  put32(h, 0, kChunkMagic);
  put32(h, 4, kind);
  put32(h, 8, mask);
  put32(h, 12, number);
  put32(h, 16, info ? DFRAME_INFO_SIZE : 0);
  put64(h, 24, bytes);
  // With fromFd the data part is left empty, so only head and info are written here and copyAll()
  // then places the data right behind them.
  struct iovec parts[3] = {{h, sizeof(h)},
                           {const_cast<uint8_t*>(info), info ? DFRAME_INFO_SIZE : 0},
                           {const_cast<uint8_t*>(data), fromFd < 0 ? static_cast<size_t>(bytes) : 0}};
  const uint64_t at = f->dataEnd + kChunkHeaderSize + (info ? DFRAME_INFO_SIZE : 0);
  if (scriptedWriteFailure() || !writeAll(f->fd, parts, 3, f->dataEnd) ||
      (fromFd >= 0 && !copyAll(fromFd, fromOffset, f->fd, at, bytes)))
    return f->error = MF_ERR_IO;
  // Reached only after all bytes are written, so a failed append leaves dataEnd and the index
  // lists' entries as they were.
  ChunkRef ref{f->dataEnd, info ? DFRAME_INFO_SIZE : 0, bytes};
  indexChunk(f, kind, mask, number, ref);
  f->dataEnd += kChunkHeaderSize + ref.infoBytes + bytes;
  return MF_OK;
}

// Builds the trailer in memory: 16 bytes of head, 32 per chunk, then 12 plus the text length per
// metadata item. Three chunks and one item with 5 characters make 16 + 96 + 17 = 129 bytes.
// dataEnd does not move, so a later append overwrites the trailer.
int finish(MFFILE* f) {
  std::vector<uint8_t> t(16);
  uint32_t entries = 0;
  auto addEntry = [&](uint32_t kind, uint32_t mask, uint32_t number, const ChunkRef& r) {
    uint8_t e[kTrailerEntrySize] = {};
    put32(e, 0, kind);
    put32(e, 4, mask);
    put32(e, 8, number);
    put32(e, 12, r.infoBytes);
    put64(e, 16, r.offset);
    put64(e, 24, r.dataBytes);
    t.insert(t.end(), e, e + sizeof(e));
    ++entries;
  };
  for (size_t i = 0; i < f->video.size(); ++i) addEntry(kKindVideo, 1, static_cast<uint32_t>(i), f->video[i]);
  for (const auto& [mask, list] : f->audio)
    for (size_t i = 0; i < list.size(); ++i) addEntry(kKindAudio, mask, static_cast<uint32_t>(i), list[i]);
  for (const auto& [id, item] : f->meta) {
    uint8_t m[12];
    uint32_t len = static_cast<uint32_t>(item.text.size());
    put32(m, 0, id);
    put32(m, 4, item.value);
    put32(m, 8, len);
    t.insert(t.end(), m, m + sizeof(m));
    t.insert(t.end(), item.text.begin(), item.text.end());
  }
  // The head is filled in last because the entry count is known only now; t.data() is fetched
  // afresh since the inserts may have moved the buffer.
  put32(t.data(), 0, kTrailerMagic);
  put32(t.data(), 4, entries);
  put32(t.data(), 8, static_cast<uint32_t>(f->meta.size()));

  struct iovec part = {t.data(), t.size()};
  uint32_t flags = kFlagFinished | (f->threadedCloseComplete ? kFlagThreadedClose : 0);
  // The order matters: the trailer goes out first, the truncation removes older bytes beyond it,
  // and only then does the header point to it and say finished. If an earlier step fails, the
  // header is not updated.
  if (!writeAll(f->fd, &part, 1, f->dataEnd) ||
      ftruncate(f->fd, static_cast<off_t>(f->dataEnd + t.size())) != 0 ||
      !writeHeader(f, flags, f->dataEnd, t.size()))
    return MF_ERR_IO;
  f->finished = true;
  return MF_OK;
}

// Fails only when the header cannot be read or does not match; a trailer that is refused merely
// leads to a walk.
bool load(MFFILE* f) {
  const uint64_t size = fileSize(f->fd);
  if (size < kHeaderSize) return false;
  std::vector<uint8_t> h(kHeaderSize);
  if (!readAll(f->fd, h.data(), h.size(), 0) || memcmp(h.data(), kMagic, sizeof(kMagic)) != 0 ||
      get32(h.data(), kHdrSize) != kHeaderSize || get32(h.data(), kHdrVersion) != kVersion)
    return false;
  decodeHeader(f, h.data());
  const uint32_t flags = get32(h.data(), kHdrFlags);
  // loadTrailer() checks against this value, so it must be set first. The walk replaces it with
  // the end it finds.
  f->dataEnd = get64(h.data(), kHdrDataEnd);
  if ((flags & kFlagFinished) &&
      loadTrailer(f, get64(h.data(), kHdrTrailer), get64(h.data(), kHdrTrailerBytes), size)) {
    f->finished = true;
    f->threadedCloseComplete = (flags & kFlagThreadedClose) != 0;
  } else {
    // Removes what a refused trailer may have left behind; otherwise the walk's first chunk,
    // number 0, would not continue the lists. Metadata lives only in the trailer, so it is empty
    // after a walk.
    clearIndex(f);
    scanChunks(f, size);
  }
  f->fileVideo.frameCount = static_cast<uint32_t>(f->video.size());
  return true;
}

// Picks up chunks added to an unfinished file opened for reading, walking on from dataEnd instead
// of from the start. The result speaks of video only: new audio is indexed but returns false by
// itself.
bool rescan(MFFILE* f) {
  if (f->writable || f->finished) return false;
  const uint64_t size = fileSize(f->fd);
  const size_t before = f->video.size();
  if (size > f->dataEnd) scanChunks(f, size, f->dataEnd);
  f->fileVideo.frameCount = static_cast<uint32_t>(f->video.size());
  return f->video.size() != before;
}

// The descriptor handed out is the file's own, not a duplicate, so it is usable only while f keeps
// it open. info needs room for DFRAME_INFO_SIZE bytes and is zeroed when the chunk carries none.
bool chunkPlace(MFFILE* f, uint32_t frame, uint32_t channels, bool video, uint8_t* info, int* fd,
                uint64_t* offset, uint64_t* bytes) {
  const ChunkRef* c = findChunk(f, frame, channels, video);
  if (!c || f->fd < 0) return false;
  uint8_t head[kChunkHeaderSize];
  // The file may have changed under the index: the chunk must still be the one indexed.
  if (!readAll(f->fd, head, sizeof(head), c->offset) || get32(head, 0) != kChunkMagic ||
      get64(head, 24) != c->dataBytes)
    return false;
  if (c->infoBytes) {
    if (!readAll(f->fd, info, DFRAME_INFO_SIZE, c->offset + kChunkHeaderSize)) return false;
  } else {
    memset(info, 0, DFRAME_INFO_SIZE);
  }
  *fd = f->fd;
  *offset = c->offset + kChunkHeaderSize + c->infoBytes;
  *bytes = c->dataBytes;
  return true;
}

// Audio is found by the exact mask it was stored under: a stream written with mask 3 is not found
// by asking for 1. The pointer leads into the index vector, so appending, rescanning or clearing
// may invalidate it.
const ChunkRef* findChunk(const MFFILE* f, uint32_t frame, uint32_t channels, bool video) {
  if (video) return frame < f->video.size() ? &f->video[frame] : nullptr;
  auto it = f->audio.find(channels);
  if (it == f->audio.end() || frame >= it->second.size()) return nullptr;
  return &it->second[frame];
}

}  // namespace mediaio

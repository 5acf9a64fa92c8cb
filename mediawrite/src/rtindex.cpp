/*
 * Stores per-frame records of a growing recording in an index file and finds them again by frame
 * and channel. A writer holds the header, the channel descriptors and two blocks in memory:
 * entries enter the current block, and a full block is written and kept as the previous one, so
 * that late entries of slower channels still find their place. Lookups use a third block, filled
 * from the file alone. Channels have to be added before the first entry, because their number
 * fixes where the blocks lie. Closing writes pending blocks first, then the header with the
 * writing flag cleared.
 */
#include "rtindex.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

#include "errlog.h"
#include "lefields.h"
#include "mediawrite_testing.h"
#include "timecode.h"
#include "utf16.h"
#include "ymalloc.h"
#include "ymcfg.h"
#include "ymos.h"

// Several values go to the file as raw memory (the format structures, value16, the time code
// word), so a big-endian host would store them with their bytes swapped.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the index file is little-endian");

namespace {

using lefields::get32;
using lefields::get64;
using lefields::put32;
using lefields::put64;

// Header fields.
constexpr uint32_t kHdrContact = 16;
constexpr uint32_t kHdrContactSize = 56;
constexpr uint32_t kHdrUuid = 472;
constexpr uint32_t kHdrVersion = 488;
constexpr uint32_t kHdrBlockSize = 492;
constexpr uint32_t kHdrChannels = 496;
constexpr uint32_t kHdrWriting = 500;
// Not a plain count: addIndex stores channels x frame + 1 here. Frame 9 of a file with 4 channels
// gives 37, which rtIndexGetHeaderInfo turns back into 37 / 4 + 1 = 10 frames.
constexpr uint32_t kHdrEntries = 504;

// Descriptor fields.
constexpr uint32_t kDscName = 0;
constexpr uint32_t kDscNameSize = 24;
constexpr uint32_t kDscKind = 24;
// Counts the entries stored on this channel, and doubles as the next frame number when a caller
// passes 0xFFFFFFFF as frame.
constexpr uint32_t kDscEntries = 28;
constexpr uint32_t kDscFormat = 32;
constexpr uint32_t kDscFormatSize = 40;
constexpr uint32_t kDscScale = 72;
constexpr uint32_t kDscRate = 76;
// 1876 UTF-16 units take 3752 bytes, so the name ends at 80 + 3752 = 3832, exactly where the
// channel word begins. A longer name would overwrite it.
constexpr uint32_t kDscWideName = 80;
constexpr uint32_t kDscChannelWord = 3832;
constexpr uint32_t kDscReservedLength = 3836;
// The 256 reserved bytes end at 3840 + 256 = 4096, the end of the descriptor.
constexpr uint32_t kDscReserved = 3840;

// Entry fields.
constexpr uint32_t kEntPosition = 0;
constexpr uint32_t kEntBytes = 8;
constexpr uint32_t kEntLtc = 16;
constexpr uint32_t kEntLtcUb = 20;
constexpr uint32_t kEntFlags = 24;
constexpr uint32_t kEntSequence = 28;
constexpr uint32_t kEntWordB = 32;
constexpr uint32_t kEntWordA = 36;
constexpr uint32_t kEntVitcUb = 40;
constexpr uint32_t kEntVitc = 44;
constexpr uint32_t kEntValue16 = 48;
// Follows the 2-byte value at 48 directly and is therefore not aligned; access it through get64
// and put64, not through a pointer cast. Bytes 58 to 63 of an entry stay zero.
constexpr uint32_t kEntValue64 = 50;

constexpr char kSignature34[16] = {'R', 'T', 'I', 'n', 'd', 'e', 'x', '-',
                                   'v', '3', '.', '4', ' ', ' ', ' ', 0};
constexpr char kSignature30[16] = {'R', 'T', 'I', 'n', 'd', 'e', 'x', '-',
                                   'v', '3', '.', '0', ' ', ' ', ' ', 0};
constexpr char kContact[] = "Orlivex real-time index, written by libymmediawrite.    ";
static_assert(sizeof(kContact) - 1 == kHdrContactSize, "contact text fills its 56 bytes");

constexpr uint32_t kNone = 0xFFFFFFFFu;
// New files carry 0x03000500, so the fallback to version 3.0 in addIndex concerns only existing
// files that were opened for more entries.
constexpr uint32_t kVersion34Old = 0x03000400u;

std::atomic<int> g_throwInAdd{0};


// One block of entries held in memory.
struct Block {
  // The block covers the entry numbers from first up to, but not including, end. Both count only
  // while set is true; changed means buf holds entries that the file may not have yet.
  uint64_t first = 0;  // entry number of slot 0
  uint64_t end = 0;    // first + entries per block
  bool set = false;
  bool changed = false;
  uint8_t* buf = nullptr;
};

}  // namespace

// State behind one handle. For a writer the header and descriptors in memory are the current ones
// and the file lags behind. cur and prev serve writing, read serves lookups, and the three never
// share a buffer.
struct RTINDEX {
  uint8_t header[RTINDEX_HEADER_SIZE] = {};
  uint8_t* desc[RTINDEX_MAX_CHANNELS] = {};
  // desc[0] to desc[loaded - 1] are valid and the rest null, so a loop over the channel count must
  // also stop at this value.
  uint32_t loaded = 0;  // descriptors held
  int fd = -1;
  int segments[RTINDEX_MAX_CHANNELS];
  bool forWrite = false;
  bool noHeaderRewrite = false;
  // False only for a new file until its first entry. addIndex then writes the header and
  // descriptors, which on a file that cannot seek is their first and only trip to the file.
  bool headerWritten = false;
  bool canSeek = true;
  uint64_t streamPos = 0;  // next byte of a file that cannot seek
  uint32_t perBlock = 64;
  uint32_t blockBytes = 4096;
  // Counted in entries, not in blocks or frames; 0 turns the periodic flushing and header
  // rewriting off.
  uint64_t flushInterval = 0;
  uint32_t lastTc = kNone;
  Block cur, prev, read;

  RTINDEX() {
    for (int& s : segments) s = -1;
  }
};

namespace {

uint32_t channelCount(const RTINDEX* h) {
  return get32(h->header, kHdrChannels);
}

uint64_t blockOffset(const RTINDEX* h, uint64_t firstEntry) {
  // With 2 channels and 64 entries per block, entry 128 begins block 2: 512 + 2 x 4096 + 2 x 4096
  // = 16896. The channel count is part of the sum, so changing it would move every block.
  uint64_t k = firstEntry / h->perBlock;
  return RTINDEX_HEADER_SIZE + uint64_t(channelCount(h)) * RTINDEX_DESCRIPTOR_SIZE + k * h->blockBytes;
}

// Reads up to n bytes at off: the count read, or -1 on failure.
long readAt(int fd, uint64_t off, uint8_t* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, buf + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file is not an error here: the caller gets the shorter count and decides what it
    // means.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

// Writes n bytes at off. A file that cannot seek takes only the next byte in order.
// 0, -3 when the position cannot be set, -5 when the write fails or is short.
int writeAt(RTINDEX* h, uint64_t off, const uint8_t* buf, size_t n) {
  if (!h->canSeek && off != h->streamPos) return RTINDEX_ERR_SEEK;
  size_t done = 0;
  while (done < n) {
    ssize_t r = h->canSeek ? pwrite(h->fd, buf + done, n - done, static_cast<off_t>(off + done))
                           : write(h->fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure too, otherwise the loop could spin forever.
    // The bytes that did go out still advance streamPos, as a stream cannot take them back.
    if (r <= 0) {
      if (!h->canSeek) h->streamPos += done;
      return RTINDEX_ERR_IO;
    }
    done += static_cast<size_t>(r);
  }
  if (!h->canSeek) h->streamPos += done;
  return RTINDEX_OK;
}

int writeHeaderOnly(RTINDEX* h) {
  return writeAt(h, 0, h->header, RTINDEX_HEADER_SIZE);
}

// Header, then every descriptor, then the file buffers flushed.
int writeHeaderAndDescriptors(RTINDEX* h) {
  int r = writeHeaderOnly(h);
  uint32_t n = channelCount(h);
  // The first failing write ends the loop, and its code is answered without the flush.
  for (uint32_t i = 0; r == RTINDEX_OK && i < n && i < h->loaded; ++i)
    r = writeAt(h, RTINDEX_HEADER_SIZE + uint64_t(i) * RTINDEX_DESCRIPTOR_SIZE, h->desc[i],
                RTINDEX_DESCRIPTOR_SIZE);
  if (r == RTINDEX_OK) fsync(h->fd);
  return r;
}

bool writeBlock(RTINDEX* h, const Block& b) {
  // Leaves b.changed as it is. Callers clear it through shiftBlocks or loadBlock, so a block still
  // marked gets written again when the file is closed.
  return writeAt(h, blockOffset(h, b.first), b.buf, h->blockBytes) == RTINDEX_OK;
}

// Loads the block that starts at entry `first` from the file; what the file lacks
// reads as zero. false when the read fails.
bool loadBlock(RTINDEX* h, Block& b, uint64_t first) {
  // Cleared before the read, because a short read fills only the front of the buffer and old
  // entries would otherwise remain behind it.
  memset(b.buf, 0, h->blockBytes);
  b.first = first;
  b.end = first + h->perBlock;
  b.set = true;
  b.changed = false;
  return readAt(h->fd, blockOffset(h, first), b.buf, h->blockBytes) >= 0;
}

uint8_t* allocBlock(const RTINDEX* h) {
  auto* p = static_cast<uint8_t*>(YMAlloc(h->blockBytes));
  if (p) memset(p, 0, h->blockBytes);
  return p;
}

// Frees everything and writes nothing, which suits an open that failed halfway. Pending entries
// are lost unless rtIndexCloseFile has written them before.
void releaseHandle(RTINDEX* h) {
  if (h->fd >= 0) close(h->fd);
  for (int& s : h->segments) {
    if (s >= 0) close(s);
    s = -1;
  }
  for (uint8_t*& d : h->desc) {
    YMFree(d);
    d = nullptr;
  }
  YMFree(h->cur.buf);
  YMFree(h->prev.buf);
  YMFree(h->read.buf);
  delete h;
}

uint64_t readFlushInterval() {
  uint32_t v = 8;
  // The last argument selects reading (0) or writing (1). When the setting cannot be read, the
  // default 8 is restored, stored and saved, so merely opening an index can change the
  // configuration.
  if (ymCFGValueDword(-1, "Calnexa\\Advanced", "RTINFlushFrequency", &v, 0) != 0) {
    v = 8;
    ymCFGValueDword(-1, "Calnexa\\Advanced", "RTINFlushFrequency", &v, 1);
    ymCFGSave(-1, 0, 0);
  }
  if (v == 0 || v == kNone) return 0;
  // The setting counts units of 64 entries: the default 8 gives 512. That unit stays 64 with small
  // blocks, where 512 entries are 64 blocks instead of 8.
  return uint64_t(v) * 64;
}

bool isSeekable(int fd) {
  // A pipe or socket has no file position, so lseek fails on it.
  return lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(-1);
}

// Entries per block of a file, from its header; 0 when the block size is larger than a
// reader accepts.
uint32_t entriesPerBlock(uint32_t blockSize, uint32_t version, uint32_t* blockBytes) {
  if (blockSize > RTINDEX_MAX_BLOCK_SIZE) return 0;
  if (blockSize >= 512) {
    *blockBytes = blockSize;
    // The division drops a remainder: the largest accepted size, 16447 = 256 x 64 + 63, gives 256
    // entries, while blockBytes keeps the full size as the distance between blocks.
    return blockSize / RTINDEX_ENTRY_SIZE;
  }
  // A size below 512 is not used as a size; the version decides instead, with 16, 8 or 64 entries
  // per block.
  uint32_t e = version <= 0x01000000u ? 16 : version <= 0x01000100u ? 8 : 64;
  *blockBytes = e * RTINDEX_ENTRY_SIZE;
  return e;
}

bool loadDescriptors(RTINDEX* h, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) {
    auto* d = static_cast<uint8_t*>(YMAlloc(RTINDEX_DESCRIPTOR_SIZE));
    if (!d) return false;
    long r = readAt(h->fd, RTINDEX_HEADER_SIZE + uint64_t(i) * RTINDEX_DESCRIPTOR_SIZE, d,
                    RTINDEX_DESCRIPTOR_SIZE);
    if (r != long(RTINDEX_DESCRIPTOR_SIZE)) {
      YMFree(d);
      return false;
    }
    h->desc[i] = d;
    // Raised after each descriptor, so a failure halfway leaves a valid front part that
    // releaseHandle can free.
    h->loaded = i + 1;
  }
  return true;
}

// Reads the header and descriptors of an existing file and loads its write block.
bool openExisting(RTINDEX* h) {
  h->canSeek = isSeekable(h->fd);
  if (readAt(h->fd, 0, h->header, RTINDEX_HEADER_SIZE) != long(RTINDEX_HEADER_SIZE)) return false;
  uint32_t channels = channelCount(h);
  // Without channels there are no descriptors and no entry can be located, so a file whose first
  // channel has not been added yet cannot be opened.
  if (channels == 0) return false;
  h->perBlock =
      entriesPerBlock(get32(h->header, kHdrBlockSize), get32(h->header, kHdrVersion), &h->blockBytes);
  if (h->perBlock == 0) return false;
  if (channels > RTINDEX_MAX_CHANNELS) {
    channels = RTINDEX_MAX_CHANNELS;
    put32(h->header, kHdrChannels, channels);
  }
  if (!loadDescriptors(h, 0, channels)) return false;
  h->cur.buf = allocBlock(h);
  if (!h->cur.buf) return false;
  // The block that holds the first channel's last entry; block 0 for a file without one.
  uint64_t n = get32(h->desc[0], kDscEntries);
  // With 100 entries on 2 channels the last one of channel 0 is number 99 x 2 = 198. As 198 % 64 =
  // 6, the block loaded begins at 192, and writing continues behind what it already holds.
  uint64_t last = n ? (n - 1) * channels : 0;
  loadBlock(h, h->cur, last - last % h->perBlock);
  h->headerWritten = true;
  return true;
}

bool createNew(RTINDEX* h, const char* path, const uint8_t* uuid) {
  // O_TRUNC empties a file that already exists under this path.
  h->fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (h->fd < 0) return false;
  h->forWrite = true;
  memcpy(h->header, kSignature34, sizeof(kSignature34));
  memcpy(h->header + kHdrContact, kContact, kHdrContactSize);
  if (uuid) memcpy(h->header + kHdrUuid, uuid, 16);
  put32(h->header, kHdrVersion, RTINDEX_VERSION);
  h->blockBytes = h->perBlock * RTINDEX_ENTRY_SIZE;
  put32(h->header, kHdrBlockSize, h->blockBytes);
  put32(h->header, kHdrChannels, 0);
  put32(h->header, kHdrWriting, 1);
  h->canSeek = isSeekable(h->fd);
  // Nothing is sent to a stream yet: the header holds the channel count and cannot be corrected
  // later, so it waits for the first entry. Periodic rewriting is off for the same reason.
  if (!h->canSeek) {
    h->noHeaderRewrite = true;
    return true;
  }
  return writeHeaderAndDescriptors(h) == RTINDEX_OK;
}

bool anyEntries(const RTINDEX* h) {
  // Three places are asked because they fill at different times: the header value follows only
  // channel 0 and video, the descriptors count per channel, and a block may hold entries not yet
  // written.
  if (get32(h->header, kHdrEntries)) return true;
  for (uint32_t i = 0; i < h->loaded && i < channelCount(h); ++i)
    if (get32(h->desc[i], kDscEntries)) return true;
  return h->cur.changed || h->prev.changed;
}

// Adds a descriptor; answers the new channel number or an error.
int32_t addChannel(RTINDEX* h, uint32_t kind, const char* label, const uint8_t* format, uint32_t formatBytes,
                   uint32_t scale, uint32_t rate, const char* name, uint32_t channelWord) {
  uint32_t number = channelCount(h);
  // A channel added once entries exist would move every block of the file.
  if (number >= RTINDEX_MAX_CHANNELS || anyEntries(h)) return RTINDEX_ERR_HANDLE;
  // A descriptor already held for this number is reused and cleared instead of allocated again.
  if (number >= h->loaded) {
    auto* d = static_cast<uint8_t*>(YMAlloc(RTINDEX_DESCRIPTOR_SIZE));
    if (!d) return RTINDEX_ERR_HANDLE;
    h->desc[number] = d;
    h->loaded = number + 1;
  }
  uint8_t* d = h->desc[number];
  memset(d, 0, RTINDEX_DESCRIPTOR_SIZE);
  // label is a format string with one %02d for the channel number, so channel 3 becomes for
  // example RTIndex-Audio-03. It has to fit in 24 bytes with its terminator.
  snprintf(reinterpret_cast<char*>(d + kDscName), kDscNameSize, label, number);
  put32(d, kDscKind, kind);
  if (format) memcpy(d + kDscFormat, format, formatBytes);
  put32(d, kDscScale, scale);
  put32(d, kDscRate, rate);
  uint16_t wide[RTINDEX_NAME_UNITS];
  // Only the converted units are copied; the memset above supplies the terminator of a shorter
  // name. A name that fills all 1876 units has none.
  size_t units = ymmw::utf8ToUtf16(name, wide, RTINDEX_NAME_UNITS);
  memcpy(d + kDscWideName, wide, units * 2);
  put32(d, kDscChannelWord, channelWord);
  put32(h->header, kHdrChannels, number + 1);
  if (h->canSeek) {
    int r = writeHeaderAndDescriptors(h);
    if (r != RTINDEX_OK) return r;
  }
  return static_cast<int32_t>(number);
}

// The n-th channel of a kind: its index, or -9.
int32_t findChannel(const RTINDEX* h, uint32_t kind, uint32_t n, uint32_t* scale, uint32_t* rate,
                    uint16_t* name, uint32_t* channelWord) {
  uint32_t count = channelCount(h);
  for (uint32_t i = 0; i < count && i < h->loaded; ++i) {
    const uint8_t* d = h->desc[i];
    if (get32(d, kDscKind) != kind) continue;
    // n counts down over channels of the wanted kind. With video, audio, audio and n = 1 for
    // audio, index 1 lowers n to 0 and index 2 is answered.
    if (n-- != 0) continue;
    if (scale) *scale = get32(d, kDscScale);
    if (rate) *rate = get32(d, kDscRate);
    // Copies all 1876 units (3752 bytes) however short the name is, so the caller's buffer needs
    // that much room.
    if (name) memcpy(name, d + kDscWideName, RTINDEX_NAME_UNITS * 2);
    if (channelWord) *channelWord = get32(d, kDscChannelWord);
    return static_cast<int32_t>(i);
  }
  return RTINDEX_ERR_NO_CHANNEL;
}

void storeEntry(uint8_t* buf, uint32_t slot, uint64_t position, uint64_t bytes, uint32_t ltc, uint32_t ltcUb,
                uint32_t flags, uint32_t sequence, uint32_t wordA, uint32_t wordB, uint32_t vitc,
                uint32_t vitcUb, int16_t value16, uint64_t value64) {
  uint8_t* e = buf + size_t(slot) * RTINDEX_ENTRY_SIZE;
  // Clears what an earlier entry left in the slot, including the bytes that no field covers.
  memset(e, 0, RTINDEX_ENTRY_SIZE);
  put64(e, kEntPosition, position);
  put64(e, kEntBytes, bytes);
  put32(e, kEntLtc, ltc);
  put32(e, kEntLtcUb, ltcUb);
  put32(e, kEntFlags, flags);
  put32(e, kEntSequence, sequence);
  put32(e, kEntWordB, wordB);
  put32(e, kEntWordA, wordA);
  put32(e, kEntVitcUb, vitcUb);
  put32(e, kEntVitc, vitc);
  memcpy(e + kEntValue16, &value16, 2);
  put64(e, kEntValue64, value64);
}

// Makes the current block the previous one and clears the current one.
void shiftBlocks(RTINDEX* h) {
  // Needs both buffers allocated and both blocks already written, because prev.changed is reset
  // without a look at it. The entry range of cur stays the same; the caller has to move first and
  // end on.
  memcpy(h->prev.buf, h->cur.buf, h->blockBytes);
  h->prev.first = h->cur.first;
  h->prev.end = h->cur.end;
  h->prev.set = true;
  h->prev.changed = false;
  memset(h->cur.buf, 0, h->blockBytes);
  h->cur.changed = false;
}

bool atInterval(const RTINDEX* h, uint64_t entry) {
  // The test for 0 comes first, since it also keeps the modulo from dividing by zero.
  return h->flushInterval && entry % h->flushInterval == 0;
}

int32_t addIndex(RTINDEX* h, uint32_t channel, uint32_t frame, uint64_t position, uint64_t bytes,
                 uint32_t ltc, uint32_t ltcUb, uint32_t flags, uint32_t wordA, uint32_t wordB, uint32_t vitc,
                 uint32_t vitcUb, int16_t value16, uint64_t value64) {
  const uint32_t channels = channelCount(h);
  if (channel >= channels || channel >= h->loaded) return RTINDEX_ERR_CHANNEL;
  // Has to happen before any block is written: on a stream the bytes must go out in file order,
  // header and descriptors first.
  if (!h->headerWritten) {
    writeHeaderAndDescriptors(h);
    h->headerWritten = true;
  }
  if (g_throwInAdd.exchange(0)) throw std::runtime_error("scripted failure");
  uint8_t* d = h->desc[channel];
  const uint32_t kind = get32(d, kDscKind);
  if (frame == kNone) frame = get32(d, kDscEntries);

  // Here ltc is a starting frame count, not a time code. With a start of 90000, frame 10 gets the
  // time code of frame 90010. The flag is removed afterwards, so the stored entry reads as an
  // ordinary time code.
  if (kind != RTINDEX_KIND_AUDIO && (flags & RTINDEX_FLAG_START_TC) && ltc != kNone) {
    uint32_t start = ltc;
    uint8_t word[4] = {};
    tc2String(frame + start, (flags & 0xFF) | 0x3200, word);
    memcpy(&ltc, word, 4);
    flags &= ~RTINDEX_FLAG_START_TC;
    // Compares with the saved start, as ltc has just been replaced. A VITC given as the same start
    // thus follows the LTC.
    if (vitc == start) vitc = ltc;
  }
  // The order matters: LTC falls back to the frame number first, then VITC to the resulting LTC.
  // With neither given, frame 7 stores 7 in both.
  if (ltc == kNone) ltc = frame;
  if (vitc == kNone) vitc = ltc;

  if (!h->cur.buf && !(h->cur.buf = allocBlock(h))) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(rtIndex): %s\n\r", "Unable to allocate block");
    return RTINDEX_ERR_HANDLE;
  }
  if (!h->prev.buf && !(h->prev.buf = allocBlock(h))) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(rtIndex): %s\n\r", "Unable to allocate block 1");
    return RTINDEX_ERR_HANDLE;
  }

  const uint64_t E = h->perBlock;
  // Entries of one frame lie side by side: frame 30, channel 1 of 3 channels is entry 30 x 3 + 1 =
  // 91, which is slot 27 of the block from 64 to 127. The product is taken in 64 bits so that high
  // frame numbers do not wrap.
  const uint64_t m = uint64_t(frame) * channels + channel;
  const uint32_t slot = static_cast<uint32_t>(m % E);
  Block& cur = h->cur;
  Block& prev = h->prev;
  // The first entry may belong to any frame, so the block starts where that entry falls and not
  // necessarily at 0.
  if (!cur.set) {
    cur.first = m - slot;
    cur.end = cur.first + E;
    cur.set = true;
  }

  // A channel that lags behind may still deliver entries for the block written last. They are put
  // into its copy in memory, which is written again together with a later block or on closing.
  if (prev.set && m >= prev.first && m < prev.end) {
    storeEntry(prev.buf, slot, position, bytes, ltc, ltcUb, flags,
               static_cast<uint32_t>(prev.first + slot / channels), wordA, wordB, vitc, vitcUb, value16,
               value64);
    prev.changed = true;
    put32(d, kDscEntries, get32(d, kDscEntries) + 1);
    return RTINDEX_OK;
  }

  // Reached when an entry passes the end of a block whose last slot was never filled, for instance
  // after a skipped frame. Otherwise the filled last slot has moved the blocks on already.
  if (get32(h->header, kHdrEntries) != 0 && m >= cur.end && cur.changed) {
    if (!writeBlock(h, cur)) return RTINDEX_ERR_BLOCK;
    if (atInterval(h, cur.end)) fsync(h->fd);
    if (prev.changed) {
      if (!writeBlock(h, prev)) return RTINDEX_ERR_BLOCK;
      if (atInterval(h, cur.end)) fsync(h->fd);
    }
    shiftBlocks(h);
    // Moves on by one block only. If the entry lies further ahead, the range check below notices
    // and loads the right block.
    cur.first += E;
    cur.end += E;
    if (atInterval(h, cur.end) && !h->noHeaderRewrite) writeHeaderOnly(h);
  }

  if (m < cur.first || m >= cur.end) {
    // The entry lies outside both blocks: continue in its own block, as far as the file
    // already holds it.
    if (cur.changed && !writeBlock(h, cur)) return RTINDEX_ERR_BLOCK;
    // Starts from what the file holds, so storing one entry does not wipe out its neighbours in
    // the same block.
    if (!loadBlock(h, cur, m - slot)) return RTINDEX_ERR_IO;
  }

  storeEntry(cur.buf, slot, position, bytes, ltc, ltcUb, flags,
             static_cast<uint32_t>(cur.first + slot / channels), wordA, wordB, vitc, vitcUb, value16,
             value64);
  put32(d, kDscEntries, get32(d, kDscEntries) + 1);
  cur.changed = true;

  // Other channels leave the header value and the last time code alone; lastTc would otherwise mix
  // the time codes of several channels.
  if (channel == 0 || kind == RTINDEX_KIND_VIDEO) {
    put32(h->header, kHdrEntries, channels * frame + 1);
    uint32_t word = ltc;
    uint32_t tc = 0;
    tc2Frame(&word, (flags & 0xFF) | 0x3200, &tc);
    if (h->lastTc != kNone) {
      int64_t diff = int64_t(tc) - int64_t(h->lastTc);
      // A jump of more than 1000 frames between two such entries marks a file of version
      // 0x03000400 as version 3.0. Only the header in memory changes here; the file follows with
      // the next header write.
      if ((diff > 1000 || diff < -1000) && get32(h->header, kHdrVersion) == kVersion34Old) {
        put32(h->header, kHdrVersion, RTINDEX_VERSION_30);
        memcpy(h->header, kSignature30, sizeof(kSignature30));
        ErrOut("Rtindex reverted to version 3.0 Timecode discrepency found");
      }
    }
    h->lastTc = tc;
  }

  // A full block is written at once, which lets readers see it while the recording goes on.
  if (slot == E - 1) {
    if (!writeBlock(h, cur)) return RTINDEX_ERR_BLOCK;
    if (prev.changed && !writeBlock(h, prev)) return RTINDEX_ERR_BLOCK;
    shiftBlocks(h);
    cur.first = m + 1;
    cur.end = cur.first + E;
    // Rewrites the header alone. The entry counts in the file's descriptors stay behind until both
    // are written together, at the latest on a normal close.
    if (atInterval(h, cur.end) && !h->noHeaderRewrite) return writeHeaderOnly(h);
  }
  return RTINDEX_OK;
}

// Reads the LTC of an entry as a frame count.
bool readTimecode(RTINDEX* h, uint32_t channel, int64_t entry, uint32_t* tc) {
  // The range check runs on 64 bits: a negative number or 0xFFFFFFFF and above would turn into a
  // different frame once narrowed to 32 bits.
  if (entry < 0 || entry > int64_t(0xFFFFFFFEu)) return false;
  uint32_t ltc = 0, flags = 0;
  if (rtIndexFindIndex(h, channel, static_cast<uint32_t>(entry), nullptr, nullptr, &ltc, nullptr, &flags,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != RTINDEX_OK)
    return false;
  tc2Frame(&ltc, (flags & 0xFF) | 0x1200, tc);
  return true;
}

}  // namespace

void rtIndexTestThrowInNextAdd() {
  g_throwInAdd = 1;
}

HRTINDEX rtIndexCreateFile(const char* path, uint32_t flags, const uint8_t* uuid) {
  if (!path || !*path) return nullptr;
  auto* h = new (std::nothrow) RTINDEX;
  if (!h) return nullptr;
  // Applies to a new file; openExisting replaces it with the value derived from the file's header.
  h->perBlock = (flags & RTINDEX_SMALL_BLOCKS) ? 8 : 64;
  h->flushInterval = readFlushInterval();
  h->noHeaderRewrite = (flags & RTINDEX_NO_HEADER_REWRITE) != 0;
  const bool write = (flags & RTINDEX_WRITE) != 0;

  if (flags & RTINDEX_OPEN_EXISTING) {
    if (!ymOSFileExists(path) && !write) {
      releaseHandle(h);
      return nullptr;
    }
    h->fd = open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    h->forWrite = write && h->fd >= 0;
    // A file without write permission is opened for reading after all. forWrite stays false, so
    // closing such a handle writes nothing.
    if (h->fd < 0 && errno == EACCES) h->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (h->fd >= 0) {
      if (!openExisting(h)) {
        releaseHandle(h);
        return nullptr;
      }
      return h;
    }
    // With the write bit set a failed open is not final: control goes on to createNew, so both
    // flags together mean open or create.
    if (!write) {
      int err = errno;
      ErrOut("Unable to open rtin header for reader - <%s>, Last Error = 0x%08X (%d)", path, err, err);
      releaseHandle(h);
      return nullptr;
    }
  } else if (!write) {
    releaseHandle(h);
    return nullptr;
  }

  if (!createNew(h, path, uuid)) {
    releaseHandle(h);
    return nullptr;
  }
  return h;
}

int32_t rtIndexCloseFile(HRTINDEX h) {
  if (!h) return RTINDEX_ERR_HANDLE;
  int32_t result = RTINDEX_OK;
  if (h->forWrite && h->fd >= 0) {
    // Entries first, then the header that tells a reader the writer has finished.
    if (h->cur.set && h->cur.changed && !writeBlock(h, h->cur)) result = RTINDEX_ERR_BLOCK;
    if (h->prev.set && h->prev.changed && !writeBlock(h, h->prev)) result = RTINDEX_ERR_BLOCK;
    // Cleared after the blocks have gone out, so a reader that sees 0 finds the entries in place.
    // On a file that cannot seek the change stays in memory.
    put32(h->header, kHdrWriting, 0);
    if (h->canSeek) {
      int r = writeHeaderAndDescriptors(h);
      // Keeps the first failure: a lost block is answered as -4 even if the header write fails
      // too.
      if (r != RTINDEX_OK && result == RTINDEX_OK) result = r;
    }
  }
  releaseHandle(h);
  return result;
}

int32_t rtIndexGetHeaderInfo(HRTINDEX h, uint32_t* version, uint32_t* blockSize, uint32_t* channels,
                             uint32_t* writing, uint32_t* frames, uint8_t* uuid) {
  if (!h) return RTINDEX_ERR_HANDLE;
  // A call that asks for the uuid alone is refused as well, because uuid is not part of this test.
  if (!version && !blockSize && !channels && !writing && !frames) return RTINDEX_ERR_NO_OUTPUT;
  // A writer's own header is ahead of the file's (which is rewritten only now and then);
  // a reader takes the file's as it stands.
  if (!h->forWrite) {
    uint8_t fresh[RTINDEX_HEADER_SIZE];
    if (readAt(h->fd, 0, fresh, sizeof(fresh)) != long(sizeof(fresh))) {
      rtIndexCloseFile(h);
      return RTINDEX_ERR_IO;
    }
    // The caches stay sized as opened; the channel count never exceeds the descriptors held.
    const uint32_t oldChannels = channelCount(h);
    memcpy(h->header, fresh, sizeof(fresh));
    put32(h->header, kHdrBlockSize, h->blockBytes);
    uint32_t count = get32(h->header, kHdrChannels);
    if (count > RTINDEX_MAX_CHANNELS) count = RTINDEX_MAX_CHANNELS;
    if (count > h->loaded && !loadDescriptors(h, h->loaded, count)) count = h->loaded;
    put32(h->header, kHdrChannels, count);
    // The channel count shifts the block offsets and the entry numbers, so a block cached under
    // the old count would answer wrong entries.
    if (count != oldChannels) h->read.set = false;
  }
  const uint32_t n = channelCount(h);

  const uint32_t v = get32(h->header, kHdrVersion);
  const uint32_t entries = get32(h->header, kHdrEntries);
  if (version) *version = v;
  if (blockSize) *blockSize = h->blockBytes;
  if (channels) *channels = n;
  if (writing) *writing = get32(h->header, kHdrWriting);
  // Up to 0x030004FF, or with a single channel, the stored value is answered as it is. Otherwise
  // it is channels x frame + 1: with 2 channels and last frame 49, 99 / 2 + 1 = 50 frames.
  if (frames) *frames = (v <= 0x030004FFu || n < 2) ? entries : entries / n + 1;
  if (uuid) memcpy(uuid, h->header + kHdrUuid, 16);
  return RTINDEX_OK;
}

int32_t rtIndexSetHeaderUUID(HRTINDEX h, const uint8_t* uuid) {
  if (!h || !uuid) return RTINDEX_ERR_HANDLE;
  memcpy(h->header + kHdrUuid, uuid, 16);
  // On a read-only handle or a stream the new uuid lives in memory only.
  if (h->forWrite && h->canSeek) return writeHeaderOnly(h);
  return RTINDEX_OK;
}

int32_t rtIndexAddVideoChannel(HRTINDEX h, const BITMAPINFOHEADER* format, uint32_t scale, uint32_t rate,
                               const char* name, uint32_t channelWord) {
  if (!h || !format) return RTINDEX_ERR_HANDLE;
  // Makes sure that video is channel 0, which addIndex relies on when it keeps the header value up
  // to date.
  if (channelCount(h) != 0) return RTINDEX_ERR_VIDEO_LATE;
  int32_t r =
      addChannel(h, RTINDEX_KIND_VIDEO, "RTIndex-Video-%02d", reinterpret_cast<const uint8_t*>(format),
                 sizeof(BITMAPINFOHEADER), scale, rate, name, channelWord);
  return r < 0 ? r : RTINDEX_OK;
}

int32_t rtIndexAddAudioChannel(HRTINDEX h, const WAVEFORMATEX* format, uint32_t blockAlign,
                               uint32_t avgBytesPerSec, const char* name, uint32_t channelWord) {
  if (!h || !format) return RTINDEX_ERR_HANDLE;
  uint8_t fmt[RTINDEX_AUDIO_FORMAT_SIZE] = {};
  memcpy(fmt, format, sizeof(WAVEFORMATEX));
  // The two bytes are read only when cbSize announces them; otherwise the copy would run past the
  // caller's structure. They stay zero in that case.
  if (format->cbSize >= 2) memcpy(fmt + sizeof(WAVEFORMATEX), format + 1, 2);
  // Audio has no scale and rate of its own: blockAlign and avgBytesPerSec take those two
  // descriptor fields, and rtIndexFindAudioChannel reads them back from there.
  return addChannel(h, RTINDEX_KIND_AUDIO, "RTIndex-Audio-%02d", fmt, sizeof(fmt), blockAlign, avgBytesPerSec,
                    name, channelWord);
}

int32_t rtIndexAddDataChannel(HRTINDEX h, const void* format, uint32_t scale, uint32_t rate, const char* name,
                              uint32_t channelWord) {
  if (!h || !format) return RTINDEX_ERR_HANDLE;
  // format must not be null, yet its contents are not stored, as its size is unknown here.
  return addChannel(h, RTINDEX_KIND_DATA, "RTIndex-Data-%02d", nullptr, 0, scale, rate, name, channelWord);
}

int32_t rtIndexFindVideoChannel(HRTINDEX h, uint32_t n, BITMAPINFOHEADER* format, uint32_t* scale,
                                uint32_t* rate, uint16_t* name, uint32_t* channelWord) {
  if (!h) return RTINDEX_ERR_HANDLE;
  int32_t i = findChannel(h, RTINDEX_KIND_VIDEO, n, scale, rate, name, channelWord);
  if (i >= 0 && format) memcpy(format, h->desc[i] + kDscFormat, sizeof(BITMAPINFOHEADER));
  return i;
}

int32_t rtIndexFindAudioChannel(HRTINDEX h, uint32_t n, WAVEFORMATEX* format, uint32_t* blockAlign,
                                uint32_t* avgBytesPerSec, uint16_t* name, uint32_t* channelWord) {
  if (!h) return RTINDEX_ERR_HANDLE;
  int32_t i = findChannel(h, RTINDEX_KIND_AUDIO, n, blockAlign, avgBytesPerSec, name, channelWord);
  if (i >= 0 && format) {
    const uint8_t* f = h->desc[i] + kDscFormat;
    memcpy(format, f, sizeof(WAVEFORMATEX));
    // cbSize has just been copied from the descriptor, so the stored format decides whether two
    // more bytes go to the caller's buffer.
    if (format->cbSize >= 2) memcpy(format + 1, f + sizeof(WAVEFORMATEX), 2);
  }
  return i;
}

int32_t rtIndexFindDataChannel(HRTINDEX h, uint32_t n, void*, uint32_t* scale, uint32_t* rate, uint16_t* name,
                               uint32_t* channelWord) {
  if (!h) return RTINDEX_ERR_HANDLE;
  return findChannel(h, RTINDEX_KIND_DATA, n, scale, rate, name, channelWord);
}

int32_t rtIndexSetReservedData(HRTINDEX h, uint32_t channel, const void* data, uint32_t length) {
  if (!h) return RTINDEX_ERR_HANDLE;
  if (!data) return RTINDEX_ERR_NO_OUTPUT;
  if (channel >= channelCount(h) || channel >= h->loaded) return RTINDEX_ERR_CHANNEL;
  if (length > RTINDEX_RESERVED_MAX) return RTINDEX_ERR_TOO_LONG;
  uint8_t* d = h->desc[channel];
  // The whole area is cleared first, so shorter data leaves no rest of longer data behind it.
  memset(d + kDscReserved, 0, RTINDEX_RESERVED_MAX);
  memcpy(d + kDscReserved, data, length);
  put32(d, kDscReservedLength, length);
  if (h->forWrite && h->canSeek) return writeHeaderAndDescriptors(h);
  return RTINDEX_OK;
}

int32_t rtIndexGetReservedData(HRTINDEX h, uint32_t channel, void* buffer, uint32_t* length) {
  if (!h) return RTINDEX_ERR_HANDLE;
  if (!length) return RTINDEX_ERR_NO_OUTPUT;
  if (channel >= channelCount(h) || channel >= h->loaded) return RTINDEX_ERR_CHANNEL;
  const uint8_t* d = h->desc[channel];
  uint32_t stored = get32(d, kDscReservedLength);
  // The length comes from the file. Without the cap a damaged value would make the copy run past
  // the end of the descriptor.
  if (stored > RTINDEX_RESERVED_MAX) stored = RTINDEX_RESERVED_MAX;
  // Compares with the caller's room before *length is overwritten. With 100 bytes stored and room
  // for 40, 40 are copied and 100 is answered, which tells the caller that data is missing.
  if (buffer) memcpy(buffer, d + kDscReserved, stored < *length ? stored : *length);
  *length = stored;
  return RTINDEX_OK;
}

int32_t rtIndexAddIndex(HRTINDEX h, uint32_t channel, uint32_t frame, uint64_t position, uint64_t bytes,
                        uint32_t ltc, uint32_t ltcUserBits, uint32_t flags, uint32_t wordA, uint32_t wordB,
                        uint32_t vitc, uint32_t vitcUserBits, int16_t value16, uint64_t value64) {
  if (!h) return RTINDEX_ERR_HANDLE;
  // Keeps exceptions inside the library: callers see only result codes, here -5.
  try {
    return addIndex(h, channel, frame, position, bytes, ltc, ltcUserBits, flags, wordA, wordB, vitc,
                    vitcUserBits, value16, value64);
  } catch (...) {
    ErrOut("Exception adding rt index");
    return RTINDEX_ERR_IO;
  }
}

int32_t rtIndexFindIndex(HRTINDEX h, uint32_t channel, uint32_t frame, uint64_t* position, uint64_t* bytes,
                         uint32_t* ltc, uint32_t* ltcUserBits, uint32_t* flags, uint32_t* wordA,
                         uint32_t* wordB, uint32_t* vitc, uint32_t* vitcUserBits, int16_t* value16,
                         uint64_t* value64) {
  if (!h) return RTINDEX_ERR_HANDLE;
  // At least one of the first five outputs is needed; asking only for the later ones is refused.
  if (!position && !bytes && !ltc && !ltcUserBits && !flags) return RTINDEX_ERR_NO_OUTPUT;
  const uint32_t channels = channelCount(h);
  if (channel >= channels) return RTINDEX_ERR_CHANNEL;
  const uint64_t m = uint64_t(frame) * channels + channel;
  const uint64_t first = m - m % h->perBlock;
  Block& rb = h->read;
  if (!rb.buf && !(rb.buf = allocBlock(h))) return RTINDEX_ERR_HANDLE;
  // Looks only at the file and this cache, so entries still waiting in the writer's own blocks are
  // not found until they are written.
  if (!rb.set || m < rb.first || m >= rb.end) {
    // Marked invalid before the read, so that a failure does not leave half-filled bytes looking
    // like a good block.
    rb.set = false;
    const uint64_t off = blockOffset(h, first);
    long got = readAt(h->fd, off, rb.buf, h->blockBytes);
    if (got < 0) return RTINDEX_ERR_IO;
    // The writer puts out whole blocks, so a short read can mean that one is just being written.
    // One more try follows before the answer is -5.
    if (got != long(h->blockBytes)) {
      ErrOut("Unable to read full sector (%d read of %d)", int(got), int(h->blockBytes));
      if (readAt(h->fd, off, rb.buf, h->blockBytes) != long(h->blockBytes)) return RTINDEX_ERR_IO;
    }
    rb.first = first;
    rb.end = first + h->perBlock;
    rb.set = true;
  }
  const uint8_t* e = rb.buf + size_t(m - rb.first) * RTINDEX_ENTRY_SIZE;
  if (position) *position = get64(e, kEntPosition);
  if (bytes) *bytes = get64(e, kEntBytes);
  if (ltc) *ltc = get32(e, kEntLtc);
  if (ltcUserBits) *ltcUserBits = get32(e, kEntLtcUb);
  if (flags) *flags = get32(e, kEntFlags);
  if (wordA) *wordA = get32(e, kEntWordA);
  if (wordB) *wordB = get32(e, kEntWordB);
  if (vitc) *vitc = get32(e, kEntVitc);
  if (vitcUserBits) *vitcUserBits = get32(e, kEntVitcUb);
  if (value16) memcpy(value16, e + kEntValue16, 2);
  if (value64) *value64 = get64(e, kEntValue64);
  return RTINDEX_OK;
}

int32_t rtFindNextSegment(HRTINDEX h, char* out, uint32_t frame, uint32_t room) {
  if (!h || !out || room == 0) return RTINDEX_ERR_HANDLE;
  out[0] = 0;
  if (channelCount(h) == 0 || h->loaded == 0) return RTINDEX_OK;
  // The entry count of channel 0 serves as the length of a segment. It divides frame further down,
  // which is why 0 is answered early.
  const uint32_t n = get32(h->desc[0], kDscEntries);
  if (n == 0) return RTINDEX_OK;  // no entries: no segment to name
  const std::string name =
      ymmw::utf16ToUtf8(reinterpret_cast<const uint16_t*>(h->desc[0] + kDscWideName), RTINDEX_NAME_UNITS);
  static thread_local char folder[YM_MAX_PATH], base[YM_MAX_PATH], ext[YM_MAX_PATH], path[YM_MAX_PATH];
  if (ymOSSplitPath(name.c_str(), nullptr, folder, base, ext) != 0) return RTINDEX_OK;
  std::string b = base;
  // The frame lies in the first segment, whose name has no number: a punctuation mark and three
  // digits at the end are cut off, so clip_002 becomes clip.
  if (frame < n) {
    size_t len = b.size();
    if (len >= 4 && isdigit(static_cast<unsigned char>(b[len - 1])) &&
        isdigit(static_cast<unsigned char>(b[len - 2])) && isdigit(static_cast<unsigned char>(b[len - 3])) &&
        ispunct(static_cast<unsigned char>(b[len - 4])))
      b.resize(len - 4);
  } else {
    char num[16];
    // Numbering starts with the second segment: at 1000 frames each, frame 1000 gives _000 and
    // frame 2500 gives 2500 / 1000 - 1 = 1, so _001.
    snprintf(num, sizeof(num), "_%03u", frame / n - 1);
    b += num;
  }
  if (ymOSMakePath(path, "", folder, b.c_str(), ".rtin") != 0) return RTINDEX_OK;
  if (!ymOSFileExists(path)) return RTINDEX_OK;
  size_t len = strlen(path);
  // A path that does not fit is not cut short: out stays empty and the answer is -1.
  if (len + 1 > room) return RTINDEX_ERR_HANDLE;
  memcpy(out, path, len + 1);
  return RTINDEX_OK;
}

int32_t rtIndexSetNextWriteFrame(HRTINDEX h, uint32_t channel, uint32_t frame) {
  if (!h) return RTINDEX_ERR_HANDLE;
  const uint32_t channels = channelCount(h);
  if (channel >= channels || channel >= h->loaded) return RTINDEX_ERR_CHANNEL;
  if (frame == kNone) {
    uint32_t a = get32(h->desc[channel], kDscEntries), b = get32(h->header, kHdrEntries);
    frame = a > b ? a : b;
  }
  if (frame > 0) {
    uint64_t pos;
    rtIndexFindIndex(h, channel, frame - 1, &pos, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr);
  }
  if (!h->cur.buf && !(h->cur.buf = allocBlock(h))) return RTINDEX_ERR_HANDLE;
  // Pending entries go to the file first; the block written next starts from what the
  // file holds, so entries before the new position are kept.
  if (h->cur.set && h->cur.changed && !writeBlock(h, h->cur)) return RTINDEX_ERR_BLOCK;
  if (h->prev.set && h->prev.changed && !writeBlock(h, h->prev)) return RTINDEX_ERR_BLOCK;
  // The previous block has been written and is dropped. An entry at the new position must not be
  // taken for a late one and stored there.
  h->prev.set = false;
  h->prev.changed = false;
  // Frame 40 with 2 channels begins at entry 80, so the block from 64 is loaded and its slots 0 to
  // 15 keep what the file holds.
  const uint64_t m = uint64_t(frame) * channels;
  loadBlock(h, h->cur, m - m % h->perBlock);
  put32(h->desc[0], kDscEntries, frame);
  if (channels > 1 && h->loaded > 1) put32(h->desc[1], kDscEntries, frame);
  return RTINDEX_OK;
}

int32_t rtIndexFindTimecodeOffset(HRTINDEX h, uint32_t channel, uint32_t base, int64_t expected,
                                  uint32_t tcFrom, uint32_t tcTo, uint32_t* outA, uint32_t* outB,
                                  double rate) {
  // Comes before the handle check, so equal time codes answer 0 even without a handle, and outA
  // and outB stay untouched.
  if (tcFrom == tcTo) return 0;
  if (!h) return RTINDEX_NOT_FOUND;
  const int64_t target = tcTo;
  // The first guess assumes one entry per time code step: from 1000 to 1250 it looks 250 entries
  // ahead.
  int64_t o = target - int64_t(tcFrom);
  int64_t r = o;
  // Budget of the outer search, so that time codes which jump or repeat cannot keep it running
  // forever.
  int n = 25;
  auto clamp = [&]() {
    int64_t count = get32(h->header, kHdrEntries);
    // Pulls a guess beyond the end back to the last entry. With one channel, 150 entries and base
    // 100, an offset of 80 becomes 49, which is entry 149.
    if (int64_t(base) + o > count) o = count - int64_t(base) - 1;
  };
  for (;;) {
    if (n <= 0) return RTINDEX_NOT_FOUND;
    clamp();
    uint32_t tc = 0;
    if (!readTimecode(h, channel, int64_t(base) + o, &tc)) return RTINDEX_NOT_FOUND;
    --n;
    if (rate == 1.0) {
      // The entry still carries the time code expected of it: it has not moved on.
      while (tc != tcTo && target - int64_t(tc) == r) {
        // A step over a repeated time code costs 2 of the budget, so at most 12 fit in after the
        // first read.
        if (n < 2) return RTINDEX_NOT_FOUND;
        ++o;
        clamp();
        if (!readTimecode(h, channel, int64_t(base) + o, &tc)) return RTINDEX_NOT_FOUND;
        n -= 2;
      }
    }
    r = o;
    if (tc == tcTo) {
      int64_t miss = o - expected;
      // Lowers the target by the distance between the offset found and the expected one: target
      // 500, found 20, expected 17 gives 497.
      if (outA) *outA = static_cast<uint32_t>(target - (miss < 0 ? -miss : miss));
      if (outB) *outB = tcTo;
      return n <= 0 ? RTINDEX_NOT_FOUND : static_cast<int32_t>(o);
    }
    const int64_t diff = target - int64_t(tc);
    if (diff > 14 || diff < -14) {
      // Goes only half the remaining distance, which lowers the risk of overshooting where time
      // codes are uneven. A difference of 100 at rate 1.0 moves 50 entries.
      o += static_cast<int64_t>(double(diff) * rate / 2);
      continue;
    }
    // Within 14 frames the search walks entry by entry towards the target, at most 22 steps; these
    // reads do not use up the budget.
    const int dir = int64_t(tc) < target ? 1 : -1;
    int64_t off = o;
    bool lastFailed = false;
    bool settled = false;
    for (int i = 0; i < 22 && !settled; ++i) {
      off += dir;
      uint32_t t = 0;
      if (!readTimecode(h, channel, int64_t(base) + off, &t)) {
        // An unreadable entry is passed over, as a readable one may follow. The search gives up
        // only if the last step of the walk failed too.
        lastFailed = true;
        continue;
      }
      lastFailed = false;
      if (t == tcTo) {
        // A hit is not answered from here: the outer loop reads the entry again and fills the
        // outputs in one place.
        o = off;
        settled = true;
      } else if (dir > 0 ? t > tcTo : t < tcTo) {
        int64_t past = int64_t(t) - target;
        if (past > 2 || past < -2) return RTINDEX_NOT_FOUND;
        o = off - dir;
        settled = true;
      }
    }
    if (!settled) {
      if (lastFailed) return RTINDEX_NOT_FOUND;
      o = off;
    }
  }
}

// The layer's container and the open-file object behind an MFHANDLE.
//
// File layout (little-endian):
//   header   4096 bytes at offset 0 (see mediafile.cpp)
//   chunks   from offset 4096: a 32-byte chunk header, the frame information (0 or
//            DFRAME_INFO_SIZE bytes), then the frame's data
//   trailer  after the last chunk, once the file is finished: the chunk index and the
//            metadata items
// A file without a valid trailer (a writer that stopped early) is read by walking its
// chunks up to the first incomplete one.
#pragma once

#include <stdint.h>
#include <sys/uio.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "avsink.h"
#include "avsource.h"
#include "layouts.h"
#include "livesource.h"
#include "mediaio.h"
#include "overlap.h"
#include "spaces.h"

namespace mediaio {

constexpr uint32_t kHeaderSize = 4096;
constexpr uint32_t kChunkHeaderSize = 32;
constexpr uint32_t kKindVideo = 1;
constexpr uint32_t kKindAudio = 2;

struct ChunkRef {
  uint64_t offset = 0;  // of the chunk header
  uint32_t infoBytes = 0;
  uint64_t dataBytes = 0;
};

struct MetaItem {
  uint32_t value = 0;
  std::string text;
};

}  // namespace mediaio

struct MFFILE {
  std::mutex lock;
  int fd = -1;
  std::string path;
  bool writable = false;
  uint32_t fileType = MF_TYPE_CONTAINER;

  // What the caller described (file) and the form it hands frames in (sys).
  QELGENERAL general{};
  QELVIDEO fileVideo{}, sysVideo{};
  QELAUDIO fileAudio{}, sysAudio{};
  QELTCINFO tc{};
  bool haveSysVideo = false, haveSysAudio = false;
  uint32_t audioMask = 0;

  std::vector<mediaio::ChunkRef> video;
  std::map<uint32_t, std::vector<mediaio::ChunkRef>> audio;  // by channel mask
  uint64_t dataEnd = mediaio::kHeaderSize;
  bool finished = false;  // the trailer on disk is current
  bool threadedCloseComplete = false;
  std::map<uint32_t, mediaio::MetaItem> meta;
  bool metaDirty = false;  // items changed since the trailer was written
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> codecOptions;  // (FourCC, option)
  MFTWRITER* writer = nullptr;
  int error = 0;  // first write failure

  // Files of other kinds go through FFmpeg: one of these stands in for the container.
  std::unique_ptr<mediaio::AvSource> source;  // read
  std::unique_ptr<mediaio::AvSink> sink;      // written
  // The form a reader asked frames and samples in (mfSetSysInfo on a file read).
  QELVIDEO outVideo{};
  QELAUDIO outAudio{};
  bool haveOutVideo = false, haveOutAudio = false;
  mediaio::Converter converter;  // container pictures into the asked layout
  std::vector<uint8_t> scratch;
  uint32_t role = 0;    // mfSetHandle
  uint32_t active = 1;  // mfSetActive
  std::set<MFTREADER*> readers;
  // A clip or timecode space (or an edit list read) behind the handle: reads go to the
  // media files of its clips.
  std::unique_ptr<mediaio::Space> space;
  std::unique_ptr<mediaio::LiveSource> live;  // a generated live source of a test
  // Overlapped transfers, run in order on the file's own thread; declared last so that
  // it stops before the rest goes.
  std::unique_ptr<mediaio::Async> async;

  // Form in which the frames are stored.
  const QELVIDEO& storedVideo() const { return haveSysVideo ? sysVideo : fileVideo; }
  const QELAUDIO& storedAudio() const { return haveSysAudio ? sysAudio : fileAudio; }
};

namespace mediaio {

// Caller holds file->lock for all of these.
// Reads the chunks added since the file was opened (a file still being written); true
// when the frame count changed.
bool rescan(MFFILE* file);
// Appends one chunk; 0 or MF_ERR_IO (the file's error word keeps the first failure).
// With fromFd not -1 the data is the bytes at fromOffset of that file, copied file to
// file (data is not read).
int appendChunk(MFFILE* file, uint32_t kind, uint32_t mask, const uint8_t* info, const uint8_t* data,
                uint64_t bytes, int fromFd = -1, uint64_t fromOffset = 0);
// Writes the trailer and the header; 0 or MF_ERR_IO.
int finish(MFFILE* file);
// Reads header, index and metadata of an existing file; false when it is not one of ours.
bool load(MFFILE* file);
// The chunk of a frame, or null.
const ChunkRef* findChunk(const MFFILE* file, uint32_t frame, uint32_t channels, bool video);

// Appends a frame to a file being written, whatever its kind (container chunk or
// FFmpeg muxer); raw: the data is in the stored form already. 0 or an MF_ERR code.
int writeFrame(MFFILE* file, bool video, uint32_t mask, const uint8_t* info, const uint8_t* data, uint64_t bytes,
               bool raw);

// Reads n bytes at off (again after short reads); false on failure or at the end.
bool readAll(int fd, void* buf, size_t n, uint64_t off);
// Writes every part at off (again after short writes); false on failure.
bool writeAll(int fd, const struct iovec* parts, int count, uint64_t off);
// Copies bytes of one file into another, inside the kernel where it can; false on failure.
bool copyAll(int from, uint64_t fromOff, int to, uint64_t toOff, uint64_t bytes);

// Where the stored bytes of a frame lie in a container (descriptor, offset, count), with
// its frame information copied to info (cleared when it has none); false when there is
// no such frame or its chunk is no longer the one indexed. Caller holds file->lock.
bool chunkPlace(MFFILE* file, uint32_t frame, uint32_t channels, bool video, uint8_t* info, int* fd,
                uint64_t* offset, uint64_t* bytes);

// Writer side of mfClose: closes the file's threaded writer if one is open.
void closeWriterOf(MFFILE* file);

// Test hook: consumes one count of the scripted failure; true when this write fails.
bool scriptedWriteFailure();
void setScriptedWriteFailure(int writes);

}  // namespace mediaio

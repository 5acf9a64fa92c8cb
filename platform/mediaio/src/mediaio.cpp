/*
 * Implements the C calls that open, describe, read, write, copy and close media files, plus the
 * inner variants that spaces use for the files behind them. A handle points to an MFFILE, and its
 * kind (space, live source, FFmpeg source, FFmpeg sink or container) is settled when it is opened;
 * later calls branch on which of those members is set. Reads go through readCall and readLocked to
 * the function for the kind, and writes go through writeCall and writeFrame. Work on a file runs
 * under its lock, while overlapped work is queued on the file's Async thread and takes that lock
 * itself. Closing first removes the file from the open set, then drains queued work, detaches
 * readers and completes what is on disk.
 */
#include "mediaio.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "hwboard.h"
#include "mediafile.h"
#include "mediaio_testing.h"
#include "calllog.h"
#include "types.h"

extern "C" {
#include <libavutil/timecode.h>
}

using mediaio::ChunkRef;
using mediaio::Layout;

// A second way to read an open file. mftrOpen makes it and mftrClose deletes it; closing the file
// merely sets the pointer here to null, so a reader may outlive its file and then gets
// MF_ERR_FAIL. Where both locks are needed, this one is taken before the file's; the reverse order
// could deadlock with a running read.
struct MFTREADER {
  std::mutex lock;
  MFFILE* file = nullptr;  // null once the file closed
  std::unique_ptr<mediaio::AvSource> source;  // own decoder state for other files
  uint32_t state = 0;
  int32_t speed = 0;
};

namespace {

// Every open file, for mfCloseAll.
std::mutex g_filesLock;
// Membership is what makes a handle valid for fileOf. Files opened with listed = false (those a
// space opens or records) stay out, so mfCloseAll leaves them to their shared pointers.
std::set<MFFILE*> g_files;

// Defaults for new files.
std::mutex g_defaultsLock;
QELGENERAL g_defGeneral{};
QELVIDEO g_defVideo{};
QELAUDIO g_defAudio{};
// Stays false until mfSetDefaults is given a video description. Until then openFile passes rate
// and scale 0 to the FFmpeg source, and new files keep an empty picture description.
bool g_haveDefVideo = false;

// FourCCs the layer stores as they come: uncompressed pictures.
bool isUncompressed(uint32_t fourcc) {
  switch (fourcc) {
    // A description without a FourCC passes too, so mfSetFileInfo accepts a zero code for a
    // container.
    case 0:
    case MF_FOURCC('2', 'v', 'u', 'y'):
    case MF_FOURCC('v', '2', '1', '0'):
    case MF_FOURCC('R', '1', '0', 'k'):
    case MF_FOURCC('B', 'G', '6', '4'):
    case MF_FOURCC('B', 'G', 'R', 'f'):
      return true;
    default:
      return false;
  }
}

// A handle counts only while it is open: a caller may keep a copy of one another
// caller has closed, and the file behind it is gone.
MFFILE* fileOf(MFHANDLE* file) {
  if (!file || !*file) return nullptr;
  std::lock_guard<std::mutex> l(g_filesLock);
  // The handle is compared as a pointer value and not followed, which is why a stale copy can be
  // looked up at all.
  return g_files.count(*file) ? *file : nullptr;
}

// Writes text at byte offset of the record, cut to what the record holds.
void putRecordText(MEDIACMD* cmd, uint32_t offset, const std::string& text) {
  uint32_t size = mediaCmdSize(cmd);
  // The size comes from the record itself, so it is capped to the structure before it is used as a
  // bound.
  if (size > sizeof(MEDIACMD)) size = sizeof(MEDIACMD);
  // Also keeps the unsigned size - offset - 1 below from wrapping round.
  if (offset >= size) return;
  // One byte is kept for the terminator. With size 100, offset 60 and a text of 50 characters, 39
  // are copied and the zero lands at byte 99, the last of the record.
  size_t n = text.size() < size - offset - 1 ? text.size() : size - offset - 1;
  char* p = reinterpret_cast<char*>(cmd) + offset;
  memcpy(p, text.data(), n);
  p[n] = 0;
}

// Frames the file holds now; a file read is looked at again for frames added since.
uint32_t currentLength(MFFILE* f) {
  // Call with the file's lock held: both refresh and rescan change the file's state. A file being
  // written through a sink counts the frames it has taken so far.
  if (f->source) {
    f->source->refresh();
    return f->source->facts().frameCount;
  }
  if (f->sink) return f->sink->videoFrames();
  mediaio::rescan(f);
  return static_cast<uint32_t>(f->video.size());
}

// The record is question and answer in one: position names the item, start carries its number and
// the names area its text, and the answer overwrites the same fields.
int metadataValue(MFFILE* f, MEDIACMD* cmd) {
  std::lock_guard<std::mutex> lock(f->lock);
  switch (cmd->command) {
    case ctValueSupported:
      return MF_OK;
    case ctSetValue: {
      if (!f->writable) return MF_ERR_FAIL;
      static thread_local char text[4097];
      // If the string can't be read the item is still set, with its number and an empty text. The
      // per-thread buffer may be reused at once because MetaItem takes its own copy.
      if (mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, text, sizeof(text)) < 0) text[0] = 0;
      f->meta[cmd->position] = mediaio::MetaItem{cmd->start, text};
      // Makes the close write the trailer again even when the one on disk was already finished.
      f->metaDirty = true;
      return MF_OK;
    }
    case ctGetValue: {
      if (cmd->position == MF_META_LOCATOR) {
        // The path is answered from the open file, not from the stored items, and goes right
        // behind the record's header instead of into the names area that other texts use.
        putRecordText(cmd, MEDIACMD_HEADER_SIZE, f->path);
        return MF_OK;
      }
      if (cmd->position == MF_META_LENGTH) {
        // The length is counted at the time of the question, so a file that is still growing gives
        // a larger answer later. The position is then replaced to mark the record as a length
        // answer.
        cmd->start = cmd->end = currentLength(f);
        cmd->position = MF_LENGTH_ANSWER;
        return MF_OK;
      }
      auto it = f->meta.find(cmd->position);
      // An item that was never set fails, which tells it apart from one set to an empty text.
      if (it == f->meta.end()) return MF_ERR_FAIL;
      cmd->start = cmd->end = it->second.value;
      putRecordText(cmd, MEDIACMD_NAMES_OFFSET, it->second.text);
      return MF_OK;
    }
    default:
      return MF_ERR_FAIL;
  }
}

int clipInfoValue(MFFILE* f, MEDIACMD* cmd) {
  if (cmd->command == ctValueSupported) return MF_OK;
  if (cmd->command != ctGetValue) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  // The clip is answered as the range from 0 to the current length, so end is one past the last
  // frame.
  cmd->end = currentLength(f);
  cmd->start = 0;
  cmd->position = 0;
  return MF_OK;
}

// Layout a reader of the file gets when it asks none.
Layout deliveredLayout(const MFFILE* f) {
  // The asked layout wins if it is a known one; an unknown request is passed over and the file's
  // own layout is delivered. For an FFmpeg source that is the natural layout, for a container the
  // described one.
  if (f->haveOutVideo) {
    const Layout l = mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount);
    if (l != Layout::None) return l;
  }
  if (f->source) return f->source->facts().natural;
  return mediaio::layoutOf(f->fileVideo.bmi.biCompression, f->fileVideo.bmi.biBitCount);
}

// Bytes per delivered audio sample of a file read through FFmpeg.
uint32_t deliveredSampleBytes(const MFFILE* f) {
  if (f->haveOutAudio) {
    const QELAUDIO& a = f->outAudio;
    if (a.wfx.nChannels && a.wfx.nBlockAlign) {
      // The block size decides before the bit count, since samples may sit in wider containers: 2
      // channels with a block of 8 bytes give 4 bytes a sample, even if the format says 24 bits.
      const uint32_t b = a.wfx.nBlockAlign / a.wfx.nChannels;
      if (b >= 1 && b <= 4) return b;
    }
    // Without a usable block size the bit count is rounded up to whole bytes: 20 bits give (20 +
    // 7) / 8 = 3.
    if (a.wfx.wBitsPerSample >= 8 && a.wfx.wBitsPerSample <= 32) return (a.wfx.wBitsPerSample + 7) / 8u;
  }
  return f->source ? f->source->facts().sampleBits / 8 : 0;
}

uint32_t tcTypeOfRate(uint32_t rate, uint32_t scale, bool drop) {
  if (!rate || !scale) return 0;
  // Rounds to the nearest whole rate so that fractional rates find their case: 30000/1001 gives
  // (30000 + 500) / 1001 = 30, and 24000/1001 gives 24. A rate outside the cases below has type 0.
  const uint32_t fps = (rate + scale / 2) / scale;
  switch (fps) {
    case 24:
      return 1;
    case 25:
      return 8;
    case 30:
      return drop ? 4 : 2;
    case 50:
      return 16;
    case 60:
      // The drop value is the smaller of the pair here, while at 30 it is the larger, so one can't
      // be derived from the other by a shift.
      return drop ? 32 : 64;
    default:
      return 0;
  }
}

// Fills whichever outputs are not null; the file must have a source and its lock must be held.
// Each structure is cleared first, so a file without pictures or sound leaves that part zero.
void describeSource(const MFFILE* f, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio, QELTCINFO* tc) {
  const mediaio::SourceFacts& s = f->source->facts();
  if (general) {
    *general = QELGENERAL{};
    general->scale = s.scale;
    general->rate = s.rate;
    general->frameCount = s.frameCount;
    general->sampleCount = s.sampleCount;
  }
  if (video) {
    *video = QELVIDEO{};
    if (s.video) {
      QELVIDEO& v = *video;
      v.bmi.biSize = 40;
      v.bmi.biWidth = int32_t(s.width);
      v.bmi.biHeight = int32_t(s.height);
      v.bmi.biPlanes = 1;
      const Layout l = deliveredLayout(f);
      // Must come before the stored FourCC and bit count are put in below, because those replace
      // part of what describeLayout writes when no layout was asked.
      mediaio::describeLayout(v, l);
      if (!f->haveOutVideo) {
        // The stored form, with the bytes the natural layout delivers.
        v.bmi.biCompression = v.fourcc = s.fourcc;
        if (s.bitCount) v.bmi.biBitCount = uint16_t(s.bitCount);
      }
      v.frameCount = s.frameCount;
      v.frameType = s.frameType;
      v.scale = s.scale;
      v.rate = s.rate;
      // Capped instead of cut to 32 bits, which would turn a very high rate into a small one.
      v.bitRate = uint32_t(s.bitRate > UINT32_MAX ? UINT32_MAX : s.bitRate);
      v.dataRate = v.bitRate / 8;
      v.quality = 10000;
      v.sourceKind = QEL_KIND_VIDEO;
      snprintf(v.name, sizeof(v.name), "%s", s.codecName);
    }
  }
  if (audio) {
    *audio = QELAUDIO{};
    if (s.audio) {
      QELAUDIO& a = *audio;
      const uint32_t bytes = deliveredSampleBytes(f);
      a.wfx.wFormatTag = 1;
      a.wfx.nChannels = uint16_t(s.channels);
      a.wfx.nSamplesPerSec = s.sampleRate;
      // Once a form was asked, the container width is reported, so 24-bit sound asked in 4 bytes
      // reads as 32 bits. Otherwise the source's own depth stands.
      a.wfx.wBitsPerSample = uint16_t(f->haveOutAudio ? bytes * 8 : s.sampleBits);
      a.wfx.nBlockAlign = uint16_t(s.channels * bytes);
      a.wfx.nAvgBytesPerSec = s.sampleRate * a.wfx.nBlockAlign;
      a.fourcc = s.audioFourcc;
      // Rate over scale gives samples per second: 2 channels of 4 bytes at 48000 have a block of 8
      // and 384000 bytes per second, and 384000 / 8 = 48000.
      a.scale = a.wfx.nBlockAlign;
      a.rate = a.wfx.nAvgBytesPerSec;
      a.halfRate = a.wfx.nAvgBytesPerSec / 2;
      a.sourceKind = QEL_KIND_AUDIO;
      // For sound the frame count is a count of samples, capped at the 32-bit limit.
      a.frameCount = uint32_t(s.sampleCount > UINT32_MAX ? UINT32_MAX : s.sampleCount);
      // The same format for a single channel: copied whole, then the fields that depend on the
      // channel count are set again.
      a.channelWfx = a.wfx;
      a.channelWfx.nChannels = 1;
      a.channelWfx.nBlockAlign = uint16_t(bytes);
      a.channelWfx.nAvgBytesPerSec = s.sampleRate * bytes;
    }
  }
  if (tc) {
    *tc = QELTCINFO{};
    // Stands unless the source has a timecode that parses, so frame 0 as a start can be told from
    // no timecode at all.
    tc->startFrames = MF_NO_TC;
    AVTimecode t;
    if (!s.timecode.empty() &&
        av_timecode_init_from_string(&t, AVRational{int(s.rate), int(s.scale)}, s.timecode.c_str(), nullptr) == 0) {
      tc->startFrames = uint32_t(t.start);
      // The drop flag comes from the timecode text (its separator), not from the rate; a file
      // without a usable timecode is given the non-drop type of its rate.
      tc->fileTcType = tcTypeOfRate(s.rate, s.scale, t.flags & AV_TIMECODE_FLAG_DROPFRAME);
    } else {
      tc->fileTcType = tcTypeOfRate(s.rate, s.scale, false);
    }
    // The source has a single timecode, so it answers for LTC and VITC alike.
    tc->ltcType = tc->vitcType = tc->fileTcType;
    tc->ltcOffset = tc->vitcOffset = tc->startFrames;
  }
}

// The sink's setup from what the caller described.
void configureSink(MFFILE* f) {
  // Called with the file's lock held and before the sink has started. It may run again for as long
  // as the sink has not, so a description changed before the first frame still counts.
  mediaio::SinkSetup s;
  s.movie = f->fileType != MF_TYPE_WAV;
  const QELVIDEO& v = f->fileVideo;
  Layout stored = mediaio::layoutOf(v.bmi.biCompression, v.bmi.biBitCount);
  const Layout handed = f->haveSysVideo ? mediaio::layoutOf(f->sysVideo.bmi.biCompression, f->sysVideo.bmi.biBitCount)
                                        : stored;
  // The sink is set up to store V210 or Uyvy8. The file's description decides if it names one of
  // them, then the layout frames are handed in, and Uyvy8 is the last choice.
  if (stored != Layout::V210 && stored != Layout::Uyvy8)
    stored = handed == Layout::V210 || handed == Layout::Uyvy8 ? handed : Layout::Uyvy8;
  // A width or height of zero means a file of sound alone; finishRecordFile tests this same value
  // to choose how it counts frames.
  s.picture = qelVideoWidth(v) && qelVideoHeight(v) ? stored : Layout::None;
  // With no known layout for incoming frames they are taken to be in the stored one, so nothing is
  // converted.
  s.handed = handed == Layout::None ? stored : handed;
  s.width = qelVideoWidth(v);
  s.height = qelVideoHeight(v);
  // Rate and scale fall back on the general description one by one, each where the video
  // description leaves it zero.
  s.rate = v.rate ? v.rate : f->general.rate;
  s.scale = v.scale ? v.scale : f->general.scale;
  const QELAUDIO& a = f->fileAudio;
  s.channels = a.wfx.nChannels;
  s.sampleRate = a.wfx.nSamplesPerSec;
  // Rounded up to whole bytes, so 20 bits become 24.
  s.bits = (a.wfx.wBitsPerSample + 7) / 8u * 8;
  if (f->haveSysAudio && f->sysAudio.wfx.nChannels && f->sysAudio.wfx.nBlockAlign)
    s.handedBytes = f->sysAudio.wfx.nBlockAlign / f->sysAudio.wfx.nChannels;
  s.tcType = f->tc.fileTcType ? f->tc.fileTcType : (v.tcWord & 0xFF);
  f->sink->setup(s);
}

void fillFrameInfo(DFRAME* buffer, uint32_t frame) {
  // The whole block is cleared first, because a caller's buffer may still hold the information of
  // an earlier frame.
  memset(buffer->info, 0, DFRAME_INFO_SIZE);
  memcpy(buffer->info, &frame, 4);
}

uint64_t roomOf(const DFRAME* buffer, uint32_t size) {
  uint64_t room = buffer->qwCapacity;
  // A size of 0 or all ones sets no limit of its own, and any other can lower the capacity but not
  // raise it: with a capacity of 1000, size 600 gives 600 and size 2000 gives 1000.
  if (size && size != 0xFFFFFFFFu && size < room) room = size;
  return room;
}

// A container read: the chunk, converted into the asked layout when one was asked.
int64_t readContainer(MFFILE* f, uint32_t frame, uint32_t channels, bool video, DFRAME* buffer, uint32_t size,
                      Layout want) {
  const ChunkRef* c = mediaio::findChunk(f, frame, channels, video);
  const Layout stored = mediaio::layoutOf(f->fileVideo.bmi.biCompression, f->fileVideo.bmi.biBitCount);
  const uint32_t w = qelVideoWidth(f->fileVideo), h = qelVideoHeight(f->fileVideo);
  // Sound is handed over as stored. Pictures are converted only if both layouts are known and
  // differ; otherwise the stored bytes are copied.
  const bool convert = video && want != Layout::None && stored != Layout::None && want != stored;
  const uint64_t bytes = !c ? 0 : convert ? mediaio::layoutFrameBytes(want, w, h) : c->dataBytes;
  // A call without a buffer asks for the size: the bytes the delivered form would take, or 0 when
  // there is no such frame.
  if (!buffer) return c ? static_cast<int64_t>(bytes) : 0;
  if (!c) return MF_ERR_FAIL;
  const uint64_t room = roomOf(buffer, size);
  // Tested before anything is written, so a buffer that is too small keeps its old contents, frame
  // information included.
  if (bytes > room) return MF_ERR_SMALL;
  if (bytes && !buffer->pData) return MF_ERR_ARGUMENT;
  int fd = -1;
  uint64_t at = 0, dataBytes = 0;
  if (!mediaio::chunkPlace(f, frame, channels, video, buffer->info, &fd, &at, &dataBytes)) return MF_ERR_IO;
  if (convert) {
    // Shared by all reads of the file, which is one reason the file's lock must be held
    // throughout.
    f->scratch.resize(dataBytes);
    if (!mediaio::readAll(fd, f->scratch.data(), dataBytes, at)) return MF_ERR_IO;
    AVFrame* in = f->converter.fromLayout(stored, w, h, f->scratch.data(), dataBytes);
    const bool ok = in && f->converter.toLayout(in, want, w, h, buffer->pData, room);
    // Released before the result is looked at, so the failure return doesn't leak the frame.
    mediaio::freeFrame(&in);
    if (!ok) return MF_ERR_IO;
  } else if (!mediaio::readAll(fd, buffer->pData, dataBytes, at)) {
    return MF_ERR_IO;
  }
  // Set last: a failed read leaves the byte count and kind as they were.
  buffer->qwBytes = bytes;
  buffer->dwKind = video ? DFRAME_KIND_VIDEO : DFRAME_KIND_AUDIO;
  return MF_OK;
}

// One read of a file through FFmpeg. compressed: the stored packet.
int64_t readSource(MFFILE* f, mediaio::AvSource* src, uint32_t frame, uint32_t channels, bool video,
                   DFRAME* buffer, uint32_t size, Layout want, bool compressed) {
  // src is the file's own decoder or that of an MFTREADER; f supplies the sample width asked for.
  // With a buffer, a result of zero or more is taken as the byte count and turned into MF_OK;
  // without one it is returned as it came.
  uint8_t* out = buffer ? buffer->pData : nullptr;
  const uint64_t room = buffer ? roomOf(buffer, size) : 0;
  // A null data pointer is how the source is asked for a size, so a buffer without memory must be
  // turned away here.
  if (buffer && !out) return MF_ERR_ARGUMENT;
  int64_t r;
  if (video && compressed)
    r = src->readPacket(frame, out, room);
  else if (video)
    r = src->readVideo(frame, want, out, room);
  else
    r = src->readAudio(frame, channels, deliveredSampleBytes(f), out, room);
  if (!buffer || r < 0) return r;
  fillFrameInfo(buffer, frame);
  buffer->qwBytes = uint64_t(r);
  buffer->dwKind = video ? DFRAME_KIND_VIDEO : DFRAME_KIND_AUDIO;
  return MF_OK;
}

// A read of a generated live source.
int64_t readLive(MFFILE* f, uint32_t frame, uint32_t channels, bool video, DFRAME* buffer, uint32_t size,
                 Layout want) {
  // Same convention as readSource: no buffer means a null pointer with room 0, and the live
  // source's result goes back unchanged.
  uint8_t* out = buffer ? buffer->pData : nullptr;
  if (buffer && !out) return MF_ERR_ARGUMENT;
  const uint64_t room = buffer ? roomOf(buffer, size) : 0;
  const int64_t r = video ? f->live->readVideo(frame, want, out, room)
                          : f->live->readAudio(frame, channels, deliveredSampleBytes(f), out, room);
  if (!buffer || r < 0) return r;
  fillFrameInfo(buffer, frame);
  buffer->qwBytes = uint64_t(r);
  buffer->dwKind = video ? DFRAME_KIND_VIDEO : DFRAME_KIND_AUDIO;
  return MF_OK;
}

// A read under the file's lock, by the file's kind.
int64_t readLocked(MFFILE* f, uint32_t frame, uint32_t channels, bool video, DFRAME* buffer, uint32_t size,
                   bool compressed) {
  // A file written through FFmpeg can't be read back through its handle; a container being written
  // can, and falls through to readContainer.
  if (f->sink) return MF_ERR_FAIL;
  if (f->source) return readSource(f, f->source.get(), frame, channels, video, buffer, size, deliveredLayout(f), compressed);
  // A compressed read takes the stored bytes, so the asked layout is set aside. For a source,
  // readSource chooses the packet by the same flag.
  const Layout want = f->haveOutVideo && !compressed
                          ? mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount)
                          : Layout::None;
  if (f->live) return readLive(f, frame, channels, video, buffer, size, want);
  return readContainer(f, frame, channels, video, buffer, size, want);
}

// The media file and frame a read through a space comes from, in the form the space's
// reader asked; null when nothing lies under the frame. A space may play another (the
// timecode space as a clip): followed a few levels deep, never round in a loop.
std::shared_ptr<MFFILE> spaceTarget(MFFILE* space, uint32_t frame, uint32_t channels, bool video, uint32_t* mapped) {
  // Call only with a file that has a space: the loop must run at least once for inner to be set.
  // Each level maps frame to the numbering of the file below, and the shared pointer keeps that
  // file alive for the caller.
  constexpr int kMaxDepth = 4;
  std::shared_ptr<MFFILE> inner;
  MFFILE* at = space;
  for (int depth = 0; at->space; ++depth) {
    // Four levels are mapped; if the fourth still leads to a space, the answer is null. That is
    // also what ends two spaces that play each other.
    if (depth == kMaxDepth) return nullptr;
    inner = at->space->target(frame, video, channels, &frame);
    if (!inner) return nullptr;
    at = inner.get();
  }
  *mapped = frame;
  QELVIDEO out{};
  QELAUDIO outAudio{};
  bool haveVideo, haveAudio;
  {
    // The asked form is copied out under the space's lock and put in under the inner file's, one
    // after the other. Holding both could deadlock when spaces refer to the same files in
    // different orders.
    std::lock_guard<std::mutex> lock(space->lock);
    haveVideo = space->haveOutVideo;
    haveAudio = space->haveOutAudio;
    out = space->outVideo;
    outAudio = space->outAudio;
  }
  std::lock_guard<std::mutex> lock(inner->lock);
  // What was asked on the space replaces what the inner file had; if nothing was asked, the inner
  // file keeps its own form.
  if (haveVideo) {
    inner->outVideo = out;
    inner->haveOutVideo = true;
  }
  if (haveAudio) {
    inner->outAudio = outAudio;
    inner->haveOutAudio = true;
  }
  return inner;
}

// Common path of both read calls. Returns MF_OK, MF_PENDING, an error, or, without a buffer, the
// frame's size in bytes.
int64_t readCall(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video, DFRAME* buffer,
                 void* overlap, uint32_t size, bool compressed) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  // One frame per call; other counts are refused.
  if (count != 1) return MF_ERR_ARGUMENT;
  if (f->space) {
    // Done at once, overlapped or not: the clip's file may change before a later completion.
    uint32_t mapped = 0;
    std::shared_ptr<MFFILE> inner = spaceTarget(f, frame, channels, video != 0, &mapped);
    // For a size question, nothing under the frame is an answer of 0 bytes and not an error.
    if (!inner) return buffer ? MF_ERR_FAIL : 0;
    std::lock_guard<std::mutex> lock(inner->lock);
    const int64_t r = readLocked(inner.get(), mapped, channels, video != 0, buffer, size, compressed);
    if (buffer && r == MF_OK) memcpy(buffer->info, &frame, 4);  // numbered as the space counts
    if (overlap && buffer) {
      auto* record = static_cast<MFOVERLAPPED*>(overlap);
      // The record is filled as a finished transfer, so a caller that goes on to ask
      // mfGetOverlappedResult gets its answer without a thread having run.
      record->status = static_cast<int32_t>(r);
      record->bytes = r == MF_OK ? buffer->qwBytes : 0;
    }
    return r;
  }
  // A size question is answered at once even when an overlap record is given.
  if (!overlap || !buffer) {
    std::lock_guard<std::mutex> lock(f->lock);
    return readLocked(f, frame, channels, video != 0, buffer, size, compressed);
  }
  // Checked now: a frame that is not there or does not fit never goes pending.
  {
    std::lock_guard<std::mutex> lock(f->lock);
    // The same read without a buffer, which gives the size and leaves the caller's memory alone.
    const int64_t need = readLocked(f, frame, channels, video != 0, nullptr, size, compressed);
    if (need <= 0) return MF_ERR_FAIL;
    // For a compressed read the fit is left to the job itself.
    if (!compressed && uint64_t(need) > roomOf(buffer, size)) return MF_ERR_SMALL;
    // The thread is made at the first overlapped transfer, so a file that is used synchronously
    // has none.
    if (!f->async) f->async.reset(new (std::nothrow) mediaio::Async);
    if (!f->async) return MF_ERR_IO;
  }
  // Runs later on the file's thread, so buffer and overlap record must stay valid until the
  // transfer is complete. The read repeats its checks, since the file may have changed after the
  // ones above.
  auto job = [f, frame, channels, video, buffer, size, compressed](uint64_t* bytes) -> int64_t {
    std::lock_guard<std::mutex> lock(f->lock);
    const int64_t r = readLocked(f, frame, channels, video != 0, buffer, size, compressed);
    if (r == MF_OK) *bytes = buffer->qwBytes;
    return r;
  };
  if (!f->async->post(static_cast<MFOVERLAPPED*>(overlap), job)) return MF_ERR_IO;
  return MF_PENDING;
}

// Common path of both write calls. Frames are appended; there is no overwriting of an earlier one.
int64_t writeCall(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                  DFRAME* buffer, void* overlap, uint32_t size, bool raw) {
  MFFILE* f = fileOf(file);
  // Frames written through a space go to the file its recording made.
  std::shared_ptr<MFFILE> target = f && f->space ? f->space->recordTarget() : nullptr;
  if (target) f = target.get();
  if (!f || !f->writable) return MF_ERR_FAIL;
  // Sound needs a channel mask because its chunks are kept by mask. Video has none to give and is
  // stored under mask 1.
  if (!buffer || count != 1 || (!video && channels == 0)) return MF_ERR_ARGUMENT;
  uint64_t bytes = buffer->qwBytes;
  // As in roomOf, size can shorten the data but not lengthen it, and 0 or all ones leave it alone.
  if (size && size != 0xFFFFFFFFu && size < bytes) bytes = size;
  if (bytes && !buffer->pData) return MF_ERR_ARGUMENT;
  {
    std::lock_guard<std::mutex> lock(f->lock);
    if (f->writer) return MF_ERR_FAIL;  // the threaded writer owns the file's frames
    // All ones means append. A given number must be the next one: after 10 frames only 10 is
    // accepted. A sink has no numbering for sound, so a number given with it is refused.
    if (frame != 0xFFFFFFFFu) {
      const uint64_t next = f->sink ? (video ? f->sink->videoFrames() : 0)
                                    : (video ? f->video.size() : f->audio[channels].size());
      if (frame != next || (f->sink && !video)) return MF_ERR_ARGUMENT;
    }
  }
  // Holding target in the job keeps a recording's file alive until the write has run, even if the
  // space has let go of it by then. The lock is taken inside, so the job must be run or posted
  // without it.
  auto job = [f, target, channels, video, buffer, bytes, raw](uint64_t* done) -> int64_t {
    std::lock_guard<std::mutex> lock(f->lock);
    const int r = mediaio::writeFrame(f, video != 0, video ? 1 : channels, buffer->info, buffer->pData, bytes, raw);
    if (r == MF_OK) *done = bytes;
    return r;
  };
  // Without an overlap record the same job runs on the caller's thread, so both ways write alike.
  if (!overlap) {
    uint64_t done = 0;
    return job(&done);
  }
  {
    std::lock_guard<std::mutex> lock(f->lock);
    if (!f->async) f->async.reset(new (std::nothrow) mediaio::Async);
    if (!f->async) return MF_ERR_IO;
  }
  if (!f->async->post(static_cast<MFOVERLAPPED*>(overlap), job)) return MF_ERR_IO;
  return MF_PENDING;
}

void registerFile(MFFILE* f) {
  std::lock_guard<std::mutex> l(g_filesLock);
  g_files.insert(f);
}

// False when the file was not open (closed already through another copy of its handle).
bool forgetFile(MFFILE* f) {
  std::lock_guard<std::mutex> l(g_filesLock);
  // Looking up and removing are one step under the lock, so if two threads close copies of one
  // handle, exactly one gets true and destroys the file.
  return g_files.erase(f) != 0;
}

// Creates the file on disk as the creation mode says; false when it may not.
bool createOnDisk(const char* path, uint32_t creation, bool keepOpen, int* fdOut) {
  int flags;
  switch (creation) {
    case MF_CREATE_NEW:
    // O_EXCL makes an existing file fail instead of being touched.
    case MF_OPEN_ALWAYS:  // writing into an existing file is not offered: only a new one
      flags = O_CREAT | O_EXCL;
      break;
    case MF_CREATE_ALWAYS:
      flags = O_CREAT | O_TRUNC;
      break;
    default:
      return false;
  }
  // Open for reading as well as writing, since a container being written can be read through the
  // same descriptor.
  const int fd = open(path, O_RDWR | O_CLOEXEC | flags, 0666);
  if (fd < 0) return false;
  if (keepOpen)
    *fdOut = fd;
  else
    close(fd);
  return true;
}

// On failure returns null and leaves f to the caller to delete; a file created on the way has been
// removed again.
MFHANDLE openForWriting(MFFILE* f, const char* path, uint32_t creation, uint32_t mode) {
  int type = static_cast<int>(mode & MF_TYPE_MASK);
  if (type == 0) {
    const mediaio::TypeEntry* t = mediaio::typeOfPath(path);
    // An unknown extension becomes -1, which the test below turns into a refusal.
    type = t ? int(t->type) : -1;
  }
  const mediaio::TypeEntry* entry = type > 0 ? mediaio::findType(uint32_t(type)) : nullptr;
  // Comes before anything is created, so a type that can't be written leaves no empty file behind.
  if (!entry || !(entry->flags & MF_TYPEFLAG_WRITE)) return nullptr;
  {
    std::lock_guard<std::mutex> l(g_defaultsLock);
    // The defaults are copied, so a later mfSetDefaults doesn't reach a file that is already open.
    f->general = g_defGeneral;
    if (g_haveDefVideo) f->fileVideo = g_defVideo;
    f->fileAudio = g_defAudio;
  }
  f->fileType = uint32_t(type);
  f->writable = true;
  if (f->fileType == MF_TYPE_CONTAINER) {
    if (!createOnDisk(path, creation, true, &f->fd)) return nullptr;
    // A header from the start: a reader can walk the frames while the file grows.
    if (mediaio::finish(f) != MF_OK) {
      close(f->fd);
      f->fd = -1;
      unlink(path);
      return nullptr;
    }
    return f;
  }
  int fd = -1;
  if (!createOnDisk(path, creation, true, &fd)) return nullptr;
  // The descriptor goes to the sink and f->fd stays -1, so the close in destroyFile leaves it
  // alone.
  f->sink = mediaio::AvSink::create(path, fd, f->fileType != MF_TYPE_WAV);
  if (!f->sink) {
    unlink(path);
    return nullptr;
  }
  return f;
}

}  // namespace

namespace mediaio {

// Without a default, returns false and leaves out untouched.
bool defaultVideo(QELVIDEO* out) {
  std::lock_guard<std::mutex> l(g_defaultsLock);
  if (g_haveDefVideo) *out = g_defVideo;
  return g_haveDefVideo;
}

int writeFrame(MFFILE* f, bool video, uint32_t mask, const uint8_t* info, const uint8_t* data, uint64_t bytes,
               bool raw) {
  // After a first write failure all further writes return the same error, so a file can't go on
  // with a hole in it.
  if (f->error) return f->error;
  int r;
  if (f->sink) {
    // Left until the first frame because mfSetFileInfo may change the description up to that
    // point.
    if (!f->sink->started()) configureSink(f);
    if (raw && video) {
      mediaio::SinkSetup s = f->sink->setupInUse();
      // A raw frame is in the stored layout already; naming that layout as the handed one too
      // keeps the sink from converting it.
      s.handed = s.picture;
      f->sink->setup(s);
    }
    r = video ? f->sink->writeVideo(data, bytes, info) : f->sink->writeAudio(mask, data, bytes);
    // An I/O failure marks the file for good, while a refused argument leaves it open for the next
    // frame.
    if (r == MF_ERR_IO) f->error = r;
    return r;
  }
  r = appendChunk(f, video ? kKindVideo : kKindAudio, mask, info, data, bytes);
  return r;
}

}  // namespace mediaio

namespace {

// Finds the kind by trial, in an order that matters: space, live source, new file, container, and
// last whatever FFmpeg can open. Returns null with nothing left allocated if all fail. With listed
// = false the file is unknown to fileOf, and the caller must end it through destroyFile.
MFHANDLE openFile(const char* path, uint32_t access, uint32_t creation, uint32_t mode, bool listed = true) {
  if (!path || !*path) return nullptr;
  auto* f = new (std::nothrow) MFFILE;
  if (!f) return nullptr;
  f->path = path;
  const uint32_t kind = mode & MF_TYPE_MASK;
  const bool spaceMode = kind == mediaio::kModeClipSpace || kind == mediaio::kModeTimecodeSpace;
  // An edit list becomes a space when it is opened for reading; one of the two space modes makes a
  // space of any path.
  if (spaceMode || (!(access & MF_ACCESS_WRITE) && mediaio::isEditList(path))) {
    const auto spaceKind = kind == mediaio::kModeClipSpace ? mediaio::Space::Clips : mediaio::Space::Timecode;
    // Write access is passed on to the space, but the MFFILE itself stays not writable: writes
    // need the space's record target.
    f->space = mediaio::Space::open(path, spaceKind, spaceMode && (access & MF_ACCESS_WRITE));
    if (!f->space) {
      delete f;
      return nullptr;
    }
    f->finished = true;
    if (listed) registerFile(f);
    return f;
  }
  if (!(access & MF_ACCESS_WRITE) && (f->live = mediaio::LiveSource::open(path))) {
    f->finished = true;
    if (listed) registerFile(f);
    return f;
  }
  if (access & MF_ACCESS_WRITE) {
    if (!openForWriting(f, path, creation, mode)) {
      delete f;
      return nullptr;
    }
    if (listed) registerFile(f);
    return f;
  }
  if (!(access & MF_ACCESS_READ)) {
    delete f;
    return nullptr;
  }
  f->fd = open(path, O_RDONLY | O_CLOEXEC);
  // The layer's own format is tried first. A file that load doesn't accept is closed here and
  // opened again by path in the FFmpeg source.
  if (f->fd >= 0 && mediaio::load(f)) {
    if (listed) registerFile(f);
    return f;
  }
  if (f->fd >= 0) close(f->fd);
  // Reset because a descriptor of 0 or more is what marks a container in mfCopyFrame and gets
  // closed in destroyFile.
  f->fd = -1;
  uint32_t rate, scale;
  {
    std::lock_guard<std::mutex> l(g_defaultsLock);
    rate = g_haveDefVideo ? g_defVideo.rate : 0;
    scale = g_haveDefVideo ? g_defVideo.scale : 0;
  }
  f->source = mediaio::AvSource::open(path, rate, scale);
  if (!f->source) {
    delete f;
    return nullptr;
  }
  const mediaio::TypeEntry* t = mediaio::typeOfPath(path);
  f->fileType = t ? t->type : 0;
  f->finished = true;
  if (listed) registerFile(f);
  return f;
}

// Everything a close does once the file is no longer listed.
int destroyFile(MFFILE* f) {
  // Queued jobs use the file and its lock, so they must be done before anything below is taken
  // apart.
  if (f->async) f->async->drain();
  mediaio::closeWriterOf(f);
  for (MFTREADER* r : f->readers) {
    // A read holds its reader's lock from start to end, so this waits for one in progress. The
    // next read finds null and fails.
    std::lock_guard<std::mutex> l(r->lock);
    r->file = nullptr;
  }
  int r = MF_OK;
  if (f->sink) {
    // A sink with an earlier write failure is not finished; the close reports that failure.
    r = f->error ? f->error : f->sink->finish();
  } else if (f->writable && (!f->finished || f->metaDirty)) {
    r = mediaio::finish(f);
  }
  if (f->fd >= 0) close(f->fd);
  // Stops the thread while the rest of the file still exists.
  f->async.reset();
  delete f;
  return r;
}

int closeFile(MFHANDLE* file) {
  MFFILE* f = file ? *file : nullptr;
  // Once removed, the file is gone for all copies of the handle. A second close fails here without
  // following the pointer.
  if (!f || !forgetFile(f)) return MF_ERR_FAIL;
  const int r = destroyFile(f);
  *file = nullptr;
  return r;
}

}  // namespace

namespace mediaio {

// For the files a space plays. Mode 0 lets the path decide the kind, so an edit list gives another
// space; that is how spaces come to be nested. The last shared pointer to go closes the file.
std::shared_ptr<MFFILE> openInner(const std::string& path) {
  MFFILE* f = openFile(path.c_str(), MF_ACCESS_READ, MF_OPEN_EXISTING, 0, false);
  if (!f) return nullptr;
  return std::shared_ptr<MFFILE>(f, [](MFFILE* g) { destroyFile(g); });
}

std::shared_ptr<MFFILE> createRecordFile(const std::string& path, const RecordInfo& info, uint32_t videoMask,
                                         uint32_t audioMask) {
  MFFILE* f = openFile(path.c_str(), MF_ACCESS_WRITE, MF_CREATE_NEW, 0, false);
  if (!f) return nullptr;
  // From here on, letting go of the pointer finishes and closes the file.
  std::shared_ptr<MFFILE> file(f, [](MFFILE* g) { destroyFile(g); });
  std::lock_guard<std::mutex> lock(f->lock);
  if (info.haveGeneral) f->general = info.general;
  if (info.haveVideo) f->fileVideo = info.video;
  if (info.haveSysVideo) {
    f->sysVideo = info.sysVideo;
    f->haveSysVideo = true;
  }
  // Without recorded video the defaults copied in at opening must go as well: the zero size they
  // leave is what makes configureSink set up a file of sound alone.
  if (!videoMask) {
    f->fileVideo = QELVIDEO{};
    f->haveSysVideo = false;
  }
  if (info.haveAudio) f->fileAudio = info.audio;
  // As many stored channels as the record's audio mask reaches, 48 kHz 32-bit unless told.
  uint32_t channels = 0;
  // Counts up to the highest bit set, not the bits: mask 0x5 gives 3 channels, leaving channel 2
  // its place though it isn't recorded.
  for (uint32_t m = audioMask; m; m >>= 1) ++channels;
  WAVEFORMATEX& w = f->fileAudio.wfx;
  w.wFormatTag = 1;
  w.nChannels = uint16_t(channels);
  if (!w.nSamplesPerSec) w.nSamplesPerSec = 48000;
  // Depths other than 16, 24 and 32 become 32. Three channels of 32 bits then have a block of 12
  // bytes, which is 576000 bytes per second at 48000.
  if (w.wBitsPerSample != 16 && w.wBitsPerSample != 24 && w.wBitsPerSample != 32) w.wBitsPerSample = 32;
  w.nBlockAlign = uint16_t(channels * w.wBitsPerSample / 8);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  f->audioMask = audioMask;
  if (info.haveSysAudio) {
    f->sysAudio = info.sysAudio;
    f->haveSysAudio = true;
  }
  return file;
}

int finishRecordFile(MFFILE* f, uint32_t* frames) {
  // Before the lock is taken: the queued writes need it, and waiting for them while holding it
  // would never end.
  if (f->async) f->async->drain();
  std::lock_guard<std::mutex> lock(f->lock);
  int r = MF_OK;
  if (f->sink) {
    r = f->error ? f->error : f->sink->finish();
    const SinkSetup& s = f->sink->setupInUse();
    if (frames) {
      // With pictures their count is the answer. For sound alone, 96000 samples at 48000 with rate
      // 30000 and scale 1001 come to 59.94, cut to 59 whole frames; a missing rate, scale or
      // sample rate gives 0.
      if (s.picture != Layout::None) {
        *frames = f->sink->videoFrames();
      } else {
        // Sound only: whole frames of the rate the record was described with.
        const uint32_t rate = s.rate ? s.rate : f->general.rate, scale = s.scale ? s.scale : f->general.scale;
        *frames = rate && scale && s.sampleRate
                      ? uint32_t(f->sink->samples() * rate / (uint64_t(s.sampleRate) * scale))
                      : 0;
      }
    }
  } else {
    if (!f->finished || f->metaDirty) r = finish(f);
    if (frames) {
      size_t n = f->video.size();
      // Video and the sound of each mask may differ in length; the longest one gives the
      // recording's length.
      for (const auto& entry : f->audio) n = std::max(n, entry.second.size());
      *frames = uint32_t(n);
    }
  }
  return r;
}

}  // namespace mediaio

// Failed opens are logged too, with a null handle.
MFHANDLE mfOpen(const char* path, uint32_t access, uint32_t, void*, uint32_t creation, uint32_t,
                uint32_t mode) {
  MFHANDLE f = openFile(path, access, creation, mode);
  mediaio::logOpen(path, access, creation, mode, f);
  return f;
}

int mfClose(MFHANDLE* file) {
  // Copied first because a successful close sets the caller's handle to null. Afterwards it serves
  // the log as a value and is not followed.
  const void* handle = file ? *file : nullptr;
  const int r = closeFile(file);
  mediaio::logClose(handle, r);
  return r;
}

void mfCloseAll(void) {
  for (;;) {
    MFFILE* f;
    {
      std::lock_guard<std::mutex> l(g_filesLock);
      if (g_files.empty()) return;
      // One file is taken per round and the lock dropped again, since mfClose takes the same lock
      // to remove it. Reading the set afresh each time also copes with files that other threads
      // close meanwhile. Callers' own copies aren't set to null, but fileOf refuses them from then
      // on.
      f = *g_files.begin();
    }
    mfClose(&f);
  }
}

// Takes the handle itself and checks it for null alone, not against the open files, so it must
// still be open. The same holds for mfSetActive, mfChannels, mfFindKeyFrame and mftrOpen.
uint32_t mfSetHandle(MFHANDLE file, uint32_t role) {
  if (!file) return 0;
  std::lock_guard<std::mutex> lock(file->lock);
  file->role = role;
  return role;
}

int mfSetActive(MFHANDLE file, uint32_t active, uint32_t) {
  if (!file) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(file->lock);
  file->active = active;
  // The source is told to go idle, while the file stays open and listed.
  if (!active && file->source) file->source->idle();
  return MF_OK;
}

namespace {

int channelsOf(MFFILE* file, uint32_t* video, uint32_t* audio, uint32_t* info) {
  if (file->live) {
    const uint32_t n = file->live->spec().channels;
    if (video) *video = 1;
    // One bit per channel: 2 channels give (1 << 2) - 1 = 3. From 32 on the full mask is given
    // directly, because shifting a 32-bit value by 32 is undefined.
    if (audio) *audio = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    if (info) *info = 0;
    return MF_OK;
  }
  std::lock_guard<std::mutex> lock(file->lock);
  uint32_t v = 0, a = 0;
  auto maskOf = [](uint32_t channels) { return channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1; };
  if (file->source) {
    const mediaio::SourceFacts& s = file->source->facts();
    v = s.video ? 1 : 0;
    a = s.audio ? maskOf(s.channels) : 0;
  } else {
    // A described picture size is enough, so a new file reports video before its first frame.
    v = !file->video.empty() || qelVideoWidth(file->fileVideo) ? 1 : 0;
    // The caller's mask and the masks of stored chunks are joined; the channel count is consulted
    // only if both leave nothing.
    a = file->audioMask;
    for (const auto& entry : file->audio) a |= entry.first;
    if (!a && file->fileAudio.wfx.nChannels) a = maskOf(file->fileAudio.wfx.nChannels);
  }
  if (video) *video = v;
  if (audio) *audio = a;
  if (info) *info = 0;
  return MF_OK;
}

}  // namespace

int mfChannels(MFHANDLE file, uint32_t* video, uint32_t* audio, uint32_t* info) {
  if (!file) return MF_ERR_FAIL;
  // A space has the channels of the media it plays; a clip space playing nothing those its
  // clips hold, so that a channel opened on it keeps channels to play them with.
  uint32_t idleVideo = 0, idleAudio = 0;
  if (file->space && file->space->idleChannels(&idleVideo, &idleAudio)) {
    if (video) *video = idleVideo;
    if (audio) *audio = idleAudio;
    if (info) *info = 0;
    return MF_OK;
  }
  std::shared_ptr<MFFILE> inner;
  for (int depth = 0; file && file->space; ++depth) {
    uint32_t frames = 0;
    // Follows spaces down to a media file, holding the current one in inner. At the depth limit
    // inner becomes null, which ends the walk as if nothing were played.
    inner = depth < 4 ? file->space->describer(&frames) : nullptr;
    file = inner.get();
  }
  // A space with nothing to describe it has no channels, which is a valid answer and not a
  // failure.
  if (!file) {
    if (video) *video = 0;
    if (audio) *audio = 0;
    if (info) *info = 0;
    return MF_OK;
  }
  return channelsOf(file, video, audio, info);
}

// A null part leaves its default as it was. New files start from these, and the video rate and
// scale also go to FFmpeg sources opened for reading.
int mfSetDefaults(const QELGENERAL* general, const QELVIDEO* video, const QELAUDIO* audio) {
  std::lock_guard<std::mutex> l(g_defaultsLock);
  if (general) g_defGeneral = *general;
  if (video) {
    g_defVideo = *video;
    g_haveDefVideo = true;
  }
  if (audio) g_defAudio = *audio;
  return MF_OK;
}

namespace mediaio {

namespace {

// A space is described by the media it plays, with its own length (a few levels deep).
int describeFile(MFFILE* f, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio, QELTCINFO* tc, int depth) {
  // Works with innerFileInfo in turns: that one sends spaces here, and this one sends media files
  // back.
  if (!f->space) return innerFileInfo(f, general, video, audio, tc);
  uint32_t frames = 0;
  std::shared_ptr<MFFILE> inner = f->space->describer(&frames);
  if (!inner || depth >= 4) return MF_ERR_FAIL;
  const int r = describeFile(inner.get(), general, video, audio, tc, depth + 1);
  // Applied on the way out of the recursion, so the outermost space's length is the last one
  // written. A length of 0 leaves the media's own count standing.
  if (r == MF_OK && frames) {
    if (general) general->frameCount = frames;
    if (video) video->frameCount = frames;
  }
  return r;
}

}  // namespace

int innerFileInfo(MFFILE* f, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio, QELTCINFO* tc) {
  if (f->space) return describeFile(f, general, video, audio, tc, 0);
  std::lock_guard<std::mutex> lock(f->lock);
  if (f->live) {
    f->live->describe(general, video, audio, tc);
    if (video && f->haveOutVideo) {
      const Layout l = mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount);
      // Replaces the layout fields after describe has filled the rest; an unknown asked layout
      // leaves the description alone.
      if (l != Layout::None) mediaio::describeLayout(*video, l);
    }
    return MF_OK;
  }
  if (f->source) {
    describeSource(f, general, video, audio, tc);
    return MF_OK;
  }
  const uint32_t frames = f->sink ? f->sink->videoFrames() : static_cast<uint32_t>(f->video.size());
  if (general) {
    *general = f->general;
    general->frameCount = frames;
  }
  if (video) {
    *video = f->storedVideo();
    // A file being read is described as it will be delivered, one being written as its frames are
    // handed in or stored.
    if (!f->writable && f->haveOutVideo) {
      const Layout l = mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount);
      if (l != Layout::None) mediaio::describeLayout(*video, l);
    }
    // Must follow the copy above, which brings in whatever count the caller's description held.
    video->frameCount = frames;
    video->threadedCloseComplete = f->threadedCloseComplete ? 1 : 0;
  }
  if (audio) *audio = f->storedAudio();
  if (tc) {
    *tc = f->tc;
    // The timecode types are the described ones, but a start is reported as absent for containers
    // and files being written.
    tc->startFrames = tc->ltcOffset = tc->vitcOffset = MF_NO_TC;
  }
  return MF_OK;
}

}  // namespace mediaio

int mfGetFileInfo(MFHANDLE* file, uint32_t, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio,
                  QELTCINFO* tc) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  return mediaio::innerFileInfo(f, general, video, audio, tc);
}

namespace {

void putSlot(MFMETADATA* meta, uint32_t slot, const std::string& text) {
  // An id past the last slot or an empty text leaves the slot as the caller passed it, so the
  // structure should come in cleared. Longer texts are cut to the slot.
  if (slot < MF_META_TEXT_SLOTS && !text.empty()) snprintf(meta->text[slot], MF_META_TEXT_SIZE, "%s", text.c_str());
}

// The FourCC-based media subtype identifier: the characters first-lowest, then the
// fixed tail 0000-0010-8000-00AA00389B71.
void compressionIdOf(uint32_t fourcc, uint32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (fourcc <= 0x1FFFFFFFu) return;  // a plain compression number, no FourCC
  out[0] = __builtin_bswap32(fourcc);
  // These words are the tail's bytes read as little-endian numbers: 00 38 9B 71 becomes
  // 0x719B3800. The code itself goes in byte-swapped above.
  out[1] = 0x00100000u;
  out[2] = 0xAA000080u;
  out[3] = 0x719B3800u;
}

}  // namespace

int mfGetFileMetadata(MFHANDLE* file, MFMETADATA* meta) {
  MFFILE* f = fileOf(file);
  if (!f || !meta) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  QELTCINFO tc{};
  uint32_t fourcc = 0;
  if (f->source) {
    const mediaio::SourceFacts& s = f->source->facts();
    for (const auto& [slot, text] : s.tags) putSlot(meta, slot, text);
    describeSource(f, nullptr, nullptr, nullptr, &tc);
    // Without a known start the caller's value is left in place.
    if (tc.startFrames != MF_NO_TC) meta->timeCode = tc.startFrames;
    meta->totalStreams = s.streams;
    meta->totalLength = s.frameCount;
    fourcc = s.fourcc;
  } else {
    for (const auto& [id, item] : f->meta) putSlot(meta, id, item.text);
    tc = f->tc;
    const uint32_t frames = f->sink ? f->sink->videoFrames() : static_cast<uint32_t>(f->video.size());
    meta->totalLength = frames;
    fourcc = f->storedVideo().bmi.biCompression;
  }
  meta->tcType = tc.fileTcType;
  meta->ltcTcType = tc.ltcType;
  meta->vitcTcType = tc.vitcType;
  compressionIdOf(fourcc, meta->compressionId);
  return MF_OK;
}

int mfSetFileInfo(MFHANDLE* file, uint32_t mask, const QELGENERAL* general, const QELVIDEO* video,
                  const QELAUDIO* audio, const QELTCINFO* tc) {
  MFFILE* f = fileOf(file);
  // A space keeps it for the files its recordings make.
  if (f && f->space) return f->space->keepRecordInfo(mask, general, video, audio, false);
  if (!f || !f->writable) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  // Once the first frame has gone in, the setup can no longer follow a changed description.
  if (f->sink && f->sink->started()) return MF_ERR_FAIL;  // the movie's tracks are laid down
  // The parts are stored before the codec is judged, so after MF_ERR_CODEC the file still holds
  // the new description.
  if (general) f->general = *general;
  if (video) f->fileVideo = *video;
  if (audio) {
    f->fileAudio = *audio;
    f->audioMask = mask;
  }
  if (tc) f->tc = *tc;
  if (video) {
    const uint32_t fourcc = video->bmi.biCompression;
    // A sink is held to the two layouts it stores, judged by FourCC alone (bit count 0). A
    // container takes any of the uncompressed codes.
    if (f->sink ? mediaio::layoutOf(fourcc, 0) != Layout::V210 && mediaio::layoutOf(fourcc, 0) != Layout::Uyvy8
                : !isUncompressed(fourcc))
      return MF_ERR_CODEC;
  }
  return MF_OK;
}

int mfSetSysInfo(MFHANDLE* file, uint32_t, const QELGENERAL*, const QELVIDEO* video, const QELAUDIO* audio,
                 const QELTCINFO*) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  // A writable space uses the form twice: kept here for the files it records and, as its own
  // handle isn't writable, stored below as the form to play in, which spaceTarget hands to the
  // clips.
  if (f->space && f->space->writable()) f->space->keepRecordInfo(0, nullptr, video, audio, true);
  std::lock_guard<std::mutex> lock(f->lock);
  // For a file being read this is the form to deliver, and for one being written the form frames
  // arrive in.
  if (!f->writable) {
    if (video) {
      f->outVideo = *video;
      f->haveOutVideo = true;
    }
    if (audio) {
      f->outAudio = *audio;
      f->haveOutAudio = true;
    }
    return MF_OK;
  }
  if (video) {
    f->sysVideo = *video;
    f->haveSysVideo = true;
  }
  if (audio) {
    f->sysAudio = *audio;
    f->haveSysAudio = true;
  }
  return MF_OK;
}

namespace {

int fileMode(MFFILE* f, MEDIACMD* cmd) {
  // A live source answers all its commands itself, so the two value groups below don't apply to
  // it.
  if (f->live) return f->live->setMode(cmd);
  if (cmd->cmdalt == MF_VALUE_METADATA) return metadataValue(f, cmd);
  if (cmd->cmdalt == MF_VALUE_CLIPINFO) return clipInfoValue(f, cmd);
  return MF_ERR_FAIL;
}

int setMode(MFHANDLE* file, MEDIACMD* cmd) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  // Comes before any field is used, for spaces and files alike.
  if (!mediaCmdValid(cmd) || mediaCmdSize(cmd) < MEDIACMD_HEADER_SIZE) return MF_ERR_ARGUMENT;
  if (f->space) return f->space->setMode(cmd);
  return fileMode(f, cmd);
}

}  // namespace

namespace mediaio {

int innerSetMode(MFFILE* f, MEDIACMD* cmd) {
  // For files a space has opened: they aren't in the open set, so the handle look-up of setMode
  // would refuse them. The record must have passed setMode's checks already.
  return fileMode(f, cmd);
}

}  // namespace mediaio

int mfSetMode(MFHANDLE* file, MEDIACMD* cmd) {
  if (!mediaio::callLogOn()) return setMode(file, cmd);
  MEDIACMD sent;
  // The answer is written over the record, so what was sent has to be kept for the log before the
  // call. With logging off this copy is saved.
  mediaio::keepRecord(sent, cmd);
  const int r = setMode(file, cmd);
  mediaio::logSetMode(file ? *file : nullptr, cmd ? &sent : nullptr, cmd, r);
  return r;
}

int mfSetCodecOption(MFHANDLE* file, uint32_t, uint32_t fourcc, uint32_t option, uint32_t value,
                     MFCODECANSWER* answer) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  const auto key = std::make_pair(fourcc, option);
  // All ones asks for the stored value and therefore can't be stored itself. An option that was
  // never set fails.
  if (value == 0xFFFFFFFFu) {
    auto it = f->codecOptions.find(key);
    if (it == f->codecOptions.end()) return MF_ERR_FAIL;
    value = it->second;
  } else {
    f->codecOptions[key] = value;
  }
  if (answer) {
    answer->value = value;
    snprintf(answer->text, sizeof(answer->text), "%u", value);
  }
  return MF_OK;
}

int64_t mfReadFrameUnc(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                       DFRAME* buffer, void* overlap, uint32_t size) {
  // The last argument separates the pair of read calls: false delivers the asked layout, true the
  // stored packet. In both, the log also tells a size question (no buffer) from a read.
  const int64_t r = readCall(file, frame, count, channels, video, buffer, overlap, size, false);
  mediaio::logFrames(MF_CALL_READ, file ? *file : nullptr, frame, channels, video, false, !buffer, r);
  return r;
}

int64_t mfReadFrame(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                    DFRAME* buffer, void* overlap, uint32_t size) {
  const int64_t r = readCall(file, frame, count, channels, video, buffer, overlap, size, true);
  mediaio::logFrames(MF_CALL_READ, file ? *file : nullptr, frame, channels, video, true, !buffer, r);
  return r;
}

int64_t mfWriteFrameUnc(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                        DFRAME* buffer, void* overlap, uint32_t size) {
  // Here the last argument is false for frames in the handed form and true for frames already in
  // the stored one. The difference matters to sinks; a container appends the bytes as they come
  // either way.
  const int64_t r = writeCall(file, frame, count, channels, video, buffer, overlap, size, false);
  mediaio::logFrames(MF_CALL_WRITE, file ? *file : nullptr, frame, channels, video, false, !buffer, r);
  return r;
}

int64_t mfWriteFrame(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                     DFRAME* buffer, void* overlap, uint32_t size) {
  const int64_t r = writeCall(file, frame, count, channels, video, buffer, overlap, size, true);
  mediaio::logFrames(MF_CALL_WRITE, file ? *file : nullptr, frame, channels, video, true, !buffer, r);
  return r;
}

// Copies a stored picture from file to file without decoding. The buffer receives the frame
// information and byte count, not the picture. MF_ERR_FAIL means the shortcut doesn't apply, and
// the caller can still read and write the frame.
int64_t mfCopyFrame(MFHANDLE* target, MFHANDLE* source, uint32_t frame, uint32_t number, DFRAME* buffer) {
  MFFILE* s = fileOf(source);
  MFFILE* t = fileOf(target);
  int64_t r = MF_ERR_FAIL;
  // The files must differ, because locking one mutex twice is undefined. Spaces, live sources and
  // files being written have no settled stored bytes to copy from here.
  if (s && t && s != t && buffer && !s->space && !s->live && !s->writable && t->writable && !t->space) {
    // Takes both locks without risk of deadlock, even when another thread copies the opposite way.
    std::scoped_lock both(s->lock, t->lock);
    int fd = -1;
    uint64_t offset = 0, bytes = 0;
    bool placed = false;
    Layout stored = Layout::None;
    if (s->source) {
      placed = s->source->packetPlace(frame, &fd, &offset, &bytes);
      if (placed) fillFrameInfo(buffer, frame);
      stored = mediaio::layoutOf(s->source->facts().fourcc, s->source->facts().bitCount);
    } else if (s->fd >= 0) {
      placed = mediaio::chunkPlace(s, frame, 1, true, buffer->info, &fd, &offset, &bytes);
      stored = mediaio::layoutOf(s->fileVideo.bmi.biCompression, s->fileVideo.bmi.biBitCount);
    }
    FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(buffer->info);
    // A frame marked for effects goes through the caller's codec.
    if (placed && !info->effects && !t->writer) {
      // Renumbered in the information alone; the frame goes to the end of the target whatever
      // number says.
      info->frame = number;
      buffer->qwBytes = bytes;
      if (t->error) {
        r = t->error;
      } else if (t->sink) {
        // This path goes round writeFrame, so the first-frame setup and the lasting I/O error are
        // handled here as well.
        if (!t->sink->started()) configureSink(t);
        r = t->sink->copyVideo(fd, offset, bytes, stored, buffer->info);
        if (r == MF_ERR_IO) t->error = r;
      } else {
        r = mediaio::appendChunk(t, mediaio::kKindVideo, 1, buffer->info, nullptr, bytes, fd, offset);
      }
    }
  }
  // Logged as the read and the write it stands for; a refusal is neither.
  if (r != MF_ERR_FAIL) {
    mediaio::logFrames(MF_CALL_READ, *source, frame, 1, 1, true, false, MF_OK);
    mediaio::logFrames(MF_CALL_WRITE, *target, 0xFFFFFFFFu, 1, 1, false, false, r);
  }
  return r;
}

// Returns 1 when the transfer is over and 0 while it is pending.
int mfGetOverlappedResult(MFHANDLE* file, void* overlap, uint64_t* bytes, uint32_t wait) {
  MFFILE* f = fileOf(file);
  if (!f || !overlap) return MF_ERR_ARGUMENT;
  auto* record = static_cast<MFOVERLAPPED*>(overlap);
  // Writes through a space ran on the file its recording made.
  std::shared_ptr<MFFILE> target = f->space ? f->space->recordTarget() : nullptr;
  if (target) f = target.get();
  mediaio::Async* async;
  {
    std::lock_guard<std::mutex> lock(f->lock);
    // Just the pointer is fetched under the lock. Waiting with the lock held would block the very
    // job being waited for, as that job takes it.
    async = f->async.get();
  }
  if (!async) {
    // Never posted on this file: nothing runs.
    if (mediaio::overlapStatus(record) == MF_PENDING) return 0;
    if (bytes) *bytes = record->bytes;
    return 1;
  }
  return async->result(record, bytes, wait != 0);
}

int64_t mfFindKeyFrame(MFHANDLE file, uint32_t, uint32_t, uint32_t frame, uint32_t direction) {
  if (!file) return -1;
  std::lock_guard<std::mutex> lock(file->lock);
  if (file->source) return file->source->keyFrame(frame, direction);
  // Container frames are whole pictures.
  const uint64_t count = file->sink ? file->sink->videoFrames() : file->video.size();
  // Direction 1 looks at the frame itself and then backwards, direction 2 strictly before it. With
  // 10 frames, direction 2 from frame 50 gives 9 and from frame 0 gives -1.
  if (direction == 1) return frame < count ? int64_t(frame) : -1;
  if (direction == 2) return frame > 0 && count > 0 ? int64_t(std::min<uint64_t>(frame - 1, count - 1)) : -1;
  return -1;
}

MFTRHANDLE mftrOpen(MFHANDLE file) {
  if (!file) return nullptr;
  std::lock_guard<std::mutex> lock(file->lock);
  if (file->writable) return nullptr;
  auto* r = new (std::nothrow) MFTREADER;
  if (!r) return nullptr;
  r->file = file;
  if (file->source) {
    const mediaio::SourceFacts& s = file->source->facts();
    // A decoder of its own, so this reader's position doesn't disturb the file's. Passing the
    // file's rate and scale keeps both numbering frames alike. Readers of other kinds have no
    // source and read through the file.
    r->source = mediaio::AvSource::open(file->path, s.rate, s.scale);
    if (!r->source) {
      delete r;
      return nullptr;
    }
  }
  // Listed so that destroyFile can detach it; without this a reader would keep a pointer to a
  // deleted file.
  file->readers.insert(r);
  return r;
}

int64_t mftrReadFrameUnc(MFTRHANDLE reader, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                         DFRAME* buffer, void*, uint32_t size, uint32_t convert) {
  if (!reader) return MF_ERR_FAIL;
  if (count != 1) return MF_ERR_ARGUMENT;
  // Held for the whole read, which makes a closing file wait until this one is done.
  std::lock_guard<std::mutex> rl(reader->lock);
  MFFILE* f = reader->file;
  if (!f) return MF_ERR_FAIL;
  // A convert of 0 or all ones asks for no particular layout; the file's asked layout, then its
  // own, is used instead.
  Layout want = convert && convert != 0xFFFFFFFFu ? mediaio::layoutOf(convert, 32) : Layout::None;
  std::shared_ptr<MFFILE> inner;
  if (f->space) {
    // A space reads from the file under the frame, which keeps its own decoder state.
    uint32_t mapped = 0;
    inner = spaceTarget(f, frame, channels, video != 0, &mapped);
    if (!inner) return buffer ? MF_ERR_FAIL : 0;
    f = inner.get();
    const uint32_t asked = frame;
    frame = mapped;
    std::lock_guard<std::mutex> lock(f->lock);
    if (f->sink) return MF_ERR_FAIL;
    // spaceTarget has just put the space's asked form into this file, so that is what applies when
    // the call names none.
    if (want == Layout::None && f->haveOutVideo)
      want = mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount);
    int64_t r = f->source ? readSource(f, f->source.get(), frame, channels, video != 0, buffer, size,
                                       want != Layout::None ? want : deliveredLayout(f), false)
                          : readContainer(f, frame, channels, video != 0, buffer, size, want);
    // Puts back the number the caller asked for, as the read has entered the clip's own.
    if (buffer && r == MF_OK) memcpy(buffer->info, &asked, 4);
    return r;
  }
  std::lock_guard<std::mutex> lock(f->lock);
  if (f->live) {
    if (want == Layout::None && f->haveOutVideo)
      want = mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount);
    return readLive(f, frame, channels, video != 0, buffer, size, want);
  }
  if (!reader->source) {
    const Layout asked = want != Layout::None ? want
                         : f->haveOutVideo   ? mediaio::layoutOf(f->outVideo.bmi.biCompression, f->outVideo.bmi.biBitCount)
                                             : Layout::None;
    return readContainer(f, frame, channels, video != 0, buffer, size, asked);
  }
  // The reader's decoder does the work, but the file's lock is still needed for the asked forms
  // that deliveredLayout and readSource look up.
  if (want == Layout::None) want = deliveredLayout(f);
  return readSource(f, reader->source.get(), frame, channels, video != 0, buffer, size, want, false);
}

int mftrSetReadSpeed(MFTRHANDLE reader, uint32_t state, int32_t speed) {
  if (!reader) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> l(reader->lock);
  reader->state = state;
  reader->speed = speed;
  return MF_OK;
}

int mftrGetReadSpeed(MFTRHANDLE reader, uint32_t* state, int32_t* speed) {
  if (!reader) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> l(reader->lock);
  // Read under one lock, so state and speed come from the same mftrSetReadSpeed call. Either
  // output may be null.
  if (state) *state = reader->state;
  if (speed) *speed = reader->speed;
  return MF_OK;
}

int mftrClose(MFTRHANDLE reader) {
  if (!reader) return MF_ERR_FAIL;
  {
    std::lock_guard<std::mutex> rl(reader->lock);
    // Null if the file closed first; then there is no list to leave. The locks are taken in the
    // same order as in a read.
    if (MFFILE* f = reader->file) {
      std::lock_guard<std::mutex> lock(f->lock);
      f->readers.erase(reader);
    }
  }
  // Outside the block above, because the lock must be released before the mutex inside the reader
  // is destroyed.
  delete reader;
  return MF_OK;
}

void mfTestFailWriteAfter(int writes) {
  mediaio::setScriptedWriteFailure(writes);
}

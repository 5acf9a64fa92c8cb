#include "avsink.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "avsource.h"
#include "hwboard.h"
#include "mediafile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/timecode.h>
}

namespace mediaio {
namespace {

// Samples per audio packet at most.
constexpr size_t kAudioPacketSamples = 4096;

AVCodecID pcmCodec(uint32_t bits) {
  switch (bits) {
    case 16:
      return AV_CODEC_ID_PCM_S16LE;
    case 24:
      return AV_CODEC_ID_PCM_S24LE;
    case 32:
      return AV_CODEC_ID_PCM_S32LE;
    default:
      return AV_CODEC_ID_NONE;
  }
}

bool dropFrame(uint32_t tcType) {
  return tcType == 4 || tcType == 32 || tcType == 34 || tcType == 132;
}

// The muxer's output goes to the sink's own descriptor: the file was made empty, so it is
// never truncated again (a truncated file is flushed to the disk at its close).
constexpr int kIoBufferBytes = 64 * 1024;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeIo(void* opaque, const uint8_t* buf, int size) {
#else
int writeIo(void* opaque, uint8_t* buf, int size) {
#endif
  const int fd = *static_cast<int*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t r = write(fd, buf + done, size_t(size - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return AVERROR(r < 0 ? errno : EIO);
    done += int(r);
  }
  return size;
}

int64_t seekIo(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t r = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : int64_t(r);
}

// Big-endian box fields.
void put8(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  const uint8_t x[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  b.insert(b.end(), x, x + 4);
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
  put32(b, uint32_t(v >> 32));
  put32(b, uint32_t(v));
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}
// Opens a box; closeBox writes its size.
size_t openBox(std::vector<uint8_t>& b, const char* tag) {
  const size_t at = b.size();
  put32(b, 0);
  putTag(b, tag);
  return at;
}
void closeBox(std::vector<uint8_t>& b, size_t at) {
  set32(b, at, uint32_t(b.size() - at));
}

// Sample flags of fragments: every sample of ours is a sync sample; a track's default is
// that of its second sample, or (one sample) a depending picture, as FFmpeg's muxer sets.
constexpr uint32_t kSyncSample = 0x02000000;
constexpr uint32_t kDependingPicture = 0x01010000;

}  // namespace

std::unique_ptr<AvSink> AvSink::create(const std::string& path, int fd, bool movie) {
  quietLibraries();
  std::unique_ptr<AvSink> s(new AvSink);
  s->path_ = path;
  s->movie_ = movie;
  s->fd_ = fd;
  if (avformat_alloc_output_context2(&s->fmt_, nullptr, movie ? "mov" : "wav", path.c_str()) < 0 || !s->fmt_)
    return nullptr;
  if (!(s->pkt_ = av_packet_alloc())) return nullptr;
  return s;
}

AvSink::~AvSink() {
  if (fmt_) {
    if (started_ && !finished_) {
      if (fragments_) {
        emitAudio(true);
        if (!audioEntries_.empty() || timecodeDue_) writeFragment(nullptr, -1, 0, 0);
        writeIndex();
      } else {
        av_write_trailer(fmt_);
      }
    }
    closeMuxer();
    avformat_free_context(fmt_);
  }
  av_packet_free(&pkt_);
  if (fd_ >= 0) close(fd_);
}

void AvSink::closeMuxer() {
  if (!io_) return;
  avio_flush(io_);
  av_freep(&io_->buffer);
  avio_context_free(&io_);
  if (fmt_) fmt_->pb = nullptr;
}

int AvSink::start(const uint8_t* info) {
  if (started_) return MF_OK;
  SinkSetup& s = setup_;
  if (!movie_) s.picture = Layout::None;
  const bool video = s.picture == Layout::V210 || s.picture == Layout::Uyvy8;
  if (s.picture != Layout::None && !video) return MF_ERR_CODEC;
  if (video && (s.width == 0 || s.height == 0 || s.rate == 0 || s.scale == 0)) return MF_ERR_ARGUMENT;
  const bool audio = s.channels > 0 && s.sampleRate > 0 && pcmCodec(s.bits) != AV_CODEC_ID_NONE;
  if (!video && !audio) return MF_ERR_ARGUMENT;
  if (video) {
    if (!(vst_ = avformat_new_stream(fmt_, nullptr))) return MF_ERR_IO;
    AVCodecParameters* p = vst_->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->width = int(s.width);
    p->height = int(s.height);
    if (s.picture == Layout::V210) {
      p->codec_id = AV_CODEC_ID_V210;
      p->codec_tag = MKTAG('v', '2', '1', '0');
      p->format = AV_PIX_FMT_YUV422P10LE;
      p->bits_per_coded_sample = 20;
    } else {
      p->codec_id = AV_CODEC_ID_RAWVIDEO;
      p->codec_tag = MKTAG('2', 'v', 'u', 'y');
      p->format = AV_PIX_FMT_UYVY422;
      p->bits_per_coded_sample = 16;
    }
    p->field_order = AV_FIELD_PROGRESSIVE;
    vst_->time_base = AVRational{int(s.scale), int(s.rate)};
    vst_->avg_frame_rate = vst_->r_frame_rate = AVRational{int(s.rate), int(s.scale)};
    if (s.tcType) {
      // The first frame's LTC (a frame count) starts the track.
      uint32_t ltc = 0;
      if (info) memcpy(&ltc, info + offsetof(FRAME_INFO, ltc), sizeof(ltc));
      AVTimecode tc;
      const int fps = int((uint64_t(s.rate) + s.scale / 2) / s.scale);
      if (av_timecode_init(&tc, AVRational{int(s.rate), int(s.scale)},
                           dropFrame(s.tcType) && (fps == 30 || fps == 60) ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0,
                           fmt_) == 0) {
        char text[AV_TIMECODE_STR_SIZE];
        av_dict_set(&vst_->metadata, "timecode", av_timecode_make_string(&tc, text, int(ltc)), 0);
      }
    }
  }
  if (audio) {
    if (!(ast_ = avformat_new_stream(fmt_, nullptr))) return MF_ERR_IO;
    AVCodecParameters* p = ast_->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = pcmCodec(s.bits);
    p->sample_rate = int(s.sampleRate);
    av_channel_layout_default(&p->ch_layout, int(s.channels));
    p->bits_per_coded_sample = int(s.bits);
    p->block_align = int(s.channels * s.bits / 8);
    p->bit_rate = int64_t(s.sampleRate) * p->block_align * 8;
    p->format = s.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    p->frame_size = 1;
    ast_->time_base = AVRational{1, int(s.sampleRate)};
    pending_.assign(s.channels, {});
  }
  if (fd_ < 0) return MF_ERR_IO;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer || !(io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &fd_, nullptr, writeIo, seekIo))) {
    av_free(buffer);
    return MF_ERR_IO;
  }
  fmt_->pb = io_;
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A movie is written in fragments, each complete on disk as it is written: a writer
  // killed before its close leaves a file that opens and plays up to the last fragment.
  // Every picture is a key frame, so each picture (with the sound behind it) is one
  // fragment; a sound-only movie is cut once a second.
  AVDictionary* options = nullptr;
  if (movie_) {
    av_dict_set(&options, "movflags", video ? "frag_keyframe+empty_moov+default_base_moof"
                                            : "empty_moov+default_base_moof", 0);
    if (!video) av_dict_set(&options, "frag_duration", "1000000", 0);
  }
  const int written = avformat_write_header(fmt_, &options);
  av_dict_free(&options);
  if (written < 0) return MF_ERR_IO;
  avio_flush(fmt_->pb);
  if (fmt_->pb->error < 0) return MF_ERR_IO;
  if (movie_ && video) {
    // From here the fragments are ours; the muxer numbers its tracks from 1 in stream
    // order and adds the time-code track after them.
    fragments_ = true;
    struct stat st;
    if (fstat(fd_, &st) != 0) return MF_ERR_IO;
    end_ = uint64_t(st.st_size);
    videoId_ = uint32_t(vst_->index + 1);
    audioId_ = ast_ ? uint32_t(ast_->index + 1) : 0;
    const AVDictionaryEntry* tc = av_dict_get(vst_->metadata, "timecode", nullptr, 0);
    AVTimecode parsed;
    if (tc && av_timecode_init_from_string(&parsed, vst_->avg_frame_rate, tc->value, fmt_) == 0) {
      timecodeId_ = fmt_->nb_streams + 1;
      timecodeDue_ = true;
      const uint32_t v = uint32_t(parsed.start);
      const uint8_t be[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
      memcpy(timecodeSample_, be, 4);
    }
  }
  started_ = true;
  return MF_OK;
}

int AvSink::writeFragment(const uint8_t* pic, int picFd, uint64_t picOffset, uint64_t picBytes) {
  const SinkSetup& s = setup_;
  struct Track {
    uint32_t id;
    bool video;
    uint64_t time;
    const Entry* entries;
    size_t count;
    uint64_t bytes;
    std::vector<FragmentStart>* starts;
  };
  Track tracks[3];
  size_t count = 0;
  Entry picture{0, uint32_t(picBytes)};
  if (picBytes) {
    const AVRational frame{int(s.scale), int(s.rate)};
    const int64_t t0 = av_rescale_q(videoFrames_, frame, vst_->time_base);
    picture.duration = uint32_t(av_rescale_q(videoFrames_ + 1, frame, vst_->time_base) - t0);
    tracks[count++] = {videoId_, true, uint64_t(t0), &picture, 1, picBytes, &videoStarts_};
  }
  if (!audioEntries_.empty())
    tracks[count++] = {
        audioId_,           false,        audioStart_, audioEntries_.data(), audioEntries_.size(),
        audioBytes_.size(), &audioStarts_};
  const Entry timecode{0, 4};
  if (timecodeDue_) tracks[count++] = {timecodeId_, false, 0, &timecode, 1, 4, &timecodeStarts_};
  if (failed_) return MF_ERR_IO;
  if (count == 0) return MF_OK;

  // moof: mfhd, then one traf per track (tfhd, tfdt, trun), as FFmpeg's muxer writes them.
  std::vector<uint8_t>& b = head_;
  b.clear();
  const size_t moof = openBox(b, "moof");
  const size_t mfhd = openBox(b, "mfhd");
  put32(b, 0);
  put32(b, sequence_ + 1);
  closeBox(b, mfhd);
  size_t dataOffsetAt[3];
  for (size_t i = 0; i < count; ++i) {
    const Track& t = tracks[i];
    const Entry* e = t.entries;
    const uint32_t defaultFlags = t.count > 1 ? kSyncSample : t.video ? kDependingPicture : kSyncSample;
    uint32_t runFlags = 0x1;  // data offset
    for (size_t k = 0; k < t.count; ++k) {
      if (e[k].duration != e[0].duration) runFlags |= 0x100;
      if (e[k].size != e[0].size) runFlags |= 0x200;
    }
    if (defaultFlags != kSyncSample) runFlags |= 0x4;  // the first sample's flags
    const size_t traf = openBox(b, "traf");
    const size_t tfhd = openBox(b, "tfhd");
    put32(b, 0x020038);  // base is the moof; default duration, size and flags
    put32(b, t.id);
    put32(b, e[0].duration);
    put32(b, e[0].size);
    put32(b, defaultFlags);
    closeBox(b, tfhd);
    const size_t tfdt = openBox(b, "tfdt");
    put32(b, 0x01000000);
    put64(b, t.time);
    closeBox(b, tfdt);
    const size_t trun = openBox(b, "trun");
    put32(b, runFlags);
    put32(b, uint32_t(t.count));
    dataOffsetAt[i] = b.size();
    put32(b, 0);
    if (runFlags & 0x4) put32(b, kSyncSample);
    for (size_t k = 0; k < t.count && (runFlags & 0x300); ++k) {
      if (runFlags & 0x100) put32(b, e[k].duration);
      if (runFlags & 0x200) put32(b, e[k].size);
    }
    closeBox(b, trun);
    closeBox(b, traf);
  }
  closeBox(b, moof);
  uint64_t data = 0;
  for (size_t i = 0; i < count; ++i) {
    set32(b, dataOffsetAt[i], uint32_t(b.size() + 8 + data));
    data += tracks[i].bytes;
  }
  if (data + 8 > 0xFFFFFFFFu) return MF_ERR_ARGUMENT;
  put32(b, uint32_t(data + 8));
  putTag(b, "mdat");

  const uint8_t* tc = timecodeDue_ ? timecodeSample_ : nullptr;
  struct iovec parts[4] = {{b.data(), b.size()},
                           {const_cast<uint8_t*>(pic), pic ? size_t(picBytes) : 0},
                           {audioBytes_.data(), audioEntries_.empty() ? 0 : audioBytes_.size()},
                           {const_cast<uint8_t*>(tc), tc ? 4u : 0u}};
  bool ok;
  if (picBytes && !pic) {
    // The picture goes file to file between the boxes and the sound.
    ok = writeAll(fd_, parts, 1, end_) && copyAll(picFd, picOffset, fd_, end_ + b.size(), picBytes) &&
         writeAll(fd_, parts + 2, 2, end_ + b.size() + picBytes);
  } else {
    ok = writeAll(fd_, parts, 4, end_);
  }
  if (!ok) {
    // Nothing more is written: the file ends with the last whole fragment.
    failed_ = true;
    const int cut = ftruncate(fd_, off_t(end_));
    (void)cut;
    return MF_ERR_IO;
  }
  for (size_t i = 0; i < count; ++i) tracks[i].starts->push_back({tracks[i].time, end_});
  end_ += b.size() + data;
  ++sequence_;
  audioBytes_.clear();
  audioEntries_.clear();
  timecodeDue_ = false;
  return MF_OK;
}

// mfra: where each track's fragments begin, then mfro, as FFmpeg's muxer ends a
// fragmented movie.
int AvSink::writeIndex() {
  if (failed_) return MF_ERR_IO;
  std::vector<uint8_t> b;
  const size_t mfra = openBox(b, "mfra");
  for (const auto* starts : {&videoStarts_, &audioStarts_, &timecodeStarts_}) {
    if (starts->empty()) continue;
    const uint32_t id = starts == &videoStarts_ ? videoId_ : starts == &audioStarts_ ? audioId_ : timecodeId_;
    const size_t tfra = openBox(b, "tfra");
    put32(b, 0x01000000);
    put32(b, id);
    put32(b, 0);  // one byte each for the traf, trun and sample numbers
    put32(b, uint32_t(starts->size()));
    for (const FragmentStart& f : *starts) {
      put64(b, f.time);
      put64(b, f.moof);
      put8(b, 1);
      put8(b, 1);
      put8(b, 1);
    }
    closeBox(b, tfra);
  }
  put32(b, 16);
  putTag(b, "mfro");
  put32(b, 0);
  put32(b, uint32_t(b.size() + 4));
  closeBox(b, mfra);
  struct iovec part = {b.data(), b.size()};
  if (!writeAll(fd_, &part, 1, end_)) return MF_ERR_IO;
  end_ += b.size();
  return MF_OK;
}

int AvSink::writeVideo(const uint8_t* data, uint64_t bytes, const uint8_t* info) {
  if (finished_) return MF_ERR_FAIL;
  int r = start(info);
  if (r != MF_OK) return r;
  if (!vst_ || !fragments_) return MF_ERR_ARGUMENT;
  const SinkSetup& s = setup_;
  const uint64_t want = layoutFrameBytes(s.picture, s.width, s.height);
  const uint8_t* pic = data;
  if (s.handed != Layout::None && s.handed != s.picture) {
    AVFrame* in = conv_.fromLayout(s.handed, s.width, s.height, data, bytes);
    if (!in) return MF_ERR_ARGUMENT;
    scratch_.resize(want);
    const bool ok = conv_.toLayout(in, s.picture, s.width, s.height, scratch_.data(), scratch_.size());
    av_frame_free(&in);
    if (!ok) return MF_ERR_ARGUMENT;
    pic = scratch_.data();
  } else if (bytes < want) {
    return MF_ERR_ARGUMENT;
  }
  // Movies with pictures are always written in fragments (start): the picture's
  // fragment, with the sound handed since the last one, reaches the file now, straight
  // from the caller's memory.
  if (scriptedWriteFailure()) return MF_ERR_IO;
  r = writeFragment(pic, -1, 0, want);
  if (r != MF_OK) return r;
  ++videoFrames_;
  return MF_OK;
}

int AvSink::copyVideo(int fd, uint64_t offset, uint64_t bytes, Layout stored, const uint8_t* info) {
  if (finished_) return MF_ERR_FAIL;
  int r = start(info);
  if (r != MF_OK) return r;
  const SinkSetup& s = setup_;
  const uint64_t want = layoutFrameBytes(s.picture, s.width, s.height);
  if (!vst_ || !fragments_ || stored != s.picture || (s.handed != Layout::None && s.handed != s.picture) ||
      bytes < want)
    return MF_ERR_FAIL;
  if (scriptedWriteFailure()) return MF_ERR_IO;
  r = writeFragment(nullptr, fd, offset, want);
  if (r != MF_OK) return r;
  ++videoFrames_;
  return MF_OK;
}

int AvSink::writeAudio(uint32_t mask, const uint8_t* data, uint64_t bytes) {
  if (finished_) return MF_ERR_FAIL;
  int r = start(nullptr);
  if (r != MF_OK) return r;
  if (!ast_) return MF_ERR_ARGUMENT;
  uint32_t chans[32];
  uint32_t count = 0;
  for (uint32_t c = 0; c < setup_.channels && c < 32; ++c)
    if (mask & (1u << c)) chans[count++] = c;
  if (count == 0) return MF_ERR_ARGUMENT;
  const uint32_t in = setup_.handedBytes ? setup_.handedBytes : setup_.bits / 8;
  if (in < 1 || in > 4) return MF_ERR_ARGUMENT;
  const uint64_t frames = bytes / (uint64_t(in) * count);
  // Samples are kept as 32-bit values, the handed bytes at the top.
  for (uint64_t i = 0; i < frames; ++i) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* p = data + (i * count + k) * in;
      uint32_t v = 0;
      for (uint32_t b = 0; b < in; ++b) v |= uint32_t(p[b]) << (8 * (4 - in + b));
      pending_[chans[k]].push_back(int32_t(v));
    }
  }
  return emitAudio(false);
}

int AvSink::emitAudio(bool all) {
  if (!ast_ || pending_.empty()) return MF_OK;
  size_t ready = SIZE_MAX, most = 0;
  for (const auto& c : pending_) {
    ready = std::min(ready, c.size());
    most = std::max(most, c.size());
  }
  // At the end, channels that were never handed as much are filled with silence.
  if (all) ready = most;
  const uint32_t out = setup_.bits / 8;
  const size_t nch = pending_.size();
  size_t done = 0;
  while (done < ready) {
    const size_t n = std::min(kAudioPacketSamples, ready - done);
    // Counted as a write, as a packet handed to the muxer is.
    if (fragments_ && scriptedWriteFailure()) return MF_ERR_IO;
    // Into the next fragment's sound, or into a packet of the muxer.
    std::vector<uint8_t>& into = fragments_ ? audioBytes_ : scratch_;
    if (!fragments_) into.clear();
    if (fragments_ && audioEntries_.empty()) {
      into.clear();
      audioStart_ = samplesOut_;
    }
    const size_t at = into.size();
    into.resize(at + n * nch * out);
    uint8_t* p = into.data() + at;
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < nch; ++c) {
        const uint32_t v = done + i < pending_[c].size() ? uint32_t(pending_[c][done + i]) : 0;
        for (uint32_t b = 0; b < out; ++b) *p++ = uint8_t(v >> (8 * (4 - out + b)));
      }
    }
    if (fragments_) {
      // Held for the next picture's fragment.
      audioEntries_.push_back({uint32_t(n), uint32_t(into.size() - at)});
      samplesOut_ += n;
      done += n;
      continue;
    }
    if (scriptedWriteFailure()) return MF_ERR_IO;
    av_packet_unref(pkt_);
    pkt_->data = scratch_.data();
    pkt_->size = int(scratch_.size());
    pkt_->stream_index = ast_->index;
    pkt_->pts = pkt_->dts = int64_t(samplesOut_);
    pkt_->duration = int64_t(n);
    pkt_->flags = AV_PKT_FLAG_KEY;
    const int r = av_write_frame(fmt_, pkt_);
    pkt_->data = nullptr;
    pkt_->size = 0;
    if (r < 0 || (fmt_->pb && fmt_->pb->error < 0)) return MF_ERR_IO;
    samplesOut_ += n;
    done += n;
  }
  for (auto& c : pending_) c.erase(c.begin(), c.begin() + std::min(done, c.size()));
  return MF_OK;
}

int AvSink::finish() {
  if (finished_) return MF_OK;
  if (!started_) {
    // A file without frames is still a file other tools open.
    const int r = start(nullptr);
    if (r != MF_OK) return r == MF_ERR_ARGUMENT ? MF_OK : r;
  }
  int r = emitAudio(true);
  if (fragments_) {
    // The sound after the last picture, then the index of the fragments.
    if (r == MF_OK && (!audioEntries_.empty() || timecodeDue_)) r = writeFragment(nullptr, -1, 0, 0);
    if (r == MF_OK) r = writeIndex();
    finished_ = true;
  } else {
    if (av_write_trailer(fmt_) < 0 && r == MF_OK) r = MF_ERR_IO;
    finished_ = true;
    if (fmt_->pb) {
      avio_flush(fmt_->pb);
      if (fmt_->pb->error < 0 && r == MF_OK) r = MF_ERR_IO;
    }
  }
  closeMuxer();
  if (close(fd_) != 0 && r == MF_OK) r = MF_ERR_IO;
  fd_ = -1;
  return r;
}

}  // namespace mediaio

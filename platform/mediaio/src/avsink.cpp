#include "avsink.h"

#include <string.h>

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

}  // namespace

std::unique_ptr<AvSink> AvSink::create(const std::string& path, bool movie) {
  quietLibraries();
  std::unique_ptr<AvSink> s(new AvSink);
  s->path_ = path;
  s->movie_ = movie;
  if (avformat_alloc_output_context2(&s->fmt_, nullptr, movie ? "mov" : "wav", path.c_str()) < 0 || !s->fmt_)
    return nullptr;
  if (!(s->pkt_ = av_packet_alloc())) return nullptr;
  return s;
}

AvSink::~AvSink() {
  if (fmt_) {
    if (started_ && !finished_) av_write_trailer(fmt_);
    if (fmt_->pb) avio_closep(&fmt_->pb);
    avformat_free_context(fmt_);
  }
  av_packet_free(&pkt_);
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
  if (avio_open(&fmt_->pb, path_.c_str(), AVIO_FLAG_WRITE) < 0) return MF_ERR_IO;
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
  started_ = true;
  return MF_OK;
}

int AvSink::writeVideo(const uint8_t* data, uint64_t bytes, const uint8_t* info) {
  if (finished_) return MF_ERR_FAIL;
  int r = start(info);
  if (r != MF_OK) return r;
  if (!vst_) return MF_ERR_ARGUMENT;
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
  if (scriptedWriteFailure()) return MF_ERR_IO;
  av_packet_unref(pkt_);
  pkt_->data = const_cast<uint8_t*>(pic);
  pkt_->size = int(want);
  pkt_->stream_index = vst_->index;
  pkt_->pts = pkt_->dts = av_rescale_q(videoFrames_, AVRational{int(s.scale), int(s.rate)}, vst_->time_base);
  pkt_->duration = av_rescale_q(1, AVRational{int(s.scale), int(s.rate)}, vst_->time_base);
  pkt_->flags = AV_PKT_FLAG_KEY;
  r = av_write_frame(fmt_, pkt_);
  pkt_->data = nullptr;
  pkt_->size = 0;
  // The fragment this picture closed goes to the file now, not when the buffer fills.
  if (r >= 0 && fmt_->pb) avio_flush(fmt_->pb);
  if (r < 0 || (fmt_->pb && fmt_->pb->error < 0)) return MF_ERR_IO;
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
    scratch_.resize(n * nch * out);
    uint8_t* p = scratch_.data();
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < nch; ++c) {
        const uint32_t v = done + i < pending_[c].size() ? uint32_t(pending_[c][done + i]) : 0;
        for (uint32_t b = 0; b < out; ++b) *p++ = uint8_t(v >> (8 * (4 - out + b)));
      }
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
  if (av_write_trailer(fmt_) < 0 && r == MF_OK) r = MF_ERR_IO;
  finished_ = true;
  if (fmt_->pb) {
    avio_flush(fmt_->pb);
    if (fmt_->pb->error < 0 && r == MF_OK) r = MF_ERR_IO;
    if (avio_closep(&fmt_->pb) < 0 && r == MF_OK) r = MF_ERR_IO;
  }
  return r;
}

}  // namespace mediaio

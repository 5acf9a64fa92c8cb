// The test interface's plain libavformat reader: what a program other than this layer
// sees in a file.
#include <string.h>

#include <algorithm>

#include "mediaio_testing.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Owns the demuxer and the one packet the read loops reuse; being a local of each entry point, it
// frees both on every return, early ones included.
struct Input {
  AVFormatContext* fmt = nullptr;
  AVPacket* pkt = av_packet_alloc();
  ~Input() {
    av_packet_free(&pkt);
    if (fmt) avformat_close_input(&fmt);
  }
  bool open(const char* path) {
    // A failed open leaves fmt null, so the destructor has nothing to close. When only the stream
    // probing fails, fmt is open and the destructor closes it.
    if (!path || !pkt || avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return false;
    return avformat_find_stream_info(fmt, nullptr) >= 0;
  }
  int stream(AVMediaType type) const { return av_find_best_stream(fmt, type, -1, -1, nullptr, 0); }
};

// Bytes per stored sample of a PCM stream, 0 for other kinds.
int pcmBytes(const AVCodecParameters* p) {
  switch (p->codec_id) {
    case AV_CODEC_ID_PCM_S16LE:
      return 2;
    case AV_CODEC_ID_PCM_S24LE:
      return 3;
    case AV_CODEC_ID_PCM_S32LE:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

int mfTestAvView(const char* path, MF_AVVIEW* view) {
  if (!view) return -1;
  memset(view, 0, sizeof *view);
  Input in;
  if (!in.open(path)) return -1;
  const int v = in.stream(AVMEDIA_TYPE_VIDEO), a = in.stream(AVMEDIA_TYPE_AUDIO);
  int bytes = 0;
  if (v >= 0) {
    const AVCodecParameters* p = in.fmt->streams[v]->codecpar;
    view->width = uint32_t(p->width);
    view->height = uint32_t(p->height);
    // FFmpeg keeps a tag's first character in the lowest byte; the swap moves it to the top:
    // "v210" is 0x30313276 in codec_tag and 0x76323130 here.
    view->videoTag = __builtin_bswap32(p->codec_tag);
  }
  if (a >= 0) {
    const AVCodecParameters* p = in.fmt->streams[a]->codecpar;
    view->audioChannels = uint32_t(p->ch_layout.nb_channels);
    // Stays 0 for sound that pcmBytes does not list: the channels are still reported, but
    // audioBits and audioSamples remain 0.
    bytes = pcmBytes(p);
    view->audioBits = uint32_t(bytes * 8);
  }
  while (av_read_frame(in.fmt, in.pkt) >= 0) {
    const bool whole = !(in.pkt->flags & AV_PKT_FLAG_CORRUPT);
    if (in.pkt->stream_index == v && whole) {
      if (view->videoPackets++ == 0) view->videoBytes = uint32_t(in.pkt->size);
    } else if (in.pkt->stream_index == a && whole && bytes && view->audioChannels) {
      // Counts samples per channel: a 4096-byte packet of 16-bit stereo adds 4096 / (2 * 2) =
      // 1024.
      view->audioSamples += uint64_t(in.pkt->size) / (uint64_t(bytes) * view->audioChannels);
    }
    av_packet_unref(in.pkt);
  }
  return 0;
}

int64_t mfTestAvPictures(const char* path, uint32_t first, uint32_t count, uint8_t* out, uint64_t room) {
  Input in;
  if (!in.open(path)) return -1;
  const int v = in.stream(AVMEDIA_TYPE_VIDEO);
  if (v < 0) return -1;
  uint64_t each = 0, at = 0;
  uint32_t copied = 0;
  // The unref sits in the loop's step so that the continue below releases its packet too; after a
  // break the destructor does it.
  for (uint32_t k = 0; copied < count && av_read_frame(in.fmt, in.pkt) >= 0; av_packet_unref(in.pkt)) {
    // k advances on video packets only, since the test stops at the first condition for other
    // streams.
    if (in.pkt->stream_index != v || k++ < first) continue;
    if (!each) each = uint64_t(in.pkt->size);
    if (!out || at + each > room) break;
    // The first copied packet sets the slot size: a longer one is cut to it, a shorter one leaves
    // the end of its slot as the caller had it.
    memcpy(out + at, in.pkt->data, std::min<uint64_t>(each, uint64_t(in.pkt->size)));
    at += each;
    ++copied;
  }
  return int64_t(copied);
}

int64_t mfTestAvAudio(const char* path, uint32_t channel, uint64_t first, int32_t* out, uint64_t count) {
  Input in;
  if (!in.open(path)) return -1;
  const int a = in.stream(AVMEDIA_TYPE_AUDIO);
  if (a < 0) return -1;
  const AVCodecParameters* p = in.fmt->streams[a]->codecpar;
  const int bytes = pcmBytes(p);
  const uint32_t channels = uint32_t(p->ch_layout.nb_channels);
  if (!bytes || channel >= channels) return -1;
  uint64_t at = 0, copied = 0;
  while (copied < count && av_read_frame(in.fmt, in.pkt) >= 0) {
    if (in.pkt->stream_index == a) {
      const uint64_t samples = uint64_t(in.pkt->size) / (uint64_t(bytes) * channels);
      // at numbers the channel's samples from the first packet on, skipped ones included, so first
      // is a position in the stream.
      for (uint64_t i = 0; i < samples && copied < count; ++i, ++at) {
        if (at < first) continue;
        const uint8_t* s = in.pkt->data + (i * channels + channel) * bytes;
        uint32_t word = 0;
        // Aligns the sample to the top of the word: 24-bit bytes 01 02 03 shift by 8, 16 and 24
        // and give 0x03020100.
        for (int b = 0; b < bytes; ++b) word |= uint32_t(s[b]) << (8 * (4 - bytes + b));
        if (out) out[copied] = int32_t(word);
        ++copied;
      }
    }
    av_packet_unref(in.pkt);
  }
  return int64_t(copied);
}

/*
 * Encodes small movies and stills with FFmpeg and reads the frame number back out of their
 * pictures. For a movie, every frame is drawn, sent through its encoder and written to the
 * container, followed by the stretch of tone that lasts as long; both encoders are flushed before
 * the trailer. A still uses the same drawing, but its single packet goes straight to a file.
 * Drawing and reading have to agree on the layout: eight columns above, one grey below. No state
 * is kept between calls.
 */
#include "testmedia.h"

#include <math.h>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace testmedia {
namespace {

// The picture of frame k in BGRA.
std::vector<uint8_t> drawFrame(int width, int height, int k) {
  std::vector<uint8_t> p(size_t(width) * height * 4);
  const int grey = greyOf(k);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t v;
      // Column x * 8 / width shows that bit of k, lowest bit on the left: k = 5 turns columns 0
      // and 2 white. Only eight bits fit, so the pattern repeats after 255.
      if (y < height / 2)
        v = ((k >> (x * 8 / width)) & 1) ? 255 : 0;
      else
        v = uint8_t(grey);
      uint8_t* px = &p[(size_t(y) * width + x) * 4];
      px[0] = px[1] = px[2] = v;
      px[3] = 255;
    }
  }
  return p;
}

// Every sample of a planar YUV picture at its depth: luma, and neutral chroma.
bool fillFlat(AVFrame* f, int luma) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  if (!d || (d->flags & AV_PIX_FMT_FLAG_RGB) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 3)
    return false;
  // Values are given on the 8-bit scale and shifted up to the real depth: at 10 bits the shift is
  // 2, so luma 28 becomes 112 and neutral chroma 512.
  const int shift = d->comp[0].depth - 8;
  for (int p = 0; p < 3; ++p) {
    const int value = (p == 0 ? luma : 128) << shift;
    // Rounded up so that odd sizes keep their last chroma sample: a width of 5 at half resolution
    // has 3.
    const int w = p == 0 ? f->width : AV_CEIL_RSHIFT(f->width, d->log2_chroma_w);
    const int h = p == 0 ? f->height : AV_CEIL_RSHIFT(f->height, d->log2_chroma_h);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = f->data[p] + size_t(y) * f->linesize[p];
      for (int x = 0; x < w; ++x) {
        if (shift > 0)
          reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value);
        else
          row[x] = uint8_t(value);
      }
    }
  }
  return true;
}

// The caller owns the frame and frees it. Null means that the buffer could not be made or that the
// format cannot be filled flat.
AVFrame* pictureFor(const AVCodecContext* c, int k, bool flat) {
  AVFrame* f = av_frame_alloc();
  f->format = c->pix_fmt;
  f->width = c->width;
  f->height = c->height;
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  if (flat) {
    // av_frame_free also sets f to null, so the return below answers null after a failure.
    if (!fillFlat(f, flatLumaOf(k))) av_frame_free(&f);
    return f;
  }
  const std::vector<uint8_t> bgra = drawFrame(c->width, c->height, k);
  SwsContext* sws = sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, c->pix_fmt,
                                   SWS_POINT, nullptr, nullptr, nullptr);
  const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
  const int stride[4] = {c->width * 4, 0, 0, 0};
  sws_scale(sws, src, stride, 0, c->height, f->data, f->linesize);
  sws_freeContext(sws);
  return f;
}

// Sends one frame and writes every packet the encoder has ready, which may be none when it holds
// pictures back. A null frame starts the flush, after which the encoder takes no more input.
bool drain(AVFormatContext* fmt, AVCodecContext* c, AVStream* st, AVFrame* in) {
  if (avcodec_send_frame(c, in) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  bool ok = true;
  for (;;) {
    const int r = avcodec_receive_packet(c, pkt);
    // EAGAIN means the encoder wants another frame first, EOF that the flush is complete; neither
    // is a failure.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      ok = false;
      break;
    }
    // The muxer may choose another time base for the stream when the header is written, so the
    // encoder's timestamps are converted for each packet.
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) ok = false;
  }
  av_packet_free(&pkt);
  return ok;
}

}  // namespace

int greyOf(int k) {
  // Stays within 40 to 219 and moves far between neighbours: frame 4 gives 188, frame 5 gives 45.
  return 40 + (k * 37) % 180;
}

int flatLumaOf(int k) {
  // Fits 8 bits up to k = 79, which gives 253.
  return 16 + 3 * k;
}

bool haveEncoder(const char* encoder) {
  return avcodec_find_encoder_by_name(encoder) != nullptr;
}

bool encodeMovie(const std::string& path, const MovieSpec& spec) {
  const AVCodec* codec = spec.encoder ? avcodec_find_encoder_by_name(spec.encoder) : nullptr;
  // A named encoder must exist in this build; with no name there must be a tone, or the file would
  // have no stream.
  if (spec.encoder ? !codec : !spec.tone) return false;
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, path.c_str()) < 0) return false;
  AVStream* st = nullptr;
  AVCodecContext* c = nullptr;
  bool ok = true;
  if (codec) {
    st = avformat_new_stream(fmt, nullptr);
    c = avcodec_alloc_context3(codec);
    c->width = spec.width;
    c->height = spec.height;
    // One tick lasts one frame, so the frame index k serves directly as the timestamp.
    c->time_base = AVRational{spec.scale, spec.rate};
    c->framerate = AVRational{spec.rate, spec.scale};
    c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    c->gop_size = spec.gop;
    c->max_b_frames = spec.bframes;
    c->bit_rate = spec.bitRate ? spec.bitRate : 4000000;
    // Such containers keep the codec headers in the file header, so the flag must be set before
    // the encoder is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Key pictures exactly every gop pictures: no extra ones at picture changes.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "sc_threshold", "1000000000", 0);
    if (spec.profile) av_dict_set(&opts, "profile", spec.profile, 0);
    ok = avcodec_open2(c, codec, &opts) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
    av_dict_free(&opts);
    st->time_base = c->time_base;
    st->avg_frame_rate = c->framerate;
  }

  AVStream* ast = nullptr;
  AVCodecContext* ac = nullptr;
  if (ok && spec.tone) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    ast = avformat_new_stream(fmt, nullptr);
    ac = avcodec_alloc_context3(pcm);
    ac->sample_rate = 48000;
    ac->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ac->ch_layout, 2);
    ac->time_base = AVRational{1, 48000};
    ok = avcodec_open2(ac, pcm, nullptr) >= 0 && avcodec_parameters_from_context(ast->codecpar, ac) >= 0;
    ast->time_base = ac->time_base;
  }
  // Tags must be in place before the header is written.
  if (spec.title) av_dict_set(&fmt->metadata, "title", spec.title, 0);
  if (spec.timecode) av_dict_set(&fmt->metadata, "timecode", spec.timecode, 0);
  ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
  int64_t samples = 0;
  for (int k = 0; ok && k < spec.frames; ++k) {
    if (c) {
      AVFrame* f = pictureFor(c, k, spec.flatGrey);
      if (!f) {
        ok = false;
        break;
      }
      f->pts = k;
      ok = drain(fmt, c, st, f);
      av_frame_free(&f);
    }
    if (ac) {
      // The end is worked out from the start of the movie, so rounding never adds up. At 25/1 each
      // frame gets 1920 samples; at 30000/1001 the first gets 1601 and the second 1602.
      const int64_t end = int64_t(k + 1) * 48000 * spec.scale / spec.rate;
      AVFrame* a = av_frame_alloc();
      a->format = AV_SAMPLE_FMT_S16;
      a->sample_rate = 48000;
      av_channel_layout_default(&a->ch_layout, 2);
      a->nb_samples = int(end - samples);
      av_frame_get_buffer(a, 0);
      int16_t* s = reinterpret_cast<int16_t*>(a->data[0]);
      for (int i = 0; i < a->nb_samples; ++i)
        s[2 * i] = s[2 * i + 1] = int16_t(8000 * sin(2 * M_PI * 1000 * double(samples + i) / 48000));
      a->pts = samples;
      samples = end;
      ok = drain(fmt, ac, ast, a);
      av_frame_free(&a);
    }
  }
  // Encoders may still hold packets, and these must be written before the trailer.
  if (ok) ok = (!c || drain(fmt, c, st, nullptr)) && (!ac || drain(fmt, ac, ast, nullptr));
  if (fmt->pb) {
    if (ok) ok = av_write_trailer(fmt) >= 0;
    avio_closep(&fmt->pb);
  }
  avcodec_free_context(&c);
  avcodec_free_context(&ac);
  avformat_free_context(fmt);
  return ok;
}

bool encodeStill(const std::string& path, const char* encoder, int width, int height, int number) {
  // One picture, written whole: the still formats need no container.
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = width;
  c->height = height;
  c->time_base = AVRational{1, 25};
  c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_RGB24;
  bool ok = avcodec_open2(c, codec, nullptr) >= 0;
  AVFrame* f = ok ? pictureFor(c, number, false) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  // The null frame ends the input, so an encoder that holds pictures back gives up its packet at
  // once. A null f stops the chain first.
  ok = f && avcodec_send_frame(c, f) >= 0 && avcodec_send_frame(c, nullptr) >= 0 &&
       avcodec_receive_packet(c, pkt) >= 0;
  if (ok) {
    FILE* out = fopen(path.c_str(), "wb");
    ok = out && fwrite(pkt->data, 1, size_t(pkt->size), out) == size_t(pkt->size);
    // fclose stands first so the file is closed even after a failed write, and a failed close
    // counts as failure.
    if (out) ok = fclose(out) == 0 && ok;
  }
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return ok;
}

int readNumber(const uint8_t* uyvy, int width, int height) {
  int n = 0;
  const int y = height / 4;
  for (int bit = 0; bit < 8; ++bit) {
    // Samples the middle of each column, clear of blurred edges: at width 128 these are x = 8, 24
    // and so on to 120. In this byte order luma is the second byte of each pair.
    const int x = (2 * bit + 1) * width / 16;
    const int luma = uyvy[(size_t(y) * width + x) * 2 + 1];
    if (luma > 180) n |= 1 << bit;
    else if (luma > 60) return -1;
  }
  return n;
}

int bottomLuma(const uint8_t* uyvy, int width, int height) {
  int64_t sum = 0, count = 0;
  // Two rows are left out at each end to keep the border with the columns out of the mean. A
  // height of 8 or less leaves no rows and answers -1.
  for (int y = height / 2 + 2; y < height - 2; ++y)
    for (int x = 0; x < width; ++x, ++count) sum += uyvy[(size_t(y) * width + x) * 2 + 1];
  return count ? int(sum / count) : -1;
}

}  // namespace testmedia

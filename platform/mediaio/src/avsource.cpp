/*
 * Serves pictures and sound by frame number from media files and numbered still sequences, through
 * FFmpeg. Opening probes the file once into a set of facts; demuxers and decoders are opened by
 * the first read that needs them and can be dropped and reopened. Pictures take the shortest
 * route: the sample's own bytes where an index gives their place, a widening of 8-bit samples, or
 * a seek, a forward decode and a conversion. Picture and sound have separate demuxers, so one's
 * seeks leave the other's place alone. Positions and buffers are kept between calls without a
 * lock, so calls on one source must not overlap.
 */
#include "avsource.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>

#include "types.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace mediaio {
namespace {

// Packets read for one frame at most before the file counts as broken.
constexpr int kMaxPacketsPerRead = 4096;
// Frames decoded forward instead of seeking.
constexpr int64_t kMaxForwardDecode = 48;
// Result of a decode that passed the frame without seeing it.
constexpr int kMissed = 1;
// Decoded audio kept behind the read position.
constexpr int64_t kAudioKeepSeconds = 4;

struct CodecFourcc {
  AVCodecID id;
  uint32_t fourcc;
};

// Stored-picture FourCCs of codecs whose container gives none.
const CodecFourcc kCodecFourccs[] = {
    {AV_CODEC_ID_V210, MF_FOURCC('v', '2', '1', '0')},   {AV_CODEC_ID_PRORES, MF_FOURCC('a', 'p', 'c', 'n')},
    {AV_CODEC_ID_DNXHD, MF_FOURCC('A', 'V', 'd', 'n')},  {AV_CODEC_ID_DVVIDEO, MF_FOURCC('d', 'v', 'c', ' ')},
    {AV_CODEC_ID_H264, MF_FOURCC('a', 'v', 'c', '1')},   {AV_CODEC_ID_HEVC, MF_FOURCC('h', 'v', 'c', '1')},
    {AV_CODEC_ID_MPEG2VIDEO, MF_FOURCC('m', 'p', 'g', '2')}, {AV_CODEC_ID_MJPEG, MF_FOURCC('m', 'j', 'p', 'g')},
    {AV_CODEC_ID_JPEG2000, MF_FOURCC('m', 'j', 'p', '2')}, {AV_CODEC_ID_DPX, MF_FOURCC('d', 'p', 'x', ' ')},
    {AV_CODEC_ID_PNG, MF_FOURCC('p', 'n', 'g', ' ')},    {AV_CODEC_ID_TIFF, MF_FOURCC('t', 'i', 'f', 'f')},
    {AV_CODEC_ID_BMP, MF_FOURCC('b', 'm', 'p', ' ')},    {AV_CODEC_ID_TARGA, MF_FOURCC('t', 'g', 'a', ' ')},
    {AV_CODEC_ID_EXR, MF_FOURCC('e', 'x', 'r', ' ')},    {AV_CODEC_ID_R210, MF_FOURCC('r', '2', '1', '0')},
};

// Tells a FourCC of visible characters from a plain number: a tag of 1 has zero bytes, fails here,
// and sends fourccOf() on to its table by codec.
bool printable(uint32_t tag) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = uint8_t(tag >> (8 * i));
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

uint32_t fourccOf(const AVCodecParameters* p) {
  // Container tags are stored first character lowest; ours have it highest.
  if (p->codec_tag && printable(p->codec_tag)) {
    const uint32_t t = p->codec_tag;
    // A tag of 0x6E637061 gives its lowest byte 0x61 'a' first, then 'p', 'c' and 'n'.
    return MF_FOURCC(t & 0xFF, t >> 8 & 0xFF, t >> 16 & 0xFF, t >> 24);
  }
  // The table is consulted only after the container's tag, so a variant named by the container is
  // kept, while an untagged ProRes stream gets the one entry 'apcn'.
  for (const auto& c : kCodecFourccs)
    if (c.id == p->codec_id) return c.fourcc;
  if (p->codec_id == AV_CODEC_ID_RAWVIDEO && p->format == AV_PIX_FMT_UYVY422) return kFourcc2vuy;
  return 0;
}

// The image demuxer reads '%' as the start of a number field, so a literal one has to be doubled:
// "a%b" becomes "a%%b".
std::string escapePattern(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

bool fileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The size is -1 when the file cannot be looked up, so a vanished file also differs from the size
// refresh() remembers.
int64_t sizeOf(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// A numbered still sequence: the pattern for FFmpeg's image demuxer and its first
// number. Either the first file is named (the next number must exist), or the base form
// with "*" where the number goes.
bool findSequence(const std::string& path, std::string* pattern, int* first) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dirPrefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const size_t star = name.find('*');
  if (star != std::string::npos) {
    if (!isStillPath(name.c_str())) return false;
    const std::string pre = name.substr(0, star), post = name.substr(star + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    long best = -1;
    size_t digits = 0;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // The name must be longer than both fixed parts together: that leaves at least one character
      // for the number and keeps prefix and suffix from matching the same characters.
      if (n.size() <= pre.size() + post.size() || n.compare(0, pre.size(), pre) != 0 ||
          n.compare(n.size() - post.size(), post.size(), post) != 0)
        continue;
      const std::string num = n.substr(pre.size(), n.size() - pre.size() - post.size());
      // Nine digits at most keep the number within an int, as the largest is 999999999.
      if (num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos) continue;
      const long v = strtol(num.c_str(), nullptr, 10);
      // The lowest number starts the sequence and its file sets the width of the field: with
      // shot_0098 and shot_0099 the pattern gets %04d and the first number is 98.
      if (best < 0 || v < best) {
        best = v;
        digits = num.size();
      }
    }
    closedir(d);
    if (best < 0) return false;
    *pattern = escapePattern(dirPrefix + pre) + "%0" + std::to_string(digits) + "d" + escapePattern(post);
    *first = int(best);
    return true;
  }
  if (!isStillPath(name.c_str())) return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  // Only the run of digits right before the last dot counts: "take2_0010.dpx" has the number 0010,
  // and the 2 stays in the fixed part.
  size_t start = dot;
  while (start > 0 && isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  const size_t digits = dot - start;
  if (digits == 0 || digits > 9) return false;
  const long v = strtol(name.substr(start, digits).c_str(), nullptr, 10);
  char next[24];  // any long with its sign
  // The next number is written at the same width, so 0010 looks for 0011. A number that outgrows
  // its width, as 999 becoming 1000, fails the length test below and the file counts as a single
  // picture.
  snprintf(next, sizeof(next), "%0*ld", int(digits), v + 1);
  if (strlen(next) != digits) return false;
  // Without a following number this is a lone still, which open() then opens by its own path.
  if (!fileExists(dirPrefix + name.substr(0, start) + next + name.substr(dot))) return false;
  *pattern = escapePattern(dirPrefix + name.substr(0, start)) + "%0" + std::to_string(digits) + "d" +
             escapePattern(name.substr(dot));
  *first = int(v);
  return true;
}

// only: when not -1, the one stream the demuxer is for; the others are left unread from
// the start (the sound's demuxer of a movie would read every picture while it probes).
AVFormatContext* openDemuxer(const std::string& path, int startNumber, uint32_t rate, uint32_t scale,
                             int only = -1) {
  AVFormatContext* fmt = nullptr;
  AVDictionary* opts = nullptr;
  const AVInputFormat* in = nullptr;
  if (startNumber >= 0) {
    in = av_find_input_format("image2");
    // Without the first number the image demuxer looks only near zero, and a sequence starting at
    // 1001 would not be found. Stills carry no frame rate either, so the caller's is given as a
    // fraction such as "25/1".
    av_dict_set_int(&opts, "start_number", startNumber, 0);
    av_dict_set(&opts, "framerate", (std::to_string(rate) + "/" + std::to_string(scale)).c_str(), 0);
  }
  const int r = avformat_open_input(&fmt, path.c_str(), in, &opts);
  // Options the demuxer did not take are left in the dictionary and are freed here, on success and
  // failure alike.
  av_dict_free(&opts);
  if (r < 0) return nullptr;
  // A QuickTime index that gives every picture stream its rate needs no pictures counted
  // to guess one: the probe then reads a picture or two instead of twenty.
  if (strstr(fmt->iformat->name, "mov")) {
    bool rated = true;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVStream* st = fmt->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          (st->avg_frame_rate.num <= 0 || st->avg_frame_rate.den <= 0))
        rated = false;
    }
    if (rated) fmt->fps_probe_size = 0;
  }
  if (only >= 0 && unsigned(only) < fmt->nb_streams)
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      fmt->streams[i]->discard = int(i) == only ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  // Closing sets fmt to null, so a failed probe reaches the caller as null, like a failed open.
  // Otherwise the caller owns the context.
  if (avformat_find_stream_info(fmt, nullptr) < 0) avformat_close_input(&fmt);
  return fmt;
}

}  // namespace

// Picture buffers of an intra-only decoder, kept between pictures. FFmpeg's own pool
// clears every buffer it makes, and under frame threading it keeps making them: the
// clearing and the fresh pages cost as much as a fifth of a ProRes decode.
struct PicturePool {
  // Under frame threading FFmpeg may ask for buffers from several threads at once, so pool and
  // size are used under this lock.
  std::mutex lock;
  AVBufferPool* pool = nullptr;
  size_t size = 0;
  // This gives up only the owner's hold on the pool: buffers still referenced by pictures stay
  // valid and the pool goes with the last of them.
  ~PicturePool() { av_buffer_pool_uninit(&pool); }
};

void PicturePoolDeleter::operator()(PicturePool* p) const {
  delete p;
}

namespace {

// The decoder's get_buffer2 callback: it works out the plane sizes, takes one buffer for all
// planes from the pool and points the frame into it. It answers 0 or an AVERROR code, and needs
// the codec context's opaque to hold the pool.
int pooledBuffer(AVCodecContext* c, AVFrame* f, int flags) {
  auto* p = static_cast<PicturePool*>(c->opaque);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  // Hardware pictures have no planes in plain memory and palette formats need a palette beside the
  // picture, so both are left to FFmpeg's own allocation, as is any picture without a pool.
  if (!p || !d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)))
    return avcodec_default_get_buffer2(c, f, flags);
  constexpr int kAlign = 64;
  int w = f->width, h = f->height;
  int lineAlign[AV_NUM_DATA_POINTERS];
  // Decoders may write whole blocks past the visible edge, so the buffer is sized for padded
  // dimensions; 1080 lines can become 1088. The frame's own width and height stay as they are.
  avcodec_align_dimensions2(c, &w, &h, lineAlign);
  int lines[4] = {};
  if (av_image_fill_linesizes(lines, AVPixelFormat(f->format), w) < 0) return AVERROR(EINVAL);
  ptrdiff_t strides[4];
  // Line lengths are rounded up to a multiple of 64, so 1930 bytes take 1984. A plane is then a
  // multiple of 64 as well, and the planes that follow start aligned without gaps between them.
  for (int i = 0; i < 4; ++i) strides[i] = lines[i] = FFALIGN(lines[i], kAlign);
  size_t planes[4] = {};
  if (av_image_fill_plane_sizes(planes, AVPixelFormat(f->format), h, strides) < 0) return AVERROR(EINVAL);
  // The start may move up by as much as 63 bytes to reach an aligned address, and 16 bytes are
  // still left after the last plane.
  const size_t total = planes[0] + planes[1] + planes[2] + planes[3] + 16 + kAlign - 1;
  AVBufferRef* buf = nullptr;
  {
    std::lock_guard<std::mutex> l(p->lock);
    // A pool hands out buffers of one size, so a change of picture size in the stream needs a new
    // pool.
    if (!p->pool || p->size != total) {
      av_buffer_pool_uninit(&p->pool);  // its buffers still out are freed when they come back
      p->pool = av_buffer_pool_init(total, av_buffer_alloc);
      p->size = total;
    }
    if (p->pool) buf = av_buffer_pool_get(p->pool);
  }
  if (!buf) return AVERROR(ENOMEM);
  uint8_t* at =
      reinterpret_cast<uint8_t*>(FFALIGN(reinterpret_cast<uintptr_t>(buf->data), uintptr_t(kAlign)));
  for (int i = 0; i < 4; ++i) {
    f->data[i] = planes[i] ? at : nullptr;
    f->linesize[i] = planes[i] ? lines[i] : 0;
    at += planes[i];
  }
  // This single reference holds all planes: when the frame is unreferenced the buffer goes back to
  // the pool.
  f->buf[0] = buf;
  f->extended_data = f->data;
  return 0;
}

// Makes an opened decoder for the stream, owned by the caller, or null when any step fails. The
// pool is only pointed to, so it has to outlive the decoder.
AVCodecContext* openDecoder(const AVStream* st, bool threads, PicturePool* pool = nullptr) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  if (avcodec_parameters_to_context(c, st->codecpar) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  c->pkt_timebase = st->time_base;
  // Only codecs with this capability decode into buffers supplied by the caller; the others keep
  // FFmpeg's default.
  if (pool && (codec->capabilities & AV_CODEC_CAP_DR1)) {
    c->opaque = pool;
    c->get_buffer2 = pooledBuffer;
  }
  if (threads) {
    // Zero lets FFmpeg choose the number of threads by the processor. Frame threads hold several
    // pictures back, so one packet sent does not mean one picture out; decodeForward() allows for
    // that.
    c->thread_count = 0;
    c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

// Cover art in a sound file shows up as a video stream marked as an attached picture; skipping it
// keeps a song from counting as a movie. -1 when there is no such stream.
int findStream(AVFormatContext* fmt, AVMediaType type) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    if (st->codecpar->codec_type == type && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) return int(i);
  }
  return -1;
}

// Picks the layout nearest to what the decoder yields: 10-bit 4:2:2 ProRes gives V210, 8-bit 4:2:0
// H.264 gives Uyvy8, 10-bit RGB gives R10k and 8-bit RGB Bgra32. An unknown pixel format falls
// back to Uyvy8.
Layout naturalLayout(const AVCodecParameters* p) {
  if (p->codec_id == AV_CODEC_ID_V210) return Layout::V210;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(p->format));
  if (!d) return Layout::Uyvy8;
  const bool deep = d->comp[0].depth > 8;
  if (d->flags & AV_PIX_FMT_FLAG_RGB) return deep ? Layout::R10k : Layout::Bgra32;
  if (d->nb_components < 3) return Layout::Bgra32;  // grey pictures
  return deep ? Layout::V210 : Layout::Uyvy8;
}

}  // namespace

void quietLibraries() {
  // Damaged input is answered by results; FFmpeg's own complaints would only flood the
  // program's output.
  static std::once_flag once;
  // The log level is one setting for the whole process, so setting it once is enough; fatal
  // messages still come through.
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::unique_ptr<AvSource> AvSource::open(const std::string& path, uint32_t fallbackRate, uint32_t fallbackScale) {
  quietLibraries();
  std::unique_ptr<AvSource> s(new AvSource);
  s->path_ = path;
  // The fallback is taken only as a pair. It is the rate of still sequences, of files with sound
  // alone and of pictures whose container gives no usable rate.
  if (fallbackRate && fallbackScale) {
    s->fallbackRate_ = fallbackRate;
    s->fallbackScale_ = fallbackScale;
  }
  std::string pattern;
  int first = -1;
  // The sequence is tried first, so naming shot_0001.dpx while shot_0002.dpx exists opens the
  // whole run and not the one picture.
  if (findSequence(path, &pattern, &first)) {
    s->demuxPath_ = pattern;
    s->startNumber_ = first;
  } else {
    if (!fileExists(path)) return nullptr;
    s->demuxPath_ = path;
  }
  if (!s->load()) return nullptr;
  return s;
}

AvSource::~AvSource() {
  idle();
  if (fd_ >= 0) close(fd_);
}

// Releases demuxers, decoders and decoded data but keeps the facts, the sample index with its
// descriptor and the key frame list. FFmpeg's free functions set the pointers to null, which is
// what openVideo() and openAudio() test to reopen at the next read.
void AvSource::idle() {
  avcodec_free_context(&vdec_);
  avcodec_free_context(&adec_);
  avformat_close_input(&vfmt_);
  avformat_close_input(&afmt_);
  av_frame_free(&frame_);
  av_frame_free(&got_);
  av_packet_free(&pkt_);
  swr_free(&swr_);
  abuf_.clear();
  abufStart_ = -1;
  lastFrame_ = -1;
}

namespace {

// The file's tags under their metadata text slots: the container's first, then those of
// its streams (a movie keeps its reel name on the time-code track).
void readTags(const AVFormatContext* fmt, std::map<uint32_t, std::string>& out) {
  static const struct {
    const char* tag;
    uint32_t slot;
  } kSlots[] = {{"title", 8},          {"comment", 13},      {"author", 21},   {"album", 24},
                {"artist", 25},        {"composer", 26},     {"copyright", 27}, {"creation_time", 28},
                {"description", 29},   {"encoded_by", 32},   {"genre", 34},    {"make", 37},
                {"model", 38},         {"performers", 41},   {"encoder", 44},  {"track", 46},
                {"language", 60},      {"reel_name", 65}};
  for (int i = -1; i < int(fmt->nb_streams); ++i) {
    const AVDictionary* d = i < 0 ? fmt->metadata : fmt->streams[i]->metadata;
    if (!d) continue;
    for (const auto& s : kSlots) {
      const AVDictionaryEntry* e = av_dict_get(d, s.tag, nullptr, 0);
      // The first value that is not empty keeps its slot, so a container's title wins over a
      // stream's, and an empty one leaves room for a later stream.
      if (e && e->value && *e->value && !out.count(s.slot)) out[s.slot] = e->value;
    }
  }
}

// The start time code of the file: the stream's own, else the container's, else any
// stream's (a movie keeps it on its time-code track, a wave file in the container).
std::string timecodeOf(const AVFormatContext* fmt, const AVStream* st) {
  const AVDictionaryEntry* tc = av_dict_get(st->metadata, "timecode", nullptr, 0);
  if (!tc) tc = av_dict_get(fmt->metadata, "timecode", nullptr, 0);
  for (unsigned i = 0; !tc && i < fmt->nb_streams; ++i)
    tc = av_dict_get(fmt->streams[i]->metadata, "timecode", nullptr, 0);
  return tc && tc->value ? tc->value : "";
}

}  // namespace

// Probes the file into a local set of facts and stores it only at the end, so a failure leaves the
// former facts. The index, key frames and descriptor are dropped before that, as they describe the
// old content. The demuxer used here is closed again; reads open their own.
bool AvSource::load() {
  idle();
  // Taken before the probe, so that a file growing meanwhile still differs at the next refresh().
  fileSize_ = startNumber_ >= 0 ? -1 : sizeOf(path_);
  AVFormatContext* fmt = openDemuxer(demuxPath_, startNumber_, fallbackRate_, fallbackScale_);
  if (!fmt) return false;
  SourceFacts f;
  const int v = findStream(fmt, AVMEDIA_TYPE_VIDEO), a = findStream(fmt, AVMEDIA_TYPE_AUDIO);
  keyFrames_.clear();
  keysScanned_ = false;
  samples_.clear();
  rawLayout_ = Layout::None;
  lastSample_ = -1;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (v < 0 && a < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  f.rate = fallbackRate_;
  f.scale = fallbackScale_;
  if (v >= 0) {
    AVStream* st = fmt->streams[v];
    const AVCodecParameters* p = st->codecpar;
    // Pictures that cannot be decoded refuse the whole file, even when it has sound; sound that
    // cannot be decoded is merely left out further down.
    if (p->width <= 0 || p->height <= 0 || !avcodec_find_decoder(p->codec_id)) {
      avformat_close_input(&fmt);
      return false;
    }
    f.video = true;
    f.width = uint32_t(p->width);
    f.height = uint32_t(p->height);
    AVRational r = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // The average rate is preferred over the guessed one, and a rate of 1000 or more is not
    // believed: the fallback then stays. Reducing turns 50/2 into 25/1 and leaves 30000/1001 as it
    // is.
    if (r.num > 0 && r.den > 0 && av_q2d(r) < 1000) {
      av_reduce(&r.num, &r.den, r.num, r.den, INT_MAX);
      f.rate = uint32_t(r.num);
      f.scale = uint32_t(r.den);
    }
    f.fourcc = fourccOf(p);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(p->format));
    f.bitCount = d ? uint32_t(av_get_bits_per_pixel(d)) : 0;
    if (p->codec_id == AV_CODEC_ID_V210) f.bitCount = 20;
    const AVCodecDescriptor* cd = avcodec_descriptor_get(p->codec_id);
    // With intra-only pictures each one is its own key frame: that permits the sample index and
    // the pooled buffers, and makes scanKeyFrames() and a second decode attempt pointless.
    f.intraOnly = cd && (cd->props & AV_CODEC_PROP_INTRA_ONLY);
    if (cd) snprintf(f.codecName, sizeof(f.codecName), "%s", cd->name);
    f.natural = naturalLayout(p);
    switch (p->field_order) {
      case AV_FIELD_TT:
      case AV_FIELD_TB:
        f.frameType = QEL_FRAME_INTERLACED;
        break;
      case AV_FIELD_BB:
      case AV_FIELD_BT:
        f.frameType = QEL_FRAME_INTERLACED | QEL_FRAME_FIELD_ORDER;
        break;
      default:
        f.frameType = QEL_FRAME_PROGRESSIVE;
    }
    f.bitRate = p->bit_rate > 0 ? uint64_t(p->bit_rate) : fmt->bit_rate > 0 ? uint64_t(fmt->bit_rate) : 0;
    // Picture numbers are counted from this time, so a stream that does not begin at zero still
    // has its first picture as number 0.
    vstart_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // One picture's duration used as a time base: 1001/30000 of a second at 29.97 pictures a
    // second. Rescaling a time into it gives the picture's number.
    const AVRational frameTb{int(f.scale), int(f.rate)};
    const int entries = avformat_index_get_entries_count(st);
    const bool sequence = startNumber_ >= 0;
    // The container's own count comes first, then the index, then the duration, and reading all
    // packets last, from cheap to costly. The cap one below the largest value keeps n + 1 from
    // wrapping for a valid picture number.
    if (st->nb_frames > 0) {
      f.frameCount = uint32_t(std::min<int64_t>(st->nb_frames, UINT32_MAX - 1));
    } else if ((entries > 0 || strstr(fmt->iformat->name, "mov")) && !sequence) {
      // A QuickTime index lists every picture (a fragmented movie's too): none listed is none.
      f.frameCount = uint32_t(entries);
    } else if (st->duration > 0) {
      // A duration of 900000 in units of 1/90000 second is 10 seconds, which makes 250 pictures at
      // 25 a second.
      f.frameCount = uint32_t(av_rescale_q_rnd(st->duration, st->time_base, frameTb, AV_ROUND_NEAR_INF));
    } else {
      // No count anywhere: walk the packets.
      AVPacket* pkt = av_packet_alloc();
      uint32_t n = 0;
      while (pkt && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v) ++n;
        av_packet_unref(pkt);
      }
      av_packet_free(&pkt);
      f.frameCount = n;
    }
    if (f.frameCount == 0 && startNumber_ < 0 && strstr(fmt->iformat->name, "_pipe")) f.frameCount = 1;
    f.still = isStillPath(path_.c_str()) || startNumber_ >= 0;
    f.timecode = timecodeOf(fmt, st);
    indexSamples(fmt, v, f);
  }
  if (a >= 0) {
    const AVStream* st = fmt->streams[a];
    const AVCodecParameters* p = st->codecpar;
    if (p->sample_rate > 0 && p->ch_layout.nb_channels > 0 && avcodec_find_decoder(p->codec_id)) {
      f.audio = true;
      // Channels are chosen by a 32-bit mask in readAudio(), so no more than 32 can be addressed.
      f.channels = uint32_t(std::min(p->ch_layout.nb_channels, 32));
      f.sampleRate = uint32_t(p->sample_rate);
      // The true sample depth is preferred, then that of the codec, then that of the decoder's
      // output; anything unknown or above 32 becomes 16. Rounding up to whole bytes makes 20 bits
      // 24.
      int bits = p->bits_per_raw_sample > 0 ? p->bits_per_raw_sample : av_get_bits_per_sample(p->codec_id);
      if (bits <= 0) bits = av_get_bytes_per_sample(AVSampleFormat(p->format)) * 8;
      if (bits <= 0 || bits > 32) bits = 16;
      f.sampleBits = uint32_t((bits + 7) / 8 * 8);
      f.audioFourcc = fourccOf(p);
      astart_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
      if (st->duration > 0)
        f.sampleCount = uint64_t(av_rescale_q(st->duration, st->time_base, AVRational{1, p->sample_rate}));
      else if (fmt->duration > 0)
        f.sampleCount = uint64_t(av_rescale_q(fmt->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, p->sample_rate}));
      if (!f.video) f.timecode = timecodeOf(fmt, st);
      if (!f.video && f.sampleCount) {
        const int64_t per = int64_t(f.sampleRate) * f.scale;
        // Rounded up, so a last frame only partly filled with sound counts: 100000 samples at
        // 48000 Hz and 25 frames a second are 52.08 frames, counted as 53.
        f.frameCount = uint32_t((int64_t(f.sampleCount) * f.rate + per - 1) / per);
      }
    }
  }
  readTags(fmt, f.tags);
  f.streams = (f.video ? 1u : 0u) + (f.audio ? 1u : 0u);
  avformat_close_input(&fmt);
  if (!f.video && !f.audio) return false;
  vstream_ = v;
  astream_ = f.audio ? a : -1;
  facts_ = f;
  return true;
}

// Builds a table from picture number to place in the file, which lets reads go round FFmpeg. It is
// all or nothing: on any doubt it returns with samples_ empty and reads use the demuxer. It needs
// the rate, the count and vstart_, so load() calls it after they are set.
void AvSource::indexSamples(AVFormatContext* fmt, int stream, const SourceFacts& f) {
  // Only where one sample is one whole picture, shown in the order stored.
  if (!f.intraOnly || f.still || f.frameCount == 0 || !strstr(fmt->iformat->name, "mov")) return;
  AVStream* st = fmt->streams[stream];
  const int entries = avformat_index_get_entries_count(st);
  if (entries < int(f.frameCount)) return;
  const AVRational frameTb{int(f.scale), int(f.rate)};
  std::vector<Sample> index(f.frameCount, Sample{-1, 0});
  uint32_t filled = 0;
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    // Entries cut away by the movie's edit list are not shown and get no number, which is why the
    // index may hold more entries than there are pictures.
    if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
    const int64_t n = av_rescale_q_rnd(e->timestamp - vstart_, st->time_base, frameTb, AV_ROUND_NEAR_INF);
    // Numbered as the decoder numbers its pictures; anything else is left to the decoder.
    if (n < 0 || n >= int64_t(f.frameCount) || e->pos < 0 || e->size <= 0 || index[size_t(n)].pos >= 0)
      return;
    index[size_t(n)] = Sample{e->pos, uint32_t(e->size)};
    ++filled;
  }
  // A repeated number has already ended the build, so an equal count proves that no picture is
  // without a place.
  if (filled != f.frameCount) return;
  const int fd = ::open(demuxPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const AVCodecParameters* p = st->codecpar;
  Layout raw = Layout::None;
  if (p->codec_id == AV_CODEC_ID_V210)
    raw = Layout::V210;
  else if (p->codec_id == AV_CODEC_ID_RAWVIDEO && p->format == AV_PIX_FMT_UYVY422)
    raw = Layout::Uyvy8;
  // A single sample of another size turns off only the raw route; the table itself stays, for
  // readPacket() and packetPlace().
  const uint64_t bytes = layoutFrameBytes(raw, f.width, f.height);
  for (const Sample& s : index)
    if (s.size != bytes) raw = Layout::None;
  fd_ = fd;
  samples_ = std::move(index);
  rawLayout_ = raw;
}

// Reads the stored bytes of picture n and returns their number, or just the number when out is
// null. The index must be filled and n within it; the callers check that.
int64_t AvSource::readSample(uint32_t n, uint8_t* out, uint64_t room) {
  const Sample& s = samples_[n];
  if (!out) return s.size;
  if (room < s.size) return MF_ERR_SMALL;
  // pread may deliver less than asked, so the rest is read again from where it stopped. A read of
  // 0 bytes means the file has become shorter than its index says, and is an error.
  for (size_t done = 0; done < s.size;) {
    const ssize_t r = pread(fd_, out + done, s.size - done, off_t(s.pos + int64_t(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return MF_ERR_IO;
    done += size_t(r);
  }
  // Read in order: the next sample comes off the disk while this one is used.
  if (int64_t(n) == lastSample_ + 1 && n + 1 < samples_.size())
    posix_fadvise(fd_, samples_[n + 1].pos, samples_[n + 1].size, POSIX_FADV_WILLNEED);
  // It starts at -1, so a first read of picture 0 counts as in order. After a jump only the new
  // place is noted, and reading ahead resumes with the picture that follows it.
  lastSample_ = n;
  return s.size;
}

// Looks whether a file has changed size and probes it again if so; true only when the number of
// pictures differs. Sequences are not watched.
bool AvSource::refresh() {
  if (startNumber_ >= 0) return false;
  const int64_t size = sizeOf(path_);
  if (size == fileSize_) return false;
  const uint32_t before = facts_.frameCount;
  if (!load()) {
    // A file caught half written may not open: the old facts stay, and the size seen before the
    // attempt is kept, so the next try comes when the size has changed again.
    fileSize_ = size;
    return false;
  }
  return facts_.frameCount != before;
}

bool AvSource::openVideo() {
  if (vdec_) return true;
  if (!facts_.video) return false;
  if (!vfmt_ && !(vfmt_ = openDemuxer(demuxPath_, startNumber_, fallbackRate_, fallbackScale_))) return false;
  if (vstream_ < 0 || unsigned(vstream_) >= vfmt_->nb_streams) return false;
  for (unsigned i = 0; i < vfmt_->nb_streams; ++i)
    vfmt_->streams[i]->discard = int(i) == vstream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  // Intra-only pictures are written whole: their buffers need no clearing.
  if (facts_.intraOnly && !pictures_) pictures_.reset(new (std::nothrow) PicturePool);
  // A still has nothing to gain from threads. The pool is kept through idle(), and when it could
  // not be made the decoder simply uses FFmpeg's own buffers.
  vdec_ = openDecoder(vfmt_->streams[vstream_], !facts_.still, facts_.intraOnly ? pictures_.get() : nullptr);
  if (!frame_) frame_ = av_frame_alloc();
  if (!got_) got_ = av_frame_alloc();
  if (!pkt_) pkt_ = av_packet_alloc();
  lastFrame_ = -1;
  vEof_ = false;
  // The demuxer stands at the first packet, so decodeTo() can reach an early picture without
  // seeking.
  vAtStart_ = true;
  return vdec_ && frame_ && got_ && pkt_;
}

// Moves to the key picture at or before the frame, from where decodeForward() has to run on to the
// one wanted. The flush drops pictures of the old place and lets a decoder that was drained at the
// end take packets again.
int AvSource::seekVideo(int64_t frame) {
  const AVStream* st = vfmt_->streams[vstream_];
  avcodec_flush_buffers(vdec_);
  vEof_ = false;
  vAtStart_ = false;
  lastFrame_ = -1;
  // At 25 pictures a second and a time base of 1/12800, picture 100 lies at 100 * 512 = 51200
  // after the start.
  const int64_t ts = vstart_ + av_rescale_q(frame, AVRational{int(facts_.scale), int(facts_.rate)}, st->time_base);
  if (av_seek_frame(vfmt_, vstream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) return MF_OK;
  // Not seekable: read again from the start.
  avcodec_free_context(&vdec_);
  avformat_close_input(&vfmt_);
  return openVideo() ? MF_OK : MF_ERR_IO;
}

int AvSource::decodeTo(uint32_t n) {
  if (!openVideo()) return MF_ERR_IO;
  // The same picture asked again, perhaps in another layout, is still in frame_.
  if (lastFrame_ == int64_t(n)) return MF_OK;
  const bool fresh = vAtStart_ && int64_t(n) <= kMaxForwardDecode;
  // From picture 10, picture 58 is decoded towards and 59 is sought, as a short run of decoding
  // beats going back to a key picture. Once the end of the file has been read the decoder is
  // draining, and a seek is needed.
  const bool forward = lastFrame_ >= 0 && int64_t(n) > lastFrame_ && int64_t(n) - lastFrame_ <= kMaxForwardDecode && !vEof_;
  vAtStart_ = false;
  if (!forward && !fresh && seekVideo(n) != MF_OK) return MF_ERR_IO;
  // Only the place to start from moves back between attempts; the picture looked for stays n.
  int64_t from = n;
  for (int attempt = 0;; ++attempt) {
    const int r = decodeForward(n);
    if (r != kMissed) return r;
    // Pictures shown before their key frame need the group before it: start earlier.
    if (facts_.intraOnly || from == 0 || attempt == 3) return MF_ERR_FAIL;
    const int64_t key = keyFrame(uint32_t(from), 2);
    // With key pictures at 90 and 102, a missed picture 100 is tried again from 90. When no
    // earlier key picture is known, the start goes back by 48 instead, here to 52, and not below
    // 0.
    from = key >= 0 && key < from ? key : std::max<int64_t>(0, from - kMaxForwardDecode);
    if (seekVideo(from) != MF_OK) return MF_ERR_IO;
  }
}

// Decodes from the present place until picture n appears, which is then left in frame_. kMissed
// says that a later picture came first; MF_ERR_FAIL that the data or the packet limit ran out.
int AvSource::decodeForward(uint32_t n) {
  const AVStream* st = vfmt_->streams[vstream_];
  const AVRational frameTb{int(facts_.scale), int(facts_.rate)};
  // Cleared until the picture is found, so a failed run cannot pass for a held picture and the
  // next request seeks.
  lastFrame_ = -1;
  AVFrame* got = got_;
  int result = MF_ERR_FAIL;
  int64_t guess = -1;
  for (int packets = 0; packets < kMaxPacketsPerRead;) {
    int r = avcodec_receive_frame(vdec_, got);
    if (r == 0) {
      const int64_t pts = got->best_effort_timestamp;
      const int64_t idx = pts != AV_NOPTS_VALUE
                              ? av_rescale_q_rnd(pts - vstart_, st->time_base, frameTb, AV_ROUND_NEAR_INF)
                              : guess + 1;
      guess = idx;
      if (idx == int64_t(n)) {
        av_frame_unref(frame_);
        // Hands the picture over by reference, without copying it; frame_ must be emptied first or
        // its old buffers would be lost.
        av_frame_move_ref(frame_, got);
        lastFrame_ = idx;
        result = MF_OK;
        break;
      }
      av_frame_unref(got);
      // Decoders give pictures in the order they are shown, so once a later one appears n will not
      // come any more.
      if (idx > int64_t(n)) {
        result = kMissed;
        break;
      }
      continue;
    }
    if (r == AVERROR_EOF) break;
    if (r != AVERROR(EAGAIN)) {
      result = MF_ERR_IO;
      break;
    }
    if (vEof_) break;
    r = av_read_frame(vfmt_, pkt_);
    ++packets;
    if (r < 0) {
      vEof_ = true;
      // An empty packet tells the decoder that no more input follows: it then gives out the
      // pictures it held back for reordering or threads, and at last AVERROR_EOF.
      avcodec_send_packet(vdec_, nullptr);
      continue;
    }
    if (pkt_->stream_index == vstream_) {
      // A damaged packet is skipped; its frame then fails to appear.
      avcodec_send_packet(vdec_, pkt_);
    }
    av_packet_unref(pkt_);
  }
  av_frame_unref(got);
  return result;
}

// Returns the bytes of picture n in the layout asked, or a negative code. With out null it only
// answers the size needed, and 0 for a picture that does not exist.
int64_t AvSource::readVideo(uint32_t n, Layout l, uint8_t* out, uint64_t room) {
  if (!facts_.video || n >= facts_.frameCount) return out ? MF_ERR_FAIL : 0;
  const uint64_t bytes = layoutFrameBytes(l, facts_.width, facts_.height);
  if (!out) return int64_t(bytes);
  if (!bytes) return MF_ERR_ARGUMENT;
  if (room < bytes) return MF_ERR_SMALL;
  // Stored in the layout asked: the sample is the picture.
  if (l == rawLayout_) return readSample(n, out, room);
  // 8-bit samples are already in v210's order: widened as they are read, no decoding.
  if (rawLayout_ == Layout::Uyvy8 && l == Layout::V210 && facts_.width % 6 == 0) {
    // v210 packs six pixels into each 16-byte group, hence the width test: 1920 is 320 whole
    // groups, while 1280 leaves two pixels over and goes through the decoder.
    scratch_.resize(samples_[n].size);
    const int64_t r = readSample(n, scratch_.data(), scratch_.size());
    if (r < 0) return r;
    return uyvyAsV210(scratch_.data(), facts_.width, facts_.height, out, room) ? int64_t(bytes) : MF_ERR_IO;
  }
  const int r = decodeTo(n);
  if (r != MF_OK) return r;
  if (!conv_.toLayout(frame_, l, facts_.width, facts_.height, out, room)) return MF_ERR_IO;
  return int64_t(bytes);
}

// Gives the place of a stored picture for a copy from file to file, in the form
// AvSink::copyVideo() takes it. The descriptor still belongs to the source and must not be closed
// by the caller; it lasts until the next load() or the end of the source. On false the outputs are
// untouched.
bool AvSource::packetPlace(uint32_t n, int* fd, uint64_t* offset, uint64_t* bytes) const {
  if (!facts_.video || n >= facts_.frameCount || samples_.empty() || fd_ < 0 || samples_[n].pos < 0)
    return false;
  *fd = fd_;
  *offset = uint64_t(samples_[n].pos);
  *bytes = samples_[n].size;
  return true;
}

// Returns the compressed picture as stored. Without an index the packets around its time are
// searched, which needs the video demuxer and so disturbs a running decode.
int64_t AvSource::readPacket(uint32_t n, uint8_t* out, uint64_t room) {
  if (!facts_.video || n >= facts_.frameCount) return out ? MF_ERR_FAIL : 0;
  if (!samples_.empty()) return readSample(n, out, room);
  if (!openVideo()) return out ? MF_ERR_FAIL : 0;
  const AVStream* st = vfmt_->streams[vstream_];
  const AVRational frameTb{int(facts_.scale), int(facts_.rate)};
  // The decoder's place in the file is lost.
  avcodec_flush_buffers(vdec_);
  vAtStart_ = false;
  lastFrame_ = -1;
  vEof_ = false;
  // A little before: a reordered picture is stored ahead of its time.
  constexpr int64_t kReorder = 16;
  const int64_t ts = vstart_ + av_rescale_q(std::max<int64_t>(int64_t(n) - kReorder, 0), frameTb, st->time_base);
  // Any packet will do as a landing place, key picture or not, since the bytes are only copied and
  // not decoded.
  if (av_seek_frame(vfmt_, vstream_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
    avcodec_free_context(&vdec_);
    avformat_close_input(&vfmt_);
    if (!openVideo()) return MF_ERR_IO;
  }
  int64_t guess = -1;
  for (int packets = 0; packets < kMaxPacketsPerRead; ++packets) {
    if (av_read_frame(vfmt_, pkt_) < 0) break;
    if (pkt_->stream_index != vstream_) {
      av_packet_unref(pkt_);
      continue;
    }
    // Numbered by the picture each packet shows: in decode order they may come ahead of
    // their time or behind it.
    const int64_t t = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
    const int64_t idx =
        t != AV_NOPTS_VALUE ? av_rescale_q_rnd(t - vstart_, st->time_base, frameTb, AV_ROUND_NEAR_INF) : guess + 1;
    guess = idx;
    // Packets up to 48 pictures ahead are passed over, because n may be stored after them: for
    // picture 100, number 148 is skipped and 149 ends the search.
    if (idx != int64_t(n) && idx <= int64_t(n) + kMaxForwardDecode) {
      av_packet_unref(pkt_);
      continue;
    }
    int64_t r = MF_ERR_FAIL;
    if (idx == int64_t(n)) {
      if (!out) r = pkt_->size;
      else if (uint64_t(pkt_->size) > room) r = MF_ERR_SMALL;
      else {
        memcpy(out, pkt_->data, size_t(pkt_->size));
        r = pkt_->size;
      }
    }
    av_packet_unref(pkt_);
    // Leave the demuxer where a decode would seek anyway.
    avcodec_flush_buffers(vdec_);
    vEof_ = true;
    return r == MF_ERR_FAIL && !out ? 0 : r;
  }
  // Passed the end of the file still looking.
  avcodec_flush_buffers(vdec_);
  vEof_ = true;
  return out ? MF_ERR_FAIL : 0;
}

// Lists the key pictures by reading all video packets once per load(), through a demuxer of its
// own so that the place of vfmt_ is kept. The cost falls on the first keyFrame() call for a file
// that is not intra-only.
void AvSource::scanKeyFrames() {
  if (keysScanned_ || facts_.intraOnly) return;
  // Set before the work, so a scan that fails is not repeated at each call; the list then stays
  // empty.
  keysScanned_ = true;
  // Key pictures by their presentation time: container indexes count in decode order.
  AVFormatContext* fmt = openDemuxer(demuxPath_, startNumber_, fallbackRate_, fallbackScale_);
  if (!fmt || vstream_ < 0 || unsigned(vstream_) >= fmt->nb_streams) {
    avformat_close_input(&fmt);
    return;
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    fmt->streams[i]->discard = int(i) == vstream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVStream* st = fmt->streams[vstream_];
  const AVRational frameTb{int(facts_.scale), int(facts_.rate)};
  AVPacket* pkt = av_packet_alloc();
  while (pkt && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == vstream_ && (pkt->flags & AV_PKT_FLAG_KEY) && pkt->pts != AV_NOPTS_VALUE)
      keyFrames_.push_back(av_rescale_q_rnd(pkt->pts - vstart_, st->time_base, frameTb, AV_ROUND_NEAR_INF));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  // Packets come in decode order, while keyFrame() searches by halves and needs ascending numbers.
  std::sort(keyFrames_.begin(), keyFrames_.end());
}

// Direction 1 finds the key picture at or after n, direction 2 the last one strictly before n.
// With keys 0, 12 and 24, picture 12 gives 12 for direction 1 and 0 for direction 2. The answer is
// -1 when there is none or the direction is another.
int64_t AvSource::keyFrame(uint32_t n, uint32_t direction) {
  if (!facts_.video || facts_.frameCount == 0) return -1;
  scanKeyFrames();
  if (direction == 1) {
    if (n >= facts_.frameCount) return -1;
    if (facts_.intraOnly || keyFrames_.empty()) return facts_.intraOnly ? int64_t(n) : -1;
    auto it = std::lower_bound(keyFrames_.begin(), keyFrames_.end(), int64_t(n));
    return it == keyFrames_.end() || *it >= int64_t(facts_.frameCount) ? -1 : *it;
  }
  if (direction == 2) {
    if (n == 0) return -1;
    // A number past the end is drawn back to the last picture: 500 in a file of 100 searches from
    // 99 downwards.
    const int64_t before = std::min<int64_t>(int64_t(n) - 1, int64_t(facts_.frameCount) - 1);
    if (facts_.intraOnly) return before;
    auto it = std::upper_bound(keyFrames_.begin(), keyFrames_.end(), before);
    return it == keyFrames_.begin() ? -1 : *(it - 1);
  }
  return -1;
}

// Rounded down from the exact time, so frames have uneven lengths but no gaps or overlaps: at
// 48000 Hz and 30000/1001 they start at 0, 1601, 3203, 4804, 6406 and 8008, which is 8008 samples
// in five frames.
int64_t AvSource::frameStartSample(uint32_t n) const {
  return int64_t(n) * facts_.sampleRate * facts_.scale / facts_.rate;
}

bool AvSource::openAudio() {
  if (adec_) return true;
  if (!facts_.audio) return false;
  if (!afmt_ && !(afmt_ = openDemuxer(demuxPath_, startNumber_, fallbackRate_, fallbackScale_, astream_)))
    return false;
  if (astream_ < 0 || unsigned(astream_) >= afmt_->nb_streams) return false;
  for (unsigned i = 0; i < afmt_->nb_streams; ++i)
    afmt_->streams[i]->discard = int(i) == astream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  adec_ = openDecoder(afmt_->streams[astream_], false);
  if (!pkt_) pkt_ = av_packet_alloc();
  abuf_.clear();
  abufStart_ = -1;
  aEof_ = false;
  return adec_ && pkt_;
}

// Brings the samples from s0 towards s1 into abuf_, interleaved 32-bit values whose first frame is
// sample abufStart_. True means that s0 is not before the buffer's start; near the end of the file
// it may still stop short of s1, so readAudio() checks the end.
bool AvSource::fillAudio(int64_t s0, int64_t s1) {
  if (!openAudio()) return false;
  const AVStream* st = afmt_->streams[astream_];
  const int nch = int(facts_.channels);
  const AVRational sampleTb{1, int(facts_.sampleRate)};
  auto haveEnd = [&] { return abufStart_ + int64_t(abuf_.size()) / nch; };
  // A seek is made for sound already dropped or more than a second past the buffer; a smaller gap
  // is decoded through, which keeps reading in order free of seeks.
  if (abufStart_ < 0 || s0 < abufStart_ || s0 > haveEnd() + facts_.sampleRate) {
    avcodec_flush_buffers(adec_);
    abuf_.clear();
    abufStart_ = -1;
    aEof_ = false;
    const int64_t ts = astart_ + av_rescale_q(s0, sampleTb, st->time_base);
    if (av_seek_frame(afmt_, astream_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
      avcodec_free_context(&adec_);
      avformat_close_input(&afmt_);
      if (!openAudio()) return false;
    }
  }
  AVFrame* fr = av_frame_alloc();
  if (!fr) return false;
  bool ok = true;
  for (int packets = 0; (abufStart_ < 0 || haveEnd() < s1) && packets < kMaxPacketsPerRead;) {
    int r = avcodec_receive_frame(adec_, fr);
    if (r == 0) {
      // Made at the first decoded frame, when the real sample format is known. Input and output
      // rates are equal, so it changes only the format.
      if (!swr_) {
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, nch);
        if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S32, fr->sample_rate, &fr->ch_layout,
                                AVSampleFormat(fr->format), fr->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
          av_channel_layout_uninit(&outLayout);
          ok = false;
          break;
        }
        av_channel_layout_uninit(&outLayout);
      }
      // Another number of channels would shift the interleaving of everything after it, so reading
      // stops with an error.
      if (fr->ch_layout.nb_channels != nch) {
        ok = false;
        break;
      }
      int64_t pos = fr->pts != AV_NOPTS_VALUE ? av_rescale_q(fr->pts - astart_, st->time_base, sampleTb)
                                              : (abufStart_ < 0 ? 0 : haveEnd());
      // Only the first frame after a seek places the buffer; those after it are appended as
      // following on directly.
      if (abufStart_ < 0) abufStart_ = pos;
      const size_t at = abuf_.size();
      abuf_.resize(at + size_t(fr->nb_samples) * nch);
      uint8_t* dst = reinterpret_cast<uint8_t*>(abuf_.data() + at);
      const int got = swr_convert(swr_, &dst, fr->nb_samples, const_cast<const uint8_t**>(fr->extended_data),
                                  fr->nb_samples);
      // Cut back to what was really converted; a failed conversion adds nothing.
      abuf_.resize(at + size_t(std::max(got, 0)) * nch);
      av_frame_unref(fr);
      continue;
    }
    if (r == AVERROR_EOF) {
      aEof_ = true;
      break;
    }
    if (r != AVERROR(EAGAIN)) {
      ok = false;
      break;
    }
    r = av_read_frame(afmt_, pkt_);
    ++packets;
    if (r < 0) {
      avcodec_send_packet(adec_, nullptr);
      continue;
    }
    if (pkt_->stream_index == astream_) avcodec_send_packet(adec_, pkt_);
    av_packet_unref(pkt_);
  }
  av_frame_free(&fr);
  // Keep a few seconds behind the read position.
  const int64_t keepFrom = s0 - kAudioKeepSeconds * facts_.sampleRate;
  // One more second may gather beyond the four kept before anything is dropped, since erasing
  // moves all that remains: at 48000 Hz a buffer starting at 0 is first cut when s0 passes 240000.
  if (ok && abufStart_ >= 0 && keepFrom > abufStart_ + int64_t(facts_.sampleRate)) {
    const int64_t drop = std::min<int64_t>(keepFrom - abufStart_, int64_t(abuf_.size()) / nch);
    abuf_.erase(abuf_.begin(), abuf_.begin() + drop * nch);
    abufStart_ += drop;
  }
  return ok && abufStart_ >= 0 && abufStart_ <= s0;
}

// Copies the sound of frame n for the channels in mask, interleaved in ascending channel order,
// and returns the bytes written. With out null it answers the size needed. Mask bits beyond the
// stored channels are ignored.
int64_t AvSource::readAudio(uint32_t n, uint32_t mask, uint32_t bytesPerSample, uint8_t* out, uint64_t room) {
  if (!facts_.audio || bytesPerSample < 1 || bytesPerSample > 4) return out ? MF_ERR_FAIL : 0;
  uint32_t chans[32];
  uint32_t count = 0;
  for (uint32_t c = 0; c < facts_.channels && c < 32; ++c)
    if (mask & (1u << c)) chans[count++] = c;
  if (count == 0) return out ? MF_ERR_FAIL : 0;
  const int64_t s0 = frameStartSample(n);
  int64_t s1 = frameStartSample(n + 1);
  // The last frame ends with the sound; when the sample count is unknown (0), the frame keeps its
  // full length.
  if (facts_.sampleCount) s1 = std::min<int64_t>(s1, int64_t(facts_.sampleCount));
  if (s1 <= s0) return out ? MF_ERR_FAIL : 0;
  // A frame of 1920 samples with two channels of 3 bytes needs 11520 bytes.
  const uint64_t need = uint64_t(s1 - s0) * count * bytesPerSample;
  if (!out) return int64_t(need);
  if (room < need) return MF_ERR_SMALL;
  if (!fillAudio(s0, s1)) return MF_ERR_FAIL;
  const int nch = int(facts_.channels);
  // The decoder may yield less than the container promised: what is there is delivered, and the
  // returned size is then smaller than the one answered for a null out.
  const int64_t end = std::min<int64_t>(s1, abufStart_ + int64_t(abuf_.size()) / nch);
  if (end <= s0) return MF_ERR_FAIL;
  uint8_t* p = out;
  for (int64_t s = s0; s < end; ++s) {
    const int32_t* frame = abuf_.data() + (s - abufStart_) * nch;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = uint32_t(frame[chans[i]]);
      // Keeps the highest bytes of the 32-bit value, lowest of them first: at 3 bytes the shifts
      // are 8, 16 and 24, so 0x12345678 is written as 56 34 12. The rest is cut off without
      // rounding.
      for (uint32_t b = 0; b < bytesPerSample; ++b) *p++ = uint8_t(v >> (8 * (4 - bytesPerSample + b)));
    }
  }
  return int64_t(p - out);
}

}  // namespace mediaio

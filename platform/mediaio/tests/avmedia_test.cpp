// Files of other kinds than the layer's container: movies and stills made at test time
// with FFmpeg's encoders or with the layer's own writer, read back through the layer.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fourcc.h"
#include "hwboard.h"
#include "mediafixture.h"
#include "mediaio.h"
#include "testmedia.h"
#include "testsupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr uint32_t k2vuy = MF_FOURCC('2', 'v', 'u', 'y');
constexpr uint32_t kV210 = MF_FOURCC('v', '2', '1', '0');

// Returns null when the file cannot be opened. Callers check the result before using it, and
// DamagedFilesFailCleanly counts a null as an acceptable outcome.
MFHANDLE openRead(const std::string& path) {
  return mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
}

// A sound-only file counted in frames of 25 a second.
MFHANDLE openSoundAt25(const std::string& path) {
  // A sound file has no frame rate of its own, so the default video rate set here decides how its
  // samples are divided: 48,000 Hz at 25 frames a second gives 1,920 samples a frame. The default
  // must be in place before the open.
  QELVIDEO rate{};
  rate.rate = 25;
  rate.scale = 1;
  mfSetDefaults(nullptr, &rate, nullptr);
  MFHANDLE f = openRead(path);
  // The defaults belong to no handle, so they are cleared before returning; otherwise the rate of
  // 25 would still be set when later tests open their files.
  mfSetDefaults(nullptr, nullptr, nullptr);
  return f;
}

// Changes the layout in which this handle delivers pictures, and the choice holds until the next
// call. A failed ASSERT here leaves only this helper, not the calling test, so the caller goes on
// with the layout it had before.
void askLayout(MFHANDLE& f, uint32_t fourcc, uint16_t bits = 0) {
  QELVIDEO v{};
  v.bmi.biCompression = fourcc;
  v.bmi.biBitCount = bits;
  ASSERT_EQ(MF_OK, mfSetSysInfo(&f, 1, nullptr, &v, nullptr, nullptr));
}

// Reads a frame through the call given; empty on failure.
template <typename Read>
std::vector<uint8_t> readWith(Read read, DFRAME** info = nullptr) {
  // The call is made twice. With a null buffer it only answers the byte count, and the second time
  // it fills a buffer of that size. Zero (no such frame or channel) and negative error codes both
  // end here as an empty vector.
  const int64_t bytes = read(nullptr);
  if (bytes <= 0) return {};
  DFRAME* buf = nullptr;
  if (DFrameMem(DFRAME_ALLOC, uint64_t(bytes), DFRAME_RECORD_SIZE, &buf) != 0) return {};
  std::vector<uint8_t> out;
  // The length is taken from the record after the read, not from the first answer, so the result
  // has as many bytes as the read says it delivered.
  if (read(buf) == MF_OK) out.assign(buf->pData, buf->pData + buf->qwBytes);
  // With info given, the buffer passes to the caller, even if the read failed, and the caller must
  // release it. On the two early returns above *info is not written, so callers preset it to null
  // and release only what is not null.
  if (info)
    *info = buf;
  else
    DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  return out;
}

// Goes through the unpacking read, so the bytes come in the layout last set with askLayout, or in
// the file's own if none was set. The argument after the mask is 1 for pictures and 0 in the sound
// reads.
std::vector<uint8_t> readPicture(MFHANDLE& f, uint32_t n) {
  return readWith([&](DFRAME* b) { return mfReadFrameUnc(&f, n, 1, 1, 1, b, nullptr, 0); });
}

// The mask has one bit per channel: 0x3 is the first pair and 0xC the third and fourth channels.
// The bytes come back interleaved within the channels asked for.
std::vector<uint8_t> readAudio(MFHANDLE& f, uint32_t n, uint32_t mask) {
  return readWith([&](DFRAME* b) { return mfReadFrameUnc(&f, n, 1, mask, 0, b, nullptr, 0); });
}

// A v210 picture of valid words (two top bits clear), different for every seed.
std::vector<uint8_t> v210Picture(uint32_t width, uint32_t height, uint32_t seed) {
  // A v210 row is padded to whole blocks of 48 pixels, 128 bytes each. A width of 96 gives (96 +
  // 47) / 48 = 2 blocks or 256 bytes, and a width of 64 also needs 2 blocks.
  const uint32_t row = (width + 47) / 48 * 128;
  std::vector<uint8_t> p(size_t(row) * height);
  std::mt19937 rng(seed);
  // std::mt19937 yields the same sequence for the same seed on every platform, so a test can build
  // the expected picture again from its frame number instead of keeping what it wrote.
  for (size_t i = 0; i < p.size(); i += 4) {
    // Each 32-bit word carries three 10-bit samples in its low 30 bits. The mask leaves the two
    // unused top bits zero, so a comparison byte for byte cannot trip over padding.
    const uint32_t w = rng() & 0x3FFFFFFFu;
    memcpy(&p[i], &w, 4);
  }
  return p;
}

// 24-bit stereo samples of frame n: 3 bytes each, distinct per frame and channel.
std::vector<uint8_t> pcm24(uint32_t samples, uint32_t seed) {
  std::vector<uint8_t> p(size_t(samples) * 2 * 3);
  std::mt19937 rng(seed);
  for (auto& b : p) b = uint8_t(rng());
  return p;
}

// An 8-bit 4:2:2 grey picture of luma 16 + 30 n.
std::vector<uint8_t> uyvyPicture(uint32_t width, uint32_t height, uint32_t n) {
  std::vector<uint8_t> p(size_t(width) * height * 2);
  // Bytes alternate chroma and luma, so the even ones get the neutral 128 and the odd ones the
  // grey level. The level tells frames apart up to n = 7 (226); at n = 8 the sum is 256 and wraps
  // to 0.
  for (size_t i = 0; i < p.size(); i += 2) {
    p[i] = 128;
    p[i + 1] = uint8_t(16 + 30 * n);
  }
  return p;
}

uint32_t samplesOf(uint32_t n) {  // 48 kHz at 30000/1001
  // A frame lasts 1,601.6 samples, so its count is the difference of two rounded-down running
  // totals: 1601, 1602, 1601, 1602, 1602 for frames 0 to 4. These add up to exactly 8,008, and the
  // rounding never builds up into drift. Multiplying in 64 bits before dividing keeps the fraction
  // until the end.
  return uint32_t(uint64_t(n + 1) * 48000 * 1001 / 30000 - uint64_t(n) * 48000 * 1001 / 30000);
}

using testmedia::StackFrame;

// Writes a movie with the threaded writer: pictures of the layout and 24-bit audio.
void writeMovie(const std::string& path, uint32_t fourcc, uint32_t width, uint32_t height, uint32_t frames,
                uint32_t ltc) {
  // The order matters here: open the file, describe its picture and sound, and only then put the
  // threaded writer on the handle. ASSERT leaves only this helper on failure, so the tests check
  // their own open of the result as well.
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(nullptr, f);
  QELGENERAL g{1001, 30000, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = int32_t(width);
  v.bmi.biHeight = int32_t(height);
  v.bmi.biCompression = v.fourcc = fourcc;
  v.scale = 1001;
  v.rate = 30000;
  QELTCINFO tc{4, 4, 4, 0, MF_NO_TC, MF_NO_TC};
  ASSERT_EQ(MF_OK, mfSetFileInfo(&f, 1, &g, &v, nullptr, &tc));
  QELAUDIO a{};
  a.wfx.wFormatTag = 1;
  a.wfx.nChannels = 2;
  a.wfx.nSamplesPerSec = 48000;
  a.wfx.wBitsPerSample = 24;
  // Two channels of 3 bytes make 6 bytes per sample frame, which is how pcm24 lays out its data.
  a.wfx.nBlockAlign = 6;
  ASSERT_EQ(MF_OK, mfSetFileInfo(&f, 3, nullptr, nullptr, &a, nullptr));
  MFTWHANDLE w = mftwOpen(f, 0);
  ASSERT_NE(nullptr, w);
  for (uint32_t n = 0; n < frames; ++n) {
    std::vector<uint8_t> pic = fourcc == kV210 ? v210Picture(width, height, n) : uyvyPicture(width, height, n);
    StackFrame rec;
    DFRAME* d = rec.get(pic);
    // The frame's number and time code travel in the record beside the picture data. LTC counts up
    // by one from the start value, and the time-code checks later rely on frame 0 carrying exactly
    // that start.
    FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(d->info);
    info->frame = n;
    info->ltc = ltc + n;
    // The frame number 0xFFFFFFFF means append. Pictures and sound are handed in turn, one frame
    // of each, which sets the order in which the movie's packets arrive.
    ASSERT_EQ(MF_OK, mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, d, nullptr, 0xFFFFFFFF));
    // The sound seed is offset by 1000, so sound and pictures of one frame do not start from the
    // same random sequence. Readers must use the same offset to rebuild the samples.
    std::vector<uint8_t> pcm = pcm24(samplesOf(n), 1000 + n);
    StackFrame arec;
    ASSERT_EQ(MF_OK, mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 3, 0, arec.get(pcm), nullptr, 0xFFFFFFFF));
  }
  // Preset to a non-zero value so that the zero checked below proves that mftwClose reported a
  // result. The writer is closed before the file it writes to.
  long error = 1;
  EXPECT_EQ(MF_OK, mftwClose(w, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(MF_OK, mfClose(&f));
}

// An empty answer means that ffprobe is not installed, could not be started or printed nothing;
// callers take it as nothing to check. With -count_frames the frame count comes from reading the
// stream, not from the number noted in the header.
std::string probe(const std::string& path, const char* entries) {
  if (system("command -v ffprobe >/dev/null 2>&1") != 0) return "";
  const std::string cmd = std::string("ffprobe -v error -count_frames -show_entries ") + entries +
                          " -of default=nw=1 '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof(buf), p)) out += buf;
  pclose(p);
  return out;
}

TEST(AvMedia, WrittenMovieReadsBackFrameAndSampleExact) {
  const std::string dir = orlivex::test::makeTempDir("mov");
  const uint32_t kW = 96, kH = 8, kFrames = 7;
  const std::string path = dir + "/take.mov";
  // The start time code is one hour at a nominal 30 frames a second, 3,600 × 30 = 108,000 frames,
  // large enough not to be confused with a time code that was left at zero.
  writeMovie(path, kV210, kW, kH, kFrames, 3600 * 30);
  EXPECT_EQ(int(MF_TYPE_QUICKTIME), mfGuessFileType(path.c_str(), 0));

  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  uint32_t vmask = 0, amask = 0;
  ASSERT_EQ(MF_OK, mfChannels(f, &vmask, &amask, nullptr));
  EXPECT_EQ(1u, vmask);
  EXPECT_EQ(3u, amask);
  QELGENERAL g{};
  QELVIDEO v{};
  QELAUDIO a{};
  QELTCINFO tc{};
  ASSERT_EQ(MF_OK, mfGetFileInfo(&f, 0xFFFFFFFF, &g, &v, &a, &tc));
  EXPECT_EQ(kFrames, v.frameCount);
  EXPECT_EQ(kV210, v.fourcc);
  EXPECT_EQ(int32_t(kW), v.bmi.biWidth);
  EXPECT_EQ(int32_t(kH), v.bmi.biHeight);
  EXPECT_EQ(30000u, v.rate);
  EXPECT_EQ(1001u, v.scale);
  // Rows of 96 pixels take 256 bytes in v210, so 8 rows make 2,048 bytes.
  EXPECT_EQ(256u * kH, v.bmi.biSizeImage);
  EXPECT_EQ(2, a.wfx.nChannels);
  EXPECT_EQ(48000u, a.wfx.nSamplesPerSec);
  EXPECT_EQ(24, a.wfx.wBitsPerSample);
  EXPECT_EQ(3600u * 30, tc.startFrames) << "the time-code track starts at the first frame's LTC";
  EXPECT_EQ(tc.startFrames, tc.ltcOffset);
  EXPECT_EQ(tc.startFrames, tc.vitcOffset);
  // Backwards, so every read seeks.
  for (uint32_t n = kFrames; n-- > 0;) {
    // Both sides are rebuilt from the seeds writeMovie used, so each frame must match bit for bit.
    // The sound check also catches a wrong split of samples between frames, since samplesOf
    // alternates between 1,601 and 1,602.
    EXPECT_EQ(v210Picture(kW, kH, n), readPicture(f, n)) << n;
    EXPECT_EQ(pcm24(samplesOf(n), 1000 + n), readAudio(f, n, 3)) << n;
  }
  // A null buffer turns the read into a question about size, and the answer for something absent
  // is 0, not an error code.
  EXPECT_EQ(0, mfReadFrameUnc(&f, kFrames, 1, 1, 1, nullptr, nullptr, 0)) << "no frame past the end";
  EXPECT_EQ(0, mfReadFrameUnc(&f, 0, 1, 0xC, 0, nullptr, nullptr, 0)) << "no third and fourth channel";
  mfClose(&f);

  // The layer's own checks are finished and the file is closed by now, so skipping from here on
  // loses only the outside opinion. The facts are searched as text because ffprobe lists all
  // streams in one output.
  const std::string facts =
      probe(path, "stream=codec_type,codec_tag_string,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,bits_per_raw_sample");
  if (facts.empty()) GTEST_SKIP() << "ffprobe is not installed: the file was checked by this layer alone";
  EXPECT_NE(std::string::npos, facts.find("codec_tag_string=v210")) << facts;
  EXPECT_NE(std::string::npos, facts.find("width=96")) << facts;
  EXPECT_NE(std::string::npos, facts.find("r_frame_rate=30000/1001")) << facts;
  EXPECT_NE(std::string::npos, facts.find("nb_read_frames=7")) << facts;
  EXPECT_NE(std::string::npos, facts.find("sample_rate=48000")) << facts;
  EXPECT_NE(std::string::npos, facts.find("channels=2")) << facts;
  EXPECT_NE(std::string::npos, facts.find("bits_per_raw_sample=24")) << facts;
  EXPECT_NE(std::string::npos, facts.find("codec_tag_string=tmcd")) << facts;
}

// The file from its first fragment on.
std::vector<uint8_t> fragmentsOf(const std::string& path) {
  std::vector<uint8_t> all;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.insert(all.end(), buf, buf + n);
    fclose(f);
  }
  // Top-level boxes: ftyp and moov come first.
  size_t at = 0;
  // Each box starts with a 4-byte big-endian size, counting its own header, and a 4-byte type. A
  // first box of size 0x14 therefore moves the position from 0 to 20. The bound keeps both fields
  // inside the data; without a moof box the walk reaches the end and the result is empty.
  while (at + 8 <= all.size() && memcmp(&all[at + 4], "moof", 4) != 0)
    at += size_t(all[at]) << 24 | size_t(all[at + 1]) << 16 | size_t(all[at + 2]) << 8 | all[at + 3];
  return at < all.size() ? std::vector<uint8_t>(all.begin() + long(at), all.end()) : std::vector<uint8_t>{};
}

// Remuxes a movie of the layer through FFmpeg's own fragmenting muxer, its packets
// handed so that the muxer cuts the same fragments: each picture with the sound handed
// before it, the sound after the last picture on its own.
bool remuxWithFfmpeg(const std::string& from, const std::string& to) {
  AVFormatContext* in = nullptr;
  // avformat_open_input frees its context itself on failure, so there is nothing to close on this
  // path. Later failures only clear ok and run on to the cleanup at the end.
  if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0) return false;
  AVFormatContext* out = nullptr;
  bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
            avformat_alloc_output_context2(&out, nullptr, "mov", to.c_str()) >= 0;
  // Maps each input stream to its output stream. Streams left at -1 are dropped, and their packets
  // are skipped in the copy loop.
  std::vector<int> map(in->nb_streams, -1);
  int video = -1;
  for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
    const AVStream* is = in->streams[i];
    // The time-code track is left out on purpose: FFmpeg's mov muxer makes its own from the
    // timecode metadata that is set on the video stream below.
    if (is->codecpar->codec_type != AVMEDIA_TYPE_VIDEO && is->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      continue;
    AVStream* os = avformat_new_stream(out, nullptr);
    ok = os && avcodec_parameters_copy(os->codecpar, is->codecpar) >= 0;
    if (!ok) break;
    os->time_base = is->time_base;
    os->avg_frame_rate = is->avg_frame_rate;
    if (is->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = os->index;
      if (const AVDictionaryEntry* tc = av_dict_get(is->metadata, "timecode", nullptr, 0))
        av_dict_set(&os->metadata, "timecode", tc->value, 0);
    }
    map[i] = os->index;
  }
  AVDictionary* options = nullptr;
  // frag_keyframe starts a fragment at each video key frame, and in v210 every picture is one.
  // empty_moov keeps samples out of the header, so all of them land in fragments, and
  // default_base_moof counts data offsets from the fragment's own start.
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  ok = ok && avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, &options) >= 0;
  av_dict_free(&options);
  // Packets in file order. The muxer cuts a fragment before each picture; sound that
  // starts a fragment of its own (after a box, not right after the packet before) is cut
  // by hand.
  AVPacket* pkt = av_packet_alloc();
  // Holds the file position just after the last packet used, and -1 before the first one, so that
  // no cut is made ahead of any data.
  int64_t end = -1;
  while (ok && av_read_frame(in, pkt) >= 0) {
    const int o = map[size_t(pkt->stream_index)];
    if (o < 0) {
      av_packet_unref(pkt);
      continue;
    }
    // A null packet tells the muxer to flush, which ends the fragment. If the last packet ended at
    // byte 3048, sound at 3048 continues the same data, while sound at 3200 has a box header
    // before it and so began a new fragment. Pictures need no cut here because frag_keyframe makes
    // it.
    if (o != video && end >= 0 && pkt->pos != end) ok = av_write_frame(out, nullptr) >= 0;
    end = pkt->pos + pkt->size;
    // The muxer may change a stream's time base when it writes the header, so the times are
    // converted from packet to packet. This has to come before stream_index is overwritten, since
    // it still names the input stream here.
    av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[o]->time_base);
    pkt->stream_index = o;
    pkt->pos = -1;
    ok = ok && av_write_frame(out, pkt) >= 0;
    // av_write_frame does not take over the packet, so its data is released on every round,
    // including one in which the write failed.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // The trailer is written only if everything before it worked. It flushes the last fragment and
  // adds the index that the comparison includes.
  if (ok) ok = av_write_trailer(out) >= 0;
  // avformat_free_context does not close the output file, so that comes first. This also puts the
  // remaining bytes on disk before the caller reads the file.
  if (out && out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  return ok;
}

// The layer puts a movie's fragments together itself; they are the bytes FFmpeg's muxer
// writes for the same packets, time-code sample and index included.
TEST(AvMedia, MovieFragmentsAreTheOnesFfmpegWrites) {
  const std::string dir = orlivex::test::makeTempDir("frag");
  const std::string ours = dir + "/ours.mov", theirs = dir + "/theirs.mov";
  writeMovie(ours, kV210, 96, 8, 5, 3600 * 30);
  ASSERT_TRUE(remuxWithFfmpeg(ours, theirs));
  // Both files are compared from the first moof box on, so differences in the ftyp and moov boxes
  // ahead of it do not count.
  const std::vector<uint8_t> a = fragmentsOf(ours), b = fragmentsOf(theirs);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.size(), b.size());
  // Compared as one truth value, so a mismatch does not print both files byte by byte; the size
  // check above gives the first hint.
  EXPECT_TRUE(a == b) << "the fragments differ";
}

// A container of v210 pictures made by the layer; frame marked (if any) is marked for effects.
void writeContainer(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, int marked) {
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(nullptr, f);
  QELGENERAL g{1001, 30000, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = int32_t(width);
  v.bmi.biHeight = int32_t(height);
  v.bmi.biCompression = v.fourcc = kV210;
  v.bmi.biBitCount = 20;
  v.scale = 1001;
  v.rate = 30000;
  ASSERT_EQ(MF_OK, mfSetFileInfo(&f, 1, &g, &v, nullptr, nullptr));
  for (uint32_t n = 0; n < frames; ++n) {
    std::vector<uint8_t> pic = v210Picture(width, height, n);
    StackFrame rec;
    DFRAME* d = rec.get(pic);
    FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(d->info);
    info->frame = n;
    info->ltc = 500 + n;
    // A marked value of -1 equals no frame number, so nothing is marked. The flag is stored with
    // the frame and later decides whether mfCopyFrame accepts it.
    info->effects = int(n) == marked;
    ASSERT_EQ(MF_OK, mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, d, nullptr, 0));
  }
  ASSERT_EQ(MF_OK, mfClose(&f));
}

// A target described as an export describes it: the source's pictures, handed as stored.
MFHANDLE targetLike(MFHANDLE& source, const std::string& path, uint32_t handed) {
  QELGENERAL g{};
  QELVIDEO v{};
  // The file description taken from the source says what the target stores, while the system
  // description set below says what the caller hands over. If the two layouts differ, the target
  // would have to convert each picture.
  mfGetFileInfo(&source, 1, &g, &v, nullptr, nullptr);
  MFHANDLE t = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  if (!t) return nullptr;
  mfSetFileInfo(&t, 1, &g, &v, nullptr, nullptr);
  QELVIDEO h = v;
  h.fourcc = h.bmi.biCompression = handed;
  h.bmi.biBitCount = handed == kV210 ? 20 : 16;
  mfSetSysInfo(&t, 1, &g, &h, nullptr, nullptr);
  return t;
}

// Pictures copied file to file read back as the source's, numbered as the copy said,
// whichever of the layer's container and a movie each side is.
TEST(AvMedia, CopiedPicturesReadBackAsTheSourcesOwn) {
  const std::string dir = orlivex::test::makeTempDir("copy");
  const uint32_t kW = 96, kH = 8, kFrames = 4;
  writeMovie(dir + "/src.mov", kV210, kW, kH, kFrames, 0);
  writeContainer(dir + "/src.oxm", kW, kH, kFrames, -1);
  for (const char* from : {"mov", "oxm"}) {
    for (const char* to : {"mov", "oxm"}) {
      const std::string name = std::string(from) + " to " + to;
      MFHANDLE s = openRead(dir + "/src." + from);
      ASSERT_NE(nullptr, s) << name;
      const std::string out = dir + "/" + from + "-copy." + to;
      MFHANDLE t = targetLike(s, out, kV210);
      ASSERT_NE(nullptr, t) << name;
      StackFrame rec;
      // The record has room for only 16 bytes while a picture takes 2,048, so the picture cannot
      // pass through it. mfCopyFrame uses it to report the number and size of the frame it copied.
      std::vector<uint8_t> none(16);
      DFRAME* d = rec.get(none);
      for (uint32_t n = 0; n < kFrames; ++n) {
        // The copies are numbered from 10, not 0, so a target that kept the source's own numbers
        // would be noticed.
        EXPECT_EQ(MF_OK, mfCopyFrame(&t, &s, n, 10 + n, d)) << name << " " << n;
        EXPECT_EQ(10 + n, reinterpret_cast<FRAME_INFO*>(d->info)->frame) << name;
        EXPECT_EQ(uint64_t(256) * kH, d->qwBytes) << name;
      }
      // The source has frames 0 to 3, so frame 4 must be refused. The frame count checked after
      // reopening shows that this attempt added nothing.
      EXPECT_EQ(MF_ERR_FAIL, mfCopyFrame(&t, &s, kFrames, 0, d)) << name << ": no such frame";
      EXPECT_EQ(MF_OK, mfClose(&t)) << name;
      mfClose(&s);
      MFHANDLE r = openRead(out);
      ASSERT_NE(nullptr, r) << name;
      QELVIDEO v{};
      mfGetFileInfo(&r, 1, nullptr, &v, nullptr, nullptr);
      EXPECT_EQ(kFrames, v.frameCount) << name;
      for (uint32_t n = 0; n < kFrames; ++n) {
        // Must start as null, because readWith leaves it alone when there is nothing to read.
        DFRAME* info = nullptr;
        EXPECT_EQ(v210Picture(kW, kH, n),
                  readWith([&](DFRAME* b) { return mfReadFrame(&r, n, 1, 1, 1, b, nullptr, 0); }, &info))
            << name << " " << n;
        // The stored number is checked only for the container; for a movie the test makes no claim
        // about the number that comes back.
        if (info && std::string(to) == "oxm") {
          EXPECT_EQ(10 + n, reinterpret_cast<FRAME_INFO*>(info->info)->frame) << name;
        }
        if (info) DFrameMem(DFRAME_RELEASE, 0, 0, &info);
      }
      mfClose(&r);
    }
  }
}

// What has to pass through the caller is refused with nothing written.
TEST(AvMedia, CopyRefusesWhatMustPassThroughTheCaller) {
  const std::string dir = orlivex::test::makeTempDir("copyno");
  const uint32_t kW = 96, kH = 8;
  writeContainer(dir + "/marked.oxm", kW, kH, 2, 1);
  MFHANDLE s = openRead(dir + "/marked.oxm");
  ASSERT_NE(nullptr, s);
  StackFrame rec;
  std::vector<uint8_t> none(16);
  DFRAME* d = rec.get(none);
  struct Case {
    const char* name;
    uint32_t frame;
    const char* target;
    uint32_t handed;
  };
  // Each case has one reason to be refused. Frame 1 is marked, but its target has the same layout;
  // frame 0 is not marked, but its target would be handed 2vuy and store v210.
  const Case cases[] = {
      {"a frame marked for effects", 1, "a.oxm", kV210},
      {"a movie that would convert the picture", 0, "b.mov", k2vuy},
  };
  for (const Case& c : cases) {
    MFHANDLE t = targetLike(s, dir + "/" + c.target, c.handed);
    ASSERT_NE(nullptr, t) << c.name;
    EXPECT_EQ(MF_ERR_FAIL, mfCopyFrame(&t, &s, c.frame, 0, d)) << c.name;
    QELVIDEO v{};
    mfGetFileInfo(&t, 1, nullptr, &v, nullptr, nullptr);
    // A refused copy must leave the target empty, so that the caller can still write the frame
    // itself without a duplicate.
    EXPECT_EQ(0u, v.frameCount) << c.name;
    mfClose(&t);
  }
  // Neither a file onto itself nor a source that is being written.
  MFHANDLE w = targetLike(s, dir + "/c.oxm", kV210);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(MF_ERR_FAIL, mfCopyFrame(&s, &s, 0, 0, d));
  EXPECT_EQ(MF_ERR_FAIL, mfCopyFrame(&s, &w, 0, 0, d));
  mfClose(&w);
  mfClose(&s);
}

// Pictures handed in one layout are stored in the file's; the reader delivers any.
TEST(AvMedia, LayoutsConvertOnWriteAndRead) {
  const std::string dir = orlivex::test::makeTempDir("lay");
  const std::string path = dir + "/grey.mov";
  writeMovie(path, k2vuy, 64, 16, 3, 0);
  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(uyvyPicture(64, 16, 2), readPicture(f, 2)) << "stored as handed";
  struct Case {
    uint32_t fourcc;
    uint16_t bits;
    uint64_t bytes;
  };
  // Expected sizes for 64 × 16 pixels: v210 needs two 128-byte blocks a row, so 256 × 16, and the
  // two RGB layouts need 4 bytes a pixel, so 64 × 4 × 16. All come to 4,096 bytes, twice the 2,048
  // of the stored 2vuy.
  for (const Case& c : {Case{kV210, 0, 256 * 16}, Case{0, 32, 64 * 16 * 4}, Case{MF_FOURCC('R', '1', '0', 'k'), 0, 64 * 16 * 4}}) {
    SCOPED_TRACE(c.bytes);
    askLayout(f, c.fourcc, c.bits);
    QELVIDEO v{};
    mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
    EXPECT_EQ(c.bytes, v.bmi.biSizeImage);
    // The described size, the size query and the delivered bytes must agree, because callers
    // allocate by one and read by another.
    EXPECT_EQ(int64_t(c.bytes), mfReadFrameUnc(&f, 1, 1, 1, 1, nullptr, nullptr, 0));
    EXPECT_EQ(c.bytes, readPicture(f, 1).size());
  }
  // Back to 8-bit 4:2:2 through the 32-bit RGB step: the grey survives.
  askLayout(f, k2vuy);
  const std::vector<uint8_t> back = readPicture(f, 1);
  ASSERT_EQ(64u * 16 * 2, back.size());
  // Frame 1 was written with luma 16 + 30 = 46 and chroma 128. One step of tolerance allows for
  // rounding on the way to RGB and back.
  EXPECT_NEAR(16 + 30, back[1], 1);
  EXPECT_NEAR(128, back[0], 1);
  mfClose(&f);
}

// One encoder setup per test instance. The gop value also serves as the divisor that key-frame
// numbers are checked against, so it must match what the encoder really produces.
struct CodecCase {
  const char* encoder;
  const char* extension;
  int gop, bframes;
  int width, height;
  int64_t bitRate;
};

class CompressedFiles : public ::testing::TestWithParam<CodecCase> {};

// Every frame decodes exactly, whatever order the frames are asked in.
TEST_P(CompressedFiles, RandomSeeksGiveEachFramesOwnPicture) {
  const CodecCase& c = GetParam();
  if (!testmedia::haveEncoder(c.encoder)) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
  const std::string path = orlivex::test::makeTempDir("cmp") + "/clip" + c.extension;
  testmedia::MovieSpec spec;
  spec.encoder = c.encoder;
  spec.frames = 30;
  spec.gop = c.gop;
  spec.bframes = c.bframes;
  spec.width = c.width;
  spec.height = c.height;
  spec.bitRate = c.bitRate;
  spec.tone = true;
  ASSERT_TRUE(testmedia::encodeMovie(path, spec));
  const uint32_t w = uint32_t(c.width), h = uint32_t(c.height);
  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  QELVIDEO v{};
  mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
  ASSERT_EQ(30u, v.frameCount);
  askLayout(f, k2vuy);
  std::vector<uint32_t> order(30);
  for (uint32_t i = 0; i < 30; ++i) order[i] = i;
  // The fixed seed keeps the order the same from run to run, so a failing seek can be repeated.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  order.insert(order.end(), {5, 6, 7, 29, 0, 1});  // forward runs and the ends
  for (uint32_t n : order) {
    const std::vector<uint8_t> p = readPicture(f, n);
    ASSERT_EQ(w * h * 2, p.size()) << n;
    // Lossy codecs do not return the exact bytes, so a frame is recognised by the number carried
    // in its picture.
    EXPECT_EQ(int(n), testmedia::readNumber(p.data(), c.width, c.height)) << n;
  }
  // The frame reader keeps its own place and agrees.
  MFTRHANDLE r = mftrOpen(f);
  ASSERT_NE(nullptr, r);
  // The setting is read back below to show that it was kept, and the reads that follow must still
  // give the asked frames with it in force.
  EXPECT_EQ(MF_OK, mftrSetReadSpeed(r, 2, 65520));
  uint32_t state = 0;
  int32_t speed = 0;
  mftrGetReadSpeed(r, &state, &speed);
  EXPECT_EQ(2u, state);
  EXPECT_EQ(65520, speed);
  // One step forward and one jump back. The reader gets its layout with each call, as the last
  // argument, instead of taking it from the file handle.
  for (uint32_t n : {12u, 13u, 3u}) {
    const std::vector<uint8_t> p =
        readWith([&](DFRAME* b) { return mftrReadFrameUnc(r, n, 1, 1, 1, b, nullptr, 0, k2vuy); });
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(int(n), testmedia::readNumber(p.data(), c.width, c.height)) << n;
  }
  // The tone: 1601 or 1602 stereo 16-bit samples a frame.
  EXPECT_EQ(int64_t(1920 * 4),
            mftrReadFrameUnc(r, 4, 1, 3, 0, nullptr, nullptr, 0, 0xFFFFFFFF));
  // At 48 kHz and 25 frames a second a frame has 1,920 samples, and with 4 bytes for a 16-bit
  // stereo pair that is 7,680 bytes. Frame 29 is the last one and must still be full length.
  EXPECT_EQ(1920u * 4, readAudio(f, 29, 3).size());
  mftrClose(r);

  // Key frames and stored packets.
  const int64_t key = mfFindKeyFrame(f, 1, 1, 13, 1);
  // The last argument picks the direction: 1 finds the first key frame at or after the given
  // frame, 2 the nearest one strictly before it. With every frame a key frame, frame 13 gives 13
  // and 12. With a gop of 12 the only possible answer from 13 up is 24.
  const int64_t before = mfFindKeyFrame(f, 1, 1, 13, 2);
  ASSERT_GE(key, 13);
  ASSERT_GE(before, 0);
  EXPECT_LT(before, 13);
  if (c.gop == 1) {
    EXPECT_EQ(13, key);
    EXPECT_EQ(12, before);
  } else {
    EXPECT_EQ(0, key % c.gop);
    EXPECT_EQ(0, before % c.gop);
  }
  // Frame 30 is past the end and nothing comes before frame 0, so both searches have no answer and
  // give -1.
  EXPECT_EQ(-1, mfFindKeyFrame(f, 1, 1, 30, 1));
  EXPECT_EQ(-1, mfFindKeyFrame(f, 1, 1, 0, 2));
  const std::vector<uint8_t> packet =
      readWith([&](DFRAME* b) { return mfReadFrame(&f, uint32_t(key), 1, 1, 1, b, nullptr, 0); });
  EXPECT_FALSE(packet.empty());
  // mfReadFrame returns the packet as stored, without decoding, so it must be smaller than the 2
  // bytes a pixel of the 8-bit picture.
  EXPECT_LT(packet.size(), w * h * 2) << "the stored form, not the picture";
  // Decoding goes on correctly after the packet read moved the demuxer.
  const std::vector<uint8_t> p = readPicture(f, 9);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(9, testmedia::readNumber(p.data(), c.width, c.height));
  mfClose(&f);
}

// ProRes and DNxHD stand for codecs in which every frame can be decoded alone. MPEG-2 with a gop
// of 12 and two B-frames stores frames in another order than they are shown, so a seek has to
// decode from an earlier key frame. DNxHD accepts only certain pairs of size and bit rate, hence
// its larger picture.
INSTANTIATE_TEST_SUITE_P(Codecs, CompressedFiles,
                         ::testing::Values(CodecCase{"prores_ks", ".mov", 1, 0, 128, 64, 0},
                                           CodecCase{"dnxhd", ".mxf", 1, 0, 1280, 720, 90000000},
                                           CodecCase{"mpeg2video", ".mov", 12, 2, 128, 64, 0}),
                         [](const auto& info) { return std::string(info.param.encoder); });

// A v210 picture as 8-bit 4:2:2 (the two low bits dropped): the samples keep their order.
std::vector<uint8_t> v210AsUyvy(const std::vector<uint8_t>& p, int width, int height) {
  const size_t row = size_t(width + 47) / 48 * 128;
  std::vector<uint8_t> out(size_t(width) * 2 * height);
  // A picture shorter than the layout needs gives an empty result instead of a read past its end.
  if (p.size() < row * height) return {};
  for (int y = 0; y < height; ++y)
    for (int k = 0; k < width * 2; ++k) {
      uint32_t w;
      // Here k counts samples along the row, two to a pixel. Four words of 4 bytes hold 12
      // samples, three to a word. For k = 17 that is group 1, word 1, byte 16 + 4 = 20, and a
      // shift of 20 bits.
      memcpy(&w, p.data() + row * y + (k / 12) * 16 + (k % 12) / 3 * 4, 4);
      // The shift applies before the mask, which isolates one 10-bit sample; dropping two more
      // bits scales it to 8 bits, for example 940 to 235.
      out[size_t(y) * width * 2 + k] = uint8_t((w >> (10 * (k % 3)) & 0x3FF) >> 2);
    }
  return out;
}

struct SeekCase {
  const char* encoder;
  int width, height;
  int gop;
  int64_t bitRate;
};

class SeekTable : public ::testing::TestWithParam<SeekCase> {};

// Forward, backward, onto key frames and between them, past the end: each read gives the
// asked frame, decoded to 8 bits, in v210 (read straight from the file when it stores
// v210), through a frame reader, and as its stored packet.
TEST_P(SeekTable, EveryStepReadsTheAskedFrame) {
  const SeekCase& c = GetParam();
  if (!testmedia::haveEncoder(c.encoder)) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
  const std::string path = orlivex::test::makeTempDir("seek") + "/clip.mov";
  constexpr uint32_t kFrames = 24;
  testmedia::MovieSpec spec;
  spec.encoder = c.encoder;
  spec.frames = int(kFrames);
  spec.width = c.width;
  spec.height = c.height;
  spec.gop = c.gop;
  spec.bitRate = c.bitRate;
  spec.tone = true;
  ASSERT_TRUE(testmedia::encodeMovie(path, spec));
  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  MFTRHANDLE r = mftrOpen(f);
  ASSERT_NE(nullptr, r);
  const uint32_t v210Bytes = uint32_t(c.width + 47) / 48 * 128 * uint32_t(c.height);
  // Frame 13 lies between key frames when the gop is 6, so the search gives 18 there; when every
  // frame is a key frame it gives 13. The steps below use this frame and both its neighbours.
  const int64_t key = mfFindKeyFrame(f, 1, 1, 13, 1);
  ASSERT_GE(key, 13);
  const uint32_t k = uint32_t(key);
  // The order is the point of the test: a forward run, a jump ahead, steps back, around a key
  // frame, the last frame, two frames past the end (24 and 40), then 22 to show that reads recover
  // after a failure.
  const uint32_t steps[] = {0, 1, 2, 9, 8, 3, k, k + 1, k - 1, 23, 24, 40, 22, 5, 6};
  for (uint32_t n : steps) {
    SCOPED_TRACE("frame " + std::to_string(n));
    // The layout is switched twice in each step, so the handle must not deliver a picture kept
    // from the layout before. The packet is read last and may move the read position for the next
    // step.
    askLayout(f, k2vuy);
    const std::vector<uint8_t> uyvy = readPicture(f, n);
    askLayout(f, kV210);
    const std::vector<uint8_t> v210 = readPicture(f, n);
    const std::vector<uint8_t> fromReader =
        readWith([&](DFRAME* b) { return mftrReadFrameUnc(r, n, 1, 1, 1, b, nullptr, 0, kV210); });
    const std::vector<uint8_t> packet =
        readWith([&](DFRAME* b) { return mfReadFrame(&f, n, 1, 1, 1, b, nullptr, 0); });
    if (n >= kFrames) {
      EXPECT_EQ(0, mfReadFrameUnc(&f, n, 1, 1, 1, nullptr, nullptr, 0));
      EXPECT_EQ(0, mfReadFrame(&f, n, 1, 1, 1, nullptr, nullptr, 0));
      StackFrame rec;
      std::vector<uint8_t> room(v210Bytes);
      // The same request past the end gives two answers: 0 when only the size is asked, and
      // MF_ERR_FAIL when a real buffer is handed in.
      EXPECT_EQ(MF_ERR_FAIL, mfReadFrameUnc(&f, n, 1, 1, 1, rec.get(room), nullptr, 0));
      EXPECT_TRUE(uyvy.empty() && v210.empty() && fromReader.empty() && packet.empty());
      continue;
    }
    ASSERT_EQ(size_t(c.width) * 2 * c.height, uyvy.size());
    EXPECT_EQ(int(n), testmedia::readNumber(uyvy.data(), c.width, c.height));
    ASSERT_EQ(v210Bytes, v210.size());
    EXPECT_EQ(int(n), testmedia::readNumber(v210AsUyvy(v210, c.width, c.height).data(), c.width, c.height));
    // The frame reader and the direct read must give identical bytes, so the reader has not lost
    // its place through the other reads between its calls.
    EXPECT_EQ(v210, fromReader);
    ASSERT_FALSE(packet.empty());
    if (std::string(c.encoder) == "v210") {
      // v210 is not compressed, so the stored sample and the delivered picture are the same bytes.
      // This holds only for this encoder.
      EXPECT_EQ(v210, packet) << "the stored sample is the picture";
    }
  }
  mftrClose(r);
  mfClose(&f);
}

// The v210 case is the one where stored form and asked layout coincide. MPEG-2 with a gop of 6
// puts key frames within the 24 frames on both sides of the steps.
INSTANTIATE_TEST_SUITE_P(Codecs, SeekTable,
                         ::testing::Values(SeekCase{"v210", 96, 32, 1, 0},
                                           SeekCase{"prores_ks", 128, 64, 1, 0},
                                           SeekCase{"dnxhd", 1280, 720, 1, 90000000},
                                           SeekCase{"mpeg2video", 128, 64, 6, 0}),
                         [](const auto& info) { return std::string(info.param.encoder); });

TEST(AvMedia, NumberedStillsOpenAsOneClip) {
  if (!testmedia::haveEncoder("png")) GTEST_SKIP() << "this FFmpeg has no png encoder";
  const std::string dir = orlivex::test::makeTempDir("seq");
  // Numbering starts at 7, so that the frame index in the clip and the number in the file name
  // differ: index 0 is file 0007 and carries the number 7.
  for (int n = 7; n < 11; ++n) {
    char name[64];
    snprintf(name, sizeof(name), "/shot_%04d.png", n);
    ASSERT_TRUE(testmedia::encodeStill(dir + name, "png", 64, 32, n));
  }
  // The extension is accepted with or without its dot and in either case.
  EXPECT_EQ(1, mfIsStillExtension(".png"));
  EXPECT_EQ(1, mfIsStillExtension("DPX"));
  EXPECT_EQ(0, mfIsStillExtension(".mov"));
  for (const std::string name : {"/shot_0007.png", "/shot_*.png"}) {
    SCOPED_TRACE(name);
    MFHANDLE f = openRead(dir + name);
    ASSERT_NE(nullptr, f);
    QELVIDEO v{};
    mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
    EXPECT_EQ(4u, v.frameCount);
    askLayout(f, k2vuy);
    for (uint32_t i : {3u, 0u, 2u}) {
      const std::vector<uint8_t> p = readPicture(f, i);
      ASSERT_EQ(64u * 32 * 2, p.size());
      EXPECT_EQ(int(7 + i), testmedia::readNumber(p.data(), 64, 32)) << i;
    }
    mfClose(&f);
  }
  // A single numbered file without a neighbour is one still.
  MFHANDLE one = openRead(dir + "/shot_0010.png");
  ASSERT_NE(nullptr, one);
  QELVIDEO v{};
  mfGetFileInfo(&one, 1, nullptr, &v, nullptr, nullptr);
  // Files 0007 to 0009 are still in the folder. A clip begins at the file that was named and
  // counts upwards, and there is no 0011, so one frame remains.
  EXPECT_EQ(1u, v.frameCount);
  mfClose(&one);
}

TEST(AvMedia, WaveFilesWriteAndReadByFrame) {
  const std::string path = orlivex::test::makeTempDir("wav") + "/tone.wav";
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(nullptr, f);
  QELAUDIO a{};
  a.wfx.nChannels = 4;
  a.wfx.nSamplesPerSec = 48000;
  a.wfx.wBitsPerSample = 16;
  ASSERT_EQ(MF_OK, mfSetFileInfo(&f, 0xF, nullptr, nullptr, &a, nullptr));
  // Pairs are handed apart; the file interleaves them.
  std::vector<int16_t> front(2 * 4800), back(2 * 4800);
  for (size_t i = 0; i < front.size(); ++i) {
    front[i] = int16_t(i);
    back[i] = int16_t(-int(i));
  }
  std::vector<uint8_t> fb(reinterpret_cast<uint8_t*>(front.data()), reinterpret_cast<uint8_t*>(front.data()) + front.size() * 2);
  std::vector<uint8_t> bb(reinterpret_cast<uint8_t*>(back.data()), reinterpret_cast<uint8_t*>(back.data()) + back.size() * 2);
  StackFrame r1, r2;
  // Both pairs cover the same 4,800 sample times, so the second write must join the first and not
  // follow it. The sample count of 4,800 checked below depends on this.
  ASSERT_EQ(MF_OK, mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 0x3, 0, r1.get(fb), nullptr, 0));
  ASSERT_EQ(MF_OK, mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 0xC, 0, r2.get(bb), nullptr, 0));
  ASSERT_EQ(MF_OK, mfClose(&f));

  MFHANDLE r = openSoundAt25(path);
  ASSERT_NE(nullptr, r);
  // Preset to a value that cannot be right, so the zero below shows that the call wrote it.
  uint32_t vmask = 9, amask = 0;
  mfChannels(r, &vmask, &amask, nullptr);
  EXPECT_EQ(0u, vmask);
  EXPECT_EQ(0xFu, amask);
  QELGENERAL g{};
  mfGetFileInfo(&r, 0xFFFFFFFF, &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(4800u, g.sampleCount);
  // 4,800 / 1,920 is 2.5 frames, and the half frame counts as one.
  EXPECT_EQ(3u, g.frameCount) << "1,920 samples a frame at 25 per second";
  const std::vector<uint8_t> second = readAudio(r, 1, 0xC);
  ASSERT_EQ(1920u * 2 * 2, second.size());
  int16_t s0;
  memcpy(&s0, second.data(), 2);
  // Sample 1,920 of the pair starts at index 3,840 of the interleaved vector, whose value is
  // -3,840.
  EXPECT_EQ(-2 * 1920, s0) << "frame 1 starts at sample 1920 of the back pair";
  // Two full frames use 3,840 samples and leave 960 for the last. The read gives what exists and
  // does not fill up with silence.
  EXPECT_EQ(960u * 2 * 2, readAudio(r, 2, 0x3).size()) << "the last frame is short";
  mfClose(&r);
}

// A sound-only file has no frames to carry a time code: its start time code is the
// offset of every frame's LTC and VITC.
TEST(AvMedia, SoundOnlyFileGivesItsStartTimeCodeAsOffsets) {
  const std::string dir = orlivex::test::makeTempDir("wavtc");
  // Expected values at 25 frames a second: one hour is 3,600 × 25 = 90,000, and 10 seconds and 5
  // frames is 255. Without a time code all three fields must say MF_NO_TC, so that a missing one
  // is not taken for midnight.
  const struct {
    const char* timecode;
    uint32_t frames;
  } cases[] = {{"01:00:00:00", 90000}, {"00:00:10:05", 255}, {nullptr, MF_NO_TC}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir + "/tone" + std::to_string(n++) + ".wav";
    testmedia::MovieSpec spec;
    spec.encoder = nullptr;
    spec.tone = true;
    spec.frames = 5;
    spec.timecode = c.timecode;
    ASSERT_TRUE(testmedia::encodeMovie(path, spec));
    MFHANDLE f = openSoundAt25(path);
    ASSERT_NE(nullptr, f);
    QELTCINFO tc{};
    ASSERT_EQ(MF_OK, mfGetFileInfo(&f, 0xFFFFFFFF, nullptr, nullptr, nullptr, &tc));
    EXPECT_EQ(c.frames, tc.startFrames) << path;
    EXPECT_EQ(c.frames, tc.ltcOffset) << path;
    EXPECT_EQ(c.frames, tc.vitcOffset) << path;
    mfClose(&f);
  }
}

TEST(AvMedia, OverlappedTransfersCompleteInOrder) {
  const std::string path = orlivex::test::makeTempDir("ovl") + "/o.oxm";
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(nullptr, f);
  std::vector<std::vector<uint8_t>> data;
  for (int n = 0; n < 6; ++n) data.emplace_back(4096, uint8_t(n + 1));
  // The writes below return before they are done, so the pictures, records and overlapped entries
  // all live outside the loop, at least until the results have been collected.
  std::vector<StackFrame> recs(6);
  MFOVERLAPPED ov[6] = {};
  for (int n = 0; n < 6; ++n)
    ASSERT_EQ(MF_PENDING, mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, recs[n].get(data[n]), &ov[n], 0));
  uint64_t bytes = 0;
  // The last argument 1 waits for the transfer. Only the sixth is waited for; the others are then
  // asked without waiting, which works because transfers finish in the order they were handed in.
  EXPECT_EQ(1, mfGetOverlappedResult(&f, &ov[5], &bytes, 1));
  EXPECT_EQ(4096u, bytes);
  for (auto& o : ov) EXPECT_EQ(1, mfGetOverlappedResult(&f, &o, nullptr, 0)) << "earlier ones are done too";

  DFRAME* buf = nullptr;
  ASSERT_EQ(0, DFrameMem(DFRAME_ALLOC, 4096, DFRAME_RECORD_SIZE, &buf));
  MFOVERLAPPED rd{};
  EXPECT_EQ(MF_ERR_FAIL, mfReadFrameUnc(&f, 9, 1, 1, 1, buf, &rd, 0)) << "checked before it goes pending";
  // This handle was opened for writing, so the file is finished and opened again before the reads
  // that should succeed.
  mfClose(&f);
  MFHANDLE r = openRead(path);
  ASSERT_NE(nullptr, r);
  ASSERT_EQ(MF_PENDING, mfReadFrameUnc(&r, 4, 1, 1, 1, buf, &rd, 0));
  bytes = 0;
  while (mfGetOverlappedResult(&r, &rd, &bytes, 0) == 0) usleep(1000);
  EXPECT_EQ(4096u, bytes);
  EXPECT_EQ(MF_OK, rd.status);
  // Picture n was filled with the value n + 1, so frame 4 holds fives.
  EXPECT_EQ(5, buf->pData[100]);
  DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  mfClose(&r);
}

// A container file still being written shows its new length when asked.
TEST(AvMedia, GrowingFileShowsItsNewLength) {
  const std::string path = orlivex::test::makeTempDir("grow") + "/g.oxm";
  MFHANDLE w = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(nullptr, w);
  std::vector<uint8_t> pic(512, 7);
  StackFrame rec;
  for (int n = 0; n < 3; ++n) ASSERT_EQ(MF_OK, mfWriteFrameUnc(&w, 0xFFFFFFFF, 1, 1, 1, rec.get(pic), nullptr, 0));
  MFHANDLE r = openRead(path);
  ASSERT_NE(nullptr, r);
  // The same command carries the question and the reply: position goes in as the item wanted and
  // comes back as the answer mark, and start receives the length. Start is preset to 0xFFFFFFFF,
  // so an answer that was never filled in cannot pass for a length.
  auto length = [&r] {
    MEDIACMD cmd;
    mediaCmdInit(&cmd, ctGetValue, 0x10040, MF_VALUE_METADATA);
    cmd.position = MF_META_LENGTH;
    cmd.start = 0xFFFFFFFF;
    EXPECT_EQ(MF_OK, mfSetMode(&r, &cmd));
    EXPECT_EQ(MF_LENGTH_ANSWER, cmd.position);
    return cmd.start;
  };
  EXPECT_EQ(3u, length());
  // Three frames exist, numbered 0 to 2, so 3 is accepted as the next one. Number 9 would leave a
  // gap and is refused without changing the length.
  ASSERT_EQ(MF_OK, mfWriteFrameUnc(&w, 3, 1, 1, 1, rec.get(pic), nullptr, 0)) << "the next number appends";
  EXPECT_EQ(MF_ERR_ARGUMENT, mfWriteFrameUnc(&w, 9, 1, 1, 1, rec.get(pic), nullptr, 0));
  EXPECT_EQ(4u, length());
  MEDIACMD clip;
  mediaCmdInit(&clip, ctGetValue, 0x12000, MF_VALUE_CLIPINFO);
  ASSERT_EQ(MF_OK, mfSetMode(&r, &clip));
  EXPECT_EQ(4u, clip.end);
  EXPECT_EQ(pic, readPicture(r, 3));
  mfClose(&r);
  mfClose(&w);
}

// Decodes a JPEG file: width, height and mean brightness.
bool decodeJpeg(const std::string& path, int* width, int* height, int* mean) {
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return false;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, in);
  jpeg_read_header(&d, TRUE);
  // Must be set after the header is read, which fills in defaults, and before decompression
  // starts. With grey output each pixel is one byte, so a row is as long as the picture is wide.
  d.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  *width = int(d.output_width);
  *height = int(d.output_height);
  std::vector<uint8_t> row(d.output_width);
  int64_t sum = 0;
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&d, rows, 1);
    for (uint8_t b : row) sum += b;
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  fclose(in);
  *mean = int(sum / (int64_t(*width) * *height));
  return true;
}

TEST(AvMedia, PiconsShowTheAskedFrameAtTheAskedWidth) {
  const std::string dir = orlivex::test::makeTempDir("picon");
  const std::string movie = dir + "/clip.mov";
  writeMovie(movie, k2vuy, 64, 32, 6, 0);
  struct Case {
    uint32_t frame, defaultFrame, shown;
  };
  // Frame 4 exists in the six-frame movie and is shown. Frame 250 does not, so the default 2 is
  // used, and when the default 99 is missing too, frame 0 is shown. For frame 4 the expected grey
  // is 120 × 255 / 219 = 139.
  for (const Case& c : {Case{4, 1, 4}, Case{250, 2, 2}, Case{250, 99, 0}}) {
    SCOPED_TRACE(c.frame);
    const std::string picon = dir + "/clip.jpg";
    ASSERT_EQ(0, mfCreatePicon(movie.c_str(), picon.c_str(), c.frame, c.defaultFrame, 40, 100));
    int w = 0, h = 0, mean = 0;
    ASSERT_TRUE(decodeJpeg(picon, &w, &h, &mean));
    EXPECT_EQ(40, w);
    // Only the width was asked for; the height follows from the 64 × 32 shape of the movie.
    EXPECT_EQ(20, h);
    // The stored luma 16 + 30 n shows as a full-range grey.
    EXPECT_NEAR(int(30 * c.shown) * 255 / 219, mean, 4);
  }
  EXPECT_EQ(-1, mfCreatePicon((dir + "/missing.mov").c_str(), (dir + "/x.jpg").c_str(), 0, 0, 40, 100));
  EXPECT_EQ(-1, mfCreatePicon(movie.c_str(), (dir + "/no/such/dir.jpg").c_str(), 0, 0, 40, 100));
}

TEST(AvMedia, PreviewPictureFromTheDefaultLayout) {
  const std::string dir = orlivex::test::makeTempDir("prev");
  // The preview goes into the current directory under a fixed name, so the test moves into its own
  // folder and remembers the old one to return to.
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(0, chdir(dir.c_str()));
  QELVIDEO v{};
  v.bmi.biCompression = k2vuy;
  // The preview call gets only bytes and dimensions, so the default layout tells it how to read
  // them.
  mfSetDefaults(nullptr, &v, nullptr);
  std::vector<uint8_t> uyvy(64 * 48 * 2);
  for (size_t i = 0; i < uyvy.size(); i += 2) {
    uyvy[i] = 128;
    uyvy[i + 1] = 200;
  }
  // The height comes before the width in this call.
  EXPECT_EQ(0, mfCreatePreviewJPEG(uyvy.data(), 48, 64));
  int w = 0, h = 0, mean = 0;
  // The result is kept and not asserted yet, because an ASSERT that fails here would leave the
  // defaults set and the process in the temporary folder for the tests that follow.
  const bool decoded = decodeJpeg(dir + "/" + MF_PREVIEW_FILE, &w, &h, &mean);
  EXPECT_EQ(-1, mfCreatePreviewJPEG(nullptr, 48, 64));
  mfSetDefaults(nullptr, nullptr, nullptr);
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(64, w);
  EXPECT_EQ(48, h);
  EXPECT_NEAR((200 - 16) * 255 / 219, mean, 4);
}

TEST(AvMedia, TypeTableRoundTrip) {
  const std::string dir = orlivex::test::makeTempDir("types");
  struct Case {
    uint32_t type;
    uint32_t flagsSet;
  };
  const Case cases[] = {
      {MF_TYPE_QUICKTIME, MF_TYPEFLAG_READ | MF_TYPEFLAG_WRITE | MF_TYPEFLAG_VIDEO | MF_TYPEFLAG_AUDIO},
      {MF_TYPE_MP4, MF_TYPEFLAG_READ}, {MF_TYPE_MXF, MF_TYPEFLAG_READ}, {MF_TYPE_AVI, MF_TYPEFLAG_READ},
      {MF_TYPE_DV, MF_TYPEFLAG_READ}, {MF_TYPE_WAV, MF_TYPEFLAG_READ | MF_TYPEFLAG_WRITE | MF_TYPEFLAG_AUDIO},
      {MF_TYPE_AIFF, MF_TYPEFLAG_READ}, {MF_TYPE_MPEG, MF_TYPEFLAG_READ}, {MF_TYPE_GXF, MF_TYPEFLAG_READ},
      {MF_TYPE_DPX, MF_TYPEFLAG_STILL}, {MF_TYPE_CINEON, MF_TYPEFLAG_STILL}, {MF_TYPE_TIFF, MF_TYPEFLAG_STILL},
      {MF_TYPE_PNG, MF_TYPEFLAG_STILL}, {MF_TYPE_JPEG, MF_TYPEFLAG_STILL}, {MF_TYPE_BMP, MF_TYPEFLAG_STILL},
      {MF_TYPE_TGA, MF_TYPEFLAG_STILL}, {MF_TYPE_EXR, MF_TYPEFLAG_STILL}, {MF_TYPE_SGI, MF_TYPEFLAG_STILL},
      {MF_TYPE_CONTAINER, MF_TYPEFLAG_READ | MF_TYPEFLAG_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    char ext[16], shortText[32], longText[128];
    uint32_t flags = 0;
    ASSERT_EQ(0, mfGetFileTypeInfo(c.type, ext, sizeof(ext), shortText, sizeof(shortText), longText,
                                   sizeof(longText), &flags));
    // The table gives the least a type must offer. Further flags are allowed, so a type may gain
    // abilities without breaking this test.
    EXPECT_EQ(c.flagsSet, flags & c.flagsSet);
    EXPECT_NE(0u, flags & MF_TYPEFLAG_READ);
    EXPECT_GT(strlen(shortText), 0u);
    EXPECT_GT(strlen(longText), strlen(shortText) - 1);
    // No file of this name exists, so the guess can rest only on the extension, which must lead
    // back to the type it came from.
    EXPECT_EQ(int(c.type), mfGuessFileType((dir + "/none" + ext).c_str(), 0)) << ext;
    EXPECT_EQ((flags & MF_TYPEFLAG_STILL) != 0, mfIsStillExtension(ext) != 0) << ext;
  }
  EXPECT_EQ(-1, mfGetFileTypeInfo(173, nullptr, 0, nullptr, 0, nullptr, 0, nullptr));
  // Content first: a movie and a wave file under foreign names.
  writeMovie(dir + "/m.mov", k2vuy, 16, 4, 1, 0);
  ASSERT_EQ(0, rename((dir + "/m.mov").c_str(), (dir + "/m.dat").c_str()));
  EXPECT_EQ(int(MF_TYPE_QUICKTIME), mfGuessFileType((dir + "/m.dat").c_str(), 0));
  // The length of 16 is given because the header contains zero bytes, at which a plain string
  // would end. The first 16 bytes name a wave file, and that must win over the .mov extension.
  ASSERT_TRUE(orlivex::test::writeFile(dir + "/fake.mov", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(48, '\0')));
  EXPECT_EQ(int(MF_TYPE_WAV), mfGuessFileType((dir + "/fake.mov").c_str(), 0));
}

// Truncated and damaged copies of generated files: opening and reading the first and
// last frames fail cleanly or succeed with whole frames, never crash.
TEST(AvMedia, MetadataRecordTellsOnlyWhatTheFileHolds) {
  const std::string path = orlivex::test::makeTempDir("meta") + "/titled.mov";
  testmedia::MovieSpec spec;
  spec.encoder = "mpeg2video";
  spec.frames = 5;
  spec.tone = true;
  spec.title = "Harbour at dawn";
  ASSERT_TRUE(testmedia::encodeMovie(path, spec));
  MFHANDLE f = openRead(path);
  ASSERT_NE(nullptr, f);
  auto meta = std::make_unique<MFMETADATA>();
  memset(meta.get(), 0, sizeof(MFMETADATA));
  // The two fields start at -1 and not 0, so a field the call leaves alone can be told from one it
  // set to zero.
  meta->fileSize = meta->timeCode = -1;
  EXPECT_EQ(MF_ERR_FAIL, mfGetFileMetadata(&f, nullptr));
  ASSERT_EQ(MF_OK, mfGetFileMetadata(&f, meta.get()));
  EXPECT_STREQ("Harbour at dawn", meta->text[8]);
  EXPECT_STREQ("", meta->text[13]);
  EXPECT_EQ(2, meta->totalStreams);
  EXPECT_EQ(5, meta->totalLength);
  EXPECT_EQ(-1, meta->fileSize) << "left as the caller preset it";
  EXPECT_EQ(-1, meta->timeCode) << "no time-code track";
  EXPECT_EQ(8u, meta->tcType) << "25 frames a second";
  mfClose(&f);
  // After closing, the same variable is passed again; the call must refuse it instead of answering
  // from a closed file.
  EXPECT_EQ(MF_ERR_FAIL, mfGetFileMetadata(&f, meta.get()));
}

TEST(AvMedia, DamagedFilesFailCleanly) {
  const std::string dir = orlivex::test::makeTempDir("fuzz");
  std::vector<std::string> sources;
  writeMovie(dir + "/v.mov", kV210, 48, 4, 4, 0);
  sources.push_back(dir + "/v.mov");
  testmedia::MovieSpec spec;
  spec.encoder = testmedia::haveEncoder("prores_ks") ? "prores_ks" : "mpeg2video";
  spec.frames = 4;
  spec.tone = true;
  // If the encoder is missing or fails, the test goes on with the layer's own movie alone.
  if (testmedia::encodeMovie(dir + "/c.mov", spec)) sources.push_back(dir + "/c.mov");
  for (const std::string& src : sources) {
    const std::string bytes = orlivex::test::readFile(src);
    ASSERT_GT(bytes.size(), 1000u);
    std::vector<std::string> copies;
    for (double cut : {0.05, 0.3, 0.6, 0.95}) copies.push_back(bytes.substr(0, size_t(double(bytes.size()) * cut)));
    // Takes off only the last few bytes, so the data is nearly whole but the structure at the end
    // of the file is cut.
    copies.push_back(bytes.substr(0, bytes.size() - 7));
    std::mt19937 rng(11);
    for (int k = 0; k < 6; ++k) {
      std::string damaged = bytes;
      // The value is 1 to 255 and never 0, so every step really changes a byte. The fixed seed
      // makes the same damage in each run.
      for (int i = 0; i < 24; ++i) damaged[rng() % damaged.size()] ^= char(1 + rng() % 255);
      copies.push_back(damaged);
    }
    for (size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(src + " copy " + std::to_string(i));
      const std::string path = dir + "/copy.mov";
      ASSERT_TRUE(orlivex::test::writeFile(path, copies[i]));
      MFHANDLE f = openRead(path);
      // Refusing to open a damaged copy is a valid result; the checks below are for copies that do
      // open.
      if (!f) continue;
      QELVIDEO v{};
      mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
      askLayout(f, k2vuy);
      // With no frames, or no description, the count is 0, and subtracting one would wrap around
      // to a huge number, so frame 0 is tried in that case.
      for (uint32_t n : {0u, v.frameCount ? v.frameCount - 1 : 0u}) {
        DFRAME* got = nullptr;
        const int64_t want = mfReadFrameUnc(&f, n, 1, 1, 1, nullptr, nullptr, 0);
        const std::vector<uint8_t> p =
            readWith([&](DFRAME* b) { return mfReadFrameUnc(&f, n, 1, 1, 1, b, nullptr, 0); }, &got);
        if (!p.empty()) {
          EXPECT_EQ(uint64_t(want), p.size()) << "a success is a whole frame";
        }
        if (got) DFrameMem(DFRAME_RELEASE, 0, 0, &got);
        // The result is not looked at: damaged sound may give anything or nothing, as long as the
        // call returns.
        readAudio(f, n, 3);
      }
      mfClose(&f);
    }
  }
}

TEST(AvMedia, CloseAllFinishesFilesBeingWritten) {
  const std::string path = orlivex::test::makeTempDir("all") + "/a.mov";
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, MF_TYPE_QUICKTIME);
  ASSERT_NE(nullptr, f);
  QELVIDEO v{};
  v.bmi.biWidth = 16;
  v.bmi.biHeight = 4;
  v.bmi.biCompression = k2vuy;
  v.rate = 25;
  v.scale = 1;
  ASSERT_EQ(MF_OK, mfSetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr));
  std::vector<uint8_t> pic(16 * 4 * 2, 50);
  StackFrame rec;
  ASSERT_EQ(MF_OK, mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, rec.get(pic), nullptr, 0));
  MFHANDLE reader = openRead(path + ".missing");
  EXPECT_EQ(nullptr, reader);
  // The file is deliberately not closed by its own handle. Closing all must finish the movie so
  // that it can be read, and f is not used afterwards.
  mfCloseAll();
  MFHANDLE r = openRead(path);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(pic, readPicture(r, 0));
  mfClose(&r);
}

TEST(AvMedia, MovieTargetsRefuseWhatTheyCannotStore) {
  const std::string path = orlivex::test::makeTempDir("refuse") + "/r.mov";
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(nullptr, f);
  QELVIDEO v{};
  v.bmi.biWidth = 16;
  v.bmi.biHeight = 4;
  v.rate = 25;
  v.scale = 1;
  v.bmi.biCompression = MF_FOURCC('a', 'v', 'c', '1');
  EXPECT_EQ(MF_ERR_CODEC, mfSetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr));
  v.bmi.biCompression = kV210;
  // The same handle takes a valid description after the refused one, so a refusal leaves the file
  // open for another try.
  EXPECT_EQ(MF_OK, mfSetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr));
  std::vector<uint8_t> small(10);
  StackFrame rec;
  // A 16 × 4 picture in v210 takes 128 × 4 = 512 bytes, so the 10 bytes handed in are refused
  // before anything is stored.
  EXPECT_EQ(MF_ERR_ARGUMENT, mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, rec.get(small), nullptr, 0))
      << "fewer bytes than a picture";
  EXPECT_EQ(MF_OK, mfClose(&f));
  EXPECT_EQ(nullptr, mftrOpen(nullptr));
}

// The FourCC helpers of the lower layer read the codes these descriptions carry.
TEST(AvMedia, DescriptionCodesAreTheOnesTheFourccHelpersKnow) {
  const std::string dir = orlivex::test::makeTempDir("fourcc");
  struct Case {
    uint32_t fourcc;
    int v210, ycrcb;
  } cases[] = {{kV210, 1, 0}, {k2vuy, 0, 1}};
  for (const Case& c : cases) {
    testmedia::ClipSpec spec;
    spec.fourcc = c.fourcc;
    spec.frames = 1;
    spec.pairs = 0;
    const std::string path = dir + "/" + std::to_string(c.fourcc) + ".mov";
    ASSERT_EQ(testmedia::writeClip(path, spec), "");
    MFHANDLE f = openRead(path);
    ASSERT_NE(nullptr, f);
    QELVIDEO v{};
    ASSERT_EQ(MF_OK, mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr));
    mfClose(&f);
    // The description was copied into v, so it remains usable after the file is closed.
    EXPECT_EQ(fccPrefersv210(v.bmi.biCompression), c.v210) << path;
    EXPECT_EQ(fccPrefersYCrCb(v.bmi.biCompression), c.ycrcb) << path;
    EXPECT_EQ(fccIsRGB(v.bmi.biCompression), 0) << path;
    // The height is passed without its sign, because a bitmap header may give a negative height
    // for rows stored from the top down.
    EXPECT_EQ(fccGetMaxFrameSize(v.bmi.biCompression, uint32_t(v.bmi.biWidth), uint32_t(std::abs(v.bmi.biHeight)),
                                 v.bmi.biBitCount, v.rate, v.scale),
              v.bmi.biSizeImage)
        << path;
  }
}

}  // namespace

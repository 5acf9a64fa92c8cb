/*
 * Writes a media file frame by frame, or an index file that describes frames stored elsewhere;
 * isIndex() splits nearly every method into these two ways. Open fills two sets of descriptions,
 * one for the frames handed in and one for the file, and setting calls change them and pass them
 * on. PutVideoFrame opens the writer on first use, sends the shared frame information along and
 * advances it; PutAudioFrame then follows with the same frame's numbers. For an index, codec data
 * comes first, then the channels, then one PutFileFrameInfo per entry. Close keeps a few figures
 * for later queries and frees the rest.
 */
#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <new>

#include "errlogvalue.h"
#include "framepool.h"
#include "hwboard.h"
#include "mediawrite.h"
#include "qelutil.h"
#include "qelutil_signal.h"
#include "syshelp.h"
#include "timecode.h"
#include "ymos.h"

namespace {

// All bits set. It marks the file type before Open, and in GetCodecOption it stands where
// SetCodecOption passes a value.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kFourcc2vuy = 0x32767579u;
constexpr uint32_t kFourccV210 = 0x76323130u;
constexpr uint32_t kFourccR10k = 0x5231306Bu;
constexpr uint32_t kFourccBG64 = 0x42473634u;
constexpr uint32_t kFourccBGRf = 0x42475266u;
constexpr uint32_t kFourccTwos = 0x736F7774u;
constexpr uint32_t kRecordSize = DFRAME_RECORD_SIZE;  // the frame record built on the stack
// Record size asked of the frame pool; the record on the stack has its own size, so the two must
// not be mixed.
constexpr uint32_t kPoolRecordSize = 16960;
// Quality and bit rate exclude each other: setting one through TargetQuality or TargetBitRate
// sends 0 for the other.
constexpr uint32_t kMetaBitRateQuality = 65559;
constexpr uint32_t kMetaBitRate = 65560;
constexpr uint32_t kMetaTcWord = 65549;
constexpr uint32_t kMetaLtcType = 4125;
constexpr uint32_t kMetaVitcType = 4126;
// Bounds the waiting of PutVideoFrame under a CPU limit: the frame is written after this many
// checks even if the load stays high.
constexpr int kCpuChecks = 26;

// The frame information handed with every frame.
static_assert(sizeof(FRAME_INFO) == YMMW_FRAME_INFO_SIZE, "frame information is 8376 bytes");
// The Put calls copy a whole FRAME_INFO into the record's info area, so the sizes must agree.
static_assert(sizeof(FRAME_INFO) == DFRAME_INFO_SIZE, "frame information fills the frame record's area");
static_assert(YMMW_EXTENDED_DATA_MAX == FRAME_INFO_EXT_MAX, "extended data ends before the speed word");

// Preference lists of GetWriteTypes, by the FourCC of the frames handed in.
// DV codes are spelled as every layer builds them, first character highest ('dv50',
// 'dv25', 'dvhd').
const uint32_t kPrefer2vuyRgb[] = {
    0x64763530, 0x3163676D, 0x31637661, 0x3176676D, 0x3263676D, 0x3276676D, 0x32767579, 0x34363248,
    0x34363258, 0x34363268, 0x34363269, 0x34363278, 0x34504D46, 0x3532636D, 0x64763235, 0x3532766D,
    0x3533636D, 0x3533766D, 0x3731636D, 0x3731766D, 0x41564331, 0x41566430, 0x41566432, 0x41566433,
    0x41566435, 0x41566436, 0x41566438, 0x41566439, 0x41567835, 0x41567861, 0x49323634, 0x61706368,
    0x6170636E, 0x6170636F, 0x61706373, 0x61764C54, 0x61766331, 0x61766355, 0x64766864, 0x68766331,
    0x6D78336E, 0x6D783370, 0x6D78346E, 0x6D783470, 0x6D78356E, 0x6D783570, 0x78617673, 0x78643566};
const uint32_t kPrefer2vuyOnly[] = {1, 0xFFFE, 0x74776F73};
const uint32_t kPreferV210[] = {0x41563130, 0x41566434, 0x41566437, 0x44484643, 0x48445334, 0x48445352,
                                0x5647324A, 0x61693136, 0x76323130, 0x78617634, 0x78617663};
const uint32_t kPreferR10k[] = {0x52313067, 0x5231306B};
const uint32_t kPreferBG64[] = {0x4B32324A, 0x4B34324A};

// One row: codes that share an answer, and the write types in order of preference. Entries of
// types past typeCount are zero and must not be read.
struct Preference {
  const uint32_t* fourccs;
  size_t count;
  uint32_t types[3];
  uint32_t typeCount;
};
// GetWriteTypes searches all rows and a later match replaces an earlier one, so a code belongs in
// one list only.
const Preference kPreferences[] = {
    {kPrefer2vuyRgb, sizeof(kPrefer2vuyRgb) / 4, {YMMW_WRITE_2VUY, YMMW_WRITE_RGB32}, 2},
    {kPrefer2vuyOnly, sizeof(kPrefer2vuyOnly) / 4, {YMMW_WRITE_2VUY}, 1},
    {kPreferV210, sizeof(kPreferV210) / 4, {YMMW_WRITE_V210, YMMW_WRITE_2VUY, YMMW_WRITE_RGB32}, 3},
    {kPreferR10k, sizeof(kPreferR10k) / 4, {YMMW_WRITE_R10K, YMMW_WRITE_RGB32}, 2},
    {kPreferBG64, sizeof(kPreferBG64) / 4, {YMMW_WRITE_BG64, YMMW_WRITE_RGB32}, 2},
};

// A fresh command record with the system's defaults.
void freshRecord(MEDIACMD* cmd, uint32_t command, uint32_t flags, uint32_t cmdalt) {
  mediaCmdInit(cmd, ctPause);
  cmd->command = command;
  cmd->flags = flags;
  cmd->cmdalt = cmdalt;
}

uint32_t channelsOf(uint32_t mask) {
  return totalChannels(mask);
}
// Mask of the first channels: 2 gives 3, 6 gives 63. From 32 on the shift would be undefined,
// hence the full mask.
uint32_t lowMask(uint32_t channels) {
  return channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
}

// Sample layout of an audio description: channels x bytes per sample.
void setAudioLayout(QELAUDIO& a, uint32_t bytesPerSample) {
  a.wfx.wBitsPerSample = static_cast<uint16_t>(bytesPerSample * 8);
  a.wfx.nBlockAlign = static_cast<uint16_t>(a.wfx.nChannels * bytesPerSample);
  a.wfx.nAvgBytesPerSec = a.wfx.nSamplesPerSec * a.wfx.nBlockAlign;
  a.scale = a.wfx.nBlockAlign;
  a.rate = a.wfx.nAvgBytesPerSec;
  a.halfRate = a.wfx.nAvgBytesPerSec / 2;
}

// A zero scale gives rate 0.0 instead of a division by zero; 30000 and 1001 give about 29.97.
uint32_t tcTypeOf(uint32_t rate, uint32_t scale) {
  return vidGetTCType(scale ? double(rate) / scale : 0.0);
}

// A frame record on the caller's stack pointing at the caller's data.
struct StackRecord {
  alignas(DFRAME) uint8_t storage[kRecordSize];
  DFRAME* init(uint32_t kind, const void* data, unsigned long bytes) {
    memset(storage, 0, sizeof(storage));
    auto* f = reinterpret_cast<DFRAME*>(storage);
    f->dwRecordSize = kRecordSize;
    f->dwKind = kind;
    f->dwCount = 1;
    f->lSpeed = MEDIACMD_SPEED_NORMAL;
    f->pData = static_cast<uint8_t*>(const_cast<void*>(data));
    f->qwBytes = bytes;
    return f;
  }
};

// A pool frame holding a copy of the data, or null when the pool has none.
DFRAME* poolCopy(uint32_t kind, const void* data, unsigned long bytes, uint64_t room) {
  DFRAME* f = nullptr;
  if (DFrameMem(DFRAME_NO_WAIT | DFRAME_ALLOC, bytes + room, kPoolRecordSize, &f) != 0 || !f) return nullptr;
  if (bytes) memcpy(f->pData, data, bytes);
  f->dwKind = kind;
  f->dwCount = 1;
  f->lSpeed = MEDIACMD_SPEED_NORMAL;
  f->qwBytes = bytes;
  return f;
}

}  // namespace

// The frame descriptions tell what the caller hands in and go out through mfSetSysInfo; the target
// descriptions tell what the file holds and go out through mfSetFileInfo. Close frees all this, so
// methods must test m_buf before using it.
struct CYMWriteX::Buffers {
  char path[YM_MAX_PATH] = {};
  FRAME_INFO info = {};
  QELGENERAL frameGeneral = {}, targetGeneral = {};
  QELVIDEO frameVideo = {}, targetVideo = {};
  QELAUDIO frameAudio = {}, targetAudio = {};
};

// The time-code types start at -1, meaning not set; PutFileFrameInfo then derives the type from
// the frame rate.
CYMWriteX::CYMWriteX()
    : m_buf(nullptr),
      m_media(nullptr),
      m_writer(nullptr),
      m_videoChannels(0),
      m_audioChannels(0),
      m_vitcType(-1),
      m_ltcType(-1),
      m_audioPairMask(0),
      m_videoChannel(0),
      m_writeType(0),
      m_fileType(kNone),
      m_openFlags(0),
      m_cpuLimit(0),
      m_index(nullptr) {
  ErrLogSetMode(4096, nullptr);
  m_buf = new Buffers();
}

// After Close these pointers are null, so only an object that was not closed has something to
// release here.
CYMWriteX::~CYMWriteX() {
  if (m_media) mfClose(&m_media);
  // What Close would have released, without finishing the file.
  if (m_writer) mftwClose(m_writer, nullptr);
  if (m_index) rtIndexCloseFile(m_index);
  delete m_buf;
}

// Size and pitch come from the target, the rest from the frames. A write type of 2vuy therefore
// changes the reported FourCC and makes the bit depth 16, while the size stays. Without m_buf the
// copy kept by Close answers.
CYMWriteX::Figures CYMWriteX::figures() const {
  if (!m_buf) return m_closed;
  Figures f;
  f.width = static_cast<uint32_t>(m_buf->targetVideo.bmi.biWidth);
  f.height = static_cast<uint32_t>(m_buf->targetVideo.bmi.biHeight);
  f.pitch = m_buf->targetVideo.rowBytes;
  f.bitDepth = m_buf->frameVideo.bmi.biBitCount;
  f.fourcc = m_buf->frameVideo.bmi.biCompression;
  f.frequency = m_buf->frameAudio.wfx.nSamplesPerSec;
  f.audioBits = m_buf->frameAudio.wfx.wBitsPerSample;
  f.audioFourCC = m_buf->frameAudio.fourcc;
  f.rate = m_buf->frameVideo.rate;
  f.scale = m_buf->frameVideo.scale;
  return f;
}

// Failure is told only through error; the return value is 0 either way. Success does not touch the
// word, so the caller clears it first.
long CYMWriteX::Open(const char* path, unsigned long flags, unsigned long fileType, unsigned long fourcc,
                     unsigned long width, unsigned long height, unsigned long rate, unsigned long scale,
                     unsigned long audioMask, unsigned long frequency, unsigned long bits,
                     unsigned long tcWord, long* error) {
  if (!m_buf || !path) {
    if (error) *error = -1;
    return 0;
  }
  Buffers& b = *m_buf;
  QELTCINFO tc{};
  // A low byte in tcWord names the time-code type outright; when it is zero, the type follows from
  // rate and scale.
  const uint32_t tcType = (tcWord & 0xFF) ? (tcWord & 0xFF) : tcTypeOf(uint32_t(rate), uint32_t(scale));
  tc.ltcType = tc.vitcType = tc.fileTcType = tcType;

  // If no full path can be made, the path is taken as given, cut to the buffer.
  if (!ymOSFullPath(b.path, path, sizeof(b.path))) snprintf(b.path, sizeof(b.path), "%s", path);
  m_fileType = static_cast<uint32_t>(fileType);

  if (isIndex()) {
    m_index = rtIndexCreateFile(b.path, RTINDEX_WRITE, nullptr);
  } else {
    m_media = mfOpen(b.path, MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, uint32_t(fileType | flags));
    if (!m_media) {
      if (error) *error = -1;
      qelInfoDelete(&tc);
      return 0;
    }
  }
  m_openFlags = static_cast<uint32_t>(flags);

  const uint32_t channels = channelsOf(uint32_t(audioMask));
  // Both sides start out alike, so until SetWriteType the frames are described in the file's own
  // format.
  for (int target = 0; target < 2; ++target) {
    QELGENERAL& g = target ? b.targetGeneral : b.frameGeneral;
    QELVIDEO& v = target ? b.targetVideo : b.frameVideo;
    QELAUDIO& a = target ? b.targetAudio : b.frameAudio;
    // Size of the plain header. PutCodecData adds its byte count to this, and AddVideoChannel
    // subtracts 40 again to find it.
    v.bmi.biSize = 40;
    v.bmi.biCompression = v.fourcc = uint32_t(fourcc);
    v.bmi.biBitCount = fourcc ? 24 : 32;
    v.bmi.biPlanes = 1;
    v.bmi.biWidth = int32_t(width);
    v.bmi.biHeight = int32_t(height);
    v.rate = g.rate = uint32_t(rate);
    v.scale = g.scale = uint32_t(scale);
    v.tcWord = uint32_t(tcWord);
    a.wfx.wFormatTag = 1;
    a.wfx.nSamplesPerSec = uint32_t(frequency);
    a.wfx.nChannels = static_cast<uint16_t>(channels);
    // The layout counts whole bytes, the bit count is then put back: 20 bits take 3 bytes per
    // sample but stay 20.
    setAudioLayout(a, (uint32_t(bits) + 7) / 8);
    a.wfx.wBitsPerSample = static_cast<uint16_t>(bits);
  }
  if (bits == 16) b.targetAudio.fourcc = kFourccTwos;

  // Fixed start values, not taken from audioMask. Pair mask 3 selects the first two audio channels
  // until SetAudioChannelPair changes it.
  m_videoChannels = 1;
  m_audioChannels = 3;
  m_audioPairMask = 3;
  m_videoChannel = 1;

  if (m_media) {
    mfSetFileInfo(&m_media, 1, &b.targetGeneral, &b.targetVideo, nullptr, &tc);
    mfSetFileInfo(&m_media, uint32_t(audioMask), nullptr, nullptr, &b.targetAudio, nullptr);
    // The caller's samples are 16 or 32 bits wide: for a 24-bit file the target keeps 3 bytes per
    // sample while the frames are taken with 4.
    setAudioLayout(b.frameAudio, bits == 16 ? 2 : 4);
    mfSetSysInfo(&m_media, lowMask(channels), nullptr, nullptr, &b.frameAudio, nullptr);
  }
  // The descriptions have been handed over by now; the failure path above needs its own release of
  // tc.
  qelInfoDelete(&tc);
  return 0;
}

// A second call finds nothing to close and leaves error untouched.
long CYMWriteX::Close(long* error) {
  long writerError = 0;
  // The writer was opened on m_media, so it is finished first, while the file is still open, and
  // its error is kept for the file's close below.
  if (m_writer) {
    mftwClose(m_writer, &writerError);
    if (error) *error = writerError;
    m_writer = nullptr;
  }
  if (m_media) {
    long r = mfClose(&m_media);
    // A frame the writer could not write is not hidden by a clean close of the file.
    if (error) *error = writerError ? writerError : r;
    m_media = nullptr;
  }
  if (m_index) {
    rtIndexCloseFile(m_index);
    m_index = nullptr;
  }
  // Only the small object stays; the queries answer from its figures.
  if (m_buf) {
    // Must come before the delete, since figures() reads the descriptions in m_buf.
    m_closed = figures();
    delete m_buf;
    m_buf = nullptr;
  }
  return 0;
}

// Sends the frames' audio description again for the first nChannels channels. m_buf must exist;
// SetWriteType checks that beforehand.
long CYMWriteX::handFrameAudio() {
  const uint32_t channels = m_buf->frameAudio.wfx.nChannels;
  return mfSetSysInfo(&m_media, lowMask(channels), nullptr, nullptr, &m_buf->frameAudio, nullptr);
}

// Chooses the form of the frames the caller will hand in. Audio types change just the sample
// width; video types rewrite FourCC, bit count, row length and image size. On an index file
// nothing happens and error stays as it was.
long CYMWriteX::SetWriteType(unsigned long type, long* error) {
  if (isIndex()) return 0;
  if (error) *error = 0;
  if (!m_buf) {
    if (error) *error = -1;
    return 0;
  }
  Buffers& b = *m_buf;
  if (type == YMMW_WRITE_AUDIO32 || type == YMMW_WRITE_AUDIO16) {
    setAudioLayout(b.frameAudio, type == YMMW_WRITE_AUDIO32 ? 4 : 2);
    long r = handFrameAudio();
    if (error) *error = r;
    return 0;
  }
  // The audio types were handled above, so what is left beyond the last video type is unknown and
  // refused before any state changes.
  if (type > YMMW_WRITE_BGRF) {
    if (error) *error = -1;
    return 0;
  }
  m_writeType = uint32_t(type);
  const uint32_t w = static_cast<uint32_t>(b.frameVideo.bmi.biWidth);
  QELVIDEO& v = type == YMMW_WRITE_BG64 ? b.targetVideo : b.frameVideo;
  // These start values describe RGB32, which is why that type has no case of its own.
  uint32_t fourcc = 0, bitCount = 32, row = w * 4;
  switch (type) {
    case YMMW_WRITE_2VUY:
      fourcc = kFourcc2vuy, bitCount = 16, row = w * 2;
      break;
    case YMMW_WRITE_V210:
      // Rows are padded to 48 pixels, and 6 pixels take 16 bytes. Width 1280 rounds up to 1296 and
      // gives 3456 bytes; 1920 gives 5120. Rounding first keeps the division by 3 exact.
      // TargetFrameSize repeats this formula, so change both together.
      fourcc = kFourccV210, bitCount = 16, row = (w + 47) / 48 * 48 * 8 / 3;
      break;
    case YMMW_WRITE_R10K:
      fourcc = kFourccR10k, bitCount = 30, row = w * 4;
      break;
    case YMMW_WRITE_BG64:
      fourcc = kFourccBG64, bitCount = 64, row = static_cast<uint32_t>(b.targetVideo.bmi.biWidth) * 8;
      break;
    case YMMW_WRITE_BGRF:
      fourcc = kFourccBGRf, bitCount = 64, row = w * 8;
      break;
    default:
      break;
  }
  v.bmi.biCompression = v.fourcc = fourcc;
  v.bmi.biBitCount = static_cast<uint16_t>(bitCount);
  v.rowBytes = row;
  v.bmi.biSizeImage = row * static_cast<uint32_t>(v.bmi.biHeight);
  mfSetSysInfo(&m_media, 1, nullptr, &b.frameVideo, nullptr, nullptr);
  long r = handFrameAudio();
  if (error) *error = r;
  return 0;
}

// Call with index 0, 1, 2 until -1 ends the list. A v210 file gives V210, 2VUY, RGB32, then -1; an
// unlisted code gives RGB32 alone. The code looked up is that of the frames, which SetWriteType
// changes: after RGB32 it is 0 and just RGB32 remains, so ask before choosing.
long CYMWriteX::GetWriteTypes(unsigned long index, unsigned long* type) {
  if (isIndex()) return -1;
  const uint32_t fourcc = figures().fourcc;
  static const uint32_t kRgbOnly[] = {YMMW_WRITE_RGB32};
  const uint32_t* types = kRgbOnly;
  uint32_t count = 1;
  for (const Preference& p : kPreferences) {
    for (size_t i = 0; i < p.count; ++i) {
      if (p.fourccs[i] == fourcc) {
        types = p.types;
        count = p.typeCount;
      }
    }
  }
  if (index >= count) return -1;
  if (type) *type = types[index];
  return 0;
}

// The path kept by Open is used when the file's answer is 0; otherwise the string comes from the
// command record. buffer needs YM_MAX_PATH bytes.
long CYMWriteX::TargetFileName(char* buffer) {
  MEDIACMD cmd;
  freshRecord(&cmd, ctGetValue, 0x40000, MF_VALUE_METADATA);
  cmd.position = MF_META_LOCATOR;
  long r = mfSetMode(&m_media, &cmd);
  if (!buffer) return 0;
  if (r == 0 && m_buf) {
    snprintf(buffer, YM_MAX_PATH, "%s", m_buf->path);
  } else {
    mediaCmdGetString(&cmd, MEDIACMD_HEADER_SIZE, buffer, YM_MAX_PATH);
  }
  return 0;
}

// For this and the queries below, out must not be null. They go on answering after Close, because
// figures() then returns the kept copy.
long CYMWriteX::TargetHeight(unsigned long* out) {
  *out = figures().height;
  return 0;
}
long CYMWriteX::TargetWidth(unsigned long* out) {
  *out = figures().width;
  return 0;
}
long CYMWriteX::TargetPitch(unsigned long, unsigned long* out) {
  *out = figures().pitch;
  return 0;
}
long CYMWriteX::TargetBitDepth(unsigned long* out) {
  *out = figures().bitDepth;
  return 0;
}
long CYMWriteX::TargetFourCC(unsigned long* out) {
  *out = figures().fourcc;
  return 0;
}
// Kept in the object itself, so it needs no figures(): 0 until Open succeeds, then 1.
long CYMWriteX::TargetVideoChannels(unsigned long* out) {
  *out = m_videoChannels;
  return 0;
}
long CYMWriteX::TargetAudioChannels(unsigned long* out) {
  *out = m_audioChannels;
  return 0;
}
long CYMWriteX::TargetAudioFrequency(unsigned long* out) {
  *out = figures().frequency;
  return 0;
}
long CYMWriteX::TargetAudioBitsPerSample(unsigned long* out) {
  *out = figures().audioBits;
  return 0;
}
long CYMWriteX::TargetAudioFourCC(unsigned long* out) {
  *out = figures().audioFourCC;
  return 0;
}
long CYMWriteX::TargetRate(unsigned long* out) {
  *out = figures().rate;
  return 0;
}
long CYMWriteX::TargetScale(unsigned long* out) {
  *out = figures().scale;
  return 0;
}

// The id travels in position and the value in both start and end.
long CYMWriteX::sendMetadata(uint32_t id, uint32_t value) {
  MEDIACMD cmd;
  freshRecord(&cmd, ctSetValue, 0, MF_VALUE_METADATA);
  cmd.position = id;
  cmd.start = cmd.end = value;
  return mfSetMode(&m_media, &cmd);
}

// Quality is cleared in both descriptions and in the file before the bit rate is sent, so that
// just one of them is in force. The answer is that of the second call.
long CYMWriteX::TargetBitRate(unsigned long value) {
  if (m_buf) {
    for (QELVIDEO* v : {&m_buf->frameVideo, &m_buf->targetVideo}) {
      v->quality = 0;
      v->bitRate = uint32_t(value);
    }
  }
  sendMetadata(kMetaBitRateQuality, 0);
  return sendMetadata(kMetaBitRate, uint32_t(value));
}

long CYMWriteX::TargetQuality(unsigned long value) {
  if (m_buf) {
    for (QELVIDEO* v : {&m_buf->frameVideo, &m_buf->targetVideo}) {
      v->quality = uint32_t(value);
      v->bitRate = 0;
    }
  }
  sendMetadata(kMetaBitRate, 0);
  return sendMetadata(kMetaBitRateQuality, uint32_t(value));
}

// Bytes of one frame in the given type, whatever SetWriteType chose. At 1920 x 1080, 2VUY gives
// 4147200 and V210 5120 * 1080 = 5529600. Unknown and audio types give 0. The product is built in
// 64 bits and narrowed at the end.
long CYMWriteX::TargetFrameSize(unsigned long type, unsigned long* out) {
  uint64_t w = 0, h = 0;
  if (m_buf) {
    w = static_cast<uint32_t>(m_buf->frameVideo.bmi.biWidth);
    h = static_cast<uint32_t>(m_buf->frameVideo.bmi.biHeight);
  } else {
    w = m_closed.width;
    h = m_closed.height;
  }
  uint64_t size = 0;
  switch (type) {
    case YMMW_WRITE_RGB32:
    case YMMW_WRITE_R10K:
      size = w * h * 4;
      break;
    case YMMW_WRITE_2VUY:
      size = w * h * 2;
      break;
    case YMMW_WRITE_V210:
      size = (w + 47) / 48 * 48 * 8 / 3 * h;
      break;
    case YMMW_WRITE_BG64:
    case YMMW_WRITE_BGRF:
      size = w * h * 8;
      break;
    default:
      size = 0;
  }
  *out = static_cast<unsigned long>(size);
  return 0;
}

long CYMWriteX::TargetMetaDataDWORD(unsigned long id, unsigned long value) {
  // An index keeps just the two time-code types, for PutFileFrameInfo; other ids are ignored.
  if (isIndex()) {
    if (id == kMetaLtcType) m_ltcType = int32_t(value);
    if (id == kMetaVitcType) m_vitcType = int32_t(value);
    return 0;
  }
  sendMetadata(uint32_t(id), uint32_t(value));
  // Replaces bits 0x300 and keeps the rest: 0x104 with value 0x200 becomes 0x204.
  if (id == kMetaTcWord && m_buf)
    m_buf->targetVideo.tcWord = (m_buf->targetVideo.tcWord & ~0x300u) | (uint32_t(value) & 0x300u);
  return 0;
}

long CYMWriteX::TargetMetaDataSTR(unsigned long id, const char* text) {
  if (isIndex()) return 0;
  MEDIACMD cmd;
  freshRecord(&cmd, ctSetValue, 0, MF_VALUE_METADATA);
  cmd.position = uint32_t(id);
  cmd.start = cmd.end = 1;
  cmd.data[0] = 0;
  // The text is cut to what the record holds.
  const size_t room = sizeof(MEDIACMD) - MEDIACMD_NAMES_OFFSET;
  char* dst = reinterpret_cast<char*>(&cmd) + MEDIACMD_NAMES_OFFSET;
  // One byte stays free for the terminator. A null text is sent as an empty string.
  size_t n = text ? strnlen(text, room - 1) : 0;
  if (n) memcpy(dst, text, n);
  dst[n] = 0;
  mfSetMode(&m_media, &cmd);
  return 0;
}

long CYMWriteX::GetCompressionSetting(unsigned long, unsigned long, long* out) {
  if (out) *out = 0;
  return 0;
}

// Kind 1 sets the bit rate and clears the quality, 2 sets the FourCC, 3 sets the quality. The
// whole target description is then handed to the file again.
long CYMWriteX::SetCompressionSetting(unsigned long value, unsigned long kind, long* error) {
  if (kind < 1 || kind > 3 || !m_buf) return 0;
  QELVIDEO& v = m_buf->targetVideo;
  if (kind == 3) {
    v.quality = uint32_t(value);
  } else if (kind == 2) {
    v.bmi.biCompression = v.fourcc = uint32_t(value);
  } else {
    v.bitRate = uint32_t(value);
    v.quality = 0;
  }
  long r = mfSetFileInfo(&m_media, 1, &m_buf->targetGeneral, &v, nullptr, nullptr);
  if (error) *error = r;
  return r;
}

long CYMWriteX::SetVideoChannel(long) {
  m_videoChannel = 1;
  return 0;
}

// Pair 0 gives mask 3, pair 1 gives 0xC, pair 15 the top two bits. Higher pairs would shift past
// the word and give 0, which selects no channel.
long CYMWriteX::SetAudioChannelPair(unsigned long pair) {
  m_audioPairMask = pair < 16 ? 3u << (2 * pair) : 0;
  return 0;
}

// An index file keeps the type for its entries, where it goes before the LTC type; a media file
// gets it as metadata.
long CYMWriteX::SetVitcType(unsigned long type) {
  if (isIndex())
    m_vitcType = int32_t(type);
  else
    sendMetadata(kMetaVitcType, uint32_t(type));
  return 0;
}

long CYMWriteX::SetLtcType(unsigned long type) {
  if (isIndex())
    m_ltcType = int32_t(type);
  else
    sendMetadata(kMetaLtcType, uint32_t(type));
  return 0;
}

long CYMWriteX::NextVitcFrame(unsigned long value) {
  if (m_buf) m_buf->info.vitc = uint32_t(value);
  return 0;
}
long CYMWriteX::NextVitcUb(unsigned long value) {
  if (m_buf) m_buf->info.vitcUb = uint32_t(value);
  return 0;
}
long CYMWriteX::NextLtcFrame(unsigned long value) {
  if (m_buf) m_buf->info.ltc = uint32_t(value);
  return 0;
}
long CYMWriteX::NextLtcUb(unsigned long value) {
  if (m_buf) m_buf->info.ltcUb = uint32_t(value);
  return 0;
}

long CYMWriteX::PutVideoFrame(const void* data, unsigned long bytes, long* error) {
  // Written out at once, so the early returns below leave a failure in the word.
  long err = -1;
  if (error) *error = err;
  if (isIndex()) return 0;
  StackRecord stack;
  DFRAME* record = stack.init(DFRAME_KIND_VIDEO, data, bytes);
  if (!m_media || !m_buf) return -1;
  if (!m_writer && !(m_writer = mftwOpen(m_media, 0))) return -1;

  DFRAME* pooled = nullptr;
  // A pool copy is tried when the writer is not multi-threaded. If the pool has none, the stack
  // record with the caller's data is used instead.
  if (!mftwIsMultiThreaded(m_writer)) {
    pooled = poolCopy(DFRAME_KIND_VIDEO, data, bytes, 0x8000);
    if (pooled) record = pooled;
  }
  // Copied only now, because record may have changed to the pool frame above.
  memcpy(record->info, &m_buf->info, sizeof(FRAME_INFO));

  // A limit of 0 means none. Otherwise each check above the limit sleeps once, which slows the
  // caller down without blocking it for good.
  if (m_cpuLimit) {
    for (int i = 0; i < kCpuChecks; ++i)
      if (GetCpuUsage() > m_cpuLimit) ymOSSleep(1);
  }
  err = mftwWriteFrameUnc(m_writer, kNone, 1, 1, 1, record, nullptr, kNone);

  // Done whatever the write answered, so a failed frame uses up its number too. Extended data
  // counts for one frame and is dropped here.
  FRAME_INFO& info = m_buf->info;
  ++info.frame;
  ++info.vitc;
  ++info.ltc;
  info.extKind = 0;
  info.extBytes = 0;

  if (pooled && DFrameMem(DFRAME_RELEASE, 0, 0, &pooled) != 0) err = -1;
  if (error) *error = err;
  return err;
}

// The result is in error alone; the return value is 0 even when the write failed.
long CYMWriteX::PutAudioFrame(const void* data, unsigned long bytes, long* error) {
  if (isIndex()) return 0;
  // Audio belongs to the video frame just written: nothing to attach it to before one.
  if (!m_writer || !m_buf) {
    if (error) *error = -1;
    return 0;
  }
  StackRecord stack;
  DFRAME* record = stack.init(DFRAME_KIND_AUDIO, data, bytes);
  DFRAME* pooled = nullptr;
  if (!mftwIsMultiThreaded(m_writer)) {
    pooled = poolCopy(DFRAME_KIND_AUDIO, data, bytes, 0x1000);
    if (pooled) record = pooled;
  }
  // The video call has already moved the counters on, so a copy is set back by one: after video
  // frame 10 the shared count is 11 and the audio carries 10. Codes for the next frame should be
  // set after this call, or the audio takes them less one.
  FRAME_INFO info = m_buf->info;
  --info.frame;
  --info.vitc;
  --info.ltc;
  info.extKind = 0;
  info.extBytes = 0;
  memcpy(record->info, &info, sizeof(info));
  long err = mftwWriteFrameUnc(m_writer, kNone, 1, m_audioPairMask, 0, record, nullptr, kNone);
  if (error) *error = err;
  if (pooled) DFrameMem(DFRAME_RELEASE, 0, 0, &pooled);
  return 0;
}

long CYMWriteX::PutNextExtendedData(const void* data, unsigned long bytes, unsigned long kind) {
  if (isIndex() || !m_buf) return 0;
  FRAME_INFO& info = m_buf->info;
  // Extended data ends before the frame information's speed word: the rest is cut and
  // the kept count recorded.
  const uint32_t kept =
      data ? static_cast<uint32_t>(bytes < YMMW_EXTENDED_DATA_MAX ? bytes : YMMW_EXTENDED_DATA_MAX) : 0;
  info.extKind = uint32_t(kind);
  info.extBytes = kept;
  if (kept) memcpy(info.extData, data, kept);
  return 0;
}

// Value commands for the error log and the CPU limit are answered here, for index files too; the
// rest goes to the media file.
long CYMWriteX::SetMode(MEDIACMD* cmd) {
  if (!cmd) return -1;
  const bool value =
      cmd->command == ctGetValue || cmd->command == ctSetValue || cmd->command == ctValueSupported;
  const bool set = cmd->command == ctSetValue;
  if (value && mediaCmdValid(cmd)) {
    if (ErrLogIsValue(cmd->cmdalt)) return ErrLogValue(cmd, set);
    switch (cmd->cmdalt) {
      case YMMW_VALUE_CPU_LIMIT:
        // A limit above 100 is ignored. The return value is the limit in force, not a success
        // code.
        if (set && cmd->position <= 100) m_cpuLimit = cmd->position;
        if (!set) cmd->position = m_cpuLimit;
        return m_cpuLimit;
      default:
        break;
    }
  }
  if (isIndex()) return 0;
  return mfSetMode(&m_media, cmd);
}

// Codec data must be put before this call. It stays in the description, so a further channel gets
// it too unless new data is put in between. The rate set here also decides the time-code type of
// later entries when none was set.
long CYMWriteX::AddVideoChannel(const char* name, unsigned long channelWord, unsigned long fourcc,
                                unsigned long width, unsigned long height, unsigned long rate,
                                unsigned long scale, unsigned long* number) {
  if (!isIndex() || !m_buf) return 0;
  QELVIDEO& v = m_buf->frameVideo;
  v.bmi.biCompression = v.fourcc = uint32_t(fourcc);
  v.bmi.biWidth = int32_t(width);
  v.bmi.biHeight = int32_t(height);
  v.rate = m_buf->frameGeneral.rate = uint32_t(rate);
  v.scale = m_buf->frameGeneral.scale = uint32_t(scale);
  const long r =
      rtIndexAddVideoChannel(m_index, &v.bmi, uint32_t(scale), uint32_t(rate), name, uint32_t(channelWord));
  if (number) *number = static_cast<unsigned long>(r);
  // What the header size counts beyond 40 is codec data: 296 means 256 bytes.
  const uint32_t codec = v.bmi.biSize > 40 ? v.bmi.biSize - 40 : 0;
  if (r >= 0 && codec && codec <= QEL_CODEC_DATA_MAX)
    rtIndexSetReservedData(m_index, uint32_t(r), v.codecData, codec);
  return 0;
}

long CYMWriteX::AddAudioChannel(const char* name, unsigned long channelWord, unsigned long audioMask,
                                unsigned long frequency, unsigned long bits, unsigned long* number) {
  if (!isIndex() || !m_buf) return 0;
  QELAUDIO& a = m_buf->frameAudio;
  a.wfx.nChannels = static_cast<uint16_t>(channelsOf(uint32_t(audioMask)));
  a.wfx.nSamplesPerSec = uint32_t(frequency);
  // As in Open, the block size uses whole bytes and the real bit count is restored before the
  // description is handed over.
  setAudioLayout(a, (uint32_t(bits) + 7) / 8);
  a.wfx.wBitsPerSample = static_cast<uint16_t>(bits);
  const long r = rtIndexAddAudioChannel(m_index, &a.wfx, a.wfx.nBlockAlign, a.wfx.nAvgBytesPerSec, name,
                                        uint32_t(channelWord));
  if (number) *number = static_cast<unsigned long>(r);
  const uint32_t extra = a.wfx.cbSize;
  if (r >= 0 && extra >= 1 && extra <= QEL_CODEC_DATA_MAX)
    rtIndexSetReservedData(m_index, uint32_t(r), a.extra, extra);
  return 0;
}

long CYMWriteX::PutFileFrameInfo(unsigned long channel, unsigned long frame, unsigned long, uint64_t position,
                                 uint64_t bytes, unsigned long flagsA, unsigned long flagsB, short value) {
  if (!isIndex()) return 0;
  if (!m_buf || !m_index) return RTINDEX_ERR_HANDLE;
  // A set VITC type wins over a set LTC type, and the frame rate decides when both are -1.
  uint32_t type = m_vitcType != -1  ? uint32_t(m_vitcType)
                  : m_ltcType != -1 ? uint32_t(m_ltcType)
                                    : tcTypeOf(m_buf->frameVideo.rate, m_buf->frameVideo.scale);
  const FRAME_INFO& info = m_buf->info;
  uint32_t ltc = 0, vitc = 0;
  // Turns the frame counts into time codes of the chosen type. The counts are not advanced here as
  // PutVideoFrame does, so the caller sets them for each entry.
  tc2String(info.ltc, (type & 0xFF) | 0x3200, &ltc);
  tc2String(info.vitc, (type & 0xFF) | 0x3200, &vitc);
  return rtIndexAddIndex(m_index, uint32_t(channel), uint32_t(frame), position, bytes, ltc, info.ltcUb,
                         uint32_t(flagsA | flagsB) | type, kNone, kNone, vitc, info.vitcUb, value, 0);
}

// Null or empty data keeps what was there before. The byte count is stored through biSize: 100
// bytes make it 140.
long CYMWriteX::PutCodecData(const void* data, unsigned long bytes) {
  if (!data || !bytes || !m_buf) return 0;
  // Above its 256-byte area the codec data is refused and nothing changes.
  if (bytes > QEL_CODEC_DATA_MAX) return -1;
  memcpy(m_buf->frameVideo.codecData, data, bytes);
  m_buf->frameVideo.bmi.biSize = uint32_t(bytes) + 40;
  return 0;
}

long CYMWriteX::PutAudioCodecData(const void* data, unsigned long bytes) {
  if (!data || !bytes || !m_buf) return 0;
  if (bytes > QEL_CODEC_DATA_MAX) return -1;
  memcpy(m_buf->frameAudio.extra, data, bytes);
  m_buf->frameAudio.wfx.cbSize = static_cast<uint16_t>(bytes);
  return 0;
}

namespace {
// Options 15, 16, 18 and 21 can be read but not set. 6 and 7 are missing from the settable list
// because SetCodecOption handles them itself.
bool readableOption(unsigned long o) {
  return o <= 18 || o == 21 || o == 30 || o == 31 || o == 32 || o == 0x80000000ul;
}
bool settableOption(unsigned long o) {
  return o <= 5 || (o >= 8 && o <= 14) || o == 17 || o == 30 || o == 31 || o == 32 || o == 0x80000000ul;
}
}  // namespace

// A refused option leaves text alone. Otherwise text needs MF_CODEC_TEXT_SIZE bytes, and it
// becomes empty if the call fills in nothing, since the answer starts zeroed.
long CYMWriteX::GetCodecOption(unsigned long, unsigned long option, char* text) {
  if (!readableOption(option)) return -1;
  MFCODECANSWER answer{};
  const uint32_t fourcc = figures().fourcc;
  long r = mfSetCodecOption(&m_media, m_fileType, fourcc, uint32_t(option), kNone, &answer);
  if (text) snprintf(text, MF_CODEC_TEXT_SIZE, "%s", answer.text);
  return r;
}

long CYMWriteX::SetCodecOption(unsigned long value, unsigned long option) {
  // Option 6 is the quality and 7 the bit rate, which clears the quality. Both are noted in the
  // target description and still passed on below.
  if (option == 6 || option == 7) {
    if (m_buf) {
      if (option == 6) {
        m_buf->targetVideo.quality = uint32_t(value);
      } else {
        m_buf->targetVideo.quality = 0;
        m_buf->targetVideo.bitRate = uint32_t(value);
      }
    }
  } else if (!settableOption(option)) {
    return -1;
  }
  const uint32_t fourcc = m_buf ? m_buf->targetVideo.bmi.biCompression : 0;
  MFCODECANSWER answer{};
  return mfSetCodecOption(&m_media, m_fileType, fourcc, uint32_t(option), uint32_t(value), &answer);
}

// Uses no state of the object. A null path or a file that cannot be opened for reading answers 0,
// the same as a close still under way.
long CYMWriteX::IsThreadedCloseComplete(const char* path) {
  if (!path) return 0;
  MFHANDLE f = mfOpen(path, MF_ACCESS_READ, 1, nullptr, MF_OPEN_EXISTING, 0x80, 0x40000000);
  if (!f) return 0;
  QELVIDEO v;
  // Zeroed first, so that information the file does not supply reads as not complete.
  memset(&v, 0, sizeof(v));
  mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
  mfClose(&f);
  return v.threadedCloseComplete ? 1 : 0;
}

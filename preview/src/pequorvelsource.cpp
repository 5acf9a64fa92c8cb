// CPEQuorvel: time-code and frame queries, the picture save, the target rectangle and
// the source and metadata queries.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "framepool.h"
#include "pequorvel.h"
#include "pixconv.h"
#include "qelutil.h"
#include "timecode.h"
#include "ymos.h"

namespace {

constexpr uint32_t kPoolRecordSize = 8480;
constexpr uint32_t kFourccBGRA = MF_FOURCC('B', 'G', 'R', 'A');

// True for the three type codes whose time code GetCurTC leaves undivided at the high frame rates.
bool isFieldType(int type) {
  return type == 16 || type == 32 || type == 64;
}

// Written byte by byte, so the header fields SaveCurFrame builds come out low byte first whatever
// the host's byte order.
void putLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// One row serves a group of picture heights. A zero in heights is an unused slot, and widths runs
// parallel to kAspectCodes, so both must keep the same order.
struct AspectRow {
  uint32_t heights[4];
  uint32_t widths[8];  // 4:3, 5:4, 16:9, 16:10, 1:1, 2.21, 2.25, 2.39; 0: none
};
// Each code holds the ratio's first number in the high 16 bits and its second in the low 16:
// 0x100009 is 16 and 9, 0xDD0064 is 221 and 100, that is 2.21.
constexpr uint32_t kAspectCodes[8] = {0x40003, 0x50004, 0x100009, 0x10000A, 0x10001, 0xDD0064, 0xE10064, 0xEF0064};
constexpr AspectRow kAspectRows[] = {
    {{480, 486, 502, 525}, {0, 600, 854, 768, 0, 1060, 1080, 1148}},
    {{576, 608, 625, 0}, {0, 720, 1024, 922, 0, 1272, 1296, 1376}},
    {{720, 0, 0, 0}, {960, 900, 1280, 1152, 1280, 1592, 1620, 1720}},
    {{1080, 0, 0, 0}, {1440, 1350, 1920, 1728, 1920, 2386, 2430, 2582}},
};

}  // namespace

// Refreshes m_frameInfo and returns the value chosen by type, halved at double frame rates. The
// mutex is recursive, so GetCurIRIG can call this while already holding it.
int CPEQuorvel::GetCurTC(unsigned type) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (!m_showsVideo()) {
    // Sound frames carry no time code: the file's offsets make it from the frame number.
    const long frame = m_hw ? avFrame(m_hw, m_audioMask, 0, &m_frameInfo, nullptr) : m_frameInfo.frame;
    // An offset equal to MF_NO_TC leaves the stored value as it was. With an offset of 1000, frame
    // 25 gives 1025.
    if (m_extra.ltcOffset != MF_NO_TC) m_frameInfo.ltc = static_cast<uint32_t>(frame) + m_extra.ltcOffset;
    if (m_extra.vitcOffset != MF_NO_TC) m_frameInfo.vitc = static_cast<uint32_t>(frame) + m_extra.vitcOffset;
  } else if (m_hw) {
    avFrame(m_hw, m_videoMask, 1, &m_frameInfo, nullptr);
  }
  // Whole-number division: 60000/1001 gives 59, which is why 59 is in the list below. A zero scale
  // gives 0 and so a divisor of 1.
  const uint32_t fps = m_video.scale ? m_video.rate / m_video.scale : 0;
  const uint32_t divisor =
      (fps == 48 || fps == 50 || fps == 59 || fps == 60) && !isFieldType(GetCurTcType(type)) ? 2 : 1;
  // Eight bytes are compared as one number, so the marker tested in case 2 matches only when the
  // upper half is zero too. In that case the value is returned without halving.
  uint64_t ext = 0;
  memcpy(&ext, m_frameInfo.extData, sizeof(ext));
  uint32_t value;
  switch (type) {
    case 1:
      value = m_frameInfo.ltc;
      break;
    case 2:
      if (ext == 0xA0000045ull) return static_cast<int>(m_frameInfo.vitc);
      value = m_frameInfo.vitc;
      break;
    case 4:
      value = m_frameInfo.frame;
      break;
    default:
      // Zero counts as absent here: ltc is preferred, then vitc, then the plain frame number.
      value = m_frameInfo.ltc ? m_frameInfo.ltc : m_frameInfo.vitc ? m_frameInfo.vitc : m_frameInfo.frame;
      break;
  }
  // Two frames share one count when the divisor is 2: values 100 and 101 both return 50.
  return static_cast<int>(value / divisor);
}

// Types 1 and 2 return the stored bits as they are, even if empty. Other types take the first of
// ltc and vitc that is neither 0 nor all ones, and 0 if both are empty.
int CPEQuorvel::GetCurUB(unsigned type) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (!m_showsVideo()) return 0;
  if (m_hw) avFrame(m_hw, m_videoMask, 1, &m_frameInfo, nullptr);
  const uint32_t ltc = m_frameInfo.ltcUb, vitc = m_frameInfo.vitcUb;
  if (type == 1) return static_cast<int>(ltc);
  if (type == 2) return static_cast<int>(vitc);
  if (ltc != 0 && ltc != 0xFFFFFFFFu) return static_cast<int>(ltc);
  if (vitc != 0 && vitc != 0xFFFFFFFFu) return static_cast<int>(vitc);
  return 0;
}

// Builds the time text with the part after the seconds replaced by milliseconds. On -1 the
// caller's buffer is untouched.
int CPEQuorvel::GetCurIRIG(char* text) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (!text || !m_showsVideo()) return -1;
  const int type = GetCurTcType(8);
  char tc[32] = {};
  // GetCurTC also refreshes m_frameInfo, so it must run before timeMs is read below, or the
  // milliseconds could belong to an earlier frame.
  tc2String(static_cast<uint32_t>(GetCurTC(8)), static_cast<uint32_t>(type) | 0x32100u, tc);
  tc[sizeof(tc) - 1] = '\0';
  uint32_t ms = m_frameInfo.timeMs;
  // Without a recorded time, the milliseconds are worked out from the two digits at positions 9
  // and 10, the frame count. The length test keeps those reads inside the text.
  if (ms == 0 && strlen(tc) >= 11) {
    const uint32_t digits = uint32_t(tc[9] - '0') * 10 + uint32_t(tc[10] - '0');
    switch (type) {
      // The factors are microseconds per frame, divided down to whole milliseconds: 12 frames of
      // type 8 give 12 * 40000 / 1000 = 480, and 15 of type 4 give 500.
      case 1: ms = digits * 41667 / 1000; break;
      case 2: ms = digits * 33333 / 1000; break;
      case 4: ms = digits * 33367 / 1000; break;
      case 8: ms = digits * 40000 / 1000; break;
      case 16: ms = digits * 20000 / 1000; break;
      case 32:
      case 34: ms = digits * 16683 / 1000; break;
      case 64: ms = digits * 16667 / 1000; break;
      case 68:
      case 69: ms = digits * 10; break;
      case 128:
      case 132: ms = digits * 41708 / 1000; break;
      default: ms = digits; break;
    }
  }
  // The caller's room is not given: the text ends after the milliseconds.
  snprintf(tc + 8, sizeof(tc) - 8, ".%03u", ms % 1000);
  // The terminator lands at index 12 at the latest, so the caller must provide at least 13 bytes.
  strcpy(text, tc);
  return 0;
}

// Kind 2 returns the first four bytes of the extended data as a number. Any other kind returns the
// length of that data, and the second argument is ignored.
int CPEQuorvel::GetCurDATA(unsigned kind, unsigned) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (!m_showsVideo()) return 0;
  if (m_hw) avFrame(m_hw, m_videoMask, 1, &m_frameInfo, nullptr);
  if (kind == 2) {
    uint32_t low = 0;
    memcpy(&low, m_frameInfo.extData, sizeof(low));
    return static_cast<int>(low);
  }
  return static_cast<int>(m_frameInfo.extBytes);
}

// Either pointer may be null, so a caller can ask for the length alone. A data buffer needs room
// for up to 1024 bytes. With no video shown the result is 0 and neither output is written.
int CPEQuorvel::GetCurExtendedDATA(unsigned char* data, unsigned* length) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (!m_showsVideo()) return 0;
  if (m_hw) avFrame(m_hw, m_videoMask, 1, &m_frameInfo, nullptr);
  // Only the frame information's own area is read, bounded by its recorded length.
  const uint32_t bytes = m_frameInfo.extBytes;
  if (bytes < 1 || bytes > 1024) return -1;
  if (data) memcpy(data, m_frameInfo.extData, bytes);
  if (length) *length = bytes;
  return 0;
}

// Asks through SetMode for the clip covering a position and copies the reply to the caller only if
// the position really falls inside it. Position 0xFFFFFFFF means the current one.
int CPEQuorvel::ClipInfoByPos(MEDIACMD* record, unsigned position) {
  if (!record) return -1;
  if (position == 0xFFFFFFFFu) position = static_cast<uint32_t>(GetCurPosition());
  MEDIACMD ask;
  initMediaCmd(&ask);
  ask.command = ctGetValue;
  ask.cmdalt = 94;
  ask.flags = 0x10060;
  ask.videoMask = ask.audioMask = ask.infoMask = 0;
  ask.position = position;
  ask.start = 0;
  if (SetMode(&ask) >= 0) {
    const int64_t first = ask.position;
    // end is exclusive: position 100, start 20 and end 50 cover frames 100 to 129. Signed 64-bit
    // arithmetic keeps an empty or reversed range from wrapping into a huge one.
    const int64_t last = first + int64_t(ask.end) - int64_t(ask.start) - 1;
    if (int64_t(position) >= first && int64_t(position) <= last) {
      memcpy(record, &ask, sizeof(ask));
      return static_cast<int>(ask.position);
    }
  }
  // The whole text: one character longer than a clip id.
  mediaCmdPutString(record, MEDIACMD_HEADER_SIZE, "<No Clip>");
  // On a miss only the text and these four fields are set; the rest of the record keeps what the
  // caller had in it.
  record->position = 0xFFFFFFFFu;
  record->end = 0xFFFFFFFFu;
  record->videoMask = 1;
  record->audioMask = 3;
  return -1;
}

// Reads the file's details again into the members that the source queries below answer from.
// Without open media they keep their old values, and the result is 0 either way.
int CPEQuorvel::UpdateAudVid() {
  if (m_media) mfGetFileInfo(&m_media, 0xFFFFFFFFu, &m_general, &m_video, &m_audio, &m_extra);
  return 0;
}

// On success the caller owns the frame in out and must release it through DFrameMem; on failure
// out is null. The result is the frame number, or -1.
int CPEQuorvel::GetFrameData(unsigned frame, DFRAME*& out) {
  out = nullptr;
  if (!m_media) return -1;
  const uint64_t pixels = uint64_t(qelVideoWidth(m_video)) * qelVideoHeight(m_video);
  // Four bytes a pixel plus 16384 spare, with a fixed floor: 1920x1080 needs 8310784, so the floor
  // applies, while 3840x2160 needs 33193984 and gets that.
  uint64_t size = pixels * 4 + 16384;
  if (size < 12763136) size = 12763136;
  if (DFrameMem(0x8000000Au, size, static_cast<int>(kPoolRecordSize), &out) != 0 || !out) {
    out = nullptr;
    return -1;
  }
  if (mfReadFrameUnc(&m_media, frame, 1, 1, 1, out, nullptr, 0) != 0) {
    // The caller frees only a frame it was given.
    DFrameMem(DFRAME_RELEASE, 0, 0, &out);
    out = nullptr;
    return -1;
  }
  return static_cast<int>(frame);
}

// Writes one frame as a 32-bit BMP. Returns 0 on success, -1 if there is no frame or buffer, 254
// if the picture cannot be read or prepared, and 253 if the file cannot be created or written.
int CPEQuorvel::SaveCurFrame(char* path, long frame) {
  if (!path || !m_reader) return -1;
  if (frame == -1) frame = GetCurPosition();
  const uint32_t f = static_cast<uint32_t>(frame);
  // The call with a null buffer only asks how many bytes the frame takes; the second call below
  // fills a buffer of that size.
  const int64_t bytes = mftrReadFrameUnc(m_reader, f, 1, 1, 1, nullptr, nullptr, 0, kFourccBGRA);
  if (bytes <= 0 || bytes == 0xFFFFFFFFll) return -1;
  // The picture at its stored size, whatever width the aspect code shows it at.
  const uint32_t width = qelVideoWidth(m_video), height = qelVideoHeight(m_video);
  const uint64_t pictureBytes = uint64_t(width) * height * 4;
  DFRAME* buffer = nullptr;
  if (DFrameMem(DFRAME_ALLOC, uint64_t(bytes), static_cast<int>(kPoolRecordSize), &buffer) != 0 || !buffer)
    return -1;
  int result = 0;
  // The order matters: the read must succeed before qwBytes means anything, and the flip runs
  // last, once the sizes are known to fit. The limits keep the file size within its 32-bit field
  // and the row length, width * 4, within an int. The flip works in place.
  if (mftrReadFrameUnc(m_reader, f, 1, 1, 1, buffer, nullptr, 0, kFourccBGRA) != 0 || pictureBytes == 0 ||
      buffer->qwBytes < pictureBytes || pictureBytes > 0xFFFFFFFFull - 54 || width > INT32_MAX / 4 ||
      ccnvt_flip_vert(buffer->pData, buffer->pData, static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(width * 4)) != 0) {
    result = 254;
  } else {
    YMHANDLE file = ymOSCreateFile(path, 0x40000000u, 0, nullptr, 2, 0, nullptr);
    if (file == YM_INVALID_HANDLE) {
      result = 253;
    } else {
      // Bytes not set below stay zero, which for the compression field means plain pixels. A
      // 1920x1080 picture has 8294400 bytes, so the size field holds 8294454.
      uint8_t header[54] = {'B', 'M'};
      putLE32(header + 2, static_cast<uint32_t>(pictureBytes + 54));
      putLE32(header + 10, 54);
      putLE32(header + 14, 40);
      putLE32(header + 18, width);
      // A positive height tells BMP readers that the bottom row comes first, hence the flip above.
      // Rows of four-byte pixels need no padding.
      putLE32(header + 22, height);
      putLE16(header + 26, 1);
      putLE16(header + 28, 32);
      putLE32(header + 34, static_cast<uint32_t>(pictureBytes));
      uint32_t done = 0;
      if (!ymOSWriteFile(file, header, sizeof(header), &done) ||
          !ymOSWriteFile(file, buffer->pData, static_cast<uint32_t>(pictureBytes), &done))
        result = 253;
      ymOSCloseFile(file);
    }
  }
  // Reached on success and on every failure after the allocation, so the buffer is released once
  // in each case.
  DFrameMem(DFRAME_RELEASE, 0, 0, &buffer);
  return result;
}

// Stores the position, picks a scale by comparing the requested width with the source's, and sends
// the result as a command. An x or y of 0xFFFFFFFF keeps the earlier value.
int CPEQuorvel::TargetRect(unsigned x, unsigned y, unsigned width, unsigned height) {
  if (x != 0xFFFFFFFFu) {
    m_targetLeft = x;
    m_rectOffset[0] = x;
  }
  if (y != 0xFFFFFFFFu) {
    m_targetTop = y;
    m_rectOffset[1] = y;
  }
  const uint32_t sw = SourceWidth(), sh = SourceHeight();
  uint32_t code;
  // The last branch needs both width at least 1280 and height at least 1024; one alone is not
  // enough.
  if (width < 1280 || height < 1024) {
    // Only the width is matched, and the height follows from the source. For a 1920x1080 source,
    // 960 gives 50 percent and 960x540, and 480 gives 25 percent and 480x270.
    if (width == sw / 2) {
      m_targetScale = 50;
      m_targetWidth = sw / 2;
      m_targetHeight = sh / 2;
      code = 2;
    } else if (width == sw / 4) {
      m_targetScale = 25;
      m_targetWidth = sw / 4;
      m_targetHeight = sh / 4;
      code = 3;
    } else if (width == sw * 2) {
      m_targetScale = 200;
      m_targetWidth = sw * 2;
      m_targetHeight = sh * 2;
      code = 1;
    } else {
      m_targetScale = 100;
      // A width that matches no step falls back to the full source size, unless height is 0, when
      // the request is stored as given under code 5.
      if (height != 0) {
        m_targetWidth = sw;
        m_targetHeight = sh;
        code = 1;
      } else {
        m_targetWidth = width;
        m_targetHeight = height;
        code = 5;
      }
    }
  } else {
    m_targetScale = 100;
    m_targetWidth = sw / 2;
    m_targetHeight = sh / 2;
    code = 4;
  }
  // m_cmd is a shared member, so it is filled and sent under one hold of the lock.
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  initMediaCmd(&m_cmd);
  m_cmd.command = ctSetValue;
  m_cmd.cmdalt = 64000;
  m_cmd.flags = 0x540;
  m_cmd.start = m_targetTop;
  m_cmd.end = m_targetLeft;
  // The mask fields carry the requested size here, not the m_targetWidth and m_targetHeight chosen
  // above; code tells the receiver which case was taken.
  m_cmd.videoMask = width;
  m_cmd.audioMask = height;
  m_cmd.position = code;
  mediaCmdPutString(&m_cmd, MEDIACMD_HEADER_SIZE, m_ownerTitle);
  m_sendCmd();
  return 0;
}

// Constant, as is TargetLeft: the position given to TargetRect travels in its command and is not
// reported back here.
int CPEQuorvel::TargetTop() {
  return 0;
}
int CPEQuorvel::TargetLeft() {
  return 0;
}
int CPEQuorvel::TargetWidth() {
  return static_cast<int>(m_targetWidth);
}
int CPEQuorvel::TargetHeight() {
  return static_cast<int>(m_targetHeight);
}

// Changes the offset alone: m_targetLeft and m_targetTop stay as they are and no command is sent.
// A later TargetRect with explicit x and y overwrites it.
int CPEQuorvel::SetRectOffset(long x, long y) {
  m_rectOffset[0] = x;
  m_rectOffset[1] = y;
  return 0;
}

// Mode 0xFFFFFFFF queries and any other mode sets. The reply is read from the same record after
// SetMode: position if end is nonzero, otherwise 0.
int CPEQuorvel::CCSetup(unsigned mode, unsigned value) {
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = mode == 0xFFFFFFFFu ? ctGetValue : ctSetValue;
  rec.cmdalt = 31;
  rec.flags = 0x440;
  rec.position = mode;
  rec.end = value;
  SetMode(&rec);
  return rec.end != 0 ? static_cast<int>(rec.position) : 0;
}

unsigned CPEQuorvel::SourceHeight() {
  return m_showsVideo() ? qelVideoHeight(m_video) : 240;
}

// Gives the width the picture is shown at, which can differ from the stored width. TargetRect
// scales from this value.
unsigned CPEQuorvel::SourceWidth() {
  if (!m_showsVideo()) return 352;
  const uint32_t width = qelVideoWidth(m_video), height = qelVideoHeight(m_video);
  for (const AspectRow& row : kAspectRows) {
    bool match = false;
    for (uint32_t h : row.heights) match = match || (h != 0 && h == height);
    if (!match) continue;
    // A table width wins over the stored one: height 1080 with code 0x40003 gives 1440. A zero
    // entry, such as 4:3 at height 480, falls through to the rules below.
    for (int i = 0; i < 8; ++i)
      if (kAspectCodes[i] == m_aspectCode && row.widths[i]) return row.widths[i];
    // With no usable aspect entry, these stored widths are taken as horizontally squeezed 16:9
    // pictures, so 1440x1080 reports 1920.
    if (height == 720 && width == 960) return 1280;
    if (height == 1080 && (width == 1280 || width == 1440)) return 1920;
    return width;
  }
  return width;
}

unsigned CPEQuorvel::SourceBitDepth() {
  return m_showsVideo() ? m_srcBitDepth : 0;
}
unsigned CPEQuorvel::SourceRate() {
  return m_showsVideo() ? m_video.rate : 30000;
}
unsigned CPEQuorvel::SourceScale() {
  return m_showsVideo() ? m_video.scale : 1001;
}
unsigned CPEQuorvel::SourceFourCC() {
  return m_showsVideo() ? m_srcFourCC : 0;
}
unsigned CPEQuorvel::SourceVideoChannels() {
  return m_showsVideo() ? 1 : 0;
}
// Reduces the scan bits to 512 for progressive, 256 for interlaced and 0 for anything else.
unsigned CPEQuorvel::SourceFrameType() {
  const uint32_t scan = m_video.frameType & QEL_FRAME_SCAN_MASK;
  return scan == QEL_FRAME_PROGRESSIVE ? 512 : scan == QEL_FRAME_INTERLACED ? 256 : 0;
}
unsigned CPEQuorvel::SourceVideoFrameType() {
  return SourceFrameType();
}
unsigned CPEQuorvel::SourceAudioFourCC() {
  return m_audioMask ? m_srcAudioFourCC : 0;
}
// Two separate counts: the result is the source's channels, while count, which may be null,
// receives the output's.
unsigned CPEQuorvel::SourceAudioChannels(long* count) {
  if (count) *count = static_cast<long>(m_outAudioChannels);
  return m_srcAudioChannels;
}
unsigned CPEQuorvel::SourceAudioFrequency() {
  return m_srcAudioFreq;
}
unsigned CPEQuorvel::SourceAudioBitsPerSample() {
  return m_srcAudioBits;
}

// Shares request 743 with SourceVideoBitRate: position 1 selects audio and 0 video. The answer
// comes back in position, replacing the selector.
int CPEQuorvel::SourceAudioBitRate() {
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = ctGetValue;
  rec.cmdalt = 743;
  rec.position = 1;
  if (m_toMedia(&rec) < 0) return -1;
  return static_cast<int>(rec.position);
}

int CPEQuorvel::SourceVideoBitRate() {
  if (!m_media) return -1;
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = ctGetValue;
  rec.cmdalt = 743;
  rec.position = 0;
  if (m_toMedia(&rec) < 0 || rec.start == 0xFFFFFFFFu) return -1;
  // The video answer is 64 bits wide, with its high half in start: start 1 and position 0 mean
  // 4294967296. All ones in start was ruled out above as no answer.
  return bitRateOf((uint64_t(rec.start) << 32) | rec.position);
}

// Negative ids report the player's own state; the others are looked up in the open file. The text
// lives in m_text or m_metaCmd, so the caller must not free it and should copy it before the next
// metadata call.
char* CPEQuorvel::SourceMetaDataString(unsigned id) {
  const int sid = static_cast<int>(id);
  const auto number = [this](long long v) {
    snprintf(m_text, sizeof(m_text), "%lld", v);
    return m_text;
  };
  if (sid < 0) {
    switch (sid) {
      case -27:
        // Adds the buffers queued in the hardware to the local queue; SourceMetaDataDWORD counts
        // only the local queue for the same id.
        return number(static_cast<long long>(d_ListCount(m_playQ)) + (m_hw ? avBufsInPlayQ(&m_hw, m_videoMask, 1) : 0));
      case -26:
        return number(d_ListCount(m_cacheQ));
      case -25:
        snprintf(m_text, sizeof(m_text), "Load=%dms (min=%d,max=%d)", int(m_loadAvgMs), int(m_loadMinMs),
                 int(m_loadMaxMs));
        return m_text;
      case -24:
        snprintf(m_text, sizeof(m_text), "Disp=%dms (min=%d,max=%d)", int(m_dispAvgMs), int(m_dispMinMs),
                 int(m_dispMaxMs));
        return m_text;
      case -23:
      case -22:
      case -4:
      case -3:
      case -2:
        return number(0);
      case -21: {
        // Locked because the time-code and data queries refresh m_frameInfo under the same mutex.
        std::lock_guard<std::recursive_mutex> g(m_cmdLock);
        return number(m_frameInfo.frame);
      }
      case -20:
        return number(static_cast<long long>(m_loadPos));
      case -19:
        return number(static_cast<long long>(m_loadMaxMs));
      case -18:
        return number(static_cast<long long>(m_loadMinMs));
      case -17:
        return number(static_cast<long long>(m_loadAvgMs));
      case -16:
        return number(static_cast<long long>(m_dispMaxMs));
      case -15:
        return number(static_cast<long long>(m_dispMinMs));
      case -14:
        return number(static_cast<long long>(m_dispAvgMs));
      case -13: {
        if (m_convertVideo == 0) {
          snprintf(m_text, sizeof(m_text), "%s", "RGBA Standard");
          return m_text;
        }
        static const uint32_t kRealtime[] = {0x30323449, 0x32315659, 0x32323450, 0x32567579, 0x32595559,
                                             0x32767579, 0x55595659, 0x564E5559, 0x564E5955, 0x56555949,
                                             0x59565955, 0x76323130, 0x76757963, 0x79755632};
        const uint32_t f = m_hwFourCC;
        for (uint32_t known : kRealtime) {
          if (known != f) continue;
          // Prints the code's four characters twice, high byte first and then, in parentheses, low
          // byte first.
          snprintf(m_text, sizeof(m_text), "Realtime [%c%c%c%c(%c%c%c%c)]", char(f >> 24), char(f >> 16),
                   char(f >> 8), char(f), char(f), char(f >> 8), char(f >> 16), char(f >> 24));
          return m_text;
        }
        snprintf(m_text, sizeof(m_text), "%s", "Realtime-Unknown");
        return m_text;
      }
      case -12:
        snprintf(m_text, sizeof(m_text), "%s", "HwBoard");
        return m_text;
      case -8:
        return number(TargetHeight());
      case -7:
        return number(TargetWidth());
      case -6:
        return number(TargetLeft());
      case -5:
        return number(TargetTop());
      case -1:
        return CPreviewEngine::SourceMetaDataString(id);  // the frame rate, zero scale guarded
      default:
        return nullptr;
    }
  }
  if (!MetaDataIDIsString(id) || !m_media) return nullptr;
  initMediaCmd(&m_metaCmd);
  m_metaCmd.command = ctGetValue;
  m_metaCmd.cmdalt = 150;
  m_metaCmd.position = id;
  if (mfSetMode(&m_media, &m_metaCmd) == -1) return nullptr;
  // Ends the text inside the record even if the reply filled the whole data area.
  m_metaCmd.data[sizeof(m_metaCmd.data) - 1] = 0;
  return reinterpret_cast<char*>(m_metaCmd.data);
}

// The numeric twin of SourceMetaDataString. 0xFFFFFFFF stands for an unknown id, missing media or
// a failed request, and also for ids that exist only as text, such as -25 and -24.
unsigned CPEQuorvel::SourceMetaDataDWORD(unsigned id) {
  const int sid = static_cast<int>(id);
  if (sid < 0) {
    switch (sid) {
      case -27:
        return d_ListCount(m_playQ);
      case -26:
        return d_ListCount(m_cacheQ);
      case -23:
      case -22:
      case -12:
      case -4:
      case -3:
      case -2:
        return 0;
      case -21: {
        std::lock_guard<std::recursive_mutex> g(m_cmdLock);
        return m_frameInfo.frame;
      }
      case -20:
        return static_cast<uint32_t>(m_loadPos);
      case -19:
        return static_cast<uint32_t>(m_loadMaxMs);
      case -18:
        return static_cast<uint32_t>(m_loadMinMs);
      case -17:
        return static_cast<uint32_t>(m_loadAvgMs);
      case -16:
        return static_cast<uint32_t>(m_dispMaxMs);
      case -15:
        return static_cast<uint32_t>(m_dispMinMs);
      case -14:
        return static_cast<uint32_t>(m_dispAvgMs);
      case -13:
        return m_convertVideo;
      case -8:
        return static_cast<uint32_t>(TargetHeight());
      case -7:
        return static_cast<uint32_t>(TargetWidth());
      case -6:
        return static_cast<uint32_t>(TargetLeft());
      case -5:
        return static_cast<uint32_t>(TargetTop());
      default:
        return 0xFFFFFFFFu;
    }
  }
  if (!MetaDataIDIsDWORD(id) || !m_media) return 0xFFFFFFFFu;
  // The same record backs the strings returned by SourceMetaDataString, so this call wipes a file
  // string still held by a caller.
  initMediaCmd(&m_metaCmd);
  m_metaCmd.command = ctGetValue;
  m_metaCmd.cmdalt = 150;
  m_metaCmd.position = id;
  if (mfSetMode(&m_media, &m_metaCmd) == -1) return 0xFFFFFFFFu;
  // Numeric values come back in start, whereas string values come back in the data area.
  return m_metaCmd.start;
}

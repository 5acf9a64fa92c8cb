// CPEQuorvel: transport, play and read modes, the value-command router and the state
// queries.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "errlog.h"
#include "errlogvalue.h"
#include "pequorvel.h"
#include "qelutil.h"
#include "qelutil_signal.h"
#include "syncwait.h"
#include "syshelp.h"

namespace {

constexpr int32_t kNormalSpeed = 0xFFF0;  // 1.0 in command records
constexpr int32_t kFastSpeed = 90 * kNormalSpeed;

// Scales a speed factor to the command record's fixed-point word, cut toward zero: 2.0 gives
// 131040. The limits are tested before the cast because converting an out-of-range double to
// int32_t is undefined; factors from about 32776 up saturate.
int32_t speedWord(double speed) {
  const double v = speed * kNormalSpeed;
  if (v >= 2147483647.0) return 0x7FFFFFFE;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The rate arrives as an integer quotient, so 60000/1001 is seen as 59.
bool isDoubleFps(uint32_t fps) {
  return fps == 48 || fps == 50 || fps == 59 || fps == 60;
}

bool isFieldType(int type) {
  return type == 16 || type == 32 || type == 64;
}

// The time-code type of a whole frame rate; 0 when the rate has none.
int typeOfRate(double f) {
  // Tests run from the highest rate down, so the first four need only a lower bound. 29.97 falls
  // through to 4 and 23.976 to 128, while 15 or 24.5 gives 0.
  if (f >= 60) return 64;
  if (f >= 59) return 32;
  if (f >= 50) return 16;
  if (f >= 30) return 2;
  if (f == 25) return 8;
  if (f == 24) return 1;
  if (f >= 23 && f < 24) return 128;
  if (f > 25 && f < 30) return 4;
  return 0;
}

}  // namespace

// Answers -1 without a media handle, so callers need not test m_media first.
long CPEQuorvel::m_toMedia(MEDIACMD* record) {
  return m_media ? mfSetMode(&m_media, record) : -1;
}

// Asks the channel's video side, or its audio side when there is no video or the play mode turns
// it off. Without a channel, or when the query fails, the frame kept in m_frameInfo stands in.
uint32_t CPEQuorvel::m_timingFrame() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (!m_hw) return m_frameInfo.frame;
  const bool video = m_videoMask != 0 && !(m_playMode & kPlayModeVideoOff);
  const long frame = avFrame(m_hw, video ? m_videoMask : m_audioMask, video ? 1 : 0, &m_frameInfo, nullptr);
  return frame < 0 ? m_frameInfo.frame : static_cast<uint32_t>(frame);
}

// True when callers number pairs of frames instead of single ones. A zero scale counts as rate 0
// and answers false.
bool CPEQuorvel::m_doubleRate() {
  const uint32_t fps = m_video.scale ? m_video.rate / m_video.scale : 0;
  return isDoubleFps(fps) && !isFieldType(GetCurTcType(4));
}

// Turns a caller's position or step into engine frames. With m_oddRate callers count in 10 ms
// units, so 50 at 100 ms a frame is frame 5; at a double rate 100 becomes 200. Negative steps keep
// their sign.
int64_t CPEQuorvel::m_callerToFrames(int64_t n) {
  if (m_oddRate && m_frameMs > 0) n = static_cast<int64_t>(double(n) / m_frameMs * 10.0);
  if (m_doubleRate()) n *= 2;
  return n;
}

// Answers 0 for a supported mode: low digit 0, 1, 2 or 4, and top byte 0x00, 0x01 or 0x10. So
// 0x02000001 gives -1.
int CPEQuorvel::GetPlayModeSupported(unsigned mode) {
  const uint32_t low = mode & 0xF;
  if (low > 4 || low == 3) return -1;
  if (mode > 0xFFFFFF && !(mode >= 0x1000000u && mode <= 0x1FFFFFFu) && !(mode >= 0x10000000u && mode <= 0x10FFFFFFu))
    return -1;
  return 0;
}

int CPEQuorvel::GetPlayMode() {
  return static_cast<int>(m_playMode);
}

// Low digit and top byte are taken separately; a part with an unlisted value is ignored and the
// answer is still 0. Bit 0x100 changes only together with a low digit of 1, 2 or 4.
int CPEQuorvel::SetPlayMode(unsigned mode) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  const uint32_t low = mode & 0xF;
  if (low == 1 || low == 2 || low == 4) {
    // If bit 0x100 is set before or after the call, both queues are emptied while the old mode
    // still applies; m_playMode changes only afterwards.
    if ((m_playMode & 0x100u) || (mode & 0x100u)) {
      Pause();
      ymOSSleep(50);
      freePlayQ();
      freeCacheQ();
    }
    m_playMode = (m_playMode & ~0xFu) | low;
    if (mode & 0x100u)
      m_playMode |= 0x100u;
    else
      m_playMode &= ~0x100u;
  }
  const uint32_t top = mode >> 24;
  if (top == 0x00 || top == 0x01 || top == 0x10) m_playMode = (m_playMode & 0x00FFFFFFu) | (mode & 0xFF000000u);
  return 0;
}

int CPEQuorvel::SetReadMode(unsigned mode) {
  m_readMode = mode == 0 ? 0 : 0xFFFFFFFFu;
  return 0;
}

// Turns the current frame of a paused engine into a seek, which makes the load thread show it
// again.
int CPEQuorvel::Refresh() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  if (m_hwState != 1) return 0;
  uint32_t frame = m_timingFrame();
  if (frame >= m_frameCount) frame = m_loadPos < m_frameCount ? static_cast<uint32_t>(m_loadPos) : 0;
  m_seekFrame = frame;
  return 0;
}

int CPEQuorvel::Play() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  // Frames queued for reverse play are in the wrong order for forward play.
  if (m_speed < 0) flushAllQueues();
  m_speed = 1;
  // A seek the load thread has not taken yet is where play starts (it is never lost); at
  // the end play starts again from the beginning.
  const int64_t pending = m_seekFrame;
  // With 100 frames, position 98 plays on and 99 starts again at 0.
  if ((pending != -1 ? double(pending) : m_loadPos.load()) + 1 >= double(m_frameCount)) m_seekFrame = 0;
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPlay;
  m_cmd.flags = (m_playMode & 2u) ? 0x400010u : 0x10u;
  m_cmd.speed = kNormalSpeed;
  m_toMedia(&m_cmd);
  m_hwState = 2;  // a Pause right after this one must not take the engine for paused
  return m_hw ? static_cast<int>(m_sendCmd()) : -1;
}

int CPEQuorvel::PlayAtSpeed(double speed) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  // Frames queued forward must go before reverse play. When a bounce turns at the end, the load
  // thread makes m_speed negative before calling, so this branch is skipped and its new m_loadPos
  // survives.
  if (speed < 0 && m_speed >= 0) {
    Pause();
    ymOSSleep(50);
  }
  // Must follow Pause, which resets m_speed to 1.
  m_speed = speed;
  // The load thread reads nothing at or past the end, so reverse play starts on the last frame:
  // with 100 frames, 100 becomes 99.
  if (speed < 0 && m_loadPos >= double(m_frameCount)) m_loadPos = double(m_frameCount) - 1;
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPlay;
  m_cmd.flags = 0x10;
  m_cmd.speed = speedWord(speed);
  m_hwState = 2;
  return m_hw ? static_cast<int>(m_sendCmd()) : -1;
}

int CPEQuorvel::PlayFromTo(unsigned from, unsigned to, unsigned, double speed) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPlay;
  m_cmd.position = 0xFFFFFFFFu;
  m_cmd.start = from;
  m_cmd.end = to;
  m_cmd.flags = 0x510;
  m_cmd.speed = speed > 0 ? speedWord(speed) : kNormalSpeed;
  // The end is exclusive for the load thread: playing 10 to 20 at normal speed, it stops reading
  // after 19. 0xFFFFFFFF means no end, kept as -1.
  m_playTo = to == 0xFFFFFFFFu ? -1.0 : double(to);
  m_seekFrame = from;
  m_hwState = 2;
  return m_hw ? static_cast<int>(m_sendCmd()) : 0;
}

int CPEQuorvel::FastForward() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  // The load thread adds m_speed to its position after each read, so it steps ten frames at a
  // time; the channel is given kFastSpeed.
  m_speed = 10.0;
  m_playTo = -1;
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPlay;
  m_cmd.flags = 0x10;
  m_cmd.speed = kFastSpeed;
  m_hwState = 2;
  return m_hw ? static_cast<int>(m_sendCmd()) : 0;
}

int CPEQuorvel::FastRewind() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_speed = -10.0;
  m_playTo = -1;
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPlay;
  m_cmd.flags = 0x10;
  m_cmd.speed = -kFastSpeed;
  m_hwState = 2;
  return m_hw ? static_cast<int>(m_sendCmd()) : 0;
}

int CPEQuorvel::Pause() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  // An engine already paused keeps its queues and any pending seek; only the play range's end is
  // dropped.
  if (m_hwState == 1) return 0;
  // Held across the command and the flush, so no frame is queued between them. The flush
  // also drops what the channel holds: the picture stops on the frame on show.
  d_ListLock(m_cacheQ);
  // State 1 stops feedPlayQueue, and draw mode 0 idles the draw thread until the load thread's
  // paused branch sets mode 1.
  m_speed = 1.0;
  m_drawMode = 0;
  m_hwState = 1;
  const uint32_t frame = m_timingFrame();
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPause;
  m_cmd.position = frame;
  const long result = m_hw ? m_sendCmd() : 0;
  // Stands only while a seek is pending; otherwise the flush replaces it with the timing frame.
  m_loadPos = GetCurPosition();
  flushAllQueues();
  d_ListUnLock(m_cacheQ);
  return static_cast<int>(result);
}

int CPEQuorvel::Seek(unsigned frame) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  const int64_t target = m_callerToFrames(frame);
  m_timingFrame();
  m_speed = 1;
  // The channel pauses on the command below: from now on nothing is fed for play, and
  // the flush drops what the channel holds, so the next picture is the one sought.
  m_hwState = 1;
  // Past the end means the last frame: 150 of 100 becomes 99. It is set before the flush, which
  // rewrites m_loadPos when no seek is pending.
  m_seekFrame = target >= int64_t(m_frameCount) ? int64_t(m_frameCount) - 1 : target;
  flushAllQueues();
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPause;
  m_cmd.flags = cmdflagPosAbs;
  m_cmd.position = static_cast<uint32_t>(m_seekFrame.load());
  return m_hw ? static_cast<int>(m_sendCmd()) : 0;
}

int CPEQuorvel::SeekRelative(long delta) {
  return SeekRelative(delta, false);
}

// With fieldStep on interlaced video, one frame takes two steps, and m_fieldStep tells the draw
// thread which field to show. From frame 10 with m_fieldStep 0, steps of +1 give field 2 of frame
// 10, field 1 of 11, then field 2 of 11. Steps of -1 give field 1 of 10, then field 2 of 9.
int CPEQuorvel::SeekRelative(long delta, bool fieldStep) {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  const int64_t step = m_callerToFrames(delta);
  const int64_t cur = m_timingFrame();
  const int64_t target = cur + step;
  if (!fieldStep || (m_video.frameType & QEL_FRAME_SCAN_MASK) != QEL_FRAME_INTERLACED) {
    m_fieldStep = 0;
    // A backward step stops at 0; a forward step past the end leaves m_seekFrame as it was.
    if (target < int64_t(m_frameCount))
      m_seekFrame = target < 0 ? 0 : target;
    else if (step < 0)
      m_seekFrame = 0;
  } else if (step == 0) {
    m_seekFrame = cur;
  } else if (step < 0) {
    const bool second = m_fieldStep == 1;
    m_fieldStep = second ? 2 : 1;
    m_seekFrame = second ? (target < 0 ? 0 : target) : cur;
  } else {
    const bool next = m_fieldStep == 2;
    m_fieldStep = next ? 1 : 2;
    m_seekFrame = next && target < int64_t(m_frameCount) ? target : cur;
  }
  m_hwState = 1;  // as Seek
  flushAllQueues();
  m_speed = 1;
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPause;
  m_cmd.flags = cmdflagPosAbs;
  m_cmd.position = static_cast<uint32_t>(m_seekFrame.load());
  return m_hw ? static_cast<int>(m_sendCmd()) : 0;
}

int CPEQuorvel::SetTrack(unsigned) {
  return 0;
}

int CPEQuorvel::GetCurTrack() {
  return 1;
}

int CPEQuorvel::GetTracks() {
  return 1;
}

int CPEQuorvel::Stop() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  // As Seek(0): the picture goes to the first frame at once.
  m_hwState = 1;
  m_seekFrame = 0;
  m_speed = 1.0;
  flushAllQueues();
  initMediaCmd(&m_cmd);
  m_cmd.command = ctPause;
  m_cmd.flags = cmdflagPosAbs;
  m_cmd.position = 0;
  return m_hw ? static_cast<int>(m_sendCmd()) : 0;
}

// Only pauses: the media and the channel stay as they are.
int CPEQuorvel::Eject() {
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  m_playTo = -1;
  Pause();
  m_speed = 1.0;
  return 0;
}

int CPEQuorvel::GetCurState() {
  if (!m_hw) return -1;
  return static_cast<int>(m_videoMask ? avStatus(m_hw, m_videoMask, 1) : avStatus(m_hw, m_audioMask, 0));
}

double CPEQuorvel::GetCurSpeed() {
  return m_speed;
}

int CPEQuorvel::GetCurPosition() {
  // A pending seek is reported before its picture is shown, so a caller sees its target at once.
  const int64_t seek = m_seekFrame;
  int64_t frame = seek != -1 ? seek : int64_t(m_timingFrame());
  if (m_doubleRate()) frame /= 2;
  return static_cast<int>(frame);
}

unsigned CPEQuorvel::GetDuration() {
  // Counted in 10 ms units: 150 frames of 100 ms give 1500.
  if (m_oddRate) return static_cast<uint32_t>(m_frameCount * m_frameMs / 10);
  return m_doubleRate() ? m_frameCount / 2 : m_frameCount.load();
}

unsigned CPEQuorvel::GetLastFrame() {
  // One frame is taken off before the conversion, so 150 frames of 100 ms give 1490, not 1499.
  if (m_oddRate) return static_cast<uint32_t>((double(m_frameCount) - 1) * m_frameMs / 10);
  return GetDuration() - 1;
}

int CPEQuorvel::GetCurTcType(unsigned kind) {
  const uint32_t rate = m_video.rate, scale = m_video.scale;
  if (kind == 4) return static_cast<int>(vidGetTCType(scale ? double(rate / scale) : 0.0, scale));
  const uint32_t given = kind == 1 ? m_tcTypeLTC : kind == 2 ? m_tcTypeVITC : m_tcType;
  // A listed type that was set explicitly wins; with another value the frame rate decides.
  switch (given) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 32:
    case 64:
    case 128:
    case 132:
      return static_cast<int>(given);
    default:
      break;
  }
  if (rate == 0 || scale == 0) return 64;
  const double f = double(rate) / double(scale);
  if (const int type = typeOfRate(f)) return type;
  if (kind == 1 || kind == 2) {
    // Tries the rate's multiples: 12.5 doubles to 25 and gives 8. A rate such as 5, with no match
    // up to four times, gets 2.
    for (int times = 2; times <= 4; ++times)
      if (const int type = typeOfRate(f * times)) return type;
    return 2;
  }
  // A side effect other methods rely on: from here on durations and seeks use 10 ms units. Kind 4
  // returns earlier, so m_doubleRate does not trigger it.
  m_oddRate = 1;
  return 68;
}

int CPEQuorvel::SetMode(void* record) {
  MEDIACMD* rec = static_cast<MEDIACMD*>(record);
  if (!rec) return -1;
  const uint32_t id = rec->cmdalt;
  // Log values work without a channel; other ids, transport commands included, need one.
  if (!ErrLogIsValue(id)) {
    if (!m_hw) return -1;
    if (id == 60005) return static_cast<int>(avSetMode(&m_hw, rec));
  }
  switch (rec->command) {
    case ctStop:
      Stop();
      return static_cast<int>(m_toMedia(rec));
    case ctPause:
      // Field step is tested before relative and absolute positions. The unsigned position is read
      // as signed, so 0xFFFFFFFF steps back by one.
      if (rec->flags & 0x8000000u) return SeekRelative(static_cast<int32_t>(rec->position), true);
      if (rec->flags & cmdflagPosRel) return SeekRelative(static_cast<int32_t>(rec->position), false);
      if (rec->flags & cmdflagPosAbs) return Seek(rec->position);
      return Pause();
    case ctPlay:
      if (rec->flags & cmdflagSpeed) {
        // With state 2 set first, the Pause inside a turn to reverse does not return early, so its
        // flush takes place.
        m_hwState = 2;
        return PlayAtSpeed(rec->speed / double(kNormalSpeed));
      }
      if ((rec->flags & 0x100u) && (rec->flags & 0x400u)) return PlayFromTo(rec->position, 0xFFFFFFFFu, rec->flags, 1.0);
      m_hwState = 2;
      return PlayAtSpeed(1.0);
    case 3:
    case 4:
    case 5:
      return Eject();
    case 7: {
      char name[1024];
      struct stat st;
      // An existing file's name is only stored, for command 12 to report; otherwise the record
      // goes to the media.
      if (mediaCmdGetString(rec, 85, name, sizeof(name)) > 0 && stat(name, &st) == 0) {
        delete[] m_fileName;
        const size_t len = strlen(name);
        m_fileName = new char[len + 2];
        memcpy(m_fileName, name, len + 1);
        m_fileName[len + 1] = '\0';
        return 0;
      }
      return static_cast<int>(m_toMedia(rec));
    }
    case 12: {
      // The channel fills the record first, so the engine's range, clip id and file name overwrite
      // its answers.
      avSetMode(&m_hw, rec);
      rec->start = 0;
      rec->end = m_frameCount;
      rec->flags |= cmdflagEndAbs;
      mediaCmdSetClipId(rec, "ym-prev");
      if (m_fileName) {
        // Cut to the record's own size, always terminated.
        const uint32_t size = mediaCmdSize(rec);
        // A record of 100 bytes has room for 14 characters and the terminator.
        if (size > 86) {
          const size_t room = size - 85;
          const size_t len = strnlen(m_fileName, room - 1);
          char* at = reinterpret_cast<char*>(rec) + 85;
          memcpy(at, m_fileName, len);
          at[len] = '\0';
        }
      }
      rec->flags |= cmdflagStrings;
      return static_cast<int>(m_toMedia(rec));
    }
    case ctGetValue:
    case ctSetValue:
    case ctValueSupported:
      return static_cast<int>(m_valueCommand(rec));
    case 17:
    case 18:
    case 19:
      return static_cast<int>(avSetMode(&m_hw, rec));
    default:
      return static_cast<int>(m_toMedia(rec));
  }
}

long CPEQuorvel::m_valueCommand(MEDIACMD* rec) {
  const uint32_t id = rec->cmdalt;
  const bool set = rec->command == ctSetValue;
  const auto toChannel = [&] { return avSetMode(&m_hw, rec); };
  // Puts the value in both position and start before the media sees the record; the media's result
  // is returned.
  const auto answer = [&](uint32_t value) {
    rec->position = rec->start = value;
    rec->flags |= 0x500u;
    return m_toMedia(rec);
  };
  if ((id >= 1 && id <= 7) || (id >= 15 && id <= 25) || (id >= 700 && id <= 739) || id == 20000 ||
      (id >= 60000 && id <= 60004) || (id >= 64000 && id <= 64003) || id == 64010 || id == 64012)
    return toChannel();
  if ((id >= 90 && id <= 96) || (id >= 151 && id <= 157) || id == 65540 || (id >= 100000 && id <= 100003))
    return m_toMedia(rec);
  if (ErrLogIsValue(id)) return ErrLogValue(rec, set);
  switch (id) {
    case 8:
      return answer(m_tcType);
    case 9:
    case 11:
    case 12:
      return answer(0);
    case 10:
    case 13:
    case 14:
      return answer(m_frameCount);
    case 150: {
      if (set) {
        // Setting stays in the engine; getting asks the media and keeps its answer. The load
        // thread's own query 150 bypasses this method and leaves m_aspectCode alone.
        m_aspectCode = rec->start;
        return 0;
      }
      if (!m_media) return -1;
      const long result = m_toMedia(rec);
      m_aspectCode = rec->start;
      return result;
    }
    case 228:
      if (rec->command == ctGetValue) {
        const int32_t pair = m_audioPair;
        rec->position = pair < 0 ? 0 : static_cast<uint32_t>(pair);
        return rec->position;
      }
      // Pairs count from 0, and -1 means none selected. With 8 source channels 1 to 3 are
      // accepted, while 4 would start at channel 8 and gives -1.
      m_audioPair = rec->position >= 1 && rec->position <= 8 && 2 * rec->position < m_srcAudioChannels
                        ? static_cast<int32_t>(rec->position)
                        : -1;
      return rec->position;
    case 918: {
      if (!m_media) return -1;
      m_toMedia(rec);
      if (rec->position == 1) {
        QELVIDEO video = {};
        QELAUDIO audio = {};
        mfGetFileInfo(&m_media, 0xFFFFFFFFu, nullptr, &video, &audio, nullptr);
        // The engine restarts only if the picture or sound format really differs.
        if (memcmp(&video.bmi, &m_video.bmi, sizeof(video.bmi)) != 0 ||
            memcmp(&audio.wfx, &m_audio.wfx, sizeof(audio.wfx)) != 0) {
          m_stopThreads();  // they read the masks; ResetHwBoard starts them again
          mfSetSysInfo(&m_media, 0xFFFFFFFFu, nullptr, &video, &audio, nullptr);
          // One mask bit per channel: 2 channels give 3. The cap at 31 keeps the shift below the
          // width of the type.
          const uint32_t channels = audio.wfx.nChannels > 31 ? 31 : audio.wfx.nChannels;
          m_audioMask = (1u << channels) - 1;
          ResetHwBoard();
          Play();
        }
      }
      return rec->position;
    }
    case 20001:
      rec->position = 0x20000000u;
      return 0x20000000;
    case 20002:
      rec->flags |= cmdflagPosAbs;
      rec->position = GetCpuUsage();
      return rec->position;
    case 65543:
      return vsyncGetCurMs();
    default:
      // Ids not handled above go to the channel and then the media, whose result counts.
      toChannel();
      return m_toMedia(rec);
  }
}

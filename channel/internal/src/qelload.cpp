// Frame loading on the worker: frames of the current media file go into the hardware
// layer's play queues for play, shuttle, pause and seek.
#include <string.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "audioproc.h"
#include "framepool.h"
#include "frameclock.h"
#include "pixconv.h"
#include "qelcmc.h"
#include "qelint.h"
#include "qelutil_signal.h"
#include "syncwait.h"
#include "timecode.h"

namespace {

constexpr int32_t kNormal = MEDIACMD_SPEED_NORMAL;
constexpr int64_t kPending = MF_PENDING;
constexpr uint32_t kFourcc2vuy = MF_FOURCC('2', 'v', 'u', 'y');
// Larger pictures are shown without the field move of slow play.
constexpr uint64_t kFieldMoveMaxBytes = 829440;

void trace(int line, const char* reason) {
  if (gdwInstrumentInt == 1) ErrOut("\n%s(%d) : %s", "qelload2", line, reason);
}

bool paused(const MEDIACMD& s) {
  return s.command == ctPause;
}
// A seek is a command of whatever kind that carries an absolute position. Such frames are put with
// speed 0 and tried again on failure, like paused ones.
bool pausedOrSeeking(const MEDIACMD& s) {
  return s.command == ctPause || (s.flags & cmdflagPosAbs);
}

// A second buffer showing the same frame (capacity checked by the caller).
void copyFrame(DFRAME* to, const DFRAME* from) {
  // The count and the flags are not carried over, so the caller must set dwCount on the copy
  // before queuing it.
  memcpy(to->info, from->info, sizeof(to->info));
  memcpy(to->pData, from->pData, from->qwBytes);
  to->qwBytes = from->qwBytes;
  to->llTime = from->llTime;
  to->lSpeed = from->lSpeed;
}

}  // namespace

// An explicit speed wins over the command: a play command with the speed flag and speed 0 stands
// still. Without the flag, play and record run at normal speed and everything else at 0.
int32_t CMediaChannel::stateSpeedOf(const MEDIACMD& s) {
  if (s.flags & cmdflagSpeed) return s.speed;
  return (s.command == ctPlay || s.command == ctRecord) ? kNormal : 0;
}

// The pause between attempts is halved while commands wait, so that retries do not hold up a new
// command for long.
uint32_t CMediaChannel::m_shortWait() {
  return m_commandsWaiting() ? 5 : 10;
}

uint32_t CMediaChannel::m_halfFrameWait() {
  // At 25 frames a second a frame lasts 40 ms and the wait is 20 ms, or 5 ms with a command
  // waiting. Frames of 11 ms or less need no shortcut, since half of them is about 5 ms already.
  const double frameMs = vidMsPerFrame(m_signalFormat);
  if (frameMs > 11 && m_commandsWaiting()) return 5;
  return static_cast<uint32_t>(frameMs / 2);
}

// Moves the time stamp of the next frame on by one clock step per displayed frame: a play count of
// 3 makes three steps, a count of 0 leaves the clock alone. The remainder is stored back with the
// position, so that fractions of a step carry over instead of adding up to drift.
void CMediaChannel::m_advanceClock(uint32_t playCounts) {
  CFrameClock c;
  c.m_position = m_nextFrameMs;
  c.m_remainder = m_frameRemainder;
  c.m_denominator = m_frameDenominator;
  c.m_numerator = m_frameNumerator;
  c.m_step = m_lastStep;
  for (uint32_t i = 0; i < playCounts; ++i) c.Step();
  m_nextFrameMs = c.m_position;
  m_frameRemainder = c.m_remainder;
  m_lastStep = c.m_step;
}

MFOVERLAPPED* CMediaChannel::m_nextOverlap() {
  // The records form a ring. One is handed out again, and zeroed, after kBufferSlots further
  // calls, so the read that uses it must be finished by then.
  MFOVERLAPPED* o = &m_overlaps[m_overlapNext++ % kBufferSlots];
  memset(o, 0, sizeof(*o));
  return o;
}

// Reads one frame and returns its final status, 0 for success and never MF_PENDING: an overlapped
// read is waited for here. The caller may therefore queue or free the buffer at once.
// m_qelThreadLoadFrames does not use this for video, because it wants several reads under way
// together.
int64_t CMediaChannel::m_readInto(uint32_t frame, uint32_t channels, uint32_t video, DFRAME* buf,
                                  bool overlapped) {
  if (!overlapped) return mfReadFrameUnc(&m_hCurrentFile, frame, 1, channels, video, buf, nullptr, 0);
  MFOVERLAPPED* o = m_nextOverlap();
  int64_t r = mfReadFrameUnc(&m_hCurrentFile, frame, 1, channels, video, buf, o, 0);
  if (r != kPending) return r;
  // Looked at every 0.1 ms for at most 100 ms: a read served from memory is not kept
  // waiting a whole 2 ms step.
  for (int poll = 0; poll < 1000; ++poll) {
    if (mfGetOverlappedResult(&m_hCurrentFile, o, nullptr, 0) == 1) return o->status;
    usleep(100);
  }
  // Never queue a buffer the file still writes into.
  mfGetOverlappedResult(&m_hCurrentFile, o, nullptr, 1);
  return o->status;
}

// Compares the frame number stored at the start of the buffer's info with the position asked for.
// A difference means the file delivered another frame; a looping transport then moves its counter
// to the start when running forward, or to a given end when paused or running backward. The
// wrapped flag survives only if the numbers agree and the transport does not loop.
void CMediaChannel::m_wrapRule(CQELTransTC2* counter, DFRAME* buf, const MEDIACMD& s) {
  uint32_t number = *reinterpret_cast<const uint32_t*>(buf->info);
  int64_t pos = counter->GetTC();
  // Above about 30 frames a second the stored number is compared at half the counter's rate: at 60
  // a frame lasts 16.7 ms, below the 33.2 ms limit, and position 120 is checked against number 60.
  if (vidMsPerFrame(m_signalFormat) < 1000.0 / 30.1) pos /= 2;
  const bool loop = (s.flags & cmdflagLoop) != 0;
  if (number != static_cast<uint32_t>(pos)) {
    const int32_t speed = stateSpeedOf(s);
    if (loop && speed > 0) {
      // Without an absolute start the loop begins at frame 0.
      counter->SetTC((s.flags & cmdflagStartAbs) ? static_cast<int32_t>(s.start) : 0);
    } else if (loop && (paused(s) || speed < 0) && (s.flags & cmdflagEndAbs)) {
      counter->SetTC(static_cast<int32_t>(s.end));
    }
    buf->bFlags &= ~DFRAME_FLAG_WRAPPED;
  } else if (loop) {
    buf->bFlags &= ~DFRAME_FLAG_WRAPPED;
  }
}

bool CMediaChannel::IsLoopFile(const char* path) {
  // Only the last extension counts, in either case: "a.LOOP" loops, "a.loop.mov" does not. A null
  // path gives false.
  const char* dot = path ? strrchr(path, '.') : nullptr;
  return dot && strcasecmp(dot, ".loop") == 0;
}

bool CMediaChannel::m_fileLoops(const MEDIACMD& state) {
  if (!(state.flags & cmdflagStrings)) return false;
  char file[CQELSettings::kTextRoom];
  mediaCmdGetString(&state, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  return IsLoopFile(file);
}

// Gives a buffer back to the hardware layer or, if that refuses, to the frame memory; the warning
// appears only when both fail and a text was passed. The pointer is null afterwards in every case,
// so a second call does nothing.
void CMediaChannel::m_freePlay(uint32_t channels, uint32_t video, DFRAME** frame, const char* failText) {
  if (!*frame) return;
  if (avFreeFrame(&m_hHardware, channels, video, frame) != 0 && DFrameMem(DFRAME_RELEASE, 0, 0, frame) != 0 &&
      failText)
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad): %s\n\r", failText);
  *frame = nullptr;
}

// Sleeps after each failed attempt, the last one included: three tries with a 10 ms wait take at
// least 30 ms. On failure the frame is still the caller's to free, and the result is that of the
// last attempt.
int CMediaChannel::m_putRetry(uint32_t channels, uint32_t video, DFRAME** frame, int32_t speed, int tries,
                              uint32_t waitMs) {
  int r = -1;
  for (int i = 0; i < tries; ++i) {
    r = m_putPlay(channels, video, frame, speed);
    if (r == 0) return 0;
    m_sleepMs(waitMs);
  }
  return r;
}

// Loads the frame at the counter's position for one video channel bit, without moving the counter.
// Results: 0 handled, 1 nothing to show (already dealt with, no such frame, or a failed read), 2
// no room, 3 the hardware did not take it, 4 no channel, -1 no file or no buffer.
int CMediaChannel::m_qelThreadLoadNextFrameVideo(CQELTransTC2* counter, uint32_t channel, FRAME_INFO* info) {
  if (!m_hCurrentFile) return -1;
  const int32_t pos = counter->GetTC();
  if (!channel) {
    m_singleFrame = pos;
    m_singleFrameReload = false;
    return 4;
  }
  // A position that was remembered without the reload mark is not tried again on the same channel.
  // This keeps a missing or unreadable frame from being read over and over while the counter
  // stands on it.
  if (!m_singleFrameReload && m_singleFrame == pos && m_singleFrameChannel == static_cast<int32_t>(channel))
    return 1;
  MEDIACMD s = currentState();
  const int32_t speed = stateSpeedOf(s);
  // Pass true after a good read, so the frame may be loaded again at the same position, and false
  // after a failure, so it is skipped until the position or channel changes.
  auto remember = [&](bool pending) {
    m_singleFrame = pos;
    m_singleFrameChannel = static_cast<int32_t>(channel);
    m_singleFrameReload = pending;
  };

  int64_t size = 0;
  try {
    // With a null buffer the call only reports the frame's size.
    size = mfReadFrameUnc(&m_hCurrentFile, static_cast<uint32_t>(pos), 1, channel, 1, nullptr, nullptr, 0);
  } catch (...) {
    ErrFmtOut(ERRLEVEL_STATUS, "STATUS(vILoad): %s\n\r", "Exception reading frame size");
    size = 0;
  }
  m_lastFrameSize = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (size <= 0) {
    const uint32_t upos = static_cast<uint32_t>(pos);
    // No frame here although the end lies further on: the end is pulled back to this position.
    // With an absolute end of 500 and nothing at 300 it becomes 300. The state is a local copy, so
    // it must be handed back through m_pSyncWait to take effect.
    if (pos == 0 || (s.flags & cmdflagEndAbs)) {
      if (s.end > upos) {
        s.end = upos;
        if (m_pSyncWait) m_pSyncWait->SetCurrentState(s);
      }
    } else if (upos == m_lastFrameLoaded + 1) {
      // The file ended here.
      s.end = upos;
      s.flags |= cmdflagEndAbs;
      if (m_pSyncWait) m_pSyncWait->SetCurrentState(s);
    }
    remember(false);
    return 1;
  }

  // Asks for more than the one frame, so the pool is never drained to its last buffer: a frame of
  // 1,000,000 bytes needs 2,000,000 free when paused and 3,000,000 otherwise. Off normal speed,
  // room for stretched audio is added; audSlowmoS16 with null buffers only computes a length.
  uint64_t need = static_cast<uint64_t>(size) * (paused(s) ? 2 : 3);
  if (speed != kNormal) need += 2 * static_cast<uint64_t>(audSlowmoS16(nullptr, nullptr, 2048, speed));
  if (avGetMemAvail(&m_hHardware, channel, 1) < static_cast<int64_t>(need)) return 2;

  DFRAME* buf = nullptr;
  if (avGetPlayFrame(&m_hHardware, channel, 1, &buf, static_cast<uint64_t>(size)) != 0 || !buf)
    return buf ? 2 : -1;
  int64_t r = m_readInto(static_cast<uint32_t>(pos), channel, 1, buf, m_overlapped);
  // A read that reports success but delivers no bytes gets one second chance.
  if (r == 0 && buf->qwBytes == 0) r = m_readInto(static_cast<uint32_t>(pos), channel, 1, buf, m_overlapped);
  if (info) memcpy(info, buf->info, sizeof(FRAME_INFO));
  if (r != 0) {
    m_freePlay(channel, 1, &buf, "Error reading and freeing frame");
    remember(false);
    return 1;
  }
  remember(true);

  if (paused(s)) m_storedPlayCount = 1;
  m_wrapRule(counter, buf, s);

  int32_t playCount = paused(s) ? 1 : counter->PlayCount();
  int32_t stamped = speed;
  // The state asks for motion but the counter stands: the frame is stamped as a still, with count
  // and speed 0.
  if (speed != 0 && counter->Speed() == 0) playCount = stamped = 0;
  buf->dwCount = static_cast<uint32_t>(playCount);
  // Only the low 32 bits of the clock go into the stamp, so stamps start again from 0 after 2^32
  // ms, about 49.7 days.
  buf->llTime = static_cast<int64_t>(m_nextFrameMs & 0xFFFFFFFFu);
  buf->lSpeed = stamped;

  if (m_inlayEnable) {
    // DoInlayAndSendVideoFrame queues or releases the buffer itself, so it must not be freed here.
    DoInlayAndSendVideoFrame(buf, channel, speed == kNormal ? 1 : 0);
  } else if (pausedOrSeeking(s)) {
    if (m_putRetry(channel, 1, &buf, 0, 3, m_shortWait()) != 0) {
      m_freePlay(channel, 1, &buf, "Error putting and freeing frame at pause");
      return 3;
    }
  } else if (speed == kNormal) {
    // At normal speed a refused frame is not tried again: it is dropped after half a frame's wait
    // and the caller sees 3.
    if (m_putPlay(channel, 1, &buf, speed) != 0) {
      m_sleepMs(m_halfFrameWait());
      m_freePlay(channel, 1, &buf, "Error putting and freeing frame at play");
      return 3;
    }
  } else {
    const uint32_t frameMs = static_cast<uint32_t>(vidMsPerFrame(m_signalFormat));
    // The wait between attempts covers the time the frame would be shown: a count of 2 at 40 ms a
    // frame gives 80 ms. A waiting command cuts it to 5 ms, and a count of 0 uses half a frame.
    uint32_t wait = playCount == 0 ? m_halfFrameWait() : static_cast<uint32_t>(playCount) * frameMs;
    if (playCount != 0 && frameMs >= 6 && m_commandsWaiting()) wait = 5;
    if (m_putRetry(channel, 1, &buf, playCount, 3, wait) != 0) m_freePlay(channel, 1, &buf, nullptr);
  }
  m_lastFrameSize = 0;
  return 0;
}

void CMediaChannel::m_moveField(DFRAME* f, int32_t speed) {
  const uint64_t width = qelVideoWidth(m_hwInfo);
  const uint64_t height = qelVideoHeight(m_hwInfo);
  const uint64_t line = 2 * width;
  // The channel's size comes from the hardware, the bytes from the file: move only a
  // picture the buffer really holds.
  if (!line || !height || width > INT32_MAX / 4 || height > INT32_MAX || f->qwBytes < line * height) return;
  // A 720 by 576 picture at two bytes a pixel has exactly 829440 bytes and still qualifies; 1920
  // by 1080 has 4147200 and does not.
  const bool small = f->qwBytes <= kFieldMoveMaxBytes && m_slowMotionType == 0;
  uint64_t stride = 0;
  if (speed == -kNormal) {
    // Reverse play at normal speed moves the field even in a large picture, provided the buffer
    // has room for two pictures and a line. Without that room only a small picture is moved, by
    // two lines. A stride left at 0 means no move.
    if (f->qwCapacity >= 2 * f->qwBytes + line)
      stride = line;
    else if (small)
      stride = 2 * line;
  } else if (small) {
    stride = line;
  }
  if (stride)
    ccnvt_change_field_yuv(f->pData, 1, static_cast<int>(width), static_cast<int>(height),
                           static_cast<int>(stride), 0);
}

// Queues a frame for play away from normal speed. Video is repeated by its count, with a field
// move where the picture allows it. Audio is either repeated as it is or resampled to the length
// the speed calls for. The frame pointer may be exchanged for a larger buffer, so the caller must
// go on with *frame and not with an older copy of the pointer. Result 2 means no larger buffer was
// to be had, 3 that the put failed, -1 that there was no frame or no file.
int CMediaChannel::m_PutPlayFrameAtSpeed(uint32_t, uint32_t channels, uint32_t video, DFRAME** frame,
                                         int32_t playCount) {
  if (!frame || !*frame || !m_hCurrentFile) return -1;
  const MEDIACMD s = currentState();
  const int32_t speed = stateSpeedOf(s);
  DFRAME* f = *frame;
  if (video) {
    const uint32_t fourcc = static_cast<uint32_t>(m_hwInfo.bmi.biCompression);
    if (fourcc == kFourcc2vuy) {
      f->dwCount = static_cast<uint32_t>(playCount);
      m_moveField(f, speed);
    } else if (f->lSpeed == 0 && f->dwCount == 0) {
      if (m_putPlay(channels, 1, frame, 0) != 0) return 3;
      return 0;
    } else {
      f->dwCount = static_cast<uint32_t>(playCount);
    }
    if (m_inlayEnable) return DoInlayAndSendVideoFrame(f, channels, 0) != 0 ? 3 : 0;
    return m_putPlay(channels, 1, frame, speed) != 0 ? 3 : 0;
  }
  const bool slow = (speed >= -16381 && speed <= 16381) ||
                    (!(s.flags & cmdflagSpeed) && s.command != ctPlay && s.command != ctRecord);
  // At these speeds the samples stay as they were read and the count stretches them.
  if (slow) {
    f->dwCount = static_cast<uint32_t>(playCount);
    m_putPlay(channels, 0, frame, speed);
    return 0;
  }
  // Four bytes make one sample of a pair, 16 bits for each of the two channels.
  const uint32_t samples = static_cast<uint32_t>(f->qwBytes / 4);
  const int64_t bytes = audSlowmoS16(nullptr, nullptr, samples, speed);
  // The resampled audio does not fit, so it goes into a new buffer that takes over the info and
  // stamps. The old buffer is freed only after the samples have been read from it.
  if (static_cast<uint64_t>(bytes) > f->qwCapacity) {
    DFRAME* bigger = nullptr;
    if (avGetPlayFrame(&m_hHardware, channels, 0, &bigger, static_cast<uint64_t>(bytes) + 4096) != 0 ||
        !bigger)
      return 2;
    audSlowmoS16(bigger->pData, f->pData, samples, speed);
    bigger->qwBytes = static_cast<uint64_t>(bytes);
    memcpy(bigger->info, f->info, sizeof(bigger->info));
    bigger->llTime = f->llTime;
    bigger->lSpeed = f->lSpeed;
    m_freePlay(channels, 0, frame, nullptr);
    *frame = bigger;
    f = bigger;
  } else {
    audSlowmoS16(f->pData, f->pData, samples, speed);
    f->qwBytes = static_cast<uint64_t>(bytes);
  }
  // The samples already have the length for this speed, so repeating them by the play count would
  // stretch them twice.
  f->dwCount = 1;
  return m_putPlay(channels, 0, frame, speed) != 0 ? 3 : 0;
}

// Loads the audio of one channel pair at the counter's position. Its results match the video
// loader: 0 done, 1 nothing to do, 2 no room, 3 not taken by the hardware, -1 no file; an empty
// pair gives 0. With m_videoInStep set it follows the count and clock that the video load left
// behind, otherwise it moves the counter and the clock itself.
int CMediaChannel::m_qelThreadLoadNextFrameAudio(CQELTransTC2* counter, uint32_t pair, FRAME_INFO* info) {
  if (!m_hCurrentFile) return -1;
  if (!pair) return 0;
  const int32_t pos = counter->GetTC();
  if (!m_audioLastPending && m_audioLastFrame == pos && m_audioLastPair == static_cast<int32_t>(pair))
    return 1;
  const MEDIACMD s = currentState();
  const int32_t speed = stateSpeedOf(s);
  auto remember = [&](bool pending) {
    m_audioLastFrame = pos;
    m_audioLastPair = static_cast<int32_t>(pair);
    m_audioLastPending = pending;
  };

  const int64_t size =
      mfReadFrameUnc(&m_hCurrentFile, static_cast<uint32_t>(pos), 1, pair, 0, nullptr, nullptr, 0);
  if (size <= 0) {
    remember(false);
    return 1;
  }
  // The buffer is sized for the longer of the frame as read and the frame after resampling, so
  // that m_PutPlayFrameAtSpeed can normally work in place.
  const int64_t atSpeed =
      std::max<int64_t>(size, audSlowmoS16(nullptr, nullptr, static_cast<uint32_t>(size / 4), speed));
  if (atSpeed >= avGetMemAvail(&m_hHardware, pair, 0)) return 2;

  DFRAME* buf = nullptr;
  if (avGetPlayFrame(&m_hHardware, pair, 0, &buf, static_cast<uint64_t>(atSpeed)) != 0 || !buf) return 2;
  // A buffer outside the queues must have empty links. Left-over ones are logged and cleared, once
  // before the read and once after it.
  auto checkLinks = [&](const char* text) {
    static const uint8_t empty[sizeof(buf->link)] = {};
    if (memcmp(buf->link, empty, sizeof(empty)) != 0) {
      ErrFmtOut(ERRLEVEL_ERROR, "ERROR(vILoad): %s\n\r", text);
      memset(buf->link, 0, sizeof(buf->link));
    }
  };
  // Other commands, such as stop, read nothing and queue silence further down.
  const bool reads = s.command == ctPause || s.command == ctPlay || s.command == ctLoadFrames;
  if (reads) {
    checkLinks("Frame Audio list error (2)");
    if (m_readInto(static_cast<uint32_t>(pos), pair, 0, buf, m_overlapped) != 0) {
      m_freePlay(pair, 0, &buf, "Error reading and freeing frame");
      remember(false);
      return 1;
    }
    checkLinks("Frame Audio list error (3)");
    if (info) memcpy(buf->info + 4, &info->ltc, 4 * sizeof(uint32_t));
    m_wrapRule(counter, buf, s);
  }
  remember(true);

  int32_t playCount = m_storedPlayCount;
  // Without video in the same step nobody else moves the time on, so audio does. With video this
  // must not happen, or the clock would advance twice for one frame.
  if (!m_videoInStep) {
    playCount = counter->PlayCount();
    ++*counter;
    m_advanceClock(static_cast<uint32_t>(std::max(playCount, 0)));
  }
  const int64_t clock = static_cast<int64_t>(m_nextFrameMs & 0xFFFFFFFFu);
  // A stamp already in the buffer is kept if it is not yet past and at most 25 ms behind the
  // clock, and the clock then follows it. With the clock at 10000, a stamp of 9980 is kept while
  // the current time is no later than that; 9970 is replaced by 10000.
  if (buf->llTime != 0 && buf->llTime >= static_cast<int64_t>(vsyncGetCurMs()) && buf->llTime >= clock - 25) {
    m_nextFrameMs = static_cast<uint64_t>(buf->llTime);
    m_frameRemainder = 0;
  } else {
    buf->llTime = clock;
  }
  buf->lSpeed = speed;

  if (reads && !pausedOrSeeking(s) && speed != kNormal) {
    const uint32_t frameMs = static_cast<uint32_t>(vidMsPerFrame(m_signalFormat));
    uint32_t wait = playCount == 0 ? m_halfFrameWait() : static_cast<uint32_t>(playCount) * frameMs;
    if (playCount != 0 && frameMs >= 6 && m_commandsWaiting()) wait = 5;
    int r = -1;
    // The test on buf ends the attempts once the pointer has been cleared; m_freePlay accepts a
    // null one.
    for (int i = 0; i < 3 && r != 0 && buf; ++i) {
      r = m_PutPlayFrameAtSpeed(0, pair, 0, &buf, playCount);
      if (r != 0) m_sleepMs(wait);
    }
    if (r != 0) m_freePlay(pair, 0, &buf, nullptr);
  } else if (reads && s.command != ctPause && !(s.flags & cmdflagPosAbs)) {
    buf->dwCount = static_cast<uint32_t>(playCount);
    if (playCount > 4) {
      DFRAME* copy = nullptr;
      if (avGetPlayFrame(&m_hHardware, pair, 256, &copy, buf->qwBytes) == 0 && copy &&
          copy->qwCapacity >= buf->qwBytes) {
        copyFrame(copy, buf);
        // A long hold is shared between two buffers, rounded up: a count of 5 or 6 gives 3 each.
        buf->dwCount = copy->dwCount = static_cast<uint32_t>((playCount + 1) / 2);
        if (m_putPlay(pair, 0, &copy, speed) != 0) DFrameMem(DFRAME_RELEASE, 0, 0, &copy);
      } else if (copy) {
        m_freePlay(pair, 0, &copy, nullptr);
      }
    }
    if (m_putPlay(pair, 0, &buf, speed) != 0) {
      m_sleepMs(m_halfFrameWait());
      ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad): %s\n\r", "(play):Unable to PUT audio frame to hardware ");
      m_freePlay(pair, 0, &buf, "(play):Error putting and freeing frame at play");
      return 3;
    }
  } else if (reads) {
    buf->dwCount = static_cast<uint32_t>(playCount);
    if (m_putRetry(pair, 0, &buf, 0, 3, m_shortWait()) != 0) {
      ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad): %s\n\r",
                "(pause/seek):Unable to PUT audio frame to hardware ");
      m_freePlay(pair, 0, &buf, "(pause/seek):Unable to free audio frame after put failure");
      return 3;
    }
  } else {
    // Stop and the like: silence of the frame's length.
    const bool eightBit = m_hwInfo2.wfx.wBitsPerSample == 8;
    // The silence is cut to the buffer's capacity, since the remembered size may be larger than
    // what was allocated here.
    const uint64_t bytes =
        std::min<uint64_t>(m_lastFrameSize ? m_lastFrameSize : static_cast<uint64_t>(size), buf->qwCapacity);
    // Silence is the middle value 0x80 in unsigned 8-bit samples and 0 in 16-bit ones.
    memset(buf->pData, eightBit ? 0x80 : 0, bytes);
    buf->qwBytes = bytes;
    *reinterpret_cast<uint32_t*>(buf->info) = static_cast<uint32_t>(pos);
    buf->dwCount = static_cast<uint32_t>(playCount);
    if (m_putRetry(pair, 0, &buf, 0, 3, m_shortWait()) != 0)
      m_freePlay(pair, 0, &buf, "Error freeing audio buffer");
  }
  m_lastFrameSize = 0;
  return 0;
}

// Loads video or audio for the channels in the mask and returns the first nonzero result. It works
// on a copy, so the caller has to step its own counter.
int CMediaChannel::m_qelThreadLoadNextFrame(CQELTransTC2* counter, uint32_t mask, uint32_t video,
                                            uint32_t count) {
  CQELTransTC2 copy = *counter;
  int first = 0;
  if (video & 1) {
    FRAME_INFO info;
    for (uint32_t n = 0; n < count; ++n) {
      int last = 0;
      for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        last = m_qelThreadLoadNextFrameVideo(&copy, 1u << bit, &info);
        if (last && !first) first = last;
      }
      if (last) {
        ++copy;
        break;
      }
    }
    // The clock moves only after all video channels are done, so they share one time stamp. The
    // count is kept for the audio load that follows.
    m_storedPlayCount = copy.PlayCount();
    m_lastFrameLoaded = static_cast<uint32_t>(copy.GetTC());
    m_advanceClock(static_cast<uint32_t>(std::max(m_storedPlayCount, 0)));
    return first;
  }
  for (uint32_t n = 0; n < count && !first; ++n) {
    for (uint32_t k = 0; k < 16; ++k) {
      // Two neighbouring bits form a pair: mask 0x0F gives the pairs 0x03 and 0x0C. A pair with
      // one bit set is loaded too.
      const uint32_t pair = mask & (3u << (2 * k));
      if (!pair) continue;
      const int r = m_qelThreadLoadNextFrameAudio(&copy, pair, nullptr);
      if (r && !first) first = r;
    }
    ++copy;
  }
  return first;
}

// Loads video and then audio for one position, and steps the counter only when both succeed.
// "tries" counts the repeats, so 1 allows two attempts. Video goes first because audio takes its
// play count and time from it.
int CMediaChannel::m_LoadFrame(CQELTransTC2* counter, uint32_t, int tries) {
  if (!m_hCurrentFile) return -1;
  const uint32_t t0 = ymOSGetMs();
  m_storedPlayCount = counter->PlayCount();
  int r = -1;
  for (int attempt = 0; attempt <= tries; ++attempt) {
    try {
      m_videoInStep = m_videoMask != 0;
      r = m_videoMask ? m_qelThreadLoadNextFrame(counter, m_videoMask, 1, 1) : 0;
      // Audio is attempted even after a video failure, but the video result is the one reported.
      const int a = m_audioMask ? m_qelThreadLoadNextFrame(counter, m_audioMask, 0, 1) : 0;
      if (r == 0) r = a;
    } catch (...) {
      ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad): %s\n\r", "Exception m_qelThreadLoadNextFrame");
      r = -1;
    }
    if (r == 0) {
      ++*counter;
      break;
    }
  }
  // Must be cleared on the way out, or a later load of audio alone would never advance the clock.
  m_videoInStep = false;
  if (ymOSGetMs() - t0 > 30) ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vILoad): %s\n\r", "Load>30ms");
  m_lastFrameLoaded = static_cast<uint32_t>(counter->GetTC());
  return r;
}

int CMediaChannel::m_PreloadFrames(CQELTransTC2* counter, uint32_t command, uint32_t request) {
  if (request == 0) return 0;
  // The clock restarts for record as well, although nothing is preloaded then. Failed loads are
  // ignored: the result is always 0.
  m_restartClock();
  if (command == ctRecord || command == ctRecStop) return 0;
  for (uint32_t i = 0; i < request; ++i) m_LoadFrame(counter, 0, 1);
  return 0;
}

// Loads a batch of frames in five steps: choose how many, start the video reads, load the matching
// audio, wait for each read and queue its frame in order, then move the counter. Results: 0 done
// or suspended, 1 nothing to read, 5 play queue full, -1 no memory, no buffer or an exception;
// otherwise the first read error or, failing that, the first audio result.
int CMediaChannel::m_qelThreadLoadFrames(CQELTransTC2* counter) {
  if (m_suspendLoad) return 0;
  try {
    const MEDIACMD s = currentState();
    const int32_t speed = stateSpeedOf(s);
    const bool speedGiven = (s.flags & cmdflagSpeed) != 0;
    const bool playing = s.command == ctPlay || s.command == ctRecord;
    const int64_t pos = counter->GetTC();
    const int64_t start = s.start, end = s.end;

    // Frames available in the direction of play.
    int64_t avail;
    if (speed > 0) {
      // At position 100 with an end of 105 there are 5 frames. An end behind the position or
      // beyond the range is ignored and the rest of the range counts.
      avail =
          (end > pos && end < m_counter.RangeEnd()) ? end - pos : m_counter.RangeEnd() - m_counter.GetTC();
      if (end == pos) avail = 1;
    } else {
      // Speed 0 comes this way too. At position 100 with a start of 90 there are 10 frames.
      avail = (start + 1 < pos) ? pos - start : pos - counter->RangeStart() + 1;
      if (start == pos) avail = 1;
    }
    if (avail <= 0) {
      trace(__LINE__, "nothing to read");
      return 1;
    }

    // The configured batch is held between 1 and 8 and never exceeds what is available. Slow or
    // standing transports take one frame at a time, moderate given speeds at most three.
    int64_t n = std::min<int64_t>(std::clamp<uint32_t>(m_frameLoad, 1, 8), avail);
    const int32_t magnitude = speed < 0 ? -speed : speed;
    if ((speedGiven && magnitude < 32760) || (!speedGiven && !playing)) {
      n = 1;
    } else if (n > 3 && speedGiven && magnitude <= 43679) {
      n = 3;
    }
    if (m_applicationId == 64) n = 1;

    memset(m_overlaps, 0, sizeof(m_overlaps));
    // The lowest video channel stands for all of them when the frame size is asked. It ends at 32
    // without video, and m_videoMask then keeps it from being used as a shift.
    uint32_t firstBit = 0;
    while (firstBit < 32 && !(m_videoMask & (1u << firstBit))) ++firstBit;
    uint64_t size = 8192;
    if (m_videoMask) {
      const int64_t q = mfReadFrameUnc(&m_hCurrentFile, static_cast<uint32_t>(pos), 1, 1u << firstBit, 1,
                                       nullptr, nullptr, 0);
      if (q <= 0) {
        trace(__LINE__, "no frame");
        return 1;
      }
      size = static_cast<uint64_t>(q);
      // Counts the larger of the file's frame and the raw picture at two bytes a pixel. The height
      // may be negative, as bitmap headers allow, so its sign is dropped.
      const uint64_t perFrame = std::max<uint64_t>(
          size, static_cast<uint64_t>(m_hwInfo.bmi.biWidth > 0 ? m_hwInfo.bmi.biWidth : 0) *
                    static_cast<uint64_t>(m_hwInfo.bmi.biHeight > 0 ? m_hwInfo.bmi.biHeight
                                                                    : -m_hwInfo.bmi.biHeight) *
                    2);
      const int64_t freeMem = avGetMemAvail(&m_hHardware, 1, 1);
      // One frame more than the batch must fit. With 4147200 bytes a frame, a batch of 8 needs
      // nine of them; if 20000000 bytes are free, the batch shrinks to 4.
      if (freeMem < static_cast<int64_t>(perFrame * static_cast<uint64_t>(n + 1))) {
        n = perFrame ? freeMem / static_cast<int64_t>(perFrame) : 0;
        if (n < 1) {
          trace(__LINE__, "no memory for one frame");
          return -1;
        }
      }
    }

    if (speed < 0 && avail < n) n = 1;
    if ((m_signalFormat & 0x1FF) >= 31) {
      if (n == 0) return 2;
      // Makes the batch end on an even position at high rates: from 10, a batch of 5 becomes 4,
      // and a batch of 1 becomes 2. From 11, a batch of 1 stays.
      if ((pos + n) & 1) n = n == 1 ? 2 : n - 1;
    }
    n = std::max<int64_t>(n, 1);

    // One video read under way. The slot holds the buffer until the delivery loop queues or frees
    // it; overlap is null when reads are not overlapped.
    struct Slot {
      DFRAME* buf;
      uint32_t bit;
      int64_t read;
      MFOVERLAPPED* overlap;
    };
    Slot slots[kBufferSlots] = {};
    uint32_t used = 0;
    std::vector<int32_t> frames;  // frames loaded in order (for the audio)
    std::vector<int32_t> counts;
    std::vector<bool> skippedAfter;
    CQELTransTC2 after = *counter;
    // Each video channel starts again from this clock, so the same frame carries the same time on
    // all of them.
    const uint64_t clockAtEntry = m_nextFrameMs, remAtEntry = m_frameRemainder;
    bool firstChannel = true;

    // Starts a read and returns before the data need be there, so only the stamps may be touched
    // until delivery has waited for it. False means no slot or no buffer. A failed read still
    // takes a slot, and the delivery loop frees its buffer.
    auto readSlot = [&](uint32_t bit, int32_t frame, int32_t playCount, int32_t stampSpeed) -> bool {
      DFRAME* b = nullptr;
      if (used >= kBufferSlots || avGetPlayFrame(&m_hHardware, bit, 1, &b, size) != 0 || !b) return false;
      MFOVERLAPPED* o = m_overlapped ? m_nextOverlap() : nullptr;
      const int64_t r = mfReadFrameUnc(&m_hCurrentFile, static_cast<uint32_t>(frame), 1, bit, 1, b, o, 0);
      if (r != 0 && r != kPending) ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad2): %s\n\r", "VidVLoadFail ");
      b->dwCount = static_cast<uint32_t>(playCount);
      b->llTime = static_cast<int64_t>(m_nextFrameMs & 0xFFFFFFFFu);
      b->lSpeed = stampSpeed;
      slots[used++] = {b, bit, r, o};
      return true;
    };

    for (uint32_t bit = firstBit; bit < 32; ++bit) {
      if (!(m_videoMask & (1u << bit))) continue;
      CQELTransTC2 c = *counter;
      m_nextFrameMs = clockAtEntry;
      m_frameRemainder = remAtEntry;
      bool endHeld = false;
      for (int64_t k = 0; k < n; ++k) {
        const int32_t cur = c.GetTC();
        const int32_t playCount = c.PlayCount();
        if (!readSlot(1u << bit, cur, playCount, speed)) {
          // What has been started is still delivered. With nothing started, more than ten queued
          // buffers mean the queue is merely full and the call can be repeated; fewer mean a real
          // shortage.
          if (used > 0) break;
          if (avBufsInPlayQ(&m_hHardware, 1u << bit, 1) <= 10) {
            trace(__LINE__, "no play buffer");
            return -1;
          }
          m_sleepMs(m_shortWait());
          trace(__LINE__, "play queue full");
          return 5;
        }
        ++c;
        m_advanceClock(static_cast<uint32_t>(std::max(playCount, 0)));
        // A fast shuttle that would pass its absolute end (start) lands on it: the step
        // loads that frame as one more and stops there.
        const bool boundLoaded = endHeld;
        if (speed > kNormal) {
          // With an absolute end of 100 and steps of 4, the frames run 92, 96 and then 99 instead
          // of 100.
          if (!endHeld && (s.flags & cmdflagEndAbs) && s.end != 0xFFFFFFFFu && c.GetTC() >= end - 1 &&
              cur < end - 1) {
            c.SetTC(static_cast<int32_t>(end - 1));
            endHeld = true;
          } else if (c.GetTC() < cur) {
            c.SetTC(c.RangeEnd() - 1);
          }
        } else if (speed < -kNormal) {
          if (!endHeld && (s.flags & cmdflagStartAbs) && s.start != 0xFFFFFFFFu && start >= c.GetTC() - 1 &&
              cur > start) {
            c.SetTC(static_cast<int32_t>(start));
            endHeld = true;
          } else if (c.GetTC() > cur) {
            c.SetTC(c.RangeStart());
          }
        }
        // The bound was set in the batch's last pass, so one more pass is added to load it: with n
        // at 4 and k at 3, n becomes 5.
        if (endHeld && !boundLoaded && k + 1 >= n) n = k + 2;
        const bool skipped = speed > 0 && c.GetTC() > cur + 1;
        if (firstChannel) {
          frames.push_back(cur);
          counts.push_back(playCount);
          skippedAfter.push_back(skipped);
        }
        // Skipped frames of a moderate shuttle still show their picture for a moment.
        const bool fillRange = (speed > 32759 || (!speedGiven && playing)) && speed <= 131039;
        // The first skipped frame goes in with count and speed 0, except when it is the last of
        // the range. If no buffer is left it is simply omitted.
        if (fillRange && skipped && cur + 1 != c.RangeEnd() - 1) readSlot(1u << bit, cur + 1, 0, 0);
        if (boundLoaded) break;
      }
      // All channels step alike, so the first one supplies the new counter and the frame list for
      // the audio.
      if (firstChannel) after = c;
      firstChannel = false;
    }

    // Audio of each loaded frame.
    int audioResult = 0;
    const bool videoLoaded = used > 0;
    m_videoInStep = videoLoaded;
    // With video the list of loaded frames leads. With audio alone, n frames are counted from the
    // position, downward when the speed is negative.
    for (size_t i = 0; i < frames.size() || (!videoLoaded && i < static_cast<size_t>(n)); ++i) {
      const int64_t ahead = speed < 0 ? -static_cast<int64_t>(i) : static_cast<int64_t>(i);
      const int32_t frame = i < frames.size() ? frames[i] : static_cast<int32_t>(pos + ahead);
      bool failed = false;
      for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t pair = m_audioMask & (3u << (2 * k));
        if (!pair) continue;
        // The 14 failed attempts are shared by a frame and the skipped frame after it, so one pair
        // cannot hold up the batch for long.
        int tries = 14;
        auto loadAudio = [&](int32_t at) {
          for (; tries > 0; --tries) {
            // Each attempt gets a fresh counter, because the audio loader may step the one it is
            // given.
            CQELTransTC2 a = *counter;
            a.SetTC(at);
            m_storedPlayCount = i < counts.size() ? counts[i] : 1;
            const int r = m_qelThreadLoadNextFrameAudio(&a, pair, nullptr);
            if (r == 0) return;
            if (!audioResult) audioResult = r;
            failed = true;
            m_sleepMs(m_shortWait());
          }
        };
        loadAudio(frame);
        if (speed > kNormal && speed <= 98279 && i < skippedAfter.size() && skippedAfter[i])
          loadAudio(frame + 1);
      }
      if (failed && !videoLoaded) break;
      if (!videoLoaded && i + 1 >= static_cast<size_t>(n)) break;
    }
    m_videoInStep = false;
    if (!videoLoaded) {
      after = *counter;
      for (int64_t k = 0; k < n; ++k) ++after;
    }

    // Deliver in order.
    int firstRead = 0;
    // Takes over the buffer: it ends up queued or released. Frames stamped with speed 0, such as
    // the filled-in ones, are also put with speed 0.
    auto send = [&](DFRAME* b, uint32_t bit) {
      if (m_inlayEnable) {
        DoInlayAndSendVideoFrame(b, bit, 0);
      } else if (m_putPlay(bit, 1, &b, b->lSpeed == 0 ? 0 : speed) != 0) {
        DFrameMem(DFRAME_RELEASE, 0, 0, &b);
      }
    };
    // Slow play of one channel shows each frame as two field pictures.
    const bool oneChannel = m_videoMask != 0 && (m_videoMask & (m_videoMask - 1)) == 0;
    const bool fieldSplit = oneChannel && used > 0 && slots[0].buf->dwCount > 3 && m_useFieldDup &&
                            !(m_signalFormat & 0x10000000u);
    for (uint32_t i = 0; i < used; ++i) {
      Slot& sl = slots[i];
      // The wait comes before queuing and before freeing, since the file may still be writing into
      // the buffer.
      if (sl.read == kPending) {
        mfGetOverlappedResult(&m_hCurrentFile, sl.overlap, nullptr, 1);
        sl.read = sl.overlap->status;
      }
      if (sl.read != 0) {
        if (!firstRead) firstRead = static_cast<int>(sl.read);
        m_freePlay(sl.bit, 1, &sl.buf, "Error reading and freeing frame");
        continue;
      }
      DFRAME* copy = nullptr;
      if (fieldSplit && avGetPlayFrame(&m_hHardware, sl.bit, 257, &copy, sl.buf->qwBytes) == 0 && copy &&
          copy->qwCapacity >= sl.buf->qwBytes) {
        // The count is shared by both pictures, rounded up: 4 gives 2 each, while 8 is first
        // raised to 11 and gives 6 each.
        uint32_t count = sl.buf->dwCount;
        if (count > 7) count += 3;
        copyFrame(copy, sl.buf);
        copy->dwFlags = 0;
        copy->dwCount = sl.buf->dwCount = (count + 1) / 2;
        send(copy, sl.bit);
      } else if (copy) {
        m_freePlay(sl.bit, 1, &copy, nullptr);
      }
      send(sl.buf, sl.bit);
    }

    // The counter stops on the last frame rather than wrap where the transport must not.
    const bool wrapped = speed > 0 ? after.GetTC() < pos : (speed < 0 && after.GetTC() > pos);
    if (wrapped) {
      const bool loops = (s.flags & cmdflagLoop) != 0 || m_fileLoops(s);
      // In space mode 1 only the stop-at-extents setting decides; otherwise auto mode or a
      // transport that does not loop holds the counter.
      const bool hold = m_spaceMode == 1 ? m_stopAtVTRExtents == 1 : (m_autoMode != 0 || !loops);
      if (hold) after.SetTC(speed > 0 ? after.RangeEnd() - 1 : after.RangeStart());
    }
    *counter = after;
    // The channel's own counter follows even when the caller passed another one.
    if (counter != &m_counter) m_counter = after;
    m_lastFrameLoaded = frames.empty() ? static_cast<uint32_t>(pos) : static_cast<uint32_t>(frames.back());
    // The counter has moved on by now, so a frame that failed to read is passed over and not
    // loaded again by the next batch.
    if (firstRead) return firstRead;
    return audioResult;
  } catch (...) {
    trace(__LINE__, "exception");
    return -1;
  }
}

// Copies the matching picture of the inlay file into the frame. The file and the buffer are opened
// on first use and kept for later frames. Without a file or memory the frame stays as it is, but
// if only the inlay frame cannot be read, the area is painted black.
void CMediaChannel::m_inlay(DFRAME* frame) {
  if (!m_hInlayFile && m_inlayFile[0] && ymOSFileExists(m_inlayFile)) {
    m_hInlayFile = mfOpen(m_inlayFile, MF_ACCESS_READ, 3, nullptr, 3, 0, 0x40200000u);
    if (m_hInlayFile) {
      QELVIDEO v{};
      mfGetFileInfo(&m_hInlayFile, 1, nullptr, &v, nullptr, nullptr);
      m_inlayWidth = qelVideoWidth(v);
      m_inlayHeight = qelVideoHeight(v);
      // Whole frames a second, rounded down: 30000 over 1001 gives 29. A zero scale gives 0
      // instead of a division by zero.
      m_inlayRate = v.scale ? v.rate / v.scale : 0;
      memcpy(m_inlayInfo, &v, std::min(sizeof(v), sizeof(m_inlayInfo)));
    }
  }
  if (!m_hInlayFile) return;
  const uint64_t bytes = static_cast<uint64_t>(m_inlayWidth) * m_inlayHeight * 2;
  if (!m_inlayBuffer) {
    if (DFrameMem(DFRAME_ALLOC, bytes, DFRAME_RECORD_SIZE, &m_inlayBuffer) != 0 || !m_inlayBuffer) {
      ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad): %s\n\r", "Unable to allocate inlay dframe memory");
      m_inlayBuffer = nullptr;
      ErrOut("%s", "No Inlay Frame");
      return;
    }
  } else if (m_inlayBuffer->qwCapacity < bytes && DFrameMem(DFRAME_GROW, bytes, 0, &m_inlayBuffer) != 0) {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vILoad): %s\n\r", "Error allocating pDFrame for inlay");
    return;
  }
  uint32_t number = *reinterpret_cast<const uint32_t*>(frame->info);
  // A slower inlay on a channel of 50 frames a second or more shows each picture twice: channel
  // frame 120 takes inlay frame 60, before the offset is added.
  if (m_inlayRate <= 49 && ((m_signalFormat & 0x1FF) & ~1u) > 49) number /= 2;
  number += m_inlayOffset;
  m_inlayBuffer->qwBytes = 0;
  if (mfReadFrameUnc(&m_hInlayFile, number, 1, 1, 1, m_inlayBuffer, nullptr, 0) != 0)
    m_inlayBuffer->qwBytes = 0;

  copyPictureArea(frame, qelVideoWidth(m_hwInfo), qelVideoHeight(m_hwInfo), m_inlayBuffer->qwBytes ? m_inlayBuffer : nullptr, m_inlayWidth,
                  m_inlayHeight, m_inlaySource, m_inlayDest);
}

// Areas are left, top, right, bottom. Only the left and top of dest are used, so the picture is
// cut to fit and not scaled. A null "from" paints black.
void CMediaChannel::copyPictureArea(DFRAME* to, uint64_t outW, uint64_t outH, const DFRAME* from, uint64_t inW,
                                    uint64_t inH, const uint32_t source[4], const uint32_t dest[4]) {
  // The areas come from outside callers: the copy stays inside both pictures.
  const uint64_t left = source[0], top = source[1];
  // Two pixels share their colour values in this layout, so the left edge drops to an even column:
  // 11 becomes 10.
  const uint64_t dLeft = dest[0] & ~1u, dTop = dest[1];
  if (left >= inW || top >= inH || dLeft >= outW || dTop >= outH) return;
  if (source[2] <= source[0] || source[3] <= source[1]) return;
  // The width is the smallest of the area, the rest of the source and the rest of the output: 400
  // pixels placed at column 1700 of 1920 are cut to 220. Being even, it fills whole four-byte
  // groups.
  const uint64_t w = std::min({static_cast<uint64_t>(source[2] - source[0]), inW - left, outW - dLeft}) & ~1ull;
  const uint64_t h = std::min({static_cast<uint64_t>(source[3] - source[1]), inH - top, outH - dTop});
  for (uint64_t row = 0; row < h && w > 0; ++row) {
    const uint64_t d = ((dTop + row) * outW + dLeft) * 2;
    if (d + w * 2 > to->qwCapacity) break;
    if (from) {
      const uint64_t sOff = ((top + row) * inW + left) * 2;
      if (sOff + w * 2 > from->qwBytes) break;
      memcpy(to->pData + d, from->pData + sOff, w * 2);
    } else {
      static const uint8_t black[4] = {0x80, 0x10, 0x80, 0x10};  // 0x10801080 as stored
      for (uint64_t x = 0; x < w * 2; x += 4) memcpy(to->pData + d + x, black, 4);
    }
  }
}

// Takes the frame over whatever the result: it is queued, or released if the put fails. Only a
// local copy of the pointer is changed, so the caller must not touch its own afterwards.
int CMediaChannel::DoInlayAndSendVideoFrame(DFRAME* frame, uint32_t channel, uint32_t) {
  const int32_t speed = stateSpeedOf(currentState());
  // An area whose bottom is not below its top counts as no inlay, and the frame is sent unchanged.
  const bool skip = !m_inlayEnable || (frame->bFlags & 1) || m_inlaySource[1] >= m_inlaySource[3];
  if (!skip) m_inlay(frame);
  DFRAME* f = frame;
  const int r = m_putPlay(channel, 1, &f, speed);
  if (r != 0) {
    ErrOut("avPutPlayFrame returned 0x%08X ", static_cast<unsigned>(r));
    if (DFrameMem(DFRAME_RELEASE, 0, 0, &f) != 0)
      ErrOut("%s", "Unabled to add inlaid frame to queue, or free inlaid frames");
  }
  return r;
}

// Opens a file for preview, or changes the file of a preview already open. Order matters: pause
// the transport, stop the worker, close the old file, get the hardware, open the new file, set
// range and standard, and only then call Open, which starts the worker. Hardware already open is
// used again. Failures return kErrHardwareOpen, kErrMediaOpen or, without a channel, -1.
int CMediaChannel::PreviewOpen(unsigned long handle, uint32_t flags, const char* path) {
  mediaCmdInit(&m_defaultRecord, ctPause);
  m_previewFlags = flags;
  m_channel = -1;
  // Without stored settings the preview goes on with the defaults; Open must not refuse.
  m_loadReg();
  m_configLoaded = 1;
  if (!m_pSyncWait) {
    m_pSyncWait = syncwaitGet(0);
    // Marks that this channel fetched the object itself and did not find one already set.
    m_ownSyncWait = m_pSyncWait != nullptr;
  }
  if (flags & 1) {
    m_streamMode = (m_streamMode & 0x600) | 0x40000105u;
  } else {
    m_streamMode &= ~0x40000700u;
    m_previewFlags = 0;
  }

  if (m_hCurrentFile) {
    const MEDIACMD s = currentState();
    if (m_pSyncWait && (s.command == ctPlay || s.command == ctRecord || s.command == ctRecStop)) {
      MEDIACMD p;
      mediaCmdInit(&p, ctPause, 0);
      // The position is left out on purpose: once one appears in the paused state, the pause has
      // been taken up. The loop below waits for that, at most 100 rounds of 15 ms, or of 5 ms when
      // commands were waiting.
      p.position = MEDIACMD_NOT_GIVEN;
      m_pSyncWait->SetCurrentState(p);
      const bool waiting = m_commandsWaiting();
      m_sleepMs(waiting ? 5 : 100);
      for (int i = 0; i < 100; ++i) {
        const MEDIACMD now = currentState();
        if (now.command == ctPause && now.position != MEDIACMD_NOT_GIVEN) break;
        // A pass that read the play state before the pause writes it back: pause again.
        if (now.command != ctPause) m_pSyncWait->SetCurrentState(p);
        m_sleepMs(waiting ? 5 : 15);
      }
    }
    // The worker reads the file: it stops before the file goes, and Open starts it again.
    m_stopWorker();
    MFHANDLE old = m_hCurrentFile;
    // The member is cleared before the close, so it never holds a handle that is already closed.
    m_hCurrentFile = nullptr;
    mfClose(&old);
  }

  if (m_hHardware) {
    m_takeHwChannels(false);
  } else {
    // A newly opened preview asks for at most the first video channel and the first audio pair.
    m_videoMask &= 1;
    m_audioMask &= 3;
    m_infoMask = 0;
    m_hHardware =
        avOpen(m_videoMask, m_audioMask, m_streamMode | 0x10000000u, nullptr, nullptr, nullptr, nullptr);
    if (!m_hHardware) {
      ErrOut("qelInt->Open(0x%lX)", static_cast<unsigned long>(kErrHardwareOpen));
      return static_cast<int>(kErrHardwareOpen);
    }
    m_takeHwChannels(true);
    if (m_videoMask) avGetInfo(&m_hHardware, m_videoMask, 1, &m_hwInfo);
    if (m_audioMask) avGetInfo(&m_hHardware, m_audioMask, 2, &m_hwInfo2);
    if (handle) m_hwValue(ctSetValue, 64001, static_cast<uint32_t>(handle));
  }
  if (!m_videoMask && !m_audioMask) {
    m_hCurrentFile = nullptr;
    return -1;
  }

  const uint32_t openFlags = (m_clipOnly ? 0xA0000000u : 0x80000000u) | (m_filePref & 0xFF000u);
  m_hCurrentFile = path ? mfOpen(path, MF_ACCESS_READ, 0, nullptr, 4, 0, openFlags) : nullptr;
  if (!m_hCurrentFile) {
    ErrOut("qelInt->Open(0x%lX)", static_cast<unsigned long>(kErrMediaOpen));
    return static_cast<int>(kErrMediaOpen);
  }
  // The file's two frame counts; the audio description counts samples, not frames.
  QELGENERAL general{};
  QELVIDEO video{};
  mfGetFileInfo(&m_hCurrentFile, 0xFFFFFFFFu, &general, &video, nullptr, nullptr);
  const uint32_t generalFrames = general.frameCount, videoFrames = video.frameCount;  // packed records
  const uint32_t frames = std::max(generalFrames, videoFrames);
  // A file reporting fewer than two frames gets the largest range instead of its own length.
  const int32_t range = static_cast<int32_t>(frames >= 2 ? frames : tc2Maximum(64));
  m_counter.SetRange(0, range);
  m_previewRange = static_cast<uint32_t>(range);
  // The board's standard, before Open starts the worker that reads it.
  const uint32_t standard = m_hwValue(ctGetValue, 900, MEDIACMD_NOT_GIVEN);
  if (standard != MEDIACMD_NOT_GIVEN) m_signalFormat = standard;

  return Open(static_cast<unsigned>(-1));
}

int CMediaChannel::PreviewClose() {
  // The clip space and TC space files are left alone here; only a file opened for the preview is
  // closed. The handle is noted before Close, which may change the member.
  MFHANDLE own =
      m_hCurrentFile != m_hClipSpaceFile && m_hCurrentFile != m_hTcSpaceFile ? m_hCurrentFile : nullptr;
  Close();
  m_previewRange = 0;
  if (own) {
    if (m_hCurrentFile == own) m_hCurrentFile = nullptr;
    mfClose(&own);
  }
  return 0;
}

// Play frames reach the hardware layer through this one call. A nonzero result leaves the frame
// with the caller.
int CMediaChannel::m_putPlay(uint32_t channels, uint32_t video, DFRAME** frame, int32_t speed) {
  return avPutPlayFrame(&m_hHardware, channels, video, frame, speed);
}

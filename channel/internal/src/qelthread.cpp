// The channel's worker "QELMain": keeps the transport inside its range, asks for frames,
// follows the hardware, takes the next command, serves the record queues and paces
// itself by the depth of the hardware's queues.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "clipbin.h"
#include "qelcmc.h"
#include "qelint.h"
#include "syncwait.h"

namespace {

constexpr int32_t kFastForward = 0x16650;    // 1.4 times normal
constexpr int32_t kFastBackward = -0x11988;  // 1.1 times normal backward
// The two constants above put normal speed at 65520, a quarter of which is 16380. This is 16381,
// so a "less than" test still includes exact quarter speed.
constexpr int32_t kQuarterSpeed = 0x3FFD;

// Prints only at instrument level 1; at other levels the marks cost one comparison.
void trace(const char* mark) {
  if (gdwInstrumentInt == 1) ErrOut("%s", mark);
}

// Gives one short mark per state, so a trace shows each pass as a dot and a character. Stop shares
// its mark with Pause, and Record with RecStop; values not listed show as "!".
const char* stateMark(uint32_t command) {
  switch (command) {
    case ctStop: case ctPause: return "|";
    case ctPlay: return ">";
    case ctLoadFrames: return "e";
    case ctRecord: case ctRecStop: return "r";
    case ctInsert: return "i";
    case ctBlank: return "b";
    case ctDelete: return "d";
    case ctTrim: return "t";
    case ctChanSelect: return "c";
    case ctGetState: return "G";
    case ctSetState: return "S";
    case ctGetValue: return "v";
    case ctSetValue: return "V";
    case ctValueSupported: return "s";
    case ctTerminate: return "T";
    case ctAbort: return "A";
    default: return "!";
  }
}

}  // namespace

int CMediaChannel::m_sleepMs(uint32_t ms) {
  // No sleep at 0: on a busy machine even a zero sleep can hand the processor to others
  // for a whole time slice (an export paused 0 ms a frame would crawl).
  if (ms) ymOSSleep(ms);
  return 0;
}

// Looks at both places where a command can wait: the queue and the count of deferred ones.
bool CMediaChannel::m_commandsWaiting() { return d_ListCount(&m_cmdQueue) > 0 || m_deferredWaiting.load() != 0; }

// With a command waiting, the sleep is cut to 5 ms, so a request for 16 delays it by no more than
// that. The pass is also marked as slept and the idle count restarts, which m_pace and the end of
// the pass rely on.
int CMediaChannel::m_activeSleep(uint32_t ms) {
  if (m_commandsWaiting()) ms = std::min<uint32_t>(ms, 5);
  m_sleptThisPass = true;
  m_idlePasses = 0;
  return m_sleepMs(ms);
}

// Sleeps the full configured time: it is not shortened for waiting commands and leaves the idle
// count alone.
int CMediaChannel::DoSomeSleep() { return m_sleepMs(m_exportThreshold[1]); }

int CMediaChannel::m_saveFrames() { return m_qelThreadSaveAllFrames(); }

// Sets the counter up once, then repeats passes for as long as m_workerStarted is 1. An exception
// ends just the pass it arose in: it is logged and the next pass begins.
void CMediaChannel::m_qelThread() {
  mediaCmdInit(&m_localCmd, ctStop);
  m_counter.SetSpeed(MEDIACMD_SPEED_NORMAL);
  // Open put the saved position into the state before starting this thread; the saved
  // value itself is the caller's to rewrite meanwhile.
  m_counter.SetTC(static_cast<int32_t>(m_pSyncWait ? currentState().position : m_currentPosition));
  m_counterFrame.store(m_counter.GetTC());
  while (m_workerStarted.load() == 1) {
    try {
      m_qelThreadPass();
    } catch (...) {
      ErrFmtOut(ERRLEVEL_ERROR, "ERROR(qelIThread): %s\n\r", "Exception Error in m_qelThread()");
    }
  }
}

// Play at its range ends, fast shuttles and the loading step (Play and command 20).
void CMediaChannel::m_followRange(MEDIACMD& s) {
  // Works on the caller's copy of the state; the caller writes it back afterwards. First come the
  // fast shuttles, then the range end for the direction of travel, and last the loading, which
  // takes place only if the earlier steps left it open.
  const bool speedGiven = (s.flags & cmdflagSpeed) != 0;
  const int32_t speed = stateSpeedOf(s);
  // Another clip is waiting to follow. The pauses at the range edges are then left out, so that
  // the transport can run on into it.
  const bool clipPending = m_prevClip.position != 0xFFFFFFFFu;
  const uint32_t lastLoaded = m_lastFrameLoaded;
  const int32_t current = m_counter.GetTC();
  // True means that this pass must not load, not that a frame was loaded.
  bool loaded = false;

  if (speedGiven && m_counter.Speed() != s.speed) m_counter.SetSpeed(s.speed);
  // The frames of a fast shuttle can jump over the end. With an end of 100 and the counter at 104,
  // the counter returns to 100 and the pass loads nothing.
  if (speedGiven && s.speed > kFastForward && (s.flags & cmdflagEndAbs) && s.end <= static_cast<uint32_t>(current)) {
    m_counter.SetTC(static_cast<int32_t>(s.end));
    loaded = true;
    m_activeSleep(1);
  }
  // Backward, a start of 50 with the counter at 47 sets it to 49. From 0 it wraps to the clip's
  // last frame.
  if (speedGiven && s.speed < kFastBackward && (s.flags & cmdflagStartAbs) && s.start > static_cast<uint32_t>(current)) {
    m_counter.SetTC(current == 0 ? static_cast<int32_t>(m_clipLength) - 1 : static_cast<int32_t>(s.start) - 1);
    // Catches a negative counter: a clip length of 0 gives -1 above, which becomes 0.
    if (static_cast<uint32_t>(m_counter.GetTC()) > 0x80000000u) m_counter.SetTC(0);
    loaded = true;
    m_activeSleep(1);
  }

  // A Pause at the range's edge, restarted so the picture stays on that frame.
  auto pauseAt = [&](uint32_t frame, uint32_t dropFlag) {
    // Turns the state into a Pause and drops the range flag that led here, so the next pass does
    // not meet the same edge again. The counter steps back by one before the single frame is
    // preloaded.
    s.command = ctPause;
    s.position = frame;
    s.flags &= ~dropFlag;
    m_counter.SetTC(m_counter.GetTC() - 1);
    m_PreloadFrames(&m_counter, ctPause, 1);
    loaded = true;
  };

  if (!loaded && (speed > 0 || !speedGiven)) {
    // The end is exclusive: with an end of 100 the last frame is 99, and loading 99 is enough to
    // get here. 0xFFFFFFFF must be excluded, as it would compare as beyond any end.
    if ((s.flags & cmdflagEndAbs) && s.end != 0 && lastLoaded != 0xFFFFFFFFu && lastLoaded >= s.end - 1) {
      if (s.flags & cmdflagLoop) {
        // Looping leaves "loaded" false, so the same pass goes on loading from the start of the
        // range.
        m_counter.SetTC((s.flags & cmdflagStartAbs) ? static_cast<int32_t>(s.start) : 0);
      } else if (!(s.flags & cmdflagInvert)) {
        // Loading runs ahead of the picture. While the position is below 99 in the example, the
        // pass just stops loading and the state stays as it is; the Pause comes when the position
        // gets there.
        if (s.position < s.end - 1) {
          loaded = true;
        } else if (!clipPending) {
          // Setting the counter to 100 makes the step back in pauseAt land on 99, the frame to
          // hold.
          m_counter.SetTC(static_cast<int32_t>(s.end));
          pauseAt(s.end - 1, cmdflagEndAbs);
        }
        if (lastLoaded >= s.end) {
          m_counter.SetTC(static_cast<int32_t>(s.end) - 1);
          s.position = s.end - 1;
        }
      }
    }
  } else if (!loaded) {
    const bool startCase = ((s.flags & cmdflagStartAbs) && s.start != 0 && lastLoaded <= s.start) ||
                           (!(s.flags & cmdflagStartAbs) && s.start != 0 && lastLoaded == 0 && m_singleFrame == 0);
    if (!startCase) {
      // Backward play that has reached frame 0 has nowhere to go and pauses there, unless another
      // clip is pending.
      if (m_counter.GetTC() == 0 && !clipPending) {
        m_counter.SetTC(0);
        s.position = 0;
        s.command = ctPause;
        s.flags &= ~cmdflagEndAbs;
        m_PreloadFrames(&m_counter, ctPause, 1);
        loaded = true;
      }
    } else if (s.flags & cmdflagLoop) {
      // Backward looping re-enters the range at its last frame, end - 1.
      m_counter.SetTC(static_cast<int32_t>(s.end) - 1);
    } else if (lastLoaded != 0xFFFFFFFFu && (s.flags & cmdflagStartAbs) && s.start != 0xFFFFFFFFu) {
      if (s.position < s.start) {
        if (!clipPending) pauseAt(s.start, cmdflagStartAbs);
      } else {
        // With a start of 50, a position of 50 or 51 sends the Pause to the hardware at once. At
        // 60 the pass merely stops loading, and the frames already queued play on.
        if (s.position <= s.start + 1) {
          s.command = ctPause;
          m_pauseCmd = s;
          m_pauseCmd.command = ctPause;
          m_toHw(&m_pauseCmd);
        }
        loaded = true;
      }
      if (lastLoaded < s.start) {
        m_counter.SetTC(static_cast<int32_t>(s.start));
        s.position = s.start;
      }
    }
  }

  // Loading.
  const bool moving = speedGiven ? s.speed != 0 : (s.command == ctRecord || s.command == ctPlay);
  bool didLoad = false;
  if (!loaded && m_counter.GetTC() != -1 && moving) {
    bool room = true;
    // Slow and backward play drains the queue slowly, so frames are added only while a stream
    // holds fewer than 6. One stream below that is enough.
    if (stateSpeedOf(s) < kQuarterSpeed) {
      room = (m_videoMask && avBufsInPlayQ(&m_hHardware, m_videoMask, 1) < 6) ||
             (m_audioMask && avBufsInPlayQ(&m_hHardware, m_audioMask, 0) < 6);
    }
    if (room) {
      didLoad = true;
      const int r = m_qelThreadLoadFrames(&m_counter);
      // An answer of 1 leads to a second look at where the clip ends. Timecode-space play is left
      // out of this.
      if (r == 1 && m_spaceMode != 1) {
        char reply[CQELSettings::kTextRoom];
        mediaCmdGetString(&m_stateReply, MEDIACMD_NAMES_OFFSET, reply, sizeof reply);
        char clip[MEDIACMD_CLIPID_LEN + 1];
        mediaCmdGetClipId(&s, clip);
        const uint32_t cur = static_cast<uint32_t>(m_counter.GetTC());
        if (speedGiven && s.speed > MEDIACMD_SPEED_NORMAL && IsLoopFile(reply)) {
          MEDIACMD p;
          mediaCmdInit(&p, ctPause, 0);
          m_toHw(&p);
        } else if (!IsSpecialClip(clip)) {
          if (!(s.flags & cmdflagLoop)) {
            char file[CQELSettings::kTextRoom];
            mediaCmdGetString(&s, MEDIACMD_NAMES_OFFSET, file, sizeof file);
            // The file is asked again because it may still be growing. If it now reaches beyond
            // the counter, the new end is taken and play continues on the next pass.
            MEDIACMD a = m_askClipInfo(clip, file, 0x2540);
            if (a.end != MEDIACMD_NOT_GIVEN && a.end > cur) {
              s.end = a.end;  // the file has grown
            } else {
              // Nothing more to play. At 250 the counter goes to 249, the end becomes 251 and the
              // speed 0, which stops further loading through the "moving" test.
              m_counter.SetTC(static_cast<int32_t>(cur) - 1);
              s.end = cur + 1;
              s.speed = 0;
              s.flags |= cmdflagSpeed;
            }
          } else {
            // A looping clip gets its end at the current frame instead, so the loop test above
            // sends it back to the start of the range.
            s.end = cur + 1;
          }
        }
      }
    }
  }
  if (!didLoad) m_activeSleep(16);
}

// Compares the distance between the file's answer and the play position with the wanted
// m_liveFollow. If the file gives no answer, m_liveFollow becomes -1, which keeps the pass from
// calling this again.
void CMediaChannel::m_liveFollowCheck() {
  MEDIACMD q = currentState();
  q.command = ctGetValue;
  q.flags |= 0x12040;
  q.cmdalt = 150;
  q.position = 4114;
  q.start = 0;
  const uint32_t statePosition = currentState().position;
  if (m_toFile(&q) != 0 || q.start == MEDIACMD_NOT_GIVEN) {
    ErrOut("LostFollowCameraName ");
    m_liveFollow = -1;
    return;
  }
  // Computed in 64 bits, because the unsigned difference would wrap when the position lies beyond
  // the answer.
  const int64_t lead = static_cast<int64_t>(q.start) - statePosition;
  const int64_t error = lead - m_liveFollow;
  const int64_t tolerance = m_liveFollowTolerance;
  const int64_t size = std::llabs(error);
  if (size <= tolerance) return;
  // With a tolerance of 5, an error of 8 is corrected by 8, but an error of 20 exceeds 15 and is
  // taken in steps of 5. An error of 5 or less is left alone.
  const int64_t step = size > tolerance + 10 ? tolerance : size;
  MEDIACMD play;
  mediaCmdInit(&play, ctPlay, cmdflagPosAbs | cmdflagPosRel);
  // Too far behind: move back the distance; too close: forward.
  play.position = static_cast<uint32_t>(m_liveFollow < lead ? -step : step);
  m_toHw(&play);
}

// Carries what the hardware really does into the shared state. It keeps quiet for 150 ms after a
// transport command, except at status 17, which is handled at once.
void CMediaChannel::m_hardwareFollow() {
  const uint32_t now = vsyncGetCurMs();
  const long videoStatus = m_videoMask ? avStatus(m_hHardware, m_videoMask, 1) : -1;
  if (!(now - m_lastTransportMs > 150 || videoStatus == 17)) return;
  // A channel without video is followed by its audio.
  const bool byAudio = m_videoMask == 0;
  const long status = byAudio ? avStatus(m_hHardware, m_audioMask, 0) : videoStatus;
  MEDIACMD s = currentState();
  if (status == AVSTATE_PLAY || status == AVSTATE_RECORD) {
    FRAME_INFO info;
    memset(&info, 0, sizeof info);
    const long f = byAudio ? avFrame(m_hHardware, m_audioMask, 0, &info, nullptr)
                           : avFrame(m_hHardware, m_videoMask, 1, &info, nullptr);
    s.position = static_cast<uint32_t>(f);
    m_pSyncWait->PutFrameInfo(&info, sizeof info);
    // While recording, the hardware sets the pace, so the counter takes over its frame number.
    if (videoStatus == AVSTATE_RECORD) m_counter.SetTC(static_cast<int32_t>(f));
  }
  if (status == 17 || status == 19) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(qelIThread): %s\n\r", "Unable process frame(s) with hardware, aborting");
    s.command = static_cast<uint32_t>(status);
    m_pauseCmd = s;
    m_pauseCmd.command = ctPause;
    m_pauseCmd.flags = 0;
    m_toFile(&m_pauseCmd);
    m_toHw(&m_pauseCmd);
    s.command = ctPause;
  } else if (status <= 4 || status == 20) {
    // A full second must pass before a difference between hardware and state is believed, which
    // gives a fresh command time to show in the status.
    if (now - m_lastTransportMs > 1000) {
      // Play that loops or is deferred keeps its state even though the hardware reports Pause.
      const uint32_t held = cmdflagLoop | cmdflagDeferred | cmdflagOverrideDeferred;
      if (status == AVSTATE_PAUSE && s.command == ctPlay && !(s.flags & held)) {
        m_activeSleep(12);
        s.command = ctPause;
        m_pauseCmd = s;
        // Both record queues must be empty as well; frames still waiting are left for
        // m_serveRecordQueues to save first.
        m_pauseCmd.flags = 0;
      } else if ((s.command == ctRecord || s.command == ctLoadFrames) && status != AVSTATE_RECORD && status != 20 &&
                 avBufsInRecQ(&m_hHardware, m_videoMask, 1) <= 0 && avBufsInRecQ(&m_hHardware, m_audioMask, 0) <= 0) {
        // The hardware stopped recording by itself.
        s.command = static_cast<uint32_t>(status);
        m_pauseCmd = s;
        m_pauseCmd.flags = 0;
        m_toHw(&m_pauseCmd);
        m_toFile(&m_pauseCmd);
      }
      if (status == AVSTATE_PAUSE && !(s.flags & held) && !m_followGrowing)
        m_counter.SetTC(static_cast<int32_t>(avFrame(m_hHardware, m_videoMask, 1, nullptr, nullptr)));
    }
  }
  m_pSyncWait->SetCurrentState(s);
}

// Counts the waiting frames for m_pace, then either discards them, when the recording already has
// its end, or has them saved.
void CMediaChannel::m_serveRecordQueues(uint32_t* recordFrames) {
  const int v = avBufsInRecQ(&m_hHardware, m_videoMask, 0x80000001u);
  const int a = avBufsInRecQ(&m_hHardware, m_audioMask, 0x80000000u);
  // A negative answer counts as 0, so it cannot cancel the other stream: -1 and 3 give 3.
  const uint32_t frames = static_cast<uint32_t>(std::max(v, 0) + std::max(a, 0));
  *recordFrames = frames;
  if (frames == 0) return;
  const MEDIACMD s = currentState();
  const int64_t saved = m_lastSavedAll();
  if (s.command != ctRecord && saved >= 0 && (s.flags & cmdflagEndAbs) && static_cast<int64_t>(s.end) <= saved) {
    // The recording has reached its end: what is still queued lies beyond it.
    m_localCmd.command = ctStop;
    m_toHw(&m_localCmd);
    // Each round takes one frame from each stream and hands it back unsaved. Empty queues do not
    // end the loop but cost a 4 ms wait, so frames that arrive late are discarded too.
    for (int i = 0; i < 30; ++i) {
      if (avBufsInRecQ(&m_hHardware, m_videoMask, 1) <= 0 && avBufsInRecQ(&m_hHardware, m_audioMask, 0) <= 0) {
        m_activeSleep(4);
        continue;
      }
      DFRAME* f = nullptr;
      if (avGetRecFrame(&m_hHardware, m_videoMask, 1, &f) == 0) avPutRecFrame(&m_hHardware, m_videoMask, 1, &f);
      f = nullptr;
      if (avGetRecFrame(&m_hHardware, m_audioMask, 0, &f) == 0) avPutRecFrame(&m_hHardware, m_audioMask, 0, &f);
    }
    if (m_spaceMode != 1) {
      MEDIACMD pause = m_localCmd;
      pause.command = ctPause;
      AddCmd(&pause);
    }
  } else if (s.command == ctRecord || s.command == ctLoadFrames) {
    int r = m_saveFrames();
    // A play queue of 16 or more leaves time for a second save in the same pass, provided the
    // first one neither failed nor answered 1.
    if (r >= 0 && r != 1 && avBufsInPlayQ(&m_hHardware, m_videoMask, 1) >= 16) m_saveFrames();
    if (m_recordWriteFailed) {
      // The file cannot take more: the Stop ends the record and closes the file at the
      // last frame written.
      m_recordWriteFailed = false;
      MEDIACMD stop;
      mediaCmdInit(&stop, ctStop);
      stop.channel = m_channel;
      AddCmd(&stop);
    }
  }
}

// Chooses the sleep by the state and the queue depth: the closer a queue is to trouble, the
// shorter the wait.
void CMediaChannel::m_pace(uint32_t recordFrames) {
  const uint32_t command = currentState().command;
  const int qv = m_videoMask ? avBufsInPlayQ(&m_hHardware, m_videoMask, 1) : 0;
  int q = std::max(qv, 0);
  // The shallower stream decides: video 10 and audio 3 count as 3. An empty video queue already
  // gives 0.
  if (q > 0 && m_audioMask) q = std::min(q, std::max(avBufsInPlayQ(&m_hHardware, m_audioMask, 0), 0));
  if (command == ctPlay) {
    m_clearLastSaved();
    // Below 7 frames the worker runs without sleeping, yet gives way for 1 ms once 7 passes have
    // gone by without a sleep. From 7 to 12 it sleeps 1 ms, above that 7 ms.
    if (q < 7) {
      if (m_idlePasses >= 7) m_activeSleep(1);
    } else {
      m_activeSleep(q <= 12 ? 1 : 7);
    }
  } else if (command == ctRecord || command == ctLoadFrames) {
    // Recording works the other way round: few waiting frames allow 6 ms, 7 or 8 allow 1 ms, and
    // beyond that it sleeps only after 10 idle passes.
    if (recordFrames < 7)
      m_activeSleep(6);
    else if (recordFrames <= 8)
      m_activeSleep(1);
    else if (m_idlePasses >= 10)
      m_activeSleep(1);
  } else {
    m_clearLastSaved();
    if (d_ListCount(&m_cmdQueue) == 0) m_activeSleep(2);
  }
}

// One round of the worker: adjust the state and load, follow the hardware, take the next command,
// serve the record queues, then sleep by what they held. The count of recorded frames must be
// taken before m_pace uses it.
void CMediaChannel::m_qelThreadPass() {
  m_sleptThisPass = false;
  trace(".");
  if (!m_hHardware || !m_hCurrentFile || !m_cmdReady.load() || !m_pSyncWait) {
    // A space switch can leave the current file null. The clip space is preferred, then the
    // timecode space, and m_spaceMode is set to match; the transport continues on a later pass.
    if (!m_hCurrentFile) {
      if (m_hClipSpaceFile) {
        m_hCurrentFile = m_hClipSpaceFile;
        m_spaceMode = 0;
      } else if (m_hTcSpaceFile) {
        m_hCurrentFile = m_hTcSpaceFile;
        m_spaceMode = 1;
      }
      if (m_hCurrentFile) mfSetHandle(m_hCurrentFile, 1);
    }
    if (!m_pSyncWait && gdwInstrumentInt == 1)
      ErrOut("\n%s(%d) : %s", "qelthread", __LINE__, "shared channel state missing");
    m_activeSleep(12);
    return;
  }
  if (m_workerStarted.load() != 1) return;

  ++m_passes;
  // This is a copy. A case that changes it writes it back before m_hardwareFollow reads the state
  // afresh, or the change would be lost.
  MEDIACMD s = currentState();
  trace(stateMark(s.command));
  if (s.command == ctTerminate) {
    if (m_NextCommand(&m_counter) != 0) m_activeSleep(12);
    m_counterFrame.store(m_counter.GetTC());
    return;
  }

  switch (s.command) {
    case ctStop:
    case ctPause:
      // A stopped position at or beyond the exclusive end is pulled inside: position 120 with an
      // end of 100 becomes 99. A growing file is exempt.
      if ((s.flags & cmdflagPosAbs) && (s.flags & cmdflagEndAbs) && s.end != 0 && s.end <= s.position &&
          !m_followGrowing) {
        m_counter.SetTC(static_cast<int32_t>(s.end) - 1);
        s.position = static_cast<uint32_t>(m_counter.GetTC());
        m_pSyncWait->SetCurrentState(s);
      }
      if (d_ListCount(&m_cmdQueue) == 0) m_activeSleep(4);
      break;
    case ctPlay:
      // The hardware has paused although the state says Play. The speed of 0 keeps m_followRange
      // from loading more frames.
      if (avStatus(m_hHardware, m_videoMask, 1) == AVSTATE_PAUSE) {
        s.command = ctPause;
        s.speed = 0;
        s.flags |= cmdflagSpeed;
      }
      // The flag is cleared as it is used, so the counter jumps once and is not set back to the
      // same position on each pass.
      if (s.flags & cmdflagPosAbs) {
        s.flags &= ~cmdflagPosAbs;
        m_counter.SetTC(static_cast<int32_t>(s.position));
      }
      // A growing file: near the range end, ask the file how far it reaches now.
      if (m_counter.RangeEnd() > 0 && static_cast<uint32_t>(m_counter.RangeEnd()) > m_frameLoad &&
          m_counter.GetTC() + static_cast<int32_t>(m_frameLoad) >= m_counter.RangeEnd()) {
        char clip[MEDIACMD_CLIPID_LEN + 1];
        mediaCmdGetClipId(&s, clip);
        char file[CQELSettings::kTextRoom];
        mediaCmdGetString(&s, MEDIACMD_NAMES_OFFSET, file, sizeof file);
        MEDIACMD a = m_askClipInfo(clip, file, 0x2540);
        const int32_t oldEnd = m_counter.RangeEnd();
        if (a.end != MEDIACMD_NOT_GIVEN && static_cast<int32_t>(a.end) > oldEnd) {
          m_counter.SetRange(static_cast<int32_t>(a.start), static_cast<int32_t>(a.end));
          // A counter that already stood at the old end steps back to the frame before it, so play
          // resumes there without a gap.
          if (m_counter.GetTC() >= oldEnd) m_counter.SetTC(oldEnd - 1);
          s.end = a.end;
        }
        // The state also accepts an end that is smaller than before, whereas the counter's range
        // above only grows. Zero and "not given" are ignored.
        if (a.end != 0 && a.end != MEDIACMD_NOT_GIVEN && a.end != s.end) s.end = a.end;
      }
      m_followRange(s);
      m_pSyncWait->SetCurrentState(s);
      break;
    case ctLoadFrames:
      m_followRange(s);
      m_pSyncWait->SetCurrentState(s);
      break;
    case ctRecord:
      break;
    case ctRecStop:
      if (m_NextCommand(&m_counter) != 0) m_activeSleep(1);
      break;
    case ctInsert: case ctBlank: case ctDelete: case ctTrim: case ctChanSelect: case ctGetState:
    case ctSetState: case ctGetValue: case ctSetValue: case ctValueSupported:
      // These commands are no lasting transport states, so Pause takes their place. The change is
      // made on the shared state itself, not by writing the copy back.
      m_pSyncWait->EditCurrentState([](MEDIACMD& s) { s.command = ctPause; });
      break;
    case ctAbort:
      m_activeSleep(12);
      break;
    default:
      break;
  }

  // Asked on every third pass only, as it sends a query to the file; -1 means following is off.
  if (m_liveFollow != -1 && m_passes % 3 == 0) m_liveFollowCheck();
  if (!m_skipNext) m_hardwareFollow();

  // The flag spares exactly one pass both the hardware check and the next command.
  if (m_skipNext) {
    m_skipNext = false;
  } else {
    trace("m_NextCommand-(");
    m_NextCommand(&m_counter);
    trace(")");
  }

  uint32_t recordFrames = 0;
  m_serveRecordQueues(&recordFrames);
  m_pace(recordFrames);
  // Only passes without a sleep count, and m_activeSleep sets the count back to 0, so it tells
  // m_pace how long the worker has run without a break.
  if (!m_sleptThisPass) ++m_idlePasses;
  m_counterFrame.store(m_counter.GetTC());
}

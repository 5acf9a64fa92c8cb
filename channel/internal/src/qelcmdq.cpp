// Command intake on the caller's thread and the queue walk on the worker.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "clipbin.h"
#include "fourcc.h"
#include "qelcmc.h"
#include "qelutil_signal.h"
#include "qelint.h"
#include "qelutil.h"
#include "syncwait.h"

namespace {

const char* const kPlaceholder = "$CHANNEL_NAME$";

bool isDeferred(const MEDIACMD* r) { return (r->flags & cmdflagDeferred) != 0; }
bool hasPosition(const MEDIACMD* r) { return (r->flags & (cmdflagPosAbs | cmdflagPosRel)) != 0; }

std::string clipIdOf(const MEDIACMD* r) {
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(r, id);
  return id;
}

// The speed the state moves at: its own when given, else normal for Play and Record.
int32_t stateSpeed(const MEDIACMD& s) {
  if (s.flags & cmdflagSpeed) return s.speed;
  return (s.command == ctPlay || s.command == ctRecord) ? MEDIACMD_SPEED_NORMAL : 0;
}

MEDIACMD* oldest(DLIST* q) { return static_cast<MEDIACMD*>(d_ListTail(q)); }
MEDIACMD* newer(DLIST* q, MEDIACMD* r) { return static_cast<MEDIACMD*>(d_ListPrev(q, r)); }
MEDIACMD* older(DLIST* q, MEDIACMD* r) { return static_cast<MEDIACMD*>(d_ListNext(q, r)); }

}  // namespace

// -------------------------------------------------------------------------------------
// Handlers: every one reaches the value handler.

int CMediaChannel::m_cmdChanSelect(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::m_cmdGetState(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::m_cmdSetState(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::m_cmdInsert(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::m_cmdBlank(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::m_cmdDelete(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::m_cmdTrim(MEDIACMD* cmd) { return m_handleValue(cmd); }
int CMediaChannel::ValueCmd(MEDIACMD* cmd) { return m_handleValue(cmd); }

int CMediaChannel::m_handleValue(MEDIACMD* cmd) {
  if (!cmd) return -1;
  switch (cmd->command) {
    case ctChanSelect: return CQELBase::m_cmdChanSelect(cmd);
    case ctGetState: return CQELBase::m_cmdGetState(cmd);
    case ctSetState: return CQELBase::m_cmdSetState(cmd);
    case ctInsert: return CQELBase::m_cmdInsert(cmd);
    case ctBlank: return CQELBase::m_cmdBlank(cmd);
    case ctDelete: return CQELBase::m_cmdDelete(cmd);
    case ctTrim: return CQELBase::m_cmdTrim(cmd);
    default: return CQELSettings::ValueCmd(cmd);
  }
}

// -------------------------------------------------------------------------------------
// Intake.

void CMediaChannel::m_replaceChannelName(MEDIACMD* cmd) {
  uint32_t size = cmd->size == 0 ? MEDIACMD_CLIPID_SIZE : std::min<uint32_t>(cmd->size, sizeof(MEDIACMD));
  if (size <= MEDIACMD_NAMES_OFFSET) return;
  char* name = reinterpret_cast<char*>(cmd) + MEDIACMD_NAMES_OFFSET;
  const size_t room = size - MEDIACMD_NAMES_OFFSET;
  std::string text(name, strnlen(name, room));
  if (text.find(kPlaceholder) == std::string::npos) return;

  char alias[CQELSettings::kTextRoom] = {};
  uint32_t len = sizeof alias;
  if (ymCFGValueString(-1, m_configKey, "ChannelAlias", alias, &len, 0) != 0) alias[0] = '\0';
  alias[sizeof alias - 1] = '\0';
  const size_t placeholderLen = strlen(kPlaceholder);
  for (size_t p = text.find(kPlaceholder); p != std::string::npos;
       p = text.find(kPlaceholder, p + strlen(alias))) {
    text.replace(p, placeholderLen, alias);
  }
  // Never past the record: the name is cut and terminated inside it.
  size_t n = std::min(text.size(), room - 1);
  memcpy(name, text.data(), n);
  name[n] = '\0';
}

// A GetValue 95 of a clip to the current media file, in a record of the caller's thread.
MEDIACMD CMediaChannel::m_askClipInfo(const char* clipId, const char* file, uint32_t flags) {
  MEDIACMD q;
  mediaCmdInit(&q, ctGetValue, flags, 95);
  mediaCmdSetClipId(&q, clipId);
  mediaCmdPutString(&q, MEDIACMD_NAMES_OFFSET, file ? file : "");
  if (!m_hCurrentFile || mfSetMode(&m_hCurrentFile, &q) != 0) q.position = MEDIACMD_NOT_GIVEN;
  return q;
}

void CMediaChannel::m_matchFormat(MEDIACMD* cmd, const std::string& clipId, const std::string& file) {
  MEDIACMD answer = m_askClipInfo(clipId.c_str(), file.c_str(), cmdflagStrings);
  if (IsSpecialClip(clipId.c_str())) return;
  char path[CQELSettings::kTextRoom];
  mediaCmdGetString(&answer, MEDIACMD_NAMES_OFFSET, path, sizeof path);
  MFHANDLE f = path[0] ? mfOpen(path, MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0) : nullptr;
  if (!f) return;

  bool changed = false;
  QELVIDEO fv{};
  mfGetFileInfo(&f, 1, nullptr, &fv, nullptr, nullptr);
  const QELVIDEO& hw = m_hwInfo;
  const int32_t fh = std::abs(fv.bmi.biHeight), hh = std::abs(hw.bmi.biHeight);
  const bool sizeClose = std::abs(fv.bmi.biWidth - hw.bmi.biWidth) < 8 && std::abs(fh - hh) < 8;
  const int64_t fr = fv.scale ? fv.rate / fv.scale : 0, hr = hw.scale ? hw.rate / hw.scale : 0;
  if (!(sizeClose && std::llabs(fr - hr) <= 1)) {
    auto progressive = [](const QELVIDEO& v) { return (v.frameType & QEL_FRAME_INTERLACED) ? 0u : 1u; };
    uint32_t fileFormat = vidGetSignalFormat(fv.rate, fv.scale, fv.bmi.biWidth, fh, progressive(fv));
    uint32_t ownFormat = vidGetSignalFormat(hw.rate, hw.scale, hw.bmi.biWidth, hh, progressive(hw));
    if (fileFormat != ownFormat) {
      m_hwValue(ctSetValue, 900, fileFormat);
      changed = true;
    }
  }
  const uint32_t fileBits = fv.bmi.biBitCount, ownBits = hw.bmi.biBitCount;
  auto depth = [&](uint32_t bits, uint32_t mode) {
    m_hwValue(ctSetValue, 722, bits);
    m_hwValue(ctSetValue, 731, mode);
    changed = true;
  };
  if (fileBits != ownBits) {
    if (fileBits == 30 && fh > 0) {
      depth(30, 0x4000);
    } else if ((fileBits == 24 || fileBits == 30 || fileBits == 32) && ownBits != 32 && fccIsRGB(hw.bmi.biCompression)) {
      depth(32, 0x4000);
    } else if (fileBits <= 16 && ownBits > 16 && ownBits != 32) {
      depth(10, 0x10000);
    }
  }
  if (changed && m_cmdReady.load() && clipId != m_lastMatchedClip) {
    snprintf(m_lastMatchedClip, sizeof m_lastMatchedClip, "%s", clipId.c_str());
    m_hwInfo = fv;
    MEDIACMD v;
    mediaCmdInit(&v, ctSetValue, 0x10040, 733);
    v.position = 0;
    intCmd(static_cast<unsigned>(cmd->channel), &v);
  }
  mfClose(&f);
  if (path[0]) snprintf(m_lastMatchedClip, sizeof m_lastMatchedClip, "%s", clipId.c_str());
}

void CMediaChannel::m_prepareClip(MEDIACMD* cmd) {
  const std::string clipId = clipIdOf(cmd);
  char file[CQELSettings::kTextRoom];
  mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, file, sizeof file);

  if ((cmd->flags & cmdflagStrings) && !isDeferred(cmd) && !clipId.empty() &&
      (gdwMatchOutputToClip == 1 || ((cmd->flags & cmdflagOverrideDeferred) && cmd->cmdalt == 1)))
    m_matchFormat(cmd, clipId, file);

  if ((cmd->flags & cmdflagStrings) && !clipId.empty()) {
    MEDIACMD answer = m_askClipInfo(clipId.c_str(), file, cmdflagStrings);
    char path[CQELSettings::kTextRoom];
    mediaCmdGetString(&answer, MEDIACMD_NAMES_OFFSET, path, sizeof path);
    const char* dot = strrchr(path, '.');
    snprintf(m_clipExtension, sizeof m_clipExtension, "%s", dot ? dot : "");

    if ((m_tcSource == 1 || m_tcSource == 2) && !(cmd->flags & cmdflagUseFrameCount)) {
      MEDIACMD q;
      mediaCmdInit(&q, ctGetValue, 0x12150, 150);
      mediaCmdSetClipId(&q, clipId.c_str());
      q.position = q.start = 4097;
      q.speed = static_cast<int32_t>(cmd->position);
      const bool answered = m_hCurrentFile && mfSetMode(&m_hCurrentFile, &q) == 0;
      if (cmd->command == ctSwitch && (!(cmd->flags & cmdflagPosAbs) || cmd->position == MEDIACMD_NOT_GIVEN)) {
        const uint32_t standard = m_signalFormat & 0x1FF;
        uint64_t pos = static_cast<uint64_t>(std::llabs(m_tcOffset)) + static_cast<uint32_t>(m_counterFrame.load());
        if (standard == 50 || standard == 59 || standard == 60) pos /= 2;
        cmd->flags |= cmdflagPosAbs;
        cmd->position = static_cast<uint32_t>(pos);
      }
      if (answered && q.start != MEDIACMD_NOT_GIVEN) m_tcOffset = -static_cast<int64_t>(q.start);
    } else {
      m_tcOffset = 0;
    }
    m_fileValue(&m_hCurrentFile, ctSetValue, 8, m_tcType);
    m_fileValue(&m_hCurrentFile, ctSetValue, 7, m_tcSource);
  }

  if (cmd->flags & cmdflagInvert) {
    MEDIACMD state = currentState();
    char stateFile[CQELSettings::kTextRoom];
    mediaCmdGetString(&state, MEDIACMD_NAMES_OFFSET, stateFile, sizeof stateFile);
    MEDIACMD answer = m_askClipInfo(clipIdOf(&state).c_str(), stateFile, 0x10012000);
    cmd->position = answer.position > 600 ? answer.position - 600 : answer.position;
    cmd->flags = (cmd->flags & ~cmdflagInvert) | 0x4000000 | cmdflagUseFrameCount | cmdflagPosAbs;
  }
}

int CMediaChannel::AddCmd(MEDIACMD* cmd) {
  if (cmd && cmd->magic == MEDIACMD_MAGIC && cmd->command <= ctSwitch) {
    if (cmd->command == ctPause || cmd->command == ctPlay || cmd->command == ctSwitch) m_prepareClip(cmd);
    if ((cmd->command == ctRecord || cmd->command == ctRecStop) && (cmd->flags & cmdflagStrings))
      m_replaceChannelName(cmd);
  }
  return CQELBase::AddCmd(cmd);
}

int CMediaChannel::SetState(MEDIACMD* cmd) {
  if (!cmd) return 0;
  try {
    if (cmd->command == ctStop || cmd->command == ctPause || cmd->command == ctPlay || cmd->command == ctSetValue)
      return AddCmd(cmd);
    if (cmd->command != ctRecord && cmd->command != ctRecStop) return 0;
    if (m_hCurrentFile) {
      QELAUDIO audio{};
      mfGetFileInfo(&m_hCurrentFile, 1, nullptr, nullptr, &audio, nullptr);
      if (m_hHardware) avGetInfo(&m_hHardware, 1, 2, &audio);
      audio.recStartFrame = audio.recEndFrame = audio.recStartSample = audio.recEndSample = 0xFFFFFFFFu;
      audio.recSyncFrame = audio.recSyncSample = audio.recFirstTc = audio.recLastTc = 0xFFFFFFFFu;
      audio.recSamplesWritten = 0;
      mfSetFileInfo(&m_hCurrentFile, 1, nullptr, nullptr, &audio, nullptr);
      QELVIDEO codec{};
      if (m_hHardware && avGetAVCodecInfo(&m_hHardware, m_videoMask, 1, &codec) == 1) {
        mfSetFileInfo(&m_hCurrentFile, 0xFFFFFFFFu, nullptr, &codec, nullptr, nullptr);
        mfSetSysInfo(&m_hCurrentFile, 0xFFFFFFFFu, nullptr, &codec, nullptr, nullptr);
      }
    }
    if (!m_pSyncWait) return 0;
    MEDIACMD state = m_pSyncWait->GetCurrentState();
    if (cmd->flags & cmdflagEndAbs) {
      state.end = cmd->end - ((cmd->flags & cmdflagStartAbs) ? cmd->start : 0);
      state.flags |= cmdflagEndAbs;
    }
    m_recVideoMask = cmd->videoMask;
    m_recAudioMask = cmd->audioMask;
    m_recInfoMask = cmd->infoMask;
    if (m_hCurrentFile) mfSetMode(&m_hCurrentFile, cmd);
    mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, m_recordFileName, sizeof m_recordFileName);
    state.command = cmd->command;
    state.videoMask = cmd->videoMask;
    state.audioMask = cmd->audioMask;
    state.infoMask = cmd->infoMask;
    m_pSyncWait->SetCurrentState(state);
    m_nextFrameMs = ymOSGetMs() + 66;
    m_frameRemainder = m_lastStep = 0;
    return 0;
  } catch (...) {
    return 0;
  }
}

// -------------------------------------------------------------------------------------
// The queue walk.

void CMediaChannel::m_traceQueueLock(int line, const char* what) {
  if (gdwInstrumentInt == 1) ErrOut("\n%s(%d) : %s", "qelcmdq", line, what);
}

int CMediaChannel::m_executeCmd(MEDIACMD* cmd, CQELTransTC2*) {
  if (!m_pSyncWait) return 0;
  MEDIACMD state = m_pSyncWait->GetCurrentState();
  CMediaCmd merger;
  merger.copyMediaCmd(&state, cmd, 0);
  m_pSyncWait->SetCurrentState(state);
  return 0;
}

int CMediaChannel::m_NextCommand(CQELTransTC2* counter) {
  if (!m_cmdReady.load()) return -1;
  struct Busy {
    std::atomic<bool>& flag;
    explicit Busy(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(m_cmdProcessing);

  DLIST* q = &m_cmdQueue;
  if (d_ListCount(q) == 0 && m_deferredWaiting.load() == 0) return 0;

  MEDIACMD state = currentState();
  const int32_t sSpeed = stateSpeed(state);
  const uint32_t standard = m_signalFormat & 0x1FF;
  MEDIACMD* taken = nullptr;
  MEDIACMD* due = nullptr;
  auto discard = [&](MEDIACMD* r) {
    if (d_ListRemove(q, r)) DeleteCmd(r);
  };

  m_traceQueueLock(__LINE__, "cs-forbid-bc-call ");
  ymOSEnterCriticalSection(&m_queueLock);
  d_ListLock(q);
  m_traceQueueLock(__LINE__, "cs-forbid-bc-success ");
  m_deferredWaiting.store(0);
  if (d_ListCount(q) > 0) {
    if (YMHANDLE worker = m_hThread.load()) {
      const int saved = m_savedPriority.load();
      if (ymOSGetThreadPriority(worker) != saved) ymOSSetThreadPriority(worker, saved);
    }
  }

  MEDIACMD* r = oldest(q);
  while (r && !taken) {
    // Deferred Abort: every deferred record goes.
    if (r->command == ctAbort && isDeferred(r)) {
      for (MEDIACMD* x = oldest(q); x;) {
        MEDIACMD* next = newer(q, x);
        if (isDeferred(x)) discard(x);
        x = next;
      }
      due = nullptr;
      r = oldest(q);
      continue;
    }
    if (r->flags & cmdflagOverrideDeferred) {
      for (MEDIACMD* x = newer(q, r); x;) {
        MEDIACMD* next = newer(q, x);
        if (isDeferred(x)) discard(x);
        x = next;
      }
      r->flags &= ~cmdflagOverrideDeferred;
      due = nullptr;
      r = newer(q, r);
      continue;
    }
    if (isDeferred(r)) {
      if (!due) {
        m_deferredWaiting.store(1);
        bool isDue = false;
        const int32_t frame = counter ? counter->GetTC() : 0;
        if ((r->flags & (cmdflagTimeMs | cmdflagTargetMs)) == (cmdflagTimeMs | cmdflagTargetMs)) {
          isDue = static_cast<int64_t>(vsyncGetCurMs()) - 33 * static_cast<int64_t>(m_playDelay) >=
                  static_cast<int64_t>(r->cmdalt);
        } else if (state.command == ctPause) {
          r->flags &= ~cmdflagDeferred;
          isDue = true;
        } else if (!(state.flags & (cmdflagEndAbs | cmdflagStrings))) {
          isDue = true;
        } else if (sSpeed > 0) {
          isDue = state.end == m_lastFrameLoaded + 1 || (standard > 30 && state.end == m_lastFrameLoaded + 2) ||
                  state.end == static_cast<uint32_t>(frame);
        } else if (sSpeed < 0) {
          isDue = static_cast<uint32_t>(frame) == state.start && m_lastFrameLoaded == state.end - 1;
        } else {
          isDue = r->command == ctPause && (r->flags & cmdflagPosAbs) && r->position == state.position;
        }
        if (isDue) due = r;
      }
      r = newer(q, r);
      continue;
    }

    // An immediate record, compared with the state.
    bool clipChange = false, posChange = false, speedChange = false;
    if ((r->flags & cmdflagStrings) && clipIdOf(r) != clipIdOf(&state)) {
      clipChange = posChange = speedChange = true;
      m_singleFrame = m_singleFrameChannel = -1;
      m_singleFrameReload = true;
    }
    const bool sameClip = !(r->flags & cmdflagStrings) || clipIdOf(r) == clipIdOf(&state);
    const bool rangeSame = (r->start == MEDIACMD_NOT_GIVEN && r->end == MEDIACMD_NOT_GIVEN) ||
                           (r->start == state.start && r->end == state.end);
    const int32_t rSpeed = (r->flags & cmdflagSpeed) ? r->speed : MEDIACMD_SPEED_NORMAL;
    if (sameClip && rangeSame && r->command == ctPlay && state.command == ctPlay && rSpeed == sSpeed &&
        sSpeed == MEDIACMD_SPEED_NORMAL && !hasPosition(r)) {
      // A Play that changes nothing: only its loop flag counts.
      const bool loop = (r->flags & cmdflagLoop) != 0;
      discard(r);
      if (m_pSyncWait) {
        if (loop)
          m_pSyncWait->m_pState->flags |= cmdflagLoop;
        else
          m_pSyncWait->m_pState->flags &= ~cmdflagLoop;
      }
      break;
    }
    if ((r->flags & cmdflagPosAbs) || ((r->flags & cmdflagStartAbs) && r->start != state.start)) posChange = true;
    if ((r->flags & cmdflagPosAbs) || ((r->flags & cmdflagSpeed) && r->speed != sSpeed)) speedChange = true;
    const bool unchanged = !hasPosition(r) && r->command == state.command && !posChange && !speedChange;

    if (!unchanged) {
      bool restart = false;
      for (MEDIACMD* x = older(q, r); x;) {
        MEDIACMD* next = older(q, x);
        if (isDeferred(x)) {
          discard(x);
        } else if (((r->command == ctStop || r->command == ctTerminate || r->command == ctAbort) && !hasPosition(x) &&
                    x->command != ctRecStop) ||
                   (r->command == ctPause && x->command == ctPause && hasPosition(r) && hasPosition(x))) {
          discard(x);
        } else if (r->command == ctPlay && x->command == ctPlay) {
          discard(r);
          restart = true;
          break;
        }
        x = next;
      }
      if (restart) {
        due = nullptr;
        r = oldest(q);
        continue;
      }
    }

    if (posChange || speedChange || clipChange) {
      bool restart = false;
      for (MEDIACMD* p = newer(q, r); p;) {
        MEDIACMD* nq = newer(q, p);
        if (!nq) break;
        const bool nqImmediateTransport = !isDeferred(nq) && nq->command < ctEject;
        if ((posChange && nqImmediateTransport && (nq->flags & 0x23C0)) ||
            (clipChange && nqImmediateTransport && (nq->flags & cmdflagStrings)) ||
            (speedChange && (nq->command == ctPause || nq->command == ctPlay) && !(nq->flags & 0x23C0))) {
          discard(p);
          restart = true;
          break;
        }
        p = nq;
      }
      if (restart) {
        due = nullptr;
        r = oldest(q);
        continue;
      }
    }
    d_ListRemove(q, r);
    taken = r;
  }

  m_traceQueueLock(__LINE__, "cs-permit-bc-call ");
  d_ListUnLock(q);
  ymOSLeaveCriticalSection(&m_queueLock);
  m_traceQueueLock(__LINE__, "cs-permit-bc-success ");

  if (!taken) {
    if (!due) return -1;
    d_ListRemove(q, due);
    taken = due;
  }

  // Normalise.
  if (standard >= 31) taken->flags &= ~cmdflagOwnFrames;
  if (taken->command == ctPlay && (taken->flags & cmdflagSpeed) && taken->speed == 0) taken->command = ctPause;
  if ((taken->command == ctPlay) && !(taken->flags & cmdflagSpeed)) {
    taken->speed = MEDIACMD_SPEED_NORMAL;
    taken->flags |= cmdflagSpeed;
  }

  m_executeCmd(taken, counter);
  DeleteCmd(taken);
  if (m_queuedCmds.load() > 0) m_queuedCmds.fetch_sub(1);
  return 0;
}

void CMediaChannel::m_qelThread() {
  while (m_workerStarted.load() == 1) {
    int r = m_NextCommand(&m_counter);
    m_counterFrame.store(m_counter.GetTC());
    if (r == 0 && d_ListCount(&m_cmdQueue) > 0) continue;
    ymOSSleep(m_deferredWaiting.load() || d_ListCount(&m_cmdQueue) ? 5 : 12);
  }
}

// The command queue of a channel: every record enters through AddCmd on the caller's
// thread; the worker takes the next due one with GetCmd.
#include <algorithm>
#include <initializer_list>

#include "qelbase.h"

namespace {

constexpr uint32_t kNotGiven = MEDIACMD_NOT_GIVEN;
constexpr uint32_t kEjectValueId = 509;  // a SetValue the transport flushes treat as a transport command
// The list link lies in the bytes before magic. Copies between two records start here, because
// overwriting the link would tie a record to another node's neighbours.
constexpr size_t kLinkBytes = offsetof(MEDIACMD, magic);

// A relaxed load is enough, since the flag only switches trace output and orders no other data.
bool instrumented() {
  return __atomic_load_n(&gdwInstrumentBaseClass, __ATOMIC_RELAXED) == 1;
}

void trace(int line, const char* text) {
  if (instrumented()) ErrOut("\n%s(%d) : %s", "qelmediacmd", line, text);
}

void status(const char* text) {
  ErrFmtOut(ERRLEVEL_STATUS, "STATUS(vbcMediaCmd): %s\n\r", text);
}

// The queue lock, with the lock trace around entering and leaving.
class QueueLock {
 public:
  // One trace comes before the wait and one after it, so a thread stuck on the section shows a
  // call without a success.
  QueueLock(YMCRITSEC* cs, int line) : m_cs(cs), m_line(line) {
    trace(line, "cs-forbid-bc-call ");
    ymOSEnterCriticalSection(cs);
    trace(line, "cs-forbid-bc-success ");
  }
  ~QueueLock() {
    trace(m_line, "cs-permit-bc-call ");
    ymOSLeaveCriticalSection(m_cs);
    trace(m_line, "cs-permit-bc-success ");
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

 private:
  YMCRITSEC* m_cs;
  int m_line;
};

class ListLock {
 public:
  // FlushTransportCmds and GetCmd both take QueueLock first and this lock second. New code has to
  // keep that order, or two threads can each hold the lock the other wants.
  explicit ListLock(DLIST* list) : m_list(list) { d_ListLock(list); }
  ~ListLock() { d_ListUnLock(m_list); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  DLIST* m_list;
};

// d_ListAddHead puts new records at the head, so the tail is the oldest one and d_ListPrev steps
// from it toward newer ones. The walks rely on this to meet commands in order of arrival.
MEDIACMD* tailOf(DLIST* q) {
  return static_cast<MEDIACMD*>(d_ListTail(q));
}
MEDIACMD* newerThan(DLIST* q, MEDIACMD* r) {
  return static_cast<MEDIACMD*>(d_ListPrev(q, r));
}

bool isIn(uint32_t id, std::initializer_list<uint32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
bool inRange(uint32_t id, uint32_t first, uint32_t last) {
  return id >= first && id <= last;
}

// Value ids whose SetValue carries a frame number to convert in.
bool setValueConvertsIn(uint32_t id) {
  return isIn(id, {1, 3, 5, 21, 23, 912, 913, 1013, 1022, 50003, 50012, 65538, 1000001, 1000005, 1100013}) ||
         inRange(id, 9, 18) || inRange(id, 93, 96);
}

// Value ids whose GetValue (or Transfer) asks for a frame number.
bool getValueConvertsIn(uint32_t id) {
  return isIn(id, {93, 94, 900, 1000001, 1000003, 1000004});
}

// Value ids whose GetValue answers frame numbers.
bool getValueConvertsOut(uint32_t id) {
  return isIn(id, {21, 23, 912, 913, 1013, 1022, 50003, 50012, 65538, 1000001, 1000004, 1000005}) ||
         inRange(id, 9, 18) || inRange(id, 90, 96);
}

uint32_t doubled(uint32_t v) {
  return v * 2;
}

// A frame count scaled toward the channel or back, as a signed number; kept in range.
int32_t scaleSigned(int32_t v, double factor, bool toChannel) {
  // The range is tested on the double, because converting an out-of-range double to int32_t is
  // undefined. With factor 4, 1000000000 toward the channel gives 4000000000 and is held at
  // 2147483647.
  double r = toChannel ? v * factor : v / factor;
  if (r >= 2147483647.0) return 0x7FFFFFFF;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// A result word scaled back to the caller; -1 (not supported) stays -1.
uint32_t wordOut(uint32_t v, const QELRATESCALE& rs) {
  // Half of this word would be 2147483647, which reads like a real answer.
  if (v == kNotGiven) return v;
  if (rs.mode == QELRATESCALE::Doubling) return v / 2;
  double r = v / rs.factor;
  // The cap lies one below the -1 word, so a factor under 1, which enlarges on the way back, can't
  // turn a count into "not supported".
  return r >= static_cast<double>(kNotGiven - 1) ? kNotGiven - 1 : static_cast<uint32_t>(r);
}

bool isDeferred(const MEDIACMD* r) {
  return (r->flags & cmdflagDeferred) != 0;
}

}  // namespace

// The mode picks the ConvertCmdTC overload: Doubling takes the integer form with its own flag
// rules, Factor the floating one, and None leaves the record alone. The way back through
// m_convertOut needs the same scale.
void CQELBase::m_convertIn(MEDIACMD* cmd, const QELRATESCALE& rs) {
  if (rs.mode == QELRATESCALE::Doubling) {
    ConvertCmdTC(cmd, 1);
  } else if (rs.mode == QELRATESCALE::Factor) {
    ConvertCmdTC(cmd, rs.factor, 1);
  }
}

void CQELBase::m_convertOut(MEDIACMD* cmd, const QELRATESCALE& rs) {
  if (rs.mode == QELRATESCALE::Doubling) {
    ConvertCmdTC(cmd, 0);
  } else if (rs.mode == QELRATESCALE::Factor) {
    ConvertCmdTC(cmd, rs.factor, 0);
  }
}

void CQELBase::m_convertValueIn(MEDIACMD* cmd, const QELRATESCALE& rs) {
  // For these commands cmdalt holds the value id, and the id decides which fields are frame
  // numbers. An id in no list passes unconverted, so a new frame-valued id has to enter the list
  // of each direction it travels.
  const uint32_t id = cmd->cmdalt;
  const bool doubling = rs.mode == QELRATESCALE::Doubling;
  if (cmd->command == ctSetValue) {
    if (setValueConvertsIn(id)) {
      m_convertIn(cmd, rs);
    } else if (id == 97 && doubling) {
      if (cmd->position != kNotGiven) cmd->position = doubled(cmd->position);
      if (cmd->end != kNotGiven) cmd->end = doubled(cmd->end);
    } else if (id == 64267 && doubling) {
      if (cmd->position != kNotGiven) cmd->position = doubled(cmd->position);
    } else if (id == kEjectValueId) {
      // ValueCmd runs this record at once, ahead of the queue, so the transport commands still
      // waiting are dropped first.
      FlushTransportCmds(ctEject);
    }
    return;
  }
  // GetValue and Transfer.
  if (getValueConvertsIn(id)) {
    m_convertIn(cmd, rs);
    // The channel's frame pairs: ask for the second frame of the pair.
    if (doubling && (cmd->flags & cmdflagPosAbs) && cmd->position != 0 && cmd->position != kNotGiven) {
      // Caller frame 100 was doubled to 200 and now asks for 201.
      cmd->position += 1;
    }
  } else if (id == 1000000) {
    // For this id position has to come through unscaled while start and end are converted, so it
    // is saved around the call.
    const uint32_t position = cmd->position;
    m_convertIn(cmd, rs);
    cmd->position = position;
  } else if (id == 97 && doubling) {
    cmd->position = doubled(cmd->position);
    cmd->end = doubled(cmd->end);
  }
}

void CQELBase::m_convertValueOut(MEDIACMD* cmd, const QELRATESCALE& rs) {
  if (rs.mode == QELRATESCALE::None) return;
  const uint32_t id = cmd->cmdalt;
  if (id == 1 || id == 3 || id == 5) {
    // These answers also sit in the mask fields, which ConvertCmdTC doesn't touch, so each word is
    // scaled by itself. videoMask stays as it is when the top four bits of speed are 0xA.
    cmd->position = wordOut(cmd->position, rs);
    if ((static_cast<uint32_t>(cmd->speed) >> 28) != 0xA) cmd->videoMask = wordOut(cmd->videoMask, rs);
    cmd->audioMask = wordOut(cmd->audioMask, rs);
    cmd->infoMask = wordOut(cmd->infoMask, rs);
  } else if (getValueConvertsOut(id)) {
    m_convertOut(cmd, rs);
  } else if (id == 97 && rs.mode == QELRATESCALE::Doubling) {
    cmd->position /= 2;
    cmd->end /= 2;
  }
}

// Lifts the worker's priority until it next finds a record in GetCmd, which puts m_savedPriority
// back.
void CQELBase::m_raiseWorker() {
  YMHANDLE worker = m_hThread.load();
  if (!worker) return;
  int current = ymOSGetThreadPriority(worker);
  if (current == 0x7FFFFFFF) return;  // the worker has just been released
  // Only a priority of the worker's own is kept: a second command before the worker
  // took the first must not keep the raised one as the one to return to.
  if (current != kRaisedPriority) m_savedPriority.store(current);
  ymOSSetThreadPriority(worker, kRaisedPriority);
}

// Answers 0 for a queued command, 1 for a wrong magic, 2 for null or too many queued records for
// another deferred one, 3 when memory or the list fails, and -1 for a mode rejection or an
// exception. Commands executed at once answer with their handler's result. The record is input and
// output: it is converted in place and may come back holding channel state.
int CQELBase::AddCmd(MEDIACMD* cmd) {
  if (!cmd) return 2;
  if (cmd->magic != MEDIACMD_MAGIC) return 1;
  mediaCmdNormalizeSize(cmd);
  if (cmd->size >= sizeof(MEDIACMD)) return m_addCmd(cmd);
  // A short record: every field it lacks reads as in a default record, and nothing is
  // read from or written to the caller's record past its size.
  MEDIACMD work;
  mediaCmdInit(&work, 0, 0, kNotGiven);
  memcpy(&work, cmd, cmd->size);
  // The work record keeps the caller's size, so later copies by size stop where the caller's
  // record ends.
  work.size = cmd->size;
  int result = m_addCmd(&work);
  // Answers and channel state reach the caller through this copy, whatever the result was.
  memcpy(cmd, &work, cmd->size);
  return result;
}

// Converts frame numbers first, then applies the mode limits, then executes or queues, because
// handlers and queue work in the channel's count. The scale is read once, so the way back uses the
// same one even if the signal format changes meanwhile.
int CQELBase::m_addCmd(MEDIACMD* cmd) {
  try {
    const QELRATESCALE rs = m_rateScale();
    const bool deferred = isDeferred(cmd);

    // Into the channel's frame count.
    switch (cmd->command) {
      case ctStop:
      case ctEject:
      case ctValueSupported:
        break;
      case ctPlay:
      case ctSwitch:
        m_convertIn(cmd, rs);
        // A play at speed 0 is handled like a pause, which makes waiting stops, records and plays
        // pointless. A deferred one leaves them, since it is to run after them.
        if (cmd->speed == 0 && !deferred) FlushTransportCmds(ctPause);
        break;
      case ctRecord:
        m_convertIn(cmd, rs);
        // For a record, speed is scaled like a frame count. The value -1 is kept, since doubling
        // would make it -2.
        if ((cmd->flags & cmdflagSpeed) && cmd->speed != -1) {
          if (rs.mode == QELRATESCALE::Doubling) {
            cmd->speed = static_cast<int32_t>(doubled(static_cast<uint32_t>(cmd->speed)));
          } else if (rs.mode == QELRATESCALE::Factor) {
            cmd->speed = scaleSigned(cmd->speed, rs.factor, true);
          }
        }
        break;
      case ctRecStop:
      case ctInsert:
      case ctBlank:
      case ctDelete:
      case ctTrim:
      case ctChanSelect:
      case ctGetState:
      case ctSetState:
      case ctError:
      case ctTerminate:
      case ctAbort:
        m_convertIn(cmd, rs);
        break;
      case ctTransfer:
      case ctGetValue:
      case ctSetValue:
        m_convertValueIn(cmd, rs);
        break;
      default:  // Pause, code 20 and codes above 21
        m_convertIn(cmd, rs);
        if (!deferred) FlushTransportCmds(ctPause);
        break;
    }

    // Mode checks, and the commands executed at once.
    const bool playOnly = (m_playFlags & 1) != 0;
    const bool recordOnly = (m_recordFlags & 1) != 0;
    int result = 0;
    switch (cmd->command) {
      case ctStop:
        if (playOnly) {
          status("Stop:rejected(PlayOnlyMode)");
          // The command isn't refused but changed to one the mode allows, and then queued.
          cmd->command = ctPause;
        }
        break;
      case ctPause:
        if (recordOnly) {
          status("Pause:rejected(RecordOnlyMode)");
          cmd->command = ctStop;
        }
        break;
      case ctPlay:
      case ctSwitch:
        if (recordOnly) {
          status("Play:rejected(RecordOnlyMode)");
          return -1;
        }
        if (cmd->flags & cmdflagSpeed) {
          // 64-bit values keep the negated limit from overflowing. With a limit of 1000, a speed
          // of -1500 becomes -1000.
          const int64_t speed = cmd->speed;
          const int64_t max = m_maxSpeed;
          if (speed > max) cmd->speed = static_cast<int32_t>(max);
          if (speed < -max) cmd->speed = static_cast<int32_t>(-max);
        }
        break;
      case ctRecord:
      case ctRecStop:
      case ctTransfer:
        if (playOnly) {
          status("Record:rejected(PlayOnlyMode)");
          return -1;
        }
        break;
      case ctInsert:
      case ctBlank:
      case ctDelete:
      case ctTrim:
      case ctGetState:
      case ctSetState:
        // These run on the caller's thread, and their fields are converted back even when the
        // handler fails or the insert is inhibited.
        switch (cmd->command) {
          case ctInsert:
            result = m_insInhibit ? -1 : m_cmdInsert(cmd);
            break;
          case ctBlank:
            result = m_cmdBlank(cmd);
            break;
          case ctDelete:
            // An inhibited delete isn't refused like an inhibited insert; the same record is
            // blanked.
            result = m_delInhibit ? m_cmdBlank(cmd) : m_cmdDelete(cmd);
            break;
          case ctTrim:
            result = m_cmdTrim(cmd);
            break;
          case ctGetState:
            result = m_cmdGetState(cmd);
            break;
          default:
            result = m_cmdSetState(cmd);
            break;
        }
        m_convertOut(cmd, rs);
        return result;
      case ctGetValue:
        result = ValueCmd(cmd);
        m_convertValueOut(cmd, rs);
        return result;
      case ctSetValue:
      case ctValueSupported:
        return ValueCmd(cmd);
      default:  // Eject, ChanSelect, Error, Terminate, Abort, code 20 and the rest: queued
        break;
    }
    return m_queueCopy(cmd, rs);
  } catch (...) {
    ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vbcMediaCmd): %s\n\r", "\nQELMediaCmd::AddCmd() Exception");
    return -1;
  }
}

// The queue gets its own heap copy, so the caller may reuse its record once AddCmd returns.
// Ownership passes to the queue with d_ListAddHead, and whoever removes the copy frees it with
// YMFree.
int CQELBase::m_queueCopy(MEDIACMD* cmd, const QELRATESCALE& rs) {
  // The limit counts immediate commands too, but only deferred ones are refused.
  if (isDeferred(cmd) && d_ListCount(&m_cmdQueue) >= kMaxQueuedDeferred) return 2;

  const uint32_t size = std::max<uint32_t>(MEDIACMD_STD_SIZE, cmd->size);
  auto* copy = static_cast<MEDIACMD*>(YMAlloc(size));
  if (!copy) return 3;
  memset(copy, 0, size);
  mediaCmdInit(copy, 0, 0, kNotGiven);

  // Set before the copy is made, so that both the copy and the tests of cmd->flags below see it.
  if (m_tcSource == 4 || m_tcSource == 7) cmd->flags |= cmdflagUseFrameCount;
  memcpy(copy, cmd, cmd->size);
  // The caller's first bytes are no node of this queue, and the copy is a whole record
  // however short the caller's was.
  d_ListInitNode(copy);
  copy->size = size;

  if (m_pSyncWait) {
    // Only the copy is resolved against the channel state; cmd keeps the position as it was for
    // the lookup below.
    m_formatCmd(copy, m_pSyncWait->GetCurrentState());
    const uint32_t f = cmd->flags;
    if (!(f & cmdflagUseFrameCount) && cmd->position != kNotGiven && !(f & cmdflagPosRel) &&
        (m_tcSource == 1 || m_tcSource == 2)) {
      // The lookup takes the position from cmd, because the one in the copy may already include
      // the timecode offset.
      const uint32_t tc = static_cast<uint32_t>(getVitcToTc(cmd->position));
      if (tc != kNotGiven && tc != cmd->position) copy->position = tc;
    }
  }

  if (!d_ListAddHead(&m_cmdQueue, copy)) {
    YMFree(copy);
    return 3;
  }
  // Once linked, the copy may be taken and freed by the worker at any moment, so nothing from here
  // on reads it.
  m_queuedCmds.fetch_add(1);
  m_raiseWorker();

  if (cmd->flags & cmdflagNoReturn) return 0;
  if (m_pSyncWait) {
    // The channel state, within the caller's size; the caller's link and size stay.
    const MEDIACMD state = m_pSyncWait->GetCurrentState();
    const uint32_t callerSize = cmd->size;
    const size_t n = std::min<size_t>(callerSize, sizeof state);
    if (n > kLinkBytes) {
      memcpy(reinterpret_cast<uint8_t*>(cmd) + kLinkBytes,
             reinterpret_cast<const uint8_t*>(&state) + kLinkBytes, n - kLinkBytes);
    }
    cmd->size = callerSize;
  }
  cmd->flags &= ~cmdflagNoReturn;
  // Converts what cmd holds now, the channel state or the command itself, going by the flags it
  // now carries.
  m_convertOut(cmd, rs);
  return 0;
}

// Drops waiting commands that a new one makes pointless and answers how many. With ctPause these
// are stops, records, record stops and plays, except plays with an explicit speed of 0. Another
// value drops the codes below ctEject other than itself, so ctEject leaves ejects and higher
// codes. A SetValue of the eject id goes in either case.
int CQELBase::FlushTransportCmds(uint32_t keep) {
  QueueLock queueLock(&m_queueLock, __LINE__);
  ListLock listLock(&m_cmdQueue);
  int count = 0;
  MEDIACMD* r = tailOf(&m_cmdQueue);
  while (r) {
    // Fetched before the removal, since r may be freed below.
    MEDIACMD* newer = newerThan(&m_cmdQueue, r);
    bool remove;
    if (r->command == ctSetValue && r->cmdalt == kEjectValueId) {
      remove = true;
    } else if (keep == ctPause) {
      remove = r->command == ctStop || r->command == ctRecord || r->command == ctRecStop ||
               (r->command == ctPlay && !((r->flags & cmdflagSpeed) && r->speed == 0));
    } else {
      remove = r->command != keep && r->command < ctEject;
    }
    if (remove && d_ListRemove(&m_cmdQueue, r)) {
      YMFree(r);
      ++count;
    }
    r = newer;
  }
  return count;
}

// Whether a deferred record at the head of the walk may run now.
bool CQELBase::m_deferredDue(MEDIACMD* r) {
  // GetCmd calls this with both locks held. The test can change what it looks at, the trigger of
  // the state record or the deferred flag of r, so it isn't a free query.
  if ((r->flags & cmdflagTimeMs) && (r->flags & cmdflagTargetMs)) {
    // Each unit of m_playDelay puts the start off by 33 ms: with a delay of 3 and cmdalt 10000,
    // the record is due once the clock reads 10099. Signed 64-bit values keep an early clock from
    // wrapping below zero.
    const int64_t now = static_cast<int64_t>(vsyncGetCurMs()) - 33 * static_cast<int64_t>(m_playDelay);
    return now >= static_cast<int64_t>(r->cmdalt);
  }
  MEDIACMD* state = currentStateRecord();
  if (!state) return true;  // no current operation to wait for
  const uint32_t sf = state->flags;
  if (state->command == ctPause && (sf & cmdflagTrigger)) {
    // The trigger is used up by this record, which stays marked as deferred, unlike in the branch
    // below.
    state->flags &= ~cmdflagTrigger;
    return true;
  }
  if (state->command == ctPause || state->command == ctStop) {
    // Nothing is running, so r goes on as an ordinary command.
    r->flags &= ~cmdflagDeferred;
    return true;
  }
  // An operation without an end gives no point to wait for.
  if (!(sf & (cmdflagEndAbs | cmdflagStrings))) return true;
  const bool speedGiven = (sf & cmdflagSpeed) != 0;
  const bool running = state->command == ctRecord || state->command == ctPlay;
  // Forward motion waits for end and reverse motion for start, both by exact equality. At a
  // positive speed with end 300, position 250 still waits and position 300 is due.
  if (speedGiven && state->speed > 0 && state->position == state->end) return true;
  if (!speedGiven && running && state->position == state->end) return true;
  if (speedGiven && state->speed < 0 && state->position == state->start) return true;
  if (speedGiven && state->speed == 0) return true;
  if (!speedGiven && !running) return true;
  return false;
}

// Walks from the oldest record to the newest. The first immediate command wins, and only without
// one does the first due deferred record run. Answers 0 with the command in out, or -1 when the
// queue is empty or nothing is due. m_deferredWaiting tells afterwards whether the walk had a
// deferred record to consider.
int CQELBase::GetCmd(MEDIACMD*& out) {
  m_deferredWaiting.store(0);
  MEDIACMD* taken = nullptr;
  {
    QueueLock queueLock(&m_queueLock, __LINE__);
    ListLock listLock(&m_cmdQueue);
    DLIST* q = &m_cmdQueue;
    if (d_ListCount(q) == 0) return -1;

    if (YMHANDLE worker = m_hThread.load()) {
      const int saved = m_savedPriority.load();
      if (ymOSGetThreadPriority(worker) != saved) ymOSSetThreadPriority(worker, saved);
    }

    auto freeIf = [q](auto match) {
      for (MEDIACMD* r = tailOf(q); r;) {
        MEDIACMD* newer = newerThan(q, r);
        if (match(r) && d_ListRemove(q, r)) YMFree(r);
        r = newer;
      }
    };

    MEDIACMD* candidate = nullptr;
    MEDIACMD* r = tailOf(q);
    while (r) {
      if (r->command == ctAbort && isDeferred(r)) {
        // A deferred abort cancels the deferred records, itself included. Since r is then freed,
        // the walk starts again at the oldest survivor.
        freeIf(isDeferred);
        candidate = nullptr;
        r = tailOf(q);
        continue;
      }
      if (r->flags & cmdflagOverrideDeferred) {
        for (MEDIACMD* n = newerThan(q, r); n;) {
          MEDIACMD* next = newerThan(q, n);
          if (isDeferred(n) && d_ListRemove(q, n)) YMFree(n);
          n = next;
        }
        // Cleared so that the sweep runs once for this record; a later pass treats it as an
        // ordinary entry.
        r->flags &= ~cmdflagOverrideDeferred;
        candidate = nullptr;
        r = newerThan(q, r);
        continue;
      }
      if (!isDeferred(r)) {
        taken = r;
        break;
      }
      // Asking stops at the first due record, because m_deferredDue can use up a trigger. The walk
      // still goes on, since a newer immediate command takes precedence.
      if (!candidate) {
        m_deferredWaiting.store(1);
        if (m_deferredDue(r)) candidate = r;
      }
      r = newerThan(q, r);
    }

    if (taken) {
      // An immediate command cancels the deferred ones. Stop, terminate and abort clear the rest
      // too, save record stops and commands with an absolute position.
      freeIf([taken](MEDIACMD* x) { return x != taken && isDeferred(x); });
      const uint32_t c = taken->command;
      if (c == ctStop || c == ctTerminate || c == ctAbort) {
        freeIf([taken](MEDIACMD* x) {
          return x != taken && !(x->flags & cmdflagPosAbs) && x->command != ctRecStop;
        });
      }
    } else {
      taken = candidate;
    }
    // Unlinked under the locks, the record belongs to this call alone and can be copied after they
    // are released.
    if (taken) d_ListRemove(q, taken);
  }
  if (!taken) return -1;
  if (!out) {
    // Without a place to put it, the command is dropped and not queued again.
    YMFree(taken);
    return -1;
  }
  // Never past either record: as many bytes as the smaller size; the caller's link stays.
  const uint32_t n = std::min(out->size, taken->size);
  if (n > kLinkBytes) {
    memcpy(reinterpret_cast<uint8_t*>(out) + kLinkBytes, reinterpret_cast<const uint8_t*>(taken) + kLinkBytes,
           n - kLinkBytes);
  }
  // If out has 200 bytes and the record 120, size becomes 120 and tells the reader how much is
  // valid.
  if (n >= offsetof(MEDIACMD, size) + sizeof(uint32_t)) out->size = n;
  YMFree(taken);
  return 0;
}

// Pairs with the YMAlloc in m_queueCopy. A record still linked has to leave the queue first, or
// the list would point to freed memory.
void CQELBase::DeleteCmd(MEDIACMD* cmd) {
  if (cmd) YMFree(cmd);
}

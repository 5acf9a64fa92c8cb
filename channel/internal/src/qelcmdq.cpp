// Command intake on the caller's thread and the queue walk on the worker.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "clipbin.h"
#include "fourcc.h"
#include "qelcmc.h"
#include "qelutil_signal.h"
#include "qelint.h"
#include "qelutil.h"
#include "syncwait.h"
#include "timecode.h"

namespace {

// AddCmd swaps this token for the configured ChannelAlias in the names of Record and RecStop. With
// alias CAM1, "$CHANNEL_NAME$_01" becomes "CAM1_01".
const char* const kPlaceholder = "$CHANNEL_NAME$";

bool isDeferred(const MEDIACMD* r) { return (r->flags & cmdflagDeferred) != 0; }
// A record's position field is taken as given only when one of these two flags is set, so test
// this before reading it.
bool hasPosition(const MEDIACMD* r) { return (r->flags & (cmdflagPosAbs | cmdflagPosRel)) != 0; }

// The buffer holds one character more than MEDIACMD_CLIPID_LEN for the terminator. The result is a
// std::string, so two ids can be compared by value.
std::string clipIdOf(const MEDIACMD* r) {
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(r, id);
  return id;
}

// The speed the state moves at: its own when given, else normal for Play and Record.
MEDIACMD* oldest(DLIST* q) { return static_cast<MEDIACMD*>(d_ListTail(q)); }
// The oldest record sits at the tail, so going towards newer records means d_ListPrev. The walks
// end when this returns null.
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

// -------------------------------------------------------------------------------------
// Intake.

void CMediaChannel::m_replaceChannelName(MEDIACMD* cmd) {
  // A size of 0 counts as MEDIACMD_CLIPID_SIZE, and a larger claim is cut to sizeof(MEDIACMD), so
  // the edit in place stays inside the record.
  uint32_t size = cmd->size == 0 ? MEDIACMD_CLIPID_SIZE : std::min<uint32_t>(cmd->size, sizeof(MEDIACMD));
  // A record that ends at or before the names has no text to change. Past this test room is at
  // least 1, which the terminator below needs.
  if (size <= MEDIACMD_NAMES_OFFSET) return;
  char* name = reinterpret_cast<char*>(cmd) + MEDIACMD_NAMES_OFFSET;
  const size_t room = size - MEDIACMD_NAMES_OFFSET;
  // The name may fill its room without a terminator, so the read is bounded by room.
  std::string text(name, strnlen(name, room));
  if (text.find(kPlaceholder) == std::string::npos) return;

  char alias[CQELSettings::kTextRoom] = {};
  uint32_t len = sizeof alias;
  // When the setting can't be read the alias is empty, and the placeholder is then removed from
  // the name.
  if (ymCFGValueString(-1, m_configKey, "ChannelAlias", alias, &len, 0) != 0) alias[0] = '\0';
  alias[sizeof alias - 1] = '\0';
  const size_t placeholderLen = strlen(kPlaceholder);
  // The search goes on behind the inserted alias. An alias that itself contained the placeholder
  // would otherwise be expanded without end.
  for (size_t p = text.find(kPlaceholder); p != std::string::npos;
       p = text.find(kPlaceholder, p + strlen(alias))) {
    text.replace(p, placeholderLen, alias);
  }
  // Never past the record: the name is cut and terminated inside it.
  size_t n = std::min(text.size(), room - 1);
  // With room 16 and a text of 20 characters, 15 are copied and the terminator goes to index 15.
  memcpy(name, text.data(), n);
  name[n] = '\0';
}

// A GetValue 95 of a clip to the current media file, in a record of the caller's thread.
MEDIACMD CMediaChannel::m_askClipInfo(const char* clipId, const char* file, uint32_t flags) {
  // The answer is a record returned by value. Its position is MEDIACMD_NOT_GIVEN when there is no
  // current file or the file layer refuses, and most callers test that field before they use start
  // and end.
  MEDIACMD q;
  mediaCmdInit(&q, ctGetValue, flags, 95);
  mediaCmdSetClipId(&q, clipId);
  mediaCmdPutString(&q, MEDIACMD_NAMES_OFFSET, file ? file : "");
  if (!m_hCurrentFile || mfSetMode(&m_hCurrentFile, &q) != 0) q.position = MEDIACMD_NOT_GIVEN;
  return q;
}

// Asks the file layer for the clip's path, opens that file and compares its video format with
// m_hwInfo. Where they differ it sets hardware values 900, 722 and 731, then hands a SetValue 733
// to intCmd. Special clips, and files that won't open, change nothing.
void CMediaChannel::m_matchFormat(MEDIACMD* cmd, const std::string& clipId, const std::string& file) {
  MEDIACMD answer = m_askClipInfo(clipId.c_str(), file.c_str(), cmdflagStrings);
  if (IsSpecialClip(clipId.c_str())) return;
  char path[CQELSettings::kTextRoom];
  mediaCmdGetString(&answer, MEDIACMD_NAMES_OFFSET, path, sizeof path);
  // The file gets a handle of its own, so m_hCurrentFile stays as it is. The handle is closed at
  // the end of the method.
  MFHANDLE f = path[0] ? mfOpen(path, MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0) : nullptr;
  if (!f) return;

  bool changed = false;
  QELVIDEO fv{};
  mfGetFileInfo(&f, 1, nullptr, &fv, nullptr, nullptr);
  // This is a reference, not a copy. Once m_hwInfo is assigned below, hw reads the file's format,
  // so the comparisons must come before that.
  const QELVIDEO& hw = m_hwInfo;
  const int32_t fh = std::abs(fv.bmi.biHeight), hh = std::abs(hw.bmi.biHeight);
  // Heights are compared without sign, because biHeight can be negative. 1080 against 1086 lines
  // counts as close, 1080 against 1088 does not.
  const bool sizeClose = std::abs(fv.bmi.biWidth - hw.bmi.biWidth) < 8 && std::abs(fh - hh) < 8;
  // The whole-number division makes 30000/1001 into 29, which is why a difference of 1 from 30 is
  // let through below. A zero scale gives 0 and avoids the division.
  const int64_t fr = fv.scale ? fv.rate / fv.scale : 0, hr = hw.scale ? hw.rate / hw.scale : 0;
  if (!(sizeClose && std::llabs(fr - hr) <= 1)) {
    auto progressive = [](const QELVIDEO& v) { return (v.frameType & QEL_FRAME_INTERLACED) ? 0u : 1u; };
    uint32_t fileFormat = vidGetSignalFormat(fv.rate, fv.scale, fv.bmi.biWidth, fh, progressive(fv));
    uint32_t ownFormat = vidGetSignalFormat(hw.rate, hw.scale, hw.bmi.biWidth, hh, progressive(hw));
    // Sizes or rates that differ may still map to the same signal format, and then the hardware is
    // left alone.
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
  // The first branch that fits wins. A 24-bit file on a 16-bit RGB output asks for 32, and a
  // 16-bit file on a 30-bit output asks for 10.
  if (fileBits != ownBits) {
    if (fileBits == 30 && fh > 0) {
      depth(30, 0x4000);
    } else if ((fileBits == 24 || fileBits == 30 || fileBits == 32) && ownBits != 32 && fccIsRGB(hw.bmi.biCompression)) {
      depth(32, 0x4000);
    } else if (fileBits <= 16 && ownBits > 16 && ownBits != 32) {
      depth(10, 0x10000);
    }
  }
  // A clip that was the last one matched doesn't send value 733 again and doesn't replace
  // m_hwInfo, even if the values above were set once more.
  if (changed && m_cmdReady.load() && clipId != m_lastMatchedClip) {
    snprintf(m_lastMatchedClip, sizeof m_lastMatchedClip, "%s", clipId.c_str());
    m_hwInfo = fv;
    MEDIACMD v;
    mediaCmdInit(&v, ctSetValue, 0x10040, 733);
    v.position = 0;
    intCmd(static_cast<unsigned>(cmd->channel), &v);
  }
  mfClose(&f);
  // The clip is remembered when nothing had to change, too.
  if (path[0]) snprintf(m_lastMatchedClip, sizeof m_lastMatchedClip, "%s", clipId.c_str());
}

// Runs at intake for Pause, Play and Switch, before the record is queued. It matches the output to
// the clip, sets the timecode offset and, for an inverted command, works out the position to go
// to. The queued record carries the results.
void CMediaChannel::m_prepareClip(MEDIACMD* cmd) {
  const std::string clipId = clipIdOf(cmd);
  char file[CQELSettings::kTextRoom];
  mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, file, sizeof file);

  // Matching is for immediate commands that name a clip. It is turned on for the channel by
  // gdwMatchOutputToClip, or for one command by cmdflagOverrideDeferred with cmdalt 1.
  if ((cmd->flags & cmdflagStrings) && !isDeferred(cmd) && !clipId.empty() &&
      (gdwMatchOutputToClip == 1 || ((cmd->flags & cmdflagOverrideDeferred) && cmd->cmdalt == 1)))
    m_matchFormat(cmd, clipId, file);

  if ((cmd->flags & cmdflagStrings) && !clipId.empty()) {
    MEDIACMD answer = m_askClipInfo(clipId.c_str(), file, cmdflagStrings);
    char path[CQELSettings::kTextRoom];
    mediaCmdGetString(&answer, MEDIACMD_NAMES_OFFSET, path, sizeof path);
    const char* dot = strrchr(path, '.');
    // The dot is kept: "/media/a.mov" gives ".mov", and a path without a dot gives an empty
    // extension.
    snprintf(m_clipExtension, sizeof m_clipExtension, "%s", dot ? dot : "");

    if ((m_tcSource == 1 || m_tcSource == 2) && !(cmd->flags & cmdflagUseFrameCount)) {
      MEDIACMD q;
      mediaCmdInit(&q, ctGetValue, 0x12150, 150);
      mediaCmdSetClipId(&q, clipId.c_str());
      q.position = q.start = 4097;
      // The speed field carries the requested position into this query. The answer comes back in
      // start.
      q.speed = static_cast<int32_t>(cmd->position);
      const bool answered = m_hCurrentFile && mfSetMode(&m_hCurrentFile, &q) == 0;
      // A Switch that gives no absolute position gets one here, taken from where the channel
      // stands now.
      if (cmd->command == ctSwitch && (!(cmd->flags & cmdflagPosAbs) || cmd->position == MEDIACMD_NOT_GIVEN)) {
        const uint32_t standard = m_signalFormat & 0x1FF;
        // This must run before m_tcOffset is replaced below, since it needs the offset of the clip
        // being left. The sum is made in 64 bits so that it can't wrap.
        uint64_t pos = static_cast<uint64_t>(std::llabs(m_tcOffset)) + static_cast<uint32_t>(m_counterFrame.load());
        // These three formats count two frames for one of the position: offset 100 and counter 500
        // make 600, and the position becomes 300.
        if (standard == 50 || standard == 59 || standard == 60) pos /= 2;
        cmd->flags |= cmdflagPosAbs;
        cmd->position = static_cast<uint32_t>(pos);
      }
      // The offset is the negated start, so a start of 3600 is kept as -3600. Without an answer
      // the earlier offset stays.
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
    // The position goes 600 frames before the one reported: 1000 becomes 400. At 600 or below it
    // is taken as it is, so the subtraction can't go under zero.
    cmd->position = answer.position > 600 ? answer.position - 600 : answer.position;
    // Invert is taken off here, and the command goes on as one with an absolute position in frame
    // counts.
    cmd->flags = (cmd->flags & ~cmdflagInvert) | 0x4000000 | cmdflagUseFrameCount | cmdflagPosAbs;
  }
}

namespace {

// stat follows symbolic links, so a link to a folder counts as one. A failing stat means no
// folder.
bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Turns the name in the record into a checked absolute path and writes it back with
// cmdflagStrings. The name is the one given, else the clip id, else a default when derive is set.
// It returns 0 with cmd untouched when there is no name and derive is off, and -1 with cmd
// untouched when a name is refused.
int CMediaChannel::m_resolveRecordFile(MEDIACMD* cmd, bool derive) {
  char name[CQELSettings::kTextRoom] = {};
  if (cmd->flags & cmdflagStrings) mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, name, sizeof name);
  std::string path = name;
  bool generated = false;
  if (path.empty()) {
    std::string id = clipIdOf(cmd);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    // The clip id serves as a file name only if it has no slash and isn't a special clip.
    if (!id.empty() && id.find('/') == std::string::npos && !IsSpecialClip(id.c_str())) {
      path = id;
    } else if (derive) {
      char stem[CQELSettings::kTextRoom] = {};
      uint32_t len = sizeof stem;
      if (ymCFGValueString(-1, m_configKey, "DefaultRecordName", stem, &len, 0) != 0) stem[0] = '\0';
      stem[sizeof stem - 1] = '\0';
      // A configured name with a slash is passed over for "Record", so the setting can't choose
      // the folder.
      path = stem[0] && !strchr(stem, '/') ? stem : "Record";
      // A generated name is made unique further down. A name the caller gave is refused when the
      // file exists.
      generated = true;
    } else {
      return 0;
    }
  }
  // Reports the reason and returns -1, so that a check can end the method with a single return.
  auto refuse = [&](const char* why) {
    ErrMsgOut(kErrMediaOpen, "qelInt->Record", 0, 0, 0, 0);
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(vICmdQ): %s\n\r", why);
    return -1;
  };
  // A name without a folder goes into the record folder.
  if (path[0] != '/') {
    if (!m_recordDirectory[0]) return refuse("Record: no record folder");
    std::string folder = m_recordDirectory;
    if (folder.back() != '/') folder += '/';
    path = folder + path;
  }
  // Looks at the path one component at a time and refuses those that are exactly "..": "/rec/../x"
  // is refused and "/rec/a..b" passes. The last round has next equal to the path's size, which
  // moves at past the end.
  for (size_t at = 0; at <= path.size();) {
    const size_t next = std::min(path.find('/', at), path.size());
    if (path.compare(at, next - at, "..") == 0) return refuse("Record: a name may not climb folders (..)");
    at = next + 1;
  }
  // A slash is sure to be found: the path either began with one or got a folder and a slash in
  // front.
  const size_t slash = path.find_last_of('/');
  const std::string leaf = path.substr(slash + 1);
  if (leaf.empty()) return refuse("Record: no file name");
  // "take1" becomes "take1.mov". Only the leaf is searched, so a dot in a folder's name doesn't
  // count as an extension.
  if (leaf.find('.') == std::string::npos) path += ".mov";
  const int type = mfGuessFileType(path.c_str(), 0);
  uint32_t typeFlags = 0;
  if (type <= 0 || mfGetFileTypeInfo(static_cast<uint32_t>(type), nullptr, 0, nullptr, 0, nullptr, 0, &typeFlags) != 0 ||
      !(typeFlags & MF_TYPEFLAG_WRITE))
    return refuse("Record: the layer cannot write files of that type");
  // For a file directly under the root the slash is at index 0, and the folder must stay "/"
  // instead of becoming empty. The index still holds after the extension was added, because that
  // went on the end.
  const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
  if (!isFolder(folder) || access(folder.c_str(), W_OK) != 0)
    return refuse("Record: the record folder is not there or not writable");
  // This has to come before the test for an existing file, or a second recording under the default
  // name would be refused.
  if (generated) path = uniqueExportPath(path);
  struct stat st;
  // lstat doesn't follow links, so a link that points nowhere also counts as a file that is there.
  if (path.empty() || lstat(path.c_str(), &st) == 0) return refuse("Record: the file is there already");
  // The path has to fit two places with its terminator: the kTextRoom buffers it is read into, and
  // the space behind MEDIACMD_NAMES_OFFSET in a standard record.
  if (path.size() >= CQELSettings::kTextRoom || MEDIACMD_NAMES_OFFSET + path.size() + 1 > MEDIACMD_STD_SIZE)
    return refuse("Record: the name is too long");
  // The full path is stored, so when m_execRecord resolves the record again it arrives at the same
  // file.
  mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, path.c_str());
  cmd->flags |= cmdflagStrings;
  return 0;
}

// The magic and the command range are checked before other fields are read. A record that fails
// them goes to the base class as it came. The placeholder is replaced before the name is resolved,
// so the checks see the final name.
int CMediaChannel::AddCmd(MEDIACMD* cmd) {
  if (cmd && cmd->magic == MEDIACMD_MAGIC && cmd->command <= ctSwitch) {
    if (cmd->command == ctPause || cmd->command == ctPlay || cmd->command == ctSwitch) m_prepareClip(cmd);
    if ((cmd->command == ctRecord || cmd->command == ctRecStop) && (cmd->flags & cmdflagStrings))
      m_replaceChannelName(cmd);
    // A Record that names its file is checked now: the caller hears of a bad name.
    if ((cmd->command == ctRecord || cmd->command == ctLoadFrames) && (cmd->flags & cmdflagStrings) &&
        m_recordsIntoSpace() && m_resolveRecordFile(cmd, false) != 0)
      return -1;
  }
  return CQELBase::AddCmd(cmd);
}

// Stop, Pause, Play and SetValue go through the queue by way of AddCmd. Record and RecStop are
// carried out here at once, and other commands return 0 with no effect. Exceptions end here and
// return 0, so that value doesn't prove the command was carried out.
int CMediaChannel::SetState(MEDIACMD* cmd) {
  if (!cmd) return 0;
  try {
    if (cmd->command == ctStop || cmd->command == ctPause || cmd->command == ctPlay || cmd->command == ctSetValue)
      return AddCmd(cmd);
    if (cmd->command != ctRecord && cmd->command != ctRecStop) return 0;
    // With derive set, a Record into a space leaves this call with a file name. A refusal returns
    // before audio, masks or state have been touched.
    if (cmd->command == ctRecord && m_recordsIntoSpace() && m_resolveRecordFile(cmd, true) != 0) return -1;
    m_resetRecordAudio();
    m_passCodecInfo();
    if (!m_pSyncWait) return 0;
    MEDIACMD state = m_pSyncWait->GetCurrentState();
    if (cmd->flags & cmdflagEndAbs) {
      // With a start given, the state's end becomes a length: start 100 and end 250 give 150.
      state.end = cmd->end - ((cmd->flags & cmdflagStartAbs) ? cmd->start : 0);
      state.flags |= cmdflagEndAbs;
    }
    // The channel's own masks, narrowed by the caller's when it gives them.
    const bool masks = (cmd->flags & cmdflagMasks) != 0;
    // The masks are also written back into cmd, so the file layer below gets the same channels as
    // the state.
    m_recVideoMask = masks ? cmd->videoMask & m_videoMask : m_videoMask;
    m_recAudioMask = masks ? cmd->audioMask & m_audioMask : m_audioMask;
    m_recInfoMask = masks ? cmd->infoMask & m_infoMask : m_infoMask;
    cmd->videoMask = m_recVideoMask;
    cmd->audioMask = m_recAudioMask;
    cmd->infoMask = m_recInfoMask;
    cmd->flags |= cmdflagMasks;
    if (cmd->command == ctRecord) m_recordWriteFailed = false;
    // A refusal by the file layer ends the call only for a Record into a space. In other cases the
    // state moves on.
    if (m_hCurrentFile && mfSetMode(&m_hCurrentFile, cmd) != 0 && cmd->command == ctRecord && m_recordsIntoSpace()) {
      ErrMsgOut(kErrMediaOpen, "qelInt->Record", 0, 0, 0, 0);
      return -1;
    }
    // Kept for later: m_endRecording asks for this file, and a Record cued by a RecStop takes its
    // name from here.
    mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, m_recordFileName, sizeof m_recordFileName);
    state.command = cmd->command;
    state.videoMask = m_recVideoMask;
    state.audioMask = m_recAudioMask;
    state.infoMask = m_recInfoMask;
    // The state is published only after the file layer has had the command, so a refused Record
    // never shows as recording.
    m_pSyncWait->SetCurrentState(state);
    m_restartClock();
    return 0;
  } catch (...) {
    return 0;
  }
}

// -------------------------------------------------------------------------------------
// The queue walk.

void CMediaChannel::m_traceQueueLock(int line, const char* what, const char* source) {
  if (gdwInstrumentInt == 1) ErrOut("\n%s(%d) : %s", source, line, what);
}

// One pass over the queue, which runs at most one command. Records are looked at from oldest to
// newest. The first immediate one that stands is taken, and a deferred one runs only when no
// immediate one was taken. It returns 0 for an empty queue or a command carried out, and -1 when
// the channel isn't ready, nothing was due or the command failed.
int CMediaChannel::m_NextCommand(CQELTransTC2* counter) {
  if (!m_cmdReady.load()) return -1;
  // The destructor clears the flag, so each return below leaves m_cmdProcessing false.
  struct Busy {
    std::atomic<bool>& flag;
    explicit Busy(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(m_cmdProcessing);

  DLIST* q = &m_cmdQueue;
  if (d_ListCount(q) == 0 && m_deferredWaiting.load() == 0) return 0;

  // The walk compares every record with this one snapshot. Discarding records doesn't change it.
  MEDIACMD state = currentState();
  const int32_t sSpeed = stateSpeedOf(state);
  const uint32_t standard = m_signalFormat & 0x1FF;
  MEDIACMD* taken = nullptr;
  MEDIACMD* due = nullptr;
  // A record is freed only if it was really taken off the list, which guards against freeing it
  // twice.
  auto discard = [&](MEDIACMD* r) {
    if (d_ListRemove(q, r)) DeleteCmd(r);
  };

  m_traceQueueLock(__LINE__, "cs-forbid-bc-call ");
  ymOSEnterCriticalSection(&m_queueLock);
  d_ListLock(q);
  m_traceQueueLock(__LINE__, "cs-forbid-bc-success ");
  // Cleared here and set again when the walk meets a deferred record. The early return above needs
  // both an empty list and this at 0.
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
        // The neighbour is read before the discard, because x may be freed by it.
        MEDIACMD* next = newer(q, x);
        if (isDeferred(x)) discard(x);
        x = next;
      }
      // due may point at one of the records just freed, and so may r. Both have to be set anew.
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
      // The flag is cleared so that a later pass doesn't discard again. due is dropped with it,
      // and the walk steps on to the next newer record.
      r->flags &= ~cmdflagOverrideDeferred;
      due = nullptr;
      r = newer(q, r);
      continue;
    }
    if (isDeferred(r)) {
      // The oldest deferred record that is due wins. Once one is found, those after it aren't
      // tested.
      if (!due) {
        m_deferredWaiting.store(1);
        bool isDue = false;
        const int32_t frame = counter ? counter->GetTC() : 0;
        if ((r->flags & (cmdflagTimeMs | cmdflagTargetMs)) == (cmdflagTimeMs | cmdflagTargetMs)) {
          // Each frame of play delay counts for 33 ms. With cmdalt 10000 and a delay of 3 the
          // record is due once the clock reads 10099. Signed 64-bit values keep the subtraction
          // from wrapping.
          isDue = static_cast<int64_t>(vsyncGetCurMs()) - 33 * static_cast<int64_t>(m_playDelay) >=
                  static_cast<int64_t>(r->cmdalt);
        } else if (state.command == ctPause) {
          // A paused clip never reaches its end, so the record stops being deferred and runs now.
          r->flags &= ~cmdflagDeferred;
          isDue = true;
        } else if (!(state.flags & (cmdflagEndAbs | cmdflagStrings))) {
          // The state has neither an end nor a clip to wait for.
          isDue = true;
        } else if (sSpeed > 0) {
          // Playing forward to end 100, the record is due when frame 99 has been loaded, or frame
          // 98 for formats above 30, or when the counter itself stands at 100.
          isDue = state.end == m_lastFrameLoaded + 1 || (standard > 30 && state.end == m_lastFrameLoaded + 2) ||
                  state.end == static_cast<uint32_t>(frame);
        } else if (sSpeed < 0) {
          // In reverse both must hold: the counter has reached the start, and the last frame
          // loaded is the one before the end.
          isDue = static_cast<uint32_t>(frame) == state.start && m_lastFrameLoaded == state.end - 1;
        } else {
          // At speed 0 nothing moves towards an end, so only a Pause to the position already held
          // is due.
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
      // A new clip counts as a change of position and speed as well. The single frame kept from
      // the old clip is no longer valid.
      clipChange = posChange = speedChange = true;
      m_singleFrame = m_singleFrameChannel = -1;
      m_singleFrameReload = true;
    }
    const bool sameClip = !(r->flags & cmdflagStrings) || clipIdOf(r) == clipIdOf(&state);
    // A record that gives neither start nor end has nothing against the present range. Otherwise
    // both must match.
    const bool rangeSame = (r->start == MEDIACMD_NOT_GIVEN && r->end == MEDIACMD_NOT_GIVEN) ||
                           (r->start == state.start && r->end == state.end);
    const int32_t rSpeed = (r->flags & cmdflagSpeed) ? r->speed : MEDIACMD_SPEED_NORMAL;
    if (sameClip && rangeSame && r->command == ctPlay && state.command == ctPlay && rSpeed == sSpeed &&
        sSpeed == MEDIACMD_SPEED_NORMAL && !hasPosition(r)) {
      // A Play that changes nothing: only its loop flag counts.
      const bool loop = (r->flags & cmdflagLoop) != 0;
      // The loop flag was copied out first, because r may be freed here.
      discard(r);
      if (m_pSyncWait) {
        m_pSyncWait->EditCurrentState([loop](MEDIACMD& s) {
          if (loop)
            s.flags |= cmdflagLoop;
          else
            s.flags &= ~cmdflagLoop;
        });
      }
      // The walk ends with nothing taken, so a deferred record found due before this can still run
      // in this pass.
      break;
    }
    if ((r->flags & cmdflagPosAbs) || ((r->flags & cmdflagStartAbs) && r->start != state.start)) posChange = true;
    // An absolute position sets both change flags, so the later search looks for newer positions
    // and for newer speeds.
    if ((r->flags & cmdflagPosAbs) || ((r->flags & cmdflagSpeed) && r->speed != sSpeed)) speedChange = true;
    const bool unchanged = !hasPosition(r) && r->command == state.command && !posChange && !speedChange;

    // A record that repeats what the state already does isn't allowed to push others out of the
    // queue.
    if (!unchanged) {
      bool restart = false;
      // Looks back at records the walk has stepped over. A Stop, Terminate or Abort drops those
      // without a position, except a RecStop. A Pause to a position drops an earlier Pause to a
      // position, and deferred records go in either case.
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
        // The record in due may have been discarded in the loop above, so the search for it starts
        // over.
        due = nullptr;
        r = oldest(q);
        continue;
      }
    }

    if (posChange || speedChange || clipChange) {
      bool restart = false;
      // Thins out a run of seeks: p goes when the record behind it makes the same kind of change.
      // With r followed by positioned Pauses A, B and C, the first round drops A, the next drops
      // B, and r and C remain.
      for (MEDIACMD* p = newer(q, r); p;) {
        MEDIACMD* nq = newer(q, p);
        // The newest record has nothing behind it, so the last word of the caller is kept.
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
    // The record leaves the list but isn't freed. It belongs to this method until DeleteCmd after
    // the execution.
    d_ListRemove(q, r);
    taken = r;
  }

  m_traceQueueLock(__LINE__, "cs-permit-bc-call ");
  // The locks are given back in reverse order, before the command runs. An execution can sleep for
  // many frames, and m_queueLock isn't held during that time.
  d_ListUnLock(q);
  ymOSLeaveCriticalSection(&m_queueLock);
  m_traceQueueLock(__LINE__, "cs-permit-bc-success ");

  if (!taken) {
    // Nothing was run, which the caller sees as -1.
    if (!due) return -1;
    d_ListRemove(q, due);
    taken = due;
  }

  // Normalise.
  if (standard >= 31) taken->flags &= ~cmdflagOwnFrames;
  // A Play at speed 0 is carried out as a Pause. This must come before a missing speed is filled
  // in, since it applies only to a speed that was given.
  if (taken->command == ctPlay && (taken->flags & cmdflagSpeed) && taken->speed == 0) taken->command = ctPause;
  // From here on a Play has its speed written out, so m_execPlay can compare cmd->speed directly.
  if ((taken->command == ctPlay) && !(taken->flags & cmdflagSpeed)) {
    taken->speed = MEDIACMD_SPEED_NORMAL;
    taken->flags |= cmdflagSpeed;
  }

  const int result = m_executeCmd(taken, counter);
  DeleteCmd(taken);
  // The count is never taken below zero.
  if (m_queuedCmds.load() > 0) m_queuedCmds.fetch_sub(1);
  return result < 0 ? -1 : 0;
}

// -------------------------------------------------------------------------------------
// Execution, on the worker.

namespace {

bool clipIs(const MEDIACMD& r, const char* prefix) {
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&r, id);
  return strncmp(id, prefix, strlen(prefix)) == 0;
}

// Carries over the clip id and the file name only. Range, position and the other flags of dst
// stay, and the caller sets those itself.
void copyClip(MEDIACMD* dst, const MEDIACMD* src) {
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(src, id);
  mediaCmdSetClipId(dst, id);
  char file[CQELSettings::kTextRoom];
  mediaCmdGetString(src, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  mediaCmdPutString(dst, MEDIACMD_NAMES_OFFSET, file);
  dst->flags |= cmdflagStrings;
}

// Below this speed, reverse included, a Stop or Pause without a position keeps the state's own
// position instead of asking the hardware for its frame.
constexpr int32_t kThirdSpeed = 0x5551;
// As an int this is negative, so it has to be tested before a general test for r < 0.
constexpr int kSaveFailed = static_cast<int>(0x80000006u);

}  // namespace

// Without hardware the result is -1, the same value the queries below take as no answer.
long CMediaChannel::m_toHw(MEDIACMD* cmd) { return m_hHardware ? avSetMode(&m_hHardware, cmd) : -1; }
int CMediaChannel::m_toFile(MEDIACMD* cmd) { return m_hCurrentFile ? mfSetMode(&m_hCurrentFile, cmd) : -1; }

// Channels with video answer from the video mask. Audio-only channels answer from the audio mask,
// where the kind asked for is replaced by 0. Without hardware the frame is 0.
uint32_t CMediaChannel::m_hwFrame(uint32_t kind, FRAME_INFO* info) {
  if (!m_hHardware) return 0;
  const long f = m_videoMask ? avFrame(m_hHardware, m_videoMask, kind, info, nullptr)
                             : avFrame(m_hHardware, m_audioMask, 0, info, nullptr);
  return static_cast<uint32_t>(f);
}

// Presentation times are read against the hardware layer's clock.
void CMediaChannel::m_restartClock() {
  // The next frame is due 66 ms from now. The remainder and last step belong to the old timing and
  // are cleared with it.
  m_nextFrameMs = static_cast<uint64_t>(vsyncGetCurMs()) + 66;
  m_frameRemainder = m_lastStep = 0;
}

// Reads the current audio description, lays the hardware's over it and writes it back with the
// record marks emptied. Reading first matters, because the whole structure is written and the
// other fields would be lost.
void CMediaChannel::m_resetRecordAudio() {
  if (!m_hCurrentFile) return;
  QELAUDIO audio{};
  mfGetFileInfo(&m_hCurrentFile, 1, nullptr, nullptr, &audio, nullptr);
  if (m_hHardware) avGetInfo(&m_hHardware, 1, 2, &audio);
  // 0xFFFFFFFF marks a value not yet known. The count of samples written starts at a real 0.
  audio.recStartFrame = audio.recEndFrame = audio.recStartSample = audio.recEndSample = 0xFFFFFFFFu;
  audio.recSyncFrame = audio.recSyncSample = audio.recFirstTc = audio.recLastTc = 0xFFFFFFFFu;
  audio.recSamplesWritten = 0;
  mfSetFileInfo(&m_hCurrentFile, 1, nullptr, nullptr, &audio, nullptr);
}

// The codec description goes from the hardware to the file layer, and only when the hardware
// returns 1. Otherwise the file layer keeps what it has.
void CMediaChannel::m_passCodecInfo() {
  QELVIDEO codec{};
  if (m_hCurrentFile && m_hHardware && avGetAVCodecInfo(&m_hHardware, m_videoMask, 1, &codec) == 1) {
    mfSetFileInfo(&m_hCurrentFile, 0xFFFFFFFFu, nullptr, &codec, nullptr, nullptr);
    mfSetSysInfo(&m_hCurrentFile, 0xFFFFFFFFu, nullptr, &codec, nullptr, nullptr);
  }
}

void CMediaChannel::m_refreshAudio() {
  if (!m_hCurrentFile || !m_hHardware || !m_audioMask) return;
  // Starting from the hardware's own description means that fields the file layer leaves alone
  // keep sensible values.
  QELAUDIO audio = m_hwInfo2;
  if (mfGetFileInfo(&m_hCurrentFile, 1, nullptr, nullptr, &audio, nullptr) == 0)
    avSetInfo(&m_hHardware, m_audioMask, 2, &audio);
}

// Returns a count, one more than the highest frame number, so it can be used as the open end of a
// range. If tc2Maximum gives 2159999, a 25 fps signal yields 2160000 and a 50 fps one 4320000.
// Types 16, 32 and 64 aren't doubled.
uint32_t CMediaChannel::m_highestTcFrame() {
  const uint32_t max = tc2Maximum(m_tcType);
  const uint32_t fps = m_hwInfo.scale ? m_hwInfo.rate / m_hwInfo.scale : 0;
  const bool doubled = (fps == 50 || fps == 59 || fps == 60) && m_tcType != 16 && m_tcType != 32 && m_tcType != 64;
  return doubled ? max * 2 + 2 : max + 1;
}

// A transport command while recording: the recording ends and its file is closed at the
// last frame saved.
void CMediaChannel::m_endRecording(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter) {
  ErrOut("==>Record Ending:  New command state.[%d] [%d]", cmd->command, avBufsInRecQ(&m_hHardware, m_videoMask, 1));
  // The Stop is prepared here and goes to the hardware only after the drain loop below.
  mediaCmdInit(&m_outCmd, ctStop, 0);
  m_sleepMs(50);
  // A record never runs past its own end, whatever position the hardware has reached.
  const int64_t ownEnd = (s.flags & cmdflagEndAbs) ? static_cast<int64_t>(s.end) : INT64_MAX;
  // The recording's own end moves from the state to the command. Its value was saved in ownEnd
  // just before, so that it can still limit the end set below.
  if (s.flags & cmdflagEndAbs) {
    s.flags &= ~cmdflagEndAbs;
    cmd->flags |= cmdflagEndAbs;
  }
  if ((cmd->command == ctStop || cmd->command == ctPlay) && (cmd->flags & cmdflagPosAbs)) {
    m_singleFrameReload = true;
    DbgOut("\nRecEndAbs %d", cmd->position);
    // For formats from 31 up the end goes one further: a Stop at 99 gives end 100, and the
    // command's position follows it.
    uint32_t end = cmd->position + ((m_signalFormat & 0x1FF) >= 31 ? 1 : 0);
    // An end equal to the start would leave an empty recording, so it keeps at least one frame.
    if (end == s.start) ++end;
    s.end = end;
    s.flags |= cmdflagEndAbs;
    cmd->position = s.end;
  } else if (cmd->command == ctPause || (cmd->command == ctStop && !hasPosition(cmd))) {
    DbgOut("\nRecEnd");
    // With its own end at 500 and the position already at 512, the recording ends at 500.
    s.end = static_cast<uint32_t>(std::min<int64_t>(s.position, ownEnd));
    s.flags |= cmdflagEndAbs;
  }
  s.command = cmd->command;
  // Published before the drain, so that readers of the state see the new command and the end while
  // frames are still being saved.
  m_pSyncWait->SetCurrentState(s);

  // Drain what the hardware still holds up to the end.
  const int tries = (s.flags & cmdflagEndAbs) ? 90 : 30;
  // The end is exclusive: for end 100 the loop is done once frame 99 has been saved. The number of
  // tries limits the wait, with 90 rounds of 20 ms making about 1.8 seconds of sleep.
  for (int i = 0; i < tries && static_cast<int64_t>(s.end) - 1 > m_lastSavedAll(); ++i) {
    int r = m_saveFrames();
    // These two results mean the writing has failed, and more tries wouldn't help.
    if (r == 1 || r == kSaveFailed) {
      ErrFmtOut(ERRLEVEL_ERROR, "ERROR(vICmdQ): %s\n\r", "Write Frame Failed -> Abort");
      break;
    }
    if (r == 0) {
      // Nothing was saved this time. If the hardware's queues are empty and it no longer records,
      // nothing more will come and the loop can end early.
      const long status = avStatus(m_hHardware, m_videoMask, 1);
      if (avBufsInRecQ(&m_hHardware, 1, 1) <= 0 && avBufsInRecQ(&m_hHardware, 3, 0) <= 0 && status != AVSTATE_RECORD &&
          status != 20)
        break;
      m_sleepMs(20);
    } else if (r < 0) {
      // After a negative result the save is tried once more at once, before the pause.
      if (m_saveFrames() == 1) break;
      m_sleepMs(20);
    }
    counter->SetTC(static_cast<int32_t>(avFrame(m_hHardware, m_videoMask, 1, nullptr, nullptr)));
  }

  m_toHw(&m_outCmd);
  m_resetRecordAudio();
  mfSetDefaults(nullptr, &m_hwInfo, &m_hwInfo2);
  char recordFile[CQELSettings::kTextRoom];
  snprintf(recordFile, sizeof recordFile, "%s", m_recordFileName);
  m_askClipInfo(m_recordClip, recordFile, 0);
  // The Stop with the last frame saved as its end closes the record file.
  MEDIACMD close;
  mediaCmdInit(&close, ctStop, cmdflagEndAbs);
  // If no frame was saved, the last saved number can be below zero, and the end is then 0.
  close.end = static_cast<uint32_t>(std::max<int64_t>(m_lastSavedAll(), 0));
  mediaCmdSetClipId(&close, m_recordClip);
  m_toFile(&close);
  // Recordings under these three clip names keep the range they have. For others the file layer is
  // asked what the finished file holds, and both state and counter take that range.
  if (!clipIs(s, "::Edit") && !clipIs(s, "::Film") && !clipIs(s, "::VTR_TC")) {
    MEDIACMD a = m_askClipInfo(m_recordClip, recordFile, 0);
    if (a.position != MEDIACMD_NOT_GIVEN) {
      s.start = a.start;
      s.end = a.end;
      counter->SetRange(static_cast<int32_t>(a.start), static_cast<int32_t>(a.end));
    }
  }
  if (cmd->command == ctStop) {
    // After a Stop the state names the recorded clip, so a following Play without a name uses the
    // recording.
    mediaCmdSetClipId(&s, m_recordClip);
    mediaCmdPutString(&s, MEDIACMD_NAMES_OFFSET, recordFile);
    s.flags |= cmdflagStrings;
  }
}

void CMediaChannel::m_prepareClipCmd(MEDIACMD* cmd, MEDIACMD& s) {
  // Brings the state in line with the clip before the command itself runs. Without a new name, a
  // special clip gets its full range back. With one, the old clip's range is dropped and the
  // handler for the command fills in the new one.
  const bool names = (cmd->flags & cmdflagStrings) != 0;
  if (!names && (cmd->command == ctStop || cmd->command == ctPlay || cmd->command == ctRecStop) &&
      IsSpecialClip(clipIdOf(&s).c_str())) {
    if (!(cmd->flags & cmdflagStartAbs)) {
      s.start = 0;
      s.flags &= ~cmdflagStartAbs;
    }
    if (!(cmd->flags & cmdflagEndAbs)) {
      s.end = m_clipLength;
      s.flags &= ~cmdflagEndAbs;
    }
  }
  if (!names) return;
  m_singleFrameReload = true;
  const bool recording = cmd->command == ctRecord || cmd->command == ctRecStop;
  // An empty clip id outside recording means no clip at all. Clearing the flag keeps the later
  // code from treating it as a change of clip.
  if (clipIdOf(cmd).empty() && !recording) {
    cmd->flags &= ~cmdflagStrings;
    return;
  }
  if (isDeferred(cmd)) {
    // A deferred command leaves the present clip only later, so that clip's range and position are
    // kept in m_prevClip.
    mediaCmdGetClipId(&s, m_prevClip.clip);
    m_prevClip.start = s.start;
    m_prevClip.end = s.end;
    m_prevClip.position = s.position;
  }
  s.start = 0;
  // The new clip's end is open until the file layer has been asked. The last frame loaded belonged
  // to the old clip.
  s.end = MEDIACMD_NOT_GIVEN;
  m_lastFrameLoaded = MEDIACMD_NOT_GIVEN;
  if (recording) {
    s.end = cmd->end;
    s.flags |= cmdflagEndAbs;
  }
}

// The hardware gets the Stop before the file layer does. Only then is the position settled and
// merged into the state.
void CMediaChannel::m_execStop(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter) {
  m_followGrowing = false;
  m_liveFollow = -1;
  m_lastTransportMs = vsyncGetCurMs();
  m_frameLoad = m_defaultFrameLoad;
  m_toHw(cmd);
  m_toFile(cmd);
  if (!hasPosition(cmd)) {
    // A Stop without a position takes the hardware's frame into state, command and counter alike,
    // so that the three agree. At slow or reverse speed the state's position stays.
    if (!((s.flags & cmdflagSpeed) && s.speed < kThirdSpeed)) {
      const uint32_t f = m_hwFrame();
      s.position = cmd->position = f;
      counter->SetTC(static_cast<int32_t>(f));
    }
  } else if (cmd->position >= m_clipLength) {
    cmd->position = (m_spaceMode == 1 && cmd->position >= 0x80000000u) ? m_clipLength - cmd->position : 0;
  }
  CMediaCmd merger;
  merger.copyMediaCmd(&s, cmd, 0);
  m_refreshAudio();
  cmd->flags &= ~cmdflagLoop;
}

// Returns -1 only when a step by own frames is thrown away. In that case m_executeCmd publishes no
// state. Through request it tells the caller whether frames have to be preloaded afterwards.
int CMediaChannel::m_execPause(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter, uint32_t* request) {
  const uint32_t before = s.command;
  m_followGrowing = false;
  m_liveFollow = -1;
  m_frameLoad = m_defaultFrameLoad;
  const bool invert = (cmd->flags & cmdflagInvert) != 0;
  // An inverted Pause stops the hardware and loads a frame at once. For that reason it isn't sent
  // to the hardware a second time below, and request ends up as 0.
  if (invert) {
    s.command = ctPause;
    m_toHw(cmd);
    counter->SetTC(static_cast<int32_t>(avFrame(m_hHardware, m_videoMask, 1, nullptr, nullptr)));
    m_restartClock();
    m_LoadFrame(counter, 0, 1);
  }
  m_lastTransportMs = vsyncGetCurMs();

  // Positions.
  if (s.command == ctPause) {
    long q = avFrame(m_hHardware, m_videoMask, 0x11, nullptr, nullptr);
    // If the first kind of frame can't be had, the plain one is used, and after that 0.
    if (q < 0) q = avFrame(m_hHardware, m_videoMask, 1, nullptr, nullptr);
    if (q < 0) q = 0;
    if (!(cmd->flags & cmdflagOwnFrames)) {
      if (cmd->flags & cmdflagPosRel) {
        // A step back works through unsigned wrap: from 500, a position of -10 gives 490. The
        // command is absolute from here on.
        cmd->position = static_cast<uint32_t>(q) + cmd->position;
        cmd->flags = (cmd->flags | cmdflagPosAbs) & ~cmdflagPosRel;
      } else if (!hasPosition(cmd)) {
        // Without a position, a single frame already asked for comes before the state's position.
        cmd->position = m_singleFrame != -1 ? static_cast<uint32_t>(m_singleFrame) : s.position;
        cmd->flags |= cmdflagPosAbs;
      }
    } else {
      const long plain = avFrame(m_hHardware, m_videoMask, 1, nullptr, nullptr);
      const int queued = avBufsInPlayQ(&m_hHardware, m_videoMask, 1);
      // While frames are still queued a further step is dropped, so that steps don't add up behind
      // the picture.
      if (queued > 0) {
        ErrOut("Offset Throw Away seek Bufs %d TC %d TC Last Buffered %d", queued, static_cast<int>(plain),
               static_cast<int>(q));
        return -1;
      }
      const long field = avFrame(m_hHardware, m_videoMask, 0x21, nullptr, nullptr);
      const int32_t offset = static_cast<int32_t>(cmd->position);
      // With q at 500 and an offset of 1, field 0 leads to 501, while field 1 stays on 500.
      cmd->position = static_cast<uint32_t>(q) + (field == 1 ? 0 : static_cast<uint32_t>(offset));
      cmd->flags = (cmd->flags | cmdflagPosAbs) & ~cmdflagPosRel;
      if ((field == 0 && offset != 0) || (field == 1 && offset == 0))
        ErrOut("Frame QuedTC %d Field %d Q %d TC %d (+%d)", static_cast<int>(q), static_cast<int>(field), 0,
               static_cast<int>(plain), offset);
      else if (field == 0 || field == 1)
        ErrOut("Field QuedTC %d Field %d Q %d TC %d", static_cast<int>(q), static_cast<int>(field), 0,
               static_cast<int>(plain));
    }
  } else if (cmd->flags & cmdflagPosRel) {
    // Outside Pause a relative step counts from the frame the hardware is on now.
    cmd->position = m_hwFrame() + cmd->position;
    cmd->flags = (cmd->flags | cmdflagPosAbs) & ~cmdflagPosRel;
  }

  // The range.
  if (!(cmd->flags & cmdflagStrings)) {
    cmd->start = s.start;
    cmd->end = s.end;
  } else {
    m_singleFrameReload = true;
    char file[CQELSettings::kTextRoom];
    mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, file, sizeof file);
    MEDIACMD a = m_askClipInfo(clipIdOf(cmd).c_str(), file, 0x2540);
    // An answer without a real range is ignored, and state and counter then keep what they had.
    if (a.position != MEDIACMD_NOT_GIVEN && a.start < a.end) {
      counter->SetRange(static_cast<int32_t>(a.start), static_cast<int32_t>(a.end));
      s.start = a.start;
      s.end = a.end;
      s.position = a.start;
      m_clipLength = a.end - a.start;
      copyClip(&s, cmd);
      // A start or end outside the clip is replaced by the clip's own. For a clip from 100 to 200,
      // a start of 50 becomes 100 and an end of 250 becomes 200.
      if (!(cmd->flags & cmdflagStartAbs) || cmd->start < a.start || cmd->start >= a.end) cmd->start = s.start;
      if (!(cmd->flags & cmdflagEndAbs) || cmd->end <= a.start || cmd->end > a.end) cmd->end = s.end;
    }
    // Some codecs need their description in the hardware before the first frame. The file is
    // opened separately to read it and closed again here.
    if (m_hHardware && avNeedCodecInfoSet(&m_hHardware, m_videoMask, 1) == 1) {
      char path[CQELSettings::kTextRoom];
      mediaCmdGetString(&a, MEDIACMD_NAMES_OFFSET, path, sizeof path);
      if (MFHANDLE f = path[0] ? mfOpen(path, MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0) : nullptr) {
        QELVIDEO v{};
        mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
        avSetAVCodecInfo(&m_hHardware, m_videoMask, 1, &v);
        mfClose(&f);
      }
    }
  }
  m_lastFrameLoaded = MEDIACMD_NOT_GIVEN;

  *request = (before == ctPause || before == ctPlay) ? 0 : 1;
  // Only a state other than Pause gets here without a position, since the Pause branch above gives
  // the command an absolute one.
  if (!hasPosition(cmd)) {
    if (!((s.flags & cmdflagSpeed) && s.speed < kThirdSpeed)) {
      const uint32_t f = m_videoMask ? static_cast<uint32_t>(avFrame(m_hHardware, m_videoMask, 0x201, nullptr, nullptr))
                                     : m_hwFrame();
      cmd->position = s.position = f;
      counter->SetTC(static_cast<int32_t>(f));
    }
    if ((s.flags & cmdflagSpeed) && s.speed == 0) {
      counter->SetTC(static_cast<int32_t>(m_hwFrame()));
      *request = 1;
    }
  } else if (counter->HasRange() && cmd->position >= static_cast<uint32_t>(counter->RangeEnd())) {
    if (m_spaceMode == 1) {
      const uint32_t highest = m_highestTcFrame();
      counter->SetRange(0, static_cast<int32_t>(highest));
      // Positions past the highest frame wrap. A step of -1 from 0 arrives as 0xFFFFFFFF and goes
      // to the last frame. From elsewhere the position becomes 0.
      if (cmd->position >= highest) cmd->position = s.position == 0 ? highest - 1 : 0;
    } else {
      char file[CQELSettings::kTextRoom];
      mediaCmdGetString(&s, MEDIACMD_NAMES_OFFSET, file, sizeof file);
      // The file is asked again, because its end may have moved since the range was set. Only a
      // position past this fresh end is pulled back to the last frame.
      MEDIACMD a = m_askClipInfo(clipIdOf(&s).c_str(), file, 0x2540);
      const uint32_t end = a.end == MEDIACMD_NOT_GIVEN ? 0x7FFFFFFFu : a.end;
      if (a.position != MEDIACMD_NOT_GIVEN) counter->SetRange(static_cast<int32_t>(a.start), static_cast<int32_t>(end));
      if (cmd->position >= end) cmd->position = end - 1;
    }
    counter->SetTC(static_cast<int32_t>(cmd->position));
    *request = 1;
  }

  // A deferred Pause isn't sent to the hardware here, though the file layer still gets it.
  if (!isDeferred(cmd) && !invert) m_toHw(cmd);
  m_toFile(cmd);
  if (cmd->flags & cmdflagStrings) m_fileValue(&m_hCurrentFile, ctSetValue, 8, m_tcType);
  if (!hasPosition(cmd)) {
    const bool normalPlay = s.command == ctPlay && stateSpeedOf(s) == MEDIACMD_SPEED_NORMAL;
    // With another command waiting, the picture for this one isn't worth settling.
    if (d_ListCount(&m_cmdQueue) == 0 && s.command != ctPause && (normalPlay || s.command != ctPlay)) {
      *request = 1;
      FRAME_INFO info;
      memset(&info, 0, sizeof info);
      const uint32_t f = static_cast<uint32_t>(avFrame(m_hHardware, m_videoMask, 1, &info, nullptr));
      counter->SetTC(static_cast<int32_t>(f));
      s.position = f - 1;
    }
  } else {
    // The range end is exclusive, so the last usable frame is the one before it.
    if (counter->HasRange() && cmd->position >= static_cast<uint32_t>(counter->RangeEnd()))
      cmd->position = static_cast<uint32_t>(counter->RangeEnd()) - 1;
    counter->SetTC(static_cast<int32_t>(cmd->position));
    *request = 1;
  }

  CMediaCmd merger;
  merger.copyMediaCmd(&s, cmd, 0);
  // The range is asked for again after the merge, as the state's file may have grown.
  // m_followGrowing is set, and a later Play without a position then leaves the counter alone.
  if (invert) {
    char file[CQELSettings::kTextRoom];
    mediaCmdGetString(&s, MEDIACMD_NAMES_OFFSET, file, sizeof file);
    MEDIACMD a = m_askClipInfo(clipIdOf(&s).c_str(), file, 0x2540);
    if (a.position != MEDIACMD_NOT_GIVEN) {
      counter->SetRange(static_cast<int32_t>(a.start), static_cast<int32_t>(a.end));
      s.start = a.start;
      s.end = a.end;
    }
    m_followGrowing = true;
    s.command = ctPause;
    *request = 0;
  }
  m_refreshAudio();
  cmd->flags &= ~cmdflagLoop;
  counter->SetSpeedZero();
  return 0;
}

// Settles range, loop, position and speed on command and state together, then sends the command to
// the file layer and after it to the hardware. Frames are loaded here when playing on from Pause
// or Play at normal speed. In other cases request tells m_executeCmd to preload.
void CMediaChannel::m_execPlay(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter, uint32_t* request) {
  const uint32_t before = s.command;
  const int32_t sSpeed = stateSpeedOf(s);
  // Loading is held while range and counter are inconsistent. A return added to this method must
  // clear this flag, or loading stays off.
  m_suspendLoad = true;
  m_frameLoad = m_defaultFrameLoad;
  if (cmd->speed != sSpeed) ErrOut("Play %d", static_cast<int>(static_cast<int64_t>(cmd->speed) * 100 / MEDIACMD_SPEED_NORMAL));
  m_lastTransportMs = vsyncGetCurMs();
  const uint32_t changes = cmdflagPosAbs | cmdflagPosRel | cmdflagStartAbs | cmdflagEndAbs | cmdflagStrings | cmdflagInvert;
  if (before == ctPlay && cmd->speed == sSpeed && !(cmd->flags & changes)) {
    m_suspendLoad = false;  // only the speed it already plays at
    return;
  }

  if (cmd->flags & cmdflagInvert) {
    // An inverted Play carries a value for m_liveFollow in its end field. The end is then opened,
    // so that the value isn't taken as a limit of the range.
    m_liveFollow = static_cast<int32_t>(cmd->end);
    cmd->end = s.end = MEDIACMD_NOT_GIVEN;
    cmd->flags &= ~cmdflagEndAbs;
    s.flags = (s.flags & ~cmdflagEndAbs) | cmdflagInvert;
  } else {
    m_liveFollow = -1;
  }
  if (cmd->speed == MEDIACMD_SPEED_NORMAL || !(cmd->flags & cmdflagSpeed)) m_skipNext = true;
  // The state says Pause while the hardware still plays. It is paused first, so the new Play
  // begins from a standstill.
  if (!isDeferred(cmd) && before == ctPause && avStatus(m_hHardware, m_videoMask, 1) == AVSTATE_PLAY) {
    MEDIACMD p;
    mediaCmdInit(&p, ctPause, 0);
    m_toHw(&p);
  }

  // Range.
  const bool names = (cmd->flags & cmdflagStrings) != 0;
  uint32_t clipEnd = MEDIACMD_NOT_GIVEN;
  // An end without a clip name needs no question to the file layer. A counter that has no range
  // gets an open one from 0.
  if ((cmd->flags & cmdflagEndAbs) && !names) {
    if (counter->RangeStart() == -1 && counter->RangeEnd() == -1) counter->SetRange(0, -1);
  } else {
    m_singleFrameReload = true;
    // Without a name in the command, the state's clip is the one asked about.
    const MEDIACMD& named = names ? *cmd : s;
    char file[CQELSettings::kTextRoom];
    mediaCmdGetString(&named, MEDIACMD_NAMES_OFFSET, file, sizeof file);
    MEDIACMD a = m_askClipInfo(clipIdOf(&named).c_str(), file, 0x2540);
    if (a.position != MEDIACMD_NOT_GIVEN) {
      const uint32_t start = a.start == MEDIACMD_NOT_GIVEN ? 0 : a.start;
      // An end of 0 is treated as not known, which leaves the range open.
      const uint32_t end = a.end == 0 ? MEDIACMD_NOT_GIVEN : a.end;
      if (names) {
        copyClip(&s, cmd);
        s.start = start;
        s.flags |= cmdflagStartAbs;
        // A newly named clip with no position or range given plays from its own start.
        if (!(cmd->flags & (cmdflagPosAbs | cmdflagPosRel | cmdflagStartAbs | cmdflagEndAbs))) {
          cmd->position = start;
          cmd->flags |= cmdflagPosAbs;
        }
      }
      s.end = end;
      if (!(cmd->flags & cmdflagEndAbs)) cmd->end = end;
      clipEnd = end;
      if (end != MEDIACMD_NOT_GIVEN) m_clipLength = end - start;
      counter->SetRange(static_cast<int32_t>(start), static_cast<int32_t>(end));
    }
  }

  // Loop.
  if (!(cmd->flags & cmdflagPosRel)) {
    char id[MEDIACMD_CLIPID_LEN + 1];
    mediaCmdGetClipId(&s, id);
    // Clip ids that begin with one of these two bytes loop even without the flag. The id is read
    // from the state, which already holds a new clip's name.
    const uint8_t first = static_cast<uint8_t>(id[0]);
    if ((cmd->flags & cmdflagLoop) || first == 0xBA || first == 0xB0)
      s.flags |= cmdflagLoop;
    else
      s.flags &= ~cmdflagLoop;
  }

  const bool positioned = (cmd->flags & (cmdflagPosAbs | cmdflagStartAbs)) != 0;
  if (!(cmd->flags & (cmdflagPosRel | cmdflagDeferred))) {
    if (!positioned && cmd->speed < MEDIACMD_SPEED_NORMAL && before == ctPause) {
      // From Pause at less than normal speed, play goes on with the next frame: 10 becomes 11. On
      // the last frame of a clip that ends at 100 it stays at 99.
      s.position = (s.end != MEDIACMD_NOT_GIVEN && s.position + 1 >= s.end) ? s.end - 1 : s.position + 1;
      counter->SetTC(static_cast<int32_t>(s.position));
    }
    if (cmd->flags & cmdflagPosAbs) {
      // With cmdflagUsingCurrent the state's position counts, and the one in the command is
      // ignored.
      if (!(cmd->flags & cmdflagUsingCurrent))
        s.position = cmd->position;
      else if (before != ctPlay)
        cmd->position = s.position;
    }
    counter->SetSpeed(cmd->speed);
    // The hardware gets a position only when the speed goes to or comes from 0. Otherwise it
    // changes speed where it is.
    if (m_hHardware)
      avSetSpeed(m_hHardware, cmd->speed, (cmd->speed == 0 || sSpeed == 0) ? s.position : MEDIACMD_NOT_GIVEN);
    if (!positioned) {
      if (before == ctPause && !m_followGrowing) {
        int32_t hw = static_cast<int32_t>(avFrame(m_hHardware, 0xFFFFFFFFu, 1, nullptr, nullptr));
        if (counter->HasRange() && hw >= counter->RangeEnd()) hw = counter->RangeEnd() - 1;
        // Brings the counter up to the hardware, then to the target if it is 7 or more frames away
        // or ahead in the direction of play. With counter 98, hardware 103 and target 100, forward
        // play keeps 103 and reverse goes to 100.
        if (counter->GetTC() < hw) counter->SetTC(hw);
        const int32_t target = counter->RangeStart() + static_cast<int32_t>(s.position);
        if (std::abs(counter->GetTC() - target) >= 7) counter->SetTC(target);
        if (cmd->speed < 0 ? target < counter->GetTC() : (target > counter->GetTC() || counter->GetTC() == -1))
          counter->SetTC(target);
      }
    } else if (cmd->flags & cmdflagUsingCurrent) {
      cmd->position = s.position;
      cmd->flags |= cmdflagPosAbs;
    } else if (!(cmd->flags & cmdflagIsShuttle)) {
      counter->SetTC(static_cast<int32_t>(s.position));
    }
  }

  if (cmd->flags & cmdflagPosRel) {
    // The bump: a small step back while nothing is queued; the hardware moves by -100.
    ErrOut("BUMP Our pos %d target %d offset %d {%d-%d}", cmd->videoMask, cmd->audioMask, cmd->position, s.start, s.end);
    const int32_t offset = static_cast<int32_t>(cmd->position);
    if (offset != 0 && offset < 61 && avBufsInPlayQ(&m_hHardware, 0x80000001u, 1) <= 0) {
      // From 100 an offset of 5 leads to 95. An offset larger than the position wraps to a huge
      // number, which the next line turns into the last frame of the clip.
      uint32_t p = s.position - static_cast<uint32_t>(offset);
      if (s.end != MEDIACMD_NOT_GIVEN && p >= s.end) p = s.end - 1;
      s.position = p;
      counter->SetTC(static_cast<int32_t>(p));
      cmd->position = static_cast<uint32_t>(-100);
    } else if (offset >= 61) {
      cmd->position = static_cast<uint32_t>(-100);
    }
    // A bump goes to the hardware only. The method then returns with the state's command and speed
    // as they were.
    m_toHw(cmd);
    if (cmd->flags & cmdflagStartAbs) s.start = cmd->start;
    if (cmd->flags & cmdflagEndAbs) s.end = cmd->end;
    m_suspendLoad = false;
    return;
  }

  // Start and end.
  if ((cmd->flags & cmdflagEndAbs) && !(cmd->flags & cmdflagStartAbs)) {
    s.end = cmd->end;
    s.flags |= cmdflagEndAbs;
  } else if (cmd->flags & cmdflagStartAbs) {
    // An open start makes the end open too, so the comparison below doesn't see a half-given
    // range.
    if (cmd->start == MEDIACMD_NOT_GIVEN) cmd->end = MEDIACMD_NOT_GIVEN;
    if (cmd->flags & cmdflagEndAbs) {
      // A range given backwards is put in order, so start 200 and end 100 become 100 and 200.
      if (cmd->end != MEDIACMD_NOT_GIVEN && cmd->start > cmd->end) {
        std::swap(cmd->start, cmd->end);
        if (cmd->speed < 0) cmd->start = cmd->end - 1;
      }
      if (clipEnd != MEDIACMD_NOT_GIVEN && cmd->end != MEDIACMD_NOT_GIVEN && cmd->end > clipEnd) cmd->end = clipEnd;
      s.end = cmd->end;
      s.start = cmd->start;
      s.flags |= cmdflagStartAbs | cmdflagEndAbs;
      m_lastFrameLoaded = MEDIACMD_NOT_GIVEN;
      if (!isDeferred(cmd) && !(cmd->flags & cmdflagPosAbs)) {
        // Play that begins with a new range starts at its first frame, or at its end when the
        // speed is negative.
        s.position = cmd->position = cmd->speed < 0 ? cmd->end : cmd->start;
        cmd->flags |= cmdflagPosAbs;
        s.flags |= cmdflagPosAbs;
      } else if (isDeferred(cmd)) {
        // A deferred range must not move the picture now, so it loses its absolute position.
        cmd->flags &= ~cmdflagPosAbs;
      }
    }
  }

  if ((cmd->flags & cmdflagPosAbs) && cmd->position != MEDIACMD_NOT_GIVEN) {
    if (!isDeferred(cmd)) {
      // The counter is set before the load, because the frames are loaded from where the counter
      // stands.
      counter->SetTC(static_cast<int32_t>(cmd->position));
      if (before == ctPause) m_qelThreadLoadFrames(counter);
      *request = 4;
    } else {
      cmd->flags &= ~cmdflagPosAbs;
      *request = 0;
    }
  }

  const uint32_t type = m_tcType;
  if ((m_signalFormat & 0x1FF) > 30 && type != 16 && type != 32 && type != 64) {
    // Above 30 frames, timecode counts pairs, so positions are made even. The range grows and
    // never shrinks: 101 to 199 becomes 100 to 200, and a counter at 101 moves on to 102.
    if (counter->GetTC() & 1) counter->SetTC(counter->GetTC() + 1);
    if (s.start != MEDIACMD_NOT_GIVEN && (s.start & 1)) s.start -= 1;
    if (s.end != MEDIACMD_NOT_GIVEN && (s.end & 1)) s.end += 1;
  }

  if (s.flags & cmdflagLoop) {
    // A loop needs both ends, so those the command leaves out are taken from the counter.
    if (!(cmd->flags & cmdflagEndAbs)) cmd->end = static_cast<uint32_t>(counter->RangeEnd());
    if (!(cmd->flags & cmdflagStartAbs)) cmd->start = static_cast<uint32_t>(counter->RangeStart());
  }
  s.command = ctPlay;
  s.speed = cmd->speed;
  s.flags |= cmdflagSpeed;
  // The file layer may change the flags in the record. They are restored so that the hardware gets
  // the command as it was prepared.
  const uint32_t flags = cmd->flags;
  m_toFile(cmd);
  cmd->flags = flags;
  m_toHw(cmd);
  m_suspendLoad = false;

  if (!(cmd->flags & (cmdflagPosRel | cmdflagDeferred))) {
    s.position = static_cast<uint32_t>(counter->GetTC());
    if ((before == ctPause || before == ctPlay) && cmd->speed == MEDIACMD_SPEED_NORMAL) {
      ErrOut("Play to Play Load");
      // The load overlaps the frames already queued by using load mode 3 or 4. The default comes
      // back straight after, and request is set to 0 because the work is done.
      m_frameLoad = m_useOldOverlap ? 3 : 4;
      m_qelThreadLoadFrames(counter);
      m_frameLoad = m_defaultFrameLoad;
      *request = 0;
    } else if (before != ctPlay) {
      *request = 1;
    }
  } else if (before != ctPlay && m_autoMode) {
    m_restartClock();
    m_LoadFrame(counter, 0, 1);
  }
  if (!(s.flags & cmdflagEndAbs)) s.end = static_cast<uint32_t>(counter->RangeEnd());
  if (!(s.flags & cmdflagStartAbs)) s.start = static_cast<uint32_t>(counter->RangeStart());
  // The state always leaves with a start and an end marked as given. The absolute position was
  // used once and is cleared.
  s.flags = (s.flags | cmdflagStartAbs | cmdflagEndAbs) & ~cmdflagPosAbs;
  s.command = ctPlay;
}

void CMediaChannel::m_execRecord(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter) {
  if (cmd->command == ctLoadFrames) {
    m_frameLoad = 2;
    m_qelThreadLoadFrames(counter);
  }
  // Already recording: a second Record changes nothing more. For LoadFrames the frames have been
  // loaded by then.
  if (s.command == ctRecord) return;
  const uint32_t before = s.command;
  m_clearLastSaved();
  m_recordWriteFailed = false;
  m_followGrowing = false;
  m_liveFollow = -1;
  m_resetRecordAudio();
  m_lastTransportMs = vsyncGetCurMs();
  // Both parts of this mask must be set for a timed start. The worker then runs at priority 2
  // during the preparation, and the exits below put the old priority back.
  const bool timed = (cmd->flags & 0x10006) == 0x10006;
  YMHANDLE worker = m_hThread.load();
  const int priority = worker ? ymOSGetThreadPriority(worker) : 0;
  if (timed && worker) ymOSSetThreadPriority(worker, 2);

  bool intoTcSpace = m_spaceMode == 1;
  // After a RecStop this was settled by the cue, so the codec isn't passed again and the clip name
  // isn't looked at.
  if (before != ctRecStop) {
    m_passCodecInfo();
    if (clipIs(s, "::Film") || clipIs(s, "::VTR_TC")) {
      intoTcSpace = true;
      m_editRecord = false;
    } else if (clipIs(s, "::Edit")) {
      intoTcSpace = true;
      m_editRecord = true;
    }
  }
  if ((cmd->flags & cmdflagEndAbs) && !(cmd->flags & (cmdflagPosAbs | cmdflagPosRel | cmdflagStartAbs)))
    s.end = cmd->end - 1;

  // Record masks.
  if (cmd->flags & cmdflagMasks) {
    if (cmd->videoMask == 1) {
      m_recVideoMask = cmd->videoMask & 1;
      m_recAudioMask = cmd->audioMask & m_audioMask;
      m_recInfoMask = cmd->infoMask & m_infoMask;
      // None of the requested channels exists here, so the command is turned into a Stop for both
      // layers.
      if (!m_recVideoMask && !m_recAudioMask && !m_recInfoMask) {
        cmd->command = ctStop;
        m_toHw(cmd);
        m_toFile(cmd);
        if (worker && timed) ymOSSetThreadPriority(worker, priority);
        return;
      }
    } else {
      m_recVideoMask = cmd->videoMask ? m_videoMask : 0;
      // Here the audio bits stand for halves of the channel's mask. With m_audioMask 0xFF, bit 1
      // selects 0x55, bit 2 selects 0xAA, and both give 0xFF.
      m_recAudioMask = ((cmd->audioMask & 1) ? m_audioMask & 0x55555555u : 0) |
                       ((cmd->audioMask & 2) ? m_audioMask & 0xAAAAAAAAu : 0);
      m_recInfoMask = cmd->infoMask & m_infoMask;
    }
  } else if (!m_recVideoMask && !m_recAudioMask && !m_recInfoMask) {
    // Nothing was chosen before, so the whole channel is recorded.
    m_recVideoMask = m_videoMask;
    m_recAudioMask = m_audioMask;
    m_recInfoMask = m_infoMask;
  }
  if (before == ctRecStop) {
    // A recording cued by a RecStop uses the range that the cue stored.
    cmd->start = s.start;
    cmd->end = s.end;
  }

  // Start, position and end.
  if (intoTcSpace) {
    uint32_t at;
    // A given start comes before a given position, and the hardware's present frame is the last
    // resort.
    if (cmd->flags & cmdflagStartAbs) {
      at = cmd->start;
    } else if (cmd->flags & cmdflagPosAbs) {
      at = cmd->position;
    } else {
      FRAME_INFO info;
      memset(&info, 0, sizeof info);
      at = m_hwFrame(1, &info);
    }
    cmd->start = cmd->position = s.start = s.position = at;
    cmd->flags |= 0x140;
    s.flags |= 0x140;
    // LoadFrames only prepares, so it leaves the counter where it is.
    if (cmd->command != ctLoadFrames) counter->SetTC(static_cast<int32_t>(at));
  } else {
    s.position = 0;
    counter->SetTC(0);
    // The clip begins at 0, so the range moves with it: 100 to 250 becomes 0 to 150. The end has
    // to be moved before the start is cleared.
    if (s.end != MEDIACMD_NOT_GIVEN && s.end >= s.start) s.end -= s.start;
    s.start = 0;
    // The hardware numbers the frames as the clip counts them: from 0.
    cmd->position = 0;
    cmd->flags = (cmd->flags | cmdflagPosAbs) & ~cmdflagPosRel;
  }
  if (!(cmd->flags & cmdflagEndAbs) || cmd->end == MEDIACMD_NOT_GIVEN) {
    s.end = cmd->end;
    // Without an end, a recording in timecode space gets the clip length from its start, and one
    // into a clip stays open.
    cmd->end = intoTcSpace ? m_clipLength + cmd->start : MEDIACMD_NOT_GIVEN;
  } else {
    // A clip that starts at 0 needs its end as a length: start 100 and end 250 give 150.
    s.end = (!intoTcSpace && (cmd->flags & cmdflagStartAbs)) ? cmd->end - cmd->start : cmd->end;
  }

  // Drive space: only a warning, the recording starts.
  if (m_disableDiskSpaceCheck != 1 && !timed && !(cmd->flags & cmdflagLoop)) {
    unsigned mb = 0, rest = 0;
    if (m_getDriveFree(static_cast<const char*>(m_recordDirectory), &mb, &rest) == 0 && mb != 0 && mb < 0x400000) {
      // Called for m_recordBufferSize, which the next line divides by.
      m_checkRecKPerSec();
      uint64_t frames = m_recordBufferSize ? (static_cast<uint64_t>(mb) << 20) / m_recordBufferSize : 0;
      // Ten frames are kept in reserve. With 1000 MB free and buffers of 4194816 bytes, 249 frames
      // fit and 239 are counted.
      frames = frames > 10 ? frames - 10 : 0;
      m_driveSpaceMB = static_cast<int32_t>(mb);
      const uint64_t range = s.end >= s.start ? static_cast<uint64_t>(s.end) - s.start : 0;
      if (frames < range && frames > 0) {
        char tc[32] = {};
        tc2String(static_cast<uint32_t>(frames - 1), m_tcType | 0x32100, tc);
        ErrOut("Max record is %s frames due to drive size", tc);
      }
    }
  }
  // The old priority is back before the hardware is started.
  if (worker && timed) ymOSSetThreadPriority(worker, priority);

  // A record into a space names the file it makes (one the caller named was checked at
  // intake; a Record cued by a RecStop takes that one).
  const bool space = m_recordsIntoSpace();
  // A Record without a name that follows a RecStop takes the clip and file named by the cue.
  if (space && !(cmd->flags & cmdflagStrings) && before == ctRecStop && m_recordFileName[0]) {
    mediaCmdSetClipId(cmd, m_recordClip);
    mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, m_recordFileName);
    cmd->flags |= cmdflagStrings;
  }
  // A refused name ends the method before either layer has started. The state's command is still
  // the earlier one, so the channel doesn't show as recording.
  if (space && m_resolveRecordFile(cmd, true) != 0) {
    if (worker && timed) ymOSSetThreadPriority(worker, priority);
    return;
  }

  // The hardware, then the file.
  const uint32_t now = vsyncGetCurMs();
  const bool timeGiven = cmd->cmdalt != 0 && cmd->cmdalt != MEDIACMD_NOT_GIVEN;
  // The signed difference turns negative when the start time has passed. It is only used for the
  // log.
  const int32_t in = static_cast<int32_t>(cmd->cmdalt - now);
  if (!(cmd->flags & cmdflagMasks)) {
    cmd->videoMask = m_recVideoMask;
    cmd->audioMask = m_recAudioMask;
    cmd->infoMask = m_recInfoMask;
    cmd->flags |= cmdflagMasks;
    if (timeGiven) ErrOut("Set AV to record in %d now %d start @ %ld", in, now, static_cast<long>(cmd->cmdalt));
    m_toHw(cmd);
  } else if (cmd->command != ctLoadFrames) {
    // When the caller gave masks, the hardware gets the command without the flag. It is set again
    // so that the file layer sees the masks.
    cmd->flags &= ~cmdflagMasks;
    if (timeGiven) ErrOut("Set AV to record in %d now %d @ %ld", in, now, static_cast<long>(cmd->cmdalt));
    m_toHw(cmd);
    cmd->flags |= cmdflagMasks;
  } else {
    m_toHw(cmd);
  }
  if (m_toFile(cmd) != 0 && space) {
    // The file could not be made: nothing is recorded.
    ErrMsgOut(kErrMediaOpen, "qelInt->Record", 0, 0, 0, 0);
    // The hardware was started first, so it has to be stopped again. The state isn't set to
    // recording.
    MEDIACMD stop;
    mediaCmdInit(&stop, ctStop);
    m_toHw(&stop);
    return;
  }

  // Only now, with both layers started, do command and state take on each other's values.
  cmd->start = s.start;
  cmd->end = s.end;
  mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, m_recordFileName, sizeof m_recordFileName);
  s.command = cmd->command;
  s.videoMask = m_recVideoMask;
  s.audioMask = m_recAudioMask;
  s.infoMask = m_recInfoMask;
  m_restartClock();
  s.flags = (s.flags & ~cmdflagLoop) | (cmd->flags & cmdflagLoop);
  m_fileValue(&m_hCurrentFile, ctGetValue, 0xFFFFFFFDu, MEDIACMD_NOT_GIVEN);
  m_hwValue(ctGetValue, 0xFFFFFFFDu, MEDIACMD_NOT_GIVEN);

  // The recorded clip's name is kept for m_endRecording, which closes the file under it. A name
  // set by a cue isn't replaced, unless it is empty.
  if ((m_recordClip[0] == '\0' || (m_spaceMode != 1 && before != ctRecStop)) && (cmd->flags & cmdflagStrings)) {
    mediaCmdGetClipId(cmd, m_recordClip);
    mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, m_recordFileName, sizeof m_recordFileName);
  }
}

void CMediaChannel::m_execRecStop(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter) {
  m_followGrowing = false;
  m_liveFollow = -1;
  m_lastTransportMs = vsyncGetCurMs();
  m_frameLoad = m_defaultFrameLoad;
  // Outside space mode 1 a recording begins at frame 0, whatever position the caller gave.
  if (m_spaceMode != 1) {
    cmd->position = 0;
    cmd->flags = (cmd->flags | cmdflagPosAbs) & ~cmdflagPosRel;
  } else if (!hasPosition(cmd)) {
    cmd->position = s.position;
  }
  if (cmd->flags & cmdflagMasks) {
    m_recVideoMask = cmd->videoMask & m_videoMask;
    m_recAudioMask = cmd->audioMask & m_audioMask;
    m_recInfoMask = cmd->infoMask & m_infoMask;
  }
  m_passCodecInfo();
  counter->SetTC(static_cast<int32_t>(cmd->position));
  // The position is read back, so the command carries the value the counter really holds.
  cmd->position = static_cast<uint32_t>(counter->GetTC());
  if (cmd->flags & cmdflagEndAbs) {
    // The end is stored as a length from the start, or from the position when no start is given:
    // 250 less 100 gives 150.
    s.end = cmd->end - ((cmd->flags & cmdflagStartAbs) ? cmd->start : cmd->position);
    s.flags |= cmdflagEndAbs;
  } else {
    s.flags &= ~cmdflagEndAbs;
  }
  MEDIACMD q;
  mediaCmdInit(&q, ctGetValue, 0x10040, 1005);
  // When the hardware answers with position 1, the name it returns replaces the caller's, and the
  // command is handled as a named one below.
  if (m_toHw(&q) != -1 && q.position == 1) {
    char name[CQELSettings::kTextRoom];
    mediaCmdGetString(&q, MEDIACMD_NAMES_OFFSET, name, sizeof name);
    mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, name);
    cmd->flags |= cmdflagStrings;
  }
  CMediaCmd merger;
  const bool masks = (cmd->flags & cmdflagMasks) != 0;
  if (!(cmd->flags & cmdflagStrings)) {
    if (masks) {
      m_toFile(cmd);
    } else {
      merger.copyMediaCmd(&s, cmd, 0);
      // The masks are emptied after the merge, so that the state keeps its own while the hardware
      // gets none.
      cmd->videoMask = cmd->audioMask = cmd->infoMask = 0;
      m_toHw(cmd);
    }
  } else {
    m_singleFrameReload = true;
    cmd->command = ctRecStop;
    cmd->flags |= cmdflagEndAbs;
    merger.copyMediaCmd(&s, cmd, 0);
    m_toFile(cmd);
    // A named cue always reaches the file layer. The hardware gets it only when the command
    // carries no masks.
    if (!masks) m_toHw(cmd);
    // An empty clip id leaves the recorded clip and its file name as they are.
    if (!clipIdOf(cmd).empty()) {
      mediaCmdGetClipId(cmd, m_recordClip);
      mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, m_recordFileName, sizeof m_recordFileName);
      copyClip(&s, cmd);
    }
  }
  cmd->flags &= ~cmdflagLoop;
}

void CMediaChannel::m_execChanSelect(MEDIACMD* cmd, MEDIACMD& s) {
  m_lastTransportMs = vsyncGetCurMs();
  // A video mask of 1 means the masks are meant literally. Other values are short forms and are
  // spread over the channel's own masks: audio bit 1 gives the 0x55 pattern, bit 2 the 0xAA
  // pattern and both give all of it.
  if (cmd->videoMask != 1) {
    const uint32_t bits = cmd->audioMask;
    cmd->videoMask = cmd->videoMask ? m_videoMask : 0;
    if ((bits & 3) == 3)
      cmd->audioMask = m_audioMask;
    else if (bits & 1)
      cmd->audioMask = m_audioMask & 0x55555555u;
    else if (bits & 2)
      cmd->audioMask = (m_audioMask & 0xAAAAAAAAu) | bits;
    else
      cmd->audioMask = 0;
  }
  // A preview changes what is shown but leaves the record masks alone. During a recording the
  // masks also stay, and the state's start is set to the point of the change.
  if (!(cmd->flags & cmdflagPreview)) {
    if (s.command != ctRecord && s.command != ctLoadFrames) {
      m_recVideoMask = cmd->videoMask & m_videoMask;
      m_recAudioMask = cmd->audioMask & m_audioMask;
      m_recInfoMask = cmd->infoMask & m_infoMask;
      m_toFile(cmd);
    } else {
      s.flags |= 0x1000121;
      s.start = hasPosition(cmd) ? cmd->position : m_hwFrame();
    }
  }
  // The state never holds channels this object doesn't have, whatever the command asked for.
  s.videoMask = cmd->videoMask & m_videoMask;
  s.audioMask = cmd->audioMask & m_audioMask;
  s.infoMask = cmd->infoMask & m_infoMask;
  m_toHw(cmd);
}

// Gives the hardware a limited time to reach the target and warns if it doesn't. A deferred
// command, or one without a position, start or name, isn't waited for.
void CMediaChannel::m_seekWait(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter) {
  uint32_t target = MEDIACMD_NOT_GIVEN;
  if (!isDeferred(cmd)) {
    if (cmd->flags & cmdflagPosAbs)
      target = cmd->position;
    else if (cmd->flags & cmdflagStartAbs)
      target = cmd->start;
    else if (cmd->flags & cmdflagStrings)
      target = 0;
  }
  if (target != MEDIACMD_NOT_GIVEN) {
    const uint32_t frameMs = std::max<uint32_t>(1, static_cast<uint32_t>(vidMsPerFrame(m_signalFormat)));
    uint32_t hw = s.position;
    // At most 19 polls, one frame apart: 760 ms at 40 ms a frame. If commands are waiting the
    // pause is at most 5 ms, which limits the sleeping to about 95 ms.
    for (int i = 0; i < 19 && s.position != target; ++i) {
      hw = static_cast<uint32_t>(avFrame(m_hHardware, 1, 1, nullptr, nullptr));
      s.position = hw;
      m_sleepMs(m_commandsWaiting() ? std::min<uint32_t>(frameMs, 5) : frameMs);
    }
    if (hw != target && s.position != target)
      ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vICmdQ): %s\n\r", "Seek failed to complete in a reasonable amount of time");
  }
  // The polled frame served only for the wait. The state's position is counted from the start of
  // the range.
  s.position = static_cast<uint32_t>(counter->GetTC() - counter->RangeStart());
}

// Works on a copy of the state, which the handlers change and which is published once at the end.
// A Pause that returns -1 publishes nothing, so its changes to the copy are lost.
int CMediaChannel::m_executeCmd(MEDIACMD* cmd, CQELTransTC2* counter) {
  if (!m_pSyncWait) return 0;
  MEDIACMD s = m_pSyncWait->GetCurrentState();
  const bool transport = cmd->command == ctStop || cmd->command == ctPause || cmd->command == ctPlay;
  if (s.command == ctRecord || s.command == ctLoadFrames) {
    if (cmd->command == ctRecStop) return 0;  // no effect while recording
    // The recording is closed first. That also sets the copy's command, so the handler below no
    // longer sees a recording state.
    if (transport) m_endRecording(cmd, s, counter);
  }
  m_prepareClipCmd(cmd, s);
  if (cmd->command == ctStop) {
    MEDIACMD q;
    mediaCmdInit(&q, ctGetValue, 0x10040, 417);
    q.channel = cmd->channel;
    const long r = m_toHw(&q);
    // A Stop shows the input. If the hardware reports none or doesn't answer, the command becomes
    // a Pause, and the switch below handles it as one.
    if (r == -1 || q.position == 0 || q.position == MEDIACMD_NOT_GIVEN) {
      cmd->command = ctPause;
      ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vICmdQ): %s\n\r", "Stop with no input connected, going to pause");
    }
  }

  uint32_t request = 0;
  CMediaCmd merger;
  switch (cmd->command) {
    case ctStop:
      m_execStop(cmd, s, counter);
      break;
    case ctPause:
      if (m_execPause(cmd, s, counter, &request) < 0) return -1;
      break;
    case ctPlay:
      m_execPlay(cmd, s, counter, &request);
      break;
    case ctRecord:
    case ctLoadFrames:
      m_execRecord(cmd, s, counter);
      break;
    case ctRecStop:
      m_execRecStop(cmd, s, counter);
      break;
    case ctEject:
      m_toHw(cmd);
      break;
    case ctInsert:
    case ctBlank:
    case ctTrim:
      m_toFile(cmd);
      break;
    case ctDelete:
      // With deleting inhibited, the range is blanked instead.
      if (m_delInhibit) cmd->command = ctBlank;
      m_toFile(cmd);
      break;
    case ctChanSelect:
      m_execChanSelect(cmd, s);
      break;
    case ctGetState:
      // This case publishes before it answers, so m_cmdGetState reports the state as it is now,
      // and it returns without going through the common end.
      m_pSyncWait->SetCurrentState(s);
      m_cmdGetState(cmd);
      // The reply is copied, because m_NextCommand frees cmd when this method returns.
      m_stateReply = *cmd;
      return 0;
    case ctTerminate:
    case ctAbort:
      merger.copyMediaCmd(&s, cmd, 0);
      m_toFile(cmd);
      m_toHw(cmd);
      break;
    case ctSwitch:
      if (cmd->flags & cmdflagStrings) s.flags &= ~cmdflagLoop;
      if (cmd->flags & cmdflagPosAbs) counter->SetTC(static_cast<int32_t>(cmd->position));
      // Unless the channel is playing, a Switch is carried out as a Pause with a preload.
      if (s.command != ctPlay) {
        cmd->command = ctPause;
        request = 1;
      }
      m_toHw(cmd);
      m_toFile(cmd);
      m_followGrowing = false;
      break;
    default:
      break;
  }

  if (request) {
    m_singleFrameReload = true;
    m_PreloadFrames(counter, cmd->command, request);
    // The clock restarts 66 ms ahead, but never behind the frames just preloaded: a
    // preload within the same millisecond would give the next frame the first one's time.
    m_nextFrameMs = std::max<uint64_t>(m_nextFrameMs, static_cast<uint64_t>(vsyncGetCurMs()) + 66);
    // The preload may have moved the counter, so it is set back to the frame the Pause asked for.
    if (cmd->command == ctPause && (cmd->flags & cmdflagPosAbs)) counter->SetTC(static_cast<int32_t>(cmd->position));
    m_seekWait(cmd, s, counter);
  }
  m_pSyncWait->SetCurrentState(s);
  // Kept in an atomic, since m_prepareClip reads it at intake when it works out the position of a
  // Switch.
  m_counterFrame.store(counter->GetTC());
  return 0;
}

// -------------------------------------------------------------------------------------
// Record rate.

namespace {

// A compression code as written with its most significant character first.
constexpr uint32_t code(const char (&c)[5]) {
  // The first character goes into the top byte, so code("avc1") is 0x61766331. The array parameter
  // accepts only four characters and a terminator, so a code of the wrong length doesn't compile.
  return (static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

bool oneOf(uint32_t c, std::initializer_list<uint32_t> codes) {
  for (uint32_t x : codes) {
    if (x == c) return true;
  }
  return false;
}

}  // namespace

// Finds the bytes per frame for the compression code and stores them in m_hwInfo. The record
// buffer size and m_recKBPerSec follow from them. Some branches set only the bytes and leave the
// rate figure from before, so the result can depend on an earlier call.
uint32_t CMediaChannel::m_checkRecKPerSec() {
  QELVIDEO& v = m_hwInfo;
  const uint32_t c = v.bmi.biCompression;
  const uint64_t w = static_cast<uint32_t>(v.bmi.biWidth);
  const uint64_t h = static_cast<uint32_t>(std::abs(v.bmi.biHeight));
  const uint32_t depth = v.bmi.biBitCount;
  const uint64_t rate = v.rate, scale = v.scale;
  // Whole-number division: 25 and 50 count as this case, while 24000/1001 gives 23 and does not.
  const bool pal = scale && (rate / scale == 25 || rate / scale == 50);
  // The stored image size is the starting value and stays in force for codes that set no size of
  // their own.
  uint64_t bytes = v.bmi.biSizeImage;
  // Rule R and the DV-style rule, in 64 bits; a zero scale leaves the figure as it was.
  auto ruleR = [&]() {
    if (scale) m_recKBPerSec = static_cast<uint32_t>(bytes * rate / scale / 1024);
  };
  auto perSecond = [&]() {
    if (scale) m_recKBPerSec = static_cast<uint32_t>(rate * bytes / scale / 1024);
  };

  if (oneOf(c, {0, 3, code("L10R"), code("L1FR"), code("R01L"), code("R04L"), code("R10g"), code("R10k"), code("RF4L")})) {
    // Depths are rounded up to whole bytes per pixel, so 30 bits take 4 bytes. Only above 32 bits
    // is the depth used exactly.
    bytes = depth <= 16 ? w * h * 2 : depth <= 24 ? w * h * 3 : depth <= 32 ? w * h * 4 : w * h * depth / 8;
    ruleR();
  } else if (oneOf(c, {code("v210"), code("012v")})) {
    // A 1920 by 1080 frame takes 5529600 bytes. At 30000/1001 that gives 161838 in m_recKBPerSec.
    bytes = w * h * 16 / 6;
    ruleR();
  } else if (c == code("v21a")) {
    bytes = w * h * 16 / 6 * 3 / 2;
    ruleR();
  } else if (oneOf(c, {code("024I"), code("21VY"), code("VUYI"), code("y420")})) {
    bytes = w * h * 3 / 2;
    ruleR();
  } else if (oneOf(c, {code("2Vuy"), code("2YUY"), code("2vuy"), code("VNUY"), code("VNYU"), code("YVYU"), code("yuV2"),
                       code("yuv2")})) {
    bytes = w * h * 2 + 1024;
    ruleR();
  } else if (c == code("2vua")) {
    bytes = w * h * 3 + 1024;
    ruleR();
  } else if (oneOf(c, {code("01Dm"), code("03Dm"), code("04Dm"), code("dv50"), code("10gm"), code("1cgm"), code("20gm"),
                       code("2cgm"), code("AVdv"), code("AVmp"), code("dv5n"), code("dv5p"), code("mx3n"), code("mx4n"),
                       code("mx4p"), code("mx5n"), code("mx5p")})) {
    // The size is fixed per frame and doesn't depend on the picture: 288000 bytes at 25 fps give
    // 7031.
    bytes = pal ? 288000 : 240000;
    perSecond();
  } else if (oneOf(c, {code("dv25"), code("AV2d"), code("dvsd"), code("dvc "), code("dvcp"), code("dvfn"), code("dvfp"),
                       code("dvpn"), code("dvpp")})) {
    bytes = pal ? 144000 : 120000;
    perSecond();
  } else if (oneOf(c, {code("AVd1"), code("dvhd"), code("dvh5"), code("dvh6"), code("dvhp")})) {
    // Here the height matters as well: from 1080 lines up the frame counts double.
    bytes = h < 1080 ? (pal ? 288000 : 240000) : (pal ? 576000 : 480000);
    perSecond();
  } else if (oneOf(c, {code("dv1n"), code("dv1p")})) {
    bytes = pal ? 576000 : 480000;
    perSecond();
  } else if (oneOf(c, {code("AV10"), code("AVd3"), code("AVd4"), code("AVd6"), code("AVdn")})) {
    bytes = 0xE0000;
    ruleR();
  } else if (c == code("AVd0")) {
    bytes = 0x2E000;
    ruleR();
  } else if (oneOf(c, {code("AVd2"), code("AVd5")})) {
    bytes = 0x94000;
    ruleR();
  } else if (oneOf(c, {code("AVd7"), code("AVd8")})) {
    bytes = 0x70000;
    ruleR();
  } else if (c == code("AVd9")) {
    bytes = 0x4A000;
    ruleR();
  } else if (oneOf(c, {code("ai12"), code("ai1q")})) {
    bytes = 284160;
    ruleR();
  } else if (oneOf(c, {code("ai13"), code("ai16")})) {
    bytes = 0x73400;
    ruleR();
  } else if (c == code("ai15")) {
    bytes = 568320;
    ruleR();
  } else if (c == code("ai1p")) {
    bytes = 0x39A00;
    ruleR();
  } else if (oneOf(c, {code("ai52"), code("ai55")})) {
    bytes = 0x44800;
    ruleR();
  } else if (oneOf(c, {code("ai53"), code("ai56")})) {
    bytes = 0x38C00;
    ruleR();
  } else if (c == code("ai5p")) {
    bytes = 0x1C600;
    ruleR();
  } else if (c == code("ai5q")) {
    bytes = 0x22400;
    ruleR();
  } else if (oneOf(c, {code("2VDA"), code("C2JM"), code("K22J"), code("K2JL"), code("K42J"), code("VG2J"), code("mjp2")})) {
    bytes = w * h * 2;
    m_recKBPerSec = static_cast<uint32_t>(bytes * v.quality / 10000);
  } else if (c == code("_G2J")) {
    // The width is rounded up to a multiple of 48 first: 1900 becomes 1920, which makes 5120 bytes
    // a line.
    bytes = (w + 47) / 48 * 48 * 8 / 3 * h;
    m_recKBPerSec = static_cast<uint32_t>(bytes * v.quality / 10000);
  } else if (oneOf(c, {code("1cva"), code("avc1"), code("dvhe"), code("hev1"), code("hvc1"), code("462H"), code("462X"),
                       code("462h"), code("462x")})) {
    // Sets only the frame size, for the buffer. The rate figure keeps its earlier value.
    bytes = w * h * 2;
  } else if (oneOf(c, {code("a264"), code("avca"), code("hvca")})) {
    bytes = w * h * 16 / 6;
  } else if (c == code("DHFC")) {
    const uint64_t fps = scale ? rate / scale : 0;
    if (fps) m_recKBPerSec = static_cast<uint32_t>(0x1900000 / fps / 1024);
  } else {
    if (c == code("dnxh")) {
      // This stands as a fallback. If fccGetMaxFrameSize knows a size, it replaces both the bytes
      // and the figure below.
      bytes = 0xE0000;
      perSecond();
    }
    const uint32_t size = fccGetMaxFrameSize(c, static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth,
                                             static_cast<uint32_t>(rate), static_cast<uint32_t>(scale));
    // 0 and 0xFFFFFFFF both mean that no size is known. An earlier rate figure is then kept, and a
    // new one is worked out only if there was none.
    if (size != 0 && size != 0xFFFFFFFFu) {
      bytes = size;
      ruleR();
    } else if (m_recKBPerSec == 0 || m_recKBPerSec == 0xFFFFFFFFu) {
      perSecond();
    }
  }
  // The size is stored back, so a later call with an unknown code starts from it.
  v.bmi.biSizeImage = static_cast<uint32_t>(bytes);
  // The buffer is always larger than the frame, by at least 0x202 bytes. A frame of 0x546000 bytes
  // gets 0x547200.
  m_recordBufferSize = ((static_cast<uint32_t>(bytes) + 0x1001) & ~0xFFFu) | 0x200;
  return m_recKBPerSec;
}

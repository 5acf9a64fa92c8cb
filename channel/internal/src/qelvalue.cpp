// The channel's own answers: edit commands, the state reply every caller receives and
// the value commands, each answered here, by the hardware, a media file or the settings.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "fourcc.h"
#include "qelcmc.h"
#include "qelint.h"
#include "qelutil.h"
#include "syncwait.h"
#include "syshelp.h"
#include "timecode.h"

namespace {

// Marks a record field that carries no value, while kNo below is the refusal that the answering
// functions hand back in place of a value.
constexpr uint32_t kNone = MEDIACMD_NOT_GIVEN;
constexpr int kNo = -1;

bool isValueCommand(uint32_t c) { return c == ctGetValue || c == ctSetValue || c == ctValueSupported; }

// A ValueSupported that the receiver answered with 0 counts as refused.
int answerOf(const MEDIACMD* c, bool ok) {
  // The receiver's verdict and the record's position become one int. A position of 0xFFFFFFFF
  // casts to -1, so it can't be told from a refusal and the next receiver in a chain is asked.
  if (!ok) return kNo;
  if (c->command == ctValueSupported && c->position == 0) return kNo;
  return static_cast<int>(c->position);
}

// The two receivers report success differently: avSetMode with any result from 0 up, mfSetMode
// only with exactly 0. A null or closed handle is a refusal and the call isn't made.
int toHardware(HWBHANDLE* h, MEDIACMD* c) { return answerOf(c, h && *h && avSetMode(h, c) >= 0); }
int toMedia(MFHANDLE* f, MEDIACMD* c) { return answerOf(c, f && *f && mfSetMode(f, c) == 0); }

std::string clipOf(const MEDIACMD* r) {
  // One byte more than the longest clip id, for the terminator.
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(r, id);
  return id;
}

std::string textAt(const MEDIACMD* r, uint32_t offset) {
  char text[CQELSettings::kTextRoom];
  mediaCmdGetString(r, offset, text, sizeof text);
  return text;
}

// The reply into the caller's record: never past its size, its own link and size kept.
void copyOut(MEDIACMD* cmd, const MEDIACMD& reply) {
  // The smaller of the caller's record and our own, so a short record is never overrun and a
  // longer one never makes us read past reply.
  const uint32_t size = std::min<uint32_t>(mediaCmdSize(cmd), sizeof(MEDIACMD));
  const uint32_t keepSize = cmd->size;
  const size_t from = offsetof(MEDIACMD, magic);
  // Copying begins at magic, which leaves the fields before it as the caller had them. The test
  // also keeps size - from from wrapping to a huge count when the record ends before magic.
  if (size > from) memcpy(reinterpret_cast<char*>(cmd) + from, reinterpret_cast<const char*>(&reply) + from, size - from);
  cmd->size = keepSize;
}

// The last argument of the configuration calls picks the direction, 0 to read and 1 to write. A
// return of 0 is success.
bool readDword(const char* key, const char* name, uint32_t* v) { return ymCFGValueDword(-1, key, name, v, 0) == 0; }
// The result is dropped. Callers that want the change saved at once follow up with ymCFGSave.
void writeDword(const char* key, const char* name, uint32_t v) { ymCFGValueDword(-1, key, name, &v, 1); }
std::string readString(const char* key, const char* name) {
  // len goes in as the room available. The last byte is forced to zero below, so a value that
  // fills the buffer still ends. A failed read and a stored empty text both come back as an empty
  // string.
  char text[CQELSettings::kTextRoom] = {};
  uint32_t len = sizeof text;
  if (ymCFGValueString(-1, key, name, text, &len, 0) != 0) return std::string();
  text[sizeof text - 1] = '\0';
  return text;
}
void writeString(const char* key, const char* name, const std::string& v) {
  // The configuration call takes a writable pointer, hence the copy. The length counts the
  // terminator.
  std::string copy = v;
  uint32_t len = static_cast<uint32_t>(copy.size() + 1);
  ymCFGValueString(-1, key, name, copy.data(), &len, 1);
}

// The derived space file of an XML configuration: its name with another extension.
std::string withExtension(const std::string& name, const char* ext) {
  // A dot only starts an extension when it comes after the last slash. "/x/cfg.xml" becomes
  // "/x/cfg.log", while "/a.b/cfg" keeps its folder and becomes "/a.b/cfg.log".
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name.substr(0, dot) + ext;
  return name + ext;
}

// Stores the value of a 32-bit quotient, never dividing by zero.
bool divide(uint64_t a, uint64_t b, uint32_t* out) {
  // On a zero divisor *out keeps what the caller put there, so callers preset it or refuse when
  // this returns false.
  if (b == 0) return false;
  *out = static_cast<uint32_t>(a / b);
  return true;
}

}  // namespace

// -------------------------------------------------------------------------------------
// Entry.

int CMediaChannel::m_handleValue(MEDIACMD* cmd) {
  // A record without its magic is not a command record: nothing is read from it.
  if (!cmd || !mediaCmdValid(cmd)) return -1;
  // Both handles must be open before anything is answered, even for commands that go to just one
  // of them.
  if (!m_hHardware || !m_hCurrentFile) return -1;

  // A monitor request from a query that the hardware turned down with -12 is parked by id 64000.
  // The first command that isn't from a query sends it again here, before that command is handled.
  if (m_delayedMonitor.load() && !(cmd->flags & cmdflagFromQuery)) {
    ErrOut("Delayed Monitor On (remote Initiated)");
    // Cleared before the replay, so the parked records are sent once whatever the hardware
    // answers.
    m_delayedMonitor = false;
    // The parked record was copied from a query and would otherwise still be marked as one when it
    // is sent.
    m_defaultCmd[0].flags &= ~cmdflagFromQuery;
    for (MEDIACMD& r : m_defaultCmd) {
      // Only what a monitor or a reset stored: the second record is a Stop until then.
      if (!mediaCmdValid(&r) || (r.cmdalt != 64000 && r.cmdalt != 64001)) continue;
      // A stored record can hold ctPause as its command, which is how id 64000 fills it, so it is
      // turned into a SetValue before it goes out.
      r.command = ctSetValue;
      m_toHw(&r);
    }
  }

  switch (cmd->command) {
    case ctInsert:
    case ctBlank:
    case ctDelete:
    case ctTrim: {
      // With deletes inhibited the caller's own record is changed, so it leaves here as a Blank.
      if (cmd->command == ctDelete && m_delInhibit) cmd->command = ctBlank;
      MFHANDLE* target = &m_hCurrentFile;
      // For edit commands the speed field selects the space: 0 is the clip space, 1 the timecode
      // space. Without the flag, or with another speed, the current file takes the edit. The
      // file's result is not passed on; the caller gets 0.
      if (cmd->flags & cmdflagSpeed) {
        if (cmd->speed == 0) target = &m_hClipSpaceFile;
        else if (cmd->speed == 1) target = &m_hTcSpaceFile;
      }
      if (*target) mfSetMode(target, cmd);
      return 0;
    }
    case ctChanSelect: return 0;
    case ctGetState:
    case ctSetState:
      m_stateReplyFor(cmd);
      return 0;
    default: break;
  }
  // Other commands return 0 with their record unchanged.
  if (!isValueCommand(cmd->command)) return 0;

  // Edit commands and state replies have returned by now, so only value commands hold this lock.
  // Being recursive, it lets the same thread enter again from within an answer.
  std::lock_guard<std::recursive_mutex> hold(m_valueLock);
  // The request is noted before m_valueAnswer runs, because the answer overwrites these same
  // fields of the record.
  m_valueCommand = cmd->command;
  m_value = cmd->position;
  m_valueStart = cmd->start;
  m_valueEnd = cmd->end;
  const bool supported = cmd->command == ctValueSupported;
  const int answer = m_valueAnswer(cmd);
  if (supported) {
    // Any answer but kNo counts as supported, 0 included, so a value that happens to be 0 still
    // reports 1.
    cmd->position = answer == kNo ? 0 : 1;
  } else {
    cmd->position = static_cast<uint32_t>(answer);
    // A refused read must not leave the request's own fields looking like an answer, so flags,
    // range and text are cleared. A real value of 0xFFFFFFFF is treated the same way.
    if (cmd->command == ctGetValue && answer == kNo) {
      cmd->flags = 0;
      cmd->start = cmd->end = kNone;
      if (mediaCmdDataSize(cmd) > 0) cmd->data[0] = 0;
      if (cmd->cmdalt == 1000004) cmd->end = 0;  // no bytes were read
    }
  }
  return static_cast<int>(cmd->position);
}

// Settings first; what they refuse goes to the hardware, then to the current file.
int CMediaChannel::m_valueChain(MEDIACMD* cmd) {
  // A receiver may change the record even while refusing it. The header is put back before the
  // next one is asked, so each sees the original request; data behind the header is not restored.
  MEDIACMD header;
  memcpy(&header, cmd, MEDIACMD_HEADER_SIZE);
  int a = CQELSettings::ValueCmd(cmd);
  // The rule of answerOf applied to the settings: a ValueSupported answered with 0 passes on to
  // the hardware.
  if (cmd->command == ctValueSupported && a == 0) a = kNo;
  if (a != kNo) return a;
  memcpy(cmd, &header, MEDIACMD_HEADER_SIZE);
  const int hw = toHardware(&m_hHardware, cmd);
  if (hw != kNo) return hw;
  memcpy(cmd, &header, MEDIACMD_HEADER_SIZE);
  return toMedia(&m_hCurrentFile, cmd);
}

// Picks who answers by id. The ranges are tested before the switch, so a range wins over a case
// label for the same id, and what neither catches ends in the two fallbacks at the bottom.
int CMediaChannel::m_valueAnswer(MEDIACMD* cmd) {
  const uint32_t id = cmd->cmdalt;
  const bool set = cmd->command == ctSetValue;
  const bool get = cmd->command == ctGetValue;
  auto hw = [&] { return toHardware(&m_hHardware, cmd); };
  // Unlike hw, this ignores whether the hardware accepted. A set returns the value requested,
  // restored in case the hardware changed it, and a read returns whatever position now holds.
  auto hwQuiet = [&] {
    const uint32_t keep = cmd->position;
    m_toHw(cmd);
    if (set) cmd->position = keep;
    return static_cast<int>(cmd->position);
  };
  auto media = [&](MFHANDLE* f) { return toMedia(f, cmd); };
  // The same for a file. With no file open the caller's position comes back as it was.
  auto mediaQuiet = [&](MFHANDLE* f) {
    const uint32_t keep = cmd->position;
    if (f && *f) mfSetMode(f, cmd);
    if (set) cmd->position = keep;
    return static_cast<int>(cmd->position);
  };
  // Each space gets a fresh copy, so what the first file writes into its record reaches neither
  // the second file nor the caller.
  auto spaces = [&] {
    MEDIACMD copy = *cmd;
    if (m_hClipSpaceFile) mfSetMode(&m_hClipSpaceFile, &copy);
    copy = *cmd;
    if (m_hTcSpaceFile) mfSetMode(&m_hTcSpaceFile, &copy);
  };
  const MEDIACMD s = currentState();
  const bool recording = s.command == ctRecord || s.command == ctLoadFrames;

  // Reading one of these ids fills the record with five words of the frame information at once;
  // the id only decides which word is the answer. Set and ValueSupported take the ordinary chain.
  if (id >= 1 && id <= 6) {
    if (!get) return m_valueChain(cmd);
    FRAME_INFO info{};
    avFrame(m_hHardware, m_videoMask, 1, &info, nullptr);
    // Reads the structure as an array of 32-bit words, so the four members after frame must follow
    // it without gaps.
    const uint32_t* w = &info.frame;
    cmd->videoMask = w[3];
    cmd->start = w[4];
    cmd->audioMask = w[1];
    cmd->end = w[2];
    cmd->infoMask = w[0];
    cmd->speed = info.speed;
    cmd->flags |= 0x10570;
    // Indexed by id, so entry 0 is never used. Id 3 answers w[1], the word also placed in
    // audioMask, and id 2 answers w[4], the one placed in start.
    static const int pick[7] = {0, 0, 4, 1, 2, 3, 4};
    return static_cast<int>(w[pick[id]]);
  }
  if (id >= 50000 && id <= 59999) return m_valueProxy(cmd);
  // ValueSupported takes the reading path here, as only a set goes to setUserData.
  if (id >= 3000 && id <= 3009) return set ? setUserData(cmd) : getUserData(cmd);
  if ((id >= 21 && id <= 28) || (id >= 30 && id <= 34) || (id >= 208 && id <= 210) || id == 226 || id == 227 ||
      id == 232 || id == 312 || id == 314 || (id >= 800 && id <= 802) || id == 915 || id == 1017 ||
      (id >= 1037 && id <= 1044) || id == 20003 || id == 60002 || id == 60003 || id == 60005 ||
      (id >= 64007 && id <= 64009) || (id >= 64011 && id <= 64014) || id == 64017 || id == 64019 ||
      id == 64254 || id == 64255 || id == 64264 || id == 64266 || id == 65546)
    return hwQuiet();
  // The file hears of these too, through a copy, but the hardware alone gives the answer.
  if (id == 614 || id == 900 || (id >= 64256 && id <= 64261) || id == 64267) {
    MEDIACMD copy = *cmd;
    m_toFile(&copy);
    return hw();
  }
  if ((id >= 1001 && id <= 1003) || id == 1005 || id == 1007 || id == 1008 || (id >= 1011 && id <= 1013) ||
      id == 157 || id == 100000)
    return media(&m_hCurrentFile);
  if ((id >= 1100001 && id <= 1100003)) return media(&m_hClipSpaceFile);
  if (id == 65544 || id == 1000006 || id == 1100019) return mediaQuiet(&m_hClipSpaceFile);
  // Answered by the settings alone; a refusal is final and not passed to the hardware or a file.
  if ((id >= 10000 && id <= 10005) || id == 20001 || id == 20002) return CQELSettings::ValueCmd(cmd);

  switch (id) {
    case 7:
      if (!set) return CQELSettings::ValueCmd(cmd);
      // Taken from the record before the hardware sees it, so the stored setting and the answer
      // are the requested source even if the hardware alters position.
      m_tcSource = cmd->position;
      m_toHw(cmd);
      spaces();
      writeDword(m_configKey, "DefTCSource", m_tcSource);
      return static_cast<int>(m_tcSource);
    case 8: return m_valueTcType(cmd);
    case 20:
      if (set) m_playDelay = cmd->position;
      return hwQuiet();
    case 29: return mediaQuiet(&m_hCurrentFile);
    case 90: case 91: case 92:
      // The file expects the two fields the other way round on a set: position 500 with start 3
      // reaches it as start 500 and position 3.
      if (set) std::swap(cmd->start, cmd->position);
      // An end that was given is held to the last timecode frame; one not given passes through
      // unchanged.
      if (cmd->end != kNone && cmd->end > m_maxTcFrame) cmd->end = m_maxTcFrame;
      // Answered without asking the file.
      if (cmd->command == ctValueSupported) return 1;
      return mediaQuiet(&m_hClipSpaceFile);
    case 95: case 96:
      if (cmd->position == kNone) cmd->position = 0;
      return mediaQuiet(&m_hClipSpaceFile);
    case 100:
      if (!set) return CQELSettings::ValueCmd(cmd);
      {
        // One value serves three masks. It is also stored before the hardware call, which could
        // change position.
        m_audioMask = m_audioChannels = m_recAudioMask = cmd->position;
        writeDword(m_configKey, "AudioChannels", cmd->position);
        const int a = hw();
        spaces();
        // The settings get a copy and their answer is dropped, so the caller receives the
        // hardware's.
        MEDIACMD copy = *cmd;
        CQELSettings::ValueCmd(&copy);
        return a;
      }
    case 150: case 156: {
      const std::string clip = clipOf(cmd);
      // A clip name counts only with both the strings flag and a non-empty id.
      const bool named = (cmd->flags & cmdflagStrings) && !clip.empty();
      MFHANDLE* f = &m_hClipSpaceFile;
      // With the timecode space selected, id 156 goes there in any case and id 150 only when no
      // clip is named. The name "::VTR_TC" below sends either id there in both modes.
      if (m_spaceMode == 1 && (id == 156 || !named)) f = &m_hTcSpaceFile;
      if (clip == "::VTR_TC") f = &m_hTcSpaceFile;
      // Without the strings flag the id bytes are leftovers, so they are emptied before the file
      // could take them for a name. The choice of file above has already been made.
      if (get && !(cmd->flags & cmdflagStrings) && mediaCmdDataSize(cmd) > 0) mediaCmdSetClipId(cmd, "");
      const int a = media(f);
      cmd->flags |= cmdflagPosAbs;
      return a;
    }
    case 215: spaces(); return hwQuiet();
    case 231:
      // The space must be named through speed here. Without the flag, or with a speed other than 0
      // or 1, the request is refused rather than sent to the current file.
      if (cmd->flags & cmdflagSpeed) {
        if (cmd->speed == 1) return mediaQuiet(&m_hTcSpaceFile);
        if (cmd->speed == 0) return mediaQuiet(&m_hClipSpaceFile);
      }
      return kNo;
    case 418: {
      if (!m_hHardware) return kNo;
      // The call's own return value is the answer for this id, not the position it leaves in the
      // record.
      const long r = avSetMode(&m_hHardware, cmd);
      return static_cast<int>(r);
    }
    case 509:
      cmd->videoMask = cmd->audioMask = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_hHardware));
      cmd->flags |= cmdflagMasks;
      return hw();
    case 722: case 730: case 731: case 901: return hw();
    case 727: {
      const int a = hw();
      if (set) spaces();
      return a;
    }
    case 728:
      if (set) {
        // Only the low byte is kept and stored, so 0x1FF is remembered and answered as 0xFF. The
        // spaces receive the record as it came.
        m_audioWriteType = cmd->position & 0xFF;
        spaces();
        writeDword(m_configKey, "AudioWriteType", m_audioWriteType);
        return static_cast<int>(m_audioWriteType);
      }
      {
        MEDIACMD copy = *cmd;
        m_toFile(&copy);
        cmd->start = 55;
        return static_cast<int>(m_audioWriteType);
      }
    case 729: return get ? getChannelChangeMs() : kNo;
    case 733:
      // Setting 0 runs the full reset, which closes and reopens the hardware. Any other value, and
      // a read, goes straight to the hardware.
      if (set && cmd->position == 0) {
        m_reset(cmd);
        return 0;
      }
      return hwQuiet();
    case 740:
      if (set) gdwEnableLargeRW = cmd->position;
      return static_cast<int>(gdwEnableLargeRW);
    case 741:
      if (set) gdwMatchOutputToClip = cmd->position;
      return static_cast<int>(gdwMatchOutputToClip);
    case 902: return m_valueRecordRate(cmd);
    case 903: return m_valuePictureRate(cmd);
    case 904: {
      if (!get) return kNo;
      const int a = hw();
      // The hardware refused and left no divisor, which reads as 0 rather than as a refusal. An
      // end of 0 is refused by the division below.
      if (a == kNo && cmd->end == kNone) return 0;
      uint32_t q = 0;
      if (!divide(m_recKBPerSec, cmd->end, &q)) return kNo;
      return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(q) * 100));
    }
    case 910: case 911: case 912: case 913: {
      if (!get) return kNo;
      unsigned mb = 0, rest = 0;
      // Even ids are totals, odd ids free space; 910 and 911 answer in megabytes, 912 and 913 in
      // frames.
      const bool total = id == 910 || id == 912;
      const int r = total ? m_getDriveTotal(m_recordDirectory, &mb, &rest) : m_getDriveFree(m_recordDirectory, &mb, &rest);
      // A drive that can't be read, or a size too large for a positive int, counts as 0 megabytes.
      if (r != 0 || static_cast<int>(mb) < 0) mb = 0;
      if (id == 910 || id == 911) return static_cast<int>(mb);
      m_checkRecKPerSec();
      uint32_t frames = 0;
      // Megabytes become bytes, then frames: 1000 MB with a buffer of 8388608 bytes is 125 frames.
      // The shift is done in 64 bits because 4096 MB would already overflow 32. An unset buffer
      // size is refused.
      if (!divide(static_cast<uint64_t>(mb) << 20, m_recordBufferSize, &frames)) return kNo;
      cmd->flags |= cmdflagPosAbs;
      return static_cast<int>(frames);
    }
    case 1004: return m_valueRecordFolder(cmd);
    case 1006:
      if (!set) return kNo;
      {
        MEDIACMD copy = *cmd;
        m_toFile(&copy);
      }
      return hw();
    // The answer is read back after the set, so the caller gets the value in force.
    case 1009: if (set) setDelInhibit(cmd->position); return getDelInhibit();
    case 1010: if (set) setInsInhibit(cmd->position); return getInsInhibit();
    case 1015: {
      if (!get) return kNo;
      FRAME_INFO info{};
      // When the call returns 0 and the word is 0 too, the last word seen stays and is answered
      // again.
      if (avFrame(m_hHardware, m_videoMask, 1, &info, nullptr) != 0 || info.frame) m_lastInfoWord = info.frame;
      return static_cast<int>(m_lastInfoWord);
    }
    case 1022:
      if (set) {
        // Refusing alone doesn't clear the range on a set, since m_handleValue clears it only for
        // reads.
        cmd->start = cmd->end = kNone;
        return kNo;
      }
      return 7;
    case 1028: case 1029:
      if (!get || !m_hHardware) return kNo;
      return static_cast<int>(avSetMode(&m_hHardware, cmd));
    case 1030:
      if (set) setSerialEditMode(cmd->position);
      return getSerialEditMode();
    case 1054: return m_valueAlias(cmd);
    case 1055:
      if (set) {
        writeDword("QEL\\Advanced", "RecordNameFlags", cmd->position);
        // The name is replaced only when the caller sent text, so the flags can be changed alone.
        // One save below covers both values.
        if (cmd->flags & cmdflagStrings) writeString(m_configKey, "DefaultRecordName", textAt(cmd, MEDIACMD_NAMES_OFFSET));
        ymCFGSave(-1, 0, 0);
        return 1;
      } else {
        uint32_t flags = 0;
        readDword("QEL\\Advanced", "RecordNameFlags", &flags);
        mediaCmdPutStringCut(cmd, MEDIACMD_NAMES_OFFSET, readString(m_configKey, "DefaultRecordName").c_str());
        cmd->flags |= 0x2040;
        return static_cast<int>(flags);
      }
    case 20000: {
      MEDIACMD copy = *cmd;
      m_toFile(&copy);
      return hwQuiet();
    }
    case 60004:
      // A set, or a request at position 0, belongs to the settings. If they answer a read with 1
      // or refuse it, the hardware is told through a copy and the answer becomes 1. Other
      // positions go to the hardware directly.
      if (set || cmd->position == 0) {
        int a = CQELSettings::ValueCmd(cmd);
        if (get && (a == 1 || a == kNo)) {
          MEDIACMD copy = *cmd;
          m_toHw(&copy);
          a = 1;
        }
        return a;
      }
      return hwQuiet();
    case 64000:
      // Turning the monitor on while paused has its own path, because the request is remembered
      // for a later replay. Every other use of the id goes straight to the hardware.
      if (set && cmd->position == 1 && s.command == ctPause) {
        const bool query = (cmd->flags & cmdflagFromQuery) != 0;
        if (!query) {
          MEDIACMD& m = m_defaultCmd[0];
          // Remembered before it is sent, so it is kept even if the hardware fails. It is stored
          // as a ctPause; m_handleValue turns it into a SetValue when replaying.
          mediaCmdInit(&m, ctPause, cmd->flags & ~cmdflagFromQuery);
          m.channel = cmd->channel;
          m.videoMask = cmd->videoMask;
          m.audioMask = cmd->audioMask;
          m.infoMask = cmd->infoMask;
          m.start = cmd->start;
          m.end = cmd->end;
          m.cmdalt = 64000;
          m.position = 1;
        }
        const long r = m_toHw(cmd);
        // The hardware can't take this from a query now. The whole record is parked and the flag
        // raised, and the next command that isn't from a query sends it again.
        if (r == -12 && query) {
          m_defaultCmd[0] = *cmd;
          m_delayedMonitor = true;
        }
        return r < 0 ? kNo : static_cast<int>(cmd->position);
      }
      return hw();
    case 64001: case 64002: case 64003: case 64004: case 64005: return hw();
    case 64006:
      cmd->videoMask = cmd->audioMask = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_hHardware));
      cmd->flags |= cmdflagMasks;
      return hwQuiet();
    case 65536:
      // The caller's masks are cut to what this channel has: a request of 0x3 on a channel with
      // mask 0x1 comes back as 0x1.
      cmd->videoMask &= m_videoMask;
      cmd->audioMask &= m_audioMask;
      cmd->infoMask &= m_infoMask;
      cmd->flags |= 0x60;
      return 1;
    case 65537: return m_valueSpaceSelect(cmd);
    case 65539: return get ? 0x3FFFFFFF : kNo;
    case 65540: return m_valueSpaceUpdate(cmd);
    case 65545:
      // Switches the file directly, without the pause, counter range and saved state that
      // m_valueSpaceSelect takes care of.
      m_hCurrentFile = cmd->position == 1 ? m_hTcSpaceFile : m_hClipSpaceFile;
      if (m_hCurrentFile) m_spaceMode = cmd->position == 1 ? 1 : 0;
      return media(&m_hCurrentFile);
    case 1000000: {
      const std::string clip = clipOf(cmd), file = textAt(cmd, MEDIACMD_NAMES_OFFSET);
      // Absolute means a leading slash or a drive such as "C:\". Such a name needs no lookup.
      const bool absolute = !file.empty() && (file[0] == '/' || (file.size() > 2 && file[1] == ':' && file[2] == '\\'));
      if ((cmd->flags & cmdflagStrings) && !clip.empty() && !absolute) {
        cmd->flags |= cmdflagStrings;
        // A clip name with no absolute path is looked up in the current file first, and the file
        // name it yields is put into the request. If the lookup fails, the settings get the
        // request as it came.
        MEDIACMD q;
        mediaCmdInit(&q, ctGetValue, 0, 95);
        CMediaCmd().copyMediaCmd(&q, cmd, 0);
        // Set again because the copy brings over fields of cmd, which is asking for another id.
        q.command = ctGetValue;
        q.cmdalt = 95;
        if (mfSetMode(&m_hCurrentFile, &q) == 0 && q.position != kNone) {
          // The lookup returns the value meant for start in its speed field.
          cmd->start = static_cast<uint32_t>(q.speed);
          mediaCmdSetClipId(cmd, clipOf(&q).c_str());
          const std::string name = textAt(&q, MEDIACMD_NAMES_OFFSET);
          if (!name.empty()) mediaCmdPutStringCut(cmd, MEDIACMD_NAMES_OFFSET, name.c_str());
        }
      }
      return CQELSettings::ValueCmd(cmd);
    }
    case 1000001: {
      if (!m_hHardware) return kNo;
      return static_cast<int>(avSetMode(&m_hHardware, cmd));
    }
    case 1000003:
    case 1000004: return m_valueFrameData(cmd);
    case 1000005:
      // Without masks in the request the channel's own are used, and the flag is set so that the
      // file honours them.
      if (!(cmd->flags & cmdflagMasks)) {
        cmd->videoMask = m_videoMask;
        cmd->audioMask = m_audioMask;
        cmd->flags |= cmdflagMasks;
      }
      return mediaQuiet(&m_hClipSpaceFile);
    case 1000007: case 1000008: return hw();
    case 1100004: {
      const std::string name = textAt(cmd, MEDIACMD_NAMES_OFFSET);
      // Opened only to read its range and closed again below; the channel's own files aren't
      // touched.
      MFHANDLE f = name.empty() ? nullptr : mfOpen(name.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
      if (!f) return kNo;
      QELVIDEO v{};
      QELTCINFO tc{};
      // Preset so that a file without a timecode can be told from one that starts at frame 0.
      tc.startFrames = MF_NO_TC;
      mfGetFileInfo(&f, 1, nullptr, &v, nullptr, &tc);
      MEDIACMD len;
      mediaCmdInit(&len, ctGetValue, 0, 157);
      mfSetMode(&f, &len);
      const uint32_t start = m_fileStartFrame(tc);
      const uint32_t first = start != MF_NO_TC ? start : 0;
      cmd->start = first;
      // The length the file itself reports is preferred, with the frame count of its video
      // information as the substitute. A start of 1000 and a length of 250 give an end of 1250.
      cmd->end = first + (len.end != kNone ? len.end : v.frameCount);
      cmd->speed = static_cast<int32_t>(m_tcType);
      cmd->flags |= 0x510;
      mfClose(&f);
      return 0;
    }
    case 1100005: return m_valueXmlConfig(cmd);
    default: break;
  }
  // Ids in these ranges without a case of their own are the hardware's alone: a refusal goes no
  // further. The rest try the settings, the hardware and the current file in turn.
  if ((id >= 200 && id <= 904) || (id >= 64000 && id <= 64005)) return hw();
  (void)recording;
  return m_valueChain(cmd);
}

// -------------------------------------------------------------------------------------
// Timecode type (id 8): held to what the video standard allows.

int CMediaChannel::m_valueTcType(MEDIACMD* cmd) {
  // Only the low nine bits select the standard.
  const uint32_t standard = m_signalFormat & 0x1FF;
  const bool set = cmd->command == ctSetValue;
  // On a set this may be a type the standard doesn't allow. Most branches then choose a
  // neighbouring type instead of refusing, so the answer can differ from the request.
  const uint32_t v = cmd->position;
  const uint32_t before = m_tcType;
  uint32_t t = m_tcType;
  auto in = [](uint32_t x, std::initializer_list<uint32_t> l) { return std::find(l.begin(), l.end(), x) != l.end(); };

  // An allowed type is taken as it is. Any other request steps round the ring 1, 2, 4, 8, 128 and
  // back to 1, so asking for 7 while the type is 2 gives 4. A read only repairs a type outside the
  // ring.
  if (standard == 14 || standard == 15) {
    if (set && in(v, {1, 2, 4, 8, 128})) {
      t = v;
    } else if (set) {
      if (t == 1) t = 2;
      else if (t == 2) t = 4;
      else if (t == 4) t = 8;
      else if (in(t, {8, 16, 32, 64})) t = 128;
      else if (t == 128 || t == 132) t = 1;
    } else if (!in(t, {1, 2, 4, 8, 128})) {
      t = 1;
    }
  } else if (in(standard, {23, 47, 71})) {
    // These standards, and the two groups after them, have one fixed type, so a set can't change
    // it.
    t = 128;
  } else if (in(standard, {24, 48, 72})) {
    t = 1;
  } else if (standard == 25) {
    t = 8;
  } else if (standard == 119) {
    // A read checks the held type by the same rule as a requested one; anything but 4 or 32
    // becomes 4.
    const uint32_t c = set ? v : t;
    t = (c == 4 || c == 32) ? c : 4;
  } else if (standard == 50 || standard == 100) {
    // Asking for 8 gives 8. Any other request toggles between 8 and 16 in high definition and
    // gives 8 otherwise. A read leaves the type alone.
    if (set) t = v == 8 ? 8 : (m_hiDef ? (t == 16 ? 8 : 16) : 8);
  } else if (standard == 59 || standard == 60) {
    if (set && in(v, {2, 4, 32, 64})) {
      t = v;
    } else if (set) {
      // A request that isn't allowed is read as a direction, up or down from the current type.
      // With standard 60 in high definition and type 4, asking for 100 gives 64 and asking for 1
      // gives 32.
      const bool above = v > t, s60 = standard == 60;
      // The types 32 and 64 are reached by stepping only in high definition; otherwise 2 stands in
      // for them.
      const uint32_t hd32 = m_hiDef ? 32 : 2, hd64 = m_hiDef ? 64 : 2;
      switch (t) {
        case 1: t = above ? 2 : 4; break;
        case 2: t = 4; break;
        case 4: case 8: t = above ? (s60 ? hd64 : hd32) : hd32; break;
        case 16: t = above ? (s60 ? hd64 : hd32) : 2; break;
        case 32: t = above ? (s60 ? hd64 : 2) : 2; break;
        case 64: t = above ? 2 : 4; break;
        case 128: case 132: t = above ? 2 : (s60 ? 2 : 4); break;
        default: break;
      }
    } else if (!in(t, {2, 4, 32, 34, 64})) {
      t = 2;
    }
  } else {
    // For the remaining standards a set is tried first and then forced to 2 or 4, with 4 as the
    // substitute for standard 29 and 2 for the others.
    if (set) t = v;
    if (t != 2 && t != 4) t = standard == 29 ? 4 : 2;
  }

  m_tcType = t;
  m_computeMaxTcFrame();
  // A set is always passed on, even if nothing changed, and a read only when it had to correct the
  // type. What goes out is the type settled on, not the one requested.
  if (set || t != before) {
    MEDIACMD out;
    mediaCmdInit(&out, ctSetValue, cmdflagCmdAlt | cmdflagPosAbs, 8);
    out.position = t;
    m_toHw(&out);
    for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
      MEDIACMD copy = out;
      if (*f) mfSetMode(f, &copy);
    }
  }
  return static_cast<int>(t);
}

// -------------------------------------------------------------------------------------
// Record data rates (902, 903).

int CMediaChannel::m_valueRecordRate(MEDIACMD* cmd) {
  // The hardware's mode decides what the rate means, so it is asked afresh for both reading and
  // setting.
  const uint32_t mode = m_hwValue(ctGetValue, 731, 0);
  const QELVIDEO& v = m_hwInfo;
  const uint64_t bytes = v.bmi.biSizeImage;
  if (cmd->command == ctSetValue) {
    const uint32_t value = cmd->position;
    bool send = true;
    if (mode == 1 || mode == 4) {
      m_hwValue(ctGetValue, 902, 0);
      // One eighth of the request is kept: 100000 is stored as 12500. The caller still gets the
      // undivided value back.
      m_recKBPerSec = value / 8;
      // The files receive a new record holding just the value, while the hardware gets the
      // caller's own record.
      mediaCmdInit(&m_outCmd, ctSetValue, 0x10040, 902);
      m_outCmd.position = value;
      for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
        MEDIACMD copy = m_outCmd;
        if (*f) mfSetMode(f, &copy);
      }
      m_toHw(cmd);
      // Both files and the hardware have been told already, so the common sending below is
      // skipped.
      send = false;
    } else if (mode == 8 || mode == 0x80000000u) {
      // The uncompressed rate in bytes per second. At rate 25, scale 1 and 829440 bytes a picture
      // it is 20736000, which becomes end, and start is a fortieth of it, 518400. A scale of 0
      // gives 0.
      const double perSecond = v.scale ? static_cast<double>(v.rate) / v.scale * static_cast<double>(bytes) : 0;
      const uint64_t end = static_cast<uint64_t>(perSecond);
      cmd->end = static_cast<uint32_t>(end);
      cmd->start = static_cast<uint32_t>(end / 40);
      // Quality counts in ten-thousandths of the full rate: 5000 of 20736000 bytes is 10368000,
      // which is 10125 KB per second.
      m_recKBPerSec = static_cast<uint32_t>(static_cast<uint64_t>(v.quality) * end / 10000 / 1024);
    } else if (mode != 16 && mode != 4096) {
      // In a mode not listed nothing is sent, yet the settings are saved and the value returned as
      // if taken.
      send = false;
    }
    if (send) {
      for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
        MEDIACMD copy = *cmd;
        if (*f) mfSetMode(f, &copy);
      }
      m_toHw(cmd);
    }
    m_saveReg();
    return static_cast<int>(value);
  }
  if (mode == 1 || mode == 4) {
    cmd->start = 1;
    cmd->end = 250;
    return static_cast<int>(m_recKBPerSec);
  }
  if (mode == 8 || mode == 16 || mode == 4096 || mode == 0x80000000u) return toHardware(&m_hHardware, cmd);
  uint32_t kb = 0;
  // With no compression the rate follows from the picture: 25 times 829440 bytes is 20250 KB per
  // second. The divisor is held to at least 1, and a scale of 0 is turned into a rate of 0 just
  // after.
  divide(static_cast<uint64_t>(v.rate) * bytes / std::max<uint32_t>(v.scale, 1), 1024, &kb);
  if (v.scale == 0) kb = 0;
  cmd->start = cmd->end = kb;
  return static_cast<int>(kb);
}

int CMediaChannel::m_valuePictureRate(MEDIACMD* cmd) {
  const QELVIDEO& v = m_hwInfo;
  // Integer division, so 30000 over 1001 counts as 29 pictures a second.
  const uint64_t fps = v.scale ? v.rate / v.scale : 0;
  // Pixels per second. A bitmap's height may be negative to show its row order, so its absolute
  // value is used.
  const uint64_t p = static_cast<uint64_t>(std::abs(v.bmi.biHeight)) * static_cast<uint64_t>(std::max(v.bmi.biWidth, 0)) * fps;
  const uint32_t fcc = v.bmi.biCompression;
  const bool v210 = fcc == YM_FOURCC('v', '2', '1', '0'), twovuy = fcc == YM_FOURCC('2', 'v', 'u', 'y');
  if (cmd->command == ctSetValue) {
    // Refused before the hardware is touched.
    if (cmd->position == 0 || cmd->position == kNone) return kNo;
    const int a = toHardware(&m_hHardware, cmd);
    if (a == kNo) return a;
    uint32_t kb = 0;
    bool ok = true;
    // This format packs 6 pixels into 16 bytes, so 16/6144 is bytes per pixel over 1024: 1920 by
    // 1080 at 25 gives 135000 KB per second. The next format uses 2 bytes a pixel and gives
    // 101250. Others divide that by the hardware's ratio, so 10 gives 10125.
    if (v210) kb = static_cast<uint32_t>(p * 16 / 6144);
    else if (twovuy) kb = static_cast<uint32_t>(p * 2 / 1024);
    else ok = divide(p * 2 / 1024, static_cast<uint32_t>(a), &kb);
    // A ratio of 0 from the hardware leaves the held rate and the saved settings as they were.
    if (!ok) return kNo;
    m_recKBPerSec = kb;
    m_saveReg();
    return a;
  }
  // On a read this format's rate is worked out every time, the others' only while none is held.
  if (v210) m_recKBPerSec = static_cast<uint32_t>(p * 16 / 6144);
  else if (m_recKBPerSec == 0) m_recKBPerSec = static_cast<uint32_t>(p * 2 / 1024);
  const int a = toHardware(&m_hHardware, cmd);
  // The hardware has no ratio to offer, so one is derived from the held rate. With a rate of 0
  // there is nothing to divide by and the read is refused.
  if (a == 0 || a == kNo) {
    uint32_t q = 0;
    if (!divide(p * 2 / 10, m_recKBPerSec, &q)) return kNo;
    cmd->position = cmd->start = cmd->end = q;
    return static_cast<int>(q);
  }
  uint32_t kb = 0;
  if (divide(p * 2 / 10, static_cast<uint32_t>(a), &kb)) m_recKBPerSec = kb;
  return a;
}

// -------------------------------------------------------------------------------------
// Texts: aliases, record folder, proxy settings.

int CMediaChannel::m_valueAlias(MEDIACMD* cmd) {
  if (cmd->command == ctSetValue) {
    writeString(m_configKey, "ChannelAlias", textAt(cmd, MEDIACMD_NAMES_OFFSET));
    ymCFGSave(-1, 0, 0);
    return 1;
  }
  cmd->flags |= 0x2040;
  if (m_channel != 0) {
    const std::string a = readString(m_configKey, "ChannelAlias");
    mediaCmdPutStringCut(cmd, MEDIACMD_NAMES_OFFSET, a.c_str());
    // The answer is the length of the text as it stands in the record, after any cut. The count
    // stops at the record's end and is 0 if the record has no room for names.
    return static_cast<int>(strnlen(reinterpret_cast<char*>(cmd) + MEDIACMD_NAMES_OFFSET,
                                    mediaCmdSize(cmd) > MEDIACMD_NAMES_OFFSET ? mediaCmdSize(cmd) - MEDIACMD_NAMES_OFFSET : 0));
  }
  // Channel 0 lists its own alias and those of the first three internal channels.
  uint32_t at = MEDIACMD_NAMES_OFFSET;
  for (const char* key : {static_cast<const char*>(m_configKey), "QEL\\Internal1", "QEL\\Internal2", "QEL\\Internal3"}) {
    if (at >= mediaCmdSize(cmd)) break;
    // Each alias is written where the previous one ended. The list stops when the record is full
    // or a text no longer fits, and the answer is the number of bytes used.
    const uint32_t next = mediaCmdPutStringCut(cmd, at, readString(key, "ChannelAlias").c_str());
    if (next == 0) break;
    at = next;
  }
  return static_cast<int>(at - MEDIACMD_NAMES_OFFSET);
}

int CMediaChannel::m_valueRecordFolder(MEDIACMD* cmd) {
  if (cmd->command != ctSetValue) {
    mediaCmdPutStringCut(cmd, MEDIACMD_HEADER_SIZE, m_recordDirectory);
    cmd->flags |= cmdflagStrings;
    return 1;
  }
  const MEDIACMD s = currentState();
  // The folder must not change under a recording, so the request is refused until it ends.
  if (s.command == ctRecord || s.command == ctLoadFrames) return kNo;
  // The path may stand right behind the header or at the names offset; the first place that holds
  // text wins.
  std::string path = textAt(cmd, MEDIACMD_HEADER_SIZE);
  if (path.empty()) path = textAt(cmd, MEDIACMD_NAMES_OFFSET);
  if (path.empty()) return kNo;
  // Added before the length check, so the check counts it. The array must also hold the
  // terminator, which is why a path as long as the array is refused.
  if (path.back() != '/') path += '/';
  if (path.size() >= sizeof m_recordDirectory) return kNo;
  memcpy(m_recordDirectory, path.c_str(), path.size() + 1);
  writeString(m_configKey, "Dir", path);
  ymCFGSave(-1, 0, 0);
  MakeDirStructure(m_recordDirectory);
  // Told only after the folder has been stored and created, so the files never hear of it earlier.
  for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
    MEDIACMD copy = *cmd;
    if (*f) mfSetMode(f, &copy);
  }
  m_recordDriveLetter[0] = m_recordDirectory[0];
  return 1;
}

int CMediaChannel::m_valueProxy(MEDIACMD* cmd) {
  const uint32_t id = cmd->cmdalt;
  const bool set = cmd->command == ctSetValue;
  const char* key = m_configKey;
  // Reads or writes one stored number. A set is saved at once and returns the value written; a
  // value that can't be read is a refusal.
  auto word = [&](const char* k, const char* name) {
    if (set) {
      writeDword(k, name, cmd->position);
      ymCFGSave(-1, 0, 0);
      return static_cast<int>(cmd->position);
    }
    uint32_t v = 0;
    return readDword(k, name, &v) ? static_cast<int>(v) : kNo;
  };
  switch (id) {
    case 50000: return word(key, "proxymode");
    case 50014: return word(key, "proxyfiletype");
    case 50015: return word(key, "proxycompressiontype");
    case 50016: {
      // A negative start means the channel's own rate. Otherwise start selects one of the numbered
      // file keys, so 2 uses the key ending in File2.
      if (static_cast<int32_t>(cmd->start) < 0) return word(key, "proxydatarate");
      char k[128];
      snprintf(k, sizeof k, "Calnexa\\PlugIns\\MultiRate\\File%u", cmd->start);
      return word(k, "BitRageAvg");
    }
    case 50017:
      cmd->flags |= 0x2140;
      if (set) {
        writeString(key, "proxydirectory", textAt(cmd, MEDIACMD_NAMES_OFFSET));
        ymCFGSave(-1, 0, 0);
        return 1;
      } else {
        std::string folder = readString(key, "proxydirectory");
        // With no proxy folder stored the answer is the record folder.
        if (folder.empty()) folder = m_recordDirectory;
        mediaCmdPutStringCut(cmd, MEDIACMD_NAMES_OFFSET, folder.c_str());
        return 1;
      }
    case 50019: return word("Calnexa\\PlugIns\\MultiRate", "TotalMultiRateFiles");
    case 50020: return toMedia(&m_hClipSpaceFile, cmd);
    case 50021: {
      const int32_t w = m_hwInfo.bmi.biWidth, h = std::abs(m_hwInfo.bmi.biHeight);
      if (set) {
        uint32_t width = cmd->start, height = cmd->end;
        // A speed of 1 asks to keep the picture's proportions. A width that differs from the
        // stored one decides the height, otherwise the height decides the width. On a 1920 by 1080
        // picture a new width of 960 gives 540, and an unchanged width with height 270 gives 480.
        if (cmd->speed == 1 && w > 0 && h > 0) {
          uint32_t oldW = 0;
          readDword(key, "proxywidth", &oldW);
          if (width != oldW) height = static_cast<uint32_t>(static_cast<uint64_t>(width) * h / w);
          else width = static_cast<uint32_t>(static_cast<uint64_t>(height) * w / h);
        }
        writeDword(key, "proxywidth", width);
        writeDword(key, "proxyheight", height);
        writeDword(key, "proxyaspectratio", static_cast<uint32_t>(cmd->speed));
        ymCFGSave(-1, 0, 0);
        return 1;
      }
      uint32_t width = 0, height = 0, aspect = 0;
      // A size that is missing or stored as 0 falls back to that of the hardware's picture.
      if (!readDword(key, "proxywidth", &width) || width == 0) width = static_cast<uint32_t>(std::max(w, 0));
      if (!readDword(key, "proxyheight", &height) || height == 0) height = static_cast<uint32_t>(h);
      readDword(key, "proxyaspectratio", &aspect);
      cmd->start = width;
      cmd->end = height;
      cmd->speed = static_cast<int32_t>(aspect);
      cmd->flags |= 0x550;
      return 1;
    }
    default: return kNo;
  }
}

// -------------------------------------------------------------------------------------
// Spaces.

int CMediaChannel::m_valueSpaceSelect(MEDIACMD* cmd) {
  if (cmd->command != ctSetValue) return static_cast<int>(m_spaceMode == 1 ? 1 : 0);
  uint32_t request = cmd->position;
  // A mask of all ones means no limit and leaves the request as it is. Otherwise bits 1 and 2 say
  // which modes may be chosen: with a mask of 2, a request for 1 becomes 2, and with a mask of 0
  // every request becomes 0.
  const uint32_t allowed = m_clipModeMask & 3;
  if (m_clipModeMask != 0xFFFFFFFFu) {
    if (request == 1) request = (allowed & 1) ? 1 : (allowed & 2) ? 2 : 0;
    else if (request == 2) request = (allowed & 2) ? 2 : allowed ? 3 : 0;
    else if (request == 3) request = allowed ? 3 : 0;
    else request = 0;
  }
  const uint32_t selector = m_spaceMode == 1 ? 1 : 0;
  // Already selected: no pause is queued and the hardware isn't told. A request of 2 never
  // matches, so it runs the switch again even in the clip space.
  if (request == selector) return static_cast<int>(request);
  MEDIACMD pause;
  mediaCmdInit(&pause, ctPause, cmdflagPosAbs);
  pause.speed = MEDIACMD_SPEED_NOT_GIVEN;
  // Taken before the current file changes, so the pause holds the position of the space being
  // left.
  pause.position = static_cast<uint32_t>(getTc());
  pause.channel = m_channel;
  MEDIACMD s = currentState();
  if (request == 0 || request == 2) {
    // Checked before anything is changed, so a refusal leaves the old space fully in force.
    if (!m_hClipSpaceFile) return kNo;
    m_hCurrentFile = m_hClipSpaceFile;
    m_spaceMode = 0;
    mediaCmdSetClipId(&pause, m_lastMatchedClip);
    pause.flags |= cmdflagStrings;
  } else if (request == 1) {
    if (!m_hTcSpaceFile) return kNo;
    m_hCurrentFile = m_hTcSpaceFile;
    m_spaceMode = 1;
    // The timecode space is one clip from 0 to m_clipLength, so the counter and the shared state
    // both take that range.
    m_counter.SetRange(0, static_cast<int32_t>(m_clipLength));
    s.start = 0;
    s.end = m_clipLength;
    mediaCmdSetClipId(&s, "::VTR_TC");
    if (m_pSyncWait) m_pSyncWait->SetCurrentState(s);
    m_passCodecInfo();
  } else {
    return kNo;
  }
  m_toHw(cmd);
  m_saveStateReg();
  // Queued last, once the hardware knows the new space and the state has been saved.
  AddCmd(&pause);
  return static_cast<int>(request);
}

int CMediaChannel::m_valueSpaceUpdate(MEDIACMD* cmd) {
  const MEDIACMD s = currentState();
  const bool recording = s.command == ctRecord || s.command == ctLoadFrames;
  // Skipping an update during a recording answers 0, which is not a refusal.
  if (recording && gdwEnableUpdateWhileRecord != 1) return 0;
  // Position 1 is the timecode space and 0 the clip space if it is open; anything else updates the
  // current file.
  MFHANDLE* f = cmd->position == 1 ? &m_hTcSpaceFile : cmd->position == 0 && m_hClipSpaceFile ? &m_hClipSpaceFile : &m_hCurrentFile;
  const int a = toMedia(f, cmd);
  if (cmd->start == 1 && !recording) {
    const std::string& path = f == &m_hTcSpaceFile ? m_tcSpacePath : m_clipSpacePath;
    MFHANDLE again = path.empty() ? nullptr : mfOpen(path.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
    if (again) mfClose(&again);
    // The update may have moved the last matched clip, so its range is asked again and handed to
    // both the counter and the shared state. If the clip isn't found, they keep the old range.
    MEDIACMD q = m_askClipInfo(m_lastMatchedClip, nullptr, cmdflagStrings);
    if (q.position != kNone) {
      m_counter.SetRange(static_cast<int32_t>(q.start), static_cast<int32_t>(q.end));
      MEDIACMD st = currentState();
      st.start = q.start;
      st.end = q.end;
      if (m_pSyncWait) m_pSyncWait->SetCurrentState(st);
    }
  }
  return a;
}

// -------------------------------------------------------------------------------------
// XML channel configuration (1100005).

int CMediaChannel::m_valueXmlConfig(MEDIACMD* cmd) {
  const std::string xml = textAt(cmd, MEDIACMD_HEADER_SIZE);
  uint32_t mode = cmd->position;
  uint32_t selector = 0;
  std::string clipPath = m_clipSpacePath, tcPath = m_tcSpacePath;
  int answer;
  if (mode == 6) {
    answer = avSetXMLFile(m_hHardware, xml.c_str(), clipPath.c_str(), tcPath.c_str(), m_recordDirectory, 6, 0, &selector);
  } else {
    // An XML file that doesn't exist yet gets spaces of its own beside it: "show.xml" leads to
    // "show.log" and "show.edl". For an existing file, or an empty name, the channel's present
    // spaces are used.
    if (!xml.empty() && !ymOSFileExists(xml.c_str())) {
      clipPath = withExtension(xml, ".log");
      tcPath = withExtension(xml, ".edl");
    }
    if (mode == 7) {
      avSetXMLFile(m_hHardware, xml.c_str(), clipPath.c_str(), tcPath.c_str(), m_recordDirectory, 7, 0, &selector);
      readDword(m_configKey, "RecKBPerSec", &m_recKBPerSec);
      // The call's own result is not used: the answer is -2 when either space file exists
      // afterwards and 0 when neither does.
      return ymOSFileExists(clipPath.c_str()) || ymOSFileExists(tcPath.c_str()) ? -2 : 0;
    }
    if (mode == 8) {
      const int again = avSetXMLFile(m_hHardware, xml.c_str(), clipPath.c_str(), tcPath.c_str(), m_recordDirectory, 8, 0,
                                     &selector);
      // Names that came over HTTP never delete files.
      if (cmd->flags & cmdflagFromQuery) {
        ErrOut("XML configuration from a query: %s and %s left in place", clipPath.c_str(), tcPath.c_str());
      } else {
        ymOSDeleteFile(clipPath.c_str());
        ymOSDeleteFile(tcPath.c_str());
      }
      // Mode 8 calls twice, and the first answer is the mode of the second call: an answer of 9
      // means the second runs with 9. A negative answer keeps 8.
      mode = again < 0 ? 8u : static_cast<uint32_t>(again);
    }
    answer = avSetXMLFile(m_hHardware, xml.c_str(), clipPath.c_str(), tcPath.c_str(), m_recordDirectory, mode, 0, &selector);
  }
  // Only these two answers load the new configuration. Spaces come first, then the folder, the
  // timecode settings and the selection, because a reset at the end reads the stored settings and
  // the selected space.
  if (answer == 8 || answer == 9) {
    setLoadClipSpace(const_cast<char*>(clipPath.c_str()), 0, 0, 0);
    setLoadTCSpace(const_cast<char*>(tcPath.c_str()), 0, 0, 0);
    MEDIACMD folder;
    mediaCmdInit(&folder, ctSetValue, cmdflagCmdAlt, 1004);
    folder.channel = m_channel;
    // Put right behind the header, the first place m_valueRecordFolder looks for a path.
    mediaCmdPutStringCut(&folder, MEDIACMD_HEADER_SIZE, m_recordDirectory);
    AddCmd(&folder);
    // What the hardware now uses is written to the settings, since m_reset takes the timecode type
    // and source from there.
    const uint32_t type = m_hwValue(ctGetValue, 8, 0);
    if (type != kNone) writeDword(m_configKey, "DefTCType", type);
    const uint32_t source = m_hwValue(ctGetValue, 7, 0);
    if (source != kNone) writeDword(m_configKey, "DefTCSource", source);
    MEDIACMD sel;
    mediaCmdInit(&sel, ctSetValue, cmdflagCmdAlt | cmdflagPosAbs, 65537);
    sel.position = selector;
    m_valueSpaceSelect(&sel);
    // The hardware reports that it needs a reset; position 0 is the value id 733 uses to ask for
    // one.
    if (m_hwValue(ctGetValue, 733, 0) == 1) {
      MEDIACMD reset;
      mediaCmdInit(&reset, ctSetValue, cmdflagCmdAlt | cmdflagPosAbs, 733);
      reset.position = 0;
      m_reset(&reset);
    }
  }
  return answer;
}

// -------------------------------------------------------------------------------------
// Frame data (1000003, 1000004).

int CMediaChannel::m_valueFrameData(MEDIACMD* cmd) {
  const bool set = cmd->command == ctSetValue;
  if (cmd->cmdalt == 1000004) {
    if (!m_hClipSpaceFile) return kNo;
    const uint32_t room = mediaCmdSize(cmd) > MEDIACMD_HEADER_SIZE ? mediaCmdSize(cmd) - MEDIACMD_HEADER_SIZE : 0;
    DFRAME* f = nullptr;
    if (set) {
      // Never read past the record's data area.
      if (cmd->end > room) return kNo;
      // At least one byte is requested, so an empty write doesn't ask for a buffer of size 0.
      if (DFrameMem(DFRAME_ALLOC, std::max<uint32_t>(cmd->end, 1), DFRAME_RECORD_SIZE, &f) != 0 || !f) return kNo;
      memcpy(f->pData, cmd->data, cmd->end);
      f->qwBytes = cmd->end;
      const int64_t r = mfWriteFrameUnc(&m_hClipSpaceFile, cmd->position, 1, m_videoMask, 1, f, nullptr, cmd->end);
      // Released before the result is judged, so a failed write gives the frame back as well.
      DFrameMem(DFRAME_RELEASE, 0, 0, &f);
      return r == 0 ? static_cast<int>(cmd->position) : kNo;
    }
    // Called without a frame, this only returns the size needed.
    const int64_t need = mfReadFrameUnc(&m_hClipSpaceFile, cmd->position, 1, m_videoMask, 1, nullptr, nullptr, 0);
    // Cleared now, so each refusal below leaves a count of 0 bytes. A frame larger than the
    // record's data area is refused, not cut.
    cmd->end = 0;
    if (need <= 0 || static_cast<uint64_t>(need) > room) return kNo;
    if (DFrameMem(DFRAME_ALLOC, static_cast<uint64_t>(need), DFRAME_RECORD_SIZE, &f) != 0 || !f) return kNo;
    const int64_t r = mfReadFrameUnc(&m_hClipSpaceFile, cmd->position, 1, m_videoMask, 1, f, nullptr, static_cast<uint32_t>(need));
    // The size is checked again because the read itself sets qwBytes, and the copy must still fit
    // the record.
    if (r == 0 && f->qwBytes <= room) {
      memcpy(cmd->data, f->pData, f->qwBytes);
      cmd->end = static_cast<uint32_t>(f->qwBytes);
    }
    DFrameMem(DFRAME_RELEASE, 0, 0, &f);
    return cmd->end ? static_cast<int>(cmd->position) : kNo;
  }

  // 1000003: the magic stays; every channel refuses a record without it.
  if (m_hClipSpaceFile) {
    const int64_t r = mfReadFrameUnc(&m_hClipSpaceFile, cmd->position, 1, m_videoMask, 1, nullptr, nullptr, cmd->start);
    cmd->end = static_cast<uint32_t>(r);
    if (r == 0) return kNo;
  }
  QELVIDEO v{};
  QELAUDIO a{};
  // Video is answered first: the audio part is reached only when the video mask is 0 or not given.
  if (cmd->videoMask && cmd->videoMask != kNone) {
    mfGetFileInfo(&m_hCurrentFile, cmd->position, nullptr, &v, nullptr, nullptr);
    const uint32_t answer = cmd->position;
    cmd->position = static_cast<uint32_t>(v.bmi.biWidth);
    cmd->start = static_cast<uint32_t>(v.bmi.biHeight);
    cmd->speed = v.bmi.biBitCount;
    // The id field is reused for the compression code, so the record can't be sent again without
    // setting its id anew.
    cmd->cmdalt = v.bmi.biCompression;
    cmd->videoMask = v.rate;
    cmd->audioMask = v.scale;
    cmd->infoMask = v.frameType;
    char rect[64];
    // The height loses its sign here: 1920 by -1080 is written as RECT(0,0,1920,1080), while start
    // above keeps the sign.
    snprintf(rect, sizeof rect, "RECT(%i,%i,%i,%i)", 0, 0, static_cast<int>(v.bmi.biWidth), std::abs(v.bmi.biHeight));
    mediaCmdPutStringCut(cmd, MEDIACMD_HEADER_SIZE, rect);
    return static_cast<int>(answer);
  }
  if (cmd->audioMask && cmd->audioMask != kNone) {
    mfGetFileInfo(&m_hCurrentFile, cmd->position, nullptr, nullptr, &a, nullptr);
    uint32_t w4 = 0;
    uint16_t w14 = 0;
    // Copied byte by byte, which needs no alignment and no cast to another type.
    memcpy(&w4, reinterpret_cast<const uint8_t*>(&a) + 4, 4);
    memcpy(&w14, reinterpret_cast<const uint8_t*>(&a) + 14, 2);
    const uint32_t answer = cmd->position;
    cmd->position = w4;
    cmd->start = w14;
    return static_cast<int>(answer);
  }
  mfGetFileInfo(&m_hCurrentFile, cmd->position, nullptr, &v, &a, nullptr);
  return static_cast<int>(cmd->position);
}

// -------------------------------------------------------------------------------------
// State reply (GetState, SetState).

void CMediaChannel::m_stateReplyFor(MEDIACMD* cmd) {
  cmd->flags &= ~cmdflagNoReturn;
  // Sources other than 1 and 2 have no timecode to report, so the caller gets a frame count. This
  // must come before the comparison with the last reply, which tests the same flag.
  if (m_tcSource != 1 && m_tcSource != 2) cmd->flags |= cmdflagUseFrameCount;

  // An HTTP caller does not wait for a reply being built: it takes the last one.
  if (m_replyBuilding.load() && (cmd->flags & cmdflagFromQuery) &&
      ((cmd->flags ^ m_stateReply.flags) & cmdflagUseFrameCount) == 0) {
    ymOSEnterCriticalSection(&m_queueLock);
    MEDIACMD last = m_stateReply;
    // Callers see loading frames as recording, here as well as in a newly built reply.
    if (last.command == ctLoadFrames) last.command = ctRecord;
    copyOut(cmd, last);
    ymOSLeaveCriticalSection(&m_queueLock);
    return;
  }

  FRAME_INFO info{};
  long status = 0;
  uint32_t frame = 0;
  // Without video the audio channels give status and position. A status of 22 or more from them
  // makes the video call below run as well, and its results replace these.
  if (!m_videoMask || m_videoMask == kNone) {
    status = avStatus(m_hHardware, m_audioMask, 0);
    frame = static_cast<uint32_t>(avFrame(m_hHardware, m_audioMask, 0, &info, nullptr));
  }
  if ((m_videoMask && m_videoMask != kNone) || status >= 22) {
    status = avStatus(m_hHardware, m_videoMask, 1);
    frame = static_cast<uint32_t>(avFrame(m_hHardware, m_videoMask, 1, &info, nullptr));
    if (status == ctLoadFrames) status = ctRecord;
  }
  const uint32_t timecode = info.ltc;

  ymOSEnterCriticalSection(&m_queueLock);
  // Raised and lowered while the lock is held, so it is true only during the building of a reply.
  m_replyBuilding = true;
  MEDIACMD s = currentState();
  // The state has no end yet, so the current file is asked about the caller's clip; the value for
  // end comes back in q.start.
  if (s.end == 0) {
    MEDIACMD q;
    mediaCmdInit(&q, ctGetValue, 0x10040, 150);
    q.position = 4114;
    mediaCmdSetClipId(&q, clipOf(cmd).c_str());
    if (mfSetMode(&m_hCurrentFile, &q) == 0 && q.start != kNone) s.end = q.start;
  }

  MEDIACMD reply;
  // A negative status is an error code, not a command, and becomes 0.
  mediaCmdInit(&reply, static_cast<uint32_t>(status < 0 ? 0 : status), s.flags | 0x10022);
  reply.channel = cmd->channel;
  reply.speed = s.speed;
  reply.videoMask = m_recVideoMask;
  reply.audioMask = m_recAudioMask;
  reply.infoMask = m_recInfoMask;
  reply.position = s.position;
  reply.start = s.start;
  reply.end = s.end;

  // Copies clip id and name into the reply. With an empty id it returns false and leaves the reply
  // as it was.
  auto nameFrom = [&](const MEDIACMD& from) {
    const std::string id = clipOf(&from);
    if (id.empty()) return false;
    mediaCmdSetClipId(&reply, id.c_str());
    reply.flags |= cmdflagStrings;
    // A name can follow only if the data area reaches past the id and the id ends with a zero
    // there.
    if (mediaCmdDataSize(&from) > MEDIACMD_CLIPID_LEN && from.data[MEDIACMD_CLIPID_LEN] == 0)
      mediaCmdPutStringCut(&reply, MEDIACMD_NAMES_OFFSET, textAt(&from, MEDIACMD_NAMES_OFFSET).c_str());
    return true;
  };
  // Playing also counts as normal when the caller didn't set the speed flag.
  const bool normalPlay = status == AVSTATE_PLAY && (s.speed == MEDIACMD_SPEED_NORMAL || !(cmd->flags & cmdflagSpeed));
  bool stateChanged = false;
  if (normalPlay && m_prevClip.position == kNone) {
    m_toFile(cmd);
    nameFrom(*cmd);
  } else if (normalPlay) {
    // The state has left the clip that was playing, so the file is asked for the new one. Both
    // ends belong to the old clip: with 100 to 200, position 200 is still inside and 201 is not.
    if (s.position < m_prevClip.position || s.position > m_prevClip.end) {
      m_toFile(cmd);
      if (nameFrom(*cmd)) {
        const std::string id = clipOf(cmd);
        snprintf(m_lastMatchedClip, sizeof m_lastMatchedClip, "%s", id.c_str());
        mediaCmdSetClipId(&s, id.c_str());
        stateChanged = true;
      }
      reply.flags &= ~cmdflagPosAbs;
      MEDIACMD copy = reply;
      m_toHw(&copy);
      // From the next reply on no earlier clip is held, and the file is asked each time.
      m_prevClip.position = kNone;
      m_deferredPending = false;
    } else {
      // The earlier clip is still on screen, so its range is reported, and the deferred flag tells
      // the caller that a newer command waits.
      reply.start = m_prevClip.start;
      reply.end = m_prevClip.end;
      s.position = m_prevClip.position;
      m_deferredPending = true;
    }
  } else {
    m_toFile(cmd);
    // If the file names no clip, the one in the shared state is used.
    if (clipOf(cmd).empty()) mediaCmdSetClipId(cmd, clipOf(&s).c_str());
    nameFrom(*cmd);
  }

  if (reply.command == ctRecord || reply.command == ctRecStop) {
    // The name being recorded applies only while the clip space is the current file.
    if (m_recordClip[0] && m_hCurrentFile == m_hClipSpaceFile) {
      mediaCmdSetClipId(&reply, m_recordClip);
      reply.flags |= cmdflagStrings;
    }
    reply.speed = reply.command == ctRecord ? MEDIACMD_SPEED_NORMAL : 0;
    reply.flags |= cmdflagSpeed;
  }
  if (reply.command == ctSetValue) reply.flags |= cmdflagStrings;

  // From here the flags are rebuilt to match the fields, so each one set announces a value that is
  // really there. The speed flag comes after the default speed, or a plain Play would lack it.
  reply.flags &= ~(cmdflagNoReturn | cmdflagDeferred);
  if (m_deferredPending) reply.flags |= cmdflagDeferred;
  if (reply.position != kNone) reply.flags |= cmdflagPosAbs;
  if (reply.start != kNone) reply.flags |= cmdflagStartAbs;
  if (reply.end != kNone) reply.flags |= cmdflagEndAbs;
  if (reply.command == ctPlay && reply.speed == MEDIACMD_SPEED_NOT_GIVEN) reply.speed = MEDIACMD_SPEED_NORMAL;
  if (reply.speed != MEDIACMD_SPEED_NOT_GIVEN) reply.flags |= cmdflagSpeed;
  if (reply.command == ctPause) {
    reply.speed = 0;
    reply.flags |= cmdflagSpeed;
  }
  if (reply.command == ctPlay && reply.speed == 0) {
    // Play at speed 0 is ambiguous, and the play queue decides: with nothing queued it is a Pause,
    // otherwise normal play.
    if (avBufsInPlayQ(&m_hHardware, 1, 1) <= 0) reply.command = ctPause;
    else reply.speed = MEDIACMD_SPEED_NORMAL;
  }

  reply.cmdalt = timecode;
  if (timecode) {
    // The timecode heads the frame information the shared state hands its readers.
    FRAME_INFO posted = info;
    posted.frame = timecode;
    m_lastInfoWord = timecode;
    if (m_pSyncWait) m_pSyncWait->PutFrameInfo(&posted, sizeof posted);
  }
  // The shared state follows the hardware's frame. It is posted once near the end, and only if
  // something changed.
  if (s.position != info.frame) {
    s.position = info.frame;
    stateChanged = true;
  }
  if (!(cmd->flags & cmdflagUseFrameCount) && (m_tcSource == 1 || m_tcSource == 2)) {
    const uint32_t word = m_tcSource == 1 ? info.ltc : info.vitc;
    reply.position = word;
    reply.flags &= ~cmdflagUseFrameCount;
    const bool keep = getApplicationID() == 64 && (m_tcSource == 1 || frame == info.ltc);
    // The distance from timecode to frame count, signed: frame 500 with timecode 90000 gives
    // -89500. It is left as it was for application id 64 when the source is 1 or the frame equals
    // the LTC word.
    if (!keep) m_tcOffset = static_cast<int64_t>(frame) - static_cast<int64_t>(word);
  } else {
    // Never beyond the clip: its last frame is held.
    reply.position = (m_clipLength && frame >= m_clipLength) ? m_clipLength - 1 : frame;
    reply.flags |= cmdflagUseFrameCount;
    // A caller who merely asked for frame counts while a timecode source is active must not wipe
    // the offset.
    if (m_tcSource != 1 && m_tcSource != 2) m_tcOffset = 0;
  }
  if (stateChanged && m_pSyncWait) m_pSyncWait->SetCurrentState(s);

  m_editRecord = clipOf(&reply) == "::Edit";
  // The whole reply is kept before the copy to the caller, which may be cut to a shorter record.
  m_stateReply = reply;
  copyOut(cmd, reply);
  m_replyBuilding = false;
  ymOSLeaveCriticalSection(&m_queueLock);
}

// -------------------------------------------------------------------------------------
// Reset after a format change (SetValue 733 with 0).

void CMediaChannel::m_reset(MEDIACMD* cmd) {
  m_loadReg();
  ErrOut("\nStart reset");
  // Stays false until the hardware has been reopened and set up. The queue is flushed and the
  // shared state set to Pause before the handle is touched.
  m_cmdReady = false;
  m_sleepMs(100);
  FlushTransportCmds(ctAbort);
  MEDIACMD s = currentState();
  s.command = ctPause;
  if (m_pSyncWait) m_pSyncWait->SetCurrentState(s);
  m_sleepMs(101);
  m_qelThreadSaveFrameOverlapComplete(0);

  // Hardware values that must survive the close are read here and written back after the open.
  // They start at 0 in case a read throws, and for two of them 0 later means there is nothing to
  // restore.
  uint32_t monitor = 0, v306 = 0, v64254 = 0, v64001 = 0;
  try {
    MEDIACMD pause;
    mediaCmdInit(&pause, ctPause);
    m_toHw(&pause);
    monitor = m_hwValue(ctGetValue, 64000, 0);
    v306 = m_hwValue(ctGetValue, 306, 0);
    v64254 = m_hwValue(ctGetValue, 64254, 0);
    // Switched to 0 for the close; the value read just before is restored after the reopening.
    m_hwValue(ctSetValue, 64254, 0);
    v64001 = m_hwValue(ctGetValue, 64001, 0);
  } catch (...) {
    ErrOut("Reset GETSETUP Threw An Exception.");
    m_hwValue(ctSetValue, 64000, monitor);
  }
  const uint32_t v727 = m_hwValue(ctGetValue, 727, 0);
  m_hwValue(ctSetValue, 64000, monitor);
  for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
    // Each step has its own try, so trouble with one file stops neither the other nor the
    // reopening.
    try {
      if (*f) mfSetActive(*f, 0, 65520);
    } catch (...) {
      ErrOut("Reset MATCH Threw An Exception SetActive.");
    }
  }
  m_sleepMs(100);
  try {
    avClose(&m_hHardware);
  } catch (...) {
    ErrOut("Reset MATCH Threw An Exception AvClose.");
  }
  m_sleepMs(100);
  try {
    // This mode bit opens the hardware without audio.
    const uint32_t audio = (m_streamMode & 0x40000) ? 0 : m_audioMask;
    const char* name = m_pSyncWait ? m_pSyncWait->GetName() : nullptr;
    // The low byte carries the channel number, with a negative one counted as 0: stream mode 0x100
    // on channel 2 gives 0x102.
    const uint32_t mode = m_streamMode | (static_cast<uint32_t>(m_channel < 0 ? 0 : m_channel) & 0xFF);
    // Two attempts at most, each made only while the handle is null.
    for (int i = 0; i < 2 && !m_hHardware; ++i)
      m_hHardware = avOpen(m_videoMask, audio, mode, nullptr, nullptr, const_cast<char*>(name), nullptr);
    if (!m_hHardware) ErrOut("Reset MATCH Threw An Exception. AVOpen");
  } catch (...) {
    ErrOut("Reset MATCH Threw An Exception. AVOpen");
  }
  try {
    if (m_hHardware) {
      m_takeHwChannels(false);
      // The earlier format is pushed to the new handle before the next line reads it back over
      // m_hwInfo; the other way round it would be lost.
      if (gdwMatchOutputToClip == 1) avSetInfo(&m_hHardware, m_videoMask, 1, &m_hwInfo);
      avGetInfo(&m_hHardware, m_videoMask, 1, &m_hwInfo);
      avGetInfo(&m_hHardware, m_audioMask, 2, &m_hwInfo2);
      m_hwValue(ctSetValue, 727, v727);
      for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
        if (*f) m_fileValue(f, ctSetValue, 727, v727);
      }
      setChannelChangeMs(vsyncGetCurMs());
      // The new handle has to be told which space is selected, since m_spaceMode outlives the
      // close.
      m_hwValue(ctSetValue, 65537, m_spaceMode == 1 ? 1 : 0);
      MEDIACMD mon;
      mediaCmdInit(&mon, ctSetValue, 0x12540, 64000);
      mon.position = monitor;
      if (m_lastMatchedClip[0]) mediaCmdSetClipId(&mon, m_lastMatchedClip);
      m_toHw(&mon);
      if (v64001 != 0 && v64001 != kNone) {
        MEDIACMD second;
        mediaCmdInit(&second, ctSetValue, cmdflagStrings, 64001);
        second.position = v64001;
        second.start = 0x56C20000u;
        // From a query this record is kept as the second default, which m_handleValue sends
        // together with the delayed monitor. Otherwise it goes out now.
        if (cmd->flags & cmdflagFromQuery) m_defaultCmd[1] = second;
        else m_toHw(&second);
      }
      m_hwValue(ctSetValue, 64254, v64254);
      uint32_t type = m_tcType;
      // The stored type and source are used, so values written just before the reset, as
      // m_valueXmlConfig does, take effect here.
      readDword(m_configKey, "DefTCType", &type);
      readDword(m_configKey, "DefTCSource", &m_tcSource);
      m_hwValue(ctSetValue, 8, type);
      if (v306 != 0 && v306 != kNone) m_hwValue(ctSetValue, 306, v306);
      const uint32_t standard = m_hwValue(ctGetValue, 900, 0);
      // The standard may have changed with the format, and m_valueTcType picks the allowed types
      // from it.
      if (standard != kNone) m_signalFormat = standard;
    }
  } catch (...) {
    ErrOut("Reset SETUP Threw An Exception.");
  }
  // Set even if the hardware could not be opened, and before the closing Pause is queued.
  m_cmdReady = true;
  ErrOut("\nDone reset");

  MEDIACMD pause;
  mediaCmdInit(&pause, ctPause, 0x40012040u, 1);
  pause.channel = m_channel;
  pause.position = currentState().position;
  mediaCmdSetClipId(&pause, m_lastMatchedClip);
  AddCmd(&pause);
  MEDIACMD minus3;
  mediaCmdInit(&minus3, ctSetValue, 0x10040, 0xFFFFFFFDu);
  minus3.position = 0;
  // The file works on a copy, so the hardware gets the record as it was built.
  MEDIACMD copy = minus3;
  m_toFile(&copy);
  m_toHw(&minus3);
}

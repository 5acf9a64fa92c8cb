// Channel engine: channels with transport state, clip bin, edit list, settings and
// values, and the engine-wide error log. One mutex guards everything.
#include "qel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qel_testing.h"
#include "syncwait.h"
#include "sysutil.h"

namespace {

// A new state also needs a case in stateText and stateCommand. Without one, both would report it
// as a stop.
enum class Transport { Stop, Play, Pause, Record, Eject };

// Ids are 1 to 8 characters long, which qelTestAddClip enforces. They need not be unique: findClip
// answers the clip that was added first.
struct Clip {
  std::string id;
  uint32_t start = 0;
  uint32_t end = 0;
  std::string file;
};

// An edit has no length of its own. It is sourceOut - sourceIn, and the edit covers that many
// timeline frames from timeline on.
struct Edit {
  int32_t timeline = 0;
  int32_t sourceIn = 0;
  int32_t sourceOut = 0;
  uint32_t video = 0;
  uint32_t audio = 0;
  std::string file;
};

// The initial values are the state at load, and qelTestReset restores it by assigning a fresh
// Channel. A new field with an initial value is thus reset without further code, as long as the
// struct stays assignable, so no mutex belongs in here.
struct Channel {
  bool open = false;
  Transport state = Transport::Stop;
  int32_t speed = 0;
  uint32_t position = 0;
  int32_t tcType = 2;  // non-drop 30
  int32_t clipMode = QEL_CLIPMODE_SERVER;
  // Kept as an id and not as a pointer, because adding to clips may move its elements. Users look
  // the clip up again with findClip.
  std::string clip;  // current clip id
  std::string recordName;
  int32_t recordStopValue = -1;
  std::string name;  // empty: the default name
  uint32_t lastChangeMs = 0;
  uint32_t lastXferMs = 0;
  uint32_t videoPresets = 1, audioPresets = 3, infoPresets = 0;
  std::vector<Clip> clips;
  std::vector<Edit> edits;
  // Index of the edit that qelEDLGetEdit hands out next. It equals edits.size() once the list has
  // been read through, and as an index it stays good when edits are appended.
  size_t editCursor = 0;
  // The presence of a key has a meaning: ctValueSupported answers 1 for a stored id. Lookups must
  // therefore not create entries.
  std::map<uint32_t, int32_t> values;
  std::map<std::string, int32_t> settings;
};

struct ErrorEntry {
  int32_t value = 0;
  std::string message;
  uint16_t time[7] = {};
};

const size_t kMaxErrors = 1000;

// lock guards all the other members, the channels included. It also makes the struct impossible to
// copy, so qelTestReset sets the members one by one.
struct Engine {
  std::mutex lock;
  bool initialised = false;
  bool started = false;
  Channel channels[QEL_MAX_CHANNELS];
  std::deque<ErrorEntry> errors;
  bool errorLogOn = true;
  uint32_t errorLogMs = 0;
};

Engine& engine() {
  // Never destroyed: callers on other threads may still ask while the process exits.
  static Engine* e = new Engine;
  return *e;
}

// The number is unsigned, so a caller's -1 arrives as 4294967295 and is refused as well. Whether
// the channel is open is not checked: commands also work on a channel that qelOpen never saw. The
// pointer may only be used while the engine's lock is held.
Channel* channelOf(Engine& e, uint32_t channel) {
  return channel < QEL_MAX_CHANNELS ? &e.channels[channel] : nullptr;
}

void copyText(char* out, uint32_t room, const std::string& text) {
  // A room of 0 has to leave here, as room - 1 would wrap around to a huge size below. Longer
  // texts are cut: with a room of 9, a text of 12 characters keeps its first 8 and the terminating
  // zero.
  if (!out || room == 0) return;
  size_t n = text.size() < room - 1 ? text.size() : room - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
}

// Callers hold the engine's lock, so nothing reached from here may call back into the engine.
void status(const char* text) {
  ErrFmtOut(ERRLEVEL_STATUS, "STATUS(qel): %s\n\r", text);
}

// The caller holds the lock. While logging is switched off the entry is dropped and errorLogMs
// stays as it was, so watchers of the clock see no change.
void addError(Engine& e, int32_t value, const std::string& message) {
  if (!e.errorLogOn) return;
  ErrorEntry entry;
  entry.value = value;
  entry.message = message;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  // tm counts years from 1900 and months from 0.
  entry.time[0] = static_cast<uint16_t>(t.tm_year + 1900);
  entry.time[1] = static_cast<uint16_t>(t.tm_mon + 1);
  entry.time[2] = static_cast<uint16_t>(t.tm_mday);
  entry.time[3] = static_cast<uint16_t>(t.tm_hour);
  entry.time[4] = static_cast<uint16_t>(t.tm_min);
  entry.time[5] = static_cast<uint16_t>(t.tm_sec);
  // Nanoseconds to hundredths of a second: 370000000 / 10000000 = 37.
  entry.time[6] = static_cast<uint16_t>(ts.tv_nsec / 10000000);
  e.errors.push_back(entry);
  // When the log is full the oldest entry makes room, and the index of every remaining entry falls
  // by one.
  if (e.errors.size() > kMaxErrors) e.errors.pop_front();
  e.errorLogMs = vsyncGetCurMs();
}

void changed(Channel& c) {
  c.lastChangeMs = vsyncGetCurMs();
}

// The change clock is stamped even when the state and speed stay the same, so repeating a command
// counts as a change.
void setTransport(Channel& c, Transport state, int32_t speed) {
  c.state = state;
  c.speed = speed;
  changed(c);
}

const char* stateText(Transport t) {
  switch (t) {
    case Transport::Stop:
      return "Stop";
    case Transport::Play:
      return "Play";
    case Transport::Pause:
      return "Pause";
    case Transport::Record:
      return "Record";
    case Transport::Eject:
      return "Eject";
  }
  return "Stop";
}

uint32_t stateCommand(Transport t) {
  switch (t) {
    case Transport::Stop:
      return ctStop;
    case Transport::Play:
      return ctPlay;
    case Transport::Pause:
      return ctPause;
    case Transport::Record:
      return ctRecord;
    case Transport::Eject:
      return ctEject;
  }
  return ctStop;
}

// Frames per second and frames dropped each minute (but every tenth) of a type word.
void tcRate(int32_t type, uint32_t& fps, uint32_t& drop) {
  drop = 0;
  // Only the low byte picks the rate, so the flag bit tested at the end does not disturb the
  // match. Types not listed, such as the default type 2, run at 30 without dropping.
  switch (type & 0xFF) {
    case 1:
    case 128:
    case 132:
      fps = 24;
      break;
    case 4:
      fps = 30;
      drop = 2;
      break;
    case 8:
      fps = 25;
      break;
    case 16:
      fps = 50;
      break;
    case 32:
      fps = 60;
      drop = 4;
      break;
    case 34:
      fps = 60;
      drop = 2;
      break;
    case 64:
      fps = 60;
      break;
    case 68:
      fps = 100;
      break;
    default:
      fps = 30;
      break;
  }
  // The flag doubles only the three slow rates: 0x10000008 gives 50 instead of 25, while a type
  // that already runs at 50 or more keeps its rate.
  if ((type & 0x10000000) && (fps == 24 || fps == 25 || fps == 30)) fps *= 2;
}

// Drop-frame types skip frame numbers, not pictures. The frame count is therefore first raised by
// the numbers skipped so far and then split up like any other count.
std::string timecode(uint32_t frames, int32_t type) {
  uint32_t fps, drop;
  tcRate(type, fps, drop);
  uint64_t f = frames;
  if (drop) {
    uint64_t perMinute = fps * 60 - drop;
    // With 30 frames and 2 dropped, a minute holds 1798 frames and ten minutes 17982, since the
    // first minute of every ten drops nothing.
    uint64_t perTen = fps * 600 - drop * 9;
    uint64_t d = f / perTen, m = f % perTen;
    // Frame 1799 gains nothing and reads 00:00:59;29. Frame 1800 gains 2 * (1798 / 1798) = 2 and
    // reads 00:01:00;02. Frame 17982 gains 18 and reads 00:10:00;00. The test m > drop keeps the
    // unsigned subtraction from wrapping at the start of each ten minutes.
    f += drop * 9 * d + (m > drop ? drop * ((m - drop) / perMinute) : 0);
  }
  // The hours wrap after a day: at 30 frames without dropping, frame 2592000 reads 00:00:00:00
  // again.
  uint64_t ff = f % fps, s = (f / fps) % 60, mm = (f / (fps * 60)) % 60, hh = (f / (fps * 3600)) % 24;
  char text[32];
  snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", static_cast<unsigned>(hh), static_cast<unsigned>(mm),
           static_cast<unsigned>(s), drop ? ';' : ':', static_cast<unsigned>(ff));
  return text;
}

// missing is the answer for a setting that was never set. An unknown channel answers -1 whatever
// missing is.
int32_t setting(uint32_t channel, const char* name, int32_t missing = -1) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  Channel* c = channelOf(e, channel);
  if (!c) return -1;
  auto it = c->settings.find(name);
  return it == c->settings.end() ? missing : it->second;
}

// The names qelTestSetSetting accepts. They must be spelled as in the getters below, as the name
// is the key that links the two; a getter whose name is not listed here could never be given a
// value through the test interface.
const char* const kSettings[] = {
    "AudioInput",       "AudioOutput",     "VideoInput",      "VideoOutput",    "AudioInputLevel",
    "AudioOutputLevel", "VideoInputVideo", "VideoInputSetup", "VideoInputHue",  "VideoInputChroma",
    "VideoTBCVideo",    "VideoTBCSetup",   "VideoTBCHue",     "VideoTBCChroma", "VideoGenlock",
};

// The memory comes from malloc because qelFreeString gives it back with free. The answer is null
// when there is no memory.
char* dupString(const char* text) {
  size_t n = strlen(text) + 1;
  char* s = static_cast<char*>(malloc(n));
  if (s) memcpy(s, text, n);
  return s;
}

// The file the error log is saved to: beside the log file.
std::string errorFilePath() {
  char log[YM_MAX_PATH] = "";
  ErrLogGetPath(log, sizeof log);
  std::string path = log;
  size_t slash = path.rfind('/');
  // The slash is kept, so "/logs/app.log" leads to "/logs/qelerrors.txt". A log path without a
  // folder gives the bare file name, which is then relative to the working folder.
  path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return path + "qelerrors.txt";
}

// The log as text lines, or as comma-separated lines for a channel's event log.
int saveErrors(Engine& e, std::string* savedTo, const std::string& path = errorFilePath(), bool csv = false) {
  // Opening with "w" empties the file first, so each save holds just the entries now in the log.
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return -1;
  for (const ErrorEntry& x : e.errors) {
    // Both formats take the same arguments in the same order, so a change to one must be made to
    // the other. The time comes first, then day, month and year.
    fprintf(f, csv ? "%02u:%02u:%02u.%02u %02u/%02u/%04u,0x%08X,%s\n" : "%02u:%02u:%02u.%02u %02u/%02u/%04u 0x%08X %s\n",
            x.time[3], x.time[4], x.time[5], x.time[6], x.time[2], x.time[1], x.time[0],
            static_cast<unsigned>(x.value), x.message.c_str());
  }
  bool ok = fflush(f) == 0;
  // fclose stands first in the condition so that it runs even when the flush failed; otherwise the
  // file would stay open. A full disk may show up only in these two calls.
  ok = fclose(f) == 0 && ok;
  if (!ok) return -1;
  if (savedTo) *savedTo = path;
  return 0;
}

// The caller holds the lock. Only a save fills savedTo, and qelMediaCmd relies on that: an empty
// text tells it that there is no path to answer. Clearing counts as a change of the log, switching
// it on or off does not.
int errorLogLocked(Engine& e, int32_t mode, std::string* savedTo) {
  switch (mode) {
    case QEL_ERRORLOG_CLEAR:
      e.errors.clear();
      e.errorLogMs = vsyncGetCurMs();
      return 0;
    case QEL_ERRORLOG_START:
      e.errorLogOn = true;
      return 0;
    case QEL_ERRORLOG_STOP:
      e.errorLogOn = false;
      return 0;
    case QEL_ERRORLOG_SAVE:
      return saveErrors(e, savedTo);
    default:
      return -1;
  }
}

const Clip* findClip(const Channel& c, const char* id) {
  if (!id) return nullptr;
  // Reading at most 8 characters allows an id field without a terminating zero. It also means that
  // a longer text matches by its beginning: "CLIP00012" finds "CLIP0001". An empty id finds
  // nothing, since no clip has one.
  std::string key(id, strnlen(id, QEL_CLIPID_SIZE - 1));
  for (const Clip& clip : c.clips)
    if (clip.id == key) return &clip;
  return nullptr;
}

// The caller holds the lock. An unknown clip is logged and leaves the channel's clip, position and
// state untouched; a known one is left paused on its first frame.
int loadClipLocked(Engine& e, Channel& c, uint32_t channel, const char* id) {
  const Clip* clip = findClip(c, id);
  if (!clip) {
    addError(
        e, -1,
        "Channel " + std::to_string(channel) + ": no clip " + (id ? std::string(id, strnlen(id, 8)) : ""));
    return -1;
  }
  c.clip = clip->id;
  c.position = clip->start;
  setTransport(c, Transport::Pause, 0);
  return 0;
}

// The edit whose timeline range holds frame, or null.
const Edit* editAt(const Channel& c, uint32_t frame) {
  for (const Edit& x : c.edits) {
    // The sums are done in 64 bits so that they cannot overflow and a negative timeline compares
    // correctly with the unsigned frame. An edit at 100 with source 10 to 40 holds frames 100 to
    // 129. Where edits overlap the first in the list wins, and one without a positive length is
    // never found.
    int64_t in = x.timeline, length = static_cast<int64_t>(x.sourceOut) - x.sourceIn;
    if (length > 0 && frame >= in && frame < in + length) return &x;
  }
  return nullptr;
}

void answerNothing(MEDIACMD* cmd) {
  cmd->position = cmd->start = cmd->end = MEDIACMD_NOT_GIVEN;
}

// The edit under the channel's position: its timeline range and its file.
void answerEditLine(const Channel& c, MEDIACMD* cmd) {
  const Edit* x = editAt(c, c.position);
  if (!x) {
    answerNothing(cmd);
    mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, "");
    return;
  }
  cmd->position = c.position;
  cmd->start = static_cast<uint32_t>(x->timeline);
  // The end is the first frame after the edit: 100 + (40 - 10) = 130.
  cmd->end = static_cast<uint32_t>(x->timeline + (x->sourceOut - x->sourceIn));
  // The flag is set only when the name was put into the record, so a reader does not look for a
  // text that is not there.
  if (mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, x->file.c_str())) cmd->flags |= cmdflagStrings;
}

// The clip named at byte 76: its range, id and file.
void answerClip(const Channel& c, MEDIACMD* cmd) {
  char id[QEL_CLIPID_SIZE];
  // The id is read out first because the answer is written over the same bytes. For an unknown
  // clip these bytes stay as the caller sent them.
  mediaCmdGetClipId(cmd, id);
  const Clip* clip = findClip(c, id);
  if (!clip) {
    answerNothing(cmd);
    return;
  }
  cmd->position = cmd->start = clip->start;
  cmd->end = clip->end;
  mediaCmdSetClipId(cmd, clip->id.c_str());
  if (mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, clip->file.c_str())) cmd->flags |= cmdflagStrings;
}

// The picon of a media file: "<name without its extension>.picon.jpg" beside it. Only
// absolute paths count, so the answer never depends on the working folder.
std::string piconBeside(const std::string& media) {
  if (media.empty() || media[0] != '/') return "";
  size_t slash = media.rfind('/');
  size_t dot = media.rfind('.');
  // A dot counts as the start of the extension only after the last slash. "/m/x.mov" gives
  // "/m/x.picon.jpg", but "/a.b/clip" gives "/a.b/clip.picon.jpg" and does not lose part of its
  // folder.
  std::string stem = dot != std::string::npos && dot > slash ? media.substr(0, dot) : media;
  return stem + ".picon.jpg";
}

// The picon of the frame given (absolute position), else of the clip or media file
// named from byte 76: its size in position and its path from byte 76; position -1 and
// an empty text there when there is none.
void answerPicon(const Channel& c, MEDIACMD* cmd) {
  std::string media;
  // A given frame goes before a name. When no edit covers that frame, media stays empty and the
  // answer is that there is no picon; the name is not tried.
  if ((cmd->flags & cmdflagPosAbs) && cmd->position != MEDIACMD_NOT_GIVEN) {
    if (const Edit* x = editAt(c, cmd->position)) media = x->file;
  } else {
    char name[4096];
    mediaCmdGetString(cmd, MEDIACMD_HEADER_SIZE, name, sizeof name);
    // The length is tested first because findClip looks at 8 characters only, and the beginning of
    // a long file path could match a clip by chance.
    const Clip* clip = strlen(name) < QEL_CLIPID_SIZE ? findClip(c, name) : nullptr;
    media = clip ? clip->file : name;
  }
  std::string picon = piconBeside(media);
  struct stat st {};
  const bool found = !picon.empty() && stat(picon.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // A size above 0x7FFFFFFF would read as negative in a signed position, where -1 stands for no
  // picon. A path that does not fit the record is answered in the same way.
  if (!found || st.st_size > 0x7FFFFFFF || !mediaCmdPutString(cmd, MEDIACMD_HEADER_SIZE, picon.c_str())) {
    cmd->position = MEDIACMD_NOT_GIVEN;
    cmd->data[0] = 0;
    return;
  }
  cmd->position = static_cast<uint32_t>(st.st_size);
}

// Runs fn on the channel under the lock; -1 for no such channel.
template <typename Fn>
int withChannel(uint32_t channel, Fn fn) {
  // The mutex is not recursive, so fn must not call a function that takes the lock itself, such as
  // setting or the engine's public calls. References passed to fn are good only until it returns.
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  Channel* c = channelOf(e, channel);
  if (!c) return -1;
  return fn(e, *c);
}

}  // namespace

// ---- engine life ------------------------------------------------------------------

int qelInit(void) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  e.initialised = true;
  return 0;
}

int qelStart(void) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  if (!e.initialised) return -1;
  // Only the first start is reported; starting a running engine succeeds silently.
  if (!e.started) status("Engine started");
  e.started = true;
  return 0;
}

int qelQuit(void) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  // Only the open flags are cleared. States, positions, bins and the error log survive, and
  // initialised stays true, so qelStart works again without another qelInit.
  for (Channel& c : e.channels) c.open = false;
  if (e.started) status("Engine stopped");
  e.started = false;
  return 0;
}

int qelChannelToHandle(uint32_t channel) {
  return channel < QEL_MAX_CHANNELS ? static_cast<int>(channel) : -1;
}

int qelOpen(uint32_t channel) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  Channel* c = channelOf(e, channel);
  if (!c || !e.started) return -1;
  // Opening an open channel succeeds without a second message.
  if (!c->open) {
    char text[64];
    snprintf(text, sizeof text, "Channel %u opened", channel);
    status(text);
  }
  c->open = true;
  return 0;
}

// ---- command records --------------------------------------------------------------

int qelMediaCmd(uint32_t channel, MEDIACMD* cmd) {
  // The null test must come first, as the other two read the record. A bad record is refused
  // without an entry in the error log, unlike an unknown channel or command.
  if (!cmd || cmd->magic != MEDIACMD_MAGIC || mediaCmdSize(cmd) < MEDIACMD_HEADER_SIZE) return -1;
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  Channel* c = channelOf(e, channel);
  if (!c) {
    addError(e, -1, "No channel " + std::to_string(channel));
    return -1;
  }
  const uint32_t flags = cmd->flags;
  auto seekGiven = [&] {
    if (flags & cmdflagPosAbs) c->position = cmd->position;
    if (flags & cmdflagPosRel) {
      // A relative position is a signed distance in an unsigned field: from frame 10, a distance
      // of -20 would lead to -10 and stops at 0. The 64-bit sum makes the negative result visible.
      int64_t p = static_cast<int64_t>(c->position) + static_cast<int32_t>(cmd->position);
      c->position = p < 0 ? 0 : static_cast<uint32_t>(p);
    }
  };
  switch (cmd->command) {
    case ctStop:
      setTransport(*c, Transport::Stop, 0);
      seekGiven();
      break;
    case ctPause:
      seekGiven();
      setTransport(*c, Transport::Pause, 0);
      break;
    case ctPlay: {
      seekGiven();
      // The record's speed counts only when its flag is set and it holds a real speed; otherwise
      // play means normal forward speed. A given speed of 0 ends in a pause, as in qelPlayAtSpeed.
      int32_t speed =
          (flags & cmdflagSpeed) && cmd->speed != MEDIACMD_SPEED_NOT_GIVEN ? cmd->speed : QEL_SPEED_NORMAL;
      setTransport(*c, speed ? Transport::Play : Transport::Pause, speed);
      break;
    }
    case ctRecord:
      setTransport(*c, Transport::Record, QEL_SPEED_NORMAL);
      break;
    case ctRecStop:
      setTransport(*c, Transport::Stop, 0);
      break;
    case ctEject:
      // Eject only forgets which clip is loaded. The bin and the position stay as they are.
      c->clip.clear();
      setTransport(*c, Transport::Eject, 0);
      break;
    case ctGetState: {
      // The answer replaces the command itself, so a caller that polls with one record must set
      // ctGetState again before each call.
      cmd->command = stateCommand(c->state);
      cmd->channel = static_cast<int32_t>(channel);
      cmd->speed = c->speed;
      cmd->position = c->position;
      // With no clip loaded the id is empty, findClip answers null and the range becomes 0 to 0.
      const Clip* clip = findClip(*c, c->clip.c_str());
      cmd->start = clip ? clip->start : 0;
      cmd->end = clip ? clip->end : 0;
      // A record may be as short as its header. The id lies behind that, so it is written only
      // when the record has room for it.
      if (mediaCmdSize(cmd) >= MEDIACMD_CLIPID_SIZE) mediaCmdSetClipId(cmd, c->clip.c_str());
      break;
    }
    case ctGetValue: {
      if (cmd->cmdalt == QEL_VALUE_TCTYPE) {
        cmd->position = static_cast<uint32_t>(c->tcType);
      } else if (cmd->cmdalt == QEL_VALUE_VIDEOMASK) {
        cmd->position = c->videoPresets;
      } else if (cmd->cmdalt == QEL_VALUE_AUDIOMASK) {
        cmd->position = c->audioPresets;
      } else if (cmd->cmdalt == QEL_VALUE_INFOMASK) {
        cmd->position = c->infoPresets;
      } else if (cmd->cmdalt == QEL_VALUE_EDITLINE) {
        answerEditLine(*c, cmd);
      } else if (cmd->cmdalt == QEL_VALUE_CLIPINFO) {
        answerClip(*c, cmd);
      } else if (cmd->cmdalt == QEL_VALUE_PICON) {
        answerPicon(*c, cmd);
      } else if (cmd->cmdalt == QEL_VALUE_EVENTLOG) {
        std::string path = errorFilePath();
        // If the path has no slash, rfind answers npos, and npos + 1 wraps to 0: the folder part
        // is then empty and the file name stands alone.
        path = path.substr(0, path.rfind('/') + 1) + "qelevents" + std::to_string(channel) + ".csv";
        std::string saved;
        // The file is written before its path is put into the record, so a record too short for
        // the path answers -1 although the file exists.
        if (saveErrors(e, &saved, path, true) != 0 || !mediaCmdPutString(cmd, MEDIACMD_HEADER_SIZE, saved.c_str())) {
          cmd->position = MEDIACMD_NOT_GIVEN;
          return -1;
        }
        cmd->position = 0;
      } else {
        // find is used and not the index operator, which would store a 0 for an unknown id and
        // make it look supported from then on.
        auto it = c->values.find(cmd->cmdalt);
        cmd->position = it == c->values.end() ? MEDIACMD_NOT_GIVEN : static_cast<uint32_t>(it->second);
      }
      break;
    }
    case ctSetValue: {
      if (cmd->cmdalt == QEL_VALUE_TCTYPE) {
        c->tcType = static_cast<int32_t>(cmd->position);
      } else if (cmd->cmdalt == QEL_VALUE_ERRORLOG) {
        std::string saved;
        // A failed log operation returns before changed is called, so the channel's change clock
        // stays as it was.
        if (errorLogLocked(e, static_cast<int32_t>(cmd->position), &saved) != 0) return -1;
        if (!saved.empty() && !mediaCmdPutString(cmd, MEDIACMD_HEADER_SIZE, saved.c_str())) return -1;
      } else {
        c->values[cmd->cmdalt] = static_cast<int32_t>(cmd->position);
      }
      changed(*c);
      break;
    }
    case ctValueSupported:
      cmd->position = (cmd->cmdalt == QEL_VALUE_TCTYPE || cmd->cmdalt == QEL_VALUE_ERRORLOG ||
                       c->values.count(cmd->cmdalt))
                          ? 1
                          : 0;
      break;
    default:
      addError(e, -1,
               "Channel " + std::to_string(channel) + ": command " + std::to_string(cmd->command) +
                   " not executed");
      return -1;
  }
  return 0;
}

// ---- transport --------------------------------------------------------------------

int qelPlay(uint32_t channel) {
  return qelPlayAtSpeed(channel, QEL_SPEED_NORMAL, -1);
}

int qelPlayAtSpeed(uint32_t channel, int32_t speed, int32_t) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    setTransport(c, speed ? Transport::Play : Transport::Pause, speed);
    return 0;
  });
}

int qelStop(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) {
    setTransport(c, Transport::Stop, 0);
    return 0;
  });
}

int qelPause(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) {
    setTransport(c, Transport::Pause, 0);
    return 0;
  });
}

int qelRecord(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) {
    setTransport(c, Transport::Record, QEL_SPEED_NORMAL);
    return 0;
  });
}

int qelRecordStop(uint32_t channel, const char* text, int32_t value) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    c.recordName = text ? text : "";
    c.recordStopValue = value;
    setTransport(c, Transport::Stop, 0);
    return 0;
  });
}

int qelEject(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) {
    c.clip.clear();
    setTransport(c, Transport::Eject, 0);
    return 0;
  });
}

int qelSeek(uint32_t channel, uint32_t frame) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    // Seeking moves the position only. A playing channel stays in play at its speed.
    c.position = frame;
    changed(c);
    return 0;
  });
}

int qelSeekRelative(uint32_t channel, int32_t frames) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    int64_t p = static_cast<int64_t>(c.position) + frames;
    // The position is held at both ends: 4294967290 plus 10 stops at 4294967295 instead of
    // wrapping to a low frame.
    c.position = p < 0 ? 0 : static_cast<uint32_t>(p > 0xFFFFFFFFll ? 0xFFFFFFFFll : p);
    changed(c);
    return 0;
  });
}

int qelLoadClip(uint32_t channel, const char* clipId, int32_t) {
  return withChannel(channel, [&](Engine& e, Channel& c) { return loadClipLocked(e, c, channel, clipId); });
}

int qelSetClipMode(uint32_t channel, int32_t mode) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    // The range test relies on the mode numbers running from 0 to 3 without a gap.
    if (mode < QEL_CLIPMODE_SERVER || mode > QEL_CLIPMODE_FILM) return -1;
    c.clipMode = mode;
    changed(c);
    return 0;
  });
}

// ---- texts ------------------------------------------------------------------------

namespace {

// fn is a plain function pointer, so only lambdas without captures fit, and it runs under the
// lock. The length answered is that of the text after cutting: "Record" in a room of 5 becomes
// "Reco" and answers 4.
int textOf(uint32_t channel, char* buffer, uint32_t room, std::string (*fn)(uint32_t, const Channel&)) {
  // Emptied before the channel is checked, so the buffer holds a valid text even when the answer
  // is -1.
  if (buffer && room) buffer[0] = 0;
  return withChannel(channel, [&](Engine&, Channel& c) {
    std::string text = fn(channel, c);
    copyText(buffer, room, text);
    return buffer && room ? static_cast<int>(strlen(buffer)) : 0;
  });
}

}  // namespace

int qelGetCurState(uint32_t channel, char* buffer, uint32_t room) {
  return textOf(channel, buffer, room,
                [](uint32_t, const Channel& c) { return std::string(stateText(c.state)); });
}

int qelGetCurTC(uint32_t channel, char* buffer, uint32_t room) {
  return textOf(channel, buffer, room,
                [](uint32_t, const Channel& c) { return timecode(c.position, c.tcType); });
}

int qelGetClipName(uint32_t channel, char* buffer, uint32_t room) {
  return textOf(channel, buffer, room, [](uint32_t, const Channel& c) { return c.clip; });
}

int qelGetChannelName(uint32_t channel, char* buffer, uint32_t room) {
  return textOf(channel, buffer, room,
                [](uint32_t n, const Channel& c) {
                  // The default name is made when asked for and not stored: channel 2 without a
                  // name answers "Internal Channel 2".
                  return c.name.empty() ? "Internal Channel " + std::to_string(n) : c.name;
                });
}

// The texts are made on every call, so there is nothing to bring up to date.
int qelUpdateStatus(uint32_t channel) {
  return channel < QEL_MAX_CHANNELS ? 0 : -1;
}

// ---- numbers ----------------------------------------------------------------------

int qelGetMaxChannels(void) {
  return QEL_MAX_CHANNELS;
}
int qelGetMaxInternalChannels(void) {
  return QEL_MAX_CHANNELS;
}

int32_t qelGetPosition(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) { return static_cast<int>(c.position); });
}

int32_t qelGetSpeed(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) { return static_cast<int>(c.speed); });
}

int32_t qelGetTCType(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) { return static_cast<int>(c.tcType); });
}

int32_t qelGetClipMode(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) { return static_cast<int>(c.clipMode); });
}

// Every channel of this engine is an internal media channel.
int32_t qelGetChannelType(uint32_t channel) {
  return channel < QEL_MAX_CHANNELS ? 1 : -1;
}

// For an unknown channel the -1 comes out as 4294967295, since the answer is unsigned.
uint32_t qelGetLastChangeMs(uint32_t channel, int32_t, int32_t) {
  return static_cast<uint32_t>(
      withChannel(channel, [](Engine&, Channel& c) { return static_cast<int>(c.lastChangeMs); }));
}

uint32_t qelGetLastChangeXferMs(uint32_t channel) {
  return static_cast<uint32_t>(
      withChannel(channel, [](Engine&, Channel& c) { return static_cast<int>(c.lastXferMs); }));
}

uint32_t qelGetErrorLogMs(void) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  return e.errorLogMs;
}

int qelSetErrorLog(int32_t mode) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  return errorLogLocked(e, mode, nullptr);
}

int32_t qelGetFreeStorage(uint32_t channel) {
  // No lock is taken, as nothing of the engine's state is read; a slow file system does not hold
  // up other callers.
  if (channel >= QEL_MAX_CHANNELS) return -1;
  char dir[YM_MAX_PATH] = "";
  uint32_t len = sizeof dir;
  std::string key = "QEL\\Internal" + std::to_string(channel);
  if (ymCFGValueString(-1, key.c_str(), "Dir", dir, &len, 0) != 0 || !dir[0]) {
    if (ymOSGetHomeDir(dir, sizeof dir) != 0) return -1;
  }
  struct statvfs s;
  if (statvfs(dir, &s) != 0) return -1;
  // The product is formed in 64 bits before dividing: 262144 free blocks of 4096 bytes are 1024
  // megabytes. The result is capped below so that a huge disk does not turn negative.
  uint64_t mb = static_cast<uint64_t>(s.f_bavail) * s.f_frsize / (1024 * 1024);
  return mb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(mb);
}

int32_t qelValueGet(uint32_t channel, uint32_t id, int32_t, int32_t) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    if (id == QEL_VALUE_TCTYPE) return static_cast<int>(c.tcType);
    auto it = c.values.find(id);
    return it == c.values.end() ? -1 : static_cast<int>(it->second);
  });
}

int qelGetAvailablePresets(uint32_t channel, uint32_t* video, uint32_t* audio, uint32_t* info) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    if (video) *video = c.videoPresets;
    if (audio) *audio = c.audioPresets;
    if (info) *info = c.infoPresets;
    return 0;
  });
}

// ---- clip bin ---------------------------------------------------------------------

int qelGetNextClip(uint32_t channel, char* id) {
  if (!id) return -1;
  return withChannel(channel, [&](Engine&, Channel& c) {
    // id is both question and answer, so it is copied before being overwritten and must have room
    // for 9 bytes even when it holds a short text. A caller starts with an empty id and repeats
    // the call until the id is empty again.
    std::string key(id, strnlen(id, QEL_CLIPID_SIZE - 1));
    std::string next;
    if (key.empty()) {
      if (!c.clips.empty()) next = c.clips.front().id;
    } else {
      for (size_t i = 0; i < c.clips.size(); i++) {
        if (c.clips[i].id == key) {
          if (i + 1 < c.clips.size()) next = c.clips[i + 1].id;
          break;
        }
      }
    }
    copyText(id, QEL_CLIPID_SIZE, next);
    return 0;
  });
}

int qelGetClipInfo(uint32_t channel, const char* id, uint32_t* start, uint32_t* end, uint32_t* videoMask,
                   uint32_t* audioMask, uint32_t* infoMask, char* file, uint32_t room) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    const Clip* clip = findClip(c, id);
    if (!clip) return -1;
    if (start) *start = clip->start;
    if (end) *end = clip->end;
    // The masks belong to the channel, not to the clip, so each clip of a bin reports the same
    // ones.
    if (videoMask) *videoMask = c.videoPresets;
    if (audioMask) *audioMask = c.audioPresets;
    if (infoMask) *infoMask = c.infoPresets;
    copyText(file, room, clip->file);
    return 0;
  });
}

// ---- edit list --------------------------------------------------------------------

int qelEDLResetToStart(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) {
    c.editCursor = 0;
    return 0;
  });
}

int qelEDLGetEdit(uint32_t channel, int32_t* timeline, int32_t* sourceIn, int32_t* sourceOut, uint32_t* video,
                  uint32_t* audio, uint32_t* info, char* clipId, char* file, uint32_t room, int32_t) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    if (c.editCursor >= c.edits.size()) return -1;
    // The reader moves on even when every output is null, which lets a caller skip an edit. After
    // the last edit it stays put and answers -1 until the list is reset or grows.
    const Edit& x = c.edits[c.editCursor++];
    if (timeline) *timeline = x.timeline;
    if (sourceIn) *sourceIn = x.sourceIn;
    if (sourceOut) *sourceOut = x.sourceOut;
    if (video) *video = x.video;
    if (audio) *audio = x.audio;
    if (info) *info = 0;
    // Edits store no clip id, so the text is always empty; the source is given by its file name.
    if (clipId) clipId[0] = 0;
    copyText(file, room, x.file);
    return 0;
  });
}

// ---- settings ---------------------------------------------------------------------

int32_t qelGetAudioInput(uint32_t channel) {
  return setting(channel, "AudioInput");
}
int32_t qelGetAudioOutput(uint32_t channel) {
  return setting(channel, "AudioOutput");
}
int32_t qelGetVideoInput(uint32_t channel) {
  return setting(channel, "VideoInput");
}
int32_t qelGetVideoOutput(uint32_t channel) {
  return setting(channel, "VideoOutput");
}
int32_t qelGetAudioInputLevel(uint32_t channel) {
  return setting(channel, "AudioInputLevel");
}
int32_t qelGetAudioOutputLevel(uint32_t channel) {
  return setting(channel, "AudioOutputLevel");
}
int32_t qelGetVideoInputVideo(uint32_t channel) {
  return setting(channel, "VideoInputVideo");
}
int32_t qelGetVideoInputSetup(uint32_t channel) {
  return setting(channel, "VideoInputSetup");
}
int32_t qelGetVideoInputHue(uint32_t channel) {
  return setting(channel, "VideoInputHue");
}
int32_t qelGetVideoInputChroma(uint32_t channel) {
  return setting(channel, "VideoInputChroma");
}
int32_t qelGetVideoTBCVideo(uint32_t channel) {
  return setting(channel, "VideoTBCVideo");
}
int32_t qelGetVideoTBCSetup(uint32_t channel) {
  return setting(channel, "VideoTBCSetup");
}
int32_t qelGetVideoTBCHue(uint32_t channel) {
  return setting(channel, "VideoTBCHue");
}
int32_t qelGetVideoTBCChroma(uint32_t channel) {
  return setting(channel, "VideoTBCChroma");
}
int32_t qelGetVideoGenlock(uint32_t channel) {
  // Unlike the other settings this one answers 0 when it was never set. An unknown channel still
  // answers -1.
  return setting(channel, "VideoGenlock", 0);
}

// ---- allocated texts --------------------------------------------------------------

char* qelGetQELType(uint32_t channel) {
  return channel < QEL_MAX_CHANNELS ? dupString("Internal") : nullptr;
}
char* qelGetQELVersion(void) {
  return dupString("7.0.0.674");
}
char* qelGetCNVersion(void) {
  return nullptr;
}
void qelFreeString(char* text) {
  // free ignores null, so the null answers of the functions above may be passed in without a test.
  free(text);
}

// ---- error log --------------------------------------------------------------------

int qelGetNumberOfErrors(int32_t* count) {
  if (!count) return -1;
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  *count = static_cast<int32_t>(e.errors.size());
  return 0;
}

int qelGetErrorLength(int32_t* index, int32_t* length) {
  if (!index || !length) return -1;
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  // The sign is tested before the cast, which would turn a negative index into a huge one. A
  // missing entry is no failure here: the length is 0 and the call still answers 0.
  bool have = *index >= 0 && static_cast<size_t>(*index) < e.errors.size();
  *length = have ? static_cast<int32_t>(e.errors[static_cast<size_t>(*index)].message.size()) : 0;
  return 0;
}

int qelGetError(int32_t* index, int32_t* value, char* message, uint32_t room, uint16_t* time) {
  if (message && room) message[0] = 0;
  if (!index) return -1;
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  if (*index < 0 || static_cast<size_t>(*index) >= e.errors.size()) return -1;
  const ErrorEntry& x = e.errors[static_cast<size_t>(*index)];
  if (value) *value = x.value;
  copyText(message, room, x.message);
  // Copies seven 16-bit numbers, so the caller's array needs room for all of them.
  if (time) memcpy(time, x.time, sizeof x.time);
  // The index moves only after a successful read. A caller can start at 0 and repeat the call
  // until it answers -1, with *index then equal to the number of entries if the log did not change
  // meanwhile.
  ++*index;
  return 0;
}

// ---- test interface ---------------------------------------------------------------

void qelTestReset(void) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  e.initialised = e.started = false;
  for (Channel& c : e.channels) c = Channel();
  e.errors.clear();
  e.errorLogOn = true;
  e.errorLogMs = 0;
}

int qelTestAddClip(uint32_t channel, const char* id, uint32_t start, uint32_t end, const char* file) {
  // Longer ids are refused because findClip compares 8 characters at most and could never find
  // them; an empty id would be taken for no clip.
  if (!id || !*id || strlen(id) > QEL_CLIPID_SIZE - 1) return -1;
  return withChannel(channel, [&](Engine&, Channel& c) {
    c.clips.push_back(Clip{id, start, end, file ? file : ""});
    return 0;
  });
}

int qelTestAddEdit(uint32_t channel, int32_t timeline, int32_t sourceIn, int32_t sourceOut, uint32_t video,
                   uint32_t audio, const char* file) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    c.edits.push_back(Edit{timeline, sourceIn, sourceOut, video, audio, file ? file : ""});
    return 0;
  });
}

int qelTestSetSetting(uint32_t channel, const char* name, int32_t value) {
  bool known = false;
  // A null name never becomes known, so it is refused here and does not reach the map, which could
  // not build a key from it.
  for (const char* s : kSettings) known = known || (name && !strcmp(s, name));
  if (!known) return -1;
  return withChannel(channel, [&](Engine&, Channel& c) {
    c.settings[name] = value;
    return 0;
  });
}

int qelTestSetPresets(uint32_t channel, uint32_t video, uint32_t audio, uint32_t info) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    c.videoPresets = video;
    c.audioPresets = audio;
    c.infoPresets = info;
    return 0;
  });
}

void qelTestAddError(int32_t value, const char* message) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  // This takes the same way as the engine's own errors, so an entry is dropped while logging is
  // stopped.
  addError(e, value, message ? message : "");
}

int qelTestIsStarted(void) {
  Engine& e = engine();
  std::lock_guard<std::mutex> g(e.lock);
  return e.started ? 1 : 0;
}

int qelTestIsOpen(uint32_t channel) {
  return withChannel(channel, [](Engine&, Channel& c) { return c.open ? 1 : 0; });
}

int qelTestSetChannelName(uint32_t channel, const char* name) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    // Null and an empty name do the same: the channel goes back to its default name.
    c.name = name ? name : "";
    return 0;
  });
}

int qelTestGetRecordStop(uint32_t channel, char* text, uint32_t room, int32_t* value) {
  return withChannel(channel, [&](Engine&, Channel& c) {
    // Before the first record stop the text is empty and the value -1. ctRecStop changes neither;
    // only qelRecordStop stores them.
    copyText(text, room, c.recordName);
    if (value) *value = c.recordStopValue;
    return 0;
  });
}

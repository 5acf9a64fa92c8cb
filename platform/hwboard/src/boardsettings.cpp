#include "boardsettings.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "errlog.h"
#include "qelutil_signal.h"
#include "ymeventlog.h"
#include "ymos.h"

namespace hwb {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

enum : uint32_t {
  kValAudioMask = 100,
  kValAudioInput = 200,
  kValAudioPresent = 225,
  kValAudioRouting = 226,
  kValOutput = 307,
  kValConverter = 309,
  kValUpMode = 310,
  kValDownMode = 311,
  kValInputSelect = 400,
  kValAlphaSource = 730,
  kVal12GType = 744,
  kValPreferredScan = 1048,
  kValWindowTitle = 60002,
  kValHsTable = 64020,
};

// List settings: the value a board starts with and the choices it offers, one bit per
// choice (the start field of a GetValue). `zero`: 0 is a choice too (none, or auto).
struct Choice {
  uint32_t id, initial, offer;
  bool zero;
};
constexpr Choice kChoices[] = {
    {kValAudioInput, 0x400, 0x440, true},         // embedded, silence; 0 no audio input
    {kValOutput, 0x100, 0x100, false},            // SDI output only
    {kValConverter, 1, 0x0F, false},              // direct, to SD, to 720, to 1080
    {kValUpMode, 1, 0x1F, false},                 // up-conversion picture modes
    {kValDownMode, 1, 0x0F, false},               // down-conversion picture modes
    {kValInputSelect, 0x100, 0x100, false},       // serial digital
    {kValAlphaSource, 1, 0x1, false},             // 4:2:2
    {kValCompression, 0x2000, 0x1002000, false},  // YCbCr 4:2:2 10 and 8 bit
    {kVal12GType, 0, 0x0, true},                  // square division only
    {kValPreferredScan, 0, 0x300, true},          // auto; interlaced, segmented
};

const Choice* choiceOf(uint32_t id) {
  for (const Choice& c : kChoices)
    if (c.id == id) return &c;
  return nullptr;
}

bool isChoice(const Choice& c, uint32_t v) {
  if (v == 0) return c.zero;
  return (v & (v - 1)) == 0 && (v & c.offer) != 0;
}

// Settings kept as they are sent.
bool isPlain(uint32_t id) {
  switch (id) {
    case kValAudioMask:
    case kValAudioPair:
    case kValBitCount:
    case kValVideoEncode:
    case kValColourSpace:
    case kValScopeVBlank:
      return true;
    default:
      return false;
  }
}

uint32_t channelMask(uint32_t channels) {
  return channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
}

bool isUpConverter(uint32_t v) {
  return v == 4 || v == 8 || v == 16 || v == 32 || v == 64;
}

constexpr uint32_t kMaxBitDepth = 64;
// The colour space the scope images are computed in: "Rec 709 - SMPTE Range".
constexpr uint32_t kDrawnColourSpace = 8;

std::mutex g_keptMutex;
std::map<uint32_t, BoardKept> g_kept;

// H/S tables by the high bits of the operation word.
int hsIndex(uint32_t word) {
  switch (word & 0xFFFF0000u) {
    case 0x00000000u:
      return 0;  // calibration
    case 0x10000000u:
      return 1;  // emulation
    case 0x40000000u:
      return 2;  // curve
    default:
      return -1;
  }
}

const char* const kHsNames[kHsTables] = {"calibration", "emulation", "curve"};

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

void refuse(const char* why) {
  ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r", why);
}

// The event log the logger writes now: the newest file of the event log folder.
std::string newestEventLog() {
  std::vector<std::string> names;
  char dir[YM_MAX_PATH];
  if (ymEventLog_FindFiles(names) <= 0 || ymEventLog_GetDir(dir, sizeof(dir)) != 0) return std::string();
  std::string newest;
  struct timespec best {};
  for (const std::string& name : names) {
    const std::string path = dir + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    // Names sort by date in the logger's naming; on equal times the later name wins.
    if (newest.empty() || st.st_mtim.tv_sec > best.tv_sec ||
        (st.st_mtim.tv_sec == best.tv_sec && st.st_mtim.tv_nsec >= best.tv_nsec)) {
      best = st.st_mtim;
      newest = path;
    }
  }
  return newest;
}

// A SetValue carries text when it says so or when its data area is not empty.
bool carriesText(const MEDIACMD* rec) {
  return mediaCmdSize(rec) > MEDIACMD_HEADER_SIZE && ((rec->flags & cmdflagStrings) || rec->data[0] != 0);
}

}  // namespace

void storeRecord(Stored& v, const MEDIACMD* rec) {
  v.position = rec->position;
  v.start = rec->start;
  v.end = rec->end;
  v.speed = rec->speed;
  v.video = rec->videoMask;
  v.audio = rec->audioMask;
  v.info = rec->infoMask;
  if (carriesText(rec)) {
    v.text = getText(rec);
    v.hasText = true;
  }
}

uint32_t formatGroup(uint32_t code) {
  const uint32_t vertical = (code >> 20) & 0xFF, horizontal = (code >> 8) & 0xFFF;
  switch (vertical) {
    case 0x12:
      return 0x1;  // 525 lines
    case 0x1A:
      return 0x2;  // 625 lines
    case 0x21:
      return horizontal == 0x090 ? 0x10 : 0;
    case 0x38:
      return horizontal == 0x0B2 ? 0x40 : horizontal == 0x0C0 ? 0x400 : 0;
    case 0x51:
      return horizontal == 0x0C0 ? 0x200 : 0;
    case 0x64:
      return horizontal == 0x0F0 ? 0x1000 : horizontal == 0x100 ? 0x2000 : 0;
    default:
      return 0;
  }
}

uint32_t formatOffer(bool switches, uint32_t current) {
  if (!switches) return current == VIDSIGNAL_UNKNOWN ? 0 : formatGroup(current);
  static const uint32_t all = [] {
    uint32_t mask = 0;
    for (uint32_t i = 0; const VIDSIGNALFORMAT* f = vidSignalFormatAt(i); ++i) mask |= formatGroup(f->format);
    return mask;
  }();
  return all;
}

uint32_t keptFormat(uint32_t board) {
  std::lock_guard<std::mutex> g(g_keptMutex);
  auto b = g_kept.find(board);
  if (b == g_kept.end()) return VIDSIGNAL_UNKNOWN;
  auto v = b->second.values.find(kValSystemFormat);
  return v == b->second.values.end() ? VIDSIGNAL_UNKNOWN : v->second.position;
}

void forgetBoards() {
  std::lock_guard<std::mutex> g(g_keptMutex);
  g_kept.clear();
}

BoardSettings::BoardSettings(uint32_t board, const std::string& openName, bool named, uint32_t audioChannels)
    : board_(board), openName_(openName), named_(named), audioChannels_(audioChannels) {
  {
    std::lock_guard<std::mutex> g(g_keptMutex);
    auto it = g_kept.find(board);
    if (it != g_kept.end()) {
      kept_ = it->second;
      return;
    }
  }
  for (const Choice& c : kChoices) kept_.values[c.id].position = c.initial;
  kept_.values[kValAudioMask].position = channelMask(audioChannels);
  kept_.values[kValAudioPair].position = 0;
  kept_.values[kValBitCount].position = 10;
  kept_.values[kValVideoEncode].position = 128;
  kept_.values[kValColourSpace].position = kDrawnColourSpace;
  kept_.values[kValColourSpace].start = 0;
  kept_.values[kValColourSpace].end = kDrawnColourSpace;
  kept_.values[kValScopeVBlank].position = 1;
  kept_.values[kValDevice].position = 0;
  for (uint32_t i = 0; i < kAudioOutputs; ++i) kept_.routing[i] = 1u << i;
}

bool BoardSettings::handles(uint32_t id) const {
  switch (id) {
    case kValAudioPresent:
    case kValAudioRouting:
    case kValNetworkSource:
    case kValEventLog:
    case kValDevice:
    case kValWindowTitle:
    case kValHsTable:
      return true;
    default:
      return choiceOf(id) || isPlain(id);
  }
}

long BoardSettings::stored(uint32_t id) const {
  auto it = kept_.values.find(id);
  return it == kept_.values.end() ? -1 : static_cast<long>(static_cast<int32_t>(it->second.position));
}

void BoardSettings::save() {
  std::lock_guard<std::mutex> g(g_keptMutex);
  g_kept[board_] = kept_;
}

void BoardSettings::keepFormat(const MEDIACMD* rec) {
  kept_.values[kValSystemFormat].position = rec->position;
  save();
}

bool BoardSettings::get(MEDIACMD* rec, uint32_t id, long& result) {
  if (!handles(id)) return false;
  result = 1;
  if (const Choice* c = choiceOf(id)) {
    rec->position = kept_.values[id].position;
    rec->start = c->offer;
    if (id == kValCompression) rec->speed = static_cast<int32_t>(rec->position);
    return true;
  }
  switch (id) {
    case kValAudioPresent:
      rec->position = audioChannels_;
      rec->start = channelMask(audioChannels_);
      return true;
    case kValAudioRouting:
      // The audio mask names the output.
      if (rec->audioMask >= kAudioOutputs) {
        rec->position = kNone;
        result = -1;
      } else {
        rec->position = kept_.routing[rec->audioMask];
      }
      return true;
    case kValNetworkSource: {
      const Stored& v = kept_.values[id];
      const bool onNetwork = named_ && board_ == kBoardNetwork;
      rec->position = v.position != kNone ? v.position : (onNetwork ? 1 : 0);
      putText(rec, v.hasText ? v.text : (onNetwork ? openName_ : std::string()));
      return true;
    }
    case kValEventLog: {
      std::string path = newestEventLog();
      // A path cut to the data area would name another file.
      if (path.size() >= mediaCmdDataSize(rec)) path.clear();
      rec->position = 0;
      rec->start = path.empty() ? 0 : 1;
      putText(rec, path);
      return true;
    }
    case kValDevice:
      // One device: the board itself.
      rec->start = 0;
      rec->end = 1;
      rec->position = kept_.values[id].position;
      putText(rec, boardName(board_));
      return true;
    case kValWindowTitle:
      rec->position = 0;
      putText(rec, boardName(board_));
      return true;
    case kValHsTable:
      result = getHs(rec);
      return true;
    default:
      break;
  }
  const Stored& v = kept_.values[id];
  rec->position = v.position;
  rec->start = v.start;
  rec->end = v.end;
  if (v.hasText) putText(rec, v.text);
  return true;
}

bool BoardSettings::set(MEDIACMD* rec, uint32_t id, long& result) {
  if (!handles(id)) return false;
  switch (id) {
    case kValDownMode:
      result = setPictureMode(rec);
      break;
    case kValAudioPresent:
    case kValEventLog:
    case kValWindowTitle:
      result = -1;  // answers of the layer, not settings
      break;
    case kValAudioRouting:
      if (rec->audioMask >= kAudioOutputs) {
        result = -1;
        break;
      }
      kept_.routing[rec->audioMask] = rec->position;
      result = 1;
      break;
    case kValNetworkSource:
      result = setNetworkSource(rec);
      break;
    case kValDevice:
      if (rec->position != 0) {  // the board has one device
        result = -1;
        break;
      }
      kept_.values[id].position = rec->position;
      result = 1;
      break;
    case kValHsTable:
      result = setHs(rec);
      break;
    case kValColourSpace:
      // The scopes read every picture as BT.709 in SMPTE range; "auto" picks it too. A
      // space they cannot read is refused rather than shown as if in effect.
      if (rec->position != 0 && rec->position != kDrawnColourSpace) {
        rec->position = rec->end = kept_.values[id].position;
        result = -1;
        break;
      }
      storeRecord(kept_.values[id], rec);
      kept_.values[id].position = kept_.values[id].end = kDrawnColourSpace;
      rec->position = rec->end = kDrawnColourSpace;
      result = 1;
      break;
    case kValBitCount:
      if (rec->position == 0 || rec->position > kMaxBitDepth) {
        result = -1;
        break;
      }
      storeRecord(kept_.values[id], rec);
      result = 1;
      break;
    default:
      if (choiceOf(id)) {
        result = setChoice(rec, id);
      } else {
        storeRecord(kept_.values[id], rec);
        result = 1;
      }
      break;
  }
  if (result == 1) save();
  return true;
}

long BoardSettings::setChoice(const MEDIACMD* rec, uint32_t id) {
  const Choice& c = *choiceOf(id);
  if (!isChoice(c, rec->position)) return -1;
  kept_.values[id].position = rec->position;
  return 1;
}

// The picture mode belongs to the converter 309 makes active: an up-converter's mode
// reads back through 310, the down-converter's through 311. Without a converter there
// is no mode to set; 0 and 1 (no conversion) are taken and change nothing.
long BoardSettings::setPictureMode(const MEDIACMD* rec) {
  const uint32_t converter = kept_.values[kValConverter].position;
  uint32_t target;
  if (isUpConverter(converter))
    target = kValUpMode;
  else if (converter == 2)
    target = kValDownMode;
  else
    return rec->position <= 1 ? 1 : -1;
  if (!isChoice(*choiceOf(target), rec->position)) return -1;
  kept_.values[target].position = rec->position;
  return 1;
}

// The address (text) and the transport type (position) are kept apart: a record that
// carries one leaves the other alone.
long BoardSettings::setNetworkSource(const MEDIACMD* rec) {
  Stored& v = kept_.values[kValNetworkSource];
  if (carriesText(rec)) {
    v.text = getText(rec);
    v.hasText = true;
  }
  if (rec->position != kNone) v.position = rec->position;
  return 1;
}

long BoardSettings::getHs(MEDIACMD* rec) {
  const int table = hsIndex(rec->position);
  if (table < 0) return -1;
  rec->start = kept_.hsCurveShown;
  putText(rec, kept_.hsFile[table]);
  return 1;
}

long BoardSettings::setHs(MEDIACMD* rec) {
  const int table = hsIndex(rec->position);
  if (table < 0) return -1;
  const uint32_t op = rec->position & 0xFFFF;
  switch (op) {
    case 1:  // set from the current picture
      return 1;
    case 0xFFFF:
      kept_.hsFile[table].clear();
      return 1;
    case 2: {  // load
      const std::string path = getText(rec);
      struct stat st;
      if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
      kept_.hsFile[table] = path;
      return 1;
    }
    case 3:    // save the curve
    case 4: {  // save the calibration
      if ((op == 3 && table != 2) || (op == 4 && table != 0)) return -1;
      // A remote client never chooses where the layer writes.
      if (rec->flags & cmdflagFromQuery) {
        refuse("H/S table save from a network query refused");
        return -1;
      }
      const std::string path = getText(rec);
      if (!endsWith(path, ".hssc")) {
        refuse("H/S table save refused: the name does not end in .hssc");
        return -1;
      }
      FILE* f = fopen(path.c_str(), "w");
      if (!f) return -1;
      const int n =
          fprintf(f, "H/S scope table\ntable=%s\ncurve shown=%u\n", kHsNames[table], kept_.hsCurveShown);
      if (fclose(f) != 0 || n < 0) return -1;
      kept_.hsFile[table] = path;
      return 1;
    }
    case 16:  // show the curve: the flag in start
      if (rec->start > 1) return -1;
      kept_.hsCurveShown = rec->start;
      return 1;
    default:
      return -1;
  }
}

}  // namespace hwb

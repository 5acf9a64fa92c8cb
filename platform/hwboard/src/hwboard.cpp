/*
 * Implements a board driver API on top of two kinds of channel objects, board channels that answer
 * record commands and playback-and-record channels that queue frames. avOpen builds one of them
 * and files it under a token that serves as the handle; later calls turn the token back into a
 * shared reference under g_mutex, work on the channel with that lock released, and then log the
 * result under g_testMutex. The two locks are not nested here, which rules out a lock-order
 * deadlock between them. The hwbTest functions drive the same state from outside: they script
 * answers, make opens fail, step the clock and read back what was logged or played.
 */
#include <string.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "boardsettings.h"
#include "errlog.h"
#include "hwb_internal.h"
#include "hwboard_testing.h"
#include "playchannel.h"
#include "qelutil_signal.h"
#include "syncwait.h"
#include "syncwait_testing.h"

namespace hwb {
namespace {

// Open channels by token. A call looks its channel up and keeps it alive for the
// call's duration, so a close on another thread never frees a channel in use.
std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<Channel>> g_channels;
std::map<uintptr_t, std::shared_ptr<PlayChannel>> g_players;  // playback-and-record channels
// Guarded by g_mutex. hwbTestReset leaves it running, so a handle kept from before a reset does
// not match a channel opened afterwards.
uintptr_t g_nextToken = 1;
uint32_t g_activeBoard = 0;

// Test interface state.
std::mutex g_testMutex;
// Entries carry consecutive seq numbers, and the oldest drop off the front. An entry's index is
// therefore its seq minus the front entry's seq, which the Get functions rely on. The call and
// played logs work the same way.
std::deque<HWB_LOGENTRY> g_log;
uint32_t g_logSeq = 0;
std::deque<HWB_CALL> g_calls;
uint32_t g_callSeq = 0;
using ScriptKey = std::pair<uint32_t, uint32_t>;  // command, value id
std::map<ScriptKey, HWB_SCRIPT> g_scripts;
// One-shot answers, used up in the order they were added and before the lasting answer for the
// same key in g_scripts.
std::map<ScriptKey, std::deque<HWB_SCRIPT>> g_scriptsOnce;

// A script with command 0 is filed under ctGetValue, so a test that only cares about reading a
// value can leave the command unset.
ScriptKey keyOf(const HWB_SCRIPT& s, uint32_t id) {
  return {s.command ? s.command : ctGetValue, id};
}
// Number of coming avOpen calls that still have to fail; each failed one takes it down by one.
uint32_t g_failOpens = 0;
std::set<std::string> g_servedNames;
// Atomic because countScopePass raises it without taking g_testMutex.
std::atomic<uint32_t> g_scopePasses{0};
std::deque<HWB_PLAYED> g_played;
uint32_t g_playedSeq = 0;
// A player that feeds while the channel holds 58 frames may then hand on its whole
// read-ahead (the preview engine: 8 more) at once; a refused frame is lost.
constexpr uint32_t kPlayQueueFrames = 80;
uint32_t g_playCapacity = 0;  // 0: kPlayQueueFrames

// Limit for each of the record, call and played logs. After 5000 entries the log holds seq 904 to
// 4999, while its counter reads 5000.
constexpr size_t kLogKeep = 4096;
// 256 MiB; avSetMode refuses a record that claims to be larger.
constexpr uint32_t kMaxRecordSize = 256u << 20;

// Returns a shared reference, so the channel stays alive after g_mutex is released even if avClose
// removes it from the map meanwhile. An unknown or null handle gives null.
std::shared_ptr<Channel> lookup(HWBHANDLE h) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = g_channels.find(reinterpret_cast<uintptr_t>(h));
  return it == g_channels.end() ? nullptr : it->second;
}

std::shared_ptr<PlayChannel> lookupPlayer(HWBHANDLE h) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = g_players.find(reinterpret_cast<uintptr_t>(h));
  return it == g_players.end() ? nullptr : it->second;
}

// Call with g_mutex held, since the counter has no lock of its own. The first token is 0x48570000
// + 1 * 0x10 = 0x48570010, so a token is not null. Both maps draw from this one counter, which
// keeps a handle from naming a channel in each.
uintptr_t newToken() {
  return 0x48570000u + (g_nextToken++) * 0x10u;
}

// The program's own opens: the local test board or a named back-end.
bool isBoardOpen(uint32_t flags) {
  // The low byte is masked off because it selects the configured format instead of the kind of
  // open. The comparison is exact: any further bit above that byte turns the open into one for a
  // playback channel.
  const uint32_t kind = flags & ~0xFFu;
  return kind == AVOPEN_LOCAL || kind == (AVOPEN_LOCAL | AVOPEN_NAMED);
}

// Takes g_testMutex, which is not recursive, so callers must have released it first. The entry is
// zeroed before the name is copied with one byte to spare, which keeps a cut-off name terminated.
void logCall(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, const char* name, long result) {
  std::lock_guard<std::mutex> g(g_testMutex);
  HWB_CALL call;
  memset(&call, 0, sizeof(call));
  call.seq = g_callSeq++;
  call.kind = kind;
  call.a = a;
  call.b = b;
  call.c = c;
  if (name) strncpy(call.name, name, sizeof(call.name) - 1);
  call.result = result;
  g_calls.push_back(call);
  if (g_calls.size() > kLogKeep) g_calls.pop_front();
}

// Copies the header and the first data bytes of a record, within its size.
void snapshot(MEDIACMD& to, const MEDIACMD* from) {
  // Zeroing first means that data bytes beyond a short record read as 0 in the log instead of
  // leftovers.
  memset(&to, 0, sizeof(to));
  // Without the right magic the size field is not believed and just the header is copied. A size
  // below the header is raised to it, so the caller must provide at least a whole header of
  // readable memory. A record with 10 data bytes gives header + 10, as long as HWB_LOG_DATA is at
  // least 10.
  const uint32_t size = from->magic == MEDIACMD_MAGIC ? mediaCmdSize(from) : MEDIACMD_HEADER_SIZE;
  size_t n = MEDIACMD_HEADER_SIZE + HWB_LOG_DATA;
  if (size < n) n = size < MEDIACMD_HEADER_SIZE ? MEDIACMD_HEADER_SIZE : size;
  memcpy(&to, from, n);
}

// With one-shot answers A and B and a lasting answer C on the same key, successive calls yield A,
// B, C, C and so on. Returns false, leaving out untouched, when nothing is scripted.
bool scriptFor(uint32_t command, uint32_t id, HWB_SCRIPT& out) {
  std::lock_guard<std::mutex> g(g_testMutex);
  const ScriptKey key{command, id};
  auto q = g_scriptsOnce.find(key);
  // A used-up queue stays in the map, so finding the key is not enough and the queue must be
  // checked for being empty.
  if (q != g_scriptsOnce.end() && !q->second.empty()) {
    out = q->second.front();
    q->second.pop_front();
    return true;
  }
  auto it = g_scripts.find(key);
  if (it == g_scripts.end()) return false;
  out = it->second;
  return true;
}

// Overwrites just the fields flagged in the script; the others go back to the caller as they were
// sent. Data is applied after text, so with both flags set the raw bytes replace the start of the
// text.
long applyScript(MEDIACMD* rec, const HWB_SCRIPT& s) {
  if (s.fields & HWB_F_POSITION) rec->position = s.position;
  if (s.fields & HWB_F_START) rec->start = s.start;
  if (s.fields & HWB_F_END) rec->end = s.end;
  if (s.fields & HWB_F_SPEED) rec->speed = s.speed;
  if (s.fields & HWB_F_VIDEO) rec->videoMask = s.videoMask;
  if (s.fields & HWB_F_AUDIO) rec->audioMask = s.audioMask;
  if (s.fields & HWB_F_INFO) rec->infoMask = s.infoMask;
  if (s.fields & HWB_F_TEXT) putText(rec, std::string(s.text, strnlen(s.text, sizeof(s.text))));
  if (s.fields & HWB_F_DATA) {
    // Raw bytes, as a layer that forgets the terminator would answer.
    size_t n = std::min<size_t>(s.dataLength, sizeof(s.data));
    // Clamped twice, to what the script can hold and to the room in the caller's record. With
    // dataLength 100 and a record that has 16 data bytes, 16 are copied and the rest is dropped.
    n = std::min<size_t>(n, mediaCmdDataSize(rec));
    memcpy(reinterpret_cast<uint8_t*>(rec) + MEDIACMD_HEADER_SIZE, s.data, n);
  }
  return s.result;
}

}  // namespace

void countScopePass() {
  ++g_scopePasses;
}

// Adds one played frame to the log with the time passed in by the caller. It takes g_testMutex, so
// it must not be called with that lock held.
void notePlayed(bool video, uint32_t bit, const PlayedFrame& frame, uint32_t nowMs) {
  std::lock_guard<std::mutex> g(g_testMutex);
  HWB_PLAYED p;
  memset(&p, 0, sizeof p);
  p.seq = g_playedSeq++;
  p.video = video ? 1 : 0;
  p.bit = bit;
  p.number = frame.number;
  p.count = frame.count;
  p.speed = frame.speed;
  p.time = frame.time;
  p.doneMs = nowMs;
  memcpy(p.head, frame.head, sizeof p.head);
  g_played.push_back(p);
  if (g_played.size() > kLogKeep) g_played.pop_front();
}

bool testServesName(const std::string& name) {
  std::lock_guard<std::mutex> g(g_testMutex);
  return g_servedNames.count(name) != 0;
}

}  // namespace hwb

using namespace hwb;

int avSetActiveBoard(uint32_t board) {
  {
    // The inner scope ends before logCall so that g_mutex is not held while g_testMutex is taken.
    // The new board matters to later opens, which read it in avOpen.
    std::lock_guard<std::mutex> g(g_mutex);
    g_activeBoard = board;
  }
  logCall(HWB_CALL_SETBOARD, board, 0, 0, nullptr, 0);
  return 0;
}

uint32_t avGetActiveBoard(void) {
  std::lock_guard<std::mutex> g(g_mutex);
  return g_activeBoard;
}

namespace hwb {
namespace {

// Row order is the order avGetAllBoards reports, and the first row doubles as the fallback name in
// boardName. The table must not outgrow the arrays in AVBOARDLIST.
const struct {
  uint32_t type;
  const char* name;
} kBoards[] = {
    {AVBOARD_AUTO, "Test Pattern"},
    {AVBOARD_VIRTUAL, "Virtual Board"},
    {AVBOARD_HWLINK, "HwBoard Link"},
    {AVBOARD_ADOBE, "Adobe Transmitter"},
    {AVBOARD_OPENIO, "Avid Open I/O"},
    {AVBOARD_OFX, "OpenFX"},
    {AVBOARD_ASSIMILATE, "Assimilate"},
    {AVBOARD_NETWORK, "NDI In"},
};

}  // namespace

// An unlisted type gets the first row's name, "Test Pattern", so the result is never empty.
std::string boardName(uint32_t board) {
  for (const auto& b : kBoards)
    if (b.type == board) return b.name;
  return kBoards[0].name;
}

}  // namespace hwb

int avGetAllBoards(AVBOARDLIST* list) {
  if (!list) return -1;
  // Clearing the list sets count to 0, which then serves as the running index, and leaves the last
  // byte of each name as the terminator that strncpy may not write.
  memset(list, 0, sizeof(*list));
  for (const auto& b : kBoards) {
    list->type[list->count] = b.type;
    strncpy(list->name[list->count], b.name, AVBOARD_NAME - 1);
    ++list->count;
  }
  return static_cast<int>(list->count);
}

// Ends with either a source, a player or neither; neither means failure and a null handle. The
// attempt is logged in each case, with result 1 or 0.
HWBHANDLE avOpen(uint32_t videoChannel, uint32_t audioChannel, uint32_t flags, const char* name, void*, void* r2,
                 void*) {
  const bool board = isBoardOpen(flags);
  // A playback channel's name (its shared state's) comes as the sixth argument.
  const char* given = board ? name : static_cast<const char*>(r2);
  // Reads at most 4096 characters, so a longer name is cut. Null becomes an empty label, but the
  // log still tells them apart because it is passed null when no name was given.
  std::string label = given ? std::string(given, strnlen(given, 4096)) : std::string();
  bool fail = false;
  {
    std::lock_guard<std::mutex> g(g_testMutex);
    // Decided before anything is built, so a forced failure creates no source or player. It counts
    // for board and playback opens alike.
    if (g_failOpens) {
      --g_failOpens;
      fail = true;
    }
  }
  std::unique_ptr<Source> source;
  std::shared_ptr<PlayChannel> player;
  if (!fail && board) {
    if (flags & AVOPEN_NAMED) {
      // A named open with an empty name leaves source null and so fails like an unknown back-end
      // would.
      if (!label.empty()) source = openNamedSource(label);
    } else {
      // A format the board was switched to outlasts the channel; else the configured one.
      uint32_t format = keptFormat(avGetActiveBoard());
      if (format == VIDSIGNAL_UNKNOWN) format = configuredFormat(flags & 0xFFu);
      source = makeTestBoard(format);
    }
  } else if (!fail) {
    uint32_t format = configuredFormat(flags & 0xFFu);
    // Playback channels do not look at the format kept for the active board; an unknown configured
    // format falls back to the default.
    if (format == VIDSIGNAL_UNKNOWN) format = kDefaultFormat;
    uint32_t capacity;
    {
      std::lock_guard<std::mutex> g(g_testMutex);
      // Read once and handed to the constructor, so a later hwbTestSetPlayQueueCapacity affects
      // the next open and not this channel.
      capacity = g_playCapacity ? g_playCapacity : kPlayQueueFrames;
    }
    // Bit 0x40000000 asks for the preview window rather than an output board.
    player = std::make_shared<PlayChannel>(videoChannel, audioChannel, format, capacity, label,
                                           (flags & 0x40000000u) ? "HwBoard:VGADriver2" : "Playback");
  }
  HWBHANDLE handle = nullptr;
  if (source) {
    // Built before g_mutex is taken: avGetActiveBoard locks that same mutex and would deadlock if
    // called below the lock. It also keeps construction from holding up lookups on other threads.
    auto ch =
        std::make_shared<Channel>(std::move(source), videoChannel, audioChannel, avGetActiveBoard(), label);
    std::lock_guard<std::mutex> g(g_mutex);
    uintptr_t token = newToken();
    g_channels[token] = ch;
    handle = reinterpret_cast<HWBHANDLE>(token);
  } else if (player) {
    std::lock_guard<std::mutex> g(g_mutex);
    uintptr_t token = newToken();
    g_players[token] = player;
    handle = reinterpret_cast<HWBHANDLE>(token);
  } else {
    // The label goes in as an argument to %s, so a percent sign in a name is printed and not taken
    // as a format.
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r",
              ("open failed: " + (label.empty() ? "local" : label)).c_str());
  }
  logCall(HWB_CALL_OPEN, videoChannel, audioChannel, flags, given ? label.c_str() : nullptr, handle ? 1 : 0);
  return handle;
}

// Clears the caller's handle even when the token is unknown, so closing twice through the same
// variable gives 0 and then -1. A null pointer returns -1 without a log entry; a null handle is
// logged with -1.
int avClose(HWBHANDLE* handle) {
  if (!handle) return -1;
  HWBHANDLE h = *handle;
  int result = -1;
  std::shared_ptr<Channel> closing;  // released after the registry lock: it joins its worker
  std::shared_ptr<PlayChannel> closingPlayer;
  if (h) {
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = g_channels.find(reinterpret_cast<uintptr_t>(h));
    if (it != g_channels.end()) {
      closing = std::move(it->second);
      g_channels.erase(it);
      result = 0;
    }
    auto p = g_players.find(reinterpret_cast<uintptr_t>(h));
    if (p != g_players.end()) {
      closingPlayer = std::move(p->second);
      g_players.erase(p);
      result = 0;
    }
    *handle = nullptr;
  }
  // Drops the registry's reference. If another thread is still inside a call on this channel, the
  // object lives until that call lets go, and its destructor runs there.
  closing.reset();
  closingPlayer.reset();
  logCall(HWB_CALL_CLOSE, 0, 0, 0, nullptr, result);
  return result;
}

// Each output pointer may be null. On failure the outputs are left as they were.
int avChannels(HWBHANDLE* handle, uint32_t* video, uint32_t* audio, uint32_t* info) {
  auto ch = handle ? lookup(*handle) : nullptr;
  auto player = handle && !ch ? lookupPlayer(*handle) : nullptr;
  int r = -1;
  if (ch || player) {
    if (video) *video = ch ? ch->videoChannel : player->videoChannel;
    if (audio) *audio = ch ? ch->audioChannel : player->audioChannel;
    if (info) *info = 0;
    r = 0;
  }
  logCall(HWB_CALL_CHANNELS, 0, 0, 0, nullptr, r);
  return r;
}

namespace {

// The channel of a description call whose kind fits its record: 1 the video side, 0
// (and 2) the audio side. Either kind of channel answers through the same calls.
struct InfoTarget {
  // At most one of the two pointers is set. With neither, get and keep return -1, which is how a
  // bad handle or a mismatched kind reaches the caller.
  std::shared_ptr<Channel> board;
  std::shared_ptr<PlayChannel> player;
  explicit operator bool() const { return board || player; }
  int get(QELVIDEO* info) { return board ? board->videoInfo(info) : player ? player->videoInfo(info) : -1; }
  int get(QELAUDIO* info) { return board ? board->audioInfo(info) : player ? player->audioInfo(info) : -1; }
  int get(QELTCINFO* info) { return board ? board->tcInfo(info) : player ? player->tcInfo(info) : -1; }
  template <typename Info>
  int keep(const Info& info) {
    if (board) board->keepInfo(info);
    if (player) player->keepInfo(info);
    return board || player ? 0 : -1;
  }
};

// The record a description call's kind needs: 1 video, 2 time code (or audio), 0 audio.
enum class InfoRecord { Video, Audio, Tc };

// Tries the board channels first, then the playback ones. A null handle, a null info or a kind
// that does not fit the record gives an empty target.
InfoTarget infoChannel(HWBHANDLE* handle, uint32_t kind, InfoRecord record, const void* info) {
  InfoTarget t;
  // Kind 2 fits both the time code and the audio record, so the overload the caller picked decides
  // which is read. The audio test is merely "not 1", so kinds above 2 pass it as well.
  const bool fits = record == InfoRecord::Video ? kind == 1 : record == InfoRecord::Tc ? kind == 2 : kind != 1;
  if (!handle || !info || !fits) return t;
  t.board = lookup(*handle);
  if (!t.board) t.player = lookupPlayer(*handle);
  return t;
}

int logged(uint32_t call, uint32_t channel, uint32_t kind, int result) {
  logCall(call, channel, kind, 0, nullptr, result);
  return result;
}

}  // namespace

// A null info is not dereferenced: infoChannel returns an empty target for it, whose get answers
// -1 without calling a channel. The other overloads rest on the same rule.
int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELVIDEO* info) {
  return logged(HWB_CALL_GETINFO, channel, kind, infoChannel(handle, kind, InfoRecord::Video, info).get(info));
}

int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELAUDIO* info) {
  return logged(HWB_CALL_GETINFO, channel, kind, infoChannel(handle, kind, InfoRecord::Audio, info).get(info));
}

int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELTCINFO* info) {
  return logged(HWB_CALL_GETINFO, channel, kind, infoChannel(handle, kind, InfoRecord::Tc, info).get(info));
}

int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELVIDEO* info) {
  auto t = infoChannel(handle, kind, InfoRecord::Video, info);
  // The target must be tested before *info is evaluated, because an empty target may mean that
  // info is null.
  return logged(HWB_CALL_SETINFO, channel, kind, t ? t.keep(*info) : -1);
}

int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELAUDIO* info) {
  auto t = infoChannel(handle, kind, InfoRecord::Audio, info);
  return logged(HWB_CALL_SETINFO, channel, kind, t ? t.keep(*info) : -1);
}

int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELTCINFO* info) {
  auto t = infoChannel(handle, kind, InfoRecord::Tc, info);
  return logged(HWB_CALL_SETINFO, channel, kind, t ? t.keep(*info) : -1);
}

// The record is both request and answer: it is changed in place by a script or by the channel.
// Calls with a bad handle, magic or size are logged too, with result -1; a null record is not.
long avSetMode(HWBHANDLE* handle, MEDIACMD* record) {
  if (!record) return -1;
  HWB_LOGENTRY entry;
  memset(&entry, 0, sizeof(entry));
  // The full claimed size is noted separately because the snapshot keeps just the first data
  // bytes. The snapshot has to be taken now, before the answer overwrites the request.
  entry.sentSize = record->size;
  snapshot(entry.sent, record);
  long result = -1;
  auto ch = handle ? lookup(*handle) : nullptr;
  auto player = handle && !ch ? lookupPlayer(*handle) : nullptr;
  const uint32_t size = mediaCmdSize(record);
  // Checked before either path runs, so scripts and channels are handed just records with the
  // right magic and a size from the bare header up to kMaxRecordSize.
  if ((ch || player) && record->magic == MEDIACMD_MAGIC && size >= MEDIACMD_HEADER_SIZE && size <= kMaxRecordSize) {
    HWB_SCRIPT script;
    // The range test depends on the enum values from ctGetValue to ctValueSupported staying
    // together. A scripted answer replaces the channel's own: execute is not called, so the
    // command does not reach the channel.
    const bool scriptable =
        record->command == ctGetState || (record->command >= ctGetValue && record->command <= ctValueSupported);
    if (scriptable && scriptFor(record->command, record->cmdalt, script))
      result = applyScript(record, script);
    else
      result = ch ? ch->execute(record) : player->execute(record);
  }
  entry.result = result;
  snapshot(entry.reply, record);
  {
    std::lock_guard<std::mutex> g(g_testMutex);
    // Numbered under the same lock as the push. Done separately, two threads could store entries
    // out of order and break the index arithmetic in hwbTestLogGet.
    entry.seq = g_logSeq++;
    g_log.push_back(entry);
    if (g_log.size() > kLogKeep) g_log.pop_front();
  }
  return result;
}

// The kind is passed on for playback channels; a board channel is asked without it. The result is
// -1 when the handle matches neither.
long avFrame(HWBHANDLE handle, uint32_t channel, uint32_t kind, FRAME_INFO* info, void*) {
  auto ch = lookup(handle);
  auto player = ch ? nullptr : lookupPlayer(handle);
  long r = ch ? ch->frameInfo(info) : player ? player->frame(kind, info) : -1;
  // Gives the caller a zeroed record instead of whatever was in its buffer when no channel could
  // fill it.
  if (!ch && !player && info) memset(info, 0, sizeof(*info));
  logCall(HWB_CALL_FRAME, channel, kind, 0, nullptr, r);
  return r;
}

long avStatus(HWBHANDLE handle, uint32_t channel, uint32_t kind) {
  auto ch = lookup(handle);
  auto player = ch ? nullptr : lookupPlayer(handle);
  long r = ch ? ch->status() : player ? player->status() : -1;
  logCall(HWB_CALL_STATUS, channel, kind, 0, nullptr, r);
  return r;
}

// ---- Playback-and-record channels.

namespace {

// A board channel's handle also gives null here, so the playback calls below treat it as an
// unknown handle.
std::shared_ptr<PlayChannel> playerOf(HWBHANDLE* handle) {
  return handle ? lookupPlayer(*handle) : nullptr;
}

// Callers pass the channel call as the result argument, so it has finished before the entry is
// written. The caller gets the result in its own type, while the log holds it as a long.
template <typename R>
R loggedCall(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, R result, const char* name = nullptr) {
  logCall(kind, a, b, c, name, static_cast<long>(result));
  return result;
}

}  // namespace

// Without a channel, *frame is set to null so the caller is not left with a stale pointer. The log
// keeps the low 32 bits of bytes.
int avGetPlayFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame, uint64_t bytes) {
  auto p = playerOf(handle);
  int r = -1;
  if (p) {
    r = p->getPlayFrame(bytes, frame);
  } else if (frame) {
    *frame = nullptr;
  }
  return loggedCall(HWB_CALL_GETPLAYFRAME, mask, kind, static_cast<uint32_t>(bytes), r);
}

int avPutPlayFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame, int32_t speed) {
  auto p = playerOf(handle);
  // The signed speed is logged as unsigned, so -1 appears as 0xFFFFFFFF and must be cast back to
  // int32_t when read.
  return loggedCall(HWB_CALL_PUTPLAYFRAME, mask, kind, static_cast<uint32_t>(speed),
                    p ? p->putPlayFrame(mask, kind, frame, speed) : -1);
}

int avFreeFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_FREEFRAME, mask, kind, 0, p ? p->freeFrame(frame) : -1);
}

int avBufsInPlayQ(HWBHANDLE* handle, uint32_t mask, uint32_t kind) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_BUFSINPLAYQ, mask, kind, 0, p ? p->bufsInPlayQ(mask, kind) : -1);
}

int avFlushPlayQ(HWBHANDLE* handle, uint32_t mask, uint32_t kind) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_FLUSHPLAYQ, mask, kind, 0, p ? p->flushPlayQ(mask, kind) : -1);
}

int avBufsInRecQ(HWBHANDLE* handle, uint32_t mask, uint32_t flags) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_BUFSINRECQ, mask, flags, 0, p ? p->bufsInRecQ(mask, flags) : -1);
}

int avGetRecFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_GETRECFRAME, mask, kind, 0, p ? p->getRecFrame(mask, kind, frame) : -1);
}

int avPutRecFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_PUTRECFRAME, mask, kind, 0, p ? p->putRecFrame(mask, kind, frame) : -1);
}

int64_t avGetMemAvail(HWBHANDLE* handle, uint32_t channel, uint32_t video) {
  auto p = playerOf(handle);
  // The figure comes from the frame memory as a whole, not from this channel; the handle decides
  // only whether it is given. The explicit int64_t fixes the result type whatever DFrameMem
  // returns.
  return loggedCall<int64_t>(HWB_CALL_GETMEMAVAIL, channel, video, 0, p ? DFrameMem(DFRAME_FREE_MEMORY) : -1);
}

int avSetSpeed(HWBHANDLE handle, int32_t speed, uint32_t position) {
  auto p = lookupPlayer(handle);
  return loggedCall(HWB_CALL_SETSPEED, static_cast<uint32_t>(speed), position, 0,
                    p ? p->setSpeed(speed, position) : -1);
}

int avGetAVCodecInfo(HWBHANDLE* handle, uint32_t mask, uint32_t kind, QELVIDEO* info) {
  auto p = playerOf(handle);
  // No channel gives 0 here and in avSetAVCodecInfo, not the -1 of the neighbouring calls, so
  // testing for a negative result does not detect a bad handle.
  return loggedCall(HWB_CALL_GETCODECINFO, mask, kind, 0, p ? p->codecInfo(info) : 0);
}

int avSetAVCodecInfo(HWBHANDLE* handle, uint32_t mask, uint32_t kind, const QELVIDEO* info) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_SETCODECINFO, mask, kind, 0, p && info ? p->setCodecInfo(*info) : 0);
}

int avNeedCodecInfoSet(HWBHANDLE* handle, uint32_t mask, uint32_t kind) {
  auto p = playerOf(handle);
  return loggedCall(HWB_CALL_NEEDCODECINFO, mask, kind, 0, p ? p->needCodecInfo() : -1);
}

int avSetXMLFile(HWBHANDLE handle, const char* file, const char* clipSpace, const char* tcSpace,
                 const char* recordFolder, uint32_t mode, uint32_t, uint32_t* selector) {
  auto p = lookupPlayer(handle);
  // Turns a null path into an empty string and stops reading at 4096 characters.
  auto text = [](const char* t) { return t ? std::string(t, strnlen(t, 4096)) : std::string(); };
  const int r = p ? p->setXmlFile(text(file), text(clipSpace), text(tcSpace), text(recordFolder), mode, selector) : -1;
  // The temporary string behind c_str() lives until the end of this whole statement, so the
  // pointer is still valid while logCall copies the name.
  return loggedCall(HWB_CALL_SETXMLFILE, mode, 0, 0, r, file ? text(file).c_str() : nullptr);
}

// ---- Test interface.

void hwbTestReset(void) {
  // The maps are swapped out under the lock and emptied after it is released, so channel
  // destructors run without g_mutex held, as in avClose.
  std::map<uintptr_t, std::shared_ptr<Channel>> closing;
  std::map<uintptr_t, std::shared_ptr<PlayChannel>> closingPlayers;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    closing.swap(g_channels);
    closingPlayers.swap(g_players);
    g_activeBoard = 0;
  }
  closing.clear();
  closingPlayers.clear();
  forgetBoards();
  // Test state is cleared after the channels are gone, so whatever they recorded while shutting
  // down is wiped too.
  std::lock_guard<std::mutex> g(g_testMutex);
  g_log.clear();
  g_logSeq = 0;
  g_calls.clear();
  g_callSeq = 0;
  g_scripts.clear();
  g_scriptsOnce.clear();
  g_failOpens = 0;
  g_servedNames.clear();
  g_played.clear();
  g_playedSeq = 0;
  g_playCapacity = 0;
  vsyncTestSetClock(0, 0);
  g_scopePasses = 0;
}

uint32_t hwbTestScopePasses(void) {
  return g_scopePasses.load();
}

uint32_t hwbTestSkippedFrames(HWBHANDLE handle) {
  auto ch = lookup(handle);
  if (!ch) return 0;
  // ch is declared before the guard and so is destroyed after it: the channel's mutex is unlocked
  // before the channel itself can go away.
  std::lock_guard<std::mutex> g(ch->mutex);
  return ch->statusCounters().skipped;
}

// Null clears the whole set; adding a name twice has no further effect.
void hwbTestServeName(const char* name) {
  std::lock_guard<std::mutex> g(g_testMutex);
  if (name)
    g_servedNames.insert(name);
  else
    g_servedNames.clear();
}

// Counts records since the last clear, including those already dropped from the front, so the
// newest entry is this value minus one.
uint32_t hwbTestLogCount(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  return g_logSeq;
}

int hwbTestLogGet(uint32_t seq, HWB_LOGENTRY* entry) {
  std::lock_guard<std::mutex> g(g_testMutex);
  // If the log holds seq 904 to 4999, then 904 maps to index 0 and 903 gives -1. The empty test
  // must come first, because front() on an empty deque is undefined.
  if (!entry || g_log.empty() || seq < g_log.front().seq || seq > g_log.back().seq) return -1;
  *entry = g_log[seq - g_log.front().seq];
  return 0;
}

// Searches from the newest entry and matches the request, so an answer that altered the record
// does not hide it. A null entry just asks whether such a command was logged.
int hwbTestLogFindLast(uint32_t command, uint32_t valueId, HWB_LOGENTRY* entry) {
  std::lock_guard<std::mutex> g(g_testMutex);
  for (auto it = g_log.rbegin(); it != g_log.rend(); ++it)
    if (it->sent.command == command && it->sent.cmdalt == valueId) {
      if (entry) *entry = *it;
      return 0;
    }
  return -1;
}

void hwbTestLogClear(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  g_log.clear();
  // Numbering restarts at 0, so sequence numbers a test remembered from before the clear no longer
  // fit.
  g_logSeq = 0;
}

uint32_t hwbTestCallCount(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  return g_callSeq;
}

int hwbTestCallGet(uint32_t seq, HWB_CALL* call) {
  std::lock_guard<std::mutex> g(g_testMutex);
  if (!call || g_calls.empty() || seq < g_calls.front().seq || seq > g_calls.back().seq) return -1;
  *call = g_calls[seq - g_calls.front().seq];
  return 0;
}

void hwbTestCallClear(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  g_calls.clear();
  g_callSeq = 0;
}

// Replaces an earlier lasting answer for the same command and id, and stays in force until it is
// cleared.
void hwbTestScript(uint32_t valueId, const HWB_SCRIPT* answer) {
  if (!answer) return;
  std::lock_guard<std::mutex> g(g_testMutex);
  g_scripts[keyOf(*answer, valueId)] = *answer;
}

void hwbTestScriptOnce(uint32_t valueId, const HWB_SCRIPT* answer) {
  if (!answer) return;
  std::lock_guard<std::mutex> g(g_testMutex);
  g_scriptsOnce[keyOf(*answer, valueId)].push_back(*answer);
}

void hwbTestScriptClear(uint32_t valueId) {
  std::lock_guard<std::mutex> g(g_testMutex);
  // Scripts are keyed by command as well as id, so an id has to be erased under each of these
  // commands, both lasting and one-shot.
  for (uint32_t c : {uint32_t(ctGetState), uint32_t(ctGetValue), uint32_t(ctSetValue), uint32_t(ctValueSupported)}) {
    g_scripts.erase({c, valueId});
    g_scriptsOnce.erase({c, valueId});
  }
}

void hwbTestScriptClearAll(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  g_scripts.clear();
  g_scriptsOnce.clear();
}

// Sets the count instead of adding to it: 2 makes the next two opens fail and lets the third
// through, and 0 cancels what is left.
void hwbTestFailOpens(uint32_t count) {
  std::lock_guard<std::mutex> g(g_testMutex);
  g_failOpens = count;
}

// One clock: the timing layer's, so frames the board plays and a channel's waits move
// together.
void hwbTestUseSteppedClock(uint32_t startMs) {
  vsyncTestSetClock(1, startMs);
}

void hwbTestAdvanceMs(uint32_t ms) {
  // The clock must move before catchUp, which otherwise would find no new periods to play.
  vsyncTestStepClock(ms);
  // Playback channels play the periods passed before the test looks.
  std::vector<std::shared_ptr<PlayChannel>> players;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    // Copies the references so that catchUp runs without g_mutex and a channel closed meanwhile on
    // another thread stays valid.
    for (auto& [token, p] : g_players) players.push_back(p);
  }
  for (auto& p : players) p->catchUp();
}

void hwbTestUseRealClock(void) {
  vsyncTestSetClock(0, 0);
}

uint32_t hwbTestNowMs(void) {
  return vsyncGetCurMs();
}

// Answers for board channels; a playback or unknown handle gives -1.
long hwbTestValue(HWBHANDLE handle, uint32_t valueId) {
  auto ch = lookup(handle);
  return ch ? ch->storedValue(valueId) : -1;
}

uint32_t hwbTestPlayedCount(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  return g_playedSeq;
}

// Returns -1 for a null target or a seq that was dropped, cleared or not reached yet.
int hwbTestPlayedGet(uint32_t seq, HWB_PLAYED* played) {
  std::lock_guard<std::mutex> g(g_testMutex);
  if (!played || g_played.empty() || seq < g_played.front().seq || seq > g_played.back().seq) return -1;
  *played = g_played[seq - g_played.front().seq];
  return 0;
}

void hwbTestPlayedClear(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  g_played.clear();
  g_playedSeq = 0;
}

// Reaches playback channels only; a board channel's handle gives -1.
int hwbTestInjectStatus(HWBHANDLE handle, long status) {
  auto p = lookupPlayer(handle);
  if (!p) return -1;
  p->injectStatus(status);
  return 0;
}

int hwbTestHardwarePause(HWBHANDLE handle, int paused) {
  auto p = lookupPlayer(handle);
  if (!p) return -1;
  p->hardwarePause(paused != 0);
  return 0;
}

// 0 brings back the default of 80 frames. Channels already open keep the capacity they were built
// with.
void hwbTestSetPlayQueueCapacity(uint32_t frames) {
  std::lock_guard<std::mutex> g(g_testMutex);
  g_playCapacity = frames;
}

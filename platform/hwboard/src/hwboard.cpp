#include <string.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "boardsettings.h"
#include "errlog.h"
#include "hwb_internal.h"
#include "hwboard_testing.h"
#include "qelutil_signal.h"
#include "syncwait.h"
#include "syncwait_testing.h"

namespace hwb {
namespace {

// Open channels by token. A call looks its channel up and keeps it alive for the
// call's duration, so a close on another thread never frees a channel in use.
std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<Channel>> g_channels;
uintptr_t g_nextToken = 1;
uint32_t g_activeBoard = 0;

// Test interface state.
std::mutex g_testMutex;
std::deque<HWB_LOGENTRY> g_log;
uint32_t g_logSeq = 0;
std::deque<HWB_CALL> g_calls;
uint32_t g_callSeq = 0;
using ScriptKey = std::pair<uint32_t, uint32_t>;  // command, value id
std::map<ScriptKey, HWB_SCRIPT> g_scripts;
std::map<ScriptKey, std::deque<HWB_SCRIPT>> g_scriptsOnce;

ScriptKey keyOf(const HWB_SCRIPT& s, uint32_t id) {
  return {s.command ? s.command : ctGetValue, id};
}
uint32_t g_failOpens = 0;
std::set<std::string> g_servedNames;
std::atomic<uint32_t> g_scopePasses{0};

constexpr size_t kLogKeep = 4096;
constexpr uint32_t kMaxRecordSize = 256u << 20;

std::shared_ptr<Channel> lookup(HWBHANDLE h) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = g_channels.find(reinterpret_cast<uintptr_t>(h));
  return it == g_channels.end() ? nullptr : it->second;
}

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
  memset(&to, 0, sizeof(to));
  const uint32_t size = from->magic == MEDIACMD_MAGIC ? mediaCmdSize(from) : MEDIACMD_HEADER_SIZE;
  size_t n = MEDIACMD_HEADER_SIZE + HWB_LOG_DATA;
  if (size < n) n = size < MEDIACMD_HEADER_SIZE ? MEDIACMD_HEADER_SIZE : size;
  memcpy(&to, from, n);
}

bool scriptFor(uint32_t command, uint32_t id, HWB_SCRIPT& out) {
  std::lock_guard<std::mutex> g(g_testMutex);
  const ScriptKey key{command, id};
  auto q = g_scriptsOnce.find(key);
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
    n = std::min<size_t>(n, mediaCmdDataSize(rec));
    memcpy(reinterpret_cast<uint8_t*>(rec) + MEDIACMD_HEADER_SIZE, s.data, n);
  }
  return s.result;
}

}  // namespace

void countScopePass() {
  ++g_scopePasses;
}

bool testServesName(const std::string& name) {
  std::lock_guard<std::mutex> g(g_testMutex);
  return g_servedNames.count(name) != 0;
}

}  // namespace hwb

using namespace hwb;

int avSetActiveBoard(uint32_t board) {
  {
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

std::string boardName(uint32_t board) {
  for (const auto& b : kBoards)
    if (b.type == board) return b.name;
  return kBoards[0].name;
}

}  // namespace hwb

int avGetAllBoards(AVBOARDLIST* list) {
  if (!list) return -1;
  memset(list, 0, sizeof(*list));
  for (const auto& b : kBoards) {
    list->type[list->count] = b.type;
    strncpy(list->name[list->count], b.name, AVBOARD_NAME - 1);
    ++list->count;
  }
  return static_cast<int>(list->count);
}

HWBHANDLE avOpen(uint32_t videoChannel, uint32_t audioChannel, uint32_t flags, const char* name, void*, void*,
                 void*) {
  std::string label = name ? std::string(name, strnlen(name, 4096)) : std::string();
  bool fail = false;
  {
    std::lock_guard<std::mutex> g(g_testMutex);
    if (g_failOpens) {
      --g_failOpens;
      fail = true;
    }
  }
  std::unique_ptr<Source> source;
  if (!fail) {
    if ((flags & AVOPEN_NAMED) && (flags & AVOPEN_LOCAL) == AVOPEN_LOCAL) {
      if (!label.empty()) source = openNamedSource(label);
    } else if ((flags & AVOPEN_LOCAL) == AVOPEN_LOCAL) {
      // A format the board was switched to outlasts the channel; else the configured one.
      uint32_t format = keptFormat(avGetActiveBoard());
      if (format == VIDSIGNAL_UNKNOWN) format = configuredFormat(flags & 0xFFu);
      source = makeTestBoard(format);
    }
  }
  HWBHANDLE handle = nullptr;
  if (source) {
    auto ch =
        std::make_shared<Channel>(std::move(source), videoChannel, audioChannel, avGetActiveBoard(), label);
    std::lock_guard<std::mutex> g(g_mutex);
    uintptr_t token = 0x48570000u + (g_nextToken++) * 0x10u;
    g_channels[token] = ch;
    handle = reinterpret_cast<HWBHANDLE>(token);
  } else {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r",
              ("open failed: " + (label.empty() ? "local" : label)).c_str());
  }
  logCall(HWB_CALL_OPEN, videoChannel, audioChannel, flags, name ? label.c_str() : nullptr, handle ? 1 : 0);
  return handle;
}

int avClose(HWBHANDLE* handle) {
  if (!handle) return -1;
  HWBHANDLE h = *handle;
  int result = -1;
  std::shared_ptr<Channel> closing;  // released after the registry lock: it joins its worker
  if (h) {
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = g_channels.find(reinterpret_cast<uintptr_t>(h));
    if (it != g_channels.end()) {
      closing = std::move(it->second);
      g_channels.erase(it);
      result = 0;
    }
    *handle = nullptr;
  }
  closing.reset();
  logCall(HWB_CALL_CLOSE, 0, 0, 0, nullptr, result);
  return result;
}

int avChannels(HWBHANDLE* handle, uint32_t* video, uint32_t* audio, uint32_t* info) {
  auto ch = handle ? lookup(*handle) : nullptr;
  int r = -1;
  if (ch) {
    if (video) *video = ch->videoChannel;
    if (audio) *audio = ch->audioChannel;
    if (info) *info = 0;
    r = 0;
  }
  logCall(HWB_CALL_CHANNELS, 0, 0, 0, nullptr, r);
  return r;
}

namespace {

// The channel of a description call whose kind fits its record: 1 the video side, 0
// (and 2) the audio side.
std::shared_ptr<Channel> infoChannel(HWBHANDLE* handle, uint32_t kind, bool video, const void* info) {
  if (!handle || !info || (kind == 1) != video) return nullptr;
  return lookup(*handle);
}

int logged(uint32_t call, uint32_t channel, uint32_t kind, int result) {
  logCall(call, channel, kind, 0, nullptr, result);
  return result;
}

}  // namespace

int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELVIDEO* info) {
  auto ch = infoChannel(handle, kind, true, info);
  return logged(HWB_CALL_GETINFO, channel, kind, ch ? ch->videoInfo(info) : -1);
}

int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELAUDIO* info) {
  auto ch = infoChannel(handle, kind, false, info);
  return logged(HWB_CALL_GETINFO, channel, kind, ch ? ch->audioInfo(info) : -1);
}

int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELVIDEO* info) {
  auto ch = infoChannel(handle, kind, true, info);
  if (ch) ch->keepInfo(*info);
  return logged(HWB_CALL_SETINFO, channel, kind, ch ? 0 : -1);
}

int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELAUDIO* info) {
  auto ch = infoChannel(handle, kind, false, info);
  if (ch) ch->keepInfo(*info);
  return logged(HWB_CALL_SETINFO, channel, kind, ch ? 0 : -1);
}

long avSetMode(HWBHANDLE* handle, MEDIACMD* record) {
  if (!record) return -1;
  HWB_LOGENTRY entry;
  memset(&entry, 0, sizeof(entry));
  entry.sentSize = record->size;
  snapshot(entry.sent, record);
  long result = -1;
  auto ch = handle ? lookup(*handle) : nullptr;
  const uint32_t size = mediaCmdSize(record);
  if (ch && record->magic == MEDIACMD_MAGIC && size >= MEDIACMD_HEADER_SIZE && size <= kMaxRecordSize) {
    HWB_SCRIPT script;
    const bool scriptable =
        record->command == ctGetState || (record->command >= ctGetValue && record->command <= ctValueSupported);
    if (scriptable && scriptFor(record->command, record->cmdalt, script))
      result = applyScript(record, script);
    else
      result = ch->execute(record);
  }
  entry.result = result;
  snapshot(entry.reply, record);
  {
    std::lock_guard<std::mutex> g(g_testMutex);
    entry.seq = g_logSeq++;
    g_log.push_back(entry);
    if (g_log.size() > kLogKeep) g_log.pop_front();
  }
  return result;
}

long avFrame(HWBHANDLE handle, uint32_t channel, uint32_t kind, FRAME_INFO* info, void*) {
  auto ch = lookup(handle);
  long r = ch ? ch->frameInfo(info) : -1;
  if (!ch && info) memset(info, 0, sizeof(*info));
  logCall(HWB_CALL_FRAME, channel, kind, 0, nullptr, r);
  return r;
}

long avStatus(HWBHANDLE handle, uint32_t channel, uint32_t kind) {
  auto ch = lookup(handle);
  long r = ch ? ch->status() : -1;
  logCall(HWB_CALL_STATUS, channel, kind, 0, nullptr, r);
  return r;
}

// ---- Test interface.

void hwbTestReset(void) {
  std::map<uintptr_t, std::shared_ptr<Channel>> closing;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    closing.swap(g_channels);
    g_activeBoard = 0;
  }
  closing.clear();
  forgetBoards();
  std::lock_guard<std::mutex> g(g_testMutex);
  g_log.clear();
  g_logSeq = 0;
  g_calls.clear();
  g_callSeq = 0;
  g_scripts.clear();
  g_scriptsOnce.clear();
  g_failOpens = 0;
  g_servedNames.clear();
  vsyncTestSetClock(0, 0);
  g_scopePasses = 0;
}

uint32_t hwbTestScopePasses(void) {
  return g_scopePasses.load();
}

void hwbTestServeName(const char* name) {
  std::lock_guard<std::mutex> g(g_testMutex);
  if (name)
    g_servedNames.insert(name);
  else
    g_servedNames.clear();
}

uint32_t hwbTestLogCount(void) {
  std::lock_guard<std::mutex> g(g_testMutex);
  return g_logSeq;
}

int hwbTestLogGet(uint32_t seq, HWB_LOGENTRY* entry) {
  std::lock_guard<std::mutex> g(g_testMutex);
  if (!entry || g_log.empty() || seq < g_log.front().seq || seq > g_log.back().seq) return -1;
  *entry = g_log[seq - g_log.front().seq];
  return 0;
}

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
  vsyncTestStepClock(ms);
}

void hwbTestUseRealClock(void) {
  vsyncTestSetClock(0, 0);
}

uint32_t hwbTestNowMs(void) {
  return vsyncGetCurMs();
}

long hwbTestValue(HWBHANDLE handle, uint32_t valueId) {
  auto ch = lookup(handle);
  return ch ? ch->storedValue(valueId) : -1;
}

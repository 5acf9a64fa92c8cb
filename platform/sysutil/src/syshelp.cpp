/*
 * Gathers helpers for path texts, numbered file backups, disk, memory and processor figures, and a
 * bounded error log held in memory. The figure queries first look, under one mutex, for values set
 * through the SysTestScript functions and turn to the system only when scripting is off. The log
 * has its own mutex: ErrLogPut appends and drops the oldest entry once the log is full, and
 * ErrLogGet reads by position from the oldest. Processor load is the difference between two calls,
 * so its counters are kept from one call to the next.
 */
#include "syshelp.h"
#include "syshelp_testing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "errlog.h"
#include "userdirs.h"

namespace {

bool isFile(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0;
}

// The monotonic clock in milliseconds, cut to 32 bits. It wraps after about 49.7 days, so work out
// intervals by unsigned subtraction rather than by comparing times.
uint32_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Copies a text into a buffer of `room` bytes when it fits with its zero.
bool putText(char* out, uint32_t room, const std::string& s) {
  if (!out || s.size() + 1 > room) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

// Writes to a ".tmp" neighbour and renames it last, so the target holds either its old content or
// the complete copy. After a failure the target is as it was.
bool copyFile(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  std::string tmp = to + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Closing flushes the last buffered bytes, so a full disk may show only here; it has to be
  // checked before the rename.
  if (std::fclose(out) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), to.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

std::string backupName(const std::string& path, uint32_t n) { return path + "." + std::to_string(n) + ".bak"; }

// Scripted figures of the test interface.
std::mutex g_scriptMutex;
bool g_memScripted = false;
// Total, used and available, in that order. Like the other scripted figures, guarded by
// g_scriptMutex.
uint64_t g_memFigures[3] = {0, 0, 0};
bool g_cpuScripted = false;
bool g_diskScripted = false;
uint64_t g_diskFree = 0, g_diskTotal = 0;
uint32_t g_diskQueries = 0;
std::string g_diskLastPath;

// A scripted disk answer, when scripting is on: notes the query and answers true.
bool scriptedDisk(const char* path, bool free, uint64_t* answer) {
  std::lock_guard<std::mutex> lock(g_scriptMutex);
  if (!g_diskScripted) return false;
  ++g_diskQueries;
  g_diskLastPath = path ? path : "";
  *answer = free ? g_diskFree : g_diskTotal;
  return true;
}
uint32_t g_cpuPercent = 0;

// In-memory error log.
struct LogEntry {
  uint32_t level;
  uint32_t timeMs;
  uint32_t sequence;
  std::string text;
};
constexpr size_t kLogEntries = 256;
constexpr size_t kLogText = 1023;
std::mutex g_errMutex;
std::deque<LogEntry> g_entries;
// Keeps counting when old entries are dropped, so a reader can tell from a gap that it missed
// some.
uint32_t g_sequence = 0;
uint32_t g_mode = 0;
// Must stay above g_lastChangeMs, which starts as a copy of it and keeps that value until the
// first ErrLogPut.
const uint32_t g_startMs = nowMs();
uint32_t g_lastChangeMs = g_startMs;

}  // namespace

// Appends the channel in decimal, in place: "Cam" with channel 12 becomes "Cam12", which takes 6
// bytes with the zero. When that does not fit, the key is left unchanged.
int RegBuildKey(char* key, int channel, uint32_t room) {
  if (!key) return -1;
  // A room of 0 stands for 4096 bytes, which the caller's buffer must then really have.
  if (room == 0) room = 4096;
  size_t len = strnlen(key, room);
  if (len >= room) return -1;
  char num[16];
  int n = std::snprintf(num, sizeof num, "%d", channel);
  if (len + static_cast<size_t>(n) + 1 > room) return -1;
  std::memcpy(key + len, num, static_cast<size_t>(n) + 1);
  return 0;
}

// Answers the length without trailing blanks and tabs: "ab" with two blanks gives 2. The scan
// stops at length, so the text needs no zero of its own, and one is written only when something
// was cut, which keeps it inside the buffer.
uint32_t strStripEnd(char* text, uint32_t length) {
  if (!text) return 0;
  size_t n = strnlen(text, length);
  size_t end = n;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (end < n) text[end] = '\0';
  return static_cast<uint32_t>(end);
}

// Answers 1 for an ".A1" file, 2 for ".A2" and 3 for both; only without these does it try ".AA"
// (4) and then the plain name (8). base receives the path without its extension even when no audio
// is found.
uint32_t FindAudioForVideo(const char* videoPath, const char* extension, char* base) {
  if (!videoPath || !base) return 0;
  // The cap of 4095 characters makes the path and its zero fit the 4096 bytes that base must have.
  std::string path(videoPath, strnlen(videoPath, 4095));
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot counts only behind the last slash; "/a.b/clip" would otherwise lose part of its folder.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  putText(base, 4096, path);

  std::string ext = extension ? extension : "";
  std::string lower = ext, upper = ext, capital = ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  capital = lower;
  if (capital.size() > 1 && capital[0] == '.') capital[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[1])));
  // File names can differ by case, so ".wav" is also tried as ".WAV" and ".Wav".
  auto has = [&](const char* tag) {
    for (const std::string& e : {ext, lower, upper, capital}) {
      if (isFile(path + tag + e)) return true;
    }
    return false;
  };
  uint32_t r = 0;
  if (has(".A1")) r |= 1;
  if (has(".A2")) r |= 2;
  if (r) return r;
  if (has(".AA")) return 4;
  if (has("")) return 8;
  return 0;
}

// Copy 0 is the newest. With count 3, copy 2 is deleted, 1 becomes 2, 0 becomes 1, and the file is
// copied to 0. A count of 0 or a missing file is a success that changes nothing.
int MakeFileBackups(const char* path, uint32_t count, uint32_t) {
  if (!path) return -1;
  std::string p = path;
  if (count == 0 || !isFile(p)) return 0;
  std::remove(backupName(p, count - 1).c_str());
  // Runs from the oldest down, so each rename goes to a slot just vacated; the other way round
  // would overwrite copies not yet moved.
  for (uint32_t i = count - 1; i > 0; --i) {
    std::string from = backupName(p, i - 1);
    if (exists(from)) std::rename(from.c_str(), backupName(p, i).c_str());
  }
  return copyFile(p, backupName(p, 0)) ? 0 : -1;
}

// path is input and output: it holds the original name and receives that of copy n. It stays
// unchanged when that copy is no regular file or the longer name does not fit.
int GetFileBackups(char* path, uint32_t room, uint32_t n) {
  if (!path || room == 0) return -1;
  std::string b = backupName(std::string(path, strnlen(path, room)), n);
  if (!isFile(b)) return -1;
  return putText(path, room, b) ? 0 : -1;
}

int FindRecordDrives(uint32_t* drives) {
  if (!drives) return -1;
  *drives = 0;
  return 0;
}

int FindLastPhysicalDrive(char* p) {
  if (!p) return -1;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    size_t len = std::strlen(p);
    std::memmove(p, p + 2, len - 1);  // drops "X:" with the zero
    // "C:rec" has become "rec" here and needs a slash in front; the shift by one fits because two
    // characters were just removed.
    if (p[0] != '/') {
      std::memmove(p + 1, p, std::strlen(p) + 1);
      p[0] = '/';
    }
    return 0;
  }
  p[0] = '/';
  return 0;
}

// What follows the last slash is taken as a file name and not created: "/a/b/c.txt" makes "/a/b/".
// A path without a slash fails.
int MakeDirStructure(const char* path) {
  if (!path || !*path) return -1;
  std::string p = path;
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return -1;
  std::string dir = p.substr(0, slash + 1);
  if (dir == "/") return 0;
  return sysutil::makeDirs(dir) ? 0 : -1;
}

// Splits a file name into text and closing number: "/v/cam0042.avi" gives base "cam", width 4 and
// the answer 42. The width preserves the count of leading zeros and tells a number 0 from no
// number, which has width 0.
uint32_t GetBaseName(const char* path, char* base, uint32_t* width) {
  if (width) *width = 0;
  if (!path) {
    if (base) base[0] = '\0';
    return 0;
  }
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.find_last_of('.');
  // A dot in first place belongs to the name, so ".profile" does not become empty.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  size_t end = name.size();
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  // At most ten digits make the number; further digits belong to the prefix.
  if (end - begin > 10) begin = end - 10;
  uint64_t number = 0;
  for (size_t i = begin; i < end; ++i) number = number * 10 + static_cast<uint64_t>(name[i] - '0');
  // Ten digits can exceed 32 bits, as 4294967296 does. The digits then all stay in the base and
  // the width is 0.
  if (number > 0xFFFFFFFFu) {
    begin = end;
    number = 0;
  }
  // base comes without a size, so the caller must provide room for the whole file name and a zero.
  if (base) {
    std::memcpy(base, name.data(), begin);
    base[begin] = '\0';
  }
  if (width) *width = static_cast<uint32_t>(end - begin);
  return static_cast<uint32_t>(number);
}

uint64_t qelGetDiskFreeSpace(const char* path) {
  uint64_t scripted = 0;
  if (scriptedDisk(path, true, &scripted)) return scripted;
  struct statvfs s{};
  if (!path || statvfs(path, &s) != 0) return 0;
  // f_bavail leaves out blocks reserved for the superuser, so this can be less than what is
  // unused. Block counts are in units of f_frsize. An answer of 0 can mean a full disk or a failed
  // query.
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

uint64_t qelGetDiskTotalSpace(const char* path) {
  uint64_t scripted = 0;
  if (scriptedDisk(path, false, &scripted)) return scripted;
  struct statvfs s{};
  if (!path || statvfs(path, &s) != 0) return 0;
  return static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
}

// Load in percent since the previous call, whichever thread made it; the first call measures from
// zero counters and so covers the time since boot. When the total grows by 400 and idle time by
// 300, busy time grew by 100 and the answer is 25.
uint32_t GetCpuUsage(void) {
  static std::mutex m;
  static uint64_t lastBusy = 0, lastTotal = 0;
  {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    if (g_cpuScripted) return g_cpuPercent;
  }
  std::lock_guard<std::mutex> lock(m);
  FILE* f = std::fopen("/proc/stat", "r");
  if (!f) return 0;
  unsigned long long v[8] = {};
  int got = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        &v[6], &v[7]);
  std::fclose(f);
  if (got < 4) return 0;
  uint64_t total = 0;
  for (int i = 0; i < got; ++i) total += v[i];
  // The fourth field is idle time and the fifth, when present, is time waiting for I/O, counted as
  // idle too.
  uint64_t idle = v[3] + (got > 4 ? v[4] : 0);
  uint64_t busy = total - idle;
  uint64_t dt = total - lastTotal, db = busy - lastBusy;
  lastTotal = total;
  lastBusy = busy;
  // Two calls within one clock tick see no growth, and the division below would be by zero.
  if (dt == 0) return 0;
  return static_cast<uint32_t>(db * 100 / dt);
}

int GetMemoryUsage(uint64_t* total, uint64_t* used, uint64_t* available) {
  uint64_t f[3] = {0, 0, 0};
  int result = -1;
  {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    if (g_memScripted) {
      std::memcpy(f, g_memFigures, sizeof f);
      result = 0;
    }
  }
  if (result != 0) {
    FILE* in = std::fopen("/proc/meminfo", "r");
    if (in) {
      char line[256];
      uint64_t memTotal = 0, memAvail = 0;
      bool haveTotal = false, haveAvail = false;
      while (std::fgets(line, sizeof line, in)) {
        unsigned long long kb;
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
          memTotal = kb * 1024;
          haveTotal = true;
        } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
          memAvail = kb * 1024;
          haveAvail = true;
        }
      }
      std::fclose(in);
      // With more available than total, the unsigned subtraction would wrap, so such figures count
      // as a failure.
      if (haveTotal && haveAvail && memAvail <= memTotal) {
        f[0] = memTotal;
        f[1] = memTotal - memAvail;
        f[2] = memAvail;
        result = 0;
      }
    }
  }
  // The outputs are written on failure too, as zeros, and each pointer may be null.
  if (total) *total = f[0];
  if (used) *used = f[1];
  if (available) *available = f[2];
  return result;
}

void SysTestScriptMemoryUsage(int on, uint64_t total, uint64_t used, uint64_t available) {
  std::lock_guard<std::mutex> lock(g_scriptMutex);
  g_memScripted = on != 0;
  g_memFigures[0] = total;
  g_memFigures[1] = used;
  g_memFigures[2] = available;
}

void SysTestScriptCpuUsage(int on, uint32_t percent) {
  std::lock_guard<std::mutex> lock(g_scriptMutex);
  g_cpuScripted = on != 0;
  g_cpuPercent = percent;
}

int ErrLogSetMode(uint32_t mode, const char* name) {
  {
    std::lock_guard<std::mutex> lock(g_errMutex);
    g_mode = mode;
  }
  if (name && *name) ErrLogSetFileName(name);
  return 0;
}

int ErrLogPut(uint32_t level, const char* text) {
  if (!text) return -1;
  std::lock_guard<std::mutex> lock(g_errMutex);
  if (g_entries.size() == kLogEntries) g_entries.pop_front();
  g_lastChangeMs = nowMs();
  // Time and sequence are taken under the same lock as the append, so entries lie in sequence
  // order. Text beyond 1023 bytes is cut.
  g_entries.push_back(LogEntry{level, g_lastChangeMs, g_sequence++, std::string(text, strnlen(text, kLogText))});
  return 0;
}

// Index 0 is the oldest entry still held. Once the log is full, each put moves the entries down by
// one index, so follow an entry by its sequence. count and startMs are filled even when the index
// is past the end.
int ErrLogGet(uint32_t index, uint32_t room, uint32_t* level, uint32_t* timeMs, uint32_t* sequence, uint32_t* count,
              uint32_t* length, uint32_t* startMs, char* text) {
  std::lock_guard<std::mutex> lock(g_errMutex);
  if (count) *count = static_cast<uint32_t>(g_entries.size());
  if (startMs) *startMs = g_startMs;
  if (index >= g_entries.size()) {
    if (text && room) text[0] = '\0';
    return -1;
  }
  const LogEntry& e = g_entries[index];
  if (level) *level = e.level;
  if (timeMs) *timeMs = e.timeMs;
  if (sequence) *sequence = e.sequence;
  // This is the stored length, not the copied one; a length of room or more shows that text was
  // cut.
  if (length) *length = static_cast<uint32_t>(e.text.size());
  if (text && room) {
    size_t n = std::min<size_t>(e.text.size(), room - 1);
    std::memcpy(text, e.text.data(), n);
    text[n] = '\0';
  }
  return 0;
}

uint32_t ErrLogGetStartMs(void) { return g_startMs; }

uint32_t ErrLogGetCurrentMs(void) { return nowMs(); }

uint32_t ErrLogGetLastChange(void) {
  std::lock_guard<std::mutex> lock(g_errMutex);
  return g_lastChangeMs;
}

// Each call also resets the query count and the last path, so a test counts from its own start.
void SysTestScriptDiskSpace(int on, uint64_t freeBytes, uint64_t totalBytes) {
  std::lock_guard<std::mutex> lock(g_scriptMutex);
  g_diskScripted = on != 0;
  g_diskFree = freeBytes;
  g_diskTotal = totalBytes;
  g_diskQueries = 0;
  g_diskLastPath.clear();
}

uint32_t SysTestDiskQueries(char* path, uint32_t room) {
  std::lock_guard<std::mutex> lock(g_scriptMutex);
  // The path is cut beforehand because putText copies nothing when a text does not fit.
  if (path && room) putText(path, room, g_diskLastPath.substr(0, room - 1));
  return g_diskQueries;
}

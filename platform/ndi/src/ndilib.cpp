/*
 * Provides NDI finder and sender calls through files instead of a network: creating a sender
 * writes a small text announcement into a registry folder, and a finder scans that folder for
 * announcements of living processes. Video frames and metadata are not delivered; they are noted
 * in test records once ndiTestReset has switched recording on. One process-wide State, guarded by
 * its mutex, holds flags, records and announcement paths. NDIlib_initialize must succeed before a
 * finder or sender can be created. Announcements are unlinked at normal exit or by
 * ndiTestWithdrawAll, and those left by a killed process are skipped on reading.
 */
#include "ndilib.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ndi_testing.h"
#include "ymos.h"

// The entries of list point into the strings of names and urls, so the three are rebuilt together
// and the pointers handed out last until the next query or the finder's destruction.
struct NDIlib_find_opaque {
  bool local = false;
  std::vector<std::string> names, urls;
  std::vector<NDIlib_source_t> list;
};

struct NDIlib_send_opaque {
  // Stays -1 for a sender created while recording is off.
  int index = -1;  // in the test record
  std::string name;
};

namespace {

const char kHeader[] = "orlivex-ndi 1";
const char kSuffix[] = ".ann";
// An announcement is a few short lines; anything larger is not one.
const size_t kMaxAnnouncement = 4096;
// Room for the encoded name in a file name, well under the 255 bytes a name may have.
const size_t kMaxEncodedName = 160;
// Folder entries looked at per scan.
const int kMaxEntries = 4096;
// Test records kept at most (the oldest frames go first).
const size_t kMaxFrameRecords = 1024;

// The mutex guards the other fields and is not recursive, so code holding it must not call another
// function that takes it, such as withdrawAll.
struct State {
  std::mutex lock;
  bool initialized = false;
  int failures = 0;
  bool scripted = false;
  std::vector<NdiTestSource> script;
  bool recording = false;
  std::vector<NdiTestSender> senders;
  std::vector<NdiTestMetadata> metadata;
  std::vector<NdiTestFrame> frames;
  NdiTestCounts counts;
  // Never set back, not even by ndiTestReset: with the pid it keeps announcement file names and
  // URLs distinct, also for senders of the same name.
  unsigned sequence = 0;
  pid_t owner = 0;  // the process whose announcements `announced` lists
  std::vector<std::string> announced;
  bool exitHook = false;
  // Senders live to the end of the process: there is no call that destroys one.
  std::vector<std::unique_ptr<NDIlib_send_opaque>> liveSenders;
};

// Never destroyed: a sender lives to the end of the process, exit handlers included.
State& state() {
  static State* s = new State;
  return *s;
}

// Spelled out as ASCII ranges, so the locale cannot change which bytes are escaped.
bool plain(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// Everything but letters, digits, '-' and '_' as %XX: no '/', '.' or line end survives.
std::string encode(const std::string& text, size_t room = std::string::npos) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const size_t need = plain(c) ? 1 : 3;
    // Stops before an escape that would not fit whole. With room 160, a name of 600 slashes gives
    // 53 escapes, 159 bytes; the next would need 162.
    if (out.size() + need > room) break;
    if (plain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Takes lower-case digits too, although encode writes upper case.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Strict inverse of encode: a raw byte that encode would have escaped makes the whole text
// invalid. On failure out may hold the part decoded so far.
bool decode(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (!plain(static_cast<unsigned char>(text[i]))) return false;
      *out += text[i];
      continue;
    }
    // Both digits must exist: in "alive%4" the '%' is at 5 and 5 + 2 reaches the size 7, so it is
    // refused.
    if (i + 2 >= text.size()) return false;
    const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// The start time of a process in clock ticks since boot (field 22 of its stat line):
// with the pid it names the process even after its pid is reused. 0 when unknown.
unsigned long long startTime(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "re");
  if (!f) return 0;
  char line[1024];
  const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
  std::fclose(f);
  line[n] = 0;
  // The command name in parentheses may itself hold spaces and ')', so counting fields starts
  // after the last ')'.
  const char* p = std::strrchr(line, ')');
  if (!p) return 0;
  std::istringstream in(p + 1);
  std::string field;
  // The first word after the name is field 3, the process state, hence the count from 3; the 20th
  // word read is field 22.
  for (int i = 3; i <= 22 && (in >> field); ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

bool alive(pid_t pid, unsigned long long start) {
  // kill gives zero and negative pids a meaning of process groups, so they must not reach it.
  if (pid <= 0) return false;
  // Signal 0 only probes. EPERM means that the process exists but belongs to someone else, which
  // still counts as alive.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  const unsigned long long now = startTime(pid);
  // An unreadable start time gives the announcement the benefit of the doubt; a known one must
  // match, or the pid now belongs to a later process.
  return now == 0 || now == start;
}

std::string withSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Makes the folder (mode 0700) when missing; refuses one that is not our own folder.
bool ownFolder(const std::string& dir) {
  // An existing folder is fine here; the check below decides whether it can be used. mkdir makes
  // just the last level, so the parent must exist already.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Answers the folder with a trailing slash, creating it on the way, or an empty string when there
// is none to use. A relative XDG_RUNTIME_DIR is passed over for the configuration folder, but an
// absolute one whose registry folder is refused has no second choice.
std::string registryDir() {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && runtime[0] == '/') {
    base = withSlash(runtime) + "orlivex-ndi/";
  } else {
    char config[4096];
    if (ymOSGetConfigDir(config, 0, sizeof(config)) < 0 || !config[0]) return std::string();
    base = withSlash(config) + "ndi/";
  }
  return ownFolder(base) ? base : std::string();
}

// Unlinks the announcements this process wrote. It goes by the stored paths, so a later change of
// the environment does not matter, and a second call finds the list empty.
void withdrawAll() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // A forked child leaves its parent's announcements alone.
  if (s.owner != getpid()) return;
  for (const std::string& path : s.announced) unlink(path.c_str());
  s.announced.clear();
}

void onExit() { withdrawAll(); }

std::string hostName() {
  // Zero-filled and passed one byte short, so a cut-off name is still terminated.
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0 || !host[0]) return "localhost";
  // Encoding keeps the name a single URL part on a single line; dots are escaped as well, so
  // "box.lan" becomes "box%2Elan".
  return encode(host);
}

// Writes the announcement by rename, so a finder never reads half of one.
bool announce(const std::string& name, unsigned sequence, std::string* path) {
  const std::string dir = registryDir();
  if (dir.empty()) return false;
  const pid_t pid = getpid();
  // The encoded name may be cut, so pid and sequence make the file unique; the full name travels
  // in the "name" line.
  const std::string stem = encode(name, kMaxEncodedName) + "@" + std::to_string(pid) + "-" + std::to_string(sequence);
  // The leading dot makes scanRegistry skip the file until it is renamed. A finished name cannot
  // begin with a dot, because encode escapes it.
  const std::string temp = dir + "." + stem + ".tmp";
  *path = dir + stem + kSuffix;

  std::ostringstream text;
  text << kHeader << "\n"
       << "pid " << pid << "\n"
       << "start " << startTime(pid) << "\n"
       << "name " << encode(name) << "\n"
       << "url " << "orlivex-ndi://" << hostName() << "/" << pid << "/" << sequence << "\n";
  const std::string bytes = text.str();
  // readAnnouncement refuses anything larger, so such a sender could never be found. A name of
  // 1400 slashes, 4200 bytes when encoded, ends here.
  if (bytes.size() > kMaxAnnouncement) return false;

  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure, and the temporary file is then removed below.
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written || rename(temp.c_str(), path->c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

struct Announcement {
  std::string name, url;
};

// Reads one announcement, bounded; false for anything malformed or of a dead process.
bool readAnnouncement(const std::string& path, Announcement* out) {
  // O_NOFOLLOW refuses a symbolic link as the last path part, and O_NONBLOCK keeps a FIFO with
  // that name from blocking the scan in open.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  std::string bytes;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<size_t>(st.st_size) <= kMaxAnnouncement) {
    // One byte above the limit is asked for, so a file that grew after fstat shows up as too large
    // instead of being cut silently.
    bytes.resize(kMaxAnnouncement + 1);
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  if (bytes.empty() || bytes.size() > kMaxAnnouncement) return false;

  std::istringstream in(bytes);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  long long pid = 0;
  unsigned long long start = 0;
  bool havePid = false, haveStart = false, haveName = false, haveUrl = false;
  // Keys may come in any order and unknown ones are ignored, but a line without a space spoils the
  // file. If a key is repeated, its last line decides.
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    char* end = nullptr;
    if (key == "pid") {
      pid = std::strtoll(value.c_str(), &end, 10);
      // The end pointer must reach the terminator, so trailing characters are refused, and the
      // upper bound keeps the later cast to pid_t from changing the value.
      havePid = !value.empty() && *end == 0 && pid > 0 && pid <= 0x7FFFFFFF;
    } else if (key == "start") {
      start = std::strtoull(value.c_str(), &end, 10);
      haveStart = !value.empty() && *end == 0;
    } else if (key == "name") {
      haveName = decode(value, &out->name) && !out->name.empty();
    } else if (key == "url") {
      out->url = value;
      haveUrl = !value.empty();
    }
  }
  if (!havePid || !haveStart || !haveName || !haveUrl) return false;
  return alive(static_cast<pid_t>(pid), start);
}

// Collects the valid announcements. A folder that cannot be used or opened gives an empty list,
// the same as no senders.
std::vector<Announcement> scanRegistry() {
  std::vector<Announcement> found;
  const std::string dir = registryDir();
  if (dir.empty()) return found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  int seen = 0;
  while (dirent* e = readdir(d)) {
    // Counts entries of every kind, "." and ".." included, so a crowded folder cannot make a scan
    // endless.
    if (++seen > kMaxEntries) break;
    const std::string file = e->d_name;
    const size_t suffix = sizeof(kSuffix) - 1;
    // The size test has to come before compare, whose start position would otherwise wrap around
    // and throw for short names.
    if (file.empty() || file[0] == '.' || file.size() <= suffix || file.compare(file.size() - suffix, suffix, kSuffix) != 0)
      continue;
    Announcement a;
    if (readAnnouncement(dir + file, &a)) found.push_back(a);
  }
  closedir(d);
  // readdir promises no order, so sorting keeps the list steady between scans. Equal names are
  // ordered by URL as text, which puts ".../10" before ".../2".
  std::stable_sort(found.begin(), found.end(), [](const Announcement& a, const Announcement& b) {
    return a.name != b.name ? a.name < b.name : a.url < b.url;
  });
  return found;
}

}  // namespace

bool NDIlib_is_supported_CPU(void) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.counts.supportedCalls;
  return !(s.failures & NDI_TEST_FAIL_CPU);
}

bool NDIlib_initialize(void) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.counts.initializeCalls;
  // A processor failure blocks initialisation too. The flag is not cleared here, so a failure
  // after an earlier success leaves the library initialised.
  if (s.failures & (NDI_TEST_FAIL_CPU | NDI_TEST_FAIL_INIT)) return false;
  s.initialized = true;
  return true;
}

NDIlib_find_instance_t NDIlib_find_create2(const NDIlib_find_create_t* settings) {
  State& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Counted before the checks, so refused attempts are included.
    ++s.counts.findCreates;
    if (!settings || !s.initialized || (s.failures & NDI_TEST_FAIL_FINDER)) return nullptr;
  }
  // Done after the lock is released, since it touches the file system. It applies to finders
  // without local sources as well.
  if (registryDir().empty()) return nullptr;
  auto* finder = new NDIlib_find_opaque;
  finder->local = settings->show_local_sources;
  return finder;
}

// Answers at once, as the timeout argument is unused. An empty result is a null pointer with count
// 0.
const NDIlib_source_t* NDIlib_find_get_sources(NDIlib_find_instance_t finder, uint32_t* count, uint32_t) {
  if (count) *count = 0;
  if (!finder) return nullptr;
  State& s = state();
  std::vector<Announcement> found;
  bool scripted = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.counts.getSources;
    scripted = s.scripted;
    for (const NdiTestSource& source : s.script) found.push_back({source.name, source.url});
  }
  // A script wins over the finder's own setting, even when it is empty; the folder is read without
  // holding the lock.
  if (!scripted) found = finder->local ? scanRegistry() : std::vector<Announcement>();

  finder->names.clear();
  finder->urls.clear();
  finder->list.clear();
  for (const Announcement& a : found) {
    finder->names.push_back(a.name);
    finder->urls.push_back(a.url);
  }
  // Needs its own loop: growing names or urls can move short strings, so their c_str pointers are
  // taken once both vectors are complete.
  for (size_t i = 0; i < found.size(); ++i) finder->list.push_back({finder->names[i].c_str(), finder->urls[i].c_str()});
  if (count) *count = static_cast<uint32_t>(finder->list.size());
  return finder->list.empty() ? nullptr : finder->list.data();
}

void NDIlib_find_destroy(NDIlib_find_instance_t finder) {
  if (!finder) return;
  State& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.counts.findDestroys;
  }
  delete finder;
}

// Works in three steps: take a number under the lock, write the file without it, then register the
// sender under it again. If the file cannot be written, nothing is registered and the number is
// simply skipped.
NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* settings) {
  if (!settings || !settings->p_ndi_name || !settings->p_ndi_name[0]) return nullptr;
  State& s = state();
  unsigned sequence = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.initialized || (s.failures & NDI_TEST_FAIL_SENDER)) return nullptr;
    sequence = ++s.sequence;
  }
  std::string path;
  if (!announce(settings->p_ndi_name, sequence, &path)) return nullptr;

  auto* sender = new NDIlib_send_opaque;
  sender->name = settings->p_ndi_name;
  std::lock_guard<std::mutex> hold(s.lock);
  // Ownership stays with the state; the caller gets a plain pointer it must not delete.
  s.liveSenders.emplace_back(sender);
  // After a fork the inherited list names the parent's files. The child's first sender drops those
  // paths without unlinking them and starts its own list.
  if (s.owner != getpid()) {
    s.owner = getpid();
    s.announced.clear();
  }
  s.announced.push_back(path);
  // Registered once; a forked child inherits both the flag and the exit handler.
  if (!s.exitHook) {
    s.exitHook = true;
    std::atexit(onExit);
  }
  if (s.recording) {
    // Taken before push_back, so it is the position the new record will get.
    sender->index = static_cast<int>(s.senders.size());
    s.senders.push_back({sender->name, settings->p_groups != nullptr, settings->clock_video, settings->clock_audio});
  }
  return sender;
}

void NDIlib_send_add_connection_metadata(NDIlib_send_instance_t sender, const NDIlib_metadata_frame_t* frame) {
  if (!sender || !frame || !frame->p_data) return;
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.recording) return;
  // A length of zero or less means that the text is terminated and gets measured; a positive one
  // is trusted, and may cover text without a terminator.
  const size_t length = frame->length > 0 ? static_cast<size_t>(frame->length) : std::strlen(frame->p_data);
  s.metadata.push_back({sender->index, frame->length, frame->timecode, std::string(frame->p_data, length)});
}

// Copies the frame's description and hashes its pixels before returning, since the caller may free
// them afterwards. The lock is released while hashing, which can take long for a full picture.
void NDIlib_send_send_video_v2(NDIlib_send_instance_t sender, const NDIlib_video_frame_v2_t* frame) {
  if (!sender || !frame) return;
  State& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.recording) return;
  }
  NdiTestFrame r;
  r.sender = sender->index;
  r.xres = frame->xres;
  r.yres = frame->yres;
  r.fourcc = static_cast<uint32_t>(frame->FourCC);
  r.rateN = frame->frame_rate_N;
  r.rateD = frame->frame_rate_D;
  r.aspect = frame->picture_aspect_ratio;
  r.format = static_cast<int>(frame->frame_format_type);
  r.timecode = frame->timecode;
  r.stride = frame->line_stride_in_bytes;
  r.metadata = frame->p_metadata != nullptr;
  r.timestamp = frame->timestamp;
  r.data = frame->p_data;
  // The hash covers whole lines including padding: stride 8 and 3 lines make 24 bytes. Without
  // pixels, or with a stride or height that is not positive, no hash is computed.
  if (frame->p_data && frame->line_stride_in_bytes > 0 && frame->yres > 0)
    r.hash = ndiTestHash(frame->p_data, static_cast<size_t>(frame->line_stride_in_bytes) * static_cast<size_t>(frame->yres));
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.frames.size() >= kMaxFrameRecords) s.frames.erase(s.frames.begin());
  s.frames.push_back(r);
}

// ---- test interface

void ndiTestReset() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.initialized = false;
  s.failures = 0;
  s.scripted = false;
  s.script.clear();
  s.recording = true;
  s.senders.clear();
  s.metadata.clear();
  s.frames.clear();
  s.counts = NdiTestCounts();
}

void ndiTestSetFailures(int mask) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // Replaces the earlier mask instead of adding to it; creation calls consult it each time, while
  // existing finders and senders keep working.
  s.failures = mask;
}

// Scripted sources are listed in the given order, unsorted. An empty script means no sources,
// unlike ndiTestScriptOff, which returns to the registry.
void ndiTestScriptSources(const std::vector<NdiTestSource>& sources) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.scripted = true;
  s.script = sources;
}

void ndiTestScriptOff() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.scripted = false;
  s.script.clear();
}

std::vector<NdiTestSender> ndiTestSenders() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // Returned by value, so the caller's copy stays valid when later calls change the records.
  return s.senders;
}

std::vector<NdiTestMetadata> ndiTestMetadata() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.metadata;
}

std::vector<NdiTestFrame> ndiTestFrames() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.frames;
}

NdiTestCounts ndiTestCounts() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.counts;
}

uint64_t ndiTestHash(const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t h = 1469598103934665603ull;
  // Each byte is mixed in before the multiplication, so order matters; the product wraps modulo
  // 2^64, which unsigned arithmetic defines.
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::string ndiTestRegistryDir() { return registryDir(); }

void ndiTestWithdrawAll() { withdrawAll(); }

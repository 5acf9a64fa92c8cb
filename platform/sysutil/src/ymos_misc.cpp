// Last error, folders, shared libraries, processes, clocks and serial ports of the OS
// layer.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "userdirs.h"
#include "ymos_internal.h"

// Wraps Linux calls for folders, shared libraries, child processes, time and serial ports behind
// functions that answer a simple result and leave the reason for a failure in a per-thread error
// code. Folder queries build a path and pass it through one shared copy step that checks the
// caller's buffer. Process and serial handles are pointers to heap records held in registries:
// opening registers a record, later calls look it up, and closing takes it out before freeing it.
// A child that outlives its handle moves to an orphan list, which later process calls empty.
extern char** environ;

namespace {

// One value per thread, so a failure in one thread never overwrites the code another is about to
// read. It must be read from the thread that made the failing call.
thread_local uint32_t t_lastError = 0;

// Several errno values share one code, EACCES, EPERM and EISDIR for example, so the original
// cannot always be recovered. A value without its own case is combined with the system base
// instead of being dropped.
uint32_t codeOfErrno(int err) {
  switch (err) {
    case 0: return YM_ERROR_SUCCESS;
    case ENOENT: return YM_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return YM_ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return YM_ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return YM_ERROR_ACCESS_DENIED;
    case EBADF: return YM_ERROR_INVALID_HANDLE;
    case ENOMEM: return YM_ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return YM_ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return YM_ERROR_SHARING_VIOLATION;
    case ENOTSUP: return YM_ERROR_NOT_SUPPORTED;
    case EEXIST: return YM_ERROR_FILE_EXISTS;
    case EINVAL: return YM_ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return YM_ERROR_DISK_FULL;
    case ENOTEMPTY: return YM_ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return YM_ERROR_FILENAME_EXCED_RANGE;
    case ETIMEDOUT: return YM_ERROR_TIMEOUT;
    default: return YM_ERROR_SYSTEM_BASE | static_cast<uint32_t>(err);
  }
}

std::string withSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Keeps the final slash: "/opt/x/app" gives "/opt/x/". A name without a slash gives an empty
// string, which answerFolder treats as a failure.
std::string folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// HOME wins when set and not empty; otherwise the user database is asked. An empty result means
// that neither gave a folder.
std::string homeDir() {
  if (const char* h = getenv("HOME"); h && *h) return h;
  struct passwd pw, *found = nullptr;
  char buf[4096];
  // pw_dir points into buf, so it has to be copied into the returned string before this function
  // ends.
  if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return std::string();
}

// An empty folder is the callers' way to say "not found". The buffer is then emptied where
// possible, so nobody reads an old path after a -1.
int answerFolder(char* buffer, uint32_t room, const std::string& folder) {
  if (folder.empty()) {
    ymos::setLastError(YM_ERROR_PATH_NOT_FOUND);
    if (buffer && room) buffer[0] = 0;
    return -1;
  }
  return ymos::copyOut(buffer, room, folder);
}

std::string configDir() { return sysutil::userConfigDir(); }

// ---- processes

struct YMProcess {
  // Stays valid for waitpid only until the child is reaped; after that the system may give the
  // number to another process.
  pid_t pid = -1;
  bool ended = false;
  int exitCode = 0;
};

ymos::Registry<YMProcess>& processes() {
  // Allocated once and never destroyed, so handles can still be looked up while static objects are
  // torn down at exit.
  static auto* r = new ymos::Registry<YMProcess>;
  return *r;
}

// Children whose handle was released, still to be reaped.
std::mutex g_orphanLock;
std::vector<pid_t>& orphans() {
  static auto* v = new std::vector<pid_t>;
  return *v;
}

// Collects the end of p without blocking; true once it has ended.
bool pollEnd(YMProcess* p) {
  // A child can be reaped only once, so the first result is kept in the record and later calls
  // answer from it without touching the pid again.
  if (p->ended) return true;
  int status = 0;
  pid_t r = waitpid(p->pid, &status, WNOHANG);
  if (r == 0) return false;
  p->ended = true;
  if (r < 0) {
    p->exitCode = -1;  // reaped elsewhere: the status is lost
  } else if (WIFEXITED(status)) {
    p->exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell convention: a child ended by signal 9 gets exit code 137.
    p->exitCode = 128 + WTERMSIG(status);
  }
  return true;
}

// Released children are reaped whenever the layer is asked about processes, so none
// stays a zombie for long.
void reapOrphans() {
  std::lock_guard<std::mutex> lock(g_orphanLock);
  auto& v = orphans();
  for (size_t i = 0; i < v.size();) {
    // Zero means still running. A pid means it was reaped just now, and an error means there is
    // nothing left to wait for; both drop the entry.
    if (waitpid(v[i], nullptr, WNOHANG) != 0) {
      // The last entry fills the gap and i stays put, so the moved entry is checked in the next
      // round. Order in the list does not matter.
      v[i] = v.back();
      v.pop_back();
    } else {
      i++;
    }
  }
}

// Splits an argument text into words: blanks separate, double quotes group and are
// removed, \" gives a quote.
std::vector<std::string> splitArguments(const char* text) {
  std::vector<std::string> words;
  if (!text) return words;
  std::string word;
  // inWord is tracked apart from the word's length so that "" counts as a word while a run of
  // blanks adds none.
  bool inWord = false, quoted = false;
  for (const char* c = text; *c; c++) {
    // Tested before the plain quote, or the escaped one would toggle grouping. A backslash before
    // anything else is an ordinary character.
    if (*c == '\\' && c[1] == '"') {
      word += '"';
      inWord = true;
      c++;
    } else if (*c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += *c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// ---- serial ports

struct YMSerial {
  int fd = -1;
};

ymos::Registry<YMSerial>& ports() {
  static auto* r = new ymos::Registry<YMSerial>;
  return *r;
}

// Sets the last error itself, so callers only have to return their failure value on null.
YMSerial* portOf(YMHANDLE h) {
  YMSerial* p = (h && h != YM_INVALID_HANDLE) ? ports().find(h) : nullptr;
  if (!p) ymos::setLastError(YM_ERROR_INVALID_HANDLE);
  return p;
}

// Only exact rates from the table are accepted, with no rounding to a near one. On false, speed is
// left unwritten and must not be used.
bool speedOf(uint32_t baud, speed_t* speed) {
  static const struct {
    uint32_t baud;
    speed_t speed;
  } table[] = {{1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
               {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
               {230400, B230400},   {460800, B460800},   {500000, B500000},   {921600, B921600},
               {1000000, B1000000}, {2000000, B2000000}, {4000000, B4000000}};
  for (const auto& e : table) {
    if (e.baud == baud) {
      *speed = e.speed;
      return true;
    }
  }
  return false;
}

// Copies at most room - 1 bytes and always terminates, so room must be at least 1.
void copyCut(char* out, const char* text, size_t room) {
  size_t n = strnlen(text, room - 1);
  memcpy(out, text, n);
  out[n] = '\0';
}

// Either output may be null and is then skipped. A time that cannot be broken down empties both
// and answers -1.
int formatDateTime(time_t seconds, uint32_t nanos, char* date, char* timeText, uint32_t flags) {
  struct tm tm;
  if (!((flags & YM_DT_UTC) ? gmtime_r(&seconds, &tm) : localtime_r(&seconds, &tm))) {
    if (date) date[0] = 0;
    if (timeText) timeText[0] = 0;
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Callers pass 16-byte buffers: snprintf never writes past them.
  constexpr size_t kRoom = 16;
  // Compose in a roomy local buffer, then cut to the caller's 16 bytes.
  char text[64];
  if (date) {
    snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    copyCut(date, text, kRoom);
  }
  if (timeText) {
    // Milliseconds take precedence over the colon flag. With nanos at 123456789 the fraction is
    // 123, giving a text such as 12:34:56.123, 12 characters that fit the buffer.
    if (flags & YM_DT_MILLIS) {
      snprintf(text, sizeof text, "%02d:%02d:%02d.%03u", tm.tm_hour, tm.tm_min, tm.tm_sec,
               (nanos / 1000000u) % 1000u);
    } else if (flags & YM_DT_COLON) {
      snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    } else {
      snprintf(text, sizeof text, "%02d-%02d-%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    copyCut(timeText, text, kRoom);
  }
  return 0;
}

}  // namespace

namespace ymos {

void setLastError(uint32_t code) { t_lastError = code; }

void setLastErrno(int err) { t_lastError = codeOfErrno(err); }

int copyOut(char* buffer, uint32_t room, const std::string& text) {
  if (!buffer || room == 0) {
    setLastError(YM_ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The terminator counts too: a room of 5 holds at most 4 characters. A path is never cut short,
  // because a truncated one could name a different folder.
  if (text.size() + 1 > room) {
    buffer[0] = 0;
    setLastError(YM_ERROR_FILENAME_EXCED_RANGE);
    return -1;
  }
  memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

bool makeDirs(const std::string& path, unsigned mode) {
  std::string part;
  for (size_t i = 0; i <= path.size(); i++) {
    // Each prefix is created when its closing slash or the end is reached. For "/a/b" that is "/a"
    // and then "/a/b"; the empty start and the bare root are skipped. Existing folders are
    // accepted, so repeated calls and a trailing slash do no harm.
    if ((i == path.size() || path[i] == '/') && !part.empty() && part != "/") {
      if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
        setLastErrno(errno);
        return false;
      }
    }
    if (i < path.size()) part += path[i];
  }
  struct stat st;
  // mkdir reports EEXIST for a plain file as well, so only this check proves that the path is a
  // folder.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    setLastError(YM_ERROR_FILE_EXISTS);  // a file stands where the folder should be
    return false;
  }
  return true;
}

}  // namespace ymos

uint32_t ymOSGetLastError(void) { return t_lastError; }

// ---- folders

int ymOSGetConfigDir(char* buffer, int flags, uint32_t room) {
  (void)flags;
  // Asking for this folder also creates it, with access for the owner only, so a caller can write
  // into it straight away.
  std::string dir = configDir();
  if (!ymos::makeDirs(dir, 0700)) {
    if (buffer && room) buffer[0] = 0;
    return -1;
  }
  return ymos::copyOut(buffer, room, dir);
}

int ymOSGetAppDir(char* buffer, uint32_t room) {
  char exe[PATH_MAX];
  // readlink adds no terminator, hence the byte held back for the one written below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) {
    ymos::setLastErrno(errno);
    return answerFolder(buffer, room, std::string());
  }
  exe[n] = 0;
  return answerFolder(buffer, room, folderOf(exe));
}

int ymOSGetDynaLibDir(char* buffer, uint32_t room) {
  // A non-empty environment setting overrides the detected place and is not checked for existence.
  if (const char* dir = getenv("ORLIVEX_LIB_DIR"); dir && *dir) return answerFolder(buffer, room, withSlash(dir));
  Dl_info info;
  // Looks up this function's own address, which finds the file of the module that contains it, be
  // that a shared library or the program itself.
  if (!dladdr(reinterpret_cast<void*>(&ymOSGetDynaLibDir), &info) || !info.dli_fname) {
    return answerFolder(buffer, room, std::string());
  }
  char real[PATH_MAX];
  // Symbolic links are resolved so that the answer is the folder of the real file. If that fails,
  // the name reported by the loader is used as it is.
  std::string file = realpath(info.dli_fname, real) ? real : info.dli_fname;
  return answerFolder(buffer, room, folderOf(file));
}

int ymOSGetHomeDir(char* buffer, uint32_t room) {
  std::string home = homeDir();
  // An empty home stays empty: adding a slash would turn the failure into the root folder.
  return answerFolder(buffer, room, home.empty() ? home : withSlash(home));
}

int ymOSGetDocumentsDir(char* buffer, uint32_t room) {
  std::string home = homeDir();
  return answerFolder(buffer, room, home.empty() ? home : withSlash(home) + "Documents/");
}

int ymOSGetPicturesDir(char* buffer, uint32_t room) {
  std::string home = homeDir();
  return answerFolder(buffer, room, home.empty() ? home : withSlash(home) + "Pictures/");
}

int ymOSGetHTTPDDir(char* buffer, uint32_t room) {
  if (const char* dir = getenv("ORLIVEX_HTTPD_DIR"); dir && *dir) return answerFolder(buffer, room, withSlash(dir));
  return answerFolder(buffer, room, configDir() + "httpd/");
}

int ymOSGetCWD(char* buffer, uint32_t room) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd))) {
    ymos::setLastErrno(errno);
    return answerFolder(buffer, room, std::string());
  }
  // The path is passed on as getcwd gives it, without the trailing slash that the home and program
  // folders carry.
  return answerFolder(buffer, room, cwd);
}

int ymOSChangeDir(const char* path) {
  // The working directory belongs to the whole process, so a change affects relative paths in all
  // threads.
  if (!path || chdir(path) != 0) {
    ymos::setLastErrno(path ? errno : ENOENT);
    return -1;
  }
  return 0;
}

// ---- shared libraries

YMHANDLE ymOSLoadLibrary(const char* path, int mode) {
  (void)mode;
  if (!path || !*path) {
    ymos::setLastError(YM_ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here rather than at their first call, and RTLD_LOCAL
  // keeps the library's symbols from resolving references in libraries loaded later.
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) ymos::setLastError(YM_ERROR_MOD_NOT_FOUND);
  return lib;
}

void* ymOSGetProcAddress(YMHANDLE library, const char* name) {
  if (!library || !name) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(library, name);
  if (!sym) ymos::setLastError(YM_ERROR_PROC_NOT_FOUND);
  return sym;
}

// Answers 1 on success and 0 on failure, unlike the folder calls, which use 0 and -1.
int ymOSFreeLibrary(YMHANDLE library) {
  if (!library || dlclose(library) != 0) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}

// ---- processes

YMHANDLE ymOSCreateProcess(const char* program, const char* arguments, const char* workDir) {
  reapOrphans();
  if (!program || !*program) {
    ymos::setLastError(YM_ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::string> words = splitArguments(arguments);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  // argv holds pointers into words, so words must stay alive and unchanged until the spawn has
  // returned.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder change takes place in the child; the caller's own working directory is not touched.
  if (workDir && *workDir) posix_spawn_file_actions_addchdir_np(&actions, workDir);
  // The child starts with no signal blocked, whatever the calling thread blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // No shell: the words reach the program exactly as split.
  int err = posix_spawn(&pid, program, &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code directly, so err is recorded and not errno.
  if (err != 0) {
    ymos::setLastErrno(err);
    return nullptr;
  }
  auto* p = new YMProcess;
  p->pid = pid;
  processes().add(p);
  return p;
}

// Answers 1 when the child has ended, 0 when time ran out and -1 for an unknown handle. The handle
// stays registered, so a later wait can repeat the exit code.
int ymOSWaitProcess(YMHANDLE process, uint32_t ms, int* exitCode) {
  reapOrphans();
  YMProcess* p = processes().find(process);
  if (!p) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return -1;
  }
  // The 64-bit sum cannot wrap in practice. With ms at 0 the child is checked once; the largest ms
  // is a real limit of about 49.7 days, not an endless wait.
  uint64_t deadline = ymOSGetMs() + ms;
  while (!pollEnd(p)) {
    uint64_t now = ymOSGetMs();
    if (now >= deadline) return 0;
    // Sleeps in steps of at most 2 ms, shortened near the deadline: with 1 ms left it asks for 1
    // ms.
    ymOSSleep(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, 2)));
  }
  if (exitCode) *exitCode = p->exitCode;
  return 1;
}

int ymOSCloseProcess(YMHANDLE process) {
  // Taking the record out first means that of two closes on one handle only one gets it and frees
  // it.
  YMProcess* p = processes().take(process);
  if (!p) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  // Closing does not stop a running child. Its pid goes to the orphan list because the record that
  // held it is deleted below.
  if (!pollEnd(p)) {
    // The lock must be released before reapOrphans runs, since that function takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_orphanLock);
    orphans().push_back(p->pid);
  }
  delete p;
  reapOrphans();
  return 1;
}

// ---- clocks and time

uint64_t ymOSGetMs(void) {
  timespec ts;
  // The monotonic clock ignores changes to the system time, which is why the timeouts here are
  // built on it. Its value is not a calendar date.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t ymOSGetMicro(void) {
  timespec ts;
  // Wall-clock time since the Unix epoch; it can jump when the system time is set, so it does not
  // suit measuring durations.
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t ymOSGetTimePTPNano(void) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void ymOSSleep(uint32_t ms) {
  // 2500 ms becomes 2 s and 500000000 ns; the nanosecond field must stay below one second.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the remaining time back to ts, so the loop sleeps only for the
  // rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int ymOSGetDateTimeString(char* date, char* time, uint32_t flags) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return formatDateTime(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec), date, time, flags);
}

int ymOSGetEpochDateTimeString(int64_t seconds, char* date, char* time, uint32_t nanos, uint32_t flags) {
  return formatDateTime(static_cast<time_t>(seconds), nanos, date, time, flags);
}

// ---- serial ports

YMHANDLE ymOSSerialOpen(const char* device, uint32_t baud) {
  speed_t speed;
  if (!device || !*device || !speedOf(baud, &speed)) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return YM_INVALID_HANDLE;
  }
  // Non-blocking mode keeps open from waiting for a carrier and lets reads and writes return at
  // once. O_NOCTTY stops the port from becoming the controlling terminal, and O_CLOEXEC keeps it
  // out of spawned programs.
  int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ymos::setLastErrno(errno);
    return YM_INVALID_HANDLE;
  }
  termios tio;
  if (tcgetattr(fd, &tio) != 0) {
    ymos::setLastErrno(errno);
    close(fd);
    return YM_INVALID_HANDLE;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Together with raw mode this gives 8 data bits, no parity, one stop bit and no hardware flow
  // control.
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    ymos::setLastErrno(errno);
    close(fd);
    return YM_INVALID_HANDLE;
  }
  auto* p = new YMSerial;
  p->fd = fd;
  ports().add(p);
  return p;
}

// The only query accepted is 1, the number of received bytes waiting to be read.
int ymOSSerialGetStat(YMHANDLE port, int what) {
  YMSerial* p = portOf(port);
  if (!p) return -1;
  if (what != 1) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return -1;
  }
  int waiting = 0;
  if (ioctl(p->fd, FIONREAD, &waiting) != 0) {
    ymos::setLastErrno(errno);
    return -1;
  }
  return waiting;
}

int ymOSSerialRead(YMHANDLE port, void* buffer, uint32_t count, uint32_t* read) {
  if (read) *read = 0;
  YMSerial* p = portOf(port);
  if (!p) return -1;
  if (!buffer && count) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(p->fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  // No data yet is a normal result: the answer is 0 and the last error is left alone.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = 0;
  if (n < 0) {
    ymos::setLastErrno(errno);
    return -1;
  }
  if (read) *read = static_cast<uint32_t>(n);
  return static_cast<int>(n);
}

int ymOSSerialWrite(YMHANDLE port, const void* buffer, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  YMSerial* p = portOf(port);
  if (!p) return -1;
  if (!buffer && count) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return -1;
  }
  const char* data = static_cast<const char*>(buffer);
  uint32_t done = 0;
  // One second covers the whole write and is not extended by progress, though it is checked only
  // when the port takes no bytes.
  uint64_t deadline = ymOSGetMs() + 1000;
  while (done < count) {
    ssize_t n = write(p->fd, data + done, count - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      ymos::setLastErrno(errno);
      return -1;
    }
    uint64_t now = ymOSGetMs();
    if (now >= deadline) {
      // A timeout is not answered with -1: the bytes sent so far are returned, so callers must
      // compare the answer with count.
      ymos::setLastError(YM_ERROR_TIMEOUT);
      break;
    }
    pollfd pfd{p->fd, POLLOUT, 0};
    // Waits until the port can take more. The difference lies between 1 and 1000 here, so the cast
    // cannot overflow or turn into an endless wait.
    poll(&pfd, 1, static_cast<int>(deadline - now));
  }
  if (written) *written = done;
  return static_cast<int>(done);
}

int ymOSSerialClose(YMHANDLE port) {
  // Unregistering comes before the close, so later lookups fail and the descriptor, whose number
  // may be reused, is closed only once.
  YMSerial* p = (port && port != YM_INVALID_HANDLE) ? ports().take(port) : nullptr;
  if (!p) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return -1;
  }
  close(p->fd);
  delete p;
  return 0;
}

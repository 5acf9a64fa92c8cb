/*
 * Formats messages and appends them to one log file, which is opened at the first write. The
 * output functions lead to writeV, which formats before it takes g_logMutex and then hands the
 * text to writeLocked. The mutex guards the log name and the open file. Changing the name or
 * closing the log only drops the file, and the next message opens it again.
 */
#include "errlog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "userdirs.h"

namespace {

std::mutex g_logMutex;
std::string g_name = "Orlivex";
FILE* g_file = nullptr;

// The result ends in '/' in both cases, as logPath appends the file name directly.
std::string logDir() {
  if (const char* e = std::getenv("ORLIVEX_LOG_DIR"); e && *e) {
    std::string d = e;
    if (d.back() != '/') d += '/';
    return d;
  }
  return sysutil::userConfigDir() + "Logs/";
}

// A name without folders: the log always lands in the log folder.
std::string safeName(const char* name) {
  std::string n = name ? name : "";
  size_t slash = n.find_last_of('/');
  if (slash != std::string::npos) n = n.substr(slash + 1);
  if (n.empty() || n == "." || n == "..") n = "Orlivex";
  return n;
}

std::string logPath() { return logDir() + g_name + ".log"; }

// Caller holds g_logMutex.
void writeLocked(const char* text, size_t n) {
  // After a failed open g_file stays null, so each message tries again and goes to stderr
  // meanwhile.
  if (!g_file) {
    sysutil::makeDirs(logDir());
    g_file = std::fopen(logPath().c_str(), "ab");
  }
  if (g_file) {
    std::fwrite(text, 1, n, g_file);
    // Flushed for each message, so the text is out of the process's buffer if it ends abruptly.
    std::fflush(g_file);
  }
  static const bool echo = std::getenv("ORLIVEX_LOG_STDERR") != nullptr;
  if (echo || !g_file) std::fwrite(text, 1, n, stderr);
}

int writeV(const char* format, va_list args) {
  if (!format) return -1;
  va_list copy;
  // The first vsnprintf uses up its argument list; the copy keeps args usable for a second pass.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return -1;
  std::lock_guard<std::mutex> lock(g_logMutex);
  // n leaves out the terminator: 511 characters fit in small, while 512 need a buffer of 513 and a
  // second formatting.
  if (static_cast<size_t>(n) < sizeof small) {
    writeLocked(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    writeLocked(big.data(), static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

int ErrOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = writeV(format, args);
  va_end(args);
  return r;
}

int DbgOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = writeV(format, args);
  va_end(args);
  return r;
}

int ErrFmtOutV(uint32_t, const char* format, va_list args) { return writeV(format, args); }

int ErrFmtOut(uint32_t level, uint32_t, uint32_t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = ErrFmtOutV(level, format, args);
  va_end(args);
  return r;
}

// The code is padded to eight hex digits: 26 prints as MSG(0x0000001A).
int ErrMsgOut(uint32_t code, const char* text, uint32_t, uint32_t, uint32_t, uint32_t) {
  return ErrOut("MSG(0x%08X): %s\n\r", code, text ? text : "");
}

int ErrLogSetFileName(const char* name) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::string n = safeName(name);
  // The same name keeps the file open.
  if (n != g_name && g_file) {
    std::fclose(g_file);
    g_file = nullptr;
  }
  g_name = n;
  return 0;
}

int ErrLogClose(void) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  return 0;
}

// Gives the path the next message would use, whether or not the file exists; a path that is too
// long is cut and still answers 0.
int ErrLogGetPath(char* buffer, uint32_t room) {
  if (!buffer || room == 0) return -1;
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::string p = logPath();
  size_t n = std::min<size_t>(p.size(), room - 1);
  std::memcpy(buffer, p.data(), n);
  buffer[n] = '\0';
  return 0;
}

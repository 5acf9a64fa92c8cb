/*
 * Writes events as CSV lines into one file per local day, in an events folder below the HTTP
 * server's folder, and reads them back. ymEventLog_Event builds a line with quoted, and
 * ymEventLog_SplitLine undoes that quoting. The last code is cached with the path it belongs to,
 * both under g_logMutex, so the file is read again only when today's path differs from the cached
 * one.
 */
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "ymeventlog.h"
#include "ymos.h"
#include "ymos_internal.h"

int ymEventLog_GetDir(char* buffer, uint32_t room) {
  char httpd[YM_MAX_PATH];
  if (ymOSGetHTTPDDir(httpd, sizeof(httpd)) != 0) {
    if (buffer && room) buffer[0] = 0;
    return -1;
  }
  return ymos::copyOut(buffer, room, std::string(httpd) + "events/");
}

// Lists regular files only, whatever their names. Sorting puts the daily logs in date order,
// because their names hold year, month and day with fixed widths. A failure answers -1 and leaves
// the list empty.
int ymEventLog_FindFiles(std::vector<std::string>& names) {
  names.clear();
  char dir[YM_MAX_PATH];
  if (ymEventLog_GetDir(dir, sizeof(dir)) != 0) return -1;
  DIR* d = opendir(dir);
  if (!d) {
    ymos::setLastErrno(errno);
    return -1;
  }
  const std::string folder = dir;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return static_cast<int>(std::min<size_t>(names.size(), INT_MAX));
}

namespace {

std::mutex g_logMutex;
// The last code written, valid for the log file it was written to.
std::string g_lastPath;
int g_lastCode = 0;

// Line breaks become spaces, so an event stays on one line, as lastCodeInFile relies on. A field
// with a comma or quote is wrapped and its quotes doubled: a "b", c becomes "a ""b"", c".
std::string quoted(const char* text) {
  std::string field = text ? text : "";
  std::replace(field.begin(), field.end(), '\n', ' ');
  std::replace(field.begin(), field.end(), '\r', ' ');
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Today's log and the folder it lies in; false when the folder has no place.
bool todaysLog(std::string* folder, std::string* path) {
  char dir[YM_MAX_PATH];
  if (ymEventLog_GetDir(dir, sizeof(dir)) != 0) return false;
  const time_t now = time(nullptr);
  struct tm tm {};
  if (!localtime_r(&now, &tm)) return false;
  char name[64];
  strftime(name, sizeof(name), "events_%Y-%m-%d.csv", &tm);
  *folder = dir;
  *path = *folder + name;
  return true;
}

bool makeFolder(const std::string& folder) {
  // The HTTP server's folder and its events folder; each may exist already.
  const std::string parent = folder.substr(0, folder.find_last_of('/', folder.size() - 2) + 1);
  // The result is not checked: if the parent is really missing, the next mkdir fails and reports
  // it.
  if (!parent.empty()) mkdir(parent.c_str(), 0755);
  if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return true;
  ymos::setLastErrno(errno);
  return false;
}

// The code field of the file's last event; 0 when it has none.
int lastCodeInFile(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  bool header = true;
  // The first line is the column header and empty lines are skipped, so last ends up as the latest
  // event.
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    if (!line.empty()) last = line;
  }
  // Without events last is empty and splits into a single empty field, which gives 0 below.
  const std::vector<std::string> fields = ymEventLog_SplitLine(last);
  if (fields.size() < 2) return 0;
  return static_cast<int>(strtol(fields[1].c_str(), nullptr, 10));
}

}  // namespace

// Splits at commas outside quotes; inside them a doubled quote stands for one. a,"b,c",d gives
// three fields, and a trailing comma gives an empty last field.
std::vector<std::string> ymEventLog_SplitLine(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        inQuotes = false;
      }
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

// The lock covers the whole call, so threads cannot both find the file empty and write the header
// twice, and the cached code matches the last line written here.
int ymEventLog_Event(uint32_t code, uint32_t subCode, const char* name, const char* title, const char* text,
                     const char* detail) {
  std::lock_guard<std::mutex> hold(g_logMutex);
  std::string folder, path;
  if (!todaysLog(&folder, &path) || !makeFolder(folder)) return -1;
  struct stat st;
  const bool fresh = stat(path.c_str(), &st) != 0 || st.st_size == 0;
  FILE* f = fopen(path.c_str(), "a");
  if (!f) {
    ymos::setLastErrno(errno);
    return -1;
  }
  const time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
  std::string line;
  if (fresh) line = YM_EVENTLOG_HEADER "\n";
  line += std::string(stamp) + "," + std::to_string(code) + "," + std::to_string(subCode) + "," + quoted(name) +
          "," + quoted(title) + "," + quoted(text) + "," + quoted(detail) + "\n";
  // Header and event go out as one string, so a new file gets both from the same write.
  const bool written = fwrite(line.data(), 1, line.size(), f) == line.size();
  // fclose comes first in the test, so the file is closed even after a short write; it can also
  // report an error in the buffered data.
  if (fclose(f) != 0 || !written) {
    ymos::setLastErrno(errno);
    return -1;
  }
  // Updated only after a successful write, so a failed event does not become the last code.
  g_lastPath = path;
  g_lastCode = static_cast<int>(code);
  return 0;
}

int ymEventLog_GetLastEventCode(void) {
  std::lock_guard<std::mutex> hold(g_logMutex);
  std::string folder, path;
  if (!todaysLog(&folder, &path)) return 0;
  // True at the first call and after midnight. A day without a log gives 0, which is cached too
  // until an event is written.
  if (path != g_lastPath) {
    g_lastPath = path;
    g_lastCode = lastCodeInFile(path);
  }
  return g_lastCode;
}

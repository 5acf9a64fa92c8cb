/*
 * Works out the settings folder from the environment and creates chains of folders; a path from
 * userConfigDir need not exist until makeDirs has been called on it.
 */
#include "userdirs.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace sysutil {

std::string userConfigDir() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    base = "/tmp";
  }
  if (base.back() != '/') base += '/';
  return base + "Quorvel/";
}

bool makeDirs(const std::string& dir) {
  if (dir.empty()) return false;
  std::string part;
  // A folder is made when the slash behind it is reached: "/a/b" tries "/a", then "/a/b".
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      if (!part.empty() && part != "/") {
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
      }
    }
    if (i < dir.size()) part += dir[i];
  }
  // EEXIST also comes from a plain file of that name, so the result is checked here.
  struct stat st{};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace sysutil

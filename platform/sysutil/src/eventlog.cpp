#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>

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

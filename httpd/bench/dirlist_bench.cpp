// Time of the first NextDirEntry answer for a large folder (the folder is read and
// grouped then), against ls of the same folder. Usage: httpd_dirlist_bench [work folder]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "httprequest.h"
#include "virtualdir.h"
#include "ymalloc.h"
#include "ymcfg.h"

namespace {

double nowSeconds() {
  // The monotonic clock is not moved by changes to the system time, so differences between two
  // readings hold.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The pattern must take exactly one int; numbering starts at 1. The files stay empty because only
// their names matter, and an existing file of the same name is truncated.
void makeFolder(const std::string& dir, int count, const char* pattern) {
  mkdir(dir.c_str(), 0755);
  for (int i = 0; i < count; ++i) {
    char name[64];
    snprintf(name, sizeof name, pattern, i + 1);
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (f) fclose(f);
  }
}

// The time covers the whole request handling, but not the release of the body, which the caller
// owns.
double firstAnswer(const char* folder) {
  std::string line = std::string("GET /QELXMLNextDirEntryFlush?/Bench/") + folder + " HTTP/1.1";
  char* body = nullptr;
  unsigned int length = 0;
  CHttpRequest request;
  double t0 = nowSeconds();
  g_client.HandleRequest(&line[0], body, length, &request);
  double t = nowSeconds() - t0;
  if (body) YMFree(body);
  return t;
}

// Includes the start of the shell. It runs after firstAnswer on the same folder, so ls can profit
// from directory data the system has cached by then.
double lsTime(const std::string& dir) {
  std::string cmd = "ls '" + dir + "' > /dev/null";
  double t0 = nowSeconds();
  if (system(cmd.c_str()) != 0) fprintf(stderr, "ls failed\n");
  return nowSeconds() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/dirlist-bench-XXXXXX";
  std::string root = argc > 1 ? argv[1] : (mkdtemp(tmpl) ? tmpl : "/tmp");
  // Set before the first configuration call, so that the Bench entry goes to a store in the work
  // folder.
  setenv("ORLIVEX_CONFIG", (root + "/store.txt").c_str(), 1);
  ymCFGClose(-1, 0);
  uint32_t len = static_cast<uint32_t>(root.size());
  ymCFGValueString(-1, "QEL\\NetServer\\FileDirs", "Bench", &root[0], &len, 1);
  // Builds the folder list anew, now that the Bench entry exists for the request path to resolve.
  FreeFileDir();
  InitFileDir();

  struct {
    const char* folder;
    int count;
    const char* pattern;
  } cases[] = {{"frames", 100000, "shot_%06d.dpx"}, {"plain", 20000, "file_%d.bin"}};
  for (const auto& c : cases) {
    std::string dir = root + "/" + c.folder;
    makeFolder(dir, c.count, c.pattern);
    double ours = firstAnswer(c.folder);
    double ls = lsTime(dir);
    printf("%-7s %6d files: first NextDirEntry %.3f s, ls %.3f s, ratio %.1f\n", c.folder, c.count, ours, ls,
           ls > 0 ? ours / ls : 0.0);
  }
  printf("folders left in %s\n", root.c_str());
  return 0;
}

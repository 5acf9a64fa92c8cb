#include "testsupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orlivex::test {
namespace {

struct ProcessSandbox {
  std::string dir;
  pid_t owner = getpid();
  ProcessSandbox() {
    std::string tmpl = (fs::temp_directory_path() / "orlivex-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir = tmpl;
    fs::create_directories(dir + "/home/.config");
    fs::create_directories(dir + "/logs");
    fs::create_directories(dir + "/lib");
    // The per-user runtime folder (the NDI layer's registry): private as the system's is.
    fs::create_directories(dir + "/run");
    fs::permissions(dir + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // Set before main so every layer and Qt see them from the first call.
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/home/.cache").c_str(), 1);
    setenv("ORLIVEX_CONFIG", (dir + "/qelconfig.txt").c_str(), 1);
    setenv("ORLIVEX_LOG_DIR", (dir + "/logs").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    // An empty library folder: no test loads a run-time library (the HTTP server) by
    // accident; one that wants it names its folder.
    setenv("ORLIVEX_LIB_DIR", (dir + "/lib").c_str(), 1);
  }
  ~ProcessSandbox() {
    // Forked children (death tests) exit through here too: only the creator cleans up.
    if (getpid() == owner && !std::getenv("ORLIVEX_KEEP_TEST_DIR")) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  }
};

ProcessSandbox& sandbox() {
  static ProcessSandbox s;
  return s;
}

// Make the sandbox before any test or static object of the test asks for a path: ahead
// of the static objects of other files too (a module object that reads the
// configuration store when it is built must not find the user's own store).
struct SandboxReady {
  SandboxReady() { sandbox(); }
};
__attribute__((init_priority(101))) SandboxReady g_sandboxReady;

}  // namespace

const std::string& processTempDir() { return sandbox().dir; }

std::string makeTempDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::string d = sandbox().dir + "/" + prefix + std::to_string(counter++);
  fs::create_directories(d);
  return d;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace orlivex::test

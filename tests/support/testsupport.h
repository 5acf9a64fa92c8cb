// Helpers shared by the tests of every subsystem.
#pragma once

#include <string>

namespace orlivex::test {

// The temporary folder made for this test process (removed at exit). HOME,
// XDG_CONFIG_HOME, XDG_RUNTIME_DIR, ORLIVEX_CONFIG, ORLIVEX_LOG_DIR and ORLIVEX_LIB_DIR
// (an empty folder) point inside it.
const std::string& processTempDir();

// A fresh, empty folder inside the process's temporary folder.
std::string makeTempDir(const std::string& prefix = "t");

// Whole-file helpers for fixtures.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

// Sets an environment variable while it lives and puts back what stood there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace orlivex::test

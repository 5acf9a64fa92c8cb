// The error log's text written since a point in a test.
#pragma once

#include <string>

#include "errlog.h"
#include "testsupport.h"

namespace orlivex::test {

// The log text written since construction.
class LogWatch {
 public:
  LogWatch() : m_start(all().size()) {}
  std::string text() const { return all().substr(m_start); }
  size_t count(const std::string& needle) const {
    std::string t = text();
    size_t n = 0;
    for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + needle.size())) ++n;
    return n;
  }
  bool has(const std::string& needle) const { return count(needle) > 0; }

 private:
  static std::string all() {
    char path[4096];
    if (ErrLogGetPath(path, sizeof path) != 0) return {};
    return readFile(path);
  }
  size_t m_start;
};

}  // namespace orlivex::test

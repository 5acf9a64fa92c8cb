// A settings object that records every accessor call (name and arguments) and answers
// a scripted value; generated from qelsettings_ops.inc, so it follows the class.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qelsettings.h"

namespace qeltest {

// These overloads have to stand before argList: for plain types such as int, a template finds only
// the functions declared ahead of it.
inline std::string argText(uint32_t v) { return std::to_string(v); }
inline std::string argText(int v) { return std::to_string(v); }
inline std::string argText(long v) { return std::to_string(v); }
inline std::string argText(bool v) { return v ? "true" : "false"; }
inline std::string argPtr(const void* p) {
  char b[32];
  snprintf(b, sizeof b, "@%p", p);
  return b;
}
inline std::string argText(uint32_t* p) { return argPtr(p); }
inline std::string argText(int* p) { return argPtr(p); }
inline std::string argText(uint8_t* p) { return argPtr(p); }
inline std::string argText(MEDIACMD* p) { return argPtr(p); }
// Text is quoted by content where other pointers show their address, so an empty string and null
// stay distinct in the call text.
inline std::string argText(char* p) { return p ? "\"" + std::string(p) + "\"" : std::string("null"); }

template <typename... A>
std::string argList(A... a) {
  std::vector<std::string> parts{argText(a)...};
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : ", ") + p;
  return s;
}

class RecordingSettings : public CQELSettings {
 public:
  std::vector<std::string> calls;                         // "name(args)"
  std::map<std::string, int> answers;                     // per accessor; else fallbackAnswer
  std::map<std::string, std::function<int()>> actions;    // run in place of an answer
  std::set<std::string> real;                             // these run the class's own body
  int fallbackAnswer = 7;

  std::string joined() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : "; ") + c;
    return s;
  }
  // Cuts each entry at its first parenthesis, which leaves the bare accessor name.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& c : calls) n.push_back(c.substr(0, c.find('(')));
    return n;
  }

// Turns each listed operation into an override. The parenthesised args serve both as the call to
// argList and as the call to the base, and the qualified base name avoids calling the override
// again.
#define QS_OP(kind, name, params, args, target)                                   \
  int name params override {                                                      \
    return record(#name, argList args, [&]() -> int { return CQELSettings::name args; }); \
  }
#include "qelsettings_ops.inc"
#undef QS_OP

 private:
  int record(const char* name, const std::string& args, const std::function<int()>& own) {
    std::string n = name;
    // ValueCmd runs unrecorded, and the accessors it calls come back through the overrides into
    // this function.
    if (n == "ValueCmd") return own();
    // Noted before any body runs, so calls made from inside a real body follow their caller in the
    // list.
    calls.push_back(n + "(" + args + ")");
    // A real body wins over an action, an action over a scripted answer, and the fallback comes
    // last.
    if (real.count(n)) return own();
    auto a = actions.find(n);
    if (a != actions.end()) return a->second();
    auto it = answers.find(n);
    return it != answers.end() ? it->second : fallbackAnswer;
  }
};

}  // namespace qeltest

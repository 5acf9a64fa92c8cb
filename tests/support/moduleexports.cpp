/*
 * Runs nm on a module through the shell, gathers its whole output and sorts the symbol names into
 * two sets, functions and others. readModuleExports quotes the path, checks how nm ended before it
 * parses, and drops the names that linkerMark or runtimeCopy recognise. On failure read stays
 * false and error carries the message.
 */
#include "moduleexports.h"

#include <stdio.h>
#include <sys/wait.h>

#include <sstream>

namespace orlivex::test {

namespace {

// The module path in single quotes for the shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // No escape works inside single quotes, so a quote in the path closes the string, adds an
  // escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool linkerMark(const std::string& name) {
  static const std::set<std::string> kMarks = {"_init", "_fini", "_edata", "_end", "__bss_start"};
  return kMarks.count(name) != 0;
}

// A weak copy of a template of the standard library (std::, __gnu_cxx::), which default
// visibility keeps in the table of every module that instantiates it.
bool runtimeCopy(const std::string& name, char type) {
  // A strong definition is kept even when its name has one of the prefixes below.
  if (type != 'W' && type != 'V' && type != 'u') return false;
  static const char* const kPrefixes[] = {"_ZNSt",         "_ZNKSt",         "_ZSt",    "_ZTVSt",
                                          "_ZTISt",        "_ZTSSt",         "_ZNSa",   "_ZNKSa",
                                          "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx", "_ZGVZNSt"};
  for (const char* prefix : kPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

ModuleExports readModuleExports(const std::string& path) {
  ModuleExports out;
  // Standard error joins the same pipe, so nm's complaint ends up in the error text.
  const std::string command = "nm -D --defined-only --format=posix " + quoted(path) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    out.error = "nm could not be started";
    return out;
  }
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.error = "nm failed: " + text;
    return out;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, type;
    if (!(fields >> name >> type) || type.size() != 1) continue;
    const char kind = type[0];
    if (linkerMark(name) || runtimeCopy(name, kind)) continue;
    // A weak function (type W) that passed the filters goes to others, noted as "name (W)".
    if (kind == 'T' || kind == 'i')
      out.functions.insert(name);
    else
      out.others.insert(name + " (" + type + ")");
  }
  out.read = true;
  return out;
}

}  // namespace orlivex::test

// What a shared module exports: its dynamic symbol table as `nm -D --defined-only` reads
// it, without the linker's own marks and the weak copies of C++ runtime templates that
// every module compiled with the standard library carries.
#pragma once

#include <set>
#include <string>

namespace orlivex::test {

struct ModuleExports {
  bool read = false;  // false: nm could not read the module (see error)
  std::string error;
  std::set<std::string> functions;  // exported code
  std::set<std::string> others;     // exported data and anything else
};

ModuleExports readModuleExports(const std::string& path);

}  // namespace orlivex::test

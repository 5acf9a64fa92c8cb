// The test's hold on one variant of the stand-in HTTP server library: its folder, the
// calls it noted and its test entry points.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include "mediacmd.h"
#include "qelhttpd_hooks.h"

namespace orlivex::test {

class FakeLibrary {
 public:
  // Names the variant's folder as the library folder and takes a hold on the library,
  // so its notes outlive every release by the program; the notes start empty.
  explicit FakeLibrary(const std::string& variant) : m_dir(std::string(SURFACES_FAKE_HTTPD_DIR) + "/" + variant) {
    const char* before = getenv("ORLIVEX_LIB_DIR");
    m_previous = before ? before : "";
    setenv("ORLIVEX_LIB_DIR", m_dir.c_str(), 1);
    m_handle = dlopen((m_dir + "/" QELHTTPD_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle) call<void (*)()>("fakeHttpdClear")();
  }
  ~FakeLibrary() {
    setenv("ORLIVEX_LIB_DIR", m_previous.c_str(), 1);
    if (m_handle) dlclose(m_handle);
  }
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;

  bool loaded() const { return m_handle != nullptr; }

  // The calls noted so far, each followed by a comma.
  std::string calls() {
    char text[512] = "";
    call<void (*)(char*, unsigned)>("fakeHttpdCalls")(text, sizeof text);
    return text;
  }
  // The installed hooks, called as the server calls them.
  int request(char* text, char** body) { return call<int (*)(char*, char**)>("fakeHttpdRequest")(text, body); }
  int record(MEDIACMD* r) { return call<int (*)(unsigned, MEDIACMD*)>("fakeHttpdRecord")(0, r); }
  // The request hook on a worker of the library, which its qelQuit waits for.
  void requestOnWorker(const char* text) { call<void (*)(const char*)>("fakeHttpdRequestOnWorker")(text); }
  int workerResult(char** body) { return call<int (*)(char**)>("fakeHttpdWorkerResult")(body); }

 private:
  template <typename Fn>
  Fn call(const char* name) {
    return reinterpret_cast<Fn>(dlsym(m_handle, name));
  }

  std::string m_dir;
  std::string m_previous;
  void* m_handle = nullptr;
};

}  // namespace orlivex::test

// Test interface of the NDI layer: scripted sources, forced failures and a record of
// what senders were made and handed. Product code never includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ymtypes.h"

enum NdiTestFailure {
  NDI_TEST_FAIL_CPU = 1,     // NDIlib_is_supported_CPU answers false
  NDI_TEST_FAIL_INIT = 2,    // NDIlib_initialize answers false
  NDI_TEST_FAIL_FINDER = 4,  // NDIlib_find_create2 answers null
  NDI_TEST_FAIL_SENDER = 8   // NDIlib_send_create answers null
};

struct NdiTestSource {
  std::string name;
  std::string url;
};

struct NdiTestSender {
  std::string name;
  bool groups = false;  // a group text was given
  bool clockVideo = false;
  bool clockAudio = false;
};

struct NdiTestMetadata {
  int sender = -1;  // index into ndiTestSenders()
  int length = 0;
  int64_t timecode = 0;
  std::string text;  // the bytes as handed
};

struct NdiTestFrame {
  int sender = -1;
  int xres = 0, yres = 0;
  uint32_t fourcc = 0;
  int rateN = 0, rateD = 0;
  float aspect = 0;
  int format = 0;
  int64_t timecode = 0;
  int stride = 0;
  bool metadata = false;
  int64_t timestamp = 0;
  const void* data = nullptr;  // the address handed, for telling buffers apart
  uint64_t hash = 0;           // ndiTestHash of stride x yres bytes
};

// The hash frames are recorded with (64-bit FNV-1a).
YM_EXPORT uint64_t ndiTestHash(const void* data, size_t bytes);

struct NdiTestCounts {
  int supportedCalls = 0;
  int initializeCalls = 0;
  int findCreates = 0;
  int findDestroys = 0;
  int getSources = 0;
};

// Back to the start and recording from here on: no failures, no script, empty records;
// the library is no longer initialised. Senders made earlier stay announced. Without a
// call nothing is recorded (a program's frames are not kept).
YM_EXPORT void ndiTestReset();
// A mask of NdiTestFailure values.
YM_EXPORT void ndiTestSetFailures(int mask);
// Finders list exactly these sources (in this order) in place of the registry.
YM_EXPORT void ndiTestScriptSources(const std::vector<NdiTestSource>& sources);
// Finders read the registry again.
YM_EXPORT void ndiTestScriptOff();

YM_EXPORT std::vector<NdiTestSender> ndiTestSenders();
YM_EXPORT std::vector<NdiTestMetadata> ndiTestMetadata();
YM_EXPORT std::vector<NdiTestFrame> ndiTestFrames();
YM_EXPORT NdiTestCounts ndiTestCounts();

// The registry folder (created when missing).
YM_EXPORT std::string ndiTestRegistryDir();
// Removes this process's announcements, as its exit does.
YM_EXPORT void ndiTestWithdrawAll();

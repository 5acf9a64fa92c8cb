// libFuzzer entry: request parsing, dispatch and file serving.
#include "fuzz_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  httpdFuzzRequest(data, size);
  return 0;
}

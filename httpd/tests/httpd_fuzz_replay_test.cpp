// Replays the committed fuzz corpus of the request parser as a normal test, and
// checks a few answers that the corpus pins down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_request.h"
#include "httpd_testing.h"
#include "httpserver.h"

namespace {

std::string run(const std::string& request) {
  return httpdFuzzRequest(reinterpret_cast<const uint8_t*>(request.data()), request.size());
}

TEST(FuzzCorpus, EveryInputIsHandled) {
  const char* dir = HTTPD_FUZZ_CORPUS;
  defaultconfig();
  httpdTestSetReceiveTimeout(1000);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string reply = run(ss.str());
    // Whatever came in, an answer is a whole status line or nothing at all.
    if (!reply.empty()) {
      EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0), 0u) << entry.path();
    }
    count++;
  }
  EXPECT_GT(count, 0);
}

TEST(FuzzCorpus, InMemoryRequestsReachTheFileServer) {
  defaultconfig();
  EXPECT_EQ(run("GET /a.txt HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n").rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u);
  EXPECT_EQ(run("GET /../secret.txt HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
  EXPECT_EQ(run("BREW /pot HTTP/1.1\r\n\r\n"), "");
}

}  // namespace

/*
 * Keeps the state of a network clock client without touching the network: one process-wide Client
 * remembers whether it runs, its interface, its domain and a log of starts and ends. The public
 * calls take its mutex when they need that state. While running, the time comes from the local
 * real-time clock; the master's identity and the offset are never available. The test calls read
 * or reset the same object.
 */
#include "nettime.h"

#include <arpa/inet.h>
#include <string.h>
#include <time.h>

#include <mutex>
#include <string>
#include <vector>

#include "nettime_testing.h"

namespace {

// Longest dotted IPv4 text ("255.255.255.255").
constexpr size_t kMaxAddress = 15;
// The log is for tests; a long-running process must not grow it without end.
constexpr size_t kMaxLog = 1024;

// interfaceAddress is empty whenever running is false; ending and resetting clear both together.
struct Client {
  std::mutex lock;
  bool running = false;
  std::string interfaceAddress;
  uint32_t domain = 0;
  std::vector<std::string> log;

  // The caller must hold the lock. At 1024 entries the oldest is dropped first, so later entries
  // move down one index.
  void note(std::string entry) {
    if (log.size() >= kMaxLog) log.erase(log.begin());
    log.push_back(std::move(entry));
  }
};

Client& client() {
  static Client c;
  return c;
}

int copyText(const std::string& value, char* text, uint32_t room) {
  if (!text || room == 0) return -1;
  const size_t n = value.size() < room - 1 ? value.size() : room - 1;
  memcpy(text, value.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

bool isDottedIPv4(const char* text) {
  // Looks at 16 bytes at most, enough to tell that a text is too long without reading further.
  if (!text || strnlen(text, kMaxAddress + 1) > kMaxAddress) return false;
  in_addr address;
  return inet_pton(AF_INET, text, &address) == 1;
}

}  // namespace

int ymPTPStart(const char* interfaceAddress) {
  if (!isDottedIPv4(interfaceAddress)) return -1;
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  // A refused start leaves the running client and the log unchanged.
  if (c.running) return -1;
  c.running = true;
  c.interfaceAddress = interfaceAddress;
  c.note("start " + c.interfaceAddress);
  return 0;
}

int ymPTPEnd(void) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  // Noted before the address is cleared, since the entry contains it.
  c.note(c.running ? "end " + c.interfaceAddress : std::string("end"));
  c.running = false;
  c.interfaceAddress.clear();
  return 0;
}

int ymPTPGetStatus(int) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.running ? YMPTP_STATUS_LISTENING : YMPTP_STATUS_STOPPED;
}

int ymPTPSetTargetDomain(uint32_t domain) {
  // Refused before anything is stored, so the earlier domain stays.
  if (domain > 255) return -1;
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  c.domain = domain;
  return 0;
}

int ymPTPGetSourcePortID(char* text, uint32_t room) {
  // No grand-master is ever heard here.
  copyText(std::string(), text, room);
  return -1;
}

int ymPTPGetDomain(char* text, uint32_t room) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!c.running) {
    // Empties the text, so the caller does not read an old value after the failure.
    copyText(std::string(), text, room);
    return -1;
  }
  return copyText(std::to_string(c.domain), text, room) < 0 ? -1 : 0;
}

int ymPTPGetVersion(char* text, uint32_t room) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!c.running) {
    copyText(std::string(), text, room);
    return -1;
  }
  return copyText("2", text, room) < 0 ? -1 : 0;
}

// Both results are zeroed before the running check, so failures after the pointer test leave
// zeros.
int ymPTPGetTime_Nano(int64_t* seconds, uint32_t* nanoseconds) {
  if (!seconds || !nanoseconds) return -1;
  *seconds = 0;
  *nanoseconds = 0;
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!c.running) return -1;
  // Without a grand-master the client runs on the local clock.
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
  *seconds = now.tv_sec;
  *nanoseconds = static_cast<uint32_t>(now.tv_nsec);
  return 0;
}

// The answer is the same running or stopped, so the state is not consulted.
int ymPTPGetOffset_Nano(int64_t* offset) {
  if (!offset) return -1;
  *offset = 0;
  return -1;
}

// Unlike ymPTPEnd, this logs nothing, so the log is really empty afterwards.
void ymPTPTestReset(void) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  c.running = false;
  c.interfaceAddress.clear();
  c.domain = 0;
  c.log.clear();
}

uint32_t ymPTPTestLogCount(void) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  return static_cast<uint32_t>(c.log.size());
}

int ymPTPTestLogEntry(uint32_t index, char* text, uint32_t room) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  // Leaves text untouched when there is no such entry.
  if (index >= c.log.size()) return -1;
  return copyText(c.log[index], text, room);
}

int ymPTPTestInterface(char* text, uint32_t room) {
  Client& c = client();
  std::lock_guard<std::mutex> guard(c.lock);
  // While stopped this answers 0 with an empty text, not an error.
  return copyText(c.interfaceAddress, text, room);
}

/*
 * Plays the device end of a serial line: a background thread reads the pseudo-terminal master,
 * splits the bytes into lines and hands each to command, which updates the screen, LED and counter
 * state or sends back a queued key answer. Tests look at that state from another thread, so it is
 * touched only under m_lock and the getters return copies. The descriptor is set before the thread
 * starts and closed only after it is joined.
 */
#include "testpanel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace orlivex::test {

namespace {

const int kColumns = 20;
const int kLines = 4;

// True only if all count characters exist and are ASCII digits, which lets command call std::stoi
// without a throw.
bool digits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

TestPanel::TestPanel() : m_screen(kColumns * kLines, ' ') {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
    const char* name = ptsname(m_master);
    if (name) m_device = name;
  }
  // An empty name covers a failure of any step above; no thread is started then, and the
  // destructor has nothing to join or close.
  if (m_device.empty()) {
    if (m_master >= 0) close(m_master);
    m_master = -1;
    return;
  }
  m_thread = std::thread([this] { run(); });
}

TestPanel::~TestPanel() {
  m_running = false;
  // The 10 ms poll limit lets the thread see the cleared flag even when the line is silent;
  // joining before the close keeps it off a closed descriptor.
  if (m_thread.joinable()) m_thread.join();
  if (m_master >= 0) close(m_master);
}

std::string TestPanel::keyPacket(int code) {
  // Built from a character list because the packet holds zero bytes, which would end a C string
  // early. The code is the fourth of seven bytes.
  return std::string{'\x58', '\x03', '\x00', static_cast<char>(code), '\x00', '\x00', '\x00'};
}

void TestPanel::answerKeyRequest(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_keyAnswers.push_back(bytes);
}

void TestPanel::run() {
  std::string pending;
  while (m_running) {
    pollfd pfd{m_master, POLLIN, 0};
    const int ready = poll(&pfd, 1, 10);
    if (ready == 0) {
      // Quiet without a hang-up: the program holds the terminal open.
      std::lock_guard<std::mutex> hold(m_lock);
      m_opened = true;
      m_closed = false;
      continue;
    }
    if (ready < 0) continue;
    char buf[512];
    const ssize_t n = (pfd.revents & POLLIN) ? read(m_master, buf, sizeof buf) : -1;
    if (n <= 0) {
      // No side of the terminal is open: before the program opens it, or after it closed.
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_opened) m_closed = true;
      }
      // poll returns at once while the terminal is hung up, so without this pause the loop would
      // spin.
      usleep(5000);
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_opened = true;
      m_closed = false;
    }
    // A read can end in the middle of a line, so the unfinished tail waits here for the next one.
    pending.append(buf, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      command(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
}

void TestPanel::command(const std::string& line) {
  std::string answer;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (line == "C") {
      m_screen.assign(kColumns * kLines, ' ');
      ++m_clears;
    } else if (line == "B") {
      m_boot = m_screen;
      ++m_bootStores;
    } else if (line == "K") {
      ++m_keyRequests;
      if (!m_keyAnswers.empty()) {
        answer = m_keyAnswers.front();
        m_keyAnswers.pop_front();
      }
    } else if (line.size() >= 7 && line[0] == 'T' && digits(line, 1, 5) && line[6] == ':') {
      const int l = line[1] - '0';
      const int c = std::stoi(line.substr(2, 2));
      const int n = std::stoi(line.substr(4, 2));
      if (l < kLines && c + n <= kColumns && line.size() == 7u + static_cast<size_t>(n))
        m_screen.replace(static_cast<size_t>(l * kColumns + c), static_cast<size_t>(n), line.substr(7));
      else
        m_badLines.push_back(line);
    } else if (line.size() >= 3 && line[0] == 'L' && line[1] >= '0' && line[1] <= '3' && line[2] == ',') {
      const int led = line[1] - '0';
      m_leds[led] = line.substr(3);
      m_ledCommands.push_back(std::to_string(led) + ":" + m_leds[led]);
    } else {
      m_badLines.push_back(line);
    }
  }
  // Sent after the lock is released, so a blocking write cannot hold up the getters. The loop
  // finishes a partial write and gives up on an error.
  if (!answer.empty()) {
    size_t done = 0;
    while (done < answer.size()) {
      const ssize_t w = write(m_master, answer.data() + done, answer.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
  }
}

std::string TestPanel::screen() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_screen;
}

// screen() takes the lock itself; holding it here as well would lock a non-recursive mutex twice.
std::string TestPanel::line(int n) const { return screen().substr(static_cast<size_t>(n * kColumns), kColumns); }

std::string TestPanel::bootScreen() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_boot;
}

int TestPanel::bootStores() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bootStores;
}

int TestPanel::clears() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_clears;
}

int TestPanel::keyRequests() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_keyRequests;
}

std::vector<std::string> TestPanel::ledCommands() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_ledCommands;
}

std::string TestPanel::led(int n) const {
  std::lock_guard<std::mutex> hold(m_lock);
  return n >= 0 && n < 4 ? m_leds[n] : std::string();
}

std::vector<std::string> TestPanel::badLines() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_badLines;
}

bool TestPanel::closed() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_closed;
}

bool TestPanel::waitFor(const std::function<bool()>& pred, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // pred runs without m_lock held, so it may call the getters, and it is tried at least once even
  // with a zero timeout.
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(2000);
  }
  return true;
}

}  // namespace orlivex::test

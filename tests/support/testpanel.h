// A front panel on a pseudo-terminal for tests: the program opens device() as its
// serial port; the panel decodes the LCD and LED lines it is sent (the protocol of
// lcdpanel.h) and answers key-state requests with the key bytes a test queued.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlivex::test {

class TestPanel {
 public:
  TestPanel();
  ~TestPanel();
  TestPanel(const TestPanel&) = delete;
  TestPanel& operator=(const TestPanel&) = delete;

  // The device the program opens; empty when no pseudo-terminal could be made.
  const std::string& device() const { return m_device; }

  // One key packet of the panel for a key code.
  static std::string keyPacket(int code);
  // Bytes sent in answer to one coming key-state request; each call answers the next
  // request not yet answered. Requests with nothing queued get no answer.
  void answerKeyRequest(const std::string& bytes);

  // The LCD's 80 characters (line 0 first), blanks at start and after a clear.
  std::string screen() const;
  std::string line(int n) const;
  // The screen kept by the last power-up store, and how many stores came.
  std::string bootScreen() const;
  int bootStores() const;
  int clears() const;
  int keyRequests() const;
  // Every LED command in order, as "led:first,second".
  std::vector<std::string> ledCommands() const;
  // The pair LED n shows, as "first,second" ("" before any command).
  std::string led(int n) const;
  // Lines that were not a command of the protocol.
  std::vector<std::string> badLines() const;
  // Whether the program had the port open and closed it again.
  bool closed() const;

  // Waits (up to timeoutMs) until pred holds; answers whether it did.
  bool waitFor(const std::function<bool()>& pred, int timeoutMs = 20000) const;

 private:
  void run();
  void command(const std::string& line);

  int m_master = -1;
  std::string m_device;
  std::atomic<bool> m_running{true};
  std::thread m_thread;

  mutable std::mutex m_lock;
  std::string m_screen;
  std::string m_boot;
  int m_bootStores = 0;
  int m_clears = 0;
  int m_keyRequests = 0;
  std::deque<std::string> m_keyAnswers;
  std::vector<std::string> m_ledCommands;
  std::string m_leds[4];
  std::vector<std::string> m_badLines;
  bool m_opened = false;
  bool m_closed = false;
};

}  // namespace orlivex::test

// The mix of requests a remote control sends to the running program, for the load test
// and the benchmark: scope commands, setscope/getscope pairs, the previews of every slot
// and the status pages. A "503 Service Unavailable" means busy: the client waits the
// Retry-After it was given and asks again, and counts it. Anything else that is not the
// expected answer, or no answer at all, is a failure with a message.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpclient.h"

namespace orlivex::test::httpmix {

enum Kind { Command, Pair, Preview, StatusPage, kKinds };
inline const char* kindName(int k) {
  static const char* const names[kKinds] = {"scope commands", "setscope/getscope pairs", "previews", "status pages"};
  return names[k];
}

inline const std::string& previewTarget() {
  static const std::string t = "/QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview&speed=";
  return t;
}

// One request on a connection of its own, waiting up to receiveMs for the answer.
inline httpdtest::Reply fetch(int port, const std::string& target, int receiveMs) {
  const int s = httpdtest::connectTo(port, receiveMs);
  if (s < 0) return {};
  httpdtest::sendAll(s, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  const std::string raw = httpdtest::readAll(s);
  close(s);
  return httpdtest::parse(raw);
}

inline bool isJpeg(const httpdtest::Reply& r) {
  return r.body.size() > 2 && static_cast<unsigned char>(r.body[0]) == 0xFF &&
         static_cast<unsigned char>(r.body[1]) == 0xD8 && r.header("Content-Type") == "image/jpeg";
}

inline std::string valueReply(int v) { return "{\n \"response\": 0,\n \"value\": " + std::to_string(v) + "\n}"; }
inline std::string plainReply(int v) { return "{ \"response\": " + std::to_string(v) + " }"; }

// Whether the body is a value reply, with its value as the 32 bits it was printed from.
inline bool replyValue(const std::string& body, uint32_t* value) {
  const std::string key = "\"value\": ";
  const size_t at = body.find(key);
  if (at == std::string::npos) return false;
  *value = static_cast<uint32_t>(std::strtol(body.c_str() + at + key.size(), nullptr, 10));
  return true;
}

struct Scope {
  const char* name;
  uint32_t drawType;  // the low 24 bits of the tile's draw word
};
inline const Scope* scopes() {
  static const Scope s[6] = {{"picture", 254}, {"vector", 2},    {"waveform", 3},
                             {"waveformrgb", 4}, {"histogram", 6}, {"chromaticity", 7}};
  return s;
}

class Mix {
 public:
  Mix(int port, int receiveMs, bool keepLatencies = false)
      : m_port(port), m_receiveMs(receiveMs), m_keep(keepLatencies) {}

  // The request until it is answered with something other than a 503.
  httpdtest::Reply ask(Kind kind, const std::string& target) {
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
      httpdtest::Reply r = fetch(m_port, target, m_receiveMs);
      if (r.status != 503) {
        if (r.status == 0) fail(target + ": no answer");
        ++m_answered[kind];
        if (m_keep) {
          const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
          std::lock_guard<std::mutex> hold(m_lock);
          m_latencies[kind].push_back(ms);
        }
        return r;
      }
      ++m_busy[kind];
      const std::string after = r.header("Retry-After");
      if (after.empty()) {
        fail(target + ": 503 without Retry-After");
        return r;
      }
      std::this_thread::sleep_for(std::chrono::seconds(std::max(1, std::atoi(after.c_str()))));
    }
  }

  // One step of the mix for a client; the kinds take turns.
  void step(int client, unsigned step) {
    const int x = static_cast<int>((client + step) % 3), y = static_cast<int>((client / 3 + step) % 2);
    const std::string xy = "&x=" + std::to_string(x) + "&y=" + std::to_string(y);
    switch ((client + step) % kKinds) {
      case Command:
        command(step, xy);
        break;
      case Pair: {
        const Scope& s = scopes()[(client * 7 + step) % 6];
        std::lock_guard<std::mutex> hold(m_quadrants[y * 3 + x]);
        const auto set = ask(Pair, std::string("/quorvelcmd?setscope=&key=") + s.name + xy);
        expect(set.status == 200 && set.body == plainReply(0), "setscope: " + said(set));
        const auto get = ask(Pair, "/quorvelcmd?getscope=" + xy);
        uint32_t word = 0;
        expect(get.status == 200 && replyValue(get.body, &word) && (word & 0xFFFFFF) == s.drawType,
               std::string("setscope ") + s.name + xy + " read back " + said(get));
        break;
      }
      case Preview: {
        const int slot = static_cast<int>(step % 7);  // 0 the whole area, 1 to 6 the tiles
        const auto r = ask(Preview, previewTarget() + std::to_string(slot));
        expect(r.status == 200 && isJpeg(r), "preview " + std::to_string(slot) + ": " + std::to_string(r.status) + " " +
                                                  r.header("Content-Type") + " " + std::to_string(r.body.size()));
        break;
      }
      default: {
        const bool xml = step % 2 == 0;
        const auto r = ask(StatusPage, xml ? "/QELXMLStatus" : "/QELStatus?channel=0");
        expect(r.status == 200 && !r.body.empty() && r.body[0] == '<',
               std::string(xml ? "QELXMLStatus: " : "QELStatus: ") + std::to_string(r.status));
        break;
      }
    }
  }

  void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
  }
  void fail(const std::string& what) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_failures;
    if (m_messages.size() < 20) m_messages.push_back(what);
  }

  long answered(int k) const { return m_answered[k]; }
  long busy(int k) const { return m_busy[k]; }
  long failures() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failures;
  }
  std::string messages() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::string all;
    for (const std::string& m : m_messages) all += m + "\n";
    return all;
  }
  std::vector<double> latencies(int k) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_latencies[k];
  }

 private:
  static std::string said(const httpdtest::Reply& r) { return std::to_string(r.status) + " " + r.body; }

  void command(unsigned step, const std::string& xy) {
    switch (step % 4) {
      case 0: {
        const auto r = ask(Command, "/quorvelcmd?getscopenumber");
        expect(r.status == 200 && r.body == valueReply(6), "getscopenumber: " + said(r));
        break;
      }
      case 1: {
        const auto r = ask(Command, "/quorvelcmd?getsetting=&key=graticule" + xy);
        uint32_t v = 0;
        expect(r.status == 200 && replyValue(r.body, &v) && v <= 1, "getsetting: " + said(r));
        break;
      }
      case 2: {
        const int v = static_cast<int>(step % 100);
        const auto r = ask(Command, "/quorvelcmd?setsetting=&key=intensity&value=" + std::to_string(v) + xy);
        expect(r.status == 200 && r.body == plainReply(v), "setsetting: " + said(r));
        break;
      }
      default: {
        const auto r = ask(Command, "/quorvelcmd?getscope=" + xy);
        uint32_t word = 0;
        expect(r.status == 200 && replyValue(r.body, &word) && (word & 0xFFFFFF) != 0, "getscope: " + said(r));
        break;
      }
    }
  }

  const int m_port;
  const int m_receiveMs;
  const bool m_keep;
  std::atomic<long> m_answered[kKinds] = {};
  std::atomic<long> m_busy[kKinds] = {};
  std::mutex m_lock;
  long m_failures = 0;
  std::vector<std::string> m_messages;
  std::vector<double> m_latencies[kKinds];
  // One setscope/getscope pair at a time per quadrant, or clients would overwrite each
  // other's scope between the set and its read-back.
  std::mutex m_quadrants[6];
};

// Runs the mix with the given number of clients until the time is up and each client
// has ended the step it was in; meanwhile tick() is called about every 100 ms on the
// calling thread.
template <typename Duration, typename Tick>
void run(Mix& mix, int clients, Duration length, Tick tick) {
  std::atomic<bool> stop{false};
  std::atomic<int> ended{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&mix, &stop, &ended, c] {
      for (unsigned s = 0; !stop; ++s) mix.step(c, s);
      ++ended;
    });
  const auto end = std::chrono::steady_clock::now() + length;
  while (ended < clients) {
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() >= end) stop = true;
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace orlivex::test::httpmix

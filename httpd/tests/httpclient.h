// Raw HTTP client for the server tests: one request per connection, bytes as given.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace httpdtest {

// A port of 127.0.0.1 that nothing listens on now, or 0. It is taken below the kernel's
// ephemeral range, where no client's connection can take it between this check and the
// server's bind (tests running at once open thousands of connections).
inline int freePort() {
  static std::atomic<unsigned> seed{static_cast<unsigned>(getpid()) * 2654435761u};
  for (int tries = 0; tries < 200; ++tries) {
    const int port = 20000 + static_cast<int>((seed.fetch_add(7919) * 2654435761u >> 8) % 12000u);
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (free) return port;
  }
  return 0;
}

// A connected socket to 127.0.0.1:port with a receive timeout, or -1.
inline int connectTo(int port, int timeoutMs = 5000) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

inline bool sendAll(int s, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = send(s, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Everything until the server closes (or the receive timeout passes).
inline std::string readAll(int s, bool* closed = nullptr) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (closed) *closed = n == 0 || errno == ECONNRESET;
    break;
  }
  return out;
}

inline std::string roundTrip(int port, const std::string& request) {
  int s = connectTo(port);
  if (s < 0) return "<no connection>";
  sendAll(s, request);
  std::string r = readAll(s);
  close(s);
  return r;
}

struct Reply {
  int status = 0;
  std::vector<std::string> headers;  // "Name: value" lines, in order
  std::string body;
  bool hasHeader(const std::string& name) const {
    for (const auto& h : headers)
      if (h.compare(0, name.size() + 1, name + ":") == 0) return true;
    return false;
  }
  std::string header(const std::string& name) const {
    for (const auto& h : headers)
      if (h.compare(0, name.size() + 2, name + ": ") == 0) return h.substr(name.size() + 2);
    return "";
  }
};

inline Reply parse(const std::string& raw) {
  Reply r;
  size_t end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, end);
  if (end != std::string::npos) r.body = raw.substr(end + 4);
  size_t pos = 0;
  bool first = true;
  while (pos <= head.size()) {
    size_t eol = head.find("\r\n", pos);
    std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    if (first) {
      if (line.compare(0, 9, "HTTP/1.1 ") == 0) r.status = std::atoi(line.c_str() + 9);
      first = false;
    } else if (!line.empty()) {
      r.headers.push_back(line);
    }
    if (eol == std::string::npos) break;
    pos = eol + 2;
  }
  return r;
}

inline Reply get(int port, const std::string& target, const std::string& extraHeaders = "",
                 const std::string& method = "GET") {
  return parse(roundTrip(port, method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n"));
}

}  // namespace httpdtest

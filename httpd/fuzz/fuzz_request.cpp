#include "fuzz_request.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "httpserver.h"

namespace {

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A small tree that reaches every branch of the file server: default document,
// plain files, an empty file, a folder with and one without a default document,
// and links out of the root.
std::string g_base;
pid_t g_baseOwner = 0;
const char kSecret[] = "SECRET-OUTSIDE-THE-ROOT";

// Forked children (death tests) exit through here too: only the maker removes the tree.
void removeBase() {
  if (getpid() != g_baseOwner) return;
  std::error_code ec;
  std::filesystem::remove_all(g_base, ec);
}

std::string makeRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "httpd-fuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) abort();
  g_base = tmpl;
  g_baseOwner = getpid();
  atexit(removeBase);
  const char* base = g_base.c_str();
  std::string root = std::string(base) + "/root";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/sub").c_str(), 0755);
  mkdir((root + "/list").c_str(), 0755);
  put(std::string(base) + "/secret.txt", kSecret);
  put(root + "/index.html", "<html>home</html>");
  put(root + "/a.txt", std::string(1000, 'a'));
  put(root + "/empty.txt", "");
  put(root + "/sub/index.html", "<html>sub</html>");
  put(root + "/list/b.json", "{}");
  put(root + "/list/c d.txt", "c");
  // Links that lead out of the root: never followed.
  if (symlink((std::string(base) + "/secret.txt").c_str(), (root + "/out").c_str()) != 0 ||
      symlink(base, (root + "/outdir").c_str()) != 0)
    abort();
  return root;
}

}  // namespace

std::string httpdFuzzRequest(const uint8_t* data, size_t size) {
  static const std::string root = makeRoot();
  if (!ROOT || root != ROOT) {
    char arg0[] = "-r";
    char* args[] = {arg0, const_cast<char*>(root.c_str())};
    getconfig(2, args);
  }
  NODIRLIST = 0;
  LISTSERVER = 1;

  if (size > 65536) size = 65536;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return {};
  fcntl(sv[0], F_SETFL, O_NONBLOCK);
  size_t off = 0;
  while (off < size) {
    ssize_t n = send(sv[0], data + off, size - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  shutdown(sv[0], SHUT_WR);

  auto* s = static_cast<server_struct*>(calloc(1, sizeof(server_struct)));
  s->sock = sv[1];
  server(s);  // closes sv[1] and frees s

  fcntl(sv[0], F_SETFL, 0);
  std::string reply;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(sv[0], buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  close(sv[0]);
  // No input may ever bring a file from outside the document root.
  if (reply.find(kSecret) != std::string::npos) abort();
  return reply;
}

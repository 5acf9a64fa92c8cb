// Virtual folders: the roots from the configuration store and the mapping between
// virtual and real paths. Every mapping ends in ConfineToRoot, so no rewriting of the
// text (escapes, aliases, separators) can reach a file outside a root.
#include "virtualdir.h"

#include <limits.h>
#include <strings.h>

#include <algorithm>
#include <unordered_map>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "htmlcode.h"
#include "sequence.h"
#include "syshelp.h"
#include "ymcfg.h"
#include "ymos.h"

// gaVirtualRoot and atvxFileLists are defined beside g_client, whose constructor
// fills them: that keeps them built before it.
uint32_t gdwUseRecordDir = 1;
uint32_t gdwAddRecordDir = 1;
bool gfIsInit = false;

namespace {

constexpr size_t kPathRoom = 4096;
const char kFileDirsKey[] = "QEL\\NetServer\\FileDirs";

bool isSep(char c) {
  return c == '/' || c == '\\';
}

std::string slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The real path of what exists: the path itself, or its deepest existing ancestor with
// the missing tail put back. Empty when nothing of it can be resolved.
std::string resolveExisting(const std::string& path) {
  std::string head = path, tail;
  while (!head.empty()) {
    char buf[PATH_MAX];
    if (realpath(head.c_str(), buf)) return std::string(buf) + tail;
    size_t cut = head.find_last_of('/');
    if (cut == std::string::npos) return std::string();
    tail = head.substr(cut) + tail;
    head.erase(cut);
    if (head.empty()) head = "/";
    if (head == "/" && tail == path) break;
  }
  return std::string();
}

bool under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// Length of the second string behind text's zero (bounded by room), or 0 when none
// is terminated inside the buffer.
size_t secondLength(const char* text, size_t room) {
  size_t first = strnlen(text, room);
  if (first + 1 >= room) return 0;
  const char* second = text + first + 1;
  size_t n = strnlen(second, room - first - 1);
  return n < room - first - 1 ? n : 0;
}

// Maps text (room bytes) with the first root whose alias begins it.
int mapAt(char* text, size_t room) {
  for (const VirtualRoot& root : gaVirtualRoot) {
    size_t a = root.alias.size();
    if (strncmp(text, root.alias.c_str(), a) != 0) continue;
    size_t len = strlen(text);
    char rest[kPathRoom];
    snprintf(rest, sizeof rest, "%s", len > a ? text + a + 1 : "");
    CheckDiscrete(rest, 0);
    char mapped[kPathRoom];
    if (!ConfineToRoot(root.real.c_str(), rest, mapped, sizeof mapped)) return 0;
    size_t second = secondLength(text, room);
    size_t m = strlen(mapped);
    if (m + 1 + (second ? second + 1 : 0) > room) return 0;
    std::string kept(second ? text + len + 1 : "", second);
    memcpy(text, mapped, m + 1);
    if (second) memcpy(text + m + 1, kept.c_str(), second + 1);
    return 1;
  }
  return 0;
}

void addRecordDrive() {
  if (!gdwUseRecordDir && !gdwAddRecordDir) return;
  char dir[kPathRoom] = "";
  uint32_t len = sizeof dir;
  if (ymCFGValueString(-1, "QEL\\Internal0", "Dir", dir, &len, 0) != 0 || len >= sizeof dir || !dir[0]) return;
  std::string real = dir;
  if (real.size() >= 2 && real[1] == ':') real = real.substr(0, 2) + "\\";
  gaVirtualRoot.push_back({"\\RecordDrive", real});
}

void addConfiguredRoots() {
  char name[kPathRoom];
  uint32_t type = 0;
  for (int i = 0; ymCFGGetNext(-1, kFileDirsKey, i, name, sizeof name, &type) == 0; ++i) {
    if (type != YMCFG_TYPE_STRING || !name[0]) continue;
    std::string sub = std::string(kFileDirsKey) + "\\" + name;
    if (ymCFGKeyExists(-1, sub.c_str())) continue;
    char text[kPathRoom] = "";
    uint32_t len = sizeof text;
    if (ymCFGValueString(-1, kFileDirsKey, name, text, &len, 0) != 0 || len >= sizeof text || !text[0]) continue;
    if (!ymOSFileIsDir(slashes(text).c_str())) continue;
    std::string alias = name;
    if (alias[0] != '/') {
      alias = "/" + alias;
      if (alias.size() > 1 && alias.back() == '/') alias.pop_back();
    }
    std::string real = text;
    if (real.back() != '\\') real += '\\';
    gaVirtualRoot.push_back({alias, real});
  }
}

}  // namespace

bool ConfineToRoot(const char* realFolder, const char* rest, char* out, size_t room) {
  if (!realFolder || !rest || !out) return false;
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = rest;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c && c < 0x20) return false;
    if (c == 0x7F) return false;
    if (c && !isSep(*p)) {
      part += *p;
      continue;
    }
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    if (!c) break;
  }
  std::string root = slashes(realFolder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) return false;
  std::string path = root;
  for (const std::string& p : parts) {
    if (path.back() != '/') path += '/';
    path += p;
  }
  if (parts.empty() && path.back() != '/') path += '/';
  // A link inside the root must not lead out of it.
  std::string realRoot = resolveExisting(root);
  std::string resolved = resolveExisting(path);
  if (realRoot.empty() || resolved.empty() || !under(resolved, realRoot)) return false;
  if (path.size() + 1 > room) return false;
  memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

int InitFileDir() {
  if (gfIsInit) return 1;
  gaVirtualRoot.clear();
  addRecordDrive();
  addConfiguredRoots();
  gfIsInit = true;
  return 1;
}

int FreeFileDir() {
  FreeFileList(&atvxFileLists);
  gaVirtualRoot.clear();
  gfIsInit = false;
  return 1;
}

int TranslateChar(char* text, const char* pattern, char ch) {
  if (!text || !pattern || !*pattern) return 0;
  size_t n = strlen(pattern);
  char* w = text;
  const char* r = text;
  bool replaced = false;
  while (*r) {
    if (!(replaced && !ch) && strncmp(r, pattern, n) == 0) {
      *w++ = ch;
      r += n;
      replaced = true;
      if (!ch) return 0;
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
  return 0;
}

int QELXMLTranslateURL(char* path) {
  if (!path) return 0;
  TranslateChar(path, "%5C", '\\');
  TranslateChar(path, "/", '\\');
  TranslateChar(path, "%20", ' ');
  return 0;
}

int QELXMLGetRealDirectory(char* path) {
  if (!path) return 0;
  if (mapAt(path, kPathRoom)) return 1;
  // A command record: the file name follows an 8-character clip id and its zero.
  if (strnlen(path, 9) <= 8 && mapAt(path + 9, kPathRoom - 9)) return 1;
  return 0;
}

int QELXMLGetAliasDirectory(char* path) {
  if (!path) return 0;
  std::string p = path;
  for (const VirtualRoot& root : gaVirtualRoot) {
    std::string real = slashes(root.real);
    std::string sp = slashes(p);
    if (sp.compare(0, real.size(), real) != 0) continue;
    std::string out = root.alias + "/" + p.substr(real.size());
    if (out.size() >= kPathRoom) return 0;
    memcpy(path, out.c_str(), out.size() + 1);
    return 0;
  }
  size_t cut = p.find_last_of("/\\");
  if (cut != std::string::npos) memmove(path, path + cut + 1, p.size() - cut);
  return 0;
}

int FreeFileList(FileList* list) {
  if (!list) return 0;
  list->entries.clear();
  list->entries.shrink_to_fit();
  list->virtualFolder.clear();
  list->realFolder.clear();
  list->cursor = -1;
  return 1;
}

namespace {

std::string decoded(const char* text) {
  std::string out(strlen(text) + 1, '\0');
  HTTP2String(text, &out[0]);
  out.resize(strlen(out.c_str()));
  return out;
}

}  // namespace

namespace {

// The run a numbered file name would belong to (prefix, "*", extension); "" when the
// name ends in no number.
std::string runKey(const char* fileName) {
  PathParts parts = SplitPathParts(fileName);
  std::vector<char> prefix(strlen(fileName) + 2, '\0');
  uint32_t width = 0;
  GetBaseName(fileName, prefix.data(), &width);
  if (strlen(prefix.data()) >= parts.name.size()) return "";
  return std::string(prefix.data()) + "*" + parts.ext;
}

// Adds one frame to the sequence entry of its run, or starts that entry.
void groupFrame(FileList& list, std::unordered_map<std::string, size_t>& sequences, const std::string& real,
                const char* fileName) {
  PathParts parts = SplitPathParts(fileName);
  uint32_t width = 0;
  std::vector<char> prefix(strlen(fileName) + 2, '\0');
  uint32_t number = GetBaseName(fileName, prefix.data(), &width);
  std::string stem = prefix.data();
  std::string digits = parts.name.substr(stem.size());
  auto it = sequences.find(stem + "*" + parts.ext);
  if (it != sequences.end()) {
    FileListEntry& e = list.entries[it->second];
    if (number < e.first) {
      e.first = number;
      e.firstText = digits;
    } else if (number > e.last) {
      e.last = number;
      e.lastText = digits;
    }
    return;
  }
  FileListEntry e;
  e.sequence = true;
  e.framePath = real + fileName;
  e.stem = stem;
  e.ext = parts.ext;
  e.first = e.last = number;
  std::string padded = std::to_string(number);
  if (padded.size() < width) padded.insert(0, width - padded.size(), '0');
  e.firstText = e.lastText = padded;
  sequences.emplace(stem + "*" + parts.ext, list.entries.size());
  list.entries.push_back(std::move(e));
}

}  // namespace

int FillDirectory(FileList* list, char* realFolder, char* virtualFolder) {
  if (!list || !realFolder || !virtualFolder) return 0;
  size_t vl = strlen(virtualFolder);
  if (!vl || virtualFolder[vl - 1] != '/') {
    virtualFolder[vl] = '/';
    virtualFolder[vl + 1] = 0;
  }
  FreeFileList(list);
  list->virtualFolder = decoded(virtualFolder);
  list->realFolder = decoded(realFolder);

  std::string real = list->realFolder;
  if (real.empty() || real.back() != '/') real += '/';
  YMFINDDATA found;
  YMHANDLE find = ymOSFindFirstFile((real + "*").c_str(), &found);
  if (find == YM_INVALID_HANDLE) {
    FreeFileList(list);
    return 0;
  }
  std::vector<FileListEntry>& entries = list->entries;
  FileListEntry up;
  up.virtualPath = list->virtualFolder + "..";
  up.realPath = real + "..";
  entries.push_back(std::move(up));
  // Sequence entries by base form (real folder, prefix, "*", extension).
  std::unordered_map<std::string, size_t> sequences;
  do {
    if (found.cFileName[0] == '.') continue;
    std::string realPath = real + found.cFileName;
    // A run's type is read from its first frame; the rest join it by name, so that a
    // folder of frames is not opened file by file.
    const std::string run =
        (found.dwFileAttributes & YM_FILE_ATTRIBUTE_DIRECTORY) ? std::string() : runKey(found.cFileName);
    if (!run.empty() && (sequences.count(run) || IsDiscrete(realPath.c_str()))) {
      groupFrame(*list, sequences, real, found.cFileName);
      continue;
    }
    FileListEntry e;
    e.virtualPath = list->virtualFolder + found.cFileName;
    e.realPath = realPath;
    entries.push_back(std::move(e));
  } while (ymOSFindNextFile(find, &found));
  ymOSFindClose(find);
  for (FileListEntry& e : entries) {
    if (!e.sequence) continue;
    if (e.first == e.last && IsDiscrete(e.framePath.c_str())) {
      // A run of one frame is a plain file again.
      e.sequence = false;
      e.realPath = e.framePath;
      e.virtualPath = list->virtualFolder + e.framePath.substr(real.size());
      continue;
    }
    std::string range = "[" + e.firstText + "-" + e.lastText + "]";
    e.virtualPath = list->virtualFolder + e.stem + range + e.ext;
    e.realPath = real + e.stem + range + e.ext;
  }
  // Stable, so that among names equal but for letter case the first read stays first,
  // as an insertion before the first greater entry would leave them.
  std::stable_sort(entries.begin(), entries.end(), [](const FileListEntry& a, const FileListEntry& b) {
    return strcasecmp(a.virtualPath.c_str(), b.virtualPath.c_str()) < 0;
  });
  return 1;
}

void parentpath(char* path, int levels) {
  if (!path) return;
  for (int i = 0; i < levels; ++i) {
    size_t len = strlen(path);
    if (len < 2) return;
    char* cut = nullptr;
    for (char* p = path + len - 2; p >= path; --p) {
      if (*p == '\\') {
        cut = p;
        break;
      }
    }
    if (!cut) return;
    *cut = 0;
  }
}

std::string itos(long value) {
  return std::to_string(static_cast<int32_t>(value));
}

void RemoveIllegal(char* name) {
  if (!name) return;
  char* w = name;
  for (const char* r = name; *r;) {
    if (*r == '%') {
      *w++ = ' ';
      ++r;
      for (int k = 0; k < 2 && *r; ++k) ++r;
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
}

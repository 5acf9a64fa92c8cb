// Numbered image sequences and their three name forms.
#include "sequence.h"

#include <string.h>

#include <vector>

#include "mediaio.h"
#include "syshelp.h"
#include "ymos.h"

namespace {

// The room that callers must provide for each name changed in place.
constexpr size_t kPathRoom = 4096;
const char kPicon[] = ".picon.jpg";

// Writes the whole text with its zero or nothing at all. A text of 4095 characters still fits; a
// longer one leaves out unchanged.
bool store(char* out, const std::string& text) {
  if (text.size() + 1 > kPathRoom) return false;
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Prefix, number and width of the trailing number of a file name (with its extension,
// which GetBaseName drops itself).
struct Numbered {
  std::string prefix;
  uint32_t number = 0;
  uint32_t width = 0;
};

// "shot_0012.dpx" gives the prefix "shot_", the number 12 and the width 4. The width keeps the
// leading zeros that the number loses.
Numbered numbered(const std::string& name) {
  Numbered n;
  std::vector<char> base(name.size() + 2, '\0');
  n.number = GetBaseName(name.c_str(), base.data(), &n.width);
  n.prefix = base.data();
  return n;
}

// The bracket positions of an entry name, or false.
bool brackets(const std::string& name, size_t& open, size_t& dash, size_t& close) {
  // Each sign is searched after the one before it, so a dash in front of the bracket does not
  // count. "shot_[0001-0100].dpx" gives 5, 10 and 15.
  open = name.find('[');
  if (open == std::string::npos) return false;
  dash = name.find('-', open);
  if (dash == std::string::npos) return false;
  close = name.find(']', dash);
  return close != std::string::npos;
}

// The digits go in as given, so the caller supplies leading zeros. With last set, "0101" turns
// "shot_[0001-0100].dpx" into "shot_[0001-0101].dpx". The answer is 1 even when nothing was
// changed.
int replaceRange(char* name, const char* digits, bool last) {
  if (!name || !digits) return 1;
  std::string text = name;
  size_t open, dash, close;
  if (!brackets(text, open, dash, close)) return 1;
  std::string out = last ? text.substr(0, dash + 1) + digits + text.substr(close)
                         : text.substr(0, open + 1) + digits + text.substr(dash);
  store(name, out);
  return 1;
}

}  // namespace

// Folder, name and extension joined together give the path again, which the functions below rely
// on when they rebuild a name.
PathParts SplitPathParts(const std::string& path) {
  PathParts s;
  size_t sep = path.find_last_of("/\\");
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  s.folder = path.substr(0, start);
  std::string last = path.substr(start);
  size_t dot = last.find_last_of('.');
  if (dot == std::string::npos || dot == 0) {
    s.name = last;
  } else {
    s.name = last.substr(0, dot);
    s.ext = last.substr(dot);
  }
  return s;
}

uint32_t mfGetFlags(const char* path) {
  if (!path || !ymOSFileExists(path)) return 0xFFFFFFFFu;
  int type = mfGuessFileType(path, 0);
  if (type < 0) return 0xFFFFFFFFu;
  uint32_t flags = 0;
  if (mfGetFileTypeInfo(static_cast<uint32_t>(type), nullptr, 0, nullptr, 0, nullptr, 0, &flags) != 0) return 0xFFFFFFFFu;
  return flags;
}

int IsDiscrete(const char* path) {
  if (!path || strstr(path, kPicon)) return 0;
  PathParts parts = SplitPathParts(path);
  // The name and extension tests first: they are cheap, and the type test reads the
  // file. Only a still type's extension can be opened as a sequence.
  if (numbered(parts.name + parts.ext).prefix.size() >= parts.name.size()) return 0;
  // The extension is tested before mfGetFlags, which needs the file to exist.
  if (!mfIsStillExtension(parts.ext.c_str())) return 0;
  uint32_t flags = mfGetFlags(path);
  // The failure value has every bit set and would pass the still test, so it is ruled out first.
  return flags != 0xFFFFFFFFu && (flags & MF_TYPEFLAG_STILL) ? 1 : 0;
}

// Answers 0 whether or not the name was changed; a path that is no sequence frame stays as it is.
int MakeDiscreteBase(char* path) {
  if (!path || !IsDiscrete(path)) return 0;
  PathParts parts = SplitPathParts(path);
  store(path, parts.folder + numbered(parts.name + parts.ext).prefix + "*" + parts.ext);
  return 0;
}

// Does not check that the file exists or is a still picture; that is left to the caller.
uint32_t MakeDiscreteName(char* path) {
  if (!path) return 0;
  PathParts parts = SplitPathParts(path);
  Numbered n = numbered(parts.name + parts.ext);
  std::string digits = std::to_string(n.number);
  // Restores the zeros that to_string drops: number 12 with width 4 becomes "0012", and the entry
  // "shot_[0012-0012].dpx".
  if (digits.size() < n.width) digits.insert(0, n.width - digits.size(), '0');
  store(path, parts.folder + n.prefix + "[" + digits + "-" + digits + "]" + parts.ext);
  return n.number;
}

int CheckDiscrete(char* name, int useLast) {
  if (!name || strstr(name, kPicon)) return 0;
  std::string text = name;
  size_t open, dash, close;
  if (!brackets(text, open, dash, close)) return 0;
  // From "shot_[0001-0100].dpx" this takes "0001", or "0100" with useLast, and the name becomes
  // "shot_0001.dpx" or "shot_0100.dpx".
  std::string number = useLast ? text.substr(dash + 1, close - dash - 1) : text.substr(open + 1, dash - open - 1);
  store(name, text.substr(0, open) + number + text.substr(close + 1));
  return 1;
}

int IncDiscreteFileCount(char* name, int, const char* digits) {
  return replaceRange(name, digits, true);
}

int DecDiscreteFileCount(char* name, int, const char* digits) {
  return replaceRange(name, digits, false);
}

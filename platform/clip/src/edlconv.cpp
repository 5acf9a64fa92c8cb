/*
 * Converts between edit-list text and clip lines. Opening an existing list parses the whole file
 * into memory at once, and edlReadLine then hands out the parsed lines one by one. There are two
 * ways to write: edlWriteLine appends a single record directly to the file, while writeList builds
 * a complete list and puts it in place of the old one. Both form their records with lineText,
 * whose encoding keeps texts from breaking the field and line structure that split and readLine
 * rely on.
 */
#include "edlconv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "edlio.h"

namespace {

const char* const kMarker = "#orlivex-edl 1";

// Blanks, control characters, '=' and '%' are escaped because they would end a field or a record
// or look like an escape: "A B=1" becomes "A%20B%3D1". Bytes from 0x80 up pass unchanged; they are
// read as unsigned so that the shift gives a valid index into hex.
std::string encode(const char* s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; ++p) {
    if (*p <= 0x20 || *p == 0x7F || *p == '%' || *p == '=') {
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 15];
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is kept as plain text, so "50%" stays "50%".
    if (s[i] == '%' && i + 2 < s.size() && hexval(s[i + 1]) >= 0 && hexval(s[i + 2]) >= 0) {
      char c = static_cast<char>(hexval(s[i + 1]) * 16 + hexval(s[i + 2]));
      if (c != '\0') out += c;  // a text never holds a zero
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// key=value fields of one record.
struct Fields {
  std::vector<std::pair<std::string, std::string>> items;
  // The first field of a name wins when a record repeats it.
  const std::string* get(const char* key) const {
    for (const auto& kv : items) {
      if (kv.first == key) return &kv.second;
    }
    return nullptr;
  }
  uint32_t u32(const char* key) const {
    const std::string* v = get(key);
    if (!v || v->empty()) return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v->c_str(), &end, 10);
    // Trailing characters, overflow and values beyond 32 bits all read as 0. The minus sign needs
    // its own test because strtoull accepts it and wraps: "-18446744073709551615" would come out
    // as 1.
    if (errno || *end || n > 0xFFFFFFFFull || (*v)[0] == '-') return 0;
    return static_cast<uint32_t>(n);
  }
  int64_t i64(const char* key) const {
    const std::string* v = get(key);
    if (!v || v->empty()) return 0;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    return errno || *end ? 0 : n;
  }
  std::string text(const char* key) const {
    const std::string* v = get(key);
    return v ? decode(*v) : std::string();
  }
};

Fields split(const std::string& line, size_t from) {
  Fields f;
  size_t i = from;
  while (i < line.size()) {
    size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    std::string tok = line.substr(i, end - i);
    size_t eq = tok.find('=');
    // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c". Tokens without one,
    // such as the empty token between two blanks, are dropped.
    if (eq != std::string::npos) f.items.emplace_back(tok.substr(0, eq), tok.substr(eq + 1));
    i = end + 1;
  }
  return f;
}

// The text pointers inside line are not set while parsing: moving a record into the vector, or
// growing the vector, can move the characters of a short string. edlReadLine sets them when the
// list no longer changes.
struct ParsedLine {
  EDLLINE line{};
  std::string name, file, comment, reel;
};

bool readLine(FILE* f, std::string& out) {
  out.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') out += static_cast<char>(c);
  // Dropping the carriage return lets files with CRLF line ends match the marker and parse alike.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  // A last line without a newline still counts, and an empty line does not end the reading.
  return c != EOF || !out.empty();
}

std::string headerText(const EDLLIST& h) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "header kind=%llu version=%u tctype=%u tctype2=%u fps100=%u format=%u last=%u rate=%u\n",
                static_cast<unsigned long long>(h.qwKind), h.dwVersion, h.dwTcType, h.dwTcType2, h.dwFps100,
                h.dwFormat, h.dwLast, h.dwSampleRate);
  return buf;
}

std::string lineText(const DCLIP& c, uint32_t in2, uint32_t out2, uint32_t track) {
  // The buffer holds just the numbers, whose width is bounded; the texts can have any length and
  // are appended as strings.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "line in=%u out=%u w3=%u w4=%u w5=%u w6=%u video=%u audio=%u info=%u in2=%u out2=%u track=%u "
                "created=%lld",
                c.dwInPoint, c.dwOutPoint, c.dwWord3, c.dwWord4, c.dwWord5, c.dwWord6, c.dwVideoMask, c.dwAudioMask,
                c.dwInfoMask, in2, out2, track, static_cast<long long>(c.llCreationTime));
  return std::string(buf) + " name=" + encode(c.pClipName) + " file=" + encode(c.pFileName) +
         " comment=" + encode(c.pComment) + " reel=" + encode(c.pReel) + "\n";
}

}  // namespace

struct EDLHANDLE_ {
  std::vector<ParsedLine> lines;
  size_t next = 0;
  std::string path;  // where written lines go; empty for a list opened for reading
};

int edlInitEdlListStruct(EDLLIST* header) {
  if (!header) return -1;
  std::memset(header, 0, sizeof *header);
  header->dwVersion = 1;
  return 0;
}

EDLHANDLE edlOpen(const char* path, uint32_t access, int create, EDLLIST* header) {
  if (!path || !*path) return nullptr;
  if (create) {
    // O_EXCL makes the check for an existing file and the creation one step, so two callers cannot
    // both create the same list.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return nullptr;
    std::string text = std::string(kMarker) + "\n";
    if (header) text += headerText(*header);
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0) ok = false;
    if (!ok) {
      // The file was created by this call, so removing the partial one cannot lose an earlier
      // list.
      unlink(path);
      return nullptr;
    }
    auto* made = new EDLHANDLE_();
    made->path = path;
    return made;
  }

  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  std::string line;
  if (!readLine(f, line) || line != kMarker) {
    std::fclose(f);
    return nullptr;
  }
  auto* list = new EDLHANDLE_();
  // Without the write bit the path stays empty, which is how edlWriteLine recognises a list it
  // must refuse.
  if (access & 0x40000000u) list->path = path;
  while (readLine(f, line)) {
    if (line.compare(0, 7, "header ") == 0) {
      // The lines are loaded even when the caller wants no header. With several header records the
      // last one counts, and without one the caller's header stays unchanged.
      if (!header) continue;
      Fields h = split(line, 7);
      std::memset(header, 0, sizeof *header);
      header->qwKind = h.u32("kind");
      header->dwVersion = h.u32("version");
      header->dwTcType = h.u32("tctype");
      header->dwTcType2 = h.u32("tctype2");
      header->dwFps100 = h.u32("fps100");
      header->dwFormat = h.u32("format");
      header->dwLast = h.u32("last");
      header->dwSampleRate = h.u32("rate");
    } else if (line.compare(0, 5, "line ") == 0) {
      Fields l = split(line, 5);
      ParsedLine p;
      DCLIP& c = p.line.clip;
      c.dwInPoint = l.u32("in");
      c.dwOutPoint = l.u32("out");
      c.dwWord3 = l.u32("w3");
      c.dwWord4 = l.u32("w4");
      c.dwWord5 = l.u32("w5");
      c.dwWord6 = l.u32("w6");
      c.dwVideoMask = l.u32("video");
      c.dwAudioMask = l.u32("audio");
      c.dwInfoMask = l.u32("info");
      c.llCreationTime = l.i64("created");
      p.line.dwIn2 = l.u32("in2");
      p.line.dwOut2 = l.u32("out2");
      // A missing track must not read as 0, which is a real track, so it becomes the value that
      // leaves the choice to the masks.
      p.line.dwTrack = l.get("track") ? l.u32("track") : EDL_TRACK_BY_MASKS;
      p.name = l.text("name");
      p.file = l.text("file");
      p.comment = l.text("comment");
      p.reel = l.text("reel");
      list->lines.push_back(std::move(p));
    }
  }
  std::fclose(f);
  return list;
}

int edlReadLine(EDLHANDLE list, EDLLINE* line) {
  if (!list || !line || list->next >= list->lines.size()) return 1;
  ParsedLine& p = list->lines[list->next++];
  *line = p.line;
  // An absent or empty text is handed out as null. The pointers lead into the list's own strings,
  // so the caller must copy what it wants to keep.
  line->clip.pClipName = p.name.empty() ? nullptr : p.name.data();
  line->clip.pFileName = p.file.empty() ? nullptr : p.file.data();
  line->clip.pComment = p.comment.empty() ? nullptr : p.comment.data();
  line->clip.pReel = p.reel.empty() ? nullptr : p.reel.data();
  return 0;
}

int edlWriteLine(EDLHANDLE list, const EDLLINE* line) {
  if (!list || !line || list->path.empty()) return -1;
  const std::string text = lineText(line->clip, line->dwIn2, line->dwOut2, line->dwTrack);
  // The file is opened anew for each line and must still exist, since O_CREAT is not given. The
  // line goes to the file alone; edlReadLine on the same handle does not return it.
  int fd = open(list->path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return -1;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0) ok = false;
  return ok ? 0 : -1;
}

int edlClose(EDLHANDLE list) {
  if (!list) return -1;
  delete list;
  return 0;
}

namespace clipedl {

int writeList(const char* path, const EDLLIST* header, const Line* lines, size_t count) {
  if (!path || !*path) return -1;
  std::string text = std::string(kMarker) + "\n";
  if (header) text += headerText(*header);
  for (size_t i = 0; i < count; ++i) {
    const CClip& c = *lines[i].clip;
    // The range is written as start and end: start 100 and length 250 give in2=100 out2=350.
    text += lineText(c, c.dwStart, static_cast<uint32_t>(c.dwStart + c.dwLength), lines[i].track);
  }

  // The list is written beside its target and renamed over it, so a failed write leaves the old
  // list intact. Sharing the directory keeps the rename within one file system.
  std::string tmp = std::string(path) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return -1;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fflush must come first, because fsync covers only data that has already left the stdio buffer.
  // Both precede the rename, so the new name does not appear before its contents have been synced.
  if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok ? 0 : -1;
}

}  // namespace clipedl

// The edit-list and clip messages of the XML family: the edit line under a channel's
// position, a walk over a channel's clips, one clip's information and clip picons.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <tinyxml.h>

#include "clipbin.h"
#include "htmlcode.h"
#include "httprequest.h"
#include "qel.h"
#include "qelhttpd.h"
#include "qelutil.h"
#include "sequence.h"
#include "tctypename.h"
#include "virtualdir.h"
#include "xmlreply.h"
#include "ymalloc.h"

extern char gsztHTTPPath[4096];

namespace {

constexpr uint32_t kValueEditLine = 93;
constexpr uint32_t kValueClipInfo = 95;
constexpr uint32_t kValuePicon = 1000000;
constexpr uint32_t kEditLineFlags = 0x10060;  // cmdalt given, masks given, position absolute
constexpr uint32_t kClipFlags = 0x12000;      // cmdalt given, strings follow the clip id
constexpr uint32_t kFrameFlags = 0x10040;     // cmdalt given, position absolute
constexpr size_t kQueryRoom = 4096;
constexpr size_t kClipRoom = 36;
// A picon is a small picture; anything larger is no picon.
constexpr int64_t kPiconMax = 16 * 1024 * 1024;
const char kPiconEnd[] = ".picon.jpg";

bool endsWith(const std::string& text, const char* end) {
  size_t n = strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string recordText(const MEDIACMD* record, uint32_t offset) {
  char text[4096];
  mediaCmdGetString(record, offset, text, sizeof text);
  return text;
}

// Edit-list replies name a type the table does not know "frames".
const char* edlTypeName(uint32_t type) {
  const char* name = TcTypeName(type);
  return name ? name : "frames";
}

void addNumberText(TiXmlElement* parent, const char* tag, int32_t value) {
  auto* e = new TiXmlElement(tag);
  e->SetAttribute("Value", value);
  e->LinkEndChild(new TiXmlText(std::to_string(value).c_str()));
  parent->LinkEndChild(e);
}

void addText(TiXmlElement* parent, const char* tag, const std::string& text) {
  auto* e = new TiXmlElement(tag);
  e->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(e);
}

void addRange(TiXmlElement* root, const MEDIACMD& r, uint32_t type) {
  const char* name = edlTypeName(type);
  XmlTimeCode(root, "Position", static_cast<int32_t>(r.position), type, name);
  XmlTimeCode(root, "Start", static_cast<int32_t>(r.start), type, name);
  XmlTimeCode(root, "End", static_cast<int32_t>(r.end), type, name);
}

// The record asking for the edit line, decoded from the query; answers its channel.
uint32_t askEditLine(CMyHttpClient& client, CHttpRequest* request, MEDIACMD& r, uint32_t& type) {
  initMediaCmd(&r);
  client.QELDecodeCommandLine(&r, request);
  const uint32_t c = static_cast<uint32_t>(r.channel);
  type = client.httpdGetTCType(c);
  r.command = ctGetValue;
  r.cmdalt = kValueEditLine;
  r.flags |= kEditLineFlags;
  httpdMediaCmd(c, &r);
  r.channel = static_cast<int32_t>(c);
  return c;
}

// The error record of an unknown clip, written with timecode type 2.
void clipError(MEDIACMD& r, char*& body, unsigned int& length) {
  r.command = ctError;
  r.flags = cmdflagStrings;
  r.data[0] = 0;
  r.data[MEDIACMD_NAMES_OFFSET - MEDIACMD_HEADER_SIZE] = 0;
  TiXmlDocument doc;
  MediaCmdToXML(&doc, &r, 2);
  XmlReply(doc, body, length);
}

// The query up to its channel word, decoded into the clip buffer (cut to fit). A
// decoding that carries a control byte names no clip: the error record is the answer
// then, and the result false.
bool clipQuery(const CHttpRequest* request, bool cutBareChannel, uint32_t channel, char (&clip)[kClipRoom],
               char*& body, unsigned int& length) {
  std::string text = request ? request->m_query1.substr(0, kQueryRoom) : std::string();
  size_t at = text.find(cutBareChannel ? "channel=" : "&channel=");
  if (at != std::string::npos) {
    if (cutBareChannel && at > 0 && text[at - 1] == '&') --at;
    text.resize(at);
  }
  std::string decoded;
  if (!HTTP2StringClean(text, decoded)) {
    MEDIACMD r;
    initMediaCmd(&r);
    r.channel = static_cast<int32_t>(channel);
    clipError(r, body, length);
    return false;
  }
  memset(clip, 0, kClipRoom);
  memcpy(clip, decoded.c_str(), std::min(decoded.size(), kClipRoom - 1));
  return true;
}

// A name of the virtual folders mapped to its confined real path, percent escapes
// removed and a frame in base form; empty when it maps into no root.
std::string mappedName(const std::string& name) {
  char path[4096] = {};
  memcpy(path, name.c_str(), std::min(name.size(), sizeof path - 1));
  CMyHttpClient::RemoveIllegalEDL(path);
  if (!QELXMLGetRealDirectory(path)) return "";
  MakeDiscreteBase(path);
  path[sizeof path - 1] = 0;
  return path;
}

// The built-in picon of a special clip under the HTML root; empty for any other name
// or without a root.
std::string builtInPicon(const char* name) {
  static const struct {
    const char* clip;
    const char* file;
  } kBuiltIn[] = {{"::Test", "img/test.picon.jpg"},   {"::Bars", "img/test.picon.jpg"},
                  {"::VTR_TC", "img/vtr_tc.picon.jpg"}, {"::Black", "img/black.picon.jpg"},
                  {"::Film", "img/film.picon.jpg"},   {"::Edit", "img/edit.picon.jpg"}};
  const char* file = nullptr;
  for (const auto& b : kBuiltIn)
    if (strcmpClip(b.clip, name) == 0) {
      file = b.file;
      break;
    }
  if (!file && IsSpecialClip(name)) file = "img/black.picon.jpg";
  if (!file || !gsztHTTPPath[0]) return "";
  std::string root = gsztHTTPPath;
  if (root.back() != '/') root += '/';
  return root + file;
}

// Reads a whole regular file into a YMAlloc body of its size plus 4096 bytes.
bool readPicon(const std::string& path, char*& body, unsigned int& length) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kPiconMax;
  char* buffer = ok ? static_cast<char*>(YMAlloc(static_cast<size_t>(st.st_size) + 4096)) : nullptr;
  size_t got = 0;
  if (buffer) {
    const size_t want = static_cast<size_t>(st.st_size);
    while (got < want) {
      ssize_t n = read(fd, buffer + got, want - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == want;
    if (!ok) YMFree(buffer);
  }
  close(fd);
  if (!buffer || !ok) return false;
  body = buffer;
  length = static_cast<unsigned int>(got);
  return true;
}

}  // namespace

int CMyHttpClient::RemoveIllegalEDL(char* name) {
  if (!name) return 0;
  char work[4096];
  snprintf(work, sizeof work, "%s", name);
  RemoveIllegal(work);
  memcpy(name, work, strlen(work) + 1);
  return 0;
}

int CMyHttpClient::QELXMLEDLState(char*& body, unsigned int& length, CHttpRequest* request) {
  MEDIACMD r;
  uint32_t type = 0;
  const uint32_t c = askEditLine(*this, request, r, type);
  TiXmlDocument doc;
  TiXmlElement* root = XmlMessageRoot(doc, "EDLLine", " Quorvel EDLLine xml structure version 1,0 ");
  addNumberText(root, "Channel", static_cast<int32_t>(c));
  addText(root, "FileName", recordText(&r, MEDIACMD_NAMES_OFFSET));
  addRange(root, r, type);
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLEDLInfo(char*& body, unsigned int& length, CHttpRequest* request) {
  MEDIACMD r;
  uint32_t type = 0;
  askEditLine(*this, request, r, type);
  TiXmlDocument doc;
  MediaCmdToXML(&doc, &r, type);
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLCreateClipInfo(char* clipId, char*& body, unsigned int& length) {
  const uint32_t c = m_dwChannel;
  const uint32_t type = httpdGetTCType(c);
  MEDIACMD r;
  initMediaCmd(&r);
  r.command = ctGetValue;
  r.flags = kClipFlags;
  r.cmdalt = kValueClipInfo;
  r.channel = static_cast<int32_t>(c);
  strcpyClip(reinterpret_cast<char*>(r.data), clipId ? clipId : "");
  httpdMediaCmd(c, &r);
  r.channel = static_cast<int32_t>(c);
  if (r.position == MEDIACMD_NOT_GIVEN || (r.start == MEDIACMD_NOT_GIVEN && r.end == MEDIACMD_NOT_GIVEN)) {
    clipError(r, body, length);
    return 1;
  }
  TiXmlDocument doc;
  TiXmlElement* root = XmlMessageRoot(doc, "ClipInfo", " Quorvel ClipInfo xml structure version 1,0 ");
  addNumberText(root, "Channel", static_cast<int32_t>(c));
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&r, id);
  addText(root, "ClipID", id);
  const std::string file = recordText(&r, MEDIACMD_NAMES_OFFSET);
  if (!file.empty()) addText(root, "FileName", file);
  addRange(root, r, type);

  r.command = ctGetValue;
  r.flags = kClipFlags;
  r.cmdalt = kValuePicon;
  strcpyClip(reinterpret_cast<char*>(r.data), clipId ? clipId : "");
  httpdMediaCmd(c, &r);
  if (r.position != MEDIACMD_NOT_GIVEN) {
    // Named as a client asks GetPicon for it: a real path becomes its virtual one.
    char picon[4096];
    mediaCmdGetString(&r, MEDIACMD_HEADER_SIZE, picon, sizeof picon);
    QELXMLGetAliasDirectory(picon);
    addText(root, "Picon", picon);
  }
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLNextClip(char*& body, unsigned int& length, CHttpRequest* request) {
  char clip[kClipRoom] = {};
  if (!clipQuery(request, true, m_dwChannel, clip, body, length)) return 1;
  if (strstr(clip, "QELXMLNe")) clip[0] = 0;
  qelGetNextClip(m_dwChannel, clip);
  termClip(clip, MEDIACMD_CLIPID_LEN);
  return QELXMLCreateClipInfo(clip, body, length);
}

int CMyHttpClient::QELXMLClipInfo(char*& body, unsigned int& length, CHttpRequest* request) {
  char clip[kClipRoom] = {};
  if (!clipQuery(request, false, m_dwChannel, clip, body, length)) return 1;
  termClip(clip, MEDIACMD_CLIPID_LEN);
  return QELXMLCreateClipInfo(clip, body, length);
}

int CMyHttpClient::QELXMLGetPicon(char*& body, unsigned int& length, CHttpRequest* request) {
  length = 0;
  const uint32_t c = m_dwChannel;
  const std::string query = request ? request->m_query1.substr(0, kQueryRoom - 1) : std::string();
  MEDIACMD r;
  initMediaCmd(&r);
  r.command = ctGetValue;
  r.cmdalt = kValuePicon;
  // What this side placed in the record and may send when the channel leaves it.
  std::string builtIn, confined, confinedAsked;
  if (qelGetClipMode(c) == QEL_CLIPMODE_VTR) {
    r.flags = kFrameFlags;
    r.position = static_cast<uint32_t>(atoi(query.c_str()));
  } else {
    const std::string name = query.substr(0, query.find('&'));
    if (IsSpecialClip(name.c_str())) {
      strcpyClip(reinterpret_cast<char*>(r.data), name.c_str());
      builtIn = builtInPicon(name.c_str());
      mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, builtIn.c_str());
    } else {
      r.flags = kClipFlags;
      confined = mappedName(name);
      if (confined.empty()) return 0;
      mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, confined.c_str());
      confinedAsked = endsWith(confined, ".jpg") ? confined.substr(0, confined.size() - 4) : confined;
      if (!mediaCmdPutString(&r, MEDIACMD_HEADER_SIZE, confinedAsked.c_str())) return 0;
    }
  }
  httpdMediaCmd(c, &r);
  const bool answered = r.position != MEDIACMD_NOT_GIVEN;
  std::string file = recordText(&r, MEDIACMD_HEADER_SIZE);
  if (file.empty()) file = recordText(&r, MEDIACMD_NAMES_OFFSET);
  if (file.empty() || !endsWith(file, kPiconEnd)) return 0;
  // Without an answer of the channel, only a file this side placed is sent.
  if (!answered && !(file == builtIn || file == confined || file == confinedAsked)) return 0;
  char* picture = nullptr;
  if (!readPicon(file, picture, length)) {
    length = 0;
    return 0;
  }
  body = picture;
  return 1;
}

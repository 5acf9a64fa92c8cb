// XML messages that carry command records, the error log, status and the empty
// metadata and watch-folder documents.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include <tinyxml.h>

#include "htmlcode.h"
#include "httprequest.h"
#include "qel.h"
#include "qelhttpd.h"
#include "qelmodule.h"
#include "qelutil.h"
#include "sequence.h"
#include "tctypename.h"
#include "virtualdir.h"
#include "xmlreply.h"
#include "ymalloc.h"
#include "ymos.h"

extern char gsztHTTPPath[4096];

namespace {

const char kErrorComment[] = " Quorvel error message xml structure version 1,0 ";
constexpr uint32_t kValueEventLog = 10100;
constexpr uint32_t kValuePreview = 1000007;
// Room of the preview record: what the program's hook copies a picture into at most.
constexpr uint64_t kPreviewMax = 26546268;
constexpr uint64_t kPreviewExtra = 8284;
constexpr size_t kMimeRecordSize = 35393692;

// Large records never leave this file: they come zeroed from calloc, whose fresh pages
// cost nothing until the hook writes them (writing tens of megabytes of zeros for
// every preview picture was most of its time).
struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using RecordPtr = std::unique_ptr<MEDIACMD, FreeDeleter>;

// A record of size bytes (at least the standard size), starting as the default record.
RecordPtr allocRecord(size_t size) {
  RecordPtr r(static_cast<MEDIACMD*>(calloc(1, size)));
  if (!r) return r;
  initMediaCmd(r.get());
  r->size = static_cast<uint32_t>(size);
  return r;
}

bool inList(uint32_t id, std::initializer_list<uint32_t> ids) {
  for (uint32_t i : ids)
    if (i == id) return true;
  return false;
}
bool inRange(uint32_t id, uint32_t lo, uint32_t hi) {
  return id >= lo && id <= hi;
}

enum class PathMap { ToReal, ToAlias, ToRealDiscrete };

// Maps the text at offset of the record between virtual and real folders, bounded by
// the record and the 4096-byte path buffers.
void mapPath(MEDIACMD* record, uint32_t offset, PathMap how) {
  char path[4096] = {};
  if (mediaCmdGetString(record, offset, path, sizeof path) <= 0) return;
  if (how == PathMap::ToAlias) {
    QELXMLGetAliasDirectory(path);
  } else {
    if (!QELXMLGetRealDirectory(path)) return;
    if (how == PathMap::ToRealDiscrete && IsDiscrete(path)) MakeDiscreteBase(path);
  }
  path[sizeof path - 1] = 0;
  uint32_t size = mediaCmdSize(record);
  size_t len = strnlen(path, sizeof path);
  if (offset >= size) return;
  if (len + 1 > size - offset) path[size - offset - 1] = 0;
  // The old text goes first: a shorter alias must not leave the real path's tail behind
  // it (the reply would show the server's folders after the alias).
  char* text = reinterpret_cast<char*>(record) + offset;
  memset(text, 0, strnlen(text, size - offset));
  mediaCmdPutString(record, offset, path);
}

void mapBefore(MEDIACMD* record) {
  uint32_t id = record->cmdalt;
  if (inList(id, {158, 170, 50012, 50017, 1000005, 1000006}) || inRange(id, 100001, 100004))
    mapPath(record, MEDIACMD_NAMES_OFFSET, PathMap::ToReal);
  else if (inList(id, {1004, 1100001, 1100002}))
    mapPath(record, MEDIACMD_HEADER_SIZE, PathMap::ToReal);
  else if (inList(id, {50003, 1000000, 1100003})) {
    char name[4096];
    mediaCmdGetString(record, MEDIACMD_NAMES_OFFSET, name, sizeof name);
    mapPath(record, MEDIACMD_NAMES_OFFSET, strstr(name, "].") ? PathMap::ToRealDiscrete : PathMap::ToReal);
  }
}

void mapAfter(MEDIACMD* record) {
  uint32_t id = record->cmdalt;
  if (id == 166) {
    if (record->flags & cmdflagAllIDs) mapPath(record, MEDIACMD_HEADER_SIZE, PathMap::ToAlias);
  } else if (inList(id, {170, 50012, 50017, 1000005, 1000006})) {
    mapPath(record, MEDIACMD_NAMES_OFFSET, PathMap::ToAlias);
  } else if (inList(id, {1004, 1000000}) || inRange(id, 100001, 100004)) {
    mapPath(record, MEDIACMD_HEADER_SIZE, PathMap::ToAlias);
  }
}

// The channel's event log: copied into the HTML root as eventlog.csv when the channel
// answered the path of an existing regular file.
void publishEventLog(MEDIACMD* record, int answer, bool mapAliases) {
  char path[4096];
  mediaCmdGetString(record, MEDIACMD_HEADER_SIZE, path, sizeof path);
  if (answer != -1 && path[0] && gsztHTTPPath[0] && ymOSFileExists(path) && !ymOSFileIsDir(path)) {
    std::string target = gsztHTTPPath;
    if (target.back() != '/') target += '/';
    target += "eventlog.csv";
    if (target.size() < 4096 && ymOSCopyFile(path, target.c_str(), 0) != 0) {
      mediaCmdPutString(record, MEDIACMD_HEADER_SIZE, "eventlog.csv");
      record->flags |= cmdflagStrings;
      return;
    }
  }
  if (!path[0]) return;
  record->flags |= cmdflagStrings;
  if (mapAliases) mapPath(record, MEDIACMD_HEADER_SIZE, PathMap::ToAlias);
}

bool isValueCommand(uint32_t c) {
  return c == ctGetValue || c == ctSetValue || c == ctValueSupported;
}

void recordReply(const MEDIACMD* record, uint32_t tcType, char*& body, unsigned int& length) {
  TiXmlDocument doc;
  MediaCmdToXML(&doc, record, tcType);
  XmlReply(doc, body, length);
}

}  // namespace

int CMyHttpClient::QELXMLMediaCmd(char*& body, unsigned int& length, CHttpRequest* request) {
  body = nullptr;
  length = 0;
  MEDIACMD work;
  initMediaCmd(&work);
  work.channel = static_cast<int32_t>(m_dwChannel);
  int decoded = QELDecodeCommandLine(&work, request);
  const uint32_t channel = static_cast<uint32_t>(work.channel);
  if (!decoded || work.command == ctError) {
    recordReply(&work, 2, body, length);
    return 1;
  }
  const uint32_t tcType = httpdGetTCType(channel);
  const bool usingCurrent = (work.flags & cmdflagUsingCurrent) != 0;
  const bool valueCmd = isValueCommand(work.command);

  MEDIACMD* record = &work;
  RecordPtr large;
  if (valueCmd) {
    if (!usingCurrent) mapBefore(&work);
    if (work.cmdalt == kValueEventLog) memset(work.data, 0, sizeof work.data);
    if (work.cmdalt == kValuePreview && !usingCurrent) {
      uint64_t capacity = (work.flags & cmdflagMasks) && work.videoMask != 0
                              ? static_cast<uint64_t>(work.videoMask) + kPreviewExtra
                              : kPreviewMax;
      // Out of range is refused like a failed allocation: nothing runs at a size the
      // client did not ask for.
      if (capacity < MEDIACMD_STD_SIZE || capacity > kPreviewMax) return 0;
      large = allocRecord(static_cast<size_t>(capacity));
      if (!large) return 0;
      memcpy(large.get(), &work, MEDIACMD_STD_SIZE);
      large->size = static_cast<uint32_t>(capacity);
      record = large.get();
    }
  }

  if (record->command == ctGetState) {
    const bool masks = (record->flags & cmdflagMasks) != 0;
    uint32_t answers[3] = {};
    if (masks) {
      const uint32_t ids[3] = {1, 3, 5};
      for (int i = 0; i < 3; ++i) {
        MEDIACMD q = *record;
        q.size = MEDIACMD_STD_SIZE;
        q.command = ctGetValue;
        q.cmdalt = ids[i];
        httpdMediaCmd(channel, &q);
        answers[i] = q.position;
      }
    }
    httpdMediaCmd(channel, record);
    record->channel = static_cast<int32_t>(channel);
    if (masks) {
      record->videoMask = answers[0];
      record->audioMask = answers[1];
      record->infoMask = answers[2];
      record->flags |= cmdflagUseFrameCount;
    }
  } else {
    const uint32_t id = record->cmdalt;
    int answer = httpdMediaCmd(channel, record);
    record->channel = static_cast<int32_t>(channel);
    if (valueCmd) {
      // A channel may have changed the id; the request's id decides.
      record->cmdalt = id;
      if (id == kValueEventLog)
        publishEventLog(record, answer, !usingCurrent);
      else if (!usingCurrent)
        mapAfter(record);
    }
  }
  recordReply(record, tcType, body, length);
  return 1;
}

namespace {

// The room a preview picture is copied into: one per worker thread, made on its first
// preview and kept, so that a preview costs no mapping of tens of megabytes. Only the
// record's head is set for each request; the hook says how much of the rest it wrote.
MEDIACMD* previewRoom() {
  thread_local RecordPtr room;
  if (!room) room.reset(static_cast<MEDIACMD*>(calloc(1, kMimeRecordSize)));
  return room.get();
}

// Flag a hook sets when it copied a picture; an empty slot leaves size 85 without it.
constexpr uint32_t kPictureCopied = 0x2000;
constexpr uint32_t kEmptySlotSize = MEDIACMD_HEADER_SIZE + 9;

}  // namespace

int CMyHttpClient::QELXMLMediaCmdMime(char*& body, unsigned int& length, CHttpRequest* request) {
  body = nullptr;
  length = 0;
  MEDIACMD work;
  initMediaCmd(&work);
  QELDecodeCommandLine(&work, request);
  // Only the preview value carries a picture; any other record is answered as a record.
  if (work.command != ctGetValue || work.cmdalt != kValuePreview || (work.flags & cmdflagUsingCurrent))
    return QELXMLMediaCmd(body, length, request);
  MEDIACMD* record = previewRoom();
  if (!record) return QELHTTPD_BUSY;
  memcpy(record, &work, MEDIACMD_STD_SIZE);
  record->size = static_cast<uint32_t>(kMimeRecordSize);
  const int answer = httpdMediaCmd(static_cast<uint32_t>(record->channel), record);
  // A size the hook answers above the record's own bytes gives no body.
  const uint32_t size = record->size;
  const bool empty = size == kEmptySlotSize && !(record->flags & kPictureCopied);
  if (answer == -1 || empty || size <= MEDIACMD_HEADER_SIZE || size > kMimeRecordSize) return QELHTTPD_BUSY;
  body = static_cast<char*>(YMAlloc(size - 72));
  if (!body) return QELHTTPD_BUSY;
  memcpy(body, reinterpret_cast<char*>(record) + MEDIACMD_HEADER_SIZE, size - MEDIACMD_HEADER_SIZE);
  length = size - MEDIACMD_HEADER_SIZE;
  return 1;
}

int CMyHttpClient::QELXMLErrorMsg(char*& body, unsigned int& length, CHttpRequest* request) {
  int32_t count = 1, index = 0;
  const std::string text = request ? request->m_request : std::string();
  size_t amp = text.find('&'), q = text.find('?');
  std::string arg;
  bool hasArg = false;
  if (amp != std::string::npos) {
    arg = text.substr(amp);
    hasArg = true;
    if (text.size() >= 4 && text.find("&All") != std::string::npos) qelGetNumberOfErrors(&count);
  } else if (q != std::string::npos) {
    arg = text.substr(q);
    hasArg = true;
  }
  if (hasArg) index = static_cast<int32_t>(atoi(arg.c_str() + 1));

  TiXmlDocument doc;
  TiXmlElement* root = XmlMessageRoot(doc, "ErrorMsg", kErrorComment);
  int32_t len = 0;
  if (index == -1) {
    qelGetNumberOfErrors(&count);
  } else if (qelGetErrorLength(&index, &len) != 0) {
    len = 0;
  }
  if (len <= 0) {
    // An empty log, an empty message or an index outside the log: only the number.
    auto* e = new TiXmlElement("ErrorNumber");
    int32_t n = count ? count : -1;
    e->SetAttribute("Value", n);
    e->LinkEndChild(new TiXmlText(std::to_string(n).c_str()));
    root->LinkEndChild(e);
  } else {
    const int32_t start = index;
    std::string message(static_cast<size_t>(len) * 2 + 2, '\0');
    for (int32_t left = count + 1; left > 0; --left) {
      int32_t l = 0;
      if (qelGetErrorLength(&index, &l) == 0 && static_cast<size_t>(l) * 2 + 2 > message.size())
        message.assign(static_cast<size_t>(l) * 2 + 2, '\0');
      int32_t value = 0;
      uint16_t time[7] = {};
      if (qelGetError(&index, &value, &message[0], static_cast<uint32_t>(message.size()), time) != 0) break;
      if (index <= start) index = start + 1;
      auto* group = new TiXmlElement("ErrorNumber");
      group->SetAttribute("index", index);
      root->LinkEndChild(group);
      char buf[64];
      auto* err = new TiXmlElement("Error");
      err->SetAttribute("Value", value);
      snprintf(buf, sizeof buf, "%d", value);
      err->LinkEndChild(new TiXmlText(buf));
      group->LinkEndChild(err);
      snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned int>(value));
      auto* hex = new TiXmlElement("HexError");
      hex->LinkEndChild(new TiXmlText(buf));
      group->LinkEndChild(hex);
      snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d %02d/%02d/%04d", time[3], time[4], time[5], time[6],
               time[2], time[1], time[0]);
      auto* t = new TiXmlElement("Time");
      t->LinkEndChild(new TiXmlText(buf));
      group->LinkEndChild(t);
      char encoded[4096];
      String2HTTP(message.c_str(), encoded, sizeof encoded);
      auto* m = new TiXmlElement("Message");
      m->LinkEndChild(new TiXmlText(encoded));
      group->LinkEndChild(m);
    }
  }
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLErrorLogSave(char*& body, unsigned int& length) {
  TiXmlDocument doc;
  TiXmlElement* root = XmlMessageRoot(doc, "ErrorMsg", kErrorComment);
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  cmd.channel = 0;
  cmd.command = ctSetValue;
  cmd.flags = 0x2040;
  cmd.cmdalt = QEL_VALUE_ERRORLOG;
  cmd.position = QEL_ERRORLOG_SAVE;
  httpdMediaCmd(0, &cmd);
  char name[4096];
  if (mediaCmdGetString(&cmd, MEDIACMD_HEADER_SIZE, name, sizeof name) > 0) {
    char encoded[1025];
    String2HTTP(name, encoded, sizeof encoded);
    auto* e = new TiXmlElement("Filename");
    e->LinkEndChild(new TiXmlText(encoded));
    root->LinkEndChild(e);
  }
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLMetaData(char*& body, unsigned int& length, CHttpRequest*) {
  TiXmlDocument doc;
  XmlMessageRoot(doc, "MetaData", " Quorvel metadata message xml structure version 1,0 ");
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLWatchFolders(char*& body, unsigned int& length, CHttpRequest*) {
  TiXmlDocument doc;
  XmlMessageRoot(doc, "WatchFolder", " Quorvel watch folder message xml structure version 1,0 ");
  XmlReply(doc, body, length);
  return 1;
}

int CMyHttpClient::QELXMLStatus(char*& body, unsigned int& length) {
  const uint32_t tcType = httpdGetTCType(m_dwChannel);
  const uint32_t kStatusFlags = 0x12570;
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  cmd.command = ctGetState;
  cmd.flags = kStatusFlags;
  httpdMediaCmd(m_dwChannel, &cmd);
  cmd.flags = kStatusFlags;
  cmd.channel = static_cast<int32_t>(m_dwChannel);
  recordReply(&cmd, tcType, body, length);
  return 1;
}

int CMyHttpClient::QELTcType(unsigned int type, char* text) {
  const char* name = TcTypeName(type);
  if (name && text) snprintf(text, 15, "%s", name);
  return type ? 1 : 0;
}

int CMyHttpClient::QELTcSource(unsigned int source, char* text) {
  const char* name = nullptr;
  switch (source) {
    case 0:
      name = "";
      break;
    case 1:
      name = "LTC";
      break;
    case 2:
      name = "VITC";
      break;
    case 4:
      name = "CTL";
      break;
    case 7:
      name = "TC";
      break;
    default:
      break;
  }
  if (name && text) snprintf(text, 15, "%s", name);
  return source ? 1 : 0;
}

// The folder messages of the XML family: walking a virtual folder one entry per
// request, making a folder, describing one file. Each answers a FileDir document.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include <tinyxml.h>

#include "fileinfo.h"
#include "htmlcode.h"
#include "httprequest.h"
#include "sequence.h"
#include "timecode.h"
#include "virtualdir.h"
#include "xmlreply.h"
#include "ymalloc.h"
#include "ymos.h"

namespace {

const char kListComment[] = " Quorvel FileDir xml structure version 1,0 ";
const char kInfoComment[] = " Quorvel FileInfo xml structure version 1,0 ";
const char kEndOfList[] = "END OF LIST";

// One FileDir reply: the comment, then the entry's elements unless there is no entry.
struct Reply {
  // The replies are built by position in braces, so the order of these fields is part of how every
  // handler fills one.
  const char* comment;
  bool hasEntry;
  std::string path, name;
  bool isDir, endOfList, extended;
  unsigned int count;
};

// Path and name go through local arrays, so anything past 4095 characters is cut. Without an entry
// the document holds just the root and its comment, and the count is not sent.
void answerFileDir(const Reply& r, char*& body, unsigned int& length) {
  TiXmlDocument doc;
  TiXmlElement* root = XmlMessageRoot(doc, "FileDir", r.comment);
  if (r.hasEntry) {
    char path[4096], name[4096];
    snprintf(path, sizeof path, "%s", r.path.c_str());
    snprintf(name, sizeof name, "%s", r.name.c_str());
    FillXMLFileInfo(path, name, r.isDir, r.endOfList, r.extended, root, r.count);
  }
  XmlReply(doc, body, length);
}

// The entry a NextDirEntry request asks for; found false at the end of the list.
struct DirEntry {
  bool found = false;
  std::string name, path;
  bool isDir = false;
  unsigned int count = 0;
};

// Nothing is remembered between requests: the position is found again from the previous alias.
// With three roots, a previous alias at index 1 gives next 2; an unknown one leaves i at 3 and
// next at 4, which ends the list.
DirEntry topLevelEntry(bool hasPrevious, const std::string& previous) {
  DirEntry e;
  e.count = static_cast<unsigned int>(gaVirtualRoot.size());
  size_t next = 0;
  if (!hasPrevious) {
    FreeFileList(&atvxFileLists);
    // Only index 0 is tested, so the record root can be skipped only while it stands first in
    // gaVirtualRoot.
    if (!gdwAddRecordDir && !gaVirtualRoot.empty() && gaVirtualRoot[0].alias == "\\RecordDrive") next = 1;
  } else {
    size_t i = 0;
    for (; i < gaVirtualRoot.size(); ++i) {
      const std::string& a = gaVirtualRoot[i].alias;
      // The alias also matches without its first character, so "RecordDrive" finds "\RecordDrive".
      // Aliases must not be empty, as substr(1) throws on an empty string.
      if (a == previous || a.substr(1) == previous) break;
    }
    next = i + 1;
  }
  if (next >= gaVirtualRoot.size()) return e;
  e.found = true;
  e.name = gaVirtualRoot[next].alias;
  e.path = gaVirtualRoot[next].real;
  e.isDir = true;
  return e;
}

// Reads folder into the listing cache unless it holds it already.
void loadFolder(const std::string& folder) {
  if (!atvxFileLists.realFolder.empty() && atvxFileLists.virtualFolder == folder) return;
  // The old listing goes before the root is looked up, so a folder with no matching root, or one
  // that ConfineToRoot refuses, is not answered with the entries of the folder listed before.
  FreeFileList(&atvxFileLists);
  for (const VirtualRoot& root : gaVirtualRoot) {
    if (folder.compare(0, root.alias.size(), root.alias) != 0) continue;
    // The extra 1 steps over the separator: "\RecordDrive/a/" leaves "a/", and "\RecordDrive/"
    // leaves an empty rest, meaning the root itself.
    const char* rest = folder.size() > root.alias.size() ? folder.c_str() + root.alias.size() + 1 : "";
    char real[4096], virt[4096];
    if (!ConfineToRoot(root.real.c_str(), rest, real, sizeof real) || folder.size() + 2 > sizeof virt) return;
    memcpy(virt, folder.c_str(), folder.size() + 1);
    FillDirectory(&atvxFileLists, real, virt);
    return;
  }
}

// Works on the global listing cache, which holds one folder at a time. A flush drops it first, so
// the directory is read again even when the same folder was cached.
DirEntry folderEntry(const std::string& folder, bool hasPrevious, const std::string& previous, bool flush) {
  if (flush) FreeFileList(&atvxFileLists);
  loadFolder(folder);
  DirEntry e;
  const auto& entries = atvxFileLists.entries;
  e.count = static_cast<unsigned int>(entries.size());
  long next = 0;
  if (hasPrevious) {
    long cursor = atvxFileLists.cursor;
    // The cursor is only a shortcut for a client walking in order. Another walk may have moved it,
    // so it counts only if its entry is the one the client names; otherwise the entries are
    // searched by path.
    if (cursor >= 0 && cursor < static_cast<long>(entries.size()) && entries[cursor].virtualPath == previous) {
      next = cursor + 1;
    } else {
      // Starting at the end means that a previous entry that is no longer listed finishes the walk
      // instead of starting it over.
      next = static_cast<long>(entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].virtualPath == previous) {
          next = static_cast<long>(i) + 1;
          break;
        }
      }
    }
  }
  if (next >= static_cast<long>(entries.size())) return e;
  atvxFileLists.cursor = next;
  e.found = true;
  e.name = entries[next].virtualPath;
  e.path = entries[next].realPath;
  e.isDir = ymOSFileIsDir(e.path.c_str()) != 0;
  return e;
}

}  // namespace

// The query is a folder, optionally followed by "&" and the entry returned last. A text that fails
// decoding gets the same reply as the end of the list: a document without an entry.
int QELXMLNextDirEntry(char*& body, unsigned int& length, CHttpRequest* request) {
  std::string query = request ? request->m_query1 : std::string();
  // The channel and all that follows it are cut before decoding, so its "&" cannot be taken for
  // the separator before the previous entry.
  size_t channel = query.find("&channel=");
  if (channel != std::string::npos) query.erase(channel);

  std::string text, folder, previous;
  bool valid = HTTP2StringClean(query, text);
  bool hasPrevious = false;
  size_t amp = text.find('&');
  if (valid && amp != std::string::npos) {
    // Each half is decoded a second time, so a name can carry its own "&" if escaped twice:
    // "%2526" becomes "%26" in the first pass, which does not split the text, and "&" in the
    // second.
    valid = HTTP2StringClean(text.substr(0, amp), folder) && HTTP2StringClean(text.substr(amp + 1), previous);
    // An entry's path is longer than its folder's, so a shorter or empty second half, as in
    // "folder&", starts a new walk.
    hasPrevious = previous.size() > folder.size();
    if (hasPrevious && previous.back() == ' ') previous.pop_back();
  } else {
    folder = text;
  }
  // The space must go before the slash is added, or "a " would become "a /". The closing slash
  // gives one spelling per folder for the cache comparison in loadFolder; an empty folder stays
  // empty and selects the top level.
  if (!folder.empty() && folder.back() == ' ') folder.pop_back();
  if (!folder.empty() && folder.back() != '/') folder += '/';

  DirEntry entry;
  if (!valid)
    entry = DirEntry();
  else if (folder.empty() || folder == "/")
    entry = topLevelEntry(hasPrevious, previous);
  else
    entry = folderEntry(folder, hasPrevious, previous,
                        request && request->m_request.find("NextDirEntryFlush") != std::string::npos);

  answerFileDir({kListComment, entry.found, entry.path, entry.name, entry.isDir, false, false, entry.count}, body,
                length);
  return 1;
}

// The reply has the same form whether or not the folder was made, and its end-of-list flag is set
// in both cases. A query of 4096 bytes or more makes nothing and is answered with an empty path.
int QELXMLMakeDir(char*& body, unsigned int& length, CHttpRequest* request) {
  std::string query = request ? request->m_query1 : std::string();
  char path[4096] = {};
  if (query.size() < sizeof path) memcpy(path, query.c_str(), query.size());
  // Whatever the outcome: the client learns by listing whether the folder is there.
  if (query.size() < sizeof path && QELXMLGetRealDirectory(path)) ymOSMakeDir(path, 0666);

  answerFileDir({kInfoComment, true, path, query, false, true, false, 0}, body, length);
  return 1;
}

// Looks up one file by its virtual name. Every failure, from a bad character to a file that does
// not exist, ends in the same reply, with the end marker as both path and name.
int QELXMLFileInfo(char*& body, unsigned int& length, CHttpRequest* request) {
  std::string query = request ? request->m_query1 : std::string();
  bool all = false;
  size_t amp = query.find('&');
  if (amp != std::string::npos) {
    if (!query.empty() && query.back() == ' ') query.pop_back();
    // Only an exact "&all" turns the extended set on; any other suffix is dropped without effect.
    all = query.compare(amp, std::string::npos, "&all") == 0;
    query.erase(amp);
  }
  std::string name, path;
  bool missing = !HTTP2StringClean(query, name);
  if (!missing) {
    missing = true;
    for (const VirtualRoot& root : gaVirtualRoot) {
      size_t a = root.alias.size();
      if (name.size() <= a || strncasecmp(name.c_str(), root.alias.c_str(), a) != 0) continue;
      // A separator must follow the alias, so a root is not matched by a longer name that merely
      // begins like it. The alias alone names no file and stays missing.
      if (name[a] != '/' && name[a] != '\\') continue;
      char rest[4096], real[4096];
      snprintf(rest, sizeof rest, "%s", name.c_str() + a + 1);
      // This has to come before ConfineToRoot, so that the path being checked is the one used
      // afterwards.
      CheckDiscrete(rest, 0);
      if (ConfineToRoot(root.real.c_str(), rest, real, sizeof real)) {
        path = real;
        missing = false;
      }
      break;
    }
  }
  // "&all" escaped in the name also asks for the extended set.
  const std::string escapedAll = "&all";
  // "a.bmp%26all" has no plain "&" in the query, so its suffix shows up only after decoding. It is
  // cut from path and name alike to keep them in step.
  if (!missing && path.size() >= 4 && path.compare(path.size() - 4, 4, escapedAll) == 0) {
    path.erase(path.size() - 4);
    if (name.size() >= 4) name.erase(name.size() - 4);
    all = true;
  }
  if (!missing) {
    char first[4096];
    snprintf(first, sizeof first, "%s", name.c_str());
    CheckDiscrete(first, 0);
    name = first;
  }
  // A path with "*" is a pattern, so it is let through without an existing file of that name.
  bool endOfList = missing || path.empty() || (!ymOSFileExists(path.c_str()) && path.find('*') == std::string::npos);
  if (endOfList) path = name = kEndOfList;

  answerFileDir({kInfoComment, true, path, name, false, endOfList, all, 0}, body, length);
  return 1;
}

// LinkEndChild hands each node to its parent, so the returned element belongs to doc and is valid
// only as long as doc lives.
TiXmlElement* XmlMessageRoot(TiXmlDocument& doc, const char* root, const char* comment) {
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "iso-8859-1", ""));
  auto* element = new TiXmlElement(root);
  doc.LinkEndChild(element);
  auto* c = new TiXmlComment();
  c->SetValue(comment);
  element->LinkEndChild(c);
  return element;
}

// The Value attribute keeps all 64 bits, while a typed time code is formatted from the low 32.
// Type 0 is written as a plain number.
void XmlTimeCode(TiXmlElement* parent, const char* tag, int64_t value, uint32_t type, const char* typeName) {
  auto* e = new TiXmlElement(tag);
  e->SetAttribute("Value", std::to_string(value).c_str());
  e->SetAttribute("TcType", typeName ? typeName : "");
  char text[32] = "";
  if (type == 0)
    snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  else
    tc2String(static_cast<uint32_t>(value), type | TC_DISPLAY_TYPE, text);
  text[sizeof text - 1] = 0;
  e->LinkEndChild(new TiXmlText(text));
  parent->LinkEndChild(e);
}

// The body is a YMAlloc block that passes to the caller; length leaves out its closing zero. Both
// outputs are cleared first, so an empty document or a failed allocation gives null and 0.
void XmlReply(TiXmlDocument& doc, char*& body, unsigned int& length) {
  std::string text;
  text << doc;
  body = nullptr;
  length = 0;
  if (text.empty()) return;
  body = static_cast<char*>(YMAlloc(text.size() + 1));
  if (!body) return;
  memcpy(body, text.c_str(), text.size() + 1);
  length = static_cast<unsigned int>(text.size());
}

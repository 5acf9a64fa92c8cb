// The request object's splitting and the router object.
#include "httprequest.h"

#include <string.h>
#include <strings.h>

#include "htmlcode.h"
#include "qel.h"
#include "router.h"
#include "virtualdir.h"

uint32_t m_dwCurChannel = 0;
// The folder lists come first: objects of one file are built in order, and g_client's
// constructor fills them.
std::vector<VirtualRoot> gaVirtualRoot;
FileList atvxFileLists;
CMyHttpClient g_client;

CMyHttpClient::CMyHttpClient() {
  m_dwCurChannel = 0;
  InitFileDir();
}

// An object built with ForRequest has m_fModuleObject false, so its end does not free the folder
// lists the module still uses.
CMyHttpClient::~CMyHttpClient() {
  if (m_fModuleObject && gfIsInit) FreeFileDir();
}

int CMyHttpClient::HandleRequest(char* text, char*& body, unsigned int& length, CHttpRequest* request) {
  CHttpRequest local;
  if (!request) request = &local;
  SetRequest(text, request);
  int handled = IsQelRequest(request) ? RouteQelRequest(*this, request, body, length) : 0;
  // SetRequest empties the texts but also sets m_fSet to 1, so the reset to 0 has to come after
  // it.
  SetRequest("", request);
  request->m_fSet = 0;
  return handled;
}

void CMyHttpClient::SetRequest(const char* text, CHttpRequest* request) {
  if (!request) return;
  std::string raw = text ? text : "";
  // Only the request line names the target; header lines never become part of it.
  std::string line = raw.substr(0, raw.find_first_of("\r\n"));
  std::string target = line;
  size_t blank = line.find(' ');
  // "GET /index.html?a=1 HTTP/1.1" has its first blank at 3, so the target starts at 5 and reads
  // "index.html?a=1". A line beginning with QELXML is taken whole, blanks included.
  if (blank != std::string::npos && strncasecmp(line.c_str(), "QELXML", 6) != 0) {
    size_t start = blank + 2;  // past the blank and the "/" of the path
    // substr throws when its start lies past the end: "GET " has 4 characters but gives start 5.
    if (start > line.size()) start = line.size();
    size_t end = line.find(" HTTP/", start > 0 ? start - 1 : 0);
    if (end == std::string::npos || end < start) end = line.size();
    target = line.substr(start, end - start);
  }
  request->m_request = target;
  // Without a "?" the whole target doubles as the query, except that a target containing
  // NextDirEntry gets an empty one.
  size_t q = target.find('?');
  if (q != std::string::npos)
    request->m_query = target.substr(q + 1);
  else if (target.find("NextDirEntry") != std::string::npos)
    request->m_query.clear();
  else
    request->m_query = target;
  request->m_query1 = request->m_query;
  request->m_query2 = request->m_query;
  request->m_fSet = 1;
}

bool CMyHttpClient::IsQelRequest(const CHttpRequest* request) const {
  // m_request still holds the query, so a match there counts too; case matters.
  return request && request->m_fSet == 1 &&
         (request->m_request.find("QEL") != std::string::npos ||
          request->m_request.find("index") != std::string::npos);
}

unsigned int channelCount(uint32_t mask, bool lowBitIsNone) {
  if (mask == 0 || (lowBitIsNone && mask == 1)) return 0;
  unsigned int n = 0;
  // Counts bit positions, not set bits: mask 5 (binary 101) takes three shifts and gives 3.
  while (mask) {
    n++;
    mask >>= 1;
  }
  return n;
}

int CMyHttpClient::GetAvailChannels(unsigned int* video, unsigned int* audio, unsigned int* info) {
  // If the call leaves these values alone, the counts are 1 video, 2 audio and 0 info.
  uint32_t v = 1, a = 3, i = 0;
  qelGetAvailablePresets(m_dwChannel, &v, &a, &i);
  if (video) *video = channelCount(v, false);
  if (audio) *audio = channelCount(a, true);
  if (info) *info = channelCount(i, true);
  return 0;
}

unsigned int CMyHttpClient::HTTP2String(const char* text, char* out) {
  return ::HTTP2String(text, out);
}

unsigned int CMyHttpClient::String2HTTP(const char* text, char* out, size_t room) {
  return ::String2HTTP(text, out, room);
}

int CMyHttpClient::strcmpHTTP(const char* a, const char* b) {
  return ::strcmpHTTP(a, b);
}

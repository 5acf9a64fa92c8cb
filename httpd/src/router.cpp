// The router's URL families. Only the folder messages of the XML family are served
// yet: every other request goes on to the file server.
#include "router.h"

#include "virtualdir.h"

namespace {

typedef int (*XmlHandler)(char*& body, unsigned int& length, CHttpRequest* request);

// The XML family's words in test order: an earlier word wins over a later one that the
// request text also holds.
const struct {
  const char* word;
  XmlHandler handler;
} kXmlWords[] = {
    {"NextDirEntry", QELXMLNextDirEntry},
    {"MakeDir", QELXMLMakeDir},
    {"FileInfo", QELXMLFileInfo},
};

}  // namespace

int RouteQelRequest(CMyHttpClient&, CHttpRequest* request, char*& body, unsigned int& length) {
  if (!request) return 0;
  body = nullptr;
  length = 0;
  const std::string& text = request->m_request;
  if (text.find("QELXML") == std::string::npos) return 0;
  for (const auto& w : kXmlWords)
    if (text.find(w.word) != std::string::npos) return w.handler(body, length, request);
  return 0;
}

int CMyHttpClient::ProcessQELCmds(CHttpRequest*) {
  return 0;
}

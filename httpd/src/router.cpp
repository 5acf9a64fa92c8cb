// The router's URL families. None is served yet: every request goes on to the file
// server.
#include "router.h"

int RouteQelRequest(CMyHttpClient&, CHttpRequest*, char*&, unsigned int&) {
  return 0;
}

int CMyHttpClient::ProcessQELCmds(CHttpRequest*) {
  return 0;
}

// The router's URL families: message, plain-value, page and timecode requests.
#pragma once

#include "httprequest.h"

// Answers a request that IsQelRequest accepted: nonzero when a family handled it, with
// body (a YMAlloc buffer) and length set.
int RouteQelRequest(CMyHttpClient& client, CHttpRequest* request, char*& body, unsigned int& length);

// Module internals shared by the entry points and their tests.
#pragma once

#include <stddef.h>

// Which way a request takes through the module reply path.
enum HttpdFamily {
  kFamilyRouter,  // the module's own router
  kFamilyHost,    // "/quilp?request" and "/quorvelcmd?": the host's request hook
  kFamilyConfig,  // "/config?", "/options?" and "/descriptors?": the host's request hook
};

// The family of a received request, judged by its request line alone: a header line
// (a referring address, say) never sends a request to the host. Without a request
// hook every request goes to the router.
HttpdFamily httpdClassify(const char* text, bool hookInstalled);

// The content-type line (with its "\r\n") of a module reply, chosen by the request
// line, the family and the body's first byte.
const char* httpdContentType(const char* text, HttpdFamily family, const char* body, unsigned int length);

// "HTTPPort" under "QEL\NetServer"; a missing value is written back as 80.
int httpdReadPort();
// "HTTPWaitPerAddress" under "QEL\NetServer": how many of the connections whose request
// heads the server awaits one client address may hold. A missing value is written back
// as 256; one outside 1 to 1024 reads as 256.
int httpdReadWaitPerAddress();

struct server_struct;
// Whether a received request goes to the host's request hook, which may wait on the
// host's user interface.
int httpdNeedsHook(const server_struct* connection);

// The HTML root: the folder html beside the executable (Resources/html inside an
// application bundle), else "HTTPPath" under "QEL\NetServer", else "Path" under
// "QEL\NetServer\HttpDirs". Only an existing folder given by an absolute path counts,
// and never the executable's own folder. Answers false (out empty) when there is none.
bool httpdFindRoot(const char* appDir, char* out, size_t room);

// "HTTPDefName" under "QEL\NetServer", else "DefaultFile" under
// "QEL\NetServer\HttpDirs", else "index.html"; a name that is no plain file name (a
// separator, "..") also gives "index.html".
void httpdDefaultName(char* out, size_t room);

// Prepares a run started by scripts/run.sh: the HTTP server's port in the
// configuration store and the built-in test board as the selected input board.
//   orlivex_runsetup <port>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

#include "sysutil.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <http port>\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long port = std::strtol(argv[1], &end, 10);
  if (!end || *end || port <= 1024 || port > 65535) {
    std::fprintf(stderr, "%s: the port must be a number from 1025 to 65535\n", argv[0]);
    return 2;
  }
  uint32_t value = static_cast<uint32_t>(port);
  if (ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &value, 1) != 0 || ymCFGSave(-1, 0, 0) != 0) {
    std::fprintf(stderr, "%s: cannot write the configuration store\n", argv[0]);
    return 1;
  }
  ymCFGClose(-1, 0);
  QSettings settings(QStringLiteral("Quorvel"), QStringLiteral("Orlivex"));
  settings.setValue(QStringLiteral("board"), 0);
  settings.sync();
  return settings.status() == QSettings::NoError ? 0 : 1;
}

// A recorder for the kill test: opens an internal channel through the entry points with
// its clip space and record folder in the folder it is given, starts a Record of
// "killed.mov" without end and waits to be killed (it gives up after two minutes).
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "qelint.h"
#include "ymcfg.h"
#include "ymos.h"

namespace {

void setString(const char* key, const char* name, const std::string& v) {
  std::string copy = v;
  uint32_t len = static_cast<uint32_t>(copy.size() + 1);
  ymCFGValueString(-1, key, name, copy.data(), &len, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const std::string takes = dir + "/takes";
  mkdir(takes.c_str(), 0755);
  FILE* f = fopen((dir + "/Clips.log").c_str(), "wb");
  if (!f) return 3;
  fputs("#orlivex-edl 1\n", f);
  fclose(f);
  uint32_t on = 1, sd = 0x1120421D;  // 720 x 486 at 29.97
  ymCFGValueDword(-1, "QEL\\Internal1", "Enabled", &on, 1);
  ymCFGValueDword(-1, "QEL\\Internal1", "SignalFormat", &sd, 1);
  setString("QEL\\Internal1", "ClipFile", dir + "/Clips.log");
  setString("QEL\\Internal1", "Dir", takes + "/");
  gdwMaxIntChannels = 4;
  intInit();
  if (intOpen(1) != 1) return 4;
  MEDIACMD r;
  mediaCmdInit(&r, ctRecord, cmdflagStrings);
  mediaCmdSetClipId(&r, "KILLED");
  mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, "killed.mov");
  if (intCmd(1, &r) != 0) return 5;
  ymOSSleep(120000);
  intClose(1);
  return 6;
}

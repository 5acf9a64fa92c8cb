// Front-panel driver over the OS layer's serial calls (protocol in lcdpanel.h).

#include "lcdpanel.h"

#include <stdio.h>

#include <mutex>
#include <string>

#include "ymos.h"

namespace {

const int kLines = 4;
const int kColumns = 20;
const int kLeds = 4;

std::mutex g_lock;
YMHANDLE g_port = YM_INVALID_HANDLE;

// The caller must hold g_lock, here and in openLocked; the mutex is not recursive, so neither may
// lock it again.
int closeLocked() {
  if (g_port == YM_INVALID_HANDLE) return -1;
  ymOSSerialClose(g_port);
  g_port = YM_INVALID_HANDLE;
  return 0;
}

// An open port is closed first, so the previous device is gone even when the new open fails.
YMHANDLE openLocked(const char* device, uint32_t baud) {
  closeLocked();
  g_port = ymOSSerialOpen(device, baud);
  return g_port;
}

// The lock spans the write, so two commands cannot mix on the line. A short write counts as
// failure, although its first part has already gone out.
int send(const std::string& command) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_port == YM_INVALID_HANDLE) return -1;
  uint32_t written = 0;
  ymOSSerialWrite(g_port, command.data(), static_cast<uint32_t>(command.size()), &written);
  return written == command.size() ? 0 : -1;
}

int clampIntensity(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

}  // namespace

YMHANDLE lcdOpenComString(const char* device, uint32_t baud) {
  std::lock_guard<std::mutex> hold(g_lock);
  return openLocked(device, baud);
}

YMHANDLE lcdOpenCom(uint32_t port, uint32_t baud) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (port == 0) {
    closeLocked();
    return YM_INVALID_HANDLE;
  }
  // Ports count from 1, so port 1 opens /dev/ttyS0; port 0 was handled above as a request to
  // close.
  const std::string device = "/dev/ttyS" + std::to_string(port - 1);
  return openLocked(device.c_str(), baud);
}

int lcdClear(void) { return send("C\n"); }

int lcdSendText(int line, int column, const char* text, int length) {
  if (line < 0 || line >= kLines || column < 0 || column >= kColumns || length < 0 || (!text && length > 0))
    return -1;
  // Text past the right edge is cut: from column 15 there is room for 5 characters.
  if (length > kColumns - column) length = kColumns - column;
  char head[16];
  snprintf(head, sizeof head, "T%d%02d%02d:", line, column, length);
  std::string command(head);
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // One blank replaces each unprintable byte, so the length in the head stays true and a newline
    // in the text cannot pass for the closing one.
    command += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : ' ';
  }
  command += '\n';
  return send(command);
}

int lcdSetLED(int led, int first, int second) {
  if (led < 0 || led >= kLeds) return -1;
  char command[32];
  snprintf(command, sizeof command, "L%d,%d,%d\n", led, clampIntensity(first), clampIntensity(second));
  return send(command);
}

int lcdStoreAsBoot(void) { return send("B\n"); }

int lcdReadKeyPress(int) { return send("K\n"); }

int lcdCloseCom(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return closeLocked();
}

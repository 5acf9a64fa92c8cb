/*
 * Runs a four-line serial text panel as a remote for the scope menu. fpanelRun() opens the port
 * and loops over one text buffer: the menu object draws the page into it, drawTimecode() overlays
 * the last line, and the result is sent line by line. KeyReader turns port bytes into menu steps,
 * while updateLeds() asks the open channel for audio levels and sends just the LEDs whose bucket
 * differs from dwLastLevel. The port must be open before screens, LEDs or keys are used.
 */
#include "fpanel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fpmenuscope.h"
#include "fpscreens.h"
#include "hwcmd.h"
#include "sysutil.h"
#include "timecode.h"

uint32_t gdwPanelEnabled = 0;
uint32_t gdwCOMPort = 3;
uint32_t gdwBAUDRate = 19200;
uint32_t gdwLCDType = 0;
uint32_t gdwOEM = 0;
uint32_t dwSetPowerUp = 0;
const uint32_t gdwTcType = 4;
const uint32_t gdwAudChan = 255;
int dwLastLevel[4] = {-1, -1, -1, -1};

namespace orlivex::surfaces {

namespace {

using panel::kLineWidth;
using panel::kTextSize;

const char kPanelKey[] = "QEL\\Panel";
const uint32_t kNoValue = 0xFFFFFFFFu;

// A 32-bit value of the panel's key; one that cannot be read is written back with its
// default.
uint32_t panelValue(const char* name, uint32_t fallback) {
  uint32_t value = fallback;
  if (ymCFGValueDword(-1, kPanelKey, name, &value, 0) != 0) {
    // Reset in case the failed read changed it, since the write passes the same variable.
    value = fallback;
    ymCFGValueDword(-1, kPanelKey, name, &value, 1);
  }
  return value;
}

void sendScreen(const std::string& text) {
  for (int line = 0; line < 4; ++line) lcdSendText(line, 0, text.data() + line * kLineWidth, kLineWidth);
}

void setLeds(const LedPair (&pairs)[4]) {
  for (int led = 0; led < 4; ++led) lcdSetLED(led, pairs[led].first, pairs[led].second);
}

const LedPair kStartLeds[4] = {{100, 0}, {66, 33}, {33, 66}, {0, 100}};
const LedPair kClosedLeds[4] = {{100, 0}, {100, 0}, {0, 100}, {0, 100}};

// Sleeps ms in short steps, ending early once the run flag drops.
void waitWhileRunning(const std::atomic<bool>& running, int ms) {
  for (int waited = 0; waited < ms && running; waited += 10) ymOSSleep(static_cast<uint32_t>(std::min(10, ms - waited)));
}

// Key packets from the panel: 0x58 0x03, one byte, the key code, three more bytes.
class KeyReader {
 public:
  // Collects bytes and acts on packets until five passes, counted over the whole poll and not in a
  // row, have found too few bytes. With 2 ms of sleep per pass, a quiet poll takes about 10 ms.
  // Unparsed bytes survive in m_buffer between polls, while pos restarts at 0.
  void poll(YMHANDLE port, CFPMenuScope& menu, const std::atomic<bool>& running) {
    lcdReadKeyPress(0);
    int pos = 0;
    int shortPasses = 0;
    while (running) {
      ymOSSleep(2);
      const int waiting = ymOSSerialGetStat(port, 1);
      const int room = static_cast<int>(sizeof m_buffer) - m_fill;
      if (waiting > 0 && room > 0) {
        uint32_t got = 0;
        ymOSSerialRead(port, m_buffer + m_fill, static_cast<uint32_t>(std::min(waiting, room)), &got);
        m_fill += static_cast<int>(got);
      }
      if (m_fill - pos < kParseAt) {
        if (++shortPasses >= 5) break;
        continue;
      }
      while (m_fill - pos >= kParseAt) {
        if (m_buffer[pos] == 0x58 && m_buffer[pos + 1] == 0x03) {
          key(menu, m_buffer[pos + 3]);
          // This may step past m_fill, as the key code is acted on after five of the seven bytes.
          // From pos 0 with five bytes in, pos becomes 7 and the difference -2, so the two late
          // bytes are used up before parsing resumes.
          pos += kPacket;
        } else {
          ++pos;
        }
      }
    }
    // A packet still arriving waits at the front; bytes of a packet already acted on
    // that are still to come will be stepped over as stray bytes.
    if (pos >= m_fill) {
      m_fill = 0;
    } else {
      std::memmove(m_buffer, m_buffer + pos, static_cast<size_t>(m_fill - pos));
      m_fill -= pos;
    }
  }

 private:
  static const int kParseAt = 5;
  static const int kPacket = 7;

  static void key(CFPMenuScope& menu, unsigned char code) {
    // Codes are single bits and must match exactly; a combined value such as 3 does nothing.
    switch (code) {
      case 1:
        menu.prevItem();
        break;
      case 2:
        menu.clickItem();
        break;
      case 4:
        menu.previousMenu();
        break;
      case 8:
        menu.decrementItem();
        break;
      case 16:
        menu.incrementItem();
        break;
      case 32:
        menu.nextItem();
        break;
      default:
        break;
    }
  }

  unsigned char m_buffer[256] = {};
  int m_fill = 0;
};

// The timecode of the last state answer on line 3, with the rate tag.
void drawTimecode(char* text, uint32_t position) {
  char tc[64];
  std::memset(tc, ' ', sizeof tc);
  tc2String(position, gdwTcType | TC_DISPLAY_TYPE, tc);
  for (int i = 0; i < 11; ++i) text[3 * kLineWidth + i] = tc[i] ? tc[i] : ' ';
  if (gdwTcType == 4) std::memcpy(text + 3 * kLineWidth + 11, " DF", 3);
}

void updateLeds() {
  MEDIACMD r = valueRecord(ctGetValue, 0x10160, 214);
  const bool open = ChannelIsOpen();
  for (int led = 0; led < 4; ++led) {
    uint32_t level = 0;
    if (open) {
      // Two channels per LED: the masks are 3, 12, 48 and 192. Position and start bring the answer
      // back in the same record, so both are cleared to keep one pair's reading out of the next.
      r.audioMask = 3u << (2 * led);
      r.position = 0;
      r.start = 0;
      SetMode(&r);
      // Not supported, or no audio on the pair: level 0.
      if (r.position != kNoValue && r.start != kNoValue) level = std::max(r.start & 0xFFFFu, r.start >> 16);
    }
    const int bucket = ledBucket(level);
    if (bucket == dwLastLevel[led]) continue;
    const LedPair pair = ledPair(bucket);
    lcdSetLED(led, pair.first, pair.second);
    dwLastLevel[led] = bucket;
  }
}

}  // namespace

int ledBucket(uint32_t level) {
  static const struct {
    uint32_t upTo;
    int bucket;
  } kBuckets[] = {{1000, 0}, {17000, 16000}, {25000, 24000}, {37000, 36000}, {51000, 45000}, {61000, 56000}};
  // The limits rise, so the first one not below the level wins: 17000 gives 16000, 17001 gives
  // 24000, and above 61000 the result is 65000.
  for (const auto& b : kBuckets)
    if (level <= b.upTo) return b.bucket;
  return 65000;
}

// Of the values ledBucket() returns, 65000 drives the first intensity alone, 56000 gives (56000 -
// 51000) / 200 + 50 = 75 on both, and lower ones drive the second alone: 45000 / 510 = 88, 16000 /
// 510 = 31.
LedPair ledPair(int bucket) {
  if (bucket >= 65000) return {100, 0};
  if (bucket >= 56000) {
    const int both = (bucket - 51000) / 200 + 50;
    return {both, both};
  }
  return {0, bucket / 510};
}

int fpanelDefaultScreen(int screen) {
  lcdClear();
  switch (screen) {
    case -2:
      sendScreen(panel::screen({{0, panel::kPartnerEdition},
                                {0, panel::kMakerAndPartner},
                                {2, panel::kPartnerDomain},
                                {3, panel::kMakerAddress}}));
      lcdStoreAsBoot();
      return 0;
    case -1:
      sendScreen(panel::screen(
          {{5, panel::kProductDomain}, {0, ""}, {0, panel::kMakerCompany}, {3, panel::kMakerAddress}}));
      lcdStoreAsBoot();
      return 0;
    case 0:
      sendScreen(panel::startScreen());
      setLeds(kStartLeds);
      return 0;
    case 1:
      sendScreen(panel::closedScreen(5));
      setLeds(kClosedLeds);
      return 0;
    default:
      return -1;
  }
}

int fpanelRun(ScopeWindow& window, const std::atomic<bool>& running, std::atomic<YMHANDLE>* port) {
  gdwPanelEnabled = panelValue("Enabled", 0);
  if (!gdwPanelEnabled) return -1;
  gdwCOMPort = panelValue("ComPort", 3);
  gdwBAUDRate = panelValue("BaudRate", 19200);
  gdwLCDType = panelValue("LCDType", 0);
  gdwOEM = panelValue("OEM", 0);
  dwSetPowerUp = panelValue("SetPowerUp", 0);
  char device[257] = "";
  uint32_t length = sizeof device;
  if (ymCFGValueString(-1, kPanelKey, "ComPortString", device, &length, 0) != 0) device[0] = 0;

  // A device string wins over the port number; a failed read emptied it above, which selects the
  // number.
  const YMHANDLE handle = device[0] ? lcdOpenComString(device, gdwBAUDRate) : lcdOpenCom(gdwCOMPort, gdwBAUDRate);
  if (port) *port = handle;
  if (handle == YM_INVALID_HANDLE) {
    if (device[0])
      ErrOut("Unable to open front panel port <%s> ", device);
    else
      ErrOut("Unable to open front panel port %d ", static_cast<int>(gdwCOMPort));
    return 0;
  }

  if (dwSetPowerUp) {
    // A one-shot request: 1 stores screen -1 and 2 stores screen -2. Writing 0 back keeps the next
    // start from storing it again.
    fpanelDefaultScreen(-static_cast<int>(dwSetPowerUp));
    dwSetPowerUp = 0;
    ymCFGValueDword(-1, kPanelKey, "SetPowerUp", &dwSetPowerUp, 1);
  }
  fpanelDefaultScreen(0);
  // The start screen set every LED: what was sent before no longer shows.
  std::fill(std::begin(dwLastLevel), std::end(dwLastLevel), -1);

  auto menu = std::make_unique<CFPMenuScope>(&window);
  char text[kTextSize];
  menu->clearLCD(text);
  MEDIACMD state = g_defaultMediaCmd;
  KeyReader keys;

  // Passes 0, 4, 8 and so on read keys and skip the meters and the 50 ms wait, since the poll has
  // its own sleeps; the three passes between do the reverse.
  for (unsigned pass = 0; running; ++pass) {
    const bool keyPass = pass % 4 == 0;
    if (keyPass) keys.poll(handle, *menu, running);
    menu->drawMenu(text);
    if (menu->page() == CFPMenuScope::MainPage) {
      if (ChannelIsOpen()) {
        state.command = ctGetState;
        SetMode(&state);
      }
      drawTimecode(text, state.position);
    }
    for (int line = 0; line < 4 && running; ++line) lcdSendText(line, 0, text + line * kLineWidth, kLineWidth);
    if (!keyPass && running) {
      updateLeds();
      waitWhileRunning(running, 50);
    }
  }

  menu.reset();
  // The closed screen must go out while the port is still open; the published handle is withdrawn
  // after closing.
  fpanelDefaultScreen(1);
  lcdCloseCom();
  if (port) *port = YM_INVALID_HANDLE;
  return 0;
}

}  // namespace orlivex::surfaces

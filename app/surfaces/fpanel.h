// The front-panel thread's work: reads the panel's configuration under "QEL\Panel",
// opens its serial port, shows the start screen, then every 50 ms polls the keys (every
// fourth pass), lets the menu controller draw the page, adds the timecode on the main
// page, sends the four lines and drives the four LEDs as audio level meters; once the
// run flag drops it shows the closed screen and closes the port.
#pragma once

#include <atomic>
#include <cstdint>

#include "scopewindow.h"
#include "ymtypes.h"

// The panel's configuration as last read ("Enabled", "ComPort", "BaudRate", "LCDType",
// "OEM", "SetPowerUp").
extern uint32_t gdwPanelEnabled;
extern uint32_t gdwCOMPort;
extern uint32_t gdwBAUDRate;
extern uint32_t gdwLCDType;
extern uint32_t gdwOEM;
extern uint32_t dwSetPowerUp;
// Timecode type of the panel's timecode line (drop-frame 29.97) and the audio channels
// the LEDs show (1 to 8).
extern const uint32_t gdwTcType;
extern const uint32_t gdwAudChan;
// The LED bucket last sent per LED; -1 for none.
extern int dwLastLevel[4];

namespace orlivex::surfaces {

// The thread's body: -1 when the panel is disabled, 0 otherwise. *port receives the
// serial port's handle (YM_INVALID_HANDLE while none is open). Ends within a bounded
// time of `running` dropping.
int fpanelRun(ScopeWindow& window, const std::atomic<bool>& running, std::atomic<YMHANDLE>* port);

// Writes fixed screen -2 (partner), -1 (product), 0 (start) or 1 (closed); -1 and -2 are
// kept as the panel's power-up screen. 0, or -1 for another screen number.
int fpanelDefaultScreen(int screen);

// LED meters: the bucket of a level, and the intensity pair a bucket shows.
int ledBucket(uint32_t level);
struct LedPair {
  int first;
  int second;
};
LedPair ledPair(int bucket);

}  // namespace orlivex::surfaces

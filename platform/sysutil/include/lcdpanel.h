// Front-panel driver: a 4-line, 20-character LCD, four two-colour LEDs and a keypad on
// a serial port. One panel per process; the calls act on the port opened last.
//
// Line protocol, host to panel: each command is one line of printable ASCII ended by a
// line feed.
//   "C\n"                           clear the LCD
//   "T<l><cc><nn>:<text>\n"         write <text> at line <l> (one digit, 0 to 3) from
//                                   column <cc> (two digits); <nn> (two digits) is the
//                                   number of text bytes, which never runs past column 19
//   "L<n>,<first>,<second>\n"       LED <n> (0 to 3) shows the intensity pair, each
//                                   0 to 100 in decimal
//   "B\n"                           keep the current screen as the power-up screen
//   "K\n"                           send the key state now
// Panel to host: key packets of 7 bytes, 0x58 0x03, a byte the host does not read, the
// key code (1 up, 2 select, 4 back, 8 decrement, 16 increment, 32 down) and three more
// unread bytes; a key-state request is answered with zero or more packets.
//
// Text bytes outside printable ASCII are sent as blanks, so no text can end a line early.
// Every call returns within a bounded time: writes wait at most one second for the port,
// reads never wait.
#pragma once

#include "ymtypes.h"

// Opens the panel on a serial device at the given rate (8N1, raw). Any panel opened
// before is closed first. Answers the port handle, which ymOSSerialGetStat and
// ymOSSerialRead accept, or YM_INVALID_HANDLE when the device cannot be opened.
YM_API YMHANDLE lcdOpenComString(const char* device, uint32_t baud);
// Opens the panel on serial port number `port` (1 is "/dev/ttyS0"). YM_INVALID_HANDLE
// for port 0 or a port that cannot be opened.
YM_API YMHANDLE lcdOpenCom(uint32_t port, uint32_t baud);

// Each answers 0 when the whole command was written, -1 without an open panel, for
// arguments out of range, or when the port did not take the command in time.
YM_API int lcdClear(void);
// line 0 to 3, column 0 to 19; length bytes of text (cut at column 19).
YM_API int lcdSendText(int line, int column, const char* text, int length);
// led 0 to 3; intensities are clamped to 0 to 100.
YM_API int lcdSetLED(int led, int first, int second);
YM_API int lcdStoreAsBoot(void);
// Asks the panel for its key state; the packets arrive on the port. mode is not used.
YM_API int lcdReadKeyPress(int mode);
// Closes the panel's port. 0, or -1 when none was open.
YM_API int lcdCloseCom(void);

// Network clock client (PTP). One client per process: started on a local interface
// address, it listens for a grand-master on its target domain and keeps the clock.
//
// This layer sends and receives nothing on the network: it keeps what it is told
// (running or not, interface, target domain) and answers it back. With no grand-master
// heard it has no master's port identity and no measured offset, and its time is the
// local clock.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

// Status of a stopped client.
#define YMPTP_STATUS_STOPPED (-100)
// Status of a running client that has heard no grand-master.
#define YMPTP_STATUS_LISTENING 0

// Starts the client on a dotted IPv4 interface address ("0.0.0.0": every interface).
// Answers 0, or -1 when the address is null or not a dotted IPv4 address, or a client
// is running already.
YM_API int ymPTPStart(const char* interfaceAddress);
// Stops the client; answers 0 (also when none was running).
YM_API int ymPTPEnd(void);
// YMPTP_STATUS_STOPPED while stopped, YMPTP_STATUS_LISTENING while running. The
// argument selects nothing on this layer.
YM_API int ymPTPGetStatus(int which);

// The PTP domain (0 to 255) the client follows; kept while stopped. Answers -1 for a
// domain above 255.
YM_API int ymPTPSetTargetDomain(uint32_t domain);

// Texts of the clock, each written into text (room bytes, always terminated when room
// is not 0). Answer 0, or -1 when text is null or room 0, or when the client has no such
// figure (stopped, or no grand-master heard); the text is then empty.
// The master's port identity.
YM_API int ymPTPGetSourcePortID(char* text, uint32_t room);
// The target domain in decimal.
YM_API int ymPTPGetDomain(char* text, uint32_t room);
// The protocol version the client speaks, "2".
YM_API int ymPTPGetVersion(char* text, uint32_t room);

// The clock's time as seconds and nanoseconds since 1970. Answers 0, or -1 (both
// zero) while stopped or with a null pointer.
YM_API int ymPTPGetTime_Nano(int64_t* seconds, uint32_t* nanoseconds);
// The offset from the grand-master in nanoseconds. Answers -1 (offset 0) while stopped
// or with no grand-master heard.
YM_API int ymPTPGetOffset_Nano(int64_t* offset);

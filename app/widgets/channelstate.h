// The program's channel state: which input board is selected, the channel numbers the
// channel opens with and the network source. The main window's settings and setup
// window set it; the scope view opens the channel from it.
#pragma once

#include <QString>

#include <cstdint>

extern uint32_t gdwBoard;               // selected input board (setting "board")
extern uint32_t g_dwVidChan;            // video channel for avOpen
extern uint32_t g_dwAudChan;            // audio channel for avOpen
extern uint32_t gdwFramesToDelayVideo;  // sent with value id 64002
extern QString gqstrNetworkAddress;     // setting "NetworkAddress", the network source (board 18)

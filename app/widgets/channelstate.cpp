/*
 * Start values, in force until the program assigns others to them.
 */
#include "channelstate.h"

uint32_t gdwBoard = 0;
uint32_t g_dwVidChan = 1;
uint32_t g_dwAudChan = 0xFFFF;
uint32_t gdwFramesToDelayVideo = 4;
QString gqstrNetworkAddress;

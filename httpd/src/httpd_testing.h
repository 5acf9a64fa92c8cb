// Test interface of the server core. Product code never includes it.
#pragma once

// Port the running listener is bound to, 0 while none listens.
int httpdTestListeningPort();
// Worker threads currently running.
int httpdTestWorkersAlive();
// Connections the listener holds: heads still arriving, or in and waiting for a slot.
int httpdTestListenerHolds();
// Requests for the host's hooks waiting for a worker allowed to call them.
int httpdTestHookWaiting();
// Time a connection may take to deliver its request head (ms); <= 0 restores 10 s.
void httpdTestSetReceiveTimeout(int ms);

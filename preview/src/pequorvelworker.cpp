// The engine's two threads.
#include "pequorvel.h"

uint32_t CPEQuorvel::_LoadThread(void* engine) {
  static_cast<CPEQuorvel*>(engine)->m_loadThread();
  ymOSExitThread(0);
}

uint32_t CPEQuorvel::_DrawThread(void* engine) {
  static_cast<CPEQuorvel*>(engine)->m_drawThread();
  ymOSExitThread(0);
}

uint32_t CPEQuorvel::m_loadThread() {
  while (m_loadRunning) ymOSSleep(5);
  return 0;
}

uint32_t CPEQuorvel::m_drawThread() {
  while (m_drawRunning) ymOSSleep(5);
  return 0;
}

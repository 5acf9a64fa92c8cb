// The card's top-of-frame thread. Nothing runs here yet: the card is built and formatted,
// and its queues fill, but no thread takes from them.
#include "QuorvelScopePlugin.h"

acfRESULT CSampleCard::ConstructTopOfFrameThread(const char*) {
  m_topOfFrameThreadConstructed = true;
  return ACF_OK;
}

void CSampleCard::StopTopOfFrameThread() {}

void CSampleCard::DestructTopOfFrameThread() {
  m_topOfFrameThreadConstructed = false;
}

/*
 * Keeps one process-wide entry count, changed atomically.
 */
#include "movload.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_entries{0};
}

int qtEnter(uint32_t) {
  g_entries.fetch_add(1);
  return 0;
}

int qtLeave(uint32_t) {
  uint32_t n = g_entries.load();
  while (n > 0) {
    // A failed exchange reloads n, so zero is never lowered.
    if (g_entries.compare_exchange_weak(n, n - 1)) return 0;
  }
  return -1;
}

uint32_t qtEnterCount(void) { return g_entries.load(); }

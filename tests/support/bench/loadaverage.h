// The one-minute load average the benchmarks print beside their figures; -1 when unknown.
#pragma once

#include <stdio.h>

namespace benchsupport {

inline double loadAverage() {
  double l = -1;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &l) != 1) l = -1;
    fclose(f);
  }
  return l;
}

}  // namespace benchsupport

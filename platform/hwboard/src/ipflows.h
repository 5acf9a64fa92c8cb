// IP flows of a channel (value id 801), kept per flow selector.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mediacmd.h"

namespace hwb {

constexpr uint32_t kValIpFlow = 801;

class IpFlows {
 public:
  // A GetValue: the flow named by the position field; a selector never set answers
  // position 0 (no such flow).
  long get(MEDIACMD* rec) const;
  // A SetValue: keeps start, end, the audio-mask word and the data area's three texts.
  long set(const MEDIACMD* rec);

 private:
  struct Flow {
    uint32_t start = 0, end = 0, flags = 0;
    std::string texts;  // three zero-terminated texts, one after the other
  };
  std::map<uint32_t, Flow> flows_;
};

}  // namespace hwb

/*
 * Keeps one entry per non-zero selector in a map and copies it to and from MEDIACMD records. A set
 * replaces the whole entry, and a get copies it back, cutting the texts to the room the record's
 * own size leaves.
 */
#include "ipflows.h"

#include <algorithm>
#include <cstring>

namespace hwb {

namespace {

constexpr int kTexts = 3;

size_t dataRoom(const MEDIACMD* rec) {
  const uint32_t size = mediaCmdSize(rec);
  return size > MEDIACMD_HEADER_SIZE ? size - MEDIACMD_HEADER_SIZE : 0;
}

}  // namespace

long IpFlows::get(MEDIACMD* rec) const {
  auto it = flows_.find(rec->position);
  if (rec->position == 0 || it == flows_.end()) {
    rec->position = 0;
    return 1;
  }
  const Flow& f = it->second;
  rec->start = f.start;
  rec->end = f.end;
  rec->audioMask = f.flags;
  const size_t room = dataRoom(rec);
  if (room == 0) return 1;
  // One byte is held back for the closing zero: room 10 takes at most 9 bytes of texts.
  const size_t n = std::min(f.texts.size(), room - 1);
  memcpy(rec->data, f.texts.data(), n);
  rec->data[n] = 0;
  return 1;
}

long IpFlows::set(const MEDIACMD* rec) {
  if (rec->position == 0) return -1;
  Flow f;
  f.start = rec->start;
  f.end = rec->end;
  f.flags = rec->audioMask;
  // The three texts as far as the data area holds them; a missing terminator ends them.
  const char* p = reinterpret_cast<const char*>(rec->data);
  const size_t room = dataRoom(rec);
  size_t used = 0;
  // Without a terminator, used ends at room + 1, and this test stops the loop before room - used
  // can wrap.
  for (int t = 0; t < kTexts && used < room; ++t) {
    const size_t len = strnlen(p + used, room - used);
    f.texts.append(p + used, len);
    f.texts.push_back('\0');
    used += len + 1;
  }
  flows_[rec->position] = std::move(f);
  return 1;
}

}  // namespace hwb

#include "qelutil.h"

#include <algorithm>

int findChannel(uint32_t* mask, uint32_t) {
  if (!mask || *mask == 0) return -1;
  int n = __builtin_ctz(*mask);
  *mask &= *mask - 1;
  return n;
}

uint32_t totalChannels(uint32_t mask) { return static_cast<uint32_t>(__builtin_popcount(mask)); }

void initMediaCmd(MEDIACMD* cmd) {
  if (cmd) mediaCmdInit(cmd, ctPause);
}

int qelInfoDelete(void* info) { return info ? 0 : -1; }

CMediaCmd::~CMediaCmd() = default;

namespace {

// Bits of a command that describe that one command only: a merged state keeps them
// only while the newest command carries them (or the caller asks to keep them).
constexpr uint32_t kOneShotBits = cmdflagDeferred | cmdflagTimeMs | cmdflagTargetMs | cmdflagHouseMs |
                                  cmdflagAllIDs | cmdflagNoClipFiles | cmdflagNoTCSpaces | cmdflagRipple |
                                  cmdflagLoop | cmdflagInvert | cmdflagTest | cmdflagOverrideDeferred |
                                  cmdflagNoReturn;
constexpr uint32_t kCmdAltBits = 0x1000Eu;  // cmdalt given, time in ms, target, house
constexpr uint32_t kPosBits = cmdflagPosAbs | cmdflagPosRel;
constexpr uint32_t kStartBits = cmdflagStartAbs | cmdflagStartRel;
constexpr uint32_t kEndBits = cmdflagEndAbs | cmdflagEndRel;
constexpr uint32_t kStringsMax = 4108;

}  // namespace

uint32_t CMediaCmd::copyMediaCmd(MEDIACMD* dst, const MEDIACMD* src, uint32_t keep) {
  if (!dst || !src) return dst ? dst->flags : 0;
  const uint32_t sf = src->flags;
  uint32_t srcSize = mediaCmdSize(src);

  dst->magic = MEDIACMD_MAGIC;
  dst->size = MEDIACMD_STD_SIZE;
  dst->channel = src->channel;
  dst->command = src->command;

  uint32_t f = dst->flags | sf;
  f &= ~(kOneShotBits & ~sf & ~keep);

  if (sf & cmdflagMasks) {
    dst->videoMask = src->videoMask;
    dst->audioMask = src->audioMask;
    dst->infoMask = src->infoMask;
    f |= cmdflagMasks;
  }

  if (sf & cmdflagSpeed) {
    dst->speed = src->speed;
    f |= cmdflagSpeed;
  } else {
    switch (src->command) {
      case ctStop:
      case ctPause:
      case ctRecStop:
      case ctEject:
      case ctTerminate:
      case ctAbort:
        dst->speed = 0;
        f |= cmdflagSpeed;
        break;
      case ctPlay:
      case ctRecord:
        dst->speed = MEDIACMD_SPEED_NORMAL;
        f |= cmdflagSpeed;
        break;
      default:
        dst->speed = MEDIACMD_SPEED_NOT_GIVEN;
        break;
    }
  }

  if ((sf & kCmdAltBits) || src->command == ctGetValue || src->command == ctSetValue ||
      src->command == ctValueSupported) {
    dst->cmdalt = src->cmdalt;
    f = (f & ~kCmdAltBits) | (sf & kCmdAltBits);
  }

  if (sf & kPosBits) {
    dst->position = src->position;
    f = (f & ~kPosBits) | (sf & kPosBits);
  }

  f &= ~kStartBits;
  if (sf & kStartBits) {
    dst->start = src->start;
    f |= sf & kStartBits;
  }
  f &= ~kEndBits;
  if (sf & kEndBits) {
    dst->end = src->end;
    f |= sf & kEndBits;
  }

  if (sf & cmdflagStrings) {
    uint32_t room = std::min(srcSize, static_cast<uint32_t>(MEDIACMD_STD_SIZE));
    room = room > MEDIACMD_HEADER_SIZE ? room - MEDIACMD_HEADER_SIZE : 0;
    room = std::min(room, kStringsMax);
    // The clip id area whole, then the file name and the target name, each up to and
    // with its zero: replies and the loop check read the file name from the state.
    constexpr uint32_t kIdArea = MEDIACMD_CLIPID_SIZE - MEDIACMD_HEADER_SIZE;
    uint32_t i = 0;
    for (; i < room && i < kIdArea; ++i) dst->data[i] = src->data[i];
    for (int strings = 0; strings < 2 && i < room; ++strings) {
      while (i < room) {
        dst->data[i] = src->data[i];
        if (src->data[i++] == 0) break;
      }
    }
  }

  dst->flags = f;
  return f;
}

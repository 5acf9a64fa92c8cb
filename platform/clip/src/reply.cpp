/*
 * Copies clip ids, file names, masks and figures between clips and the fixed fields of a command
 * record, within the room the record reports.
 */
#include "reply.h"

#include <cstring>

namespace clipreply {

void readId(const MEDIACMD* cmd, char id[CLIP_ID_LEN + 1]) {
  char raw[CLIP_ID_LEN + 1];
  mediaCmdGetClipId(cmd, raw);
  strcpyClip(id, raw);
}

namespace {

void putId(MEDIACMD* cmd, const char* name) {
  char id[CLIP_ID_LEN + 1];
  strcpyClip(id, name);
  uint32_t room = mediaCmdDataSize(cmd);
  for (uint32_t i = 0; i < CLIP_ID_LEN + 1 && i < room; ++i) cmd->data[i] = static_cast<uint8_t>(id[i]);
}

}  // namespace

void writeClip(MEDIACMD* cmd, const CClip& clip, uint32_t position, uint32_t start, uint32_t end) {
  putId(cmd, clip.pClipName);
  // If the file name cannot be put, an empty one is tried, so the id and the figures are still
  // answered.
  if (!mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, clip.pFileName ? clip.pFileName : "")) {
    mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, "");
  }
  cmd->flags |= cmdflagStrings;
  cmd->videoMask = clip.dwVideoMask;
  cmd->audioMask = clip.dwAudioMask;
  cmd->infoMask = clip.dwInfoMask;
  cmd->position = position;
  cmd->start = start;
  cmd->end = end;
}

void writeNone(MEDIACMD* cmd) {
  putId(cmd, nullptr);
  mediaCmdPutString(cmd, MEDIACMD_NAMES_OFFSET, "");
  // Flags and masks stay as the caller sent them; only the id, the name and the figures say "no
  // clip".
  cmd->position = cmd->start = cmd->end = MEDIACMD_NOT_GIVEN;
}

}  // namespace clipreply

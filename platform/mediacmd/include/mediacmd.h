// MEDIACMD: the command record that carries every command, reply and channel state
// across the system. Records cross library boundaries by pointer, so every offset,
// width and value below is part of the interface. Little-endian, 32-bit fields.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define MEDIACMD_MAGIC 0xFA250200u
#define MEDIACMD_STD_SIZE 4188u   // every fresh record, queued copy and state record
#define MEDIACMD_HEADER_SIZE 76u  // fixed fields; the data area starts here
#define MEDIACMD_CLIPID_SIZE 85u  // fixed fields + 8-character clip id + its zero
#define MEDIACMD_CLIPID_LEN 8u
#define MEDIACMD_NAMES_OFFSET 85u  // file name, then target name, with flag 0x2000
#define MEDIACMD_SPEED_NORMAL 0xFFF0
#define MEDIACMD_SPEED_NOT_GIVEN 0x7FFFFFFF
#define MEDIACMD_NOT_GIVEN 0xFFFFFFFFu

enum cmdType : uint32_t {
  ctStop = 0,
  ctPause = 1,
  ctPlay = 2,
  ctRecord = 3,
  ctRecStop = 4,
  ctEject = 5,
  ctTransfer = 6,
  ctInsert = 7,
  ctBlank = 8,
  ctDelete = 9,
  ctTrim = 10,
  ctChanSelect = 11,
  ctGetState = 12,
  ctSetState = 13,
  ctGetValue = 14,
  ctSetValue = 15,
  ctValueSupported = 16,
  ctError = 17,
  ctTerminate = 18,
  ctAbort = 19,
  ctLoadFrames = 20,  // no word in the text form
  ctSwitch = 21,
};

// Flag bits.
enum : uint32_t {
  cmdflagDeferred = 0x00000001,
  cmdflagTimeMs = 0x00000002,    // cmdalt holds a time in milliseconds
  cmdflagTargetMs = 0x00000004,  // with cmdflagTimeMs: a target time
  cmdflagHouseMs = 0x00000008,   // with cmdflagTimeMs: house time
  cmdflagSpeed = 0x00000010,
  cmdflagMasks = 0x00000020,
  cmdflagPosAbs = 0x00000040,
  cmdflagPosRel = 0x00000080,
  cmdflagStartAbs = 0x00000100,
  cmdflagStartRel = 0x00000200,
  cmdflagEndAbs = 0x00000400,
  cmdflagEndRel = 0x00000800,
  cmdflagAllIDs = 0x00001000,
  cmdflagStrings = 0x00002000,
  cmdflagNoClipFiles = 0x00004000,  // also "Copy"
  cmdflagNoTCSpaces = 0x00008000,   // also "Convert"
  cmdflagCmdAlt = 0x00010000,
  cmdflagIsShuttle = 0x00020000,
  cmdflagUsingCurrent = 0x00040000,
  cmdflagUseFrameCount = 0x00080000,
  cmdflagFields = 0x00100000,
  cmdflagRipple = 0x00200000,
  cmdflagLoop = 0x00400000,
  cmdflagTrigger = 0x00800000,
  cmdflagPreview = 0x01000000,
  cmdflagFromQuery = 0x02000000,
  cmdflagUnnamed = 0x04000000,  // ignored by the channel
  cmdflagOwnFrames = 0x08000000,
  cmdflagInvert = 0x10000000,
  cmdflagTest = 0x20000000,
  cmdflagOverrideDeferred = 0x40000000,
  cmdflagNoReturn = 0x80000000,
};

#pragma pack(push, 4)
typedef struct MEDIACMD {
  uint8_t link[24];  // queue link while the record sits in a channel's queue; opaque
  uint32_t magic;
  uint32_t size;  // whole record in bytes, header included
  int32_t channel;  // -1 = not given
  uint32_t command;  // cmdType
  uint32_t flags;
  int32_t speed;
  uint32_t videoMask;
  uint32_t audioMask;
  uint32_t infoMask;
  uint32_t cmdalt;
  uint32_t position;
  uint32_t start;
  uint32_t end;
  uint8_t data[MEDIACMD_STD_SIZE - MEDIACMD_HEADER_SIZE];
} MEDIACMD;
#pragma pack(pop)

static_assert(sizeof(MEDIACMD) == MEDIACMD_STD_SIZE, "MEDIACMD is 4188 bytes");
static_assert(offsetof(MEDIACMD, magic) == 24, "magic at 24");
static_assert(offsetof(MEDIACMD, size) == 28, "size at 28");
static_assert(offsetof(MEDIACMD, channel) == 32, "channel at 32");
static_assert(offsetof(MEDIACMD, command) == 36, "command at 36");
static_assert(offsetof(MEDIACMD, flags) == 40, "flags at 40");
static_assert(offsetof(MEDIACMD, speed) == 44, "speed at 44");
static_assert(offsetof(MEDIACMD, videoMask) == 48, "video mask at 48");
static_assert(offsetof(MEDIACMD, audioMask) == 52, "audio mask at 52");
static_assert(offsetof(MEDIACMD, infoMask) == 56, "info mask at 56");
static_assert(offsetof(MEDIACMD, cmdalt) == 60, "cmdalt at 60");
static_assert(offsetof(MEDIACMD, position) == 64, "position at 64");
static_assert(offsetof(MEDIACMD, start) == 68, "start at 68");
static_assert(offsetof(MEDIACMD, end) == 72, "end at 72");
static_assert(offsetof(MEDIACMD, data) == MEDIACMD_HEADER_SIZE, "data area at 76");

#ifdef __cplusplus
extern "C++" {

// A fresh record: all zero, magic, standard size, channel -1, speed not given, all
// masks and positions -1. Command, flags and cmdalt are the builder's.
inline void mediaCmdInit(MEDIACMD* cmd, uint32_t command = ctStop, uint32_t flags = 0, uint32_t cmdalt = 0) {
  memset(cmd, 0, sizeof(MEDIACMD));
  cmd->magic = MEDIACMD_MAGIC;
  cmd->size = MEDIACMD_STD_SIZE;
  cmd->channel = -1;
  cmd->command = command;
  cmd->flags = flags;
  cmd->speed = MEDIACMD_SPEED_NOT_GIVEN;
  cmd->videoMask = cmd->audioMask = cmd->infoMask = MEDIACMD_NOT_GIVEN;
  cmd->cmdalt = cmdalt;
  cmd->position = cmd->start = cmd->end = MEDIACMD_NOT_GIVEN;
}

inline bool mediaCmdValid(const MEDIACMD* cmd) { return cmd && cmd->magic == MEDIACMD_MAGIC; }

// The length the record counts as: 0, or below 85 with the strings flag, reads as 85.
inline uint32_t mediaCmdSize(const MEDIACMD* cmd) {
  uint32_t s = cmd->size;
  if (s == 0 || (s < MEDIACMD_CLIPID_SIZE && (cmd->flags & cmdflagStrings))) return MEDIACMD_CLIPID_SIZE;
  return s;
}

// Rewrites the size field by the rule above (what a channel does before anything else).
inline void mediaCmdNormalizeSize(MEDIACMD* cmd) { cmd->size = mediaCmdSize(cmd); }

// Bytes of the data area that the record holds (0 when the size is below the header).
inline uint32_t mediaCmdDataSize(const MEDIACMD* cmd) {
  uint32_t s = mediaCmdSize(cmd);
  return s > MEDIACMD_HEADER_SIZE ? s - MEDIACMD_HEADER_SIZE : 0;
}

// Copies the zero-terminated text at byte `offset` of the record into out (room bytes),
// never reading at or past the record's size; always terminates out. Answers the
// number of characters copied, or -1 when the offset lies outside the record.
inline int mediaCmdGetString(const MEDIACMD* cmd, uint32_t offset, char* out, size_t room) {
  if (!out || room == 0) return -1;
  out[0] = '\0';
  uint32_t s = mediaCmdSize(cmd);
  if (offset < MEDIACMD_HEADER_SIZE || offset >= s) return -1;
  const char* p = reinterpret_cast<const char*>(cmd) + offset;
  size_t avail = s - offset;
  size_t n = 0;
  while (n < avail && n + 1 < room && p[n] != '\0') {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
  return static_cast<int>(n);
}

// Writes text (and its zero) at byte `offset`, within the record's size. Answers the
// offset just past the zero, or 0 when it does not fit (nothing written then).
inline uint32_t mediaCmdPutString(MEDIACMD* cmd, uint32_t offset, const char* text) {
  size_t len = text ? strlen(text) : 0;
  uint32_t s = mediaCmdSize(cmd);
  if (offset < MEDIACMD_HEADER_SIZE || offset >= s || len + 1 > s - offset) return 0;
  memcpy(reinterpret_cast<char*>(cmd) + offset, text ? text : "", len + 1);
  return static_cast<uint32_t>(offset + len + 1);
}

// The cutting form: writes as much of text as fits before the record's size, always
// with its zero. Answers the offset just past the zero, or 0 when the offset lies outside.
inline uint32_t mediaCmdPutStringCut(MEDIACMD* cmd, uint32_t offset, const char* text) {
  uint32_t s = mediaCmdSize(cmd);
  if (offset < MEDIACMD_HEADER_SIZE || offset >= s) return 0;
  size_t len = text ? strnlen(text, s - offset - 1) : 0;
  char* p = reinterpret_cast<char*>(cmd) + offset;
  if (len) memmove(p, text, len);
  p[len] = '\0';
  return static_cast<uint32_t>(offset + len + 1);
}

// Clip id at bytes 76..83, zero-padded, with the zero at byte 84.
inline void mediaCmdSetClipId(MEDIACMD* cmd, const char* id) {
  memset(cmd->data, 0, MEDIACMD_CLIPID_SIZE - MEDIACMD_HEADER_SIZE);
  if (id) {
    size_t n = strnlen(id, MEDIACMD_CLIPID_LEN);
    memcpy(cmd->data, id, n);
  }
}

inline void mediaCmdGetClipId(const MEDIACMD* cmd, char out[MEDIACMD_CLIPID_LEN + 1]) {
  size_t avail = mediaCmdDataSize(cmd);
  size_t n = 0;
  while (n < MEDIACMD_CLIPID_LEN && n < avail && cmd->data[n] != 0) {
    out[n] = static_cast<char>(cmd->data[n]);
    ++n;
  }
  out[n] = '\0';
}

}  // extern "C++"
#endif

// Frame pool: frame records with their data buffers, allocated from one budget for the
// whole process, and shared between the libraries that pass frames along.
#pragma once

#include <stddef.h>
#include "ymtypes.h"

// Size of the frame information block of the hardware layer; its first word is the frame
// number.
#define DFRAME_INFO_SIZE 8376u
// The record size most callers hand to the pool.
#define DFRAME_RECORD_SIZE 8480u

// Kind words.
#define DFRAME_KIND_VIDEO 0x21000u
#define DFRAME_KIND_AUDIO 0x11000u

// Flags byte: the frame wrapped around the end of the material.
#define DFRAME_FLAG_WRAPPED 0x4u

// One frame. A caller may reserve a larger record (the record size) and keep its own
// fields after this one; the pool clears the whole record at allocation.
typedef struct DFRAME {
  uint8_t link[24];       // list node (dlist.h); clear in a fresh frame
  uint32_t dwRecordSize;  // bytes of the whole record
  uint32_t dwKind;        // DFRAME_KIND_*
  uint32_t dwCount;       // play count (frame periods the frame is shown)
  int32_t lSpeed;         // speed the frame was read or is played at
  uint8_t* pData;         // first byte of the picture or samples
  uint64_t qwCapacity;    // bytes available at pData
  uint64_t qwBytes;       // bytes in use at pData
  int64_t llTime;         // presentation time
  uint32_t dwFlags;       // first flag word
  uint32_t dwFlags2;      // second flag word
  uint8_t* pExtra;        // extra data and its length
  uint32_t dwExtraLen;
  uint8_t bFlags;         // DFRAME_FLAG_*
  uint8_t reserved[3];
  uint8_t info[DFRAME_INFO_SIZE];  // frame information of the hardware layer
} DFRAME;

#ifdef __cplusplus
static_assert(sizeof(DFRAME) <= DFRAME_RECORD_SIZE, "a frame fits the usual record size");
#endif

// Commands of DFrameMem.
#define DFRAME_FREE_MEMORY 0u     // answers the bytes left in the pool
#define DFRAME_SET_POOL_SIZE 5u   // value: the pool's budget in bytes; answers 0
#define DFRAME_ALLOC 10u          // value: data bytes, recordSize; *frame = the new frame
#define DFRAME_RELEASE 11u        // releases *frame and clears the pointer
#define DFRAME_DUPLICATE 14u      // *copy = a second reference of *source (own record, shared data)
#define DFRAME_GROW 16u           // value: the data bytes *frame must hold at least
#define DFRAME_RELEASABLE 18u     // non-zero when *frame is the only reference to its data
#define DFRAME_NO_WAIT 0x80000000u  // may be or-ed into DFRAME_ALLOC; the pool never waits

#ifdef __cplusplus
// Results: 0 on success, non-zero on failure (DFRAME_FREE_MEMORY and DFRAME_RELEASABLE
// answer their figure). A frame pointer the pool did not hand out is refused (-1).
YM_EXPORT int64_t DFrameMem(uint32_t command, uint64_t value = 0, int recordSize = 0, DFRAME** frame = nullptr);
YM_EXPORT int64_t DFrameMem(uint32_t command, uint64_t value, DFRAME** source, DFRAME** copy);
#endif

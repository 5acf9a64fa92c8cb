// Lists of caller-owned records, linked through a node at the start of each record.
//
// A record joins a list by its first sizeof(DLISTNODE) bytes (24 on 64-bit: the first
// bytes of every MEDIACMD). The list never allocates or frees records: whoever unlinks
// a record owns it. Head is the newest end for callers that add at the head; Prev
// steps from a record toward the head, Next toward the tail.
//
// Every call takes the list's own lock, which is recursive, so a caller may hold it
// (d_ListLock) around a walk and still call the list functions. Count is kept as an
// atomic word and may be read without the lock as a hint.
#pragma once

#include <pthread.h>
#include "ymtypes.h"

// Packed to the 4-byte alignment of the records that carry it (MEDIACMD).
#pragma pack(push, 4)
typedef struct DLISTNODE {
  struct DLISTNODE* pNext;  // toward the tail
  struct DLISTNODE* pPrev;  // toward the head
  struct DLIST* pList;      // the list that holds the record, null when unlinked
} DLISTNODE;
#pragma pack(pop)

typedef struct DLIST {
  DLISTNODE* pHead;
  DLISTNODE* pTail;
  uint32_t dwCount;
  uint32_t dwMagic;  // set by d_ListInit, cleared by d_ListClose
  pthread_mutex_t lock;
} DLIST;

#ifdef __cplusplus
static_assert(sizeof(DLISTNODE) <= 24, "a record's node fits its first 24 bytes");
static_assert(sizeof(DLIST) <= 128, "a list head fits 128 bytes");
#endif

// Makes an empty list. 0, or -1 for a null list.
YM_API int d_ListInit(DLIST* list);
// Unlinks every record (they stay the caller's) and releases the lock. 0, or -1 for a
// list that is not initialised.
YM_API int d_ListClose(DLIST* list);
// Clears a record's node so that it reads as unlinked; a record's node must be clear
// (zeroed) before the record is first added.
YM_API void d_ListInitNode(void* record);

// Link a record; 1 when linked, 0 on failure (null list or record, or a record that
// is already in a list).
YM_API int d_ListAddHead(DLIST* list, void* record);
YM_API int d_ListAddTail(DLIST* list, void* record);
// Links record just before `before` (toward the head); a null `before` adds at the tail.
// 0 also when `before` is not in this list.
YM_API int d_ListInsertAt(DLIST* list, void* record, void* before);

// Unlinks a record: 1 when it was in this list, 0 otherwise (nothing changes then).
YM_API int d_ListRemove(DLIST* list, void* record);
// Unlink and answer the head or tail record; null when the list is empty.
YM_API void* d_ListRemoveHead(DLIST* list);
YM_API void* d_ListRemoveTail(DLIST* list);

// Walking; null at the ends, and for a record that is not in this list.
YM_API void* d_ListHead(DLIST* list);
YM_API void* d_ListTail(DLIST* list);
YM_API void* d_ListNext(DLIST* list, void* record);
YM_API void* d_ListPrev(DLIST* list, void* record);

YM_API uint32_t d_ListCount(DLIST* list);

// The list's lock, recursive. 0, or -1 for a list that is not initialised.
YM_API int d_ListLock(DLIST* list);
YM_API int d_ListUnLock(DLIST* list);

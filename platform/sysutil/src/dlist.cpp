/*
 * Keeps records in a doubly linked list without allocating: the links lie at the start of each
 * record, so a record pointer and its node pointer are the same address. The node's pList names
 * the list it is in, which lets the add calls refuse a record that is already linked and the
 * remove and step calls refuse one from elsewhere. d_ListInit must run before a list is used, and
 * d_ListInitNode before a record is first added. Changes to the links happen under the list's
 * recursive mutex, while the count is atomic and can be read without it.
 */
#include "dlist.h"

#include <cstring>

namespace {

constexpr uint32_t kListMagic = 0x444C5354u;  // "DLST"

bool ready(const DLIST* list) { return list && list->dwMagic == kListMagic; }

DLISTNODE* node(void* record) { return static_cast<DLISTNODE*>(record); }

// Holds the list's mutex for one call. A null or uninitialized list is not locked and tests as
// false, so callers check the object before they touch the list.
class Locked {
 public:
  explicit Locked(DLIST* list) : list_(ready(list) ? list : nullptr) {
    if (list_) pthread_mutex_lock(&list_->lock);
  }
  ~Locked() {
    if (list_) pthread_mutex_unlock(&list_->lock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  explicit operator bool() const { return list_ != nullptr; }

 private:
  DLIST* list_;
};

// Writers hold the mutex; the atomic store is for d_ListCount, which reads without it.
void setCount(DLIST* list, uint32_t n) { __atomic_store_n(&list->dwCount, n, __ATOMIC_RELEASE); }

// The caller holds the lock and has checked that n is in this list. A missing neighbour means n
// was an end, so head or tail moves instead. Clearing pList lets the record be added again.
void unlink(DLIST* list, DLISTNODE* n) {
  if (n->pPrev) n->pPrev->pNext = n->pNext;
  else list->pHead = n->pNext;
  if (n->pNext) n->pNext->pPrev = n->pPrev;
  else list->pTail = n->pPrev;
  n->pNext = n->pPrev = nullptr;
  n->pList = nullptr;
  setCount(list, list->dwCount - 1);
}

// Links n before `before`; null `before` means at the tail.
void linkBefore(DLIST* list, DLISTNODE* n, DLISTNODE* before) {
  n->pList = list;
  n->pNext = before;
  // Must be read before the neighbours are changed, since before->pPrev is overwritten below.
  n->pPrev = before ? before->pPrev : list->pTail;
  if (n->pPrev) n->pPrev->pNext = n;
  else list->pHead = n;
  if (before) before->pPrev = n;
  else list->pTail = n;
  setCount(list, list->dwCount + 1);
}

}  // namespace

int d_ListInit(DLIST* list) {
  if (!list) return -1;
  std::memset(list, 0, sizeof *list);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive, so a thread that holds d_ListLock can still call the other functions, which lock
  // again.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&list->lock, &attr);
  pthread_mutexattr_destroy(&attr);
  // Set last: until then the other functions reject the list.
  list->dwMagic = kListMagic;
  return 0;
}

// Unlinks the records but does not free them; they belong to the caller.
int d_ListClose(DLIST* list) {
  if (!ready(list)) return -1;
  pthread_mutex_lock(&list->lock);
  while (list->pHead) unlink(list, list->pHead);
  list->dwMagic = 0;
  pthread_mutex_unlock(&list->lock);
  pthread_mutex_destroy(&list->lock);
  return 0;
}

void d_ListInitNode(void* record) {
  if (record) std::memset(record, 0, sizeof(DLISTNODE));
}

int d_ListAddHead(DLIST* list, void* record) {
  Locked lock(list);
  if (!lock || !record || node(record)->pList) return 0;
  linkBefore(list, node(record), list->pHead);
  return 1;
}

int d_ListAddTail(DLIST* list, void* record) {
  Locked lock(list);
  if (!lock || !record || node(record)->pList) return 0;
  linkBefore(list, node(record), nullptr);
  return 1;
}

// A null before adds at the tail; one that is not in this list is refused.
int d_ListInsertAt(DLIST* list, void* record, void* before) {
  Locked lock(list);
  if (!lock || !record || node(record)->pList) return 0;
  if (before && node(before)->pList != list) return 0;
  linkBefore(list, node(record), node(before));
  return 1;
}

int d_ListRemove(DLIST* list, void* record) {
  Locked lock(list);
  if (!lock || !record || node(record)->pList != list) return 0;
  unlink(list, node(record));
  return 1;
}

void* d_ListRemoveHead(DLIST* list) {
  Locked lock(list);
  if (!lock || !list->pHead) return nullptr;
  DLISTNODE* n = list->pHead;
  unlink(list, n);
  return n;
}

void* d_ListRemoveTail(DLIST* list) {
  Locked lock(list);
  if (!lock || !list->pTail) return nullptr;
  DLISTNODE* n = list->pTail;
  unlink(list, n);
  return n;
}

void* d_ListHead(DLIST* list) {
  Locked lock(list);
  return lock ? list->pHead : nullptr;
}

void* d_ListTail(DLIST* list) {
  Locked lock(list);
  return lock ? list->pTail : nullptr;
}

// The lock ends with the call, so a walk that must not meet changes by other threads holds
// d_ListLock from first to last step.
void* d_ListNext(DLIST* list, void* record) {
  Locked lock(list);
  if (!lock || !record || node(record)->pList != list) return nullptr;
  return node(record)->pNext;
}

void* d_ListPrev(DLIST* list, void* record) {
  Locked lock(list);
  if (!lock || !record || node(record)->pList != list) return nullptr;
  return node(record)->pPrev;
}

uint32_t d_ListCount(DLIST* list) {
  if (!ready(list)) return 0;
  return __atomic_load_n(&list->dwCount, __ATOMIC_ACQUIRE);
}

int d_ListLock(DLIST* list) {
  if (!ready(list)) return -1;
  return pthread_mutex_lock(&list->lock) == 0 ? 0 : -1;
}

int d_ListUnLock(DLIST* list) {
  if (!ready(list)) return -1;
  return pthread_mutex_unlock(&list->lock) == 0 ? 0 : -1;
}

/*
 * Checks a doubly linked list whose nodes lie inside the caller's own records, so the list links
 * records but does not own them. Nodes are initialised before they are added, and a list is closed
 * before the records linked in it go away. The fixture supplies one open list and five records,
 * and compares walks from both ends as strings of ids, which exposes a link that is right in one
 * direction only.
 */
#include "dlist.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A record shaped like the ones the lists carry: its node first, then its own data.
struct Rec {
  // Has to stay the first member: the calls take the record's address as the node's, and the
  // pointers they answer are cast straight back to Rec.
  uint8_t link[24];
  int id;
};

class DList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(d_ListInit(&list_), 0);
    for (int i = 0; i < 5; ++i) {
      d_ListInitNode(&recs_[i]);
      recs_[i].id = i;
    }
  }
  void TearDown() override { d_ListClose(&list_); }

  // Ids from the tail toward the head (oldest first for a list fed at the head).
  std::string tailToHead() {
    std::string s;
    for (void* r = d_ListTail(&list_); r; r = d_ListPrev(&list_, r)) s += std::to_string(static_cast<Rec*>(r)->id);
    return s;
  }
  std::string headToTail() {
    std::string s;
    for (void* r = d_ListHead(&list_); r; r = d_ListNext(&list_, r)) s += std::to_string(static_cast<Rec*>(r)->id);
    return s;
  }

  DLIST list_;
  Rec recs_[5];
};

TEST_F(DList, RecordsAddedAtTheHeadWalkOldestFirstFromTheTail) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d_ListAddHead(&list_, &recs_[i]), 1);
  EXPECT_EQ(d_ListCount(&list_), 3u);
  EXPECT_EQ(tailToHead(), "012");
  EXPECT_EQ(headToTail(), "210");
  EXPECT_EQ(d_ListTail(&list_), &recs_[0]);
}

TEST_F(DList, EditsKeepOrderAndCount) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer. Each edit starts from the
    // list 0, 1, 2, with r[3] as an unlinked spare.
    void (*edit)(DLIST*, Rec*);
    const char* headToTail;
  } cases[] = {
      {"remove middle", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListRemove(l, &r[1]), 1); }, "02"},
      {"remove head", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListRemoveHead(l), &r[0]); }, "12"},
      {"remove tail", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListRemoveTail(l), &r[2]); }, "01"},
      {"insert before middle", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListInsertAt(l, &r[3], &r[1]), 1); }, "0312"},
      {"insert before head", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListInsertAt(l, &r[3], &r[0]), 1); }, "3012"},
      {"insert at null is tail", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListInsertAt(l, &r[3], nullptr), 1); }, "0123"},
      {"add head", [](DLIST* l, Rec* r) { EXPECT_EQ(d_ListAddHead(l, &r[3]), 1); }, "3012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's list, so each one starts by emptying it and resetting the
    // nodes the last case left linked.
    d_ListClose(&list_);
    d_ListInit(&list_);
    for (auto& r : recs_) d_ListInitNode(&r);
    for (int i = 0; i < 3; ++i) d_ListAddTail(&list_, &recs_[i]);
    c.edit(&list_, recs_);
    EXPECT_EQ(headToTail(), c.headToTail);
    EXPECT_EQ(d_ListCount(&list_), std::string(c.headToTail).size());
    // Walking back must give the exact reverse, for example "2130" for "0312". An edit that mended
    // only the forward links would fail here.
    std::string back(c.headToTail);
    EXPECT_EQ(tailToHead(), std::string(back.rbegin(), back.rend()));
  }
}

TEST_F(DList, ForeignOrUnlinkedRecordsAreRefusedHarmlessly) {
  DLIST other;
  d_ListInit(&other);
  d_ListAddTail(&list_, &recs_[0]);
  d_ListAddTail(&other, &recs_[1]);

  EXPECT_EQ(d_ListRemove(&list_, &recs_[2]), 0);  // never linked
  EXPECT_EQ(d_ListRemove(&list_, &recs_[1]), 0);  // in another list
  EXPECT_EQ(d_ListAddTail(&list_, &recs_[1]), 0);  // already linked elsewhere
  EXPECT_EQ(d_ListAddHead(&list_, &recs_[0]), 0);  // already in this list
  EXPECT_EQ(d_ListInsertAt(&list_, &recs_[2], &recs_[1]), 0);  // anchor not in this list
  EXPECT_EQ(d_ListNext(&list_, &recs_[1]), nullptr);
  // The counts show that the refused calls changed neither list.
  EXPECT_EQ(d_ListCount(&list_), 1u);
  EXPECT_EQ(d_ListCount(&other), 1u);

  EXPECT_EQ(d_ListRemove(&list_, &recs_[0]), 1);
  EXPECT_EQ(d_ListRemove(&list_, &recs_[0]), 0);  // twice is harmless
  EXPECT_EQ(d_ListRemoveTail(&list_), nullptr);
  EXPECT_EQ(d_ListCount(&list_), 0u);
  // This list is a local variable, while the record still linked in it belongs to the fixture and
  // outlives it.
  d_ListClose(&other);
}

TEST_F(DList, CloseReleasesTheRecordsToTheirOwner) {
  for (int i = 0; i < 3; ++i) d_ListAddHead(&list_, &recs_[i]);
  ASSERT_EQ(d_ListClose(&list_), 0);
  EXPECT_EQ(d_ListCount(&list_), 0u);
  EXPECT_EQ(d_ListAddHead(&list_, &recs_[3]), 0);  // closed
  DLIST again;
  d_ListInit(&again);
  EXPECT_EQ(d_ListAddHead(&again, &recs_[0]), 1);  // unlinked by the close
  d_ListClose(&again);
  // Opened again because TearDown closes the list once more.
  d_ListInit(&list_);
}

TEST_F(DList, LockIsRecursiveAndGuardsConcurrentAdds) {
  // Two locks need two unlocks. With one missing, this thread would keep the lock and the adds
  // from the threads below would wait for it.
  ASSERT_EQ(d_ListLock(&list_), 0);
  ASSERT_EQ(d_ListLock(&list_), 0);
  EXPECT_EQ(d_ListAddHead(&list_, &recs_[0]), 1);  // the holder may still call in
  d_ListUnLock(&list_);
  d_ListUnLock(&list_);

  constexpr int kThreads = 4, kEach = 500;
  // Sized in full before any record is linked, since a vector that grew would move its records and
  // leave the neighbours' links pointing at freed memory.
  std::vector<std::vector<Rec>> recs(kThreads, std::vector<Rec>(kEach));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (Rec& r : recs[t]) {
        d_ListInitNode(&r);
        d_ListAddHead(&list_, &r);
      }
    });
  }
  for (auto& th : threads) th.join();
  // The 1 is recs_[0], added under the lock: 1 + 4 * 500 = 2001.
  EXPECT_EQ(d_ListCount(&list_), 1u + kThreads * kEach);
  uint32_t walked = 0;
  // Counting by walking finds records that dropped out of the chain even when the list's own
  // counter is right.
  for (void* r = d_ListTail(&list_); r; r = d_ListPrev(&list_, r)) ++walked;
  EXPECT_EQ(walked, d_ListCount(&list_));
  d_ListClose(&list_);  // before the records go
  d_ListInit(&list_);
}

}  // namespace

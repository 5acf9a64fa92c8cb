// Transport sequences through the preview functions, checked by the frames the channel
// shows. The clips are 1920 x 1080 and frame N is a flat grey of luma 16 + 3N: v210 at
// 25 fps and ProRes 422 HQ at 29.97 fps. Each sequence runs 20 times in one process, so
// that a race between the caller's calls and the engine's threads shows.
//
// The channel's clock is stepped: it stands still while a call runs; while the engine
// plays it moves on one period once the engine has queued a few frames ahead (as on a
// machine that reads faster than it plays), so a pause or a seek always finds frames in
// the channel's queue.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hwboard_testing.h"
#include "pequorvel.h"
#include "testmedia.h"
#include "testsupport.h"
#include "ympreview.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 12;  // of each clip
constexpr int kRuns = 20;
constexpr int kAhead = 2;    // frames the channel holds before its clock moves on
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Clip {
  const char* name;
  const char* encoder;
  const char* profile;
  int rate, scale;
};

const Clip kClips[] = {{"v210_25fps", "v210", nullptr, 25, 1},
                       {"ProRes422HQ_2997fps", "prores_ks", "hq", 30000, 1001}};

// The clip's file, written once per process.
std::string clipPath(const Clip& clip) {
  static std::map<std::string, std::string> paths;
  auto it = paths.find(clip.name);
  if (it != paths.end()) return it->second;
  testmedia::MovieSpec spec;
  spec.encoder = clip.encoder;
  spec.profile = clip.profile;
  spec.width = 1920;
  spec.height = 1080;
  spec.frames = kFrames;
  spec.rate = clip.rate;
  spec.scale = clip.scale;
  spec.flatGrey = true;
  const std::string path = orlivex::test::makeTempDir("clip") + "/" + clip.name + ".mov";
  if (!testmedia::encodeMovie(path, spec)) return "";
  return paths[clip.name] = path;
}

// Luma (8-bit scale) of the first pixel of a picture the channel showed: 10-bit 4:2:2
// packed six pixels in 16 bytes.
int lumaOf(const HWB_PLAYED& p) {
  uint32_t word = 0;
  memcpy(&word, p.head, sizeof word);
  return int((word >> 10) & 0x3FF) >> 2;
}

// The engine's threads and the channel's clock, driven through the preview functions.
class Deck {
 public:
  explicit Deck(const Clip& clip) : clip_(clip), path_(clipPath(clip)), periodMs_(1000.0 * clip.scale / clip.rate) {
    hwbTestUseSteppedClock(1000);
  }
  ~Deck() {
    close();
    hwbTestUseRealClock();
  }
  bool ready() const { return !path_.empty(); }

  // A fresh engine on the clip.
  void open() {
    close();
    const std::wstring wide(path_.begin(), path_.end());
    ASSERT_EQ(YMPreview_Open(wide.c_str(), 1, 1, kNone, &engine_), 0);
    engine = engine_;
    q_ = dynamic_cast<CPEQuorvel*>(engine_);
    ASSERT_NE(q_, nullptr);
    ASSERT_NE(q_->m_hw, nullptr);
  }
  void close() {
    if (engine_) YMPreview_Close(engine_);
    engine_ = engine = nullptr;
    q_ = nullptr;
  }

  // Frames the channel holds for play.
  int queued() { return avBufsInPlayQ(&q_->m_hw, 1, 1); }

  void tick() {
    const uint32_t before = static_cast<uint32_t>(std::lround(double(periods_) * periodMs_));
    ++periods_;
    hwbTestAdvanceMs(static_cast<uint32_t>(std::lround(double(periods_) * periodMs_)) - before);
  }

  // Runs the channel's clock until done() holds: a period whenever the channel holds
  // `ahead` frames (or its queue has not changed for a second: the engine has no more).
  // False after a minute.
  bool runUntil(const std::function<bool()>& done, int ahead = kAhead) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int last = -1;
    auto since = Clock::now();
    while (!done()) {
      const auto now = Clock::now();
      if (now > deadline) return false;
      const int n = queued();
      if (n != last) {
        last = n;
        since = now;
      }
      if (n >= ahead || now - since > std::chrono::seconds(1)) {
        tick();
        last = -1;
      } else {
        ymOSSleep(1);
      }
    }
    return true;
  }

  // Lets the engine finish what a call started: its seek handled, the picture handed to
  // the channel (the draw thread hands on under the play queue's lock) and shown. Then
  // two periods more: whatever would still come has come.
  bool settle() {
    const bool handled = runUntil(
        [&] {
          if (q_->m_seekFrame != -1) return false;
          d_ListLock(q_->m_playQ);
          const uint32_t waiting = d_ListCount(q_->m_playQ);
          d_ListUnLock(q_->m_playQ);
          return waiting == 0 && queued() == 0;
        },
        1);
    tick();
    tick();
    return handled;
  }

  // The pictures shown from log entry `from` on (up to `to`), by frame number. Each
  // picture must be the one its number names.
  std::vector<uint32_t> shown(uint32_t from = 0, uint32_t to = kNone) {
    read();
    std::vector<uint32_t> out;
    for (const auto& [seq, number] : pictures_)
      if (seq >= from && seq < to) out.push_back(number);
    return out;
  }
  uint32_t lastShown() {
    read();
    return pictures_.empty() ? kNone : pictures_.back().second;
  }
  // Where the log stands: shown(mark()) is what comes after.
  uint32_t mark() {
    read();
    return logged_;
  }
  void clearLog() {
    hwbTestPlayedClear();
    pictures_.clear();
    logged_ = 0;
  }

  HPREVIEW engine = nullptr;

 private:
  const Clip& clip_;
  const std::string path_;
  const double periodMs_;
  uint32_t periods_ = 0;
  HPREVIEW engine_ = nullptr;
  CPEQuorvel* q_ = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> pictures_;  // log entry, frame number
  uint32_t logged_ = 0;                                  // log entries read

  // Takes the log entries that came since the last look.
  void read() {
    for (const uint32_t count = hwbTestPlayedCount(); logged_ < count; ++logged_) {
      HWB_PLAYED p;
      ASSERT_EQ(hwbTestPlayedGet(logged_, &p), 0) << "the log kept too little";
      if (!p.video) continue;
      EXPECT_NEAR(lumaOf(p), testmedia::flatLumaOf(int(p.number)), 1) << "frame " << p.number;
      pictures_.emplace_back(logged_, p.number);
    }
  }
};

// The numbers with repeats dropped.
std::vector<uint32_t> distinct(const std::vector<uint32_t>& v) {
  std::vector<uint32_t> out;
  for (uint32_t n : v)
    if (out.empty() || out.back() != n) out.push_back(n);
  return out;
}

// The numbers as text.
std::string text(const std::vector<uint32_t>& v) {
  std::string out = "shown:";
  for (uint32_t n : v) out += " " + std::to_string(n);
  return out;
}

// Every step one frame forward (or, from the turn on, back).
::testing::AssertionResult steps(const std::vector<uint32_t>& v, uint32_t turnAt = kNone) {
  const std::vector<uint32_t> d = distinct(v);
  bool back = false;
  for (size_t i = 1; i < d.size(); ++i) {
    const uint32_t want = back ? d[i - 1] - 1 : d[i - 1] + 1;
    if (d[i] == want) continue;
    if (!back && d[i - 1] == turnAt && d[i] + 1 == d[i - 1]) {
      back = true;
      continue;
    }
    return ::testing::AssertionFailure() << text(v);
  }
  return ::testing::AssertionSuccess();
}

// Every entry is `frame` (and there is at least one when `some`).
::testing::AssertionResult only(const std::vector<uint32_t>& v, uint32_t frame, bool some = false) {
  bool ok = !some || !v.empty();
  for (uint32_t n : v) ok = ok && n == frame;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "want only " << frame << ", " << text(v);
}

// Paused on `frame`, shown.
void cueAt(Deck& d, uint32_t frame) {
  ASSERT_GE(YMPreview_Seek(d.engine, frame), 0);
  ASSERT_TRUE(d.settle());
  ASSERT_EQ(d.lastShown() == kNone ? frame : d.lastShown(), frame);
  ASSERT_EQ(YMPreview_CurPosition(d.engine, nullptr), int(frame));
}

// Plays from the paused frame: play goes on from the next frame, one frame after the
// other, until `frames` have shown. The log entry where play started.
uint32_t playOn(Deck& d, uint32_t paused, uint32_t frames) {
  const uint32_t start = d.mark();
  EXPECT_GE(YMPreview_Play(d.engine), 0);
  EXPECT_TRUE(d.runUntil([&] { return d.shown(start).size() >= frames; }));
  const std::vector<uint32_t> s = d.shown(start);
  EXPECT_TRUE(!s.empty() && s.front() == paused + 1) << "paused on " << paused << ", " << text(s);
  EXPECT_TRUE(steps(s));
  return start;
}

// Pauses while the engine plays: the picture stops on the frame on show at the call,
// nothing after it shows and nothing jumps back. The paused frame.
uint32_t pauseNow(Deck& d) {
  const uint32_t call = d.mark();
  const uint32_t paused = d.lastShown();
  EXPECT_EQ(YMPreview_Pause(d.engine), 1);
  EXPECT_TRUE(d.settle());
  EXPECT_TRUE(only(d.shown(call), paused));
  EXPECT_EQ(YMPreview_CurPosition(d.engine, nullptr), int(paused));
  EXPECT_EQ(YMPreview_CurState(d.engine), AVSTATE_PAUSE);
  return paused;
}

// The frame the engine stands paused on.
uint32_t here(Deck& d) {
  return uint32_t(YMPreview_CurPosition(d.engine, nullptr));
}

// A sequence's run. The runs follow each other on one engine (but for a fresh open):
// each starts paused where the last one left the picture.
struct Sequence {
  const char* name;
  bool freshOpen;  // each run opens the clip anew
  std::function<void(Deck&, int run)> run;
};

const Sequence kSequences[] = {
    {"OpenThenSeek", true,
     [](Deck& d, int) {
       // Given at once after the open: the picture goes to the frame sought and stays.
       ASSERT_GE(YMPreview_Seek(d.engine, 3), 0);
       ASSERT_TRUE(d.settle());
       const std::vector<uint32_t> s = d.shown();
       ASSERT_FALSE(s.empty());
       EXPECT_EQ(s.back(), 3u);
       for (uint32_t n : s) EXPECT_TRUE(n == 0 || n == 3) << n;
       EXPECT_EQ(YMPreview_CurPosition(d.engine, nullptr), 3);
     }},
    {"PlayPause", false,
     [](Deck& d, int) {
       if (here(d) + 4 >= kFrames) cueAt(d, 0);
       playOn(d, here(d), 2);
       pauseNow(d);
     }},
    {"PlayPausePlay", false,
     [](Deck& d, int) {
       if (here(d) + 6 >= kFrames) cueAt(d, 0);
       playOn(d, here(d), 2);
       const uint32_t paused = pauseNow(d);
       playOn(d, paused, 2);
       pauseNow(d);
     }},
    {"SeekDuringPlay", false,
     [](Deck& d, int run) {
       // Forward and back by turns.
       if (here(d) + 6 >= kFrames) cueAt(d, 0);
       playOn(d, here(d), 2);
       const uint32_t target = run % 2 ? 1 : d.lastShown() + 3;
       const uint32_t call = d.mark();
       EXPECT_GE(YMPreview_Seek(d.engine, target), 0);
       EXPECT_TRUE(d.settle());
       EXPECT_TRUE(only(d.shown(call), target, true));
       EXPECT_EQ(YMPreview_CurPosition(d.engine, nullptr), int(target));
       EXPECT_EQ(YMPreview_CurState(d.engine), AVSTATE_PAUSE);
     }},
    {"Bounce", false,
     [](Deck& d, int run) {
       // Up to the last frame and back down. The pause comes as the engine turns (its read
       // position runs ahead of the picture: a call at the bounce) or once the picture
       // turned. Play goes on forward from a pause.
       constexpr uint32_t kLast = kFrames - 1;
       if (run == 0) {
         ASSERT_EQ(YMPreview_SetPlayMode(d.engine, 4), 0);
       }
       if (here(d) + 4 < kFrames || here(d) + 1 >= kLast) cueAt(d, kLast - 3);
       const uint32_t from = here(d);
       const uint32_t start = d.mark();
       EXPECT_GE(YMPreview_Play(d.engine), 0);
       if (run % 2) {
         EXPECT_TRUE(d.runUntil([&] { return YMPreview_CurSpeed(d.engine) < 0; }));
       } else {
         EXPECT_TRUE(d.runUntil([&] {
           const std::vector<uint32_t> s = d.shown(start);
           return std::count(s.begin(), s.end(), kLast) && s.back() < kLast;
         }));
       }
       const uint32_t call = d.mark();
       const uint32_t paused = pauseNow(d);
       const std::vector<uint32_t> s = d.shown(start, call);
       EXPECT_TRUE(s.empty() || s.front() == from + 1);
       EXPECT_TRUE(steps(s, kLast));
       EXPECT_TRUE(std::count(s.begin(), s.end(), kLast) || run % 2) << "the picture turned";
       EXPECT_LE(paused, kLast);
     }},
};

class TransportPlay : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void SetUp() override { hwbTestReset(); }
  void TearDown() override { hwbTestReset(); }
};

TEST_P(TransportPlay, ShowsTheRightFramesEveryTime) {
  const Sequence& sequence = kSequences[std::get<0>(GetParam())];
  const Clip& clip = kClips[std::get<1>(GetParam())];
  Deck deck(clip);
  ASSERT_TRUE(deck.ready()) << "this FFmpeg cannot write " << clip.name;
  for (int run = 0; run < kRuns && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (sequence.freshOpen || !deck.engine) {
      deck.open();
      if (HasFailure()) break;
      deck.clearLog();
      if (!sequence.freshOpen) {
        ASSERT_TRUE(deck.settle());  // the still of the open shown
      }
    }
    sequence.run(deck, run);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, TransportPlay,
                         ::testing::Combine(::testing::Range(0, int(std::size(kSequences))),
                                            ::testing::Range(0, int(std::size(kClips)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(kSequences[std::get<0>(info.param)].name) + "_" +
                                  kClips[std::get<1>(info.param)].name;
                         });

}  // namespace

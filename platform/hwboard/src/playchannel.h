// A playback-and-record channel: play queues per channel bit that a clock plays one
// frame period at a time, record queues the clock fills, and the transport state that
// command records set.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framequeues.h"
#include "hwb_internal.h"
#include "hwboard.h"

namespace hwb {

// Called for every frame a clock finished showing (the test log).
void notePlayed(bool video, uint32_t bit, const PlayedFrame& frame, uint32_t nowMs);

class PlayChannel {
 public:
  // driver: the name the descriptions carry (a window channel names the display driver).
  PlayChannel(uint32_t video, uint32_t audio, uint32_t format, uint32_t capacity, const std::string& stateName,
              const char* driver = "Playback");
  ~PlayChannel();
  PlayChannel(const PlayChannel&) = delete;
  PlayChannel& operator=(const PlayChannel&) = delete;

  const uint32_t videoChannel, audioChannel;
  const std::string stateName;

  long execute(MEDIACMD* rec);
  long frame(uint32_t kind, FRAME_INFO* info);
  long status();
  int videoInfo(QELVIDEO* info);
  int audioInfo(QELAUDIO* info);
  void keepInfo(const QELVIDEO& info);
  void keepInfo(const QELAUDIO& info);
  void keepInfo(const QELTCINFO& info);
  int tcInfo(QELTCINFO* info);

  int getPlayFrame(uint64_t bytes, DFRAME** frame);
  int putPlayFrame(uint32_t mask, uint32_t kind, DFRAME** frame, int32_t speed);
  int freeFrame(DFRAME** frame);
  int bufsInPlayQ(uint32_t mask, uint32_t kind);
  int flushPlayQ(uint32_t mask, uint32_t kind);
  int bufsInRecQ(uint32_t mask, uint32_t flags);
  int getRecFrame(uint32_t mask, uint32_t kind, DFRAME** frame);
  int putRecFrame(uint32_t mask, uint32_t kind, DFRAME** frame);
  int setSpeed(int32_t speed, uint32_t position);
  int codecInfo(QELVIDEO* info);
  int setCodecInfo(const QELVIDEO& info);
  int needCodecInfo();
  int setXmlFile(const std::string& file, const std::string& clipSpace, const std::string& tcSpace,
                 const std::string& folder, uint32_t mode, uint32_t* selector);

  void injectStatus(long status);
  void hardwarePause(bool paused);
  // Plays every period the clock has passed since the last call.
  void catchUp();

 private:
  using QueueKey = uint32_t;  // video flag << 8 | channel bit (video) or pair (audio)
  static QueueKey keyOf(uint32_t mask, bool video);
  PlayQueue& playQueue(QueueKey key);
  long getValue(MEDIACMD* rec);
  long setValue(MEDIACMD* rec);
  void startRecord(const MEDIACMD* rec);
  void stopRecord();
  void restartClock();
  void tick(uint32_t nowMs);
  void run();

  std::mutex mutex_;  // taken before the queues' own locks
  const char* driver_;  // a string literal
  uint32_t format_;
  double periodMs_ = 0;
  uint32_t clockBase_ = 0;
  uint64_t periodsDone_ = 0;
  const uint32_t capacity_;
  int state_ = AVSTATE_STOPPED;
  long injected_ = -1;
  bool hwPaused_ = false;
  int32_t speed_ = MEDIACMD_SPEED_NORMAL;
  int64_t position_ = -1;  // set by avSetSpeed until a frame is played or recorded
  std::map<QueueKey, std::unique_ptr<PlayQueue>> play_;
  std::map<QueueKey, std::unique_ptr<RecordQueue>> record_;
  std::map<uint32_t, Stored> values_;
  QELVIDEO keptVideo_{};
  QELAUDIO keptAudio_{};
  KeptTimeCode keptTc_;
  QELVIDEO codec_{};
  bool needCodec_ = true;
  std::string xmlFile_, clipSpace_, tcSpace_, recordFolder_;

  std::condition_variable wake_;
  bool stop_ = false;
  std::thread clock_;
};

}  // namespace hwb

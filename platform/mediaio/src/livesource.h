// Generated live sources that tests serve under a locator: pictures and silence made
// for any frame asked, and buffer figures (value 20000) answered as scripted.
#pragma once

#include <stdint.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "layouts.h"
#include "mediaio.h"
#include "mediaio_testing.h"

namespace mediaio {

constexpr uint32_t kValLiveBuffers = 20000;

class LiveSource {
 public:
  // The source a test serves under locator; null when none.
  static std::unique_ptr<LiveSource> open(const std::string& locator);

  const MF_LIVESPEC& spec() const { return spec_; }
  Layout natural() const;
  // Picture of frame n in the layout (None: the natural one). Null out: the bytes
  // needed. Otherwise the bytes written, MF_ERR_SMALL or MF_ERR_FAIL (layout unknown).
  int64_t readVideo(uint32_t n, Layout l, uint8_t* out, uint64_t room);
  // Silence of frame n for the channels of mask, bytesPerSample bytes a sample.
  int64_t readAudio(uint32_t n, uint32_t mask, uint32_t bytesPerSample, uint8_t* out, uint64_t room);
  // GetValue and SetValue of value 20000; -1 for anything else.
  int setMode(MEDIACMD* cmd);
  void describe(QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio, QELTCINFO* tc) const;

 private:
  explicit LiveSource(const std::string& locator, const MF_LIVESPEC& spec);
  uint32_t samplesOf(uint32_t n) const;

  const std::string locator_;
  MF_LIVESPEC spec_;
  Converter converter_;
  std::vector<uint8_t> picture_;
};

}  // namespace mediaio

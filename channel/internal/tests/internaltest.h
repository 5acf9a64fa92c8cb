// Helpers of the internal channel tests: configuration values, log reading and a
// channel whose execution step records what the queue walk took.
#pragma once

#include <string>
#include <vector>

#include "hwboard_testing.h"
#include "qelcmc.h"
#include "syncwait.h"
#include "logwatch.h"
#include "testsupport.h"

namespace inttest {

inline void setDword(const char* key, const char* name, uint32_t v) { ymCFGValueDword(-1, key, name, &v, 1); }
inline bool getDword(const char* key, const char* name, uint32_t* v) { return ymCFGValueDword(-1, key, name, v, 0) == 0; }
inline void setString(const char* key, const char* name, const std::string& v) {
  std::string copy = v;
  uint32_t len = static_cast<uint32_t>(copy.size() + 1);
  ymCFGValueString(-1, key, name, copy.data(), &len, 1);
}

using orlivex::test::LogWatch;

// Replaces the channel's current state.
inline void setChannelState(CMediaChannel& ch, uint32_t command, uint32_t flags, uint32_t position, int32_t speed,
                            uint32_t start, uint32_t end) {
  MEDIACMD s;
  mediaCmdInit(&s, command, flags);
  s.position = position;
  s.speed = speed;
  s.start = start;
  s.end = end;
  ch.m_pSyncWait->SetCurrentState(s);
}

// Queues a copy of r as the newest record of the channel.
inline void queueCopy(CMediaChannel& ch, const MEDIACMD& r) {
  MEDIACMD* copy = static_cast<MEDIACMD*>(YMAlloc(sizeof(MEDIACMD)));
  *copy = r;
  d_ListInitNode(copy);
  d_ListAddHead(&ch.m_cmdQueue, copy);
  ch.m_queuedCmds.fetch_add(1);
}

// A channel that is command-ready without opening anything: its queue is filled by hand
// and the walk's choices are recorded instead of executed.
class WalkChannel : public CMediaChannel {
 public:
  WalkChannel() {
    static int next = 2000;
    m_pSyncWait = syncwaitGet(next++);
    m_ownSyncWait = true;
    m_cmdReady = true;
  }
  ~WalkChannel() override {
    while (MEDIACMD* r = static_cast<MEDIACMD*>(d_ListRemoveHead(&m_cmdQueue))) DeleteCmd(r);
    m_cmdReady = false;
  }
  void setState(uint32_t command, uint32_t flags, uint32_t position = 0, int32_t speed = 0, uint32_t start = 0,
                uint32_t end = 0) {
    setChannelState(*this, command, flags, position, speed, start, end);
  }
  // Queues a copy as the newest record.
  void queue(const MEDIACMD& r) { queueCopy(*this, r); }
  uint32_t queued() { return d_ListCount(&m_cmdQueue); }
  using CMediaChannel::m_prepareClip;
  int ValueCmd(MEDIACMD* cmd) override {
    values.push_back(cmd->cmdalt);
    return CMediaChannel::ValueCmd(cmd);
  }
  std::vector<uint32_t> values;
  std::vector<MEDIACMD> taken;

 protected:
  int m_executeCmd(MEDIACMD* cmd, CQELTransTC2*) override {
    taken.push_back(*cmd);
    return 0;
  }
};

// A channel with a playback-and-record hardware channel (channel number 41, SD by
// default) on the stepped clock, a clip space as its current file and a shared state.
// Nothing runs by itself: the test calls the steps; sleeps are recorded, not slept.
class RigChannel : public CMediaChannel {
 public:
  explicit RigChannel(uint32_t signalFormat = 0x1120421D) {
    static int next = 6000;
    hwbTestReset();
    hwbTestUseSteppedClock(100000);
    m_pSyncWait = syncwaitGet(next++);
    m_ownSyncWait = true;
    m_dir = orlivex::test::makeTempDir("rig");
    m_clipSpacePath = m_dir + "/Clips.log";
    orlivex::test::writeFile(m_clipSpacePath, "#orlivex-edl 1\n");
    m_hClipSpaceFile = mfOpen(m_clipSpacePath.c_str(), 0xC0000000u, 0, nullptr, 4, 0, 0x860009);
    m_hCurrentFile = m_hClipSpaceFile;
    m_spaceMode = 0;
    setDword("QEL\\Internal41", "SignalFormat", signalFormat);
    m_hHardware = avOpen(1, 3, 41, nullptr, nullptr, nullptr, nullptr);
    avGetInfo(&m_hHardware, 1, 1, &m_hwInfo);
    m_videoMask = m_recVideoMask = 1;
    m_audioMask = m_recAudioMask = 3;
    m_infoMask = 0;
    m_signalFormat = signalFormat;
    m_channel = 1;
    snprintf(m_configKey, sizeof m_configKey, "QEL\\Internal1");
    snprintf(m_recordDirectory, sizeof m_recordDirectory, "%s/", m_dir.c_str());
    m_cmdReady = true;
    setChannelState(*this, ctPause, cmdflagSpeed, 0, 0, 0, 0);
  }
  ~RigChannel() override {
    while (MEDIACMD* r = static_cast<MEDIACMD*>(d_ListRemoveHead(&m_cmdQueue))) DeleteCmd(r);
    m_cmdReady = false;
    m_qelThreadSaveFrameOverlapComplete(0);
    if (m_hHardware) avClose(&m_hHardware);
    if (m_hCurrentFile && m_hCurrentFile != m_hClipSpaceFile) mfClose(&m_hCurrentFile);
    m_hCurrentFile = nullptr;
    if (m_hClipSpaceFile) mfClose(&m_hClipSpaceFile);
    hwbTestUseRealClock();
  }
  void setState(uint32_t command, uint32_t flags, uint32_t position = 0, int32_t speed = 0, uint32_t start = 0,
                uint32_t end = 0) {
    setChannelState(*this, command, flags, position, speed, start, end);
  }
  std::vector<MEDIACMD> queuedRecords() {
    std::vector<MEDIACMD> out;
    for (MEDIACMD* r = static_cast<MEDIACMD*>(d_ListHead(&m_cmdQueue)); r;
         r = static_cast<MEDIACMD*>(d_ListNext(&m_cmdQueue, r)))
      out.push_back(*r);
    return out;
  }
  using CMediaChannel::m_toHw;

  std::string m_dir;
  std::vector<uint32_t> sleeps;
  std::vector<bool> readyWhileSleeping;

 protected:
  int m_sleepMs(uint32_t ms) override {
    sleeps.push_back(ms);
    readyWhileSleeping.push_back(m_cmdReady.load());
    return 0;
  }
};

inline MEDIACMD record(uint32_t command, uint32_t flags = 0, uint32_t position = MEDIACMD_NOT_GIVEN) {
  MEDIACMD r;
  mediaCmdInit(&r, command, flags);
  r.position = position;
  return r;
}

// A clip space on disk naming clips, each with its media file, `frames` long and placed
// one after the other; answers its path.
inline std::string clipSpace(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& clips,
                             uint32_t frames = 10, uint32_t audio = 0) {
  std::string text = "#orlivex-edl 1\n";
  uint32_t at = 0;
  for (const auto& c : clips) {
    text += "line in=" + std::to_string(at) + " out=" + std::to_string(at + frames) +
            " in2=0 out2=" + std::to_string(frames) + " video=1 audio=" + std::to_string(audio) +
            " info=0 name=" + c.first + " file=" + c.second + "\n";
    at += frames;
  }
  std::string path = dir + "/Clips.log";
  orlivex::test::writeFile(path, text);
  return path;
}

}  // namespace inttest

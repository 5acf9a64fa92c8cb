// Files for the space tests: a fresh folder per test with small stand-in media files and
// edit lists written in the clip layer's file format.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "clip.h"
#include "testchannel.h"
#include "testsupport.h"

namespace qeltest {

// One line of an edit list. track -1 leaves the track to the masks.
struct EdlRow {
  uint32_t in = 0, out = 0, in2 = 0, out2 = 0;
  uint32_t video = 1, audio = 0, info = 0;
  std::string file;
  std::string name = "CLIP";
  long track = -1;
};

class SpaceFiles {
 public:
  SpaceFiles() : m_dir(orlivex::test::makeTempDir("spaces")) {}

  const std::string& dir() const { return m_dir; }
  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  // A small file standing for a media file (the spaces only ask whether it exists).
  std::string media(const std::string& name) const {
    std::string p = path(name);
    orlivex::test::writeFile(p, "media");
    return p;
  }

  std::string edl(const std::string& name, const std::vector<EdlRow>& rows) const {
    std::string text = "#orlivex-edl 1\n";
    for (const EdlRow& r : rows) {
      text += "line in=" + std::to_string(r.in) + " out=" + std::to_string(r.out) +
              " in2=" + std::to_string(r.in2) + " out2=" + std::to_string(r.out2) +
              " video=" + std::to_string(r.video) + " audio=" + std::to_string(r.audio) +
              " info=" + std::to_string(r.info);
      if (r.track >= 0) text += " track=" + std::to_string(r.track);
      text += " name=" + r.name + " file=" + r.file + "\n";
    }
    std::string p = path(name);
    orlivex::test::writeFile(p, text);
    return p;
  }

 private:
  std::string m_dir;
};

// A clip record: command, flags, clip id and (with flag Strings) file name.
inline MEDIACMD clipCmd(uint32_t command, uint32_t flags, const char* id, const std::string& file = {}) {
  MEDIACMD c;
  mediaCmdInit(&c, command, flags);
  mediaCmdSetClipId(&c, id);
  if (flags & cmdflagStrings) mediaCmdPutString(&c, MEDIACMD_NAMES_OFFSET, file.c_str());
  return c;
}

// A channel working on real spaces: the base's edit handlers, space files in a folder
// of its own, the given channel masks.
class SpaceChannel : public TestChannel {
 public:
  explicit SpaceChannel(bool attachState = true) : TestChannel(attachState) {
    stubEdits = false;
    snprintf(m_clipFile, sizeof m_clipFile, "%s", files.path("Clips.log").c_str());
    snprintf(m_tcFile, sizeof m_tcFile, "%s", files.path("Default.edl").c_str());
    m_videoChannels = 1;
    m_audioChannels = 3;
    m_channel = 0;
    m_pMasterClip = new CMasterClip;
    m_pCurrentClip = new CClip;
  }

  // The clips of the clip space in order: id and file.
  std::vector<std::pair<std::string, std::string>> clips() {
    std::vector<std::pair<std::string, std::string>> v;
    CMasterClip c;
    for (int r = clsGetClip(m_hClipSpace, &c, 1, 0); r == 0; r = clsGetClip(m_hClipSpace, &c, 0, 0))
      v.emplace_back(c.pClipName ? c.pClipName : "", c.pFileName ? c.pFileName : "");
    return v;
  }

  // The clips of one timeline track: file, start, length and masks.
  struct TrackClip {
    std::string file, name;
    uint32_t start, length, in, out, video, audio;
  };
  std::vector<TrackClip> track(uint32_t t) {
    std::vector<TrackClip> v;
    CClip* c = nullptr;
    for (uint32_t n = 0; tcsFindClip(m_hTcSpace, 8, n, &c, t) != TCS_NOT_FOUND; ++n) {
      v.push_back({c->pFileName ? c->pFileName : "", c->pClipName ? c->pClipName : "", c->dwStart,
                   c->dwLength, c->dwInPoint, c->dwOutPoint, c->dwVideoMask, c->dwAudioMask});
    }
    return v;
  }

  // The settings' key-frame hook that Insert asks first.
  int setIFrameIn(uint32_t* start) override {
    ++iframeAsks;
    if (start && iframeStart) *start = iframeStart;
    return -1;
  }

  // Opens empty spaces on the channel's own files: the clip space, the timeline, or both
  // (the timeline active).
  void openClipSpace() { ASSERT_EQ(LoadFile(nullptr, 0), 0); }
  void openTimeline() { ASSERT_EQ(LoadFile(nullptr, 1), 0); }

  // Inserts a clip of file under id into the space the flags and space mode choose.
  int insert(const char* id, const std::string& file, uint32_t flags = 0) {
    MEDIACMD c = clipCmd(ctInsert, cmdflagStrings | flags, id, file);
    return m_cmdInsert(&c);
  }
  // Inserts frames 0 to length of file at position 0 of the timeline's video track 0.
  int insertOnTimeline(const char* id, const std::string& file, uint32_t length, uint32_t flags = 0) {
    MEDIACMD c = clipCmd(ctInsert, cmdflagStrings | cmdflagStartAbs | cmdflagEndAbs | flags, id, file);
    c.position = 0;
    c.start = 0;
    c.end = length;
    c.audioMask = 0;
    return m_cmdInsert(&c);
  }

  SpaceFiles files;
  std::atomic<int> iframeAsks{0};  // asked from every thread that inserts
  uint32_t iframeStart = 0;
};

}  // namespace qeltest

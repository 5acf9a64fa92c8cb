// A small stand-in for an Assimilate host: loads a video-I/O plug-in with dlopen, configures
// its first device and plays generated colour-bar frames with a tone into it. Used by the
// assim_testhost program, the plug-in's tests and its benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assim_video_io.h"
#include "colourbars.h"

namespace assimhost {

// The bars and the tone come from the shared test media.
using testmedia::MakeBarsR10k;
using testmedia::MakeBarsV210;
using testmedia::MakeTone;
using testmedia::V210RowBytes;

class TestFrame : public AssimVideoIoFrame {
 public:
  std::vector<uint8_t> video;
  int width = 0;
  int height = 0;
  AssimVideoIoPixelFormat pixelFormat = kAssimPixelFormatNone;
  std::vector<uint8_t> audio;
  int audioSamples = 0;
  int sampleRate = 48000;
  int bitsPerSample = 32;
  int channels = 2;
  unsigned audioFlags = 1;
  // When set, reported instead of video.size() (a host claiming more than it has).
  size_t videoSizeOverride = 0;

  const void* GetVideoData(int plane) override {
    return plane == 0 && !video.empty() ? video.data() : nullptr;
  }
  size_t GetVideoDataSize() override { return videoSizeOverride ? videoSizeOverride : video.size(); }
  int GetWidth() override { return width; }
  int GetHeight() override { return height; }
  AssimVideoIoPixelFormat GetPixelFormat() override { return pixelFormat; }
  const void* GetAudioData() override { return audio.empty() ? nullptr : audio.data(); }
  size_t GetAudioDataSize() override { return audio.size(); }
  int GetNumAudioSamples() override { return audioSamples; }
  void GetAudioFormat(int* rate, int* bits, int* chans, unsigned* flags) override;
};

// Bars in v210 (pixel format 2) or R10k (6), with the audio of frame frameIndex at fps.
// False for a pixel format the generator has no bars for.
bool MakeBarsFrame(TestFrame& frame, int width, int height, AssimVideoIoPixelFormat format,
                   uint64_t frameIndex, int fps);

class TestHost {
 public:
  TestHost() = default;
  ~TestHost() { Unload(); }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // dlopen the plug-in and look up its entry points. A non-empty segmentName is handed to
  // the plug-in's test hook before any device exists.
  bool Load(const std::string& pluginPath, const std::string& segmentName = "");
  AssimVideoIoDeviceIterator* GetIterator(int version = ASSIM_VIDEO_IO_VERSION);
  void ReleaseIterator();
  // The iterator's first device, or null.
  AssimVideoIoDevice* Device();
  // Walks the device's formats as a host does, then configures signal format and pixel format
  // on channel 0 with 48 kHz 32-bit audio.
  bool Configure(int signalFormat, AssimVideoIoPixelFormat format);
  bool Play(TestFrame& frame);
  void Unload();

  const std::string& Error() const { return m_error; }
  assim_video_io_config_s& Config() { return m_config; }

 private:
  void* m_module = nullptr;
  PFN_GetAssimVideoIoDeviceIterator m_get = nullptr;
  PFN_ReleaseAssimVideoIoDeviceIterator m_release = nullptr;
  AssimVideoIoDeviceIterator* m_iterator = nullptr;
  assim_video_io_config_s m_config{};
  std::string m_error;
};

}  // namespace assimhost

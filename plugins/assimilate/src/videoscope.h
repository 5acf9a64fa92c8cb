// The one output device of the plug-in: answers the host from fixed tables and writes every
// frame it is sent, with its audio, into the Assimilate scope link.
#pragma once

#include <cstdint>
#include <string>

#include "assim_video_io.h"
#include "scopelink.h"
#include "shoom.h"

namespace quorvelvantry {

// Scope-link description of a host pixel format. Formats without an entry keep the
// FOURCC already in the header (previousFourcc) with bit count 8.
struct PixelLayout {
  // Zero is a real table value for several formats and is not replaced by the previous FOURCC.
  uint32_t fourcc;
  uint32_t bitCount;
};
// previousFourcc matters only for formats outside 1 to 9.
PixelLayout DescribePixelFormat(int hostPixelFormat, uint32_t previousFourcc);

// Owns its shared memory segment for its whole life. Methods that take a channel number and act on
// it accept only channel 0; the optional features are declined by the inline methods.
class VideoScope : public AssimVideoIoDevice {
 public:
  // A segment that cannot be opened does not make construction fail; queries and configuration
  // work as usual.
  explicit VideoScope(const std::string& segmentName);
  ~VideoScope() override;

  const char* GetDisplayName() override { return "Quorvel Vantry"; }
  const char* GetUniqueId() override { return "QuorvelScopeLink01"; }
  int GetNumSignalFormats(assim_video_io_config_s* config) override;
  int GetSignalFormat(int index) override;
  bool GetSignalFormatInfo(int index, int* width, int* height, double* rate, char* name,
                           unsigned long length) override;
  int GetNumDataFormats(assim_video_io_config_s* config) override;
  AssimVideoIoPixelFormat GetDataFormat(int index) override;
  bool GetDataFormatInfo(AssimVideoIoPixelFormat format, char* name, unsigned long length) override;

  // For the 3G, 4K and connection options alike, a count of 0 goes with false and -1 from the
  // matching lookups.
  int GetNum3gTransportOptions(assim_video_io_config_s*) override { return 0; }
  bool Get3gTransportOptionInfo(int, char*, unsigned long) override { return false; }
  int Get3gTransportOption(int) override { return -1; }
  int GetNum4kTransportOptions(assim_video_io_config_s*) override { return 0; }
  bool Get4kTransportOptionInfo(int, char*, unsigned long) override { return false; }
  int Get4kTransportOption(int) override { return -1; }
  bool CanDoDualStreamOutput() override { return false; }

  int GetNumChannels(assim_video_io_config_s*) override { return 1; }
  bool GetChannelFlags(int channel, unsigned* flags) override;

  int GetNumChannelConnectionOptions(assim_video_io_config_s*) override { return 0; }
  int GetChannelConnectionOption(int) override { return -1; }
  bool GetChannelConnectionOptionInfo(int, char*, unsigned long) override { return false; }

  bool ConfigureDevice(const assim_video_io_config_s* config) override;
  bool ReleaseDevice() override;
  bool SetCallback(AssimVideoIoCallback*) override { return false; }
  // Nothing to give back: SendFrame stores no frame pointer after it returns.
  void ReleaseVideoFrame(AssimVideoIoFrame*) override {}
  bool GetOutputInfo(int channel, int* width, int* height, double* rate, AssimVideoIoPixelFormat* format,
                     int* outputWord, bool* flag) override;
  bool SendFrame(int channel, AssimVideoIoFrame* frame) override;
  bool GetOutputStats(int, assim_video_io_stats_s*) override { return false; }

  bool SetAudioOutputFormat(int channel, int sampleRate, int bitsPerSample, int layout) override;
  bool GetAudioOutputFormat(int channel, int* sampleRate, int* bitsPerSample, int* layout,
                            unsigned* flags) override;
  int GetOutputAudioFramesPerVideoFrame(int) override { return 0; }
  bool HdrMetadataSupported() override { return false; }

  bool DriverUpdateNeeded() override { return false; }
  bool GetDriverString(char* text, unsigned long length) override;

 private:
  // Borrowed from the host and never deleted here; set by ConfigureDevice, cleared by
  // ReleaseDevice.
  const assim_video_io_config_s* m_config = nullptr;
  // Until the host configures the device, size and pixel format equal the defaults that the two
  // count methods put in for -1.
  int m_width = 1920;
  int m_height = 1080;
  AssimVideoIoPixelFormat m_dataFormat = kAssimPixelFormatYuv10_422;
  int m_outputWord = 3;
  // Sample rate, bits per sample and layout, in the argument order of SetAudioOutputFormat.
  int m_audioFormat1 = 48000;
  int m_audioFormat2 = 32;
  int m_audioFormat3 = 0;
  // Owned, and deleted in the destructor. It is set even when opening the segment failed, so test
  // m_data, not this pointer, before writing.
  shoom::Shm* m_segment = nullptr;
  uint8_t* m_data = nullptr;  // null when the segment could not be created
  // The headers and m_videoBytes are views into m_data: null together with it and never freed on
  // their own.
  ScopeLinkVideoHeader* m_videoHeader = nullptr;
  ScopeLinkAudioHeader* m_audioHeader = nullptr;
  uint8_t* m_videoBytes = nullptr;
  // End of the last written frame's video, where its audio begins; null until a frame has been
  // written.
  uint8_t* m_audioPosition = nullptr;
};

}  // namespace quorvelvantry

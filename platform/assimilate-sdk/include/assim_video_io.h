// Our declarations of the Assimilate host's video-I/O device interface: the host finds a
// plug-in's devices through an iterator, configures one with a record and hands it frames.
// Slot order of each interface is the order of declaration; destructors come last.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel formats as the host passes them; -1 in a configuration record means not chosen.
enum AssimVideoIoPixelFormat : int32_t {
  kAssimPixelFormatNone = -1,
  kAssimPixelFormatYuv8_422 = 1,
  kAssimPixelFormatYuv10_422 = 2,
  kAssimPixelFormatRgb8_444 = 3,
  kAssimPixelFormatRgb10_444 = 6,
};

// The host's configuration record; only the fields a device reads are named.
struct assim_video_io_config_s {
  uint8_t configured;  // 0: no configuration
  uint8_t reserved0[3];
  int32_t signalFormat;  // index into the device's signal formats, -1 not chosen
  int32_t pixelFormat;   // AssimVideoIoPixelFormat, -1 not chosen
  int32_t outputWord;    // reported back by GetOutputInfo
  int32_t reserved1[4];
  int32_t channelCount;  // must be positive for the geometry to apply
  uint8_t enabled;       // must be non-zero for the geometry to apply
  uint8_t reserved2[27];
};
static_assert(offsetof(assim_video_io_config_s, signalFormat) == 4);
static_assert(offsetof(assim_video_io_config_s, pixelFormat) == 8);
static_assert(offsetof(assim_video_io_config_s, outputWord) == 12);
static_assert(offsetof(assim_video_io_config_s, channelCount) == 32);
static_assert(offsetof(assim_video_io_config_s, enabled) == 36);

// Host objects a device only passes through.
class AssimVideoIoCallback;
struct assim_video_io_stats_s;

// A frame the host plays; it stays the host's.
class AssimVideoIoFrame {
 public:
  virtual const void* GetVideoData(int plane) = 0;
  virtual size_t GetVideoDataSize() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual AssimVideoIoPixelFormat GetPixelFormat() = 0;
  virtual const void* GetAudioData() = 0;
  virtual size_t GetAudioDataSize() = 0;
  virtual int GetNumAudioSamples() = 0;
  virtual void GetAudioFormat(int* sampleRate, int* bitsPerSample, int* channels, unsigned* flags) = 0;
  virtual ~AssimVideoIoFrame() {}
};

class AssimVideoIoDevice {
 public:
  virtual const char* GetDisplayName() = 0;
  virtual const char* GetUniqueId() = 0;
  virtual int GetNumSignalFormats(assim_video_io_config_s* config) = 0;
  virtual int GetSignalFormat(int index) = 0;
  virtual bool GetSignalFormatInfo(int index, int* width, int* height, double* rate, char* name,
                                   unsigned long length) = 0;
  virtual int GetNumDataFormats(assim_video_io_config_s* config) = 0;
  virtual AssimVideoIoPixelFormat GetDataFormat(int index) = 0;
  virtual bool GetDataFormatInfo(AssimVideoIoPixelFormat format, char* name, unsigned long length) = 0;

  virtual int GetNum3gTransportOptions(assim_video_io_config_s* config) = 0;
  virtual bool Get3gTransportOptionInfo(int index, char* name, unsigned long length) = 0;
  virtual int Get3gTransportOption(int index) = 0;
  virtual int GetNum4kTransportOptions(assim_video_io_config_s* config) = 0;
  virtual bool Get4kTransportOptionInfo(int index, char* name, unsigned long length) = 0;
  virtual int Get4kTransportOption(int index) = 0;
  virtual bool CanDoDualStreamOutput() = 0;

  virtual int GetNumChannels(assim_video_io_config_s* config) = 0;
  virtual bool GetChannelFlags(int channel, unsigned* flags) = 0;

  virtual int GetNumChannelConnectionOptions(assim_video_io_config_s* config) = 0;
  virtual int GetChannelConnectionOption(int index) = 0;
  virtual bool GetChannelConnectionOptionInfo(int index, char* name, unsigned long length) = 0;

  virtual bool ConfigureDevice(const assim_video_io_config_s* config) = 0;
  virtual bool ReleaseDevice() = 0;
  virtual bool SetCallback(AssimVideoIoCallback* callback) = 0;
  virtual void ReleaseVideoFrame(AssimVideoIoFrame* frame) = 0;
  virtual bool GetOutputInfo(int channel, int* width, int* height, double* rate,
                             AssimVideoIoPixelFormat* format, int* outputWord, bool* flag) = 0;
  virtual bool SendFrame(int channel, AssimVideoIoFrame* frame) = 0;
  virtual bool GetOutputStats(int channel, assim_video_io_stats_s* stats) = 0;

  virtual bool SetAudioOutputFormat(int channel, int sampleRate, int bitsPerSample, int layout) = 0;
  virtual bool GetAudioOutputFormat(int channel, int* sampleRate, int* bitsPerSample, int* layout,
                                    unsigned* flags) = 0;
  virtual int GetOutputAudioFramesPerVideoFrame(int channel) = 0;
  virtual bool HdrMetadataSupported() = 0;

  virtual bool DriverUpdateNeeded() = 0;
  virtual bool GetDriverString(char* text, unsigned long length) = 0;
  virtual ~AssimVideoIoDevice() {}
};

class AssimVideoIoDeviceIterator {
 public:
  virtual bool DriverUpdateNeeded() = 0;
  virtual int GetNumDevices() = 0;
  virtual AssimVideoIoDevice* GetDevice(int index) = 0;
  virtual ~AssimVideoIoDeviceIterator() {}
};

// The interface version a host asks for.
#define ASSIM_VIDEO_IO_VERSION 1

// Entry points a plug-in exports (undecorated C names); a host finds them with dlsym.
extern "C" {
typedef AssimVideoIoDeviceIterator* (*PFN_GetAssimVideoIoDeviceIterator)(int version);
typedef void (*PFN_ReleaseAssimVideoIoDeviceIterator)(AssimVideoIoDeviceIterator* iterator);
}
#define ASSIM_GET_ITERATOR_NAME "GetAssimVideoIoDeviceIterator"
#define ASSIM_RELEASE_ITERATOR_NAME "ReleaseAssimVideoIoDeviceIterator"

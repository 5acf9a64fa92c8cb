/*
 * Answers the host's format queries from two constant tables, keeps what the host configures, and
 * copies each frame into a shared memory segment. The constructor opens the segment and derives
 * all the pointers into it; if that fails they stay null and SendFrame accepts frames without
 * writing. ConfigureDevice and SetAudioOutputFormat only change what the getters report, since
 * SendFrame takes size, pixel format and audio format from the frame itself. In SendFrame the
 * video goes first, because its byte count decides where the audio starts.
 */
#include "videoscope.h"

#include <cstring>

namespace quorvelvantry {
namespace {

struct SignalFormat {
  int width;
  int height;
  const char* name;
};
// The position in this table is the signalFormat number in the host's config, so reordering
// entries changes the meaning of those numbers, including the default of 1.
const SignalFormat gSignalFormats[] = {
    {1280, 720, "HD 720"},    {1920, 1080, "HD 1080"}, {2048, 1080, "2K 1080"},
    {3840, 2160, "UHD 2160"}, {4096, 2160, "4K 2160"},
};
constexpr int kNumSignalFormats = sizeof gSignalFormats / sizeof gSignalFormats[0];

struct DataFormat {
  AssimVideoIoPixelFormat format;
  const char* name;
};
// Position matters only for enumeration here; the config and GetDataFormatInfo use the format
// value.
const DataFormat gDataFormats[] = {
    {kAssimPixelFormatYuv8_422, "YUV 8/422"},
    {kAssimPixelFormatRgb8_444, "RGB 8/444"},
    {kAssimPixelFormatYuv10_422, "YUV 10/422"},
    {kAssimPixelFormatRgb10_444, "RGB 10/444"},
};
constexpr int kNumDataFormats = sizeof gDataFormats / sizeof gDataFormats[0];

// Host pixel formats 1 to 9.
const PixelLayout gPixelLayouts[] = {
    {scopelink::kFourccV210, 12},
    {scopelink::kFourccV210, 12},
    {0, 8},
    {0, 8},
    {0, 10},
    {scopelink::kFourccR10k, 30},
    {0, 16},
    {0, 12},
    {0, 12},
};

// Never beyond the caller's length; the buffer's last byte is always zero.
void CopyName(char* dest, const char* src, unsigned long length) {
  // A length of zero must stop here, since length - 1 would wrap around to a huge index.
  if (!dest || length == 0) return;
  std::strncpy(dest, src, length);
  // strncpy leaves no terminator when the name fills the buffer. With "UHD 2160" and length 5 it
  // copies "UHD 2", and this line turns that into "UHD ".
  dest[length - 1] = '\0';
}

}  // namespace

PixelLayout DescribePixelFormat(int hostPixelFormat, uint32_t previousFourcc) {
  // Formats count from 1 and the table from 0: format 6 reads entry 5, R10k with 30 bits. Formats
  // 0 and 10 fall through to the previous FOURCC with 8 bits.
  if (hostPixelFormat >= 1 && hostPixelFormat <= 9) return gPixelLayouts[hostPixelFormat - 1];
  return {previousFourcc, 8};
}

VideoScope::VideoScope(const std::string& segmentName)
    : m_segment(new shoom::Shm(segmentName, scopelink::kSegmentSize)) {
  if (m_segment->CreateOrOpen(true) != shoom::kOK) return;  // no scope link: frames go nowhere
  // This pointer and the three derived from it point into the segment, so they must not be used
  // after m_segment is deleted.
  m_data = m_segment->Data();
  m_videoHeader = scopelink::VideoHeader(m_data);
  m_audioHeader = scopelink::AudioHeader(m_data);
  m_videoBytes = m_data + scopelink::kVideoOffset;
}

VideoScope::~VideoScope() {
  delete m_segment;
}

int VideoScope::GetNumSignalFormats(assim_video_io_config_s* config) {
  // A signalFormat of -1 means not chosen yet and becomes 1, 1920x1080; any other value is left
  // alone.
  if (config && config->signalFormat == -1) config->signalFormat = 1;
  return kNumSignalFormats;
}

int VideoScope::GetSignalFormat(int index) {
  return index >= 0 && index < kNumSignalFormats ? index : -1;
}

// Each output pointer may be null and is then skipped; a bad index returns false with no output
// touched.
bool VideoScope::GetSignalFormatInfo(int index, int* width, int* height, double* rate, char* name,
                                     unsigned long length) {
  if (index < 0 || index >= kNumSignalFormats) return false;
  const SignalFormat& f = gSignalFormats[index];
  if (width) *width = f.width;
  if (height) *height = f.height;
  if (rate) *rate = 0.0;
  CopyName(name, f.name, length);
  return true;
}

int VideoScope::GetNumDataFormats(assim_video_io_config_s* config) {
  if (config && config->pixelFormat == -1) config->pixelFormat = kAssimPixelFormatYuv10_422;
  return kNumDataFormats;
}

AssimVideoIoPixelFormat VideoScope::GetDataFormat(int index) {
  return index >= 0 && index < kNumDataFormats ? gDataFormats[index].format : kAssimPixelFormatNone;
}

// Searches by format value, not by index; an unknown format returns false and leaves name as it
// was.
bool VideoScope::GetDataFormatInfo(AssimVideoIoPixelFormat format, char* name, unsigned long length) {
  for (const DataFormat& f : gDataFormats) {
    if (f.format == format) {
      CopyName(name, f.name, length);
      return true;
    }
  }
  return false;
}

bool VideoScope::GetChannelFlags(int channel, unsigned* flags) {
  if (channel != 0) return false;
  if (flags) *flags = 2;
  return true;
}

// Returns true on every path. A null or unconfigured config changes nothing, and one without
// channels or not enabled only updates m_config. A signalFormat outside the table keeps the
// previous size while pixel format and output word are still taken; 4 gives 4096x2160.
bool VideoScope::ConfigureDevice(const assim_video_io_config_s* config) {
  if (!config || config->configured == 0) return true;
  m_config = config;
  if (config->channelCount <= 0 || config->enabled == 0) return true;
  if (config->signalFormat >= 0 && config->signalFormat < kNumSignalFormats) {
    m_width = gSignalFormats[config->signalFormat].width;
    m_height = gSignalFormats[config->signalFormat].height;
  }
  m_dataFormat = static_cast<AssimVideoIoPixelFormat>(config->pixelFormat);
  m_outputWord = config->outputWord;
  return true;
}

bool VideoScope::ReleaseDevice() {
  // Size, pixel format and output word stay, so GetOutputInfo goes on reporting the last
  // configuration.
  m_config = nullptr;
  return true;
}

// Reports the configured values, or the defaults before any configuration, not those of the last
// frame sent.
bool VideoScope::GetOutputInfo(int channel, int* width, int* height, double* rate,
                               AssimVideoIoPixelFormat* format, int* outputWord, bool* flag) {
  if (channel != 0) return false;
  if (width) *width = m_width;
  if (height) *height = m_height;
  if (rate) *rate = 0.0;
  if (format) *format = m_dataFormat;
  if (outputWord) *outputWord = m_outputWord;
  if (flag) *flag = false;
  return true;
}

// Geometry and layout come from each frame; every frame is described as 60/1 progressive.
bool VideoScope::SendFrame(int channel, AssimVideoIoFrame* frame) {
  if (channel != 0 || !frame) return false;
  if (!m_data) return true;  // no scope link: the host keeps playing, nothing is written

  const void* video = frame->GetVideoData(0);
  size_t videoCount = frame->GetVideoDataSize();
  scopelink::VideoInfo vi;
  vi.width = static_cast<uint32_t>(frame->GetWidth());
  vi.height = static_cast<uint32_t>(frame->GetHeight());
  // The header's FOURCC is fetched before WriteVideo is called, so a format outside the table
  // carries the current one forward.
  PixelLayout layout = DescribePixelFormat(frame->GetPixelFormat(), m_videoHeader->fourcc);
  vi.bitCount = layout.bitCount;
  vi.rate = 60;
  vi.scale = 1;
  vi.fourcc = layout.fourcc;
  vi.interlace = scopelink::kInterlaceNone;
  // A frame that does not fit behind the headers is not written at all; the host still
  // plays on.
  if (!scopelink::WriteVideo(m_data, vi, video, videoCount)) return true;
  // Reached only after a successful write, so a rejected frame is neither stamped nor followed by
  // its audio.
  scopelink::StampVideo(m_data);
  // Audio follows the video without a gap: after 5,529,600 video bytes it starts that far past
  // m_videoBytes. WriteAudio gets the same videoCount.
  m_audioPosition = m_videoBytes + videoCount;

  const void* audio = frame->GetAudioData();
  size_t audioCount = frame->GetAudioDataSize();
  // Without a data pointer the reported size is dropped, which also makes the sample count 0;
  // WriteAudio is still called for the silent frame.
  if (!audio) audioCount = 0;
  scopelink::AudioInfo ai;
  int samples = frame->GetNumAudioSamples();
  ai.samples = audioCount ? static_cast<uint32_t>(samples) : 0;
  // Zeroed first so that the values are defined even if the frame fills in none of them.
  int sampleRate = 0, bits = 0, channels = 0;
  unsigned flags = 0;
  frame->GetAudioFormat(&sampleRate, &bits, &channels, &flags);
  ai.sampleRate = static_cast<uint32_t>(sampleRate);
  ai.bitsPerSample = static_cast<uint32_t>(bits);
  ai.channels = static_cast<uint32_t>(channels);
  // Only the lowest bit is passed on: flags of 3 become 1, flags of 2 become 0.
  ai.flags = flags & 1u;
  scopelink::WriteAudio(m_data, videoCount, ai, audio, audioCount);
  return true;
}

// The values are stored for GetAudioOutputFormat alone and convert nothing.
bool VideoScope::SetAudioOutputFormat(int channel, int sampleRate, int bitsPerSample, int layout) {
  if (channel != 0) return false;
  m_audioFormat1 = sampleRate;
  m_audioFormat2 = bitsPerSample;
  m_audioFormat3 = layout;
  return true;
}

bool VideoScope::GetAudioOutputFormat(int channel, int* sampleRate, int* bitsPerSample, int* layout,
                                      unsigned* flags) {
  if (channel != 0) return false;
  if (sampleRate) *sampleRate = m_audioFormat1;
  if (bitsPerSample) *bitsPerSample = m_audioFormat2;
  if (layout) *layout = m_audioFormat3;
  if (flags) *flags = 0;
  return true;
}

bool VideoScope::GetDriverString(char* text, unsigned long length) {
  CopyName(text, GetDisplayName(), length);
  return true;
}

}  // namespace quorvelvantry

// Media writer: hands uncompressed frames and audio to the media-file layer, or writes
// a real-time index file (file type 173). One CYMWriteX stands behind each handle of the
// ymmw functions.
#pragma once

#include <stdint.h>

#include "mediacmd.h"
#include "mediaio.h"
#include "rtindex.h"
#include "ymtypes.h"

// File type of an index target.
#define YMMW_FILETYPE_RTINDEX 173u

// Write types: the layout of the frames handed in.
#define YMMW_WRITE_RGB32 0u
#define YMMW_WRITE_2VUY 1u
#define YMMW_WRITE_V210 2u
#define YMMW_WRITE_R10K 3u
#define YMMW_WRITE_BG64 4u
#define YMMW_WRITE_BGRF 5u
// Audio types lie apart from the frame layouts: 0x10000 plus the sample width in bits, so 0x10010
// carries 0x10 = 16 and 0x10020 carries 0x20 = 32. The bit 0x10000 is what tells the two groups
// apart.
#define YMMW_WRITE_AUDIO16 0x10010u
#define YMMW_WRITE_AUDIO32 0x10020u

// Value ids the writer answers itself in SetMode.
#define YMMW_VALUE_LOG_MODE 10000u
#define YMMW_VALUE_LOG_START_MS 10002u
#define YMMW_VALUE_LOG_CURRENT_MS 10003u
#define YMMW_VALUE_LOG_LAST_CHANGE 10004u
#define YMMW_VALUE_LOG_ENTRY 10005u
#define YMMW_VALUE_CPU_LIMIT 50006u

// Bytes of the frame information handed with every frame, and of the extended data it
// carries at most (the speed word and the hardware layer's words follow it).
#define YMMW_FRAME_INFO_SIZE 8376u
// Of the 8376 bytes of frame information up to 8192 are extended data, which leaves 184 bytes for
// the words behind it. A larger limit here needs a larger YMMW_FRAME_INFO_SIZE as well, or those
// words lose their room.
#define YMMW_EXTENDED_DATA_MAX 8192u

// Buffers of TargetFileName and GetCodecOption are filled without a size: they hold
// YM_MAX_PATH (4096) and MF_CODEC_TEXT_SIZE bytes.

class YM_EXPORT CYMWriteX {
 public:
  // Takes no target: the object exists first and gets its file from Open, which can report a
  // failure through its answer and its error output, as a constructor cannot.
  CYMWriteX();
  // Virtual, so that deleting a derived writer through a CYMWriteX pointer runs the derived
  // destructor too.
  virtual ~CYMWriteX();

  // The numbers arrive as unsigned long, which is 64 bits wide on 64-bit Linux, while the fields
  // below and the rtindex functions work with 32 bits. Keep the arguments within 0xFFFFFFFF.
  long Open(const char* path, unsigned long flags, unsigned long fileType, unsigned long fourcc,
            unsigned long width, unsigned long height, unsigned long rate, unsigned long scale,
            unsigned long audioMask, unsigned long frequency, unsigned long bits, unsigned long tcWord,
            long* error);
  // The object outlives its file. The buffers are gone after this call, yet the size, rate and
  // audio queries still have figures to answer from (m_closed); code that touches m_buf must
  // expect null from here on.
  long Close(long* error);

  long SetWriteType(unsigned long type, long* error);
  long GetWriteTypes(unsigned long index, unsigned long* type);
  long TargetFileName(char* buffer);
  long TargetHeight(unsigned long* out);
  long TargetWidth(unsigned long* out);
  long TargetPitch(unsigned long ignored, unsigned long* out);
  long TargetBitDepth(unsigned long* out);
  long TargetFourCC(unsigned long* out);
  long TargetBitRate(unsigned long value);
  long TargetQuality(unsigned long value);
  long TargetFrameSize(unsigned long type, unsigned long* out);
  long TargetVideoChannels(unsigned long* out);
  long TargetAudioChannels(unsigned long* out);
  long TargetAudioFrequency(unsigned long* out);
  long TargetAudioBitsPerSample(unsigned long* out);
  long TargetAudioFourCC(unsigned long* out);
  long TargetRate(unsigned long* out);
  long TargetScale(unsigned long* out);
  long TargetMetaDataDWORD(unsigned long id, unsigned long value);
  long TargetMetaDataSTR(unsigned long id, const char* text);
  long GetCompressionSetting(unsigned long a, unsigned long b, long* out);
  long SetCompressionSetting(unsigned long value, unsigned long kind, long* error);
  long SetVideoChannel(long channel);
  long SetAudioChannelPair(unsigned long pair);
  long SetVitcType(unsigned long type);
  long SetLtcType(unsigned long type);
  long NextVitcFrame(unsigned long value);
  long NextVitcUb(unsigned long value);
  long NextLtcFrame(unsigned long value);
  long NextLtcUb(unsigned long value);
  long PutVideoFrame(const void* data, unsigned long bytes, long* error);
  long PutAudioFrame(const void* data, unsigned long bytes, long* error);
  long PutNextExtendedData(const void* data, unsigned long bytes, unsigned long kind);
  // cmd is not const, so a caller should expect its contents to differ after the call. The
  // YMMW_VALUE ids above are the ones handled by the writer itself.
  long SetMode(MEDIACMD* cmd);
  // An index file takes video only as its first channel: rtIndexAddVideoChannel answers -6 once
  // any channel exists. For an index target the video channel therefore has to come before the
  // audio channels.
  long AddVideoChannel(const char* name, unsigned long channelWord, unsigned long fourcc, unsigned long width,
                       unsigned long height, unsigned long rate, unsigned long scale, unsigned long* number);
  long AddAudioChannel(const char* name, unsigned long channelWord, unsigned long audioMask,
                       unsigned long frequency, unsigned long bits, unsigned long* number);
  // position and bytes are 64 bits wide, like the matching fields of an index entry, so places
  // beyond 4 GiB in a large media file can be described.
  long PutFileFrameInfo(unsigned long channel, unsigned long frame, unsigned long ignored, uint64_t position,
                        uint64_t bytes, unsigned long flagsA, unsigned long flagsB, short value);
  long PutCodecData(const void* data, unsigned long bytes);
  long PutAudioCodecData(const void* data, unsigned long bytes);
  long GetCodecOption(unsigned long ignored, unsigned long option, char* text);
  long SetCodecOption(unsigned long value, unsigned long option);
  // Identifies the file by its path and not by this object; the flat form takes no handle at all.
  long IsThreadedCloseComplete(const char* path);

  // m_buf and m_index are plain owning pointers. A copy would hold the same ones, and closing both
  // writers would release them twice, so copying is ruled out at compile time.
  CYMWriteX(const CYMWriteX&) = delete;
  CYMWriteX& operator=(const CYMWriteX&) = delete;

 private:
  // Only declared here: code that includes this header depends on the pointer, not on the layout,
  // so the buffers can change size without affecting the object's own size.
  struct Buffers;
  // The figures the queries answer once Close has released the buffers.
  struct Figures {
    // Zero defaults make a writer that never had a target answer 0 instead of stray memory. The
    // channel counts are not part of this set, as they are fields of their own and do not vanish
    // with m_buf.
    uint32_t width = 0, height = 0, pitch = 0, bitDepth = 0, fourcc = 0;
    uint32_t frequency = 0, audioBits = 0, audioFourCC = 0, rate = 0, scale = 0;
  };

  Figures figures() const;
  long sendMetadata(uint32_t id, uint32_t value);
  long handFrameAudio();
  // Chooses between the two kinds of target, so m_fileType has to be set before anything branches
  // on it.
  bool isIndex() const { return m_fileType == YMMW_FILETYPE_RTINDEX; }

  Buffers* m_buf;  // path, frame information and the six descriptions; null after Close
  MFHANDLE m_media;
  MFTWHANDLE m_writer;
  uint32_t m_videoChannels;
  uint32_t m_audioChannels;
  int32_t m_vitcType;
  int32_t m_ltcType;
  uint32_t m_audioPairMask;
  uint32_t m_videoChannel;
  uint32_t m_writeType;
  uint32_t m_fileType;
  uint32_t m_openFlags;
  uint32_t m_cpuLimit;
  // Owned handle of the index file: it goes to rtIndexCloseFile once and is invalid afterwards,
  // whatever that call answers. It belongs to one thread at a time, which binds the writer to the
  // same rule.
  HRTINDEX m_index;
  // Has to be filled while m_buf still exists, because the descriptions these figures stand for
  // are released with it.
  Figures m_closed;
};

// The flat interface. Every function but ymmwOpen, ymmwVersion and
// ymmwIsThreadedCloseComplete takes the handle that ymmwOpen answered.
extern "C" {
// Has no error output, unlike Open, so the returned pointer is all the caller gets back. That
// pointer is the handle for the calls below.
YM_EXPORT CYMWriteX* ymmwOpen(const char* path, unsigned long flags, unsigned long fileType,
                              unsigned long fourcc, unsigned long width, unsigned long height,
                              unsigned long rate, unsigned long scale, unsigned long audioMask,
                              unsigned long frequency, unsigned long bits, unsigned long tcWord);
// The one flat function with an error output; the write type, compression and frame calls drop the
// one their methods have.
YM_EXPORT long ymmwClose(CYMWriteX* h, long* error);
YM_EXPORT long ymmwGetWriteTypes(CYMWriteX* h, unsigned long index, unsigned long* type);
YM_EXPORT long ymmwSetWriteType(CYMWriteX* h, unsigned long type);
YM_EXPORT long ymmwTargetFileName(CYMWriteX* h, char* buffer);
YM_EXPORT long ymmwTargetHeight(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetWidth(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetPitch(CYMWriteX* h, unsigned long ignored, unsigned long* out);
YM_EXPORT long ymmwTargetBitDepth(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetFourCC(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetBitRate(CYMWriteX* h, unsigned long value);
YM_EXPORT long ymmwTargetQuality(CYMWriteX* h, unsigned long value);
YM_EXPORT long ymmwTargetFrameSize(CYMWriteX* h, unsigned long type, unsigned long* out);
YM_EXPORT long ymmwTargetVideoChannels(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetAudioChannels(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetAudioFrequency(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetAudioBitsPerSample(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetAudioFourCC(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetRate(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetScale(CYMWriteX* h, unsigned long* out);
YM_EXPORT long ymmwTargetMetaDataDWORD(CYMWriteX* h, unsigned long id, unsigned long value);
YM_EXPORT long ymmwTargetMetaDataSTR(CYMWriteX* h, unsigned long id, const char* text);
YM_EXPORT long ymmwGetCompressionSetting(CYMWriteX* h);
YM_EXPORT long ymmwSetCompressionSetting(CYMWriteX* h, unsigned long value, unsigned long kind);
YM_EXPORT long ymmwSetVideoChannel(CYMWriteX* h);
YM_EXPORT long ymmwSetAudioChannelPair(CYMWriteX* h, unsigned long pair);
YM_EXPORT long ymmwSetVitcType(CYMWriteX* h, unsigned long type);
YM_EXPORT long ymmwSetLtcType(CYMWriteX* h, unsigned long type);
YM_EXPORT long ymmwNextVitcFrame(CYMWriteX* h, unsigned long value);
YM_EXPORT long ymmwNextVitcUb(CYMWriteX* h, unsigned long value);
YM_EXPORT long ymmwNextLtcFrame(CYMWriteX* h, unsigned long value);
YM_EXPORT long ymmwNextLtcUb(CYMWriteX* h, unsigned long value);
YM_EXPORT long ymmwPutVideoFrame(CYMWriteX* h, const void* data, unsigned long bytes);
YM_EXPORT long ymmwPutAudioFrame(CYMWriteX* h, const void* data, unsigned long bytes);
YM_EXPORT long ymmwPutNextExtendedData(CYMWriteX* h, const void* data, unsigned long bytes,
                                       unsigned long kind);
YM_EXPORT long ymmwSetMode(CYMWriteX* h, MEDIACMD* cmd);
// Needs no handle, so it can be called before a writer is opened.
YM_EXPORT long ymmwVersion(unsigned long* major, unsigned long* minor, unsigned long* release,
                           unsigned long* build);
YM_EXPORT long ymmwPutFileFrameInfo(CYMWriteX* h, unsigned long channel, unsigned long frame,
                                    unsigned long ignored, uint64_t position, uint64_t bytes,
                                    unsigned long flagsA, unsigned long flagsB, short value);
YM_EXPORT long ymmwAddVideoChannel(CYMWriteX* h, const char* name, unsigned long channelWord,
                                   unsigned long fourcc, unsigned long width, unsigned long height,
                                   unsigned long rate, unsigned long scale, unsigned long* number);
YM_EXPORT long ymmwAddAudioChannel(CYMWriteX* h, const char* name, unsigned long channelWord,
                                   unsigned long audioMask, unsigned long frequency, unsigned long bits,
                                   unsigned long* number);
YM_EXPORT long ymmwCodecData(CYMWriteX* h, const void* data, unsigned long bytes);
YM_EXPORT long ymmwAudioCodecData(CYMWriteX* h, const void* data, unsigned long bytes);
YM_EXPORT long ymmwGetCodecSetting(CYMWriteX* h, unsigned long ignored, unsigned long option, char* text);
YM_EXPORT long ymmwSetCodecSetting(CYMWriteX* h, unsigned long value, unsigned long option);
// Keep the path if the answer is needed after ymmwClose, since no handle is asked for here.
YM_EXPORT long ymmwIsThreadedCloseComplete(const char* path);
}

// The flat ymmw interface: one CYMWriteX behind each handle.
#include "mediawrite.h"

extern "C" {

// The error word of Open is not passed on: the object comes back even when Open failed, and a
// later ymmwPutVideoFrame then answers -1. The handle must therefore be non-null in the other
// calls, but it does not prove that a file is open.
CYMWriteX* ymmwOpen(const char* path, unsigned long flags, unsigned long fileType, unsigned long fourcc,
                    unsigned long width, unsigned long height, unsigned long rate, unsigned long scale,
                    unsigned long audioMask, unsigned long frequency, unsigned long bits,
                    unsigned long tcWord) {
  auto* w = new CYMWriteX();
  long error = 0;
  w->Open(path, flags, fileType, fourcc, width, height, rate, scale, audioMask, frequency, bits, tcWord,
          &error);
  return w;
}

// Closing ends the file but does not delete the object, so the Target queries can still be asked
// through the same handle afterwards.
long ymmwClose(CYMWriteX* h, long* error) {
  // The close answers through the error word: 0 when nothing was open.
  long local = 0;
  // Close writes the word only for what it really closes, so the word is cleared first; a null
  // error gets a local place so that the return value still tells the result.
  long* word = error ? error : &local;
  *word = 0;
  h->Close(word);
  return *word;
}

long ymmwGetWriteTypes(CYMWriteX* h, unsigned long index, unsigned long* type) {
  return h->GetWriteTypes(index, type);
}

// The answer is the error word, since the method itself returns 0 even for a refused type. An
// index file leaves the word alone and so gives 0.
long ymmwSetWriteType(CYMWriteX* h, unsigned long type) {
  long error = 0;
  h->SetWriteType(type, &error);
  return error;
}

long ymmwTargetFileName(CYMWriteX* h, char* buffer) {
  return h->TargetFileName(buffer);
}
long ymmwTargetHeight(CYMWriteX* h, unsigned long* out) {
  return h->TargetHeight(out);
}
long ymmwTargetWidth(CYMWriteX* h, unsigned long* out) {
  return h->TargetWidth(out);
}
long ymmwTargetPitch(CYMWriteX* h, unsigned long ignored, unsigned long* out) {
  return h->TargetPitch(ignored, out);
}
long ymmwTargetBitDepth(CYMWriteX* h, unsigned long* out) {
  return h->TargetBitDepth(out);
}
long ymmwTargetFourCC(CYMWriteX* h, unsigned long* out) {
  return h->TargetFourCC(out);
}

// The result of the metadata calls behind this is dropped; 0 does not say that the file took the
// value.
long ymmwTargetBitRate(CYMWriteX* h, unsigned long value) {
  h->TargetBitRate(value);
  return 0;
}

long ymmwTargetQuality(CYMWriteX* h, unsigned long value) {
  h->TargetQuality(value);
  return 0;
}

long ymmwTargetFrameSize(CYMWriteX* h, unsigned long type, unsigned long* out) {
  return h->TargetFrameSize(type, out);
}
long ymmwTargetVideoChannels(CYMWriteX* h, unsigned long* out) {
  return h->TargetVideoChannels(out);
}
long ymmwTargetAudioChannels(CYMWriteX* h, unsigned long* out) {
  return h->TargetAudioChannels(out);
}
long ymmwTargetAudioFrequency(CYMWriteX* h, unsigned long* out) {
  return h->TargetAudioFrequency(out);
}
long ymmwTargetAudioBitsPerSample(CYMWriteX* h, unsigned long* out) {
  return h->TargetAudioBitsPerSample(out);
}
long ymmwTargetAudioFourCC(CYMWriteX* h, unsigned long* out) {
  return h->TargetAudioFourCC(out);
}
long ymmwTargetRate(CYMWriteX* h, unsigned long* out) {
  return h->TargetRate(out);
}
long ymmwTargetScale(CYMWriteX* h, unsigned long* out) {
  return h->TargetScale(out);
}

long ymmwTargetMetaDataDWORD(CYMWriteX* h, unsigned long id, unsigned long value) {
  return h->TargetMetaDataDWORD(id, value);
}

long ymmwTargetMetaDataSTR(CYMWriteX* h, unsigned long id, const char* text) {
  return h->TargetMetaDataSTR(id, text);
}

long ymmwGetCompressionSetting(CYMWriteX*) {
  return 0;
}

// Answers the method's return value, which carries the same result as the error word. A kind
// outside 1 to 3 changes nothing and gives 0.
long ymmwSetCompressionSetting(CYMWriteX* h, unsigned long value, unsigned long kind) {
  long error = 0;
  return h->SetCompressionSetting(value, kind, &error);
}

long ymmwSetVideoChannel(CYMWriteX* h) {
  return h->SetVideoChannel(1);
}
long ymmwSetAudioChannelPair(CYMWriteX* h, unsigned long pair) {
  return h->SetAudioChannelPair(pair);
}
long ymmwSetVitcType(CYMWriteX* h, unsigned long type) {
  return h->SetVitcType(type);
}
long ymmwSetLtcType(CYMWriteX* h, unsigned long type) {
  return h->SetLtcType(type);
}
// This and the next three calls fill the information that the next video frame carries, so they
// belong before ymmwPutVideoFrame. The frame counts then advance by one per video frame; the user
// bits stay until set again.
long ymmwNextVitcFrame(CYMWriteX* h, unsigned long value) {
  return h->NextVitcFrame(value);
}
long ymmwNextVitcUb(CYMWriteX* h, unsigned long value) {
  return h->NextVitcUb(value);
}
long ymmwNextLtcFrame(CYMWriteX* h, unsigned long value) {
  return h->NextLtcFrame(value);
}
long ymmwNextLtcUb(CYMWriteX* h, unsigned long value) {
  return h->NextLtcUb(value);
}

// Starts from -1, so a call that writes no frame, as on an index file, is told as a failure.
long ymmwPutVideoFrame(CYMWriteX* h, const void* data, unsigned long bytes) {
  long error = -1;
  h->PutVideoFrame(data, bytes, &error);
  return error;
}

// Starts from 0, unlike the video call: an index file ignores audio and answers 0, while audio
// before the first video frame gives -1.
long ymmwPutAudioFrame(CYMWriteX* h, const void* data, unsigned long bytes) {
  long error = 0;
  h->PutAudioFrame(data, bytes, &error);
  return error;
}

// Goes before the video frame it belongs to; writing that frame clears the kind and the byte count
// again.
long ymmwPutNextExtendedData(CYMWriteX* h, const void* data, unsigned long bytes, unsigned long kind) {
  h->PutNextExtendedData(data, bytes, kind);
  return 0;
}

long ymmwSetMode(CYMWriteX* h, MEDIACMD* cmd) {
  return h->SetMode(cmd);
}

// Each of the four numbers is optional: a null pointer is skipped.
long ymmwVersion(unsigned long* major, unsigned long* minor, unsigned long* release, unsigned long* build) {
  if (major) *major = 7;
  if (minor) *minor = 0;
  if (release) *release = 0;
  if (build) *build = 674;
  return 0;
}

long ymmwPutFileFrameInfo(CYMWriteX* h, unsigned long channel, unsigned long frame, unsigned long ignored,
                          uint64_t position, uint64_t bytes, unsigned long flagsA, unsigned long flagsB,
                          short value) {
  return h->PutFileFrameInfo(channel, frame, ignored, position, bytes, flagsA, flagsB, value);
}

// The return value is 0 whatever happens. The result is in number: the channel's number, or a
// negative error converted to unsigned. On a file that is not an index, number is left as it was,
// so give it a start value.
long ymmwAddVideoChannel(CYMWriteX* h, const char* name, unsigned long channelWord, unsigned long fourcc,
                         unsigned long width, unsigned long height, unsigned long rate, unsigned long scale,
                         unsigned long* number) {
  h->AddVideoChannel(name, channelWord, fourcc, width, height, rate, scale, number);
  return 0;
}

long ymmwAddAudioChannel(CYMWriteX* h, const char* name, unsigned long channelWord, unsigned long audioMask,
                         unsigned long frequency, unsigned long bits, unsigned long* number) {
  h->AddAudioChannel(name, channelWord, audioMask, frequency, bits, number);
  return 0;
}

// Like every setting call these answer 0; data above the 256-byte area changes nothing
// (the writer object's own call tells that refusal).
long ymmwCodecData(CYMWriteX* h, const void* data, unsigned long bytes) {
  h->PutCodecData(data, bytes);
  return 0;
}
long ymmwAudioCodecData(CYMWriteX* h, const void* data, unsigned long bytes) {
  h->PutAudioCodecData(data, bytes);
  return 0;
}

// A refused option still answers 0 and leaves text unchanged, so text should hold something
// defined before the call.
long ymmwGetCodecSetting(CYMWriteX* h, unsigned long ignored, unsigned long option, char* text) {
  h->GetCodecOption(ignored, option, text);
  return 0;
}

long ymmwSetCodecSetting(CYMWriteX* h, unsigned long value, unsigned long option) {
  h->SetCodecOption(value, option);
  return 0;
}

// Needs no open handle: a temporary object carries the call, and the answer comes from the file at
// path alone.
long ymmwIsThreadedCloseComplete(const char* path) {
  CYMWriteX* probe = new CYMWriteX();
  long answer = probe->IsThreadedCloseComplete(path);
  delete probe;
  return answer;
}

}  // extern "C"

// Our declarations of the host's hardware interfaces: what an I/O plug-in implements for
// the host (device control, streams, enumerators, resources) and what it calls on the host
// (error log, notification sink, buffers, format objects, audio callbacks, hardware
// instances). Each interface lists its operations in the host's order, after the three of
// IACFUnknown. The identifiers are our own values.
#pragma once

#include "acf.h"

// Results of the host framework.
constexpr acfRESULT HWSDK_E_NULLPOINTER = static_cast<acfRESULT>(0x8A030031u);
// The top bit is set, so the cast gives a negative number and ACFFAILED holds. Plugin_LogErr
// returns this in place of the caller's code when it has no log, which is why Plugin_Report
// ignores that result and returns the code it was given.
constexpr acfRESULT HWSDK_E_NOERRORLOG = static_cast<acfRESULT>(0x8A030046u);  // no log installed

// ---- Host objects a plug-in calls.

// The host's error log.
class IErrLog : public IACFUnknown {
 public:
  // text is a finished message with no arguments behind it, so a printf format has to be expanded
  // first, as Plugin_LogErrFormat does.
  virtual acfRESULT LogError(acfRESULT code, const char* file, acfSInt32 line, const char* text) = 0;
  virtual acfRESULT LogMessage(const char* text) = 0;
  virtual acfRESULT LogAssertion(acfRESULT code, const char* file, acfSInt32 line, const char* text) = 0;
  // These last three operations match GenericPerformanceLogger parameter for parameter, so a
  // wrapper can forward them unchanged. id is passed by address, which lets the log write it as
  // well as read it.
  virtual acfRESULT TakeSample(acfSInt32* id, const char* text, acfSInt32 value) = 0;
  virtual acfRESULT StartInterval(acfSInt32* id, const char* text) = 0;
  virtual acfRESULT StopInterval(acfSInt32* id) = 0;

 protected:
  // Protected and not virtual: deleting through an interface pointer does not compile, so a holder
  // gives the object up with Release. The other interfaces here follow the same pattern.
  ~IErrLog() = default;
};

// Values a top-of-frame notification carries; the host reads them with GetParams.
class INotifyParams_TOFCallback : public IACFUnknown {
 public:
  // Fill the object before handing it to Notify as params. The arguments have the same order as in
  // GetParams, there by address.
  virtual acfRESULT SetParams(acfUInt64 tick, acfUInt64 topOfFrameCount, acfUInt32 transferred,
                              acfSInt32 started) = 0;
  virtual acfRESULT GetParams(acfUInt64* tick, acfUInt64* topOfFrameCount, acfUInt32* transferred,
                              acfSInt32* started) = 0;

 protected:
  ~INotifyParams_TOFCallback() = default;
};

// The value that marks a format property unset.
constexpr acfSInt32 kHWSDKPropertyUnset = 0x7FFFFFFF;

// The host's description of a video format: twelve integer properties, each a setter
// followed by its getter, then one further setter.
class IVideo_BasicFormat : public IACFUnknown {
 public:
  // Calls reach these operations by their position in the virtual table, so moving or inserting
  // one makes modules built earlier call the wrong function. The numbers in SetProperty3, 6, 7 and
  // 13 are the setters' positions in this list.
  virtual acfRESULT SetFormatKind(acfSInt32 value) = 0;  // 2: a described picture
  // Compare a value read here or from the other getters with kHWSDKPropertyUnset before
  // calculating with it: the mark is the largest acfSInt32, 2147483647, so adding 1 to it
  // overflows.
  virtual acfRESULT GetFormatKind(acfSInt32* value) = 0;
  // The limit is between 625 and 626: a 625-line picture gets 4, a 1080-line one gets 8.
  virtual acfRESULT SetDefinition(acfSInt32 value) = 0;  // 8, or 4 below 626 lines
  virtual acfRESULT GetDefinition(acfSInt32* value) = 0;
  virtual acfRESULT SetProperty3(acfSInt32 value) = 0;
  virtual acfRESULT GetProperty3(acfSInt32* value) = 0;
  // Two values mean 10-bit, so code that reads the property back has to accept both 1024 and 2.
  virtual acfRESULT SetPixelValue(acfSInt32 value) = 0;  // sample layout: 1 8-bit, 1024 (or 2) 10-bit
  virtual acfRESULT GetPixelValue(acfSInt32* value) = 0;
  // 486 lines have a value of their own that does not contain the 512 bit (4096 & 512 is 0), so a
  // test for 512 alone misses them.
  virtual acfRESULT SetScan(acfSInt32 value) = 0;  // 256 progressive, 512 interlaced, 4096 486-line
  virtual acfRESULT GetScan(acfSInt32* value) = 0;
  virtual acfRESULT SetProperty6(acfSInt32 value) = 0;
  virtual acfRESULT GetProperty6(acfSInt32* value) = 0;
  virtual acfRESULT SetProperty7(acfSInt32 value) = 0;
  virtual acfRESULT GetProperty7(acfSInt32* value) = 0;
  virtual acfRESULT SetWidth(acfSInt32 value) = 0;
  virtual acfRESULT GetWidth(acfSInt32* value) = 0;
  virtual acfRESULT SetHeight(acfSInt32 value) = 0;
  virtual acfRESULT GetHeight(acfSInt32* value) = 0;
  virtual acfRESULT SetSecondWidth(acfSInt32 value) = 0;
  virtual acfRESULT GetSecondWidth(acfSInt32* value) = 0;
  virtual acfRESULT SetSecondHeight(acfSInt32 value) = 0;
  virtual acfRESULT GetSecondHeight(acfSInt32* value) = 0;
  // A label and not an exact rate: 23, 29 and 59 stand beside 24, 30 and 60. The fraction is cut
  // off, not rounded, as 29.97 rounded would give 30, the code of another rate.
  virtual acfRESULT SetRateCode(acfSInt32 value) = 0;  // 23, 24, 25, 29, 30, 50, 59, 60
  virtual acfRESULT GetRateCode(acfSInt32* value) = 0;
  // Has no getter, so a value set here cannot be read back through this interface.
  virtual acfRESULT SetProperty13(acfSInt32 value) = 0;

 protected:
  ~IVideo_BasicFormat() = default;
};

// One of the host's hardware instances.
class IHw_Instance : public IACFUnknown {
 public:
  // Texts owned by the instance; *length receives their length in bytes.
  virtual acfRESULT GetFamilyName(const char** text, acfUInt32* length) = 0;
  // Because the instance owns the text, a caller that needs it after releasing the instance has to
  // copy it first.
  virtual acfRESULT GetInstanceName(const char** text, acfUInt32* length) = 0;

 protected:
  ~IHw_Instance() = default;
};

namespace HWcommon {

// The host's container of hardware instances, and the plug-in's main component.
class IHw_InstanceEnumeration : public IACFUnknown {
 public:
  // Count and failure share the return value, so test for a negative result before using it as a
  // loop bound. ACF_E_FAIL converted to acfUInt32 would become 2147483656 instances.
  virtual acfSInt32 GetNumHwInstances() = 0;  // the count, or a failure
  virtual acfRESULT GetHwInstance(acfUInt32 index, IHw_Instance** out) = 0;
  virtual acfRESULT SelectHwInstance(const char* name, acfUInt32 index) = 0;
  virtual acfRESULT GetSelectedHwInstance(IHw_Instance** out) = 0;
  // ACF_FALSE is 1, so ACFSUCCEEDED is true for both answers; compare with ACF_OK to learn whether
  // one is selected.
  virtual acfRESULT IsHwInstanceSelected() = 0;  // ACF_OK or ACF_FALSE

 protected:
  ~IHw_InstanceEnumeration() = default;
};

// Unrelated to IHw_InstanceEnumeration as a C++ type, so a pointer to one must not be cast to the
// other; ask the object with QueryInterface and IID_IHw_InstanceAddition.
class IHw_InstanceAddition : public IACFUnknown {
 public:
  virtual acfRESULT AddHwInstance(const char* family, const char* name, const char* bundleFile,
                                  acfUInt32 flags, const acfUID& componentID) = 0;

 protected:
  ~IHw_InstanceAddition() = default;
};

}  // namespace HWcommon

namespace HWSDK {

// Notification codes the plug-in sends to the host's sink.
constexpr acfUInt32 kNotifyTopOfFrame = 0x3000;
// The codes are not consecutive (0x3002 has no name here), so use them as keys in a switch and not
// as offsets into a table.
constexpr acfUInt32 kNotifyFormatChanging = 0x3001;
constexpr acfUInt32 kNotifyCaptureMode = 0x3003;
constexpr acfUInt32 kNotifyPlaybackMode = 0x3004;
constexpr acfUInt32 kNotifyAudioEvent = 0x4000;

class IHWSDKNotification : public IACFUnknown {
 public:
  // params has the base type whatever the code is, so the receiver asks it for the fitting
  // interface, such as IID_INotifyParams_TOFCallback for kNotifyTopOfFrame, before reading values.
  virtual acfRESULT Notify(acfUInt32 code, acfUInt32 value, IACFUnknown* params) = 0;

 protected:
  ~IHWSDKNotification() = default;
};

// Buffer states reported through SetState.
constexpr acfSInt32 kBufferStateQueued = 2;
// Neither state is 0, so a zeroed variable matches none of the two.
constexpr acfSInt32 kBufferStateDone = 3;

// The operations both kinds of host buffer offer.
class IData_Buffer : public IACFUnknown {
 public:
  // The pointer carries no type and no bound: the size comes from GetDataSize on the same buffer,
  // and arithmetic on it needs a cast to a byte type, since void* has no element size.
  virtual acfRESULT GetDataPointer(void** data) = 0;
  virtual acfRESULT GetDataSize(acfUInt32* bytes) = 0;
  virtual acfRESULT GetDataOffset(acfUInt32* bytes) = 0;
  virtual acfRESULT SetProgress(acfUInt32 percent) = 0;
  virtual acfRESULT SetState(acfSInt32 state, acfSInt32 a, acfSInt32 b) = 0;

 protected:
  ~IData_Buffer() = default;
};

// Adds no operation to IData_Buffer. The separate type lets the compiler refuse a video buffer
// where an ancillary one is expected, and gives it its own identifier for QueryInterface.
class IVideo_Buffer : public IData_Buffer {
 protected:
  ~IVideo_Buffer() = default;
};

class IAncillary_Buffer : public IData_Buffer {
 protected:
  ~IAncillary_Buffer() = default;
};

// The host's side of the audio exchange. Samples are interleaved signed 32-bit values; a
// count is in sample frames of one value per channel. Negative results are failures.
class IAudio_Callbacks : public IACFUnknown {
 public:
  // Counts are frames, not bytes: 512 frames of 2 channels are 1024 values, or 4096 bytes, and the
  // buffer must be that large. Play and record have separate done counts, so one direction can
  // move less than the other.
  virtual acfRESULT TransferSamples(acfSInt32* play, acfUInt32 playCount, acfUInt32* playDone,
                                    acfSInt32* record, acfUInt32 recordCount, acfUInt32* recordDone) = 0;
  virtual acfRESULT NotifyStart() = 0;
  // The amount here is in single values, not frames: 512 frames of 8 channels are 4096 values, and
  // passing 512 would cover one eighth of them.
  virtual acfRESULT ProcessPlaySamples(const acfSInt32* source, acfSInt32* destination, acfUInt32 values) = 0;
  virtual acfRESULT ProcessRecordSamples(const acfSInt32* source, acfSInt32* destination,
                                         acfUInt32 values) = 0;
  // No length goes with meters, so the caller must provide room for whatever the host writes
  // there.
  virtual acfRESULT MeterSamples(const acfSInt32* samples, acfUInt32 count, acfSInt32* meters) = 0;

 protected:
  ~IAudio_Callbacks() = default;
};

// ---- Enumerations whose values the host defines.
enum CapabilitiesBooleanType : acfSInt32 {};
// The fixed underlying type lets these enumerations hold each acfSInt32 value although they name
// none, so a host value can be brought in with static_cast. They must stay separate types because
// the overloads of DetermineCapabilities are told apart by them.
enum CapabilitiesSInt32Type : acfSInt32 {};
enum CapabilitiesUInt32Type : acfSInt32 {};
enum CapabilitiesStringType : acfSInt32 {};
enum SystemStatus : acfSInt32 {};
// The values 1 and 4 leave a gap, so do not count through them.
enum VersionedResourceType : acfSInt32 { kVersionedResourceDriver = 1, kVersionedResourceFirmware = 4 };
// A code and not a frequency: 48000 Hz travels as 18, so translate it before calculating durations
// or buffer sizes.
enum AudioSampleRate : acfSInt32 { kAudioSampleRate48000 = 18 };
enum LTCOutputRatesType : acfSInt32 {
  // Being 0, this is also what a zero-initialised rate selects.
  kLTCRateVideo = 0,
  kLTCRate23_976 = 1,
  kLTCRate24 = 2,
  kLTCRate25 = 3,
  kLTCRate29_97 = 4,
  kLTCRate30 = 5,
};

// Declared ahead because the interfaces below mention them through pointers before their
// definitions come. That is enough for a signature; calling their operations needs the full
// definitions further down.
class IHw_Capabilities;
class IVideo_FormatEnumerator;
class IAudio_SampleRateEnumerator;
class IHw_VersionedResourceEnumerator;

// ---- Interfaces the plug-in implements.

class IHw_Control : public IACFUnknown {
 public:
  // The sink receives the kNotify codes. It is a counted object, so an implementation that keeps
  // it needs a reference of its own, released when another sink replaces it.
  virtual acfRESULT SetNotificationCallback(IHWSDKNotification* sink) = 0;
  virtual acfRESULT GetHwInstance(IHw_Instance** out) = 0;
  virtual acfRESULT GetHardwareCapabilities(IHw_Capabilities** out) = 0;
  virtual acfRESULT OpenYourControlPanel(void* parent, acfUInt32 flags) = 0;
  // Both arguments are plain acfUInt32, so the compiler does not notice when they are swapped.
  virtual acfRESULT ConfigureStream(acfUInt32 streamType, acfUInt32 mode) = 0;
  // First half of a two-step start: SyncStartRegisteredStreams names no stream, so each stream
  // that is to start with the others has to be registered before that one call.
  virtual acfRESULT RegisterStreamForSyncStart(acfUInt32 streamType, acfUInt32 mode) = 0;
  // The requested frame goes in by value and the start frame comes back separately, so the caller
  // should continue from *startTopOfFrame rather than assume its request was met exactly.
  virtual acfRESULT SyncStartRegisteredStreams(acfUInt64 requestedTopOfFrame, acfUInt64* startTopOfFrame) = 0;
  virtual acfRESULT RegisterStreamForStop(acfUInt32 streamType) = 0;
  // Takes no stream either; those to be stopped are named beforehand with RegisterStreamForStop.
  virtual acfRESULT StopRegisteredStreams() = 0;
  virtual acfRESULT LockedToName(IACFString** out) = 0;
  virtual acfRESULT GetStartDelayInFrames(acfUInt32* frames) = 0;
  virtual acfRESULT Reset(acfUInt32 resetType, acfSInt32* status) = 0;

 protected:
  ~IHw_Control() = default;
};

class IVideo_Stream : public IACFUnknown {
 public:
  // The buffer has its own SetProgress and SetState, so completion can be reported after this call
  // has returned. An implementation that keeps the buffer that long has to hold a reference to it.
  virtual acfRESULT SendVideoToCapture(IVideo_Buffer* buffer) = 0;
  virtual acfRESULT GetVideoOverrunCount(acfUInt32* count) = 0;
  virtual acfRESULT GetCurrentVideoInputName(IACFString** out) = 0;
  virtual acfRESULT SendVideoToPlayback(IVideo_Buffer* buffer) = 0;
  virtual acfRESULT GetVideoUnderrunCount(acfUInt32* count) = 0;
  virtual acfRESULT EnumVideoFormat(IVideo_FormatEnumerator** out) = 0;
  virtual acfRESULT SetInputFormat(IVideo_BasicFormat* format) = 0;
  virtual acfRESULT SetOutputFormat(IVideo_BasicFormat* format) = 0;
  // Waits for the device's next top of frame; *time (when not null) receives its time in
  // microseconds.
  virtual acfRESULT WaitForNextTopOfFrame(acfUInt64* time) = 0;

 protected:
  ~IVideo_Stream() = default;
};

class IAudio_Stream : public IACFUnknown {
 public:
  virtual acfRESULT GetCurrentAudioInputName(IACFString** out) = 0;
  virtual acfRESULT GetInputSignalPresence(acfUInt32 channel, acfSInt32* present) = 0;
  virtual acfRESULT GetCurrentNumInputChannels(acfUInt32* channels) = 0;
  // A measured value as a floating-point number, unlike GetCurrentOutputSampleRate, which answers
  // with an AudioSampleRate code; the two cannot be compared directly.
  virtual acfRESULT GetMeasuredInputSampleRate(acfDouble* rate) = 0;
  virtual acfRESULT GetCurrentNumOutputChannels(acfUInt32* channels) = 0;
  virtual acfRESULT GetCurrentOutputSampleRate(AudioSampleRate* rate) = 0;
  virtual acfRESULT EnumSampleRates(IAudio_SampleRateEnumerator** out) = 0;
  virtual acfRESULT SetSampleRate(AudioSampleRate rate) = 0;
  // Comes before StartPlayRecCallbacks, which has no parameter through which it could receive the
  // callback object.
  virtual acfRESULT InitializeCallbacks(IAudio_Callbacks* callbacks) = 0;
  // The requested sizes go in by value and the resulting ones come back through the Out pointers,
  // so buffers must be laid out by the returned sizes. playSize and recordSize are handled
  // separately.
  virtual acfRESULT ConfigureAudioPlayRecordBuffers(acfSInt32 playSize, acfSInt32* playSizeOut, acfSInt32 x,
                                                    acfUInt32* playChannels, acfSInt32 recordSize,
                                                    acfSInt32* recordSizeOut, acfSInt32 y,
                                                    acfUInt32* recordChannels, AudioSampleRate rate,
                                                    acfSInt32 z) = 0;
  virtual acfRESULT StartPlayRecCallbacks() = 0;
  virtual acfRESULT StopPlayRecCallbacks() = 0;
  virtual acfRESULT GetEventCounters(acfUInt32* a, acfUInt64* b, acfUInt32* c, acfUInt64* d,
                                     acfUInt32* clockChanges) = 0;
  // 64 bits are needed for long runs: at 48000 samples a second a signed 32-bit position would
  // overflow after about 44739 seconds, a little over 12 hours.
  virtual acfRESULT GetPosition(acfSInt64* samples) = 0;
  // There is no count argument, so both arrays must have room for all 8 values even when fewer
  // channels are in use.
  virtual acfRESULT GetMeterValues(acfSInt32* input, acfSInt32* output) = 0;  // 8 values each
  virtual acfRESULT GetPassthroughCapabilities(acfSInt32* a, acfSInt32* b, acfSInt32* c, acfSInt32* d,
                                               acfSInt32* e, acfDouble* f) = 0;
  virtual acfRESULT SetPassthroughLatency(acfSInt32 x, acfSInt32 y) = 0;
  // gains: rows × columns values, row after row.
  virtual acfRESULT SetPassthroughMixerGains(const acfDouble* gains, acfSInt32 rows, acfSInt32 columns) = 0;
  // The caller vouches for the array: 2 rows and 8 columns need 16 doubles. In the row order of
  // SetPassthroughMixerGains, row 1, column 3 is at index 1 × 8 + 3 = 11.
  virtual acfRESULT GetPassthroughMixer(acfDouble* gains, acfSInt32 rows, acfSInt32 columns, acfSInt32* p,
                                        acfSInt32* q, acfSInt64* latency) = 0;
  // Separate from SetOutputMute, with a getter of its own, so the whole output can be muted
  // without overwriting the choice made for each channel.
  virtual acfRESULT SetMasterMute(acfSInt32 mute) = 0;
  virtual acfRESULT GetMasterMute(acfSInt32* mute) = 0;
  virtual acfRESULT SetOutputMute(acfUInt32 channel, acfSInt32 mute) = 0;
  virtual acfRESULT GetOutputMute(acfUInt32 channel, acfSInt32* mute) = 0;

 protected:
  ~IAudio_Stream() = default;
};

class IHw_Capabilities : public IACFUnknown {
 public:
  // The enumeration type of the first argument picks the overload. This one and the next both
  // answer through acfSInt32*, so with plain integers in front they would be the same function. A
  // caller holding an integer must cast it to the intended enumeration.
  virtual acfRESULT DetermineCapabilities(CapabilitiesBooleanType type, acfSInt32* answer) = 0;
  virtual acfRESULT DetermineCapabilities(CapabilitiesSInt32Type type, acfSInt32* answer) = 0;
  virtual acfRESULT DetermineCapabilities(CapabilitiesUInt32Type type, acfUInt32* answer) = 0;
  virtual acfRESULT DetermineCapabilities(CapabilitiesStringType type, IACFString** answer) = 0;

 protected:
  ~IHw_Capabilities() = default;
};

class IHw_Check : public IACFUnknown {
 public:
  virtual acfRESULT EnumVersionedResources(IHw_VersionedResourceEnumerator** out) = 0;
  virtual acfRESULT SystemCheck(SystemStatus* status, IACFString** message) = 0;

 protected:
  ~IHw_Check() = default;
};

class IHw_Sharing : public IACFUnknown {
 public:
  // There is no output parameter, so the result itself is the answer. A negative answer given as
  // ACF_FALSE passes ACFSUCCEEDED; compare with ACF_OK.
  virtual acfRESULT CanHardwareBeShared() = 0;
  // Pair each successful call with ReleaseHardware, also on error paths, or the hardware stays
  // claimed.
  virtual acfRESULT AcquireHardware() = 0;
  virtual acfRESULT ReleaseHardware() = 0;

 protected:
  ~IHw_Sharing() = default;
};

class IAncillary_Format : public IACFUnknown {
 public:
  // const belongs to the signature: an implementation that leaves it out declares a different
  // function, and its class stays abstract.
  virtual acfRESULT GetSupportedSlotCount(acfUInt32* count) const = 0;
  // Although this sets values, the three parameters are passed by address and not const, so the
  // implementation can change them; read them again after the call.
  virtual acfRESULT SetSlotParameters(acfUInt32 slot, acfSInt32* enable, acfUInt32* first,
                                      acfUInt32* second) = 0;

 protected:
  ~IAncillary_Format() = default;
};

class IAncillary_Stream : public IACFUnknown {
 public:
  virtual acfRESULT SendDataToCapture(IAncillary_Buffer* buffer) = 0;
  virtual acfRESULT SendDataToPlayback(IAncillary_Buffer* buffer) = 0;

 protected:
  ~IAncillary_Stream() = default;
};

class ILTC_Input : public IACFUnknown {
 public:
  // The time code arrives in separate fields, so turning it into a frame number needs the rate as
  // well: 01:00:00:00 at 25 frames a second is 3600 × 25 = 90000.
  virtual acfRESULT GetLTC(acfUInt64* clockMs, acfUInt64* second, acfUInt32* third, acfUInt16* hours,
                           acfUInt16* minutes, acfUInt16* seconds, acfUInt16* frames, acfUInt8* flags,
                           acfSInt32* a, acfSInt32* b, acfSInt32* c, acfSInt32* d) = 0;

 protected:
  ~ILTC_Input() = default;
};

class ILTC_Output : public IACFUnknown {
 public:
  virtual acfRESULT GetLTCOutputCapability(acfSInt32* supported, acfUInt32 count, acfSInt32* x,
                                           acfSInt32* y) = 0;
  virtual acfRESULT SetLTCPlaybackMode(LTCOutputRatesType rate, acfSInt32 a, acfSInt32 b) = 0;
  // A fraction can state rates that a whole number cannot, such as 24000/1001 for 23.976. The type
  // of the first argument chooses between this overload and the one with the listed rates.
  virtual acfRESULT SetLTCPlaybackMode(acfRational32 rate, acfSInt32 a, acfSInt32 b, acfRational32* out) = 0;
  // The time fields have the order and widths of GetLTC. *accepted is an answer apart from the
  // result, so a caller has to look at both before counting the time code as queued.
  virtual acfRESULT QueueNextLTC(acfUInt32 index, acfUInt16 hours, acfUInt16 minutes, acfUInt16 seconds,
                                 acfUInt16 frames, acfUInt8 flags, acfSInt32 a, acfSInt32 b, acfSInt32 c,
                                 acfSInt32* accepted) = 0;

 protected:
  ~ILTC_Output() = default;
};

class IPlugin_Setup : public IACFUnknown {
 public:
  // Hands the plug-in its log. Reports made through Plugin_LogErr before a log is installed are
  // lost, so steps whose failures should be seen belong after that.
  virtual acfRESULT Construct(IErrLog* log) = 0;
  virtual acfRESULT GetHwControl(IHw_Control** out) = 0;
  virtual acfRESULT Disconnect() = 0;

 protected:
  ~IPlugin_Setup() = default;
};

class IVideo_FormatEnumerator : public IACFUnknown {
 public:
  virtual acfRESULT GetFormatCount(acfUInt32* count) = 0;
  // The position is kept in the enumerator, so two users of the same object advance each other.
  // Pass null before a new pass, since an earlier user may have left it part of the way through.
  virtual acfRESULT NextFormat(IVideo_BasicFormat** out) = 0;  // null out: back to the first

 protected:
  ~IVideo_FormatEnumerator() = default;
};

class IAudio_SampleRateEnumerator : public IACFUnknown {
 public:
  virtual acfRESULT GetSampleRateCount(acfUInt32* count) = 0;
  // Yields a code by value and not an object, so unlike NextFormat it leaves nothing to release.
  virtual acfRESULT NextSampleRate(AudioSampleRate* out) = 0;  // null out: back to the first

 protected:
  ~IAudio_SampleRateEnumerator() = default;
};

class IHw_VersionedResource : public IACFUnknown {
 public:
  // type separates driver from firmware without reading the description, which is text for
  // display.
  virtual acfRESULT GetResourceDescription(IACFString** description, VersionedResourceType* type) = 0;
  virtual acfRESULT GetStatus(acfSInt32* status, IACFString** message) = 0;
  virtual acfRESULT GetVersionInfo(IACFString** first, IACFString** second, IACFString** third) = 0;
  virtual acfRESULT GetName(IACFString** out) = 0;

 protected:
  ~IHw_VersionedResource() = default;
};

class IHw_VersionedResourceEnumerator : public IACFUnknown {
 public:
  virtual acfRESULT GetVersionedResourceCount(acfUInt32* count) = 0;
  // Keeps a position between calls like NextFormat, with the same need to rewind before a fresh
  // pass.
  virtual acfRESULT NextVersionedResource(IHw_VersionedResource** out) = 0;  // null out: back to the first

 protected:
  ~IHw_VersionedResourceEnumerator() = default;
};

}  // namespace HWSDK

// Interfaces.
inline constexpr acfUID IID_IErrLog = {
    0x5D0F965C, 0xBE67, 0x4C61, {0xAD, 0x19, 0x75, 0xB6, 0x68, 0xE3, 0x13, 0x56}};
// inline lets many source files include the definition without a clash at link time. Identifiers
// are compared by their bytes, so separately built modules agree as long as the values match;
// changing one makes older modules get no interface.
inline constexpr acfUID IID_IHWSDKNotification = {
    0x55EB26E1, 0x1D4C, 0x4FFF, {0xBA, 0x8C, 0xA0, 0xE0, 0x15, 0x65, 0x1B, 0xA4}};
inline constexpr acfUID IID_INotifyParams_TOFCallback = {
    0x0F93416A, 0x2A90, 0x4BD5, {0xA8, 0xE2, 0x2B, 0x26, 0xB6, 0x82, 0x5A, 0x77}};
inline constexpr acfUID IID_IVideo_BasicFormat = {
    0x41849595, 0xB877, 0x48FC, {0x93, 0x47, 0x1C, 0xE2, 0x53, 0x95, 0x41, 0x28}};
// The two buffer kinds have identifiers but their base IData_Buffer has none here, so ask for the
// concrete kind and let the pointer convert to the base.
inline constexpr acfUID IID_IVideo_Buffer = {
    0xEA3C977C, 0x7832, 0x40A1, {0xA3, 0x35, 0x42, 0x6A, 0xF8, 0x93, 0xD7, 0xFE}};
inline constexpr acfUID IID_IAncillary_Buffer = {
    0x9C231313, 0x92CD, 0x4B04, {0xBC, 0x45, 0x19, 0x0A, 0x1E, 0x99, 0x5A, 0x79}};
inline constexpr acfUID IID_IAudio_Callbacks = {
    0x591691C8, 0xC4EC, 0x41FD, {0xBD, 0x0D, 0x1F, 0x76, 0xF1, 0x42, 0x20, 0xE7}};
inline constexpr acfUID IID_IHw_Instance = {
    0x5E0CBA72, 0xD630, 0x4DAA, {0x80, 0xB0, 0x03, 0x68, 0xA7, 0x16, 0xBF, 0x17}};
inline constexpr acfUID IID_IHw_InstanceEnumeration = {
    0xF6239487, 0x330F, 0x40F8, {0x80, 0x63, 0x43, 0x30, 0x85, 0x85, 0x12, 0xDB}};
inline constexpr acfUID IID_IHw_InstanceAddition = {
    0xF6510E3E, 0x4B8E, 0x426E, {0xBC, 0x63, 0x1D, 0x93, 0xAB, 0x0A, 0x19, 0xFA}};
inline constexpr acfUID IID_IPlugin_Setup = {
    0xC0FA525E, 0xDBEE, 0x45B9, {0xBC, 0x4D, 0xB2, 0x5C, 0xB5, 0xD8, 0xDB, 0x55}};
inline constexpr acfUID IID_IHw_Control = {
    0x18E9DF33, 0xE6E9, 0x49B9, {0x8B, 0xDC, 0xDD, 0xF9, 0x85, 0x19, 0x82, 0x02}};
inline constexpr acfUID IID_IVideo_Stream = {
    0x8BE560A8, 0x2C95, 0x4178, {0xAE, 0xC9, 0xEE, 0xAF, 0xB3, 0x2A, 0x2A, 0xB3}};
inline constexpr acfUID IID_IAudio_Stream = {
    0x3CE92A57, 0x599A, 0x4E70, {0x91, 0xDA, 0x9B, 0x6A, 0x42, 0xE1, 0x7F, 0x59}};
inline constexpr acfUID IID_IHw_Capabilities = {
    0x2E9FD181, 0x7F3A, 0x4AE7, {0x90, 0x00, 0xE9, 0xDC, 0xAD, 0x5A, 0x24, 0xFF}};
inline constexpr acfUID IID_IHw_Check = {
    0xE573BE29, 0x33A0, 0x475F, {0xA5, 0xE6, 0xAC, 0x32, 0xE0, 0xA8, 0xF3, 0xC8}};
inline constexpr acfUID IID_IHw_Sharing = {
    0x9E187CBC, 0x7E71, 0x4089, {0xBC, 0xD6, 0x0B, 0x70, 0x40, 0x3C, 0xC4, 0x2A}};
inline constexpr acfUID IID_IAncillary_Format = {
    0xBCD6A6FC, 0x8D1E, 0x4B9F, {0xBF, 0x02, 0xEF, 0xB0, 0x97, 0x5A, 0x13, 0xC8}};
inline constexpr acfUID IID_IAncillary_Stream = {
    0x6FAC0C29, 0x6A2F, 0x44BD, {0x85, 0xEC, 0x6E, 0xC6, 0xC1, 0xE6, 0x70, 0xA9}};
inline constexpr acfUID IID_ILTC_Input = {
    0x0825A7AF, 0x02A1, 0x41E2, {0xB8, 0xBB, 0x0A, 0xD4, 0xCD, 0xAA, 0xBE, 0xED}};
inline constexpr acfUID IID_ILTC_Output = {
    0x84F82B03, 0xB99E, 0x4CEB, {0x98, 0xD3, 0xA9, 0xDC, 0xF5, 0xFA, 0xED, 0x18}};
inline constexpr acfUID IID_IVideo_FormatEnumerator = {
    0x8C619633, 0x2ECC, 0x4A2A, {0xB1, 0x87, 0x95, 0xD3, 0xA8, 0x8D, 0xDE, 0x17}};
inline constexpr acfUID IID_IAudio_SampleRateEnumerator = {
    0x4C64A72A, 0x25C3, 0x4B79, {0x99, 0x5C, 0x4B, 0x21, 0xDF, 0x8B, 0x40, 0xBC}};
inline constexpr acfUID IID_IHw_VersionedResourceEnumerator = {
    0xF0767F9A, 0x2409, 0x47DD, {0xBB, 0xD9, 0xF1, 0x5F, 0x41, 0x2C, 0x9B, 0x84}};
inline constexpr acfUID IID_IHw_VersionedResource = {
    0xE13EB3AA, 0x7A62, 0x4CDE, {0x8D, 0x41, 0x50, 0x9E, 0x90, 0x79, 0x3C, 0x2A}};

// Components the host makes through its factory, and the component type of a plug-in's
// setup component.
inline constexpr acfUID ACFCompID_HwInstanceContainer = {
    0x30700C92, 0xDB80, 0x40BF, {0x81, 0x51, 0xC9, 0xC1, 0xB1, 0x87, 0xCD, 0xB2}};
// CreateComponent needs two identifiers: this one says what to make, and an interface identifier
// says which face to return, here IID_IVideo_BasicFormat.
inline constexpr acfUID ACFCompID_HWSDKVideoFormat = {
    0x3C45BF41, 0x0B01, 0x42A4, {0x8E, 0x92, 0x6B, 0xDD, 0x9C, 0x9E, 0xE2, 0x2A}};
inline constexpr acfUID ACFCompID_NotifyParams_TOFCallback = {
    0x130A727B, 0x2788, 0x4CB7, {0x90, 0xC3, 0x2A, 0x54, 0xFB, 0xF0, 0x1F, 0xF8}};
// Names a type and not a component: it goes into InitializeComponent as componentType and is not
// something to pass to CreateComponent.
inline constexpr acfUID ACFCompType_HWSDKPluginSetup = {
    0xBF23C134, 0x67D3, 0x49CB, {0x84, 0xBE, 0x33, 0xDF, 0xB1, 0x6F, 0xA0, 0xA4}};

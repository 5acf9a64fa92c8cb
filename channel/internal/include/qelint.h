// The internal channel driver's exported entry points, channel table and words.
#pragma once

#include <stdint.h>

#include "mediacmd.h"
#include "ymtypes.h"

class CMediaChannel;

// Channel numbers of the table run from 0 to 63; the preview's number is 64, one past the end, so
// it must not index _pCMC.
#define QELINT_CHANNELS 64u
#define QELINT_PREVIEW_CHANNEL 64u

YM_EXTERN_C YM_EXPORT CMediaChannel* _pCMC[QELINT_CHANNELS];
// The preview stands beside the table, and the intPreview calls below therefore take no channel
// number.
YM_EXTERN_C YM_EXPORT CMediaChannel* _pPreview;

YM_EXTERN_C YM_EXPORT uint32_t gdwMaxIntChannels;
// Nonzero makes CMediaChannel::Open switch the channel to overlapped disk access; it is tested at
// that moment, so setting it later waits for the next Open.
YM_EXTERN_C YM_EXPORT uint32_t gdwEnableLargeRW;
YM_EXTERN_C YM_EXPORT uint32_t gdwMatchOutputToClip;
YM_EXTERN_C YM_EXPORT uint32_t gdwEnableUpdateWhileRecord;
YM_EXTERN_C YM_EXPORT uint32_t gdwEnableVBIVideoChannel;
YM_EXTERN_C YM_EXPORT uint32_t gdwDebugType;
YM_EXTERN_C YM_EXPORT uint32_t gdwDebugData;
YM_EXTERN_C YM_EXPORT uint32_t gdwDebugHiDef;
// The CMediaChannel constructor loads this from the debug configuration and writes the current
// value there when the read fails.
YM_EXTERN_C YM_EXPORT uint32_t gdwInstrumentInt;
YM_EXTERN_C YM_EXPORT void* ext_hInstQEL;
YM_EXTERN_C YM_EXPORT void* ext_pfnqelCmd;
YM_EXTERN_C YM_EXPORT uint64_t exportCreationTime;
YM_EXTERN_C YM_EXPORT uint64_t exportExitTime;
YM_EXTERN_C YM_EXPORT uint64_t exportKernelTime;
YM_EXTERN_C YM_EXPORT uint64_t exportUserTime;
YM_EXTERN_C YM_EXPORT uint64_t llOldTime;
YM_EXTERN_C YM_EXPORT uint64_t llOldUser;
YM_EXTERN_C YM_EXPORT uint64_t llOldKernel;
YM_EXTERN_C YM_EXPORT uint64_t llCpuUsage;
YM_EXTERN_C YM_EXPORT uint32_t lvsyncms;

YM_API int intInit(void);
YM_API int intStart(void);
YM_API int intConfigure(void);
YM_API int intQuit(void);
YM_API int intOpen(unsigned channel);
YM_API int intClose(unsigned channel);
YM_API int intCmd(unsigned channel, MEDIACMD* cmd);
YM_API int intSetState(unsigned channel, MEDIACMD* cmd);
YM_API int intGetCurrentChannels(unsigned channel, int* video, int* audio, int* info);
YM_API int intGetGlobalChannels(void);
YM_API int intSetChannels(void);
YM_API int intPreviewOpen(unsigned long handle, unsigned flags, char* path);
YM_API int intPreviewCmd(MEDIACMD* cmd);
YM_API int intPreviewClose(void);

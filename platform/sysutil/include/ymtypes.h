// Basic types shared by the utility layer and its callers.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define YM_EXTERN_C extern "C"
#else
#define YM_EXTERN_C
#endif

#define YM_EXPORT __attribute__((visibility("default")))
#define YM_API YM_EXTERN_C YM_EXPORT

// A 32-bit unsigned word, as the program's signals and slots name it.
typedef uint32_t DWORD;

typedef void* YMHANDLE;
// Files, ports and other handles that report failure as -1.
#define YM_INVALID_HANDLE ((YMHANDLE)(intptr_t)-1)

// Logging: thread-safe appends to the process's log file.
//
// The log file is "<name>.log" in $ORLIVEX_LOG_DIR when set, otherwise in "Logs/"
// of the user's configuration folder. The name is "Orlivex" until ErrLogSetFileName
// names another. ErrLogClose closes the file; the next line opens it again.
#pragma once

#include <stdarg.h>
#include "ymtypes.h"

// Level words of ErrFmtOut.
#define ERRLEVEL_STATUS 0x00000000u
#define ERRLEVEL_CAUTION 0x40000000u
#define ERRLEVEL_WARNING 0x80000000u
#define ERRLEVEL_ERROR 0xC0000000u

// Appends one printf-formatted text.
YM_API int ErrOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one debug trace text (the same log file).
YM_API int DbgOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one line with a level word; the format carries the level text and tag,
// e.g. "CAUTION(gen): %s\n\r". code and flags are kept for the caller's record only.
YM_API int ErrFmtOut(uint32_t level, uint32_t code, uint32_t flags, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
YM_API int ErrFmtOutV(uint32_t level, const char* format, va_list args);

// Coded message: the code in hexadecimal and the text.
YM_API int ErrMsgOut(uint32_t code, const char* text, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

YM_API int ErrLogSetFileName(const char* name);
YM_API int ErrLogClose(void);
// The full path of the current log file (terminated, cut to room - 1).
YM_API int ErrLogGetPath(char* buffer, uint32_t room);

#ifdef __cplusplus
// The short form used across the program: level word, format, arguments.
inline int ErrFmtOut(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline int ErrFmtOut(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = ErrFmtOutV(level, format, args);
  va_end(args);
  return r;
}
#endif

// The kit's process-wide error reporting: one host log, installed once the plug-in has
// one, that every part of the plug-in reports to. Compiled into each module, so the
// installed log is the module's own.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "hwsdk.h"

// Installs the host's log (counted; an earlier one is released). Null: ACF_E_POINTER.
acfRESULT InitializeErrorHelper(IErrLog* log);
// Releases the installed log; later reports are lost.
void ReleaseErrorHelper();

// To the installed log's error operation; returns code, or HWSDK_E_NOERRORLOG (reporting
// nothing) when no log is installed.
acfRESULT Plugin_LogErr(acfRESULT code, const char* file, acfSInt32 line, const char* text);
// To the installed log's message operation; returns its result, or HWSDK_E_NOERRORLOG.
acfRESULT Plugin_Log(const char* text);

// The same with a printf format: the message is cut to kPluginLogTextMax characters and
// "\n" is appended.
acfRESULT Plugin_LogErrFormat(acfRESULT code, const char* file, acfSInt32 line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
acfRESULT Plugin_LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr size_t kPluginLogTextMax = 1023;

// A formatted log line: at most kPluginLogTextMax characters of the message, "\n" and the
// terminating zero.
struct PluginLogLine {
  char text[kPluginLogTextMax + 2];
};
void Plugin_FormatLine(PluginLogLine& line, const char* format, va_list arguments);

// Reports a failure as "Error Code: " followed by the code's name (or the name of the
// variable that held it) and returns the code itself, whether or not a log is installed.
inline acfRESULT Plugin_Report(acfRESULT code, const char* module, acfSInt32 line, const char* text) {
  Plugin_LogErr(code, module, line, text);
  return code;
}
#define PLUGIN_REPORT(module, code) Plugin_Report((code), (module), __LINE__, "Error Code: " #code)

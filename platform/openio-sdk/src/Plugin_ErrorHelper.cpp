/*
 * Keeps one error log for the whole plug-in and sends error codes and formatted text to it. Each
 * logging call takes its own reference to the installed log under the mutex, calls the log
 * unlocked and then releases it, so a log may be replaced or dropped meanwhile.
 */
#include "Plugin_ErrorHelper.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex gLogMutex;
IErrLog* gLog = nullptr;

// The installed log with a reference of the caller's own, so that a log released on
// another thread meanwhile stays alive for this one call.
IErrLog* TakeLog() {
  std::lock_guard<std::mutex> hold(gLogMutex);
  if (gLog) gLog->AddRef();
  return gLog;
}

}  // namespace

acfRESULT InitializeErrorHelper(IErrLog* log) {
  if (!log) return ACF_E_POINTER;
  log->AddRef();
  IErrLog* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLogMutex);
    old = gLog;
    gLog = log;
  }
  // Released outside the lock, since a log's last Release may run code that logs and would lock
  // gLogMutex again.
  if (old) old->Release();
  return ACF_OK;
}

void ReleaseErrorHelper() {
  IErrLog* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLogMutex);
    old = gLog;
    gLog = nullptr;
  }
  if (old) old->Release();
}

// Hands the caller's code back, so an error can be logged and returned in one statement;
// LogError's own result is dropped. Without a log the answer is HWSDK_E_NOERRORLOG instead.
acfRESULT Plugin_LogErr(acfRESULT code, const char* file, acfSInt32 line, const char* text) {
  IErrLog* log = TakeLog();
  if (!log) return HWSDK_E_NOERRORLOG;
  log->LogError(code, file ? file : "", line, text ? text : "");
  log->Release();
  return code;
}

acfRESULT Plugin_Log(const char* text) {
  IErrLog* log = TakeLog();
  if (!log) return HWSDK_E_NOERRORLOG;
  acfRESULT result = log->LogMessage(text ? text : "");
  log->Release();
  return result;
}

void Plugin_FormatLine(PluginLogLine& line, const char* format, va_list arguments) {
  int n = std::vsnprintf(line.text, kPluginLogTextMax + 1, format ? format : "", arguments);
  // vsnprintf returns the length the whole text would have had, so it is capped at what was
  // stored; a negative result gives an empty line. The newline then replaces the terminator.
  size_t length = n < 0 ? 0 : (static_cast<size_t>(n) > kPluginLogTextMax ? kPluginLogTextMax : size_t(n));
  line.text[length] = '\n';
  line.text[length + 1] = '\0';
}

acfRESULT Plugin_LogErrFormat(acfRESULT code, const char* file, acfSInt32 line, const char* format, ...) {
  PluginLogLine text;
  va_list arguments;
  va_start(arguments, format);
  Plugin_FormatLine(text, format, arguments);
  va_end(arguments);
  return Plugin_LogErr(code, file, line, text.text);
}

acfRESULT Plugin_LogFormat(const char* format, ...) {
  PluginLogLine text;
  va_list arguments;
  va_start(arguments, format);
  Plugin_FormatLine(text, format, arguments);
  va_end(arguments);
  return Plugin_Log(text.text);
}

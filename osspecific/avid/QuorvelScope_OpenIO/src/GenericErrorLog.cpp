/*
 * Passes log messages, assertions and performance samples on to the host's log, which it holds by
 * a counted reference from construction to destruction. Both error calls meet in LogError_vaList,
 * which formats the text.
 */
#include "GenericErrorLog.h"

#include "Plugin_ErrorHelper.h"

GenericErrorLog::GenericErrorLog(IErrLog* hostLog) : m_hostLog(hostLog) {
  if (m_hostLog) m_hostLog->AddRef();
}

GenericErrorLog::~GenericErrorLog() {
  if (m_hostLog) m_hostLog->Release();
}

acfRESULT GenericErrorLog::LogError(acfRESULT code, const char* file, acfSInt32 line, const char* format,
                                    ...) {
  if (m_hostLog) {
    va_list arguments;
    va_start(arguments, format);
    LogError_vaList(code, file, line, format, arguments);
    va_end(arguments);
  }
  // The host's own result is dropped, so a caller can log a failure and return its code in one
  // statement.
  return code;
}

acfRESULT GenericErrorLog::LogError_vaList(acfRESULT code, const char* file, acfSInt32 line,
                                           const char* format, va_list arguments) {
  if (!m_hostLog) return ACF_E_POINTER;
  PluginLogLine text;
  Plugin_FormatLine(text, format, arguments);
  // A null file name becomes empty text, so the host is not handed a null pointer for it.
  return m_hostLog->LogError(code, file ? file : "", line, text.text);
}

acfRESULT GenericErrorLog::FatalAssertionOccured(acfRESULT code, const char* file, acfSInt32 line,
                                                 const char* text) {
  // Unlike the sampling calls, a missing host log yields the caller's code here, so the original
  // failure is kept.
  if (!m_hostLog) return code;
  return m_hostLog->LogAssertion(code, file ? file : "", line, text ? text : "");
}

acfRESULT GenericErrorLog::TakeSample(acfSInt32* id, const char* text, acfSInt32 value) {
  return m_hostLog ? m_hostLog->TakeSample(id, text, value) : ACF_E_POINTER;
}

acfRESULT GenericErrorLog::StartInterval(acfSInt32* id, const char* text) {
  return m_hostLog ? m_hostLog->StartInterval(id, text) : ACF_E_POINTER;
}

acfRESULT GenericErrorLog::StopInterval(acfSInt32* id) {
  return m_hostLog ? m_hostLog->StopInterval(id) : ACF_E_POINTER;
}

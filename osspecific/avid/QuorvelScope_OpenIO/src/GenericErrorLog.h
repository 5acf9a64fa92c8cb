// The plug-in's error log: the framework's log face over the host's IErrLog, given to the
// card and to the framework's objects. Holds no lock; every call goes straight to the host.
#pragma once

#include "hwcommon.h"

class GenericErrorLog : public HWcommon::ErrLog_unowned, public GenericPerformanceLogger {
 public:
  // hostLog may be null: then nothing reaches a host.
  explicit GenericErrorLog(IErrLog* hostLog);
  ~GenericErrorLog() override;

  GenericErrorLog(const GenericErrorLog&) = delete;
  GenericErrorLog& operator=(const GenericErrorLog&) = delete;

  // Formats and forwards; returns code.
  acfRESULT LogError(acfRESULT code, const char* file, acfSInt32 line, const char* format, ...) override
      __attribute__((format(printf, 5, 6)));
  // At most 1023 characters of the message and "\n" to the host's error operation; its
  // result, or ACF_E_POINTER without a host log.
  acfRESULT LogError_vaList(acfRESULT code, const char* file, acfSInt32 line, const char* format,
                            va_list arguments) override;
  // The host's assertion operation's result; code without a host log.
  acfRESULT FatalAssertionOccured(acfRESULT code, const char* file, acfSInt32 line,
                                  const char* text) override;
  acfUInt32 GetErrorCount() const override { return 0; }

  // The host's results; ACF_E_POINTER without a host log.
  acfRESULT TakeSample(acfSInt32* id, const char* text, acfSInt32 value) override;
  acfRESULT StartInterval(acfSInt32* id, const char* text) override;
  acfRESULT StopInterval(acfSInt32* id) override;

 private:
  IErrLog* m_hostLog;
};

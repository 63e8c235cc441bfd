#pragma once
// Keeps the thread's error information over calls that may replace it (an
// undo or a clean-up after a failure), so that the caller still hears of
// the failure itself.
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"

class KeptErrorInfo {
 public:
  KeptErrorInfo() { GetErrorInfo(0, &info_); }
  ~KeptErrorInfo() { SetErrorInfo(0, info_.get()); }
  KeptErrorInfo(const KeptErrorInfo&) = delete;
  KeptErrorInfo& operator=(const KeptErrorInfo&) = delete;

 private:
  CComPtr<IErrorInfo> info_;
};

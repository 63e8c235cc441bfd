#pragma once
// The trace record every member of an automation wrapper opens, named
// after the member, for the wrapper object.
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "platform/errors/errorinfo.h"

inline CLogRecord WrapperTrace(const char* member, const void* wrapper) {
  return CLogRecord(member, true, true, true, wrapper, g_pLogMQ);
}

// For the members that also answer plain failures: they start without
// error information, so that such a failure is never reported with the
// text of an earlier one.
inline CLogRecord ClearedWrapperTrace(const char* member, const void* wrapper) {
  SetErrorInfo(0, nullptr);
  return WrapperTrace(member, wrapper);
}

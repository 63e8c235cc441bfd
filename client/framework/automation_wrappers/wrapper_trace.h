#pragma once
// The trace record every member of an automation wrapper opens, named
// after the member, for the wrapper object.
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"

inline CLogRecord WrapperTrace(const char* member, const void* wrapper) {
  return CLogRecord(member, true, true, true, wrapper, g_pLogMQ);
}

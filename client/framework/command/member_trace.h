#pragma once
// Every automation member of these objects opens a trace record named
// after it, closed on every return.
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"

#define QV_MEMBER_TRACE(name) CLogRecord qvMemberTrace(name, true, true, true, this, g_pLogMQ)

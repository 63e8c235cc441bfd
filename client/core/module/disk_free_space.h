#pragma once
// The free space of the file system that holds a folder, traced.
#include "platform/automation/types.h"

namespace Global {

// Bytes available to the caller and total bytes (both required) and,
// optionally, the total free bytes of the file system holding `root` (a
// folder, native or with backslashes). The values go to the trace record in
// whole MB. Without a required out parameter it raises QvOLE_GENERROR
// "Invalid function parameters."; when the space cannot be queried it
// raises the system error; both return false.
bool Qv_GetDiskFreeSpace(const OLECHAR* root, ULONGLONG* availableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes = nullptr);

}  // namespace Global

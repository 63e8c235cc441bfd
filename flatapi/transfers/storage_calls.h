#pragma once
// The extended storage's transfers as the load and save exports ask for
// them, by member name.
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace qv::flatapi {

// Load(filter, synchronous): the folder that holds the copy.
std::string LoadFiles(IDispatch* storage, std::string_view filter, bool synchronous);
// Save(filter, synchronous).
void SaveFiles(IDispatch* storage, std::string_view filter, bool synchronous);
// A synchronous SaveEx: true when the save reported non-fatal failures.
// The object model reports them in its last argument; a storage that
// answers a value of its own is read first.
bool SaveFilesReportingFailures(IDispatch* storage, std::string_view filter);

// Progress(total, current, files) of a running transfer: the first two.
struct TransferProgress {
  long total = 0;
  long current = 0;
};
TransferProgress ReadProgress(IDispatch* storage);

}  // namespace qv::flatapi

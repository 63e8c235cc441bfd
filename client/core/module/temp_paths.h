#pragma once
// Names for temporary files and new identifiers. Paths are native.
#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

// The system's temporary folder, ending with a separator.
void GetTempFolder(CBstr& folder);
// Creates a new empty file with the prefix "QvZ" in the temporary folder
// and gives its path; the system error as an HRESULT when it cannot.
HRESULT MakeTempFileName(CBstr& path);
// temporary folder + prefix + a new GUID without its braces + "." + extension.
CBstr MakeUniqueTempPath(WideArg prefix, WideArg extension);
// A new GUID and its registry text ("{...}").
HRESULT NewGuidString(GUID* guid, CBstr& text);

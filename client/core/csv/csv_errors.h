#pragma once
// Turning what the CSV work throws into the HRESULT and error information
// of an automation member.
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace qv::csv {

// Call only inside a catch handler: a CGenException becomes its product
// error with its text, anything else E_OUTOFMEMORY or E_UNEXPECTED.
HRESULT RaiseCaughtFailure(REFCLSID clsid, REFIID iid);

}  // namespace qv::csv

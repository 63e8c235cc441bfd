#pragma once
// The error context of an operation that reports through CServerException:
// whatever its work throws becomes the operation's COM result with error
// information, at the boundary where the caller gets it.
#include <functional>
#include <string_view>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace NAuxiliary {

// Clears the thread's last system error, runs the work and returns its
// result, or for what it throws:
// - a COM error: its code and description as a product error;
// - a bare number (a run-time, zip or system error number): a failure
//   HRESULT with error information (a positive number is a system error
//   number, so it never reaches the caller as a success code);
// - an exception_t: its message under the operation's name.
HRESULT RunInErrorContext(REFCLSID clsid, REFIID iid, std::string_view source, const std::function<HRESULT()>& work);

}  // namespace NAuxiliary

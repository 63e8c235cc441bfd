#pragma once
// How a failure inside an HRESULT-returning member of the transport reaches
// its caller: the exception's error code when it is an EOleSysError (or
// derived) with a negative code, E_UNEXPECTED otherwise; the message always
// travels as the description of the thread's error information.
#include <exception>
#include <string_view>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace qv::transport {

HRESULT HResultOfException(const std::exception& failure);

// Leaves error information on the calling thread (description = the
// message, GUID = the object's error interface, source = its ProgID) and
// returns the member's HRESULT.
HRESULT HandleMemberException(const std::exception& failure, REFIID errorInterface, std::u16string_view source);

}  // namespace qv::transport

#pragma once
// Error reporting: each function builds an HRESULT and a message, sets the
// thread's error information (a CQvErrorInfo) and writes an error record to
// the trace log, then returns the HRESULT for the COM method to return.
//
// A message is "description[ERR_SEP]details": the part before the first
// marker is the description, everything after it (further markers
// included) the details. A failure that wraps another one joins the texts
// with the marker before raising.
//
// HRESULTs: a product code c gives 0x80040000 | (c & 0xFFFF); a system error
// number w gives w itself when it is 0 or negative (already an HRESULT),
// else 0x80070000 | (w & 0xFFFF). A raise with HRESULT 0 returns
// DISP_E_EXCEPTION.
//
// The source of an error is the program identifier registered for clsid
// (empty for GUID_NULL or when none is registered). None of these throws.
#include <string_view>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

namespace qv {
class ComError;
}

inline constexpr std::u16string_view kErrSep = u"[ERR_SEP]";

namespace Global {

HRESULT MakeQvError(LONG code, const OLECHAR* text, REFCLSID clsid, REFIID iid);
HRESULT MakeQvError(LONG code, UINT messageId, REFCLSID clsid, REFIID iid);
// The message of the code (see ErrorCodeMessage).
HRESULT MakeQvError(LONG code, REFCLSID clsid, REFIID iid);
// The error's own HRESULT and description.
HRESULT MakeQvError(const qv::ComError& error, REFCLSID clsid, REFIID iid);
// The message of the code as the description and the text as the details.
HRESULT MakeQvError2(LONG code, const OLECHAR* text, REFCLSID clsid, REFIID iid);
// Source "className::methodName"; the code's message when text is null.
HRESULT MakeQvError4NoncreatableCoclass(LONG code, const OLECHAR* className, const OLECHAR* methodName,
                                        const OLECHAR* text);
HRESULT MakeError(HRESULT hr, const OLECHAR* text, REFCLSID clsid, REFIID iid);
HRESULT MakeError(HRESULT hr, UINT messageId, REFCLSID clsid, REFIID iid);
HRESULT MakeWinError(LONG code, const OLECHAR* text, REFCLSID clsid, REFIID iid);
// "Operation System Error[ERR_SEP]" + text + the system's message for the
// code (the thread's last error when code is 0); no source.
HRESULT MakeFormatError(const OLECHAR* text, LONG code);
HRESULT MakeFormatError(UINT messageId, LONG code);
// As MakeFormatError with the second text following the first.
HRESULT MakeFormatError2(const OLECHAR* text, const OLECHAR* second, LONG code);
// The format filled with arg1, and with arg2 unless it is null; no source.
HRESULT MakeFormatQvError(LONG code, const OLECHAR* format, const OLECHAR* arg1, const OLECHAR* arg2);
HRESULT MakeFormatQvError(LONG code, UINT formatId, const OLECHAR* arg1, const OLECHAR* arg2);
// The format filled with the decimal text of n.
HRESULT MakeFormatQvError(LONG code, UINT formatId, int n);

}  // namespace Global

namespace qv::core {

// The HRESULT of a product code, and of a system error number.
constexpr HRESULT ProductHResult(LONG code) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, static_cast<unsigned>(code)); }
constexpr HRESULT Win32HResult(LONG code) { return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(code)); }

// The message of a product code: the text the code table assigns, else
// "Unexpected Error : error code has no string attached".
std::u16string_view ErrorCodeMessage(LONG code);

// The raise itself: splits the message, sets the error information with
// the source, writes the error record; returns hr (DISP_E_EXCEPTION for 0).
HRESULT RaiseComError(std::u16string_view message, std::u16string_view source, HRESULT hr);
HRESULT RaiseWithProgId(REFCLSID clsid, std::u16string_view message, HRESULT hr);
HRESULT RaiseForMethod(std::u16string_view className, std::u16string_view methodName, std::u16string_view message,
                       HRESULT hr);
// A failure that an inner call raised, raised again as the member's own:
// same HRESULT, description and details, under the source
// "className::methodName". A failure that left no error information on
// the thread, and a success, are returned as they are.
HRESULT RaiseAgainForMethod(HRESULT hr, std::u16string_view className, std::u16string_view methodName);

}  // namespace qv::core

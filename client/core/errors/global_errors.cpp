/*
 * Builds COM errors from codes, texts and string resources. The Global functions differ in where
 * they get the message, source and HRESULT, but they all end in RaiseComError, which splits the
 * message, sets the thread's error information, logs a record and returns the HRESULT. Details
 * travel inside the message behind kErrSep, so a function that has both parts joins them first.
 * RaiseAgainForMethod rebuilds that joined form from the error information an inner call left on
 * the thread.
 */
#include "client/core/errors/global_errors.h"

#include <cstdint>
#include <string>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/message_format.h"
#include "client/core/errors/progid_lookup.h"
#include "client/core/errors/qv_error_info.h"
#include "client/core/text/string_table.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"
#include "platform/automation/bstr.h"

namespace qv::core {
namespace {

struct CodeMessage {
  LONG code;
  UINT messageId;
};

// ErrorCodeMessage takes the first match, so a second entry for the same code would have no
// effect. Codes that are not listed get the kNoStringAttached text.
constexpr CodeMessage kCodeMessages[] = {
    {QvOLE_OBJNOTINITIALIZED, 139},      {QvOLE_DBNOTCONNECTED, 134},
    {QvOLE_NONODE, 144},                 {PARAM_E_NOT_FOUND, 136},
    {PARAM_E_INVALID, 137},              {FIELD_E_NO_EDIT, 142},
    {COND_E_INVALIDTYPE, 138},           {SERVER_NOT_CONNECTED, 143},
    {GRAPH_DATA_EMPTY, 141},             {QvOLE_UNEXPECTED, 140},
    {QvOLE_INVALID_OBJECT, 146},         {QvOLE_OBJECT_NOT_INITIALIZED, 145},
    {QvOLE_FIELD_ONLY_FOR_VIRTUAL, 135},
};

constexpr UINT kNoStringAttached = 215;

// Lets callers pass null, from which a string_view must not be built.
std::u16string_view Text(const OLECHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Takes a system error number or a finished HRESULT: 5 is looked up as 0x80070005, while a
// negative code is looked up unchanged.
std::u16string SystemMessage(LONG code) {
  std::u16string text = qv::HResultMessage(Win32HResult(code));
  // The platform's texts may end in a line break, which would only split
  // the log line.
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

HRESULT RaiseSystemError(std::u16string_view text, LONG code) {
  // Read before the message is put together, since later calls may overwrite the thread's last
  // error. If that is 0 as well, the HRESULT stays 0 and RaiseComError returns DISP_E_EXCEPTION.
  if (code == 0) code = static_cast<LONG>(GetLastError());
  std::u16string message = u"Operation System Error";
  message += kErrSep;
  message += text;
  message += SystemMessage(code);
  return RaiseComError(message, {}, Win32HResult(code));
}

}  // namespace

std::u16string_view ErrorCodeMessage(LONG code) {
  for (const CodeMessage& entry : kCodeMessages) {
    if (entry.code == code) return LoadStringResource(entry.messageId);
  }
  return LoadStringResource(kNoStringAttached);
}

HRESULT RaiseComError(std::u16string_view message, std::u16string_view source, HRESULT hr) {
  std::u16string description(message);
  std::u16string details;
  // Without a marker the whole message is the description and the details stay empty.
  // "A[ERR_SEP]B[ERR_SEP]C" gives the description "A" and the details "B[ERR_SEP]C".
  const std::size_t marker = message.find(kErrSep);
  if (marker != std::u16string_view::npos) {
    description = message.substr(0, marker);
    details = message.substr(marker + kErrSep.size());
  }

  CQvErrorInfo* info = new CQvErrorInfo(description, details, std::u16string(source));
  SetErrorInfo(0, info);
  // SetErrorInfo holds its own reference, so this one must be given up here or the object would
  // leak.
  info->Release();

  {
    // The record is given a pointer into this string, so the string is declared first and outlives
    // it.
    const std::string name = qv::text::Utf16ToUtf8(source);
    CLogRecord record(name.c_str(), true, true, false, nullptr, g_pLogMQ);
    // Only one of the two texts is logged: the details when there are any, otherwise the
    // description.
    const std::u16string& logged = details.empty() ? description : details;
    record.AddError(hr, logged.c_str());
  }
  // A returned 0 would read as S_OK to the caller, although error information has just been set.
  return hr == 0 ? DISP_E_EXCEPTION : hr;
}

HRESULT RaiseWithProgId(REFCLSID clsid, std::u16string_view message, HRESULT hr) {
  return RaiseComError(message, ProgIdOf(clsid), hr);
}

HRESULT RaiseForMethod(std::u16string_view className, std::u16string_view methodName, std::u16string_view message,
                       HRESULT hr) {
  std::u16string source(className);
  source += u"::";
  source += methodName;
  return RaiseComError(message, source, hr);
}

// Only the source changes on the way out. As the error passes through RaiseComError again, each
// level that calls this adds another log record.
HRESULT RaiseAgainForMethod(HRESULT hr, std::u16string_view className, std::u16string_view methodName) {
  if (SUCCEEDED(hr)) return hr;
  IErrorInfo* info = nullptr;
  // GetErrorInfo clears the thread's error information as it hands it over, so from here on the
  // error must be raised anew or the caller would find none.
  if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
  BSTR text = nullptr;
  info->GetDescription(&text);
  // Copied before the BSTR is freed, because the view only points into it.
  std::u16string message(qv::BstrView(text));
  SysFreeString(text);
  IQvErrorInfo* own = nullptr;
  // An error object that does not offer IQvErrorInfo passes on its description alone.
  if (SUCCEEDED(info->QueryInterface(IQvErrorInfo::kIid, reinterpret_cast<void**>(&own))) && own) {
    BSTR details = nullptr;
    if (SUCCEEDED(own->get_Details(&details)) && details) {
      message += kErrSep;
      message += qv::BstrView(details);
    }
    // SysFreeString accepts null, so this also covers an error without details.
    SysFreeString(details);
    own->Release();
  }
  info->Release();
  return RaiseForMethod(className, methodName, message, hr);
}

}  // namespace qv::core

namespace Global {

using qv::core::ErrorCodeMessage;
using qv::core::LoadStringResource;
using qv::core::RaiseWithProgId;
using qv::core::Text;
using qv::core::Win32HResult;

namespace {

// Only a product code's low word reaches the HRESULT, so that a system code
// such as E_INVALIDARG raised as a product error stays in the product range
// (0x80040057).
HRESULT ProductHResult(LONG code) { return qv::core::ProductHResult(code & 0xFFFF); }

}  // namespace

// The interface id is accepted but unused, here and in the functions below; clsid alone decides
// the source.
HRESULT MakeQvError(LONG code, const OLECHAR* text, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, Text(text), ProductHResult(code));
}

HRESULT MakeQvError(LONG code, UINT messageId, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, LoadStringResource(messageId), ProductHResult(code));
}

HRESULT MakeQvError(LONG code, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, ErrorCodeMessage(code), ProductHResult(code));
}

// The HRESULT goes through without the product mask, so a system failure keeps its own facility
// and code.
HRESULT MakeQvError(const qv::ComError& error, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, error.Description(), error.Error());
}

HRESULT MakeQvError2(LONG code, const OLECHAR* text, REFCLSID clsid, REFIID) {
  // The text is kept as the details so that the caller's context is not
  // lost behind the code's generic message.
  std::u16string message(ErrorCodeMessage(code));
  // A null or empty text adds no marker, which leaves the error with a description and no details.
  if (text != nullptr && *text != u'\0') {
    message += kErrSep;
    message += text;
  }
  return RaiseWithProgId(clsid, message, ProductHResult(code));
}

HRESULT MakeQvError4NoncreatableCoclass(LONG code, const OLECHAR* className, const OLECHAR* methodName,
                                        const OLECHAR* text) {
  // Only null selects the code's message; an empty text is used as it stands and gives an empty
  // description.
  const std::u16string_view message = text ? std::u16string_view(text) : ErrorCodeMessage(code);
  return qv::core::RaiseForMethod(Text(className), Text(methodName), message, ProductHResult(code));
}

HRESULT MakeError(HRESULT hr, const OLECHAR* text, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, Text(text), hr);
}

HRESULT MakeError(HRESULT hr, UINT messageId, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, LoadStringResource(messageId), hr);
}

// A code of 0 is not replaced by the thread's last error, as it is in MakeFormatError; it ends up
// as DISP_E_EXCEPTION.
HRESULT MakeWinError(LONG code, const OLECHAR* text, REFCLSID clsid, REFIID) {
  return RaiseWithProgId(clsid, Text(text), Win32HResult(code));
}

HRESULT MakeFormatError(const OLECHAR* text, LONG code) { return qv::core::RaiseSystemError(Text(text), code); }

HRESULT MakeFormatError(UINT messageId, LONG code) {
  return qv::core::RaiseSystemError(LoadStringResource(messageId), code);
}

HRESULT MakeFormatError2(const OLECHAR* text, const OLECHAR* second, LONG code) {
  // The second text follows the first, so that what the caller named
  // (typically a path after "... Reason : ") reaches the message.
  std::u16string combined(Text(text));
  combined += Text(second);
  return qv::core::RaiseSystemError(combined, code);
}

HRESULT MakeFormatQvError(LONG code, const OLECHAR* format, const OLECHAR* arg1, const OLECHAR* arg2) {
  // A null arg1 is passed as an empty text, while a null arg2 leaves the second argument out
  // altogether.
  const std::u16string message = arg2 ? qv::core::FormatMessageText(Text(format), {Text(arg1), Text(arg2)})
                                      : qv::core::FormatMessageText(Text(format), {Text(arg1)});
  return qv::core::RaiseComError(message, {}, ProductHResult(code));
}

HRESULT MakeFormatQvError(LONG code, UINT formatId, const OLECHAR* arg1, const OLECHAR* arg2) {
  // The format goes on as a bare pointer and is measured again up to its terminator, so string
  // table entries must be null-terminated.
  return MakeFormatQvError(code, LoadStringResource(formatId).data(), arg1, arg2);
}

HRESULT MakeFormatQvError(LONG code, UINT formatId, int n) {
  const std::string digits = std::to_string(n);
  // Digits and a minus sign are ASCII, so widening each char gives correct UTF-16.
  const std::u16string number(digits.begin(), digits.end());
  const std::u16string message = qv::core::FormatMessageText(LoadStringResource(formatId), {number});
  return qv::core::RaiseComError(message, {}, ProductHResult(code));
}

}  // namespace Global

/*
 * Builds the library's exceptions and turns one into a COM error result. The constructors here
 * record the thread's last system error; SetErrorInfo later settles the final HRESULT from it and
 * the code, formats source and message, and raises them under the class's ProgID. Adopt lets a
 * context object take over another exception's message while keeping its own source and class.
 */
#include "client/core/files/exception.h"

#include "client/core/errors/global_errors.h"
#include "client/core/errors/progid_lookup.h"
#include "client/core/text/message_format.h"
#include "platform/errors/com_error.h"
#include "platform/system/last_error.h"

std::u16string exception_t::GetText() const { return message_ ? *message_ : std::u16string(u"Unknown exception"); }

namespace NAuxiliary {
namespace {

std::string CutSource(std::string_view source) {
  return std::string(source.substr(0, std::min(source.size(), CServerException::kMaxSource)));
}

// The system's text for a code, or none: the platform answers codes it
// does not know with a made-up text, which is no description.
std::optional<std::u16string> SystemText(HRESULT code) {
  std::u16string text = qv::HResultMessage(code);
  if (text.rfind(u"Unknown error 0x", 0) == 0) return std::nullopt;
  // Trailing dots, spaces and line ends go, so "Access is denied." followed by a line end becomes
  // "Access is denied".
  while (!text.empty() && (text.back() == u' ' || text.back() == u'.' || text.back() == u'\n' ||
                           text.back() == u'\r')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

CServerException::CServerException(std::u16string_view message) : exception_t(message), systemError_(GetLastError()) {}

// The last error is read in the initializer list, before the formatting in the body has a chance
// to change it.
CServerException::CServerException(REFCLSID clsid, REFIID iid, std::string_view source, HRESULT code,
                                   std::u16string_view format, std::initializer_list<std::u16string_view> args)
    : clsid_(clsid), iid_(iid), source_(CutSource(source)), systemError_(GetLastError()), code_(code) {
  SetMessage(qv::core::FormatMessageText(format, args));
}

void CServerException::Adopt(const exception_t& caught) {
  SetMessage(caught.GetText());
  // With zero here, SetErrorInfo falls back to the thread's current last error, and to E_FAIL when
  // that is zero too.
  systemError_ = 0;
  code_ = E_FAIL;
}

HRESULT CServerException::SetErrorInfo() {
  if (code_ == E_FAIL || code_ > 0) {
    if (systemError_ == 0) systemError_ = GetLastError();
    // The code itself is the last resort: without a system error, 161 goes through Win32HResult,
    // while E_FAIL is already negative and stays E_FAIL. A system error, when there is one, wins
    // over a positive code.
    if (systemError_ == 0) systemError_ = static_cast<DWORD>(code_);
    const auto system = static_cast<HRESULT>(systemError_);
    code_ = system < 0 ? system : system > 0 ? qv::core::Win32HResult(system) : E_FAIL;
  }
  if (code_ >= 0) return code_;
  std::u16string description;
  if (!FormatDescription(description)) {
    code_ = E_UNEXPECTED;
    return E_OUTOFMEMORY;
  }
  std::u16string source = qv::core::ProgIdOf(clsid_);
  // The raised information names its source by the class; the interface
  // stays with the exception (Iid) for callers that report it themselves.
  return qv::core::RaiseComError(description, source, code_);
}

bool CServerException::FormatDescription(std::u16string& description) const {
  std::u16string message = Message() ? *Message() : std::u16string();
  if (message.empty()) message = SystemText(code_).value_or(u"Unknown exception");
  // Each byte is widened to one UTF-16 unit, which is right only for ASCII sources.
  description.assign(source_.begin(), source_.end());
  description += u':';
  description += message;
  return true;
}

void ThrowServerException(std::string_view source, HRESULT code, std::u16string_view format,
                          std::initializer_list<std::u16string_view> args) {
  throw CServerException(GUID_NULL, GUID_NULL, source, code, format, args);
}

std::u16string DecimalText(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace NAuxiliary

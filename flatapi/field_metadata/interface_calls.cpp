/*
 * Turns failed HRESULTs into exceptions and owns the strings that cross the interface boundary,
 * converting between UTF-8 and UTF-16 on the way.
 */
#include "flatapi/field_metadata/interface_calls.h"

#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

namespace qv::flatapi::metadata {

void Check(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  std::u16string text;
  CComPtr<IErrorInfo> info;
  // GetErrorInfo also clears the thread's error object, so the description can be fetched only
  // once per failure.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description))) text = std::u16string(qv::BstrView(description));
    SysFreeString(description);
  }
  if (text.empty()) text = qv::HResultMessage(hr);
  throw AutomationError(hr, qv::text::Utf16ToUtf8(text));
}

BstrArg::BstrArg(std::string_view utf8) : bstr_(qv::AllocBstr(qv::text::Utf8ToUtf16(utf8))) {}

BstrArg::~BstrArg() { SysFreeString(bstr_); }

BstrOut::~BstrOut() { SysFreeString(bstr_); }

BSTR* BstrOut::operator&() {
  // Frees the earlier string first, so one BstrOut can serve several calls without leaking.
  SysFreeString(bstr_);
  bstr_ = nullptr;
  return &bstr_;
}

std::string BstrOut::Text() const { return qv::text::Utf16ToUtf8(qv::BstrView(bstr_)); }

}  // namespace qv::flatapi::metadata

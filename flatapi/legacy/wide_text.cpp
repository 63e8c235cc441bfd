/*
 * Converts between the flat API's UTF-8 and the server's automation strings, and finds the text
 * for a failed call. Each wrapper owns one string for as long as it lives; the one for secrets
 * overwrites its memory before giving it back.
 */
#include "flatapi/legacy/wide_text.h"

#include "flatapi/state/clear_text.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

namespace qv::flatapi {

std::string FailureText(HRESULT hr) {
  CComPtr<IErrorInfo> info;
  // GetErrorInfo removes the error object from the thread, so call this once per failure: a second
  // call would find only the system's text.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text = qv::text::Utf16ToUtf8(qv::BstrView(description));
    SysFreeString(description);
    if (!text.empty()) return text;
  }
  return qv::text::Utf16ToUtf8(qv::HResultMessage(hr));
}

Wide::Wide(std::string_view utf8) : bstr_(qv::AllocBstr(qv::text::Utf8ToUtf16(utf8))) {}

WideSecret::WideSecret(std::string_view utf8) {
  std::u16string wide = qv::text::Utf8ToUtf16(utf8);
  bstr_ = qv::AllocBstr(wide);
  // The conversion buffer is a second copy of the secret and would otherwise stay in freed memory.
  WipeText(wide);
}

WideSecret::~WideSecret() {
  // The length is stored with the string, so the overwrite has to come before the free.
  if (bstr_) WipeMemory(bstr_, SysStringByteLen(bstr_));
  SysFreeString(bstr_);
}

OutText::OutText(std::string_view initial) : bstr_(qv::AllocBstr(qv::text::Utf8ToUtf16(initial))) {}

std::string OutText::Utf8() const { return qv::text::Utf16ToUtf8(qv::BstrView(bstr_)); }

std::string OutText::Utf8Prefix(std::size_t units) const {
  std::u16string_view text = qv::BstrView(bstr_);
  if (units < text.size()) {
    text = text.substr(0, units);
    // A high surrogate at the end has lost its partner: "A" followed by one emoji is three units,
    // and a cut at 2 yields just "A".
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.remove_suffix(1);
  }
  return qv::text::Utf16ToUtf8(text);
}

}  // namespace qv::flatapi

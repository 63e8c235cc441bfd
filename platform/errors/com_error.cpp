/*
 * Carries an HRESULT and an optional IErrorInfo as an exception. Each ComError holds its own
 * reference on the error object, and its UTF-8 text is built once, from the description or, if
 * that is empty, the HRESULT's message.
 */
#include "platform/errors/com_error.h"

#include "platform/text/utf.h"

namespace qv {

namespace {

// Gives empty text when there is no object or the getter fails; the BSTR is freed here after
// copying.
std::u16string ReadText(IErrorInfo* info, HRESULT (IErrorInfo::*getter)(BSTR*)) {
  if (!info) return {};
  BSTR text = nullptr;
  if (FAILED((info->*getter)(&text))) return {};
  std::u16string result(BstrView(text));
  SysFreeString(text);
  return result;
}

}  // namespace

ComError::ComError(HRESULT hr, IErrorInfo* info) : hr_(hr), info_(info) {
  if (info_) info_->AddRef();
  std::u16string text = Description();
  if (text.empty()) text = ErrorMessage();
  what_ = text::Utf16ToUtf8(text);
}

ComError::ComError(const ComError& other)
    : std::exception(other), hr_(other.hr_), info_(other.info_), what_(other.what_) {
  if (info_) info_->AddRef();
}

ComError& ComError::operator=(const ComError& other) {
  if (this != &other) {
    // Taken before the release below, since both errors may share one object.
    if (other.info_) other.info_->AddRef();
    if (info_) info_->Release();
    hr_ = other.hr_;
    info_ = other.info_;
    what_ = other.what_;
  }
  return *this;
}

ComError::~ComError() {
  if (info_) info_->Release();
}

// The caller gets a reference of its own and must release it.
IErrorInfo* ComError::ErrorInfo() const noexcept {
  if (info_) info_->AddRef();
  return info_;
}

std::u16string ComError::Description() const { return ReadText(info_, &IErrorInfo::GetDescription); }

std::u16string ComError::Source() const { return ReadText(info_, &IErrorInfo::GetSource); }

std::u16string ComError::ErrorMessage() const { return HResultMessage(hr_); }

void ThrowComError(HRESULT hr, IErrorInfo* info) { throw ComError(hr, info); }

void ThrowIfFailed(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  IErrorInfo* info = nullptr;
  GetErrorInfo(0, &info);
  ComError error(hr, info);
  // The error has taken its own reference, so this one is dropped before the throw.
  if (info) info->Release();
  throw error;
}

}  // namespace qv

/*
 * Maps an exception to the HRESULT a member returns and publishes its message as the thread's
 * error information. The code is worked out separately from the error object, so the caller gets
 * the same HRESULT even when no error object can be created.
 */
#include "transport/errors/exception_hresult.h"

#include <string>

#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "transport/errors/ole_error.h"

namespace qv::transport {

HRESULT HResultOfException(const std::exception& failure) {
  if (const auto* ole = dynamic_cast<const EOleSysError*>(&failure)) {
    // A positive code such as 1001 would look like success to a COM caller, so it is replaced by a
    // failure code.
    return ole->ErrorCode() < 0 ? ole->ErrorCode() : E_UNEXPECTED;
  }
  // A platform call that failed: it carries a failure HRESULT of its own.
  if (const auto* com = dynamic_cast<const ComError*>(&failure)) {
    return com->Error() < 0 ? com->Error() : E_UNEXPECTED;
  }
  return E_UNEXPECTED;
}

HRESULT HandleMemberException(const std::exception& failure, REFIID errorInterface, std::u16string_view source) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    // The COM setters take non-const strings, hence the local copies.
    std::u16string description = text::Utf8ToUtf16(failure.what());
    std::u16string sourceText(source);
    create->SetDescription(description.data());
    create->SetGUID(errorInterface);
    create->SetSource(sourceText.data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      SetErrorInfo(0, info);
      // SetErrorInfo holds its own reference; this one and the one on create are given back here.
      info->Release();
    }
    create->Release();
  }
  return HResultOfException(failure);
}

}  // namespace qv::transport

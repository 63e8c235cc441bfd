#pragma once
#include <string>

#include "platform/errors/errorinfo.h"

namespace qv::testing {

// The count an object holds right now (AddRef and Release return it).
inline ULONG ReferenceCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A new error object with the given texts, as IErrorInfo (one reference).
inline IErrorInfo* MakeErrorInfo(const char16_t* description, const char16_t* source = u"") {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return nullptr;
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(source));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  return info;
}

inline std::u16string TakeText(BSTR b) {
  std::u16string text(BstrView(b));
  SysFreeString(b);
  return text;
}

}  // namespace qv::testing

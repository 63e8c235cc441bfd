#pragma once
// Members called by name, one after the other, as a script calls them, for
// the owner roads that walk several steps from the connection.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"

namespace qv::construction_test {

// The failure's code and the text its error information gives.
inline std::string Failed(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(code) + " \"" + text::Utf16ToUtf8(qv::testing::Took(hr).description) + "\"";
}

// The first step that fails is named in `why`; every later step on its
// missing object gives null and leaves `why` as it is, so a road reads as a
// chain.
class Chain {
 public:
  // The object a step is taken on, held or not.
  struct On {
    On(IDispatch* object) : object(object) {}
    On(const CComPtr<IDispatch>& held) : object(held.get()) {}
    IDispatch* object;
  };

  explicit Chain(std::string& why) : why_(why) {}

  // The object the member answers; null when it fails or answers none.
  CComPtr<IDispatch> Get(On object, const char16_t* member, std::vector<VARIANT> args = {},
                         WORD flags = DISPATCH_PROPERTYGET) {
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Call(object, member, flags, std::move(args), &result);
    CComPtr<IDispatch> answered;
    if (SUCCEEDED(hr) && result.vt == VT_DISPATCH && result.pdispVal) {
      answered.Attach(result.pdispVal);
    } else {
      VariantClear(&result);
      if (SUCCEEDED(hr)) Stop(member, "answered no object");
    }
    return answered;
  }
  CComPtr<IDispatch> Method(On object, const char16_t* member, std::vector<VARIANT> args = {}) {
    return Get(object, member, std::move(args), DISPATCH_METHOD);
  }
  bool Put(On object, const char16_t* member, VARIANT value) {
    return SUCCEEDED(Call(object, member, DISPATCH_PROPERTYPUT, {value}, nullptr));
  }
  bool Run(On object, const char16_t* member) {
    return SUCCEEDED(Call(object, member, DISPATCH_METHOD, {}, nullptr));
  }
  // A step taken on an early-bound face.
  bool Check(HRESULT hr, const char* member) {
    if (SUCCEEDED(hr)) return true;
    Stop(member, Failed(hr).c_str());
    return false;
  }

 private:
  HRESULT Call(On on, const char16_t* member, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
    IDispatch* object = on.object;
    HRESULT hr = E_POINTER;
    if (object) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
      DISPID id = DISPID_UNKNOWN;
      hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
      if (SUCCEEDED(hr)) {
        // Invoke takes its arguments last to first.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        if (flags == DISPATCH_PROPERTYPUT) {
          params.rgdispidNamedArgs = &named;
          params.cNamedArgs = 1;
        }
        hr = object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
      }
      if (FAILED(hr)) Stop(member, Failed(hr).c_str());
    }
    for (VARIANT& arg : args) VariantClear(&arg);
    return hr;
  }
  void Stop(const char16_t* member, const char* what) { Stop(text::Utf16ToUtf8(member).c_str(), what); }
  void Stop(const char* member, const char* what) {
    if (why_.empty()) why_ = std::string(member) + " " + what;
  }

  std::string& why_;
};

}  // namespace qv::construction_test

#pragma once
// The field metadata calls the object model through its interfaces, not by
// member name: these helpers carry texts across as automation strings and
// turn a failed call into the same AutomationError a late-bound call
// raises, with the object's own description.
#include <string>
#include <string_view>

#include "flatapi/late_binding/automation_error.h"
#include "platform/automation/bstr.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi::metadata {

// Raises AutomationError for a failed HRESULT: the description of the
// thread's error information when the callee left one, else the system's
// text of the code.
void Check(HRESULT hr);

// An automation string argument made from UTF-8, freed when it goes.
class BstrArg {
 public:
  explicit BstrArg(std::string_view utf8);
  ~BstrArg();
  BstrArg(const BstrArg&) = delete;
  BstrArg& operator=(const BstrArg&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// An automation string out-argument read back as UTF-8.
class BstrOut {
 public:
  BstrOut() = default;
  ~BstrOut();
  BstrOut(const BstrOut&) = delete;
  BstrOut& operator=(const BstrOut&) = delete;
  BSTR* operator&();
  std::string Text() const;

 private:
  BSTR bstr_ = nullptr;
};

// The object's face `I`, or null when it has none (or there is no object).
template <class I>
CComPtr<I> FaceOf(IUnknown* object) {
  CComPtr<I> face;
  if (object) object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face));
  return face;
}

// The face `I`, raising E_NOINTERFACE when the object lacks it.
template <class I>
CComPtr<I> RequiredFaceOf(IUnknown* object) {
  if (!object) Check(E_POINTER);
  CComPtr<I> face;
  Check(object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face)));
  return face;
}

inline bool IsTrue(VARIANT_BOOL flag) { return flag != VARIANT_FALSE; }

}  // namespace qv::flatapi::metadata

#pragma once
// What the objects of these sections share: the customization's object
// lock around their members, the product errors of their members, and
// new value lists.
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/com/com_ptr.h"

namespace qv::customization::types {

// The customization's object lock for a scope, when the customization
// still lives; an object that outlived it has nobody left to race with.
class OwnerLock {
 public:
  explicit OwnerLock(std::shared_ptr<CCustomization> owner);
  explicit OwnerLock(const std::weak_ptr<CCustomization>& owner) : OwnerLock(owner.lock()) {}
  ~OwnerLock();
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;
  // Lets the lock go before the scope ends (a server call follows).
  void Release();
  const std::shared_ptr<CCustomization>& Owner() const { return owner_; }

 private:
  std::shared_ptr<CCustomization> owner_;
  bool held_ = false;
};

// A product error of a code and a message of the string table.
HRESULT Fail(LONG code, UINT message);
// What a caught exception becomes at a member's boundary: a COM error
// keeps its code and text, anything else is 5000.
HRESULT FailCaught();

// A new list of the objects, in order.
HRESULT MakeObjectList(const std::vector<CComPtr<IDispatch>>& objects, IList** list);
// A new list of texts, in order.
HRESULT MakeTextList(const std::vector<CBstr>& texts, IList** list);
// The texts of a list's items, in order.
HRESULT ReadTextList(IList* list, std::vector<CBstr>& texts);

// A flag of a record: true when the text begins with Y or y.
bool IsYes(const CBstr& text);
std::u16string Decimal(long long value);
// A decimal number; 0 for a text that is none.
LONG ParseLong(const CBstr& text);

// Writes a text out-parameter.
HRESULT CopyText(const CBstr& text, BSTR* out);

}  // namespace qv::customization::types

#include "platform/com/object.h"

namespace qv::customization::types {

// An object of one of these classes, kept by a reference to its IUnknown
// (the classes have several faces, so no one face stands for them).
template <class T>
class Ref {
 public:
  Ref() = default;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // A new reference to a face of the object.
  template <class Face>
  HRESULT Query(Face** face) const {
    if (!face) return E_POINTER;
    *face = nullptr;
    if (!p_) return E_POINTER;
    return keep_->QueryInterface(Face::kIid, reinterpret_cast<void**>(face));
  }
  CComPtr<IDispatch> Dispatch() const {
    CComPtr<IDispatch> object;
    if (p_) keep_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    return object;
  }
  void Reset() {
    p_ = nullptr;
    keep_.Release();
  }

  template <class U>
  friend HRESULT MakeRef(Ref<U>& ref);

 private:
  T* p_ = nullptr;
  CComPtr<IUnknown> keep_;
};

template <class T>
HRESULT MakeRef(Ref<T>& ref) {
  ref.Reset();
  CComObject<T>* made = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> keep;
  if (FAILED(hr = made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&keep)))) return hr;
  ref.p_ = made;
  ref.keep_ = std::move(keep);
  return S_OK;
}

}  // namespace qv::customization::types

namespace qv::customization::types {

// A section object that is a COM object, as a section maker hands it to
// the customization: the shared pointer's deleter lets its reference go.
template <class T>
std::shared_ptr<CCustomizationSection> MakeSectionObject() {
  Ref<T> made;
  if (FAILED(MakeRef(made))) return nullptr;
  T* object = made.get();
  return std::shared_ptr<CCustomizationSection>(object, [made](CCustomizationSection*) mutable { made.Reset(); });
}

}  // namespace qv::customization::types

namespace qv::customization::types {

// Runs a member's body; an exception becomes the member's error.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return FailCaught();
  }
}

}  // namespace qv::customization::types

#pragma once
// The small steps the named collections' members share: the boundary that
// turns what is raised into an HRESULT, handing out an item, reading a
// number of a row, and making a collection as the customization holds its
// sections.
#include <exception>
#include <memory>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/customization_section.h"
#include "platform/com/object.h"

namespace qv::customization {

// A COM error keeps its code and text; anything else becomes 5000.
template <class F>
HRESULT NamedGuarded(F&& body) {
  try {
    return body();
  } catch (...) {
    return CaughtError(IID_NULL, IID_NULL);
  }
}

// A new reference to the item, or the refusal when there is none.
template <class F>
HRESULT ObjectOut(IDispatch* object, IDispatch** out, F&& missing) {
  *out = nullptr;
  if (!object) return missing();
  object->AddRef();
  *out = object;
  return S_OK;
}

// Whether a section text holds a record at all.
inline bool HoldsRecord(const CBstr& text) {
  CFrec record;
  return !text.IsEmpty() && record.TrySetText(text) && record.ReadRecord() == 1;
}

// A decimal text as a number; empty or not a number gives 0.
inline LONG NumberOf(const CBstr& text) {
  CFrec record;
  record.Add(u"N", text);
  return record.GetLong(u"N");
}

// A collection as the customization holds its sections: the shared
// pointer keeps one reference.
template <class T>
std::shared_ptr<CCustomizationSection> MakeNamedSection() {
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
  made->AddRef();
  return std::shared_ptr<CCustomizationSection>(static_cast<CCustomizationSection*>(made),
                                                [made](CCustomizationSection*) { made->Release(); });
}

}  // namespace qv::customization

#pragma once
// The makers of the section objects, by section name ("Lists", "Fields",
// ... and "Workflow", and "Tables" for the permissions object that holds
// "Tables" and "TransitionsRules"). Each section's subsystem registers its
// maker from a load-time constructor; test programs register what they
// need. A section without a maker has no object: its getter reports it
// as not initialized, and the customization keeps only its digest, so the
// cache and the server's digest check work for it all the same.
//
// A section that is a COM object hands the customization a shared pointer
// whose deleter releases its reference.
#include <functional>
#include <memory>
#include <string_view>

#include "platform/automation/hresult.h"
#include "platform/com/object.h"

namespace qv::customization {

class CCustomizationSection;

using SectionMaker = std::function<std::shared_ptr<CCustomizationSection>()>;

// Replaces the maker of a name; an empty maker removes it.
void RegisterSectionMaker(std::u16string_view name, SectionMaker maker);
// Empty when none is registered.
SectionMaker FindSectionMaker(std::u16string_view name);

// A new section object of a COM class, held as the customization holds
// its sections: the deleter gives back the reference it was made with.
template <class Object>
HRESULT MakeComSection(std::shared_ptr<CCustomizationSection>& section) {
  CComObject<Object>* made = nullptr;
  const HRESULT hr = CComObject<Object>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  section = std::shared_ptr<CCustomizationSection>(made, [made](CCustomizationSection*) { made->Release(); });
  return S_OK;
}

}  // namespace qv::customization

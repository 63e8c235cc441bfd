/*
 * Wraps a collection of field metadata as one section of the customization and passes loading,
 * clearing, change checks and commit text on to it. Sections are to be made with Make, which
 * creates the collection, so the other methods use it without a null check. The service slot is
 * separate: BindService fills it, and BoundService reads it behind an atomic flag.
 */
#include "client/entities/customization/fields/fields_section.h"

#include "client/entities/customization/fields/field_context_link.h"
#include "client/entities/customization/section_registry.h"
#include "platform/errors/com_error.h"

namespace qv::customization {

CFieldsSection::CFieldsSection() : CCustomizationSection(*FindSection(u"Fields")) {}

std::shared_ptr<CFieldsSection> CFieldsSection::Make(std::shared_ptr<IFieldContext> context) {
  auto made = std::make_shared<CFieldsSection>();
  // The link takes the section itself, so the section must exist before its context and its
  // collection.
  if (!context) context = std::make_shared<LinkFieldContext>(made);
  // Whatever the failure was, the caller sees an E_OUTOFMEMORY exception.
  if (FAILED(CCustomizationFields::Create(context, made->collection_))) throw qv::ComError(E_OUTOFMEMORY);
  return made;
}

std::shared_ptr<CFieldsSection> CFieldsSection::Make() { return Make(nullptr); }

HRESULT CFieldsSection::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  return collection_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CFieldsSection::GetChanges(CBstr& changes) { return collection_->BuildCommitText(changes); }

HRESULT CFieldsSection::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  bool updated = false;
  const HRESULT hr = collection_->IsAnyFieldUpdated(updated);
  *changed = updated ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CFieldsSection::ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows) {
  return collection_->ReadSystemFieldRows(rows);
}

void CFieldsSection::BindService(std::weak_ptr<ICustomizationService> service) {
  // The slot is filled before the flag is raised, so a thread that sees the flag finds the slot
  // bound.
  service_.Bind(std::move(service));
  serviceBound_.store(true);
}

HRESULT CFieldsSection::BoundService(std::shared_ptr<ICustomizationService>& service) const {
  service.reset();
  if (!serviceBound_.load()) return S_FALSE;
  return service_.Get(service);
}

void CFieldsSection::Clear() { collection_->Clear(); }

HRESULT CFieldsSection::LoadRows(SectionData& data) { return collection_->Load(Digest(), data); }

void InstallFieldsSection() {
  RegisterSectionMaker(u"Fields", []() -> std::shared_ptr<CCustomizationSection> { return CFieldsSection::Make(); });
}

}  // namespace qv::customization

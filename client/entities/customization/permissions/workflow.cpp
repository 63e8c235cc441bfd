/*
 * Keeps two workflow script flags and a lasting mark that one of them was raised, and writes the
 * flags as a change record. The section makes one automation object when it is constructed; face_
 * owns the reference, while object_ is a plain pointer to the same object for calls the interface
 * lacks. Clients raise flags through the face, the section reports them as changes, and
 * ResetScriptFlags lowers them but leaves the mark.
 */
#include "client/entities/customization/permissions/workflow.h"

#include "client/core/records/frec.h"

namespace qv::customization {
namespace {

const SectionInfo kWorkflowInfo{u"Workflow", u"Customization Workflow", HeaderConvention::kNamed};

// Only VARIANT_TRUE (-1) gives "Y"; a flag stored as 1 gives "N", in line with IsChanged.
std::u16string_view YesNo(VARIANT_BOOL flag) { return flag == VARIANT_TRUE ? u"Y" : u"N"; }

}  // namespace

HRESULT CCustomizationWorkflowObject::get_ProjectScriptsUpdated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = project_.load();
  return S_OK;
}

HRESULT CCustomizationWorkflowObject::put_ProjectScriptsUpdated(VARIANT_BOOL newVal) {
  project_.store(newVal);
  // The value is stored as given, so a 1 reads back as 1 but neither touches the workflow nor
  // counts as a change.
  if (newVal == VARIANT_TRUE) touched_.store(true);
  return S_OK;
}

HRESULT CCustomizationWorkflowObject::get_TemplateScriptsUpdated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = template_.load();
  return S_OK;
}

HRESULT CCustomizationWorkflowObject::put_TemplateScriptsUpdated(VARIANT_BOOL newVal) {
  template_.store(newVal);
  if (newVal == VARIANT_TRUE) touched_.store(true);
  return S_OK;
}

HRESULT CCustomizationWorkflowObject::get_IsTouched(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = touched_.load() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

bool CCustomizationWorkflowObject::IsChanged() const {
  return project_.load() == VARIANT_TRUE || template_.load() == VARIANT_TRUE;
}

CBstr CCustomizationWorkflowObject::ChangeText() const {
  // Each flag is read once, so the test and the record agree even if a client sets a flag in
  // between. With only the project flag raised, the record holds "Y" and "N".
  const VARIANT_BOOL project = project_.load();
  const VARIANT_BOOL templ = template_.load();
  if (project != VARIANT_TRUE && templ != VARIANT_TRUE) return CBstr();
  CFrec record;
  record.Add(u"WF_PROJECT_SCRIPTS_UPDATED", YesNo(project));
  record.Add(u"WF_TEMPLATE_SCRIPTS_UPDATED", YesNo(templ));
  record.EndRecord();
  return record.GetText();
}

CCustomizationWorkflow::CCustomizationWorkflow() : CCustomizationSection(kWorkflowInfo) {
  CComObject<CCustomizationWorkflowObject>* made = nullptr;
  if (SUCCEEDED(CComObject<CCustomizationWorkflowObject>::CreateInstance(&made)) &&
      SUCCEEDED(made->QueryInterface(IID_ICustomizationWorkflow, reinterpret_cast<void**>(&face_)))) {
    // Set only once face_ holds a reference, which keeps this pointer valid. If creation fails
    // both stay null, and the members below test for that.
    object_ = made;
  }
}

const SectionInfo& CCustomizationWorkflow::Info() { return kWorkflowInfo; }

HRESULT CCustomizationWorkflow::GetChanges(CBstr& changes) {
  changes = object_ ? object_->ChangeText() : CBstr();
  return S_OK;
}

HRESULT CCustomizationWorkflow::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = object_ && object_->IsChanged() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationWorkflow::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!face_) return E_OUTOFMEMORY;
  return face_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CCustomizationWorkflow::ResetScriptFlags() {
  if (!object_) return S_OK;
  object_->put_ProjectScriptsUpdated(VARIANT_FALSE);
  return object_->put_TemplateScriptsUpdated(VARIANT_FALSE);
}

bool CCustomizationWorkflow::IsTouched() const { return object_ && object_->IsTouched(); }

}  // namespace qv::customization

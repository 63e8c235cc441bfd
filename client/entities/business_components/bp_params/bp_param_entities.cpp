/*
 * Finds the objects that rows under a flow row point at, and keeps the fields that describe those
 * links in step when one is written. Lookups go through the owner or an id column, search the
 * item's own baseline or version when it is of one, and keep what they find. The cache lock is
 * released while a lookup runs, so two threads may both search, and the first result stored stays.
 * Writes pass through the put_Field overrides before the base class sees them. SetReference
 * changes two fields and holds AutoPost off between them so that they travel together.
 */
#include "client/entities/business_components/bp_params/bp_param_entities.h"

#include <mutex>

#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/entities/libraries/assets/eri_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"

namespace {

constexpr LONG kNoPermission = 6100;
// Serves two cases: an output asked to refer to something, and a stored reference id that leads to
// no flow parameter.
constexpr LONG kReferenceRefused = 5100;

// Reads the object's id as a VARIANT and converts it to a LONG. An id that does not convert gives
// E_UNEXPECTED, and the VARIANT is cleared on success and failure alike.
HRESULT IdOf(IDispatch* object, LONG& id) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = flows::IdOfObject(object, value);
  if (SUCCEEDED(hr) && !flows::ToLong(value, id)) hr = E_UNEXPECTED;
  VariantClear(&value);
  return hr;
}

}  // namespace

// ---- CFlowChildEntity ----------------------------------------------------------

CFlowChildEntity::CFlowChildEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link,
                                   const char16_t* ownerIdColumn, const char16_t* ownerTable)
    : CQvBaseDependentField(std::move(binding), true),
      link_(std::move(link)),
      ownerIdColumn_(ownerIdColumn),
      ownerTable_(ownerTable) {}

bool CFlowChildEntity::GetOwnerTypeValue(CBstr& table) {
  table = CBstr(ownerTable_);
  return true;
}

// Meant for children whose owner is a flow row: the owner must answer IBPComponent, or the
// QueryInterface failure is returned and nothing is cached.
HRESULT CFlowChildEntity::FlowRow(IDispatch* wrapper, IDispatch** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  {
    const std::lock_guard guard(cacheLock_);
    if (row_) return row_->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(row));
  }
  CComPtr<IDispatch> parent;
  HRESULT hr = OwnerInContext(wrapper, &parent);
  // A missing owner is no failure: the lookup's success code goes back with row still null, so
  // callers must test the pointer as well as the result.
  if (FAILED(hr) || !parent) return hr;
  CComPtr<IBPComponent> typed;
  if (FAILED(hr = parent->QueryInterface(IBPComponent::kIid, reinterpret_cast<void**>(&typed)))) return hr;
  {
    const std::lock_guard guard(cacheLock_);
    // Another thread may have stored a row while the lock was free. That one stays in the cache,
    // and this call still returns the one it found itself.
    if (!row_) row_ = typed;
  }
  *row = parent.Detach();
  return S_OK;
}

HRESULT CFlowChildEntity::OwnerInContext(IDispatch* wrapper, IDispatch** owner) {
  const CBstr own = GetKeyText();
  // An item outside a baseline or version takes the base class's parent lookup, the one path here
  // that uses the wrapper.
  if (!flows::IsContextKey(own)) return GetParentObject(owner, wrapper, link_);
  // An item of a baseline or a version has its owner there, not in the
  // project's current rows.
  LONG ownerId = 0;
  HRESULT hr = GetFieldLong(CBstr(ownerIdColumn_), &ownerId);
  if (FAILED(hr)) return hr;
  // No owner id: the owner slot is not touched here, so the caller must pass one that is already
  // null.
  if (ownerId < 1) return S_FALSE;
  CRemApiLinkXPtr link = link_;
  CComPtr<IDispatch> factory;
  if (FAILED(hr = link.GetFactoryByTableName(CBstr(ownerTable_), &factory))) return hr;
  return flows::ItemInContext(own, factory.get(), ownerId, CBstr(ownerTable_), owner);
}

HRESULT CFlowChildEntity::ItemOf(HRESULT (CRemApiLinkXPtr::*factoryGetter)(IDispatch**), LONG id,
                                 const char16_t* table, IDispatch** item) {
  // The getter is a non-const member function and link_ is const, so the call is made on a copy.
  CRemApiLinkXPtr link = link_;
  CComPtr<IDispatch> object;
  const HRESULT hr = (link.*factoryGetter)(&object);
  // A getter that succeeds without giving a factory is turned into E_UNEXPECTED, because the next
  // step needs the object.
  if (FAILED(hr) || !object) return FAILED(hr) ? hr : E_UNEXPECTED;
  // An item of a baseline or a version finds what it names there.
  return flows::ItemInContext(GetKeyText(), object.get(), id, CBstr(table), item);
}

// ---- CQvBaseBPIterationParam ------------------------------------------------------

HRESULT CQvBaseBPIterationParam::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                           PutOrigin origin) {
  // Changing a value changes the flow: the flow rows' grant is asked too.
  if (!MayModifyItemsOf(Link(), CBstr(u"BPTEST_TO_COMPONENTS"))) {
    return Fail(kNoPermission, u"You do not have the required permissions to execute this action.");
  }
  const VARIANT& given = flows::Deref(value);
  // Numbers, nulls and other values that are not text have no braces to cut and go on as given.
  // Text is cut whatever field it is put in, not just BPIP_VALUE.
  if (given.vt != VT_BSTR) return CFlowChildEntity::put_Field(name, value, wrapper, origin);
  VARIANT cut;
  VariantInit(&cut);
  CBstr(flows::CutBracedValue(CBstr(given).View())).CopyToVariant(&cut);
  const HRESULT hr = CFlowChildEntity::put_Field(name, cut, wrapper, origin);
  VariantClear(&cut);
  return hr;
}

HRESULT CQvBaseBPIterationParam::Parameter(IDispatch** param) {
  return CachedItemOf(parameter_, u"BPIP_BPP_ID", &CRemApiLinkXPtr::GetBPParamFactory, u"BP_PARAM", param);
}

// Remembers, before the post goes out, whether the value names a parameter by a temporary id. With
// BPIP_BPP_ID at -3 the flag is set and OnPostAnswer drops the field; with 12 the field is kept. A
// failed read counts as not new and does not stop the post.
HRESULT CQvBaseBPIterationParam::PreparePostUnlocked() {
  LONG parameterId = 0;
  // A new parameter's temporary id is negative; the server gives it its own.
  const bool wasNew = SUCCEEDED(GetFieldLong(CBstr(u"BPIP_BPP_ID"), &parameterId)) && parameterId < 0;
  // The field is read before this lock is taken; just the flag is written under it.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  parameterWasNew_ = wasNew;
  return S_OK;
}

HRESULT CQvBaseBPIterationParam::OnPostAnswer(const CBstr&) {
  // The temporary id is out of date once the server has numbered the parameter, so the held value
  // is dropped.
  if (parameterWasNew_) ForgetFieldValue(CBstr(u"BPIP_BPP_ID"));
  parameterWasNew_ = false;
  return S_OK;
}

// ---- CQvBaseBPParameter --------------------------------------------------------

HRESULT CQvBaseBPParameter::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                      PutOrigin origin) {
  if (name.EqualsNoCase(CBstr(u"BPP_REF_ID"))) {
    std::u16string type;
    // A value that gives no reference type is refused before either field is changed.
    if (!flows::ReferenceTypeFor(value, type)) return DISP_E_TYPEMISMATCH;
    VARIANT typeValue;
    VariantInit(&typeValue);
    CBstr(type).CopyToVariant(&typeValue);
    const HRESULT hr = CFlowChildEntity::put_Field(CBstr(u"BPP_TYPE"), typeValue, wrapper, origin);
    VariantClear(&typeValue);
    // If the type cannot be written the id is left alone, so a new id does not end up beside the
    // old type.
    if (FAILED(hr)) return hr;
  }
  return CFlowChildEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseBPParameter::Type(LONG& type) {
  type = 0;
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"BPP_TYPE"), text);
  if (FAILED(hr)) return hr;
  // Any other text counts as a constant: "ref_bpparam" gives 1, while "CONSTANT" gives 0.
  type = text.EqualsNoCase(CBstr(u"REF_BPPARAM")) ? 1 : 0;
  return S_OK;
}

HRESULT CQvBaseBPParameter::IsOutput(LONG& isOut) {
  isOut = 0;
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"BPP_IS_OUT"), text);
  if (FAILED(hr)) return hr;
  isOut = text.IsYes() ? 1 : 0;
  return S_OK;
}

HRESULT CQvBaseBPParameter::Reference(IDispatch** param) {
  if (!param) return E_POINTER;
  *param = nullptr;
  {
    // A kept reference answers without reading BPP_TYPE or BPP_REF_ID again. SetReference replaces
    // it, also with null, which sends the next call back to the fields.
    const std::lock_guard guard(CacheLock());
    if (reference_) return reference_->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(param));
  }
  LONG type = 0;
  HRESULT hr = Type(type);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  // Zero counts as no reference, and is what SetReference writes for a constant. A failed read of
  // the id ends in the same E_FAIL, while a failed read of the type has already returned its own
  // code.
  if (type != 1 || FAILED(GetFieldLong(CBstr(u"BPP_REF_ID"), &id)) || id <= 0) return E_FAIL;
  CComPtr<IDispatch> item;
  if (FAILED(hr = ItemOf(&CRemApiLinkXPtr::GetBPParamFactory, id, u"BP_PARAM", &item))) return hr;
  CComPtr<IBPParam> typed;
  if (!item || FAILED(item->QueryInterface(IBPParam::kIid, reinterpret_cast<void**>(&typed)))) {
    return Fail(kReferenceRefused, u"Can't Find Referenced Paramater.");
  }
  {
    const std::lock_guard guard(CacheLock());
    if (!reference_) reference_ = typed;
  }
  *param = item.Detach();
  return S_OK;
}

// The output check and the id read come first, so a refusal there leaves the fields, AutoPost and
// the kept reference as they were. For a flow parameter with id 42 it then writes "REF_BPPARAM"
// and 42; for null it writes "CONSTANT" and 0.
HRESULT CQvBaseBPParameter::SetReference(IDispatch* param, IDispatch* wrapper) {
  LONG isOut = 0;
  HRESULT hr = IsOutput(isOut);
  if (FAILED(hr)) return hr;
  if (isOut != 0) return Fail(kReferenceRefused, u"Can't create reference for out parameter.");
  CComPtr<IBPParam> reference;
  // The result is not tested on purpose of the rule above: an object without IBPParam leaves
  // reference null and is treated like null.
  if (param) param->QueryInterface(IBPParam::kIid, reinterpret_cast<void**>(&reference));
  LONG referenceId = 0;
  if (reference && FAILED(hr = IdOf(reference.get(), referenceId))) return hr;
  VARIANT_BOOL autoPost = VARIANT_FALSE;
  // AutoPost is off while the type is put, so that the type is not sent without its id.
  if (FAILED(hr = get_AutoPost(&autoPost)) || FAILED(hr = put_AutoPost(VARIANT_FALSE))) return hr;
  {
    const std::lock_guard guard(CacheLock());
    reference_ = reference;
  }
  VARIANT type;
  VariantInit(&type);
  CBstr(reference ? u"REF_BPPARAM" : u"CONSTANT").CopyToVariant(&type);
  hr = put_Field(CBstr(u"BPP_TYPE"), type, wrapper);
  VariantClear(&type);
  // Restored before the put's result is looked at, so a failed put still leaves AutoPost as the
  // caller had it. The put's failure is reported ahead of one from the restore.
  const HRESULT restored = put_AutoPost(autoPost);
  if (FAILED(hr)) return hr;
  if (FAILED(restored)) return restored;
  // With AutoPost back, this put sends both changes.
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = referenceId;
  // This goes through the class's own put_Field, which derives BPP_TYPE from the id once more
  // before writing the id.
  return put_Field(CBstr(u"BPP_REF_ID"), id, wrapper);
}

HRESULT CQvBaseBPParameter::ComponentParam(IDispatch** param) {
  return CachedItemOf(componentParam_, u"BPP_PARAM_ID", &CRemApiLinkXPtr::GetComponentParamFactory,
                      u"FRAMEWORK_PARAM", param);
}

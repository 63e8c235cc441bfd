/*
 * Keeps a component parameter's fields consistent between what callers see and what is stored, and
 * ties the parameter to its owning component. Reads and puts pass through a column redirection and
 * the table rules before the base class stores anything. Locks, posts and changes are reported to
 * the owner as events, while the component itself is fetched through the link's factory. The owner
 * id and the flow output flag are shared state under stateLock_, which is released before the
 * entity lock is taken.
 */
#include "client/entities/business_components/component_parameters/component_param_entity.h"

#include <mutex>
#include <optional>
#include <string>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/component_parameters/flow_checks.h"
#include "client/entities/business_components/component_parameters/owner_keyed_event.h"
#include "client/entities/business_components/component_parameters/param_rules.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"
#include "platform/system/critical_section.h"

namespace {

// Event numbers sent to the owner: the lock requests, the notice of a changed child, and which of
// its two parameter lists has gained or changed an entry.
constexpr LONG kLockRequest = 14;
constexpr LONG kUnlockRequest = 15;
constexpr LONG kChangedByChild = 22;
constexpr LONG kInputParams = 25;
constexpr LONG kOutputParams = 26;
constexpr LONG kParamRefused = 7006;
// A table parameter is stored under its bare name with type Table, but shown with this prefix and
// type String. The second text is how a table's value is recognised.
constexpr std::u16string_view kTablePrefix = u"SAPTable_";
constexpr std::u16string_view kTableData = u"<TableData";

const CBstr kValueColumn(u"FP_VALUE");
const CBstr kLongValueColumn(u"FP_FLCA_LONG_VALUE");
const CBstr kNameColumn(u"FP_NAME");
const CBstr kTypeColumn(u"FP_VALUE_TYPE");

// The comparison is case-sensitive. A text shorter than the prefix is simply unequal, since substr
// from 0 stops at the end.
bool BeginsWith(const CBstr& text, std::u16string_view prefix) { return text.View().substr(0, prefix.size()) == prefix; }

// The lock text a parameter asks its component with: the parameters'
// lock request, numbered 1.
CBstr LockText() { return CBstr(u"ADD_COMPPARAMS1"); }

// Callers may go on using FP_VALUE; every read and put here that goes through this function lands
// on the long value column instead.
CBstr StoredColumn(const CBstr& name) { return name.EqualsNoCase(kValueColumn) ? kLongValueColumn : name; }

}  // namespace

HRESULT CQvBaseComponentParam::FailServer(const qv::ComError& error) const {
  return Global::MakeQvError(error, EntityClasses::ComponentParam.clsid, IBaseField::kIid);
}

// Loads the owner and the flow flag for any parameter, and seeds columns for a new one only, so
// that values of an existing parameter are not overwritten. The two locks are taken one after the
// other, not nested.
HRESULT CQvBaseComponentParam::InitParam(LONG ownerComponentId, bool flowOutput, bool isNew) {
  {
    const std::lock_guard guard(stateLock_);
    ownerComponentId_ = ownerComponentId;
    flowOutput_ = flowOutput;
  }
  if (!isNew) return S_OK;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // A negative id means the owner is not known yet; the column then stays unset until a keyed
  // event brings the id.
  if (ownerComponentId >= 0) SetLoadedFieldValue(CBstr(u"FP_COMPONENT_ID"), CBstr(ownerComponentId));
  SetLoadedFieldValue(CBstr(u"FP_REF_COUNT"), CBstr(u"0"));
  SetLoadedFieldValue(CBstr(u"FP_IS_OUT"), CBstr(flowOutput ? u"Y" : u"N"));
  if (flowOutput) SetLoadedFieldValue(kTypeColumn, CBstr(u"String"));
  return S_OK;
}

// Answers the remembered id, or reads the column once and remembers it. A failed read gives -1 and
// is not remembered, so the next call tries again.
LONG CQvBaseComponentParam::OwnerComponentId() {
  {
    const std::lock_guard guard(stateLock_);
    if (ownerComponentId_ != -1) return ownerComponentId_;
  }
  LONG id = -1;
  if (FAILED(GetFieldLong(CBstr(u"FP_COMPONENT_ID"), &id))) return -1;
  // The lock was free during the read, so the id is tested again: an owner set meanwhile by
  // InitParam or OnNotify wins over the column's value.
  const std::lock_guard guard(stateLock_);
  if (ownerComponentId_ == -1) ownerComponentId_ = id;
  return ownerComponentId_;
}

bool CQvBaseComponentParam::IsFlowOutput() {
  const std::lock_guard guard(stateLock_);
  return flowOutput_;
}

HRESULT CQvBaseComponentParam::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  return CQvBaseSimpleKeyField::get_Field(StoredColumn(name), value, wrapper);
}

// Turns stored text into shown text. With type Table and stored name Orders, the type reads String
// and the name SAPTable_Orders; other columns come back as stored.
HRESULT CQvBaseComponentParam::GetPresentedText(const CBstr& name, CBstr& text) {
  text = CBstr();
  HRESULT hr = GetFieldString(StoredColumn(name), text);
  if (FAILED(hr)) return hr;
  if (name.EqualsNoCase(kTypeColumn) && text.EqualsNoCase(CBstr(u"Table"))) {
    text = CBstr(u"String");
  } else if (name.EqualsNoCase(kNameColumn)) {
    CBstr type;
    if (FAILED(hr = GetFieldString(kTypeColumn, type))) return hr;
    if (type.EqualsNoCase(CBstr(u"Table"))) text = CBstr(kTablePrefix) + text;
  }
  return S_OK;
}

// Calls the base class's put directly. ApplyTableRules relies on this to change the type without
// entering the rules of put_Field again.
HRESULT CQvBaseComponentParam::PutText(const CBstr& name, const CBstr& text, IDispatch* wrapper, PutOrigin origin) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  const HRESULT hr = CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
  VariantClear(&value);
  return hr;
}

// Adjusts a name or type about to be stored, and may store a new type on the way. The caller must
// pass a redirected column name and must store the changed text itself.
HRESULT CQvBaseComponentParam::ApplyTableRules(const CBstr& name, CBstr& text) {
  CBstr current;
  HRESULT hr = GetFieldString(kLongValueColumn, current);
  if (FAILED(hr)) return hr;
  // Say the value begins with <TableData. Then the name SAPTable_Orders is cut to Orders and the
  // type becomes Table. Without such a value the prefix stays in the name as ordinary characters
  // and the type is left alone.
  if (name.EqualsNoCase(kNameColumn)) {
    if (!BeginsWith(text, kTablePrefix)) {
      CBstr type;
      if (FAILED(hr = GetFieldString(kTypeColumn, type))) return hr;
      // A table parameter renamed without the prefix is a plain one.
      if (type.EqualsNoCase(CBstr(u"Table"))) return PutText(kTypeColumn, CBstr(u"String"), nullptr, PutOrigin::kClient);
    } else if (BeginsWith(current, kTableData)) {
      text = CBstr(text.View().substr(kTablePrefix.size()));
      return PutText(kTypeColumn, CBstr(u"Table"), nullptr, PutOrigin::kClient);
    }
    return S_OK;
  }
  // The shown name is tested, not the stored one, because the prefix of a table parameter is added
  // only on presentation.
  CBstr presented;
  if (FAILED(hr = GetPresentedText(kNameColumn, presented))) return hr;
  // The value of a table parameter keeps its type whatever is given.
  if (BeginsWith(presented, kTablePrefix) && BeginsWith(current, kTableData)) text = CBstr(u"Table");
  return S_OK;
}

// The order matters: flow outputs are refused first, then the column is redirected, the text
// adjusted and checked, and last the origin chosen. Checking a name before the table rules would
// test the prefix as part of it.
HRESULT CQvBaseComponentParam::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                         PutOrigin origin) {
  // This test uses the name as the caller gave it and the remembered flag only; it loads no
  // component.
  if (IsFlowOutput() && !name.EqualsNoCase(kNameColumn) && !name.EqualsNoCase(CBstr(u"FP_DESC")) &&
      !name.EqualsNoCase(CBstr(u"FP_SOURCE_PARAM_ID"))) {
    return Global::MakeQvError(kParamRefused,
                               u"Only the name, the description and the source parameter of a flow's output "
                               u"parameter can be changed.",
                               EntityClasses::ComponentParam.clsid, IBaseField::kIid);
  }
  const CBstr column = StoredColumn(name);
  const bool named = column.EqualsNoCase(kNameColumn);
  const bool typed = column.EqualsNoCase(kTypeColumn);
  const bool valued = column.EqualsNoCase(kLongValueColumn);
  CBstr text;
  HRESULT hr = S_OK;
  if (named || typed || valued) {
    text = CBstr(value);
    // Values skip the table rules; only names and types can change a parameter between table and
    // plain.
    if ((named || typed) && FAILED(hr = ApplyTableRules(column, text))) return hr;
    if (named && !IsParamNameValid(text)) return RefuseParamName(text);
    if (valued && !IsParamValueValid(text)) return RefuseParamValue(text);
  }
  bool flow = false;
  // This may fetch the component, so a put can fail because its owner cannot be reached.
  if (FAILED(hr = IsFlowParam(&flow))) return hr;
  if (flow) {
    // A flow's parameter belongs to its test as much as to its component:
    // who may change that test may change it, as a permitted assignment of
    // this one put (no flag others could see).
    if (MayChangeTests(link_)) origin = PutOrigin::kPermittedWorkflowAssignment;
  }
  // The adjusted text must go on here, not the caller's value, or the table rules would be lost.
  if (named || typed || valued) return PutText(column, text, wrapper, origin);
  return CQvBaseSimpleKeyField::put_Field(column, value, wrapper, origin);
}

// Builds the component's key from the parameter's own, keeping domain and project, and for a
// baselined key whatever else it carries. An empty result means the parameter's key text did not
// parse, and GetComponent then falls back to the bare number.
CBstr CQvBaseComponentParam::ComponentKeyText(LONG componentId) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  if (!key) return CBstr();
  if (auto* baselined = dynamic_cast<CBaselinedID*>(key.get())) {
    baselined->SetId(componentId);
    baselined->SetType(CBstr(u"COMPONENT"));
    return baselined->ToString();
  }
  return CExtensibleID(key->GetDomain(), key->GetProject(), componentId, CBstr(u"COMPONENT")).ToString();
}

HRESULT CQvBaseComponentParam::GetComponent(IDispatch** component) {
  if (!component) return E_POINTER;
  *component = nullptr;
  CComPtr<IDispatch> made;
  CRemApiLinkXPtr link = link_;
  HRESULT hr = link.GetComponentFactory(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> components;
  if (!made || FAILED(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&components)))) {
    return E_POINTER;
  }
  const LONG id = OwnerComponentId();
  VARIANT key;
  VariantInit(&key);
  const CBstr keyText = ComponentKeyText(id);
  if (keyText.IsEmpty()) {
    key.vt = VT_I4;
    key.lVal = id;
  } else {
    keyText.CopyToVariant(&key);
  }
  hr = components->get_Item(key, component);
  VariantClear(&key);
  return hr;
}

// Remembered outputs and parameters without an owner are answered at once; otherwise the component
// is fetched and asked. A fetch failure is returned and does not count as no.
HRESULT CQvBaseComponentParam::IsFlowParam(bool* flow) {
  *flow = IsFlowOutput();
  if (*flow || OwnerComponentId() < 0) return S_OK;
  CComPtr<IDispatch> item;
  const HRESULT hr = GetComponent(&item);
  if (FAILED(hr)) return hr;
  return StandsForFlow(item.get(), flow);
}

// Answers S_FALSE and null for a parameter that is no flow output. The direction is tested before
// the component is fetched, so an input parameter costs no fetch.
HRESULT CQvBaseComponentParam::GetFlowOutputParamSrc(IDispatch** source) {
  if (!source) return E_POINTER;
  *source = nullptr;
  bool output = IsFlowOutput();
  HRESULT hr = S_OK;
  if (!output) {
    CBstr direction;
    if (FAILED(hr = GetPresentedText(CBstr(u"FP_IS_OUT"), direction))) return hr;
    if (direction.EqualsNoCase(CBstr(u"Y"))) {
      if (FAILED(hr = IsFlowParam(&output))) return hr;
      // Found once, kept: such a parameter stays the flow's output.
      if (output) {
        const std::lock_guard guard(stateLock_);
        // From here on put_Field also accepts only the name, the description and the source
        // parameter.
        flowOutput_ = true;
      }
    }
  }
  if (!output) return S_FALSE;
  LONG sourceId = 0;
  if (FAILED(hr = GetFieldLong(CBstr(u"FP_SOURCE_PARAM_ID"), &sourceId))) return hr;
  CComPtr<IDispatch> made;
  CRemApiLinkXPtr link = link_;
  if (FAILED(hr = link.GetBPIterationParamFactory(&made))) return hr;
  CComPtr<IBaseFactory> params;
  if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&params)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  VARIANT keyValue;
  VariantInit(&keyValue);
  // The parameter's own key is reused with the source's id and type, so the source is sought in
  // the same domain and project. A key that does not parse leaves the bare number.
  if (key) {
    key->SetId(sourceId);
    key->SetType(CBstr(u"BP_ITER_PARAM"));
    key->ToString().CopyToVariant(&keyValue);
  } else {
    keyValue.vt = VT_I4;
    keyValue.lVal = sourceId;
  }
  hr = params->get_Item(keyValue, source);
  VariantClear(&keyValue);
  return hr;
}

// Sends id, owner, direction and name to the server and hands back its answer. The name is the
// shown one, so a table parameter goes with its prefix.
HRESULT CQvBaseComponentParam::PromoteToTestLevel(CBstr& answer) {
  answer = CBstr();
  CBstr direction, name;
  HRESULT hr = GetPresentedText(CBstr(u"FP_IS_OUT"), direction);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = GetPresentedText(kNameColumn, name))) return hr;
  LONG id = 0;
  if (FAILED(hr = EntityIdAsLong(*this, &id))) return hr;
  CFrec request;
  request.AddLong(u"ID", id);
  request.AddLong(u"OWNER_ID", OwnerComponentId());
  request.Add(u"FP_IS_OUT", direction);
  request.Add(u"FP_NAME", name);
  // The call reports failure by throwing; it is turned into an error result here because callers
  // expect an HRESULT.
  try {
    answer = NamedServerCall(link_, u"PromoteToTestLevel", request.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
}

HRESULT CQvBaseComponentParam::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  // The component holds the lock of its parameters.
  CComPtr<IDispatch> item;
  HRESULT hr = GetComponent(&item);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> component;
  if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&component)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  return component->get_IsLocked(locked);
}

// Asks the owner for the lock instead of locking the parameter. The changed flag stays
// VARIANT_FALSE even on success, and other success codes become S_OK.
HRESULT CQvBaseComponentParam::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  CBstr text = LockText();
  const HRESULT hr = SendOwnerEvent(kLockRequest, text);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQvBaseComponentParam::UnLockObject() {
  CBstr text = LockText();
  const HRESULT hr = SendOwnerEvent(kUnlockRequest, text);
  return FAILED(hr) ? hr : S_OK;
}

// When the owner receives its key, both the remembered id and the loaded column are set, so later
// reads agree. A text without an id changes neither, and the base class gets the event in every
// case.
LONG CQvBaseComponentParam::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == component_items::kOwnerKeyed) {
    if (const std::optional<LONG> id = component_items::OwnerIdOfKeyedEvent(text)) {
      {
        const std::lock_guard guard(stateLock_);
        ownerComponentId_ = *id;
      }
      const qv::sys::CriticalSectionLock guard(EntityLock());
      SetLoadedFieldValue(CBstr(u"FP_COMPONENT_ID"), CBstr(*id));
    }
  }
  return CQvBaseSimpleKeyField::OnNotify(eventValue, text, argument);
}

HRESULT CQvBaseComponentParam::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {kNameColumn, CBstr(u"FP_REF_COUNT")};
  return S_OK;
}

// Adds the owner to the record before the base class completes it. Fields already in the incoming
// record are kept.
HRESULT CQvBaseComponentParam::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  LONG owner = -1;
  {
    const std::lock_guard guard(stateLock_);
    owner = ownerComponentId_;
  }
  // With no remembered owner the loaded column is used if it has a value; otherwise OWNER_ID goes
  // out as -1.
  if (owner == -1) {
    CBstr stored;
    int group = 0;
    if (GetValueAndGroup(CBstr(u"FP_COMPONENT_ID"), stored, group) == 1) owner = StrToLong(stored.View());
  }
  post.Set(u"OWNER_ID", CBstr(owner));
  // The owner goes as OWNER_ID only.
  ClearFieldModified(CBstr(u"FP_COMPONENT_ID"));
  return CQvBaseSimpleKeyField::BuildPostRecordLocked(post.WriteText(), record);
}

// Tells the owner after a successful post, first that it has parameters of this direction, then
// which child changed. A failed post sends nothing, and a failed notice becomes the result
// although the post itself succeeded.
HRESULT CQvBaseComponentParam::OnPostedUnlocked(HRESULT result) {
  if (FAILED(result)) return result;
  CBstr direction;
  // A direction that cannot be read counts as input, so the owner is still told.
  if (FAILED(GetFieldString(CBstr(u"FP_IS_OUT"), direction))) direction = CBstr();
  CBstr flag(u"Y");
  HRESULT hr = SendOwnerEvent(direction.EqualsNoCase(CBstr(u"Y")) ? kOutputParams : kInputParams, flag);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = EntityIdAsLong(*this, &id))) return hr;
  // Parameter 57 is announced as CComponentParam::57.
  CBstr changed(u"CComponentParam::");
  changed += CBstr(id);
  hr = SendOwnerEvent(kChangedByChild, changed);
  return FAILED(hr) ? hr : result;
}

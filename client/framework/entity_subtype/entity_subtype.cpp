/*
 * Answers for one subtype of an entity table: ID, name and attribute calls pass straight to the
 * bound ICustomizationSubtype, while field calls go through a list that BuildFields makes once.
 * BuildFields joins two sources, the table factory's fields and the column names ListedColumns
 * reads from the subtype, and stores the result in fields_ and fieldMap_, which get_Fields,
 * GetField and IsFieldRelevantToSubtype then use. Initialize must come first, since without
 * subtype_ both the pass-through calls and a first build fail. This state is read and written
 * under lock_.
 */
#include "client/framework/entity_subtype/entity_subtype.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/values/variant_list.h"
#include "client/framework/field_object/qv_field.h"
#include "client/idl/factory_base.h"
#include "client/idl/fields.h"
#include "platform/com/dispatch_driver.h"
#include "platform/locks/ranked.h"

namespace {

constexpr UINT kNoSuchFieldMessage = 463;

CLogRecord Trace(const char* member, const void* object) {
  return CLogRecord(member, true, true, true, object, g_pLogMQ);
}

// The object a list item or a property holds; null for anything else.
CComPtr<IDispatch> ObjectOf(const VARIANT& value) {
  CComPtr<IDispatch> object;
  if (value.vt == VT_DISPATCH) object = value.pdispVal;
  return object;
}

HRESULT ObjectProperty(IDispatch* object, std::u16string_view name, CComPtr<IDispatch>& result) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = qv::com::GetProperty(object, name, &value);
  if (SUCCEEDED(hr)) {
    result = ObjectOf(value);
    // A property that reads well but holds no object becomes a failure, so callers may use the
    // result unchecked after success.
    if (!result) hr = E_FAIL;
  }
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT CEntitySubtype::Create(IEntitySubtype** subtype) {
  if (!subtype) return E_POINTER;
  *subtype = nullptr;
  CComObject<CEntitySubtype>* made = nullptr;
  const HRESULT hr = CComObject<CEntitySubtype>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The caller's reference comes from this query; Create keeps none of its own.
  return made->QueryInterface(IID_IEntitySubtype, reinterpret_cast<void**>(subtype));
}

HRESULT CEntitySubtype::Initialize(VARIANT vLink, BSTR TableName, IUnknown* Subtype) {
  const CLogRecord trace = Trace("CEntitySubtype::Initialize", this);
  if (!(vLink.vt & VT_BYREF) || !vLink.byref || !Subtype) return E_POINTER;
  CComPtr<ICustomizationSubtype> subtype;
  const HRESULT hr = Subtype->QueryInterface(IID_ICustomizationSubtype, reinterpret_cast<void**>(&subtype));
  const std::lock_guard guard(lock_);
  // byref must point at a CRemApiLinkXPtr, as the cast cannot check it. The link is copied, so the
  // caller's own need not outlive the call.
  link_ = *static_cast<const CRemApiLinkXPtr*>(vLink.byref);
  table_ = CBstr(TableName);
  // A failed query still replaces the link and table but leaves no subtype bound, so the
  // pass-through calls answer E_FAIL.
  subtype_ = SUCCEEDED(hr) ? subtype.get() : nullptr;
  return hr;
}

HRESULT CEntitySubtype::DetachSubtype() {
  const std::lock_guard guard(lock_);
  // Fields already built stay usable after this, because BuildFields returns before it looks at
  // subtype_; only a build still to come fails.
  subtype_ = nullptr;
  return S_OK;
}

HRESULT CEntitySubtype::get_ID(BSTR* pVal) {
  const CLogRecord trace = Trace("get_ID", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(lock_);
  if (!subtype_) return E_FAIL;
  return subtype_->get_ID(pVal);
}

HRESULT CEntitySubtype::get_Name(BSTR* pVal) {
  const CLogRecord trace = Trace("get_Name", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(lock_);
  if (!subtype_) return E_FAIL;
  return subtype_->get_Name(pVal);
}

HRESULT CEntitySubtype::get_Fields(IList** pVal) {
  const CLogRecord trace = Trace("get_Fields", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // A unique_lock rather than a lock_guard, because BuildFields has to release and retake it.
  std::unique_lock guard(lock_);
  const HRESULT hr = BuildFields(guard);
  if (FAILED(hr)) return hr;
  *pVal = CComPtr<IList>(fields_).Detach();
  return S_OK;
}

HRESULT CEntitySubtype::GetField(BSTR FieldName, IDispatch** pVal) {
  const CLogRecord trace = Trace("GetField", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  std::unique_lock guard(lock_);
  const HRESULT hr = BuildFields(guard);
  if (FAILED(hr)) return hr;
  const auto found = fieldMap_.find(CBstr(FieldName).Str());
  if (found == fieldMap_.end()) {
    return Global::MakeQvError(QvOLE_INVALID_PARAM, kNoSuchFieldMessage, CLSID_EntitySubtype, IID_IEntitySubtype);
  }
  *pVal = CComPtr<IDispatch>(found->second).Detach();
  return S_OK;
}

HRESULT CEntitySubtype::IsFieldRelevantToSubtype(BSTR FieldName, VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("IsFieldRelevantToSubtype", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  std::unique_lock guard(lock_);
  // A failed build also leaves VARIANT_FALSE in the result, so that value means "not a field of
  // the subtype" only together with S_OK.
  const HRESULT hr = BuildFields(guard);
  if (FAILED(hr)) return hr;
  *pVal = fieldMap_.count(CBstr(FieldName).Str()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CEntitySubtype::GetAttributeValue(BSTR EntityAttrId, VARIANT* pVal) {
  const CLogRecord trace = Trace("GetAttributeValue", this);
  if (!pVal) return E_POINTER;
  // The result is overwritten, not cleared: a value the caller left in it would not be freed.
  VariantInit(pVal);
  const std::lock_guard guard(lock_);
  if (!subtype_) return E_FAIL;
  return subtype_->GetAttributeValue(EntityAttrId, pVal);
}

HRESULT CEntitySubtype::GetAttributeValueByName(BSTR EntityAttrName, VARIANT* pVal) {
  const CLogRecord trace = Trace("GetAttributeValueByName", this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  const std::lock_guard guard(lock_);
  if (!subtype_) return E_FAIL;
  return subtype_->GetAttributeValueByName(EntityAttrName, pVal);
}

// Collects the column names of the subtype's own fields by reading Field and then ColumnName from
// each list item. Call it with the lock held, as it uses subtype_. Only the presence of a name
// counts; the bool is never looked at.
HRESULT CEntitySubtype::ListedColumns(std::map<std::u16string, bool>& listed) {
  if (!subtype_) return E_FAIL;
  CComPtr<IList> typedFields;
  HRESULT hr = subtype_->get_Fields(&typedFields);
  if (FAILED(hr)) return hr;
  if (!typedFields) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = typedFields->get_Count(&count))) return hr;
  // List positions start at 1: a count of 3 reads items 1, 2 and 3. A count of 0 lists nothing,
  // which leaves the subtype just the cross-subtype fields.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = typedFields->get_Item(i, &item);
    const CComPtr<IDispatch> typedField = ObjectOf(item);
    // Cleared before hr is checked, so each exit below has released the item; typedField keeps its
    // own reference.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
    if (!typedField) return E_FAIL;
    CComPtr<IDispatch> field;
    if (FAILED(hr = ObjectProperty(typedField.get(), u"Field", field))) return hr;
    VARIANT column;
    VariantInit(&column);
    hr = qv::com::GetProperty(field.get(), u"ColumnName", &column);
    if (SUCCEEDED(hr)) listed[CBstr(column).Str()] = true;
    VariantClear(&column);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CEntitySubtype::BuildFields(std::unique_lock<qv::locks::CriticalSection>& held) {
  if (fields_) return S_OK;
  // Copied while the lock is held, since Initialize may replace both members once it is released.
  CRemApiLinkXPtr link = link_;
  const CBstr table = table_;
  // The factory takes its own lock: this one is let go meanwhile, and
  // whatever another thread built then is kept.
  CComPtr<IList> tableFields;
  held.unlock();
  // The lambda gathers the factory's failures into one result, so an early return inside it cannot
  // skip the relocking below.
  HRESULT hr = [&] {
    CComPtr<IDispatch> factoryObject;
    HRESULT asked = link.GetFactoryByTableName(table, &factoryObject);
    if (FAILED(asked)) return asked;
    CComPtr<IBaseFactory> factory;
    if (FAILED(asked = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
      return asked;
    }
    return factory->get_Fields(&tableFields);
  }();
  held.lock();
  if (FAILED(hr)) return hr;
  // Another thread may have finished a build in the gap. Its list wins, so callers keep getting
  // the same field objects.
  if (fields_) return S_OK;
  if (!tableFields) return E_FAIL;

  std::map<std::u16string, bool> listed;
  // The subtype is asked only after relocking; if it was detached in the meantime, this fails with
  // E_FAIL and nothing is stored.
  if (FAILED(hr = ListedColumns(listed))) return hr;

  CComPtr<IList> fields;
  if (FAILED(hr = CVariantList::CreateList(&fields))) return hr;
  std::map<std::u16string, CComPtr<IDispatch>> fieldMap;
  LONG count = 0;
  if (FAILED(hr = tableFields->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = tableFields->get_Item(i, &item);
    const CComPtr<IDispatch> tableField = ObjectOf(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
    if (!tableField) return E_FAIL;
    CComPtr<IQvField> field;
    if (FAILED(hr = tableField->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&field)))) return hr;
    BSTR nameText = nullptr;
    if (FAILED(hr = field->get_Name(&nameText))) return hr;
    const CBstr name(nameText, false);
    CComPtr<IDispatch> propertyObject;
    if (FAILED(hr = field->get_Property(&propertyObject))) return hr;
    CComPtr<IFieldProperty6> property;
    if (!propertyObject) return E_FAIL;
    if (FAILED(hr = propertyObject->QueryInterface(IID_IFieldProperty6, reinterpret_cast<void**>(&property)))) {
      return hr;
    }
    VARIANT_BOOL crossSubtype = VARIANT_FALSE;
    if (FAILED(hr = property->get_IsCrossSubtype(&crossSubtype))) return hr;
    // Keeps a field that is cross-subtype or whose name the subtype lists. With table fields A
    // (cross-subtype), B (listed) and C (neither), the result is A and B, in the table's order.
    if (crossSubtype == VARIANT_FALSE && !listed.count(name.Str())) continue;

    CComPtr<IQvField> made;
    if (FAILED(hr = CreateFieldObject(link_, tableField.get(), &made))) return hr;
    CComPtr<IDispatch> madeObject;
    if (FAILED(hr = made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&madeObject)))) return hr;
    // Map and list receive the same object, so GetField and get_Fields hand out identical fields.
    fieldMap.emplace(name.Str(), madeObject);
    VARIANT entry;
    VariantInit(&entry);
    entry.vt = VT_DISPATCH;
    // The entry borrows madeObject's pointer without adding a reference, so it must not be cleared
    // here.
    entry.pdispVal = madeObject.get();
    if (FAILED(hr = fields->Add(entry))) return hr;
  }
  // Stored only after the last step that can return a failure: a non-null fields_ is what marks
  // the build as done, and fieldMap_ has to match it.
  fields_ = fields;
  fieldMap_ = std::move(fieldMap);
  return S_OK;
}

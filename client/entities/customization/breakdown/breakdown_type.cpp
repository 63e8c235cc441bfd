/*
 * Keeps the values of one breakdown type with three state flags, and writes them out as a change
 * record. The property setters store a value and raise the updated flag, while loading a row
 * writes the fields directly and lowers all the flags. Text properties go through one pair of
 * helpers that take a pointer to the member. The object's lock covers its fields, but calls into
 * the KPI type are made on a copied reference with the lock free.
 */
#include "client/entities/customization/breakdown/breakdown_type.h"

#include <atomic>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/breakdown/number_text.h"
#include "platform/com/dispatch_driver.h"

namespace {

// The two refusals of put_Name: 1305 for a forbidden character, 1309 for an empty name.
constexpr LONG kBadName = 1305;
constexpr UINT kBadNameFormat = 237;
constexpr LONG kBlankName = 1309;
constexpr UINT kBlankNameMessage = 245;

// Unsaved breakdown types count down from -1, process-wide. Each new
// object takes the value its own decrement produced, so two threads never
// share one.
std::atomic<LONG> lastTemporaryId{0};

CBstr Decimal(LONG value) {
  const std::string digits = std::to_string(value);
  return CBstr(std::u16string(digits.begin(), digits.end()));
}

// A property of the KPI type as text; empty when it cannot be read.
CBstr PropertyText(IDispatch* object, std::u16string_view name) {
  if (!object) return CBstr();
  VARIANT value;
  VariantInit(&value);
  CBstr text;
  if (SUCCEEDED(qv::com::GetProperty(object, name, &value))) text = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  return text;
}

}  // namespace

// The name is taken unchecked, since the rules of put_Name are not applied here.
HRESULT CCustomizationBreakdownType::Create(const CBstr& name, IDispatch* kpiType,
                                            ICustomizationBreakdownType** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CCustomizationBreakdownType>* object = nullptr;
  const HRESULT hr = CComObject<CCustomizationBreakdownType>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // Counting starts at 0, so the first object gets -1 and the second -2. Objects made for loaded
  // rows use up a number too before LoadFromRecord overwrites it: after three rows in a fresh
  // process, the next new type gets -4. The fields are set without the lock because no one else
  // has the object yet.
  object->id_ = --lastTemporaryId;
  object->name_ = name;
  object->kpiType_ = kpiType;
  *made = object;
  // The caller's reference; CreateInstance hands the object over with none.
  object->AddRef();
  return S_OK;
}

// Fields are assigned directly, not through PutText, which would take the lock again and mark the
// type updated.
HRESULT CCustomizationBreakdownType::LoadFromRecord(const qv::customization::SectionData& row, IDispatch* kpiType) {
  const std::lock_guard guard(lock_);
  kpiType_ = kpiType;
  name_ = row.Value(u"KPIBT_NAME");
  id_ = qv::customization::DecimalOf(row.Value(u"KPIBT_ID"));
  filter_ = row.Value(u"KPIBT_FILTER");
  groupByColumnName_ = row.Value(u"KPIBT_GROUP_BY_SF_COLUMN_NAME");
  functionName_ = row.Value(u"KPIBT_FUNCTION_NAME");
  functionField_ = row.Value(u"KPIBT_FUNCTION_FIELD");
  defaultGraphLayout_ = row.Value(u"KPIBT_DEFAULT_GRAPH_LAYOUT");
  // Only an exact "Y" enables; "y", "N" and an empty value all leave it off.
  enabled_ = row.Value(u"KPIBT_ENABLED").Str() == u"Y";
  updated_ = false;
  deleted_ = false;
  new_ = false;
  return S_OK;
}

void CCustomizationBreakdownType::MarkNew() {
  const std::lock_guard guard(lock_);
  new_ = true;
}

void CCustomizationBreakdownType::MarkDeleted() {
  const std::lock_guard guard(lock_);
  deleted_ = true;
}

bool CCustomizationBreakdownType::IsChanged() const {
  const std::lock_guard guard(lock_);
  // A new or deleted type counts as changed even if none of its properties was ever set.
  return updated_ || deleted_ || new_;
}

// The reference is copied under the lock and asked after it, because the late-bound call runs
// another object's code. On false, `id` is left untouched.
bool CCustomizationBreakdownType::KPITypeId(LONG& id) {
  CComPtr<IDispatch> kpiType;
  {
    const std::lock_guard guard(lock_);
    kpiType = kpiType_;
  }
  const CBstr text = PropertyText(kpiType.get(), u"ID");
  if (text.IsEmpty()) return false;
  id = qv::customization::DecimalOf(text);
  return true;
}

// Appends in two phases: the KPI type is asked first, unlocked, then the fields are written under
// one lock so the record shows a single state of the object. The flags stay as they are, so a
// second call appends the same change again.
HRESULT CCustomizationBreakdownType::AppendChangeRecord(CFrec& records) {
  CComPtr<IDispatch> kpiType;
  {
    const std::lock_guard guard(lock_);
    kpiType = kpiType_;
  }
  // A breakdown type belongs to a KPI type: one without cannot be
  // committed.
  if (!kpiType) return E_UNEXPECTED;
  const CBstr kpiTypeId = PropertyText(kpiType.get(), u"ID");
  const CBstr kpiTypeName = PropertyText(kpiType.get(), u"Name");
  const std::lock_guard guard(lock_);
  records.Add(u"KPIBT_ID", Decimal(id_));
  records.Add(u"KPIBT_KPIT_ID", kpiTypeId);
  records.Add(u"KPIBT_NAME", name_);
  records.Add(u"KPIBT_FILTER", filter_);
  records.Add(u"KPIBT_GROUP_BY_SF_COLUMN_NAME", groupByColumnName_);
  records.Add(u"KPIBT_FUNCTION_NAME", functionName_);
  records.Add(u"KPIBT_FUNCTION_FIELD", functionField_);
  records.Add(u"KPIBT_DEFAULT_GRAPH_LAYOUT", defaultGraphLayout_);
  records.Add(u"KPIBT_ENABLED", enabled_ ? u"Y" : u"N");
  records.Add(u"KPI_TYPE_NAME", kpiTypeName);
  // A flag is written only when set, and several can appear together: a new type whose filter was
  // then set carries both Updated and New, with its negative temporary id as KPIBT_ID.
  if (deleted_) records.Add(u"Deleted", u"Y");
  if (updated_) records.Add(u"Updated", u"Y");
  if (new_) records.Add(u"New", u"Y");
  // Closes this type's record, so that the next type's fields do not run into it.
  records.EndRecord();
  return S_OK;
}

// Serves the six text getters. The result is nulled before the copy, so the caller never sees a
// stale pointer.
HRESULT CCustomizationBreakdownType::GetText(CBstr CCustomizationBreakdownType::*member, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(lock_);
  return TextOut(this->*member, pVal);
}

// Marks the type updated even when the new text equals the old one, since no comparison is made.
HRESULT CCustomizationBreakdownType::PutText(CBstr CCustomizationBreakdownType::*member, BSTR newVal) {
  const std::lock_guard guard(lock_);
  this->*member = CBstr(newVal);
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationBreakdownType::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = id_;
  return S_OK;
}

// Setting the ID counts as an edit like any other, so it raises the updated flag.
HRESULT CCustomizationBreakdownType::put_ID(LONG newVal) {
  const std::lock_guard guard(lock_);
  id_ = newVal;
  updated_ = true;
  return S_OK;
}

// The reference is added under the lock, so the KPI type cannot be replaced and released in
// between. Without a KPI type the answer is null with S_FALSE, which SUCCEEDED accepts: callers
// must test the pointer.
HRESULT CCustomizationBreakdownType::get_KPIType(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = kpiType_.get();
  if (!*pVal) return S_FALSE;
  (*pVal)->AddRef();
  return S_OK;
}

HRESULT CCustomizationBreakdownType::get_Name(BSTR* pVal) { return GetText(&CCustomizationBreakdownType::name_, pVal); }

// Both checks come before the store, so a refused name changes neither the old name nor the
// updated flag. "a^b" fails with 1305 and "" with 1309.
HRESULT CCustomizationBreakdownType::put_Name(BSTR newVal) {
  const CBstr name(newVal);
  if (name.View().find_first_of(u"\\^*") != std::u16string_view::npos) {
    return Global::MakeFormatQvError(kBadName, kBadNameFormat, u"\\^*", nullptr);
  }
  // Blanks alone are a name here; only the empty text is refused.
  if (name.IsEmpty()) {
    return Global::MakeQvError(kBlankName, kBlankNameMessage, CLSID_CustomizationBreakdownType,
                               IID_ICustomizationBreakdownType);
  }
  return PutText(&CCustomizationBreakdownType::name_, newVal);
}

HRESULT CCustomizationBreakdownType::get_Filter(BSTR* pVal) {
  return GetText(&CCustomizationBreakdownType::filter_, pVal);
}
// This and the text setters below store whatever they are given, the empty text included; only the
// name is checked.
HRESULT CCustomizationBreakdownType::put_Filter(BSTR newVal) {
  return PutText(&CCustomizationBreakdownType::filter_, newVal);
}
HRESULT CCustomizationBreakdownType::get_GroupByColumnName(BSTR* pVal) {
  return GetText(&CCustomizationBreakdownType::groupByColumnName_, pVal);
}
HRESULT CCustomizationBreakdownType::put_GroupByColumnName(BSTR newVal) {
  return PutText(&CCustomizationBreakdownType::groupByColumnName_, newVal);
}
HRESULT CCustomizationBreakdownType::get_FunctionName(BSTR* pVal) {
  return GetText(&CCustomizationBreakdownType::functionName_, pVal);
}
HRESULT CCustomizationBreakdownType::put_FunctionName(BSTR newVal) {
  return PutText(&CCustomizationBreakdownType::functionName_, newVal);
}
HRESULT CCustomizationBreakdownType::get_FunctionField(BSTR* pVal) {
  return GetText(&CCustomizationBreakdownType::functionField_, pVal);
}
HRESULT CCustomizationBreakdownType::put_FunctionField(BSTR newVal) {
  return PutText(&CCustomizationBreakdownType::functionField_, newVal);
}
HRESULT CCustomizationBreakdownType::get_DefaultGraphLayout(BSTR* pVal) {
  return GetText(&CCustomizationBreakdownType::defaultGraphLayout_, pVal);
}
HRESULT CCustomizationBreakdownType::put_DefaultGraphLayout(BSTR newVal) {
  return PutText(&CCustomizationBreakdownType::defaultGraphLayout_, newVal);
}

HRESULT CCustomizationBreakdownType::get_Enabled(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationBreakdownType::put_Enabled(VARIANT_BOOL newVal) {
  const std::lock_guard guard(lock_);
  // Any nonzero value enables and reads back as VARIANT_TRUE: putting 1 returns -1.
  enabled_ = newVal != VARIANT_FALSE;
  updated_ = true;
  return S_OK;
}

// Raised by every property setter and lowered only by LoadFromRecord; a commit text that has been
// built does not lower it.
HRESULT CCustomizationBreakdownType::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = updated_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationBreakdownType::get_Deleted(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = deleted_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationBreakdownType::get_New(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = new_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

/*
 * Keeps the customization's field objects and answers questions about them, with tables_ giving
 * ordered enumeration and index_ giving hashed lookup. Insert and Remove change both under lock_
 * and drop allFields_, the flat snapshot that AllFields rebuilds on the next call. The lookups
 * hand out FieldPtr copies, so the commit, update and row methods call into the fields after the
 * lock is let go. The automation members wrap those lookups and turn misses and exceptions into
 * error information.
 */
#include "client/entities/customization/fields/customization_fields.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/caught_error.h"
#include "client/framework/fields/system_field_columns.h"

namespace {

constexpr LONG kInvalidArgument = 1002;
constexpr UINT kNoFieldsForTable = 318;
constexpr UINT kInvalidFieldName = 319;

// The VARIANT only borrows item: no AddRef is made here and no VariantClear follows, so the
// caller's reference stays the caller's.
HRESULT AddToList(IList& list, IDispatch* item) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = item;
  return list.Add(value);
}

}  // namespace

HRESULT CCustomizationFields::Create(const Context& context, CComPtr<CCustomizationFields>& fields) {
  CComObject<CCustomizationFields>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationFields>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  fields = made;
  made->context_ = context;
  return S_OK;
}

HRESULT CCustomizationFields::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationFields, IID_ICustomizationFields);
}

HRESULT CCustomizationFields::FailText(LONG code, const char16_t* text) const {
  return Global::MakeQvError(code, text, CLSID_CustomizationFields, IID_ICustomizationFields);
}

// No exception is passed along, so this belongs inside a catch block, which is where get_Field and
// get_Fields call it.
HRESULT CCustomizationFields::FailCaught() const {
  return qv::customization::CaughtError(CLSID_CustomizationFields, IID_ICustomizationFields);
}

std::u16string CCustomizationFields::KeyOf(const CBstr& table, const CBstr& column) {
  // Upper-casing both names makes the hash lookup blind to case, in step with the NoCaseLess maps.
  // The U+0001 between them keeps pairs apart: "AB" with "C" and "A" with "BC" would otherwise
  // both give "ABC".
  std::u16string key = qv::text::ToUpper(table.View());
  key += u'\x01';
  key += qv::text::ToUpper(column.View());
  return key;
}

void CCustomizationFields::Clear() {
  // These locals are declared outside the locked block, so the swapped-out references are released
  // only when the function ends. digest_ is not reset here.
  Tables gone;
  std::unordered_map<std::u16string, FieldPtr> goneIndex;
  std::shared_ptr<const std::vector<FieldPtr>> goneAll;
  {
    const std::lock_guard guard(lock_);
    gone.swap(tables_);
    goneIndex.swap(index_);
    goneAll.swap(allFields_);
  }
  // The fields are let go with the lock let go.
}

CBstr CCustomizationFields::Digest() const {
  const std::lock_guard guard(lock_);
  return digest_;
}

// ---- Lookups.

HRESULT CCustomizationFields::FindField(const CBstr& table, const CBstr& column, FieldPtr& field) const {
  field = nullptr;
  const std::lock_guard guard(lock_);
  const auto found = index_.find(KeyOf(table, column));
  // S_FALSE passes SUCCEEDED, so callers must compare with S_OK, as get_Field and get_FieldExists
  // do.
  if (found == index_.end()) return S_FALSE;
  field = found->second;
  return S_OK;
}

bool CCustomizationFields::HasTable(const CBstr& table) const {
  const std::lock_guard guard(lock_);
  return tables_.find(table.View()) != tables_.end();
}

void CCustomizationFields::TableFields(const CBstr& table, std::vector<FieldPtr>& fields) const {
  const std::lock_guard guard(lock_);
  const auto found = tables_.find(table.View());
  // An unknown table adds nothing and is no error, so get_Fields answers it with an empty list.
  // Fields are appended; what the caller's vector held stays.
  if (found == tables_.end()) return;
  for (const auto& [column, field] : found->second) fields.push_back(field);
}

void CCustomizationFields::AllFields(std::vector<FieldPtr>& fields) const {
  const std::lock_guard guard(lock_);
  // Built at most once between changes of the map. Whoever alters tables_ must reset allFields_
  // under the same lock, or this keeps handing out the old set.
  if (!allFields_) {
    auto all = std::make_shared<std::vector<FieldPtr>>();
    all->reserve(index_.size());
    for (const auto& [table, columns] : tables_) {
      for (const auto& [column, field] : columns) all->push_back(field);
    }
    allFields_ = std::move(all);
  }
  fields.insert(fields.end(), allFields_->begin(), allFields_->end());
}

bool CCustomizationFields::Insert(const FieldPtr& field) {
  // The names are read before the lock is taken, because no field call may be made under it.
  const CBstr table = field->Table();
  const CBstr column = field->Column();
  const std::lock_guard guard(lock_);
  // The index decides about duplicates: if "BUG"/"BG_USER" is in, "Bug"/"bg_user" gives the same
  // key, emplace refuses it, and tables_ and the snapshot stay untouched.
  if (!index_.emplace(KeyOf(table, column), field).second) return false;
  tables_[table.Str()].emplace(column.Str(), field);
  allFields_.reset();
  return true;
}

void CCustomizationFields::Remove(const CBstr& table, const CBstr& column) {
  // Declared before the guard, so it is destroyed after it: if this is the last reference, the
  // field dies with the lock already released.
  FieldPtr gone;
  const std::lock_guard guard(lock_);
  const auto found = index_.find(KeyOf(table, column));
  if (found == index_.end()) return;
  gone = found->second;
  index_.erase(found);
  allFields_.reset();
  const auto columns = tables_.find(table.View());
  if (columns == tables_.end()) return;
  columns->second.erase(std::u16string(column.View()));
  // A table left without columns must go too, or HasTable would still say yes and get_Field would
  // report a bad field name instead of a table without fields.
  if (columns->second.empty()) tables_.erase(columns);
}

// ---- The collection's automation members.

HRESULT CCustomizationFields::get_Field(BSTR TableName, BSTR FieldName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr table(TableName);
    FieldPtr field;
    if (FindField(table, CBstr(FieldName), field) != S_OK) {
      return HasTable(table) ? Fail(kInvalidArgument, kInvalidFieldName) : Fail(kInvalidArgument, kNoFieldsForTable);
    }
    return field->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationFields::get_Fields(BSTR TableName, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr table(TableName);
    std::vector<FieldPtr> fields;
    // An empty table name asks for the fields of all tables.
    if (table.IsEmpty()) {
      AllFields(fields);
    } else {
      TableFields(table, fields);
    }
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    for (const FieldPtr& field : fields) {
      CComPtr<IDispatch> item;
      if (FAILED(hr = field->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item)))) return hr;
      // On a failure midway the smart pointer releases the partly filled list and *pVal stays
      // null; only the Detach below hands the list to the caller.
      if (FAILED(hr = AddToList(*list, item.get()))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationFields::get_FieldExists(BSTR TableName, BSTR FieldName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  FieldPtr field;
  *pVal = FindField(CBstr(TableName), CBstr(FieldName), field) == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationFields::GetFieldsDigestPublic(BSTR* pVal) { return GetDigest(pVal); }

HRESULT CCustomizationFields::GetDigest(BSTR* Digest) {
  if (!Digest) return E_POINTER;
  *Digest = nullptr;
  // The parameter Digest hides the method of that name, hence the explicit this.
  return TextOut(this->Digest(), Digest);
}

// ---- Changes.

HRESULT CCustomizationFields::IsAnyFieldUpdated(bool& updated) {
  updated = false;
  std::vector<FieldPtr> fields;
  AllFields(fields);
  for (const FieldPtr& field : fields) {
    if (field->IsUpdated()) {
      updated = true;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CCustomizationFields::BuildCommitText(CBstr& text) {
  text = CBstr();
  std::vector<FieldPtr> fields;
  AllFields(fields);
  CFrec out;
  bool any = false;
  for (const FieldPtr& field : fields) {
    // Only updated fields go into the text, one record each; with none, any stays false and text
    // stays null.
    if (!field->IsUpdated()) continue;
    std::vector<CBstr> values;
    if (const HRESULT hr = field->RowValues(values); FAILED(hr)) return hr;
    // Values and column names are paired by position alone, so RowValues must produce its texts in
    // the order of kSystemFieldColumns.
    for (std::size_t i = 0; i < values.size(); ++i) out.Add(qv::fields::kSystemFieldColumns[i], values[i]);
    out.EndRecord();
    any = true;
  }
  if (any) text = out.GetText();
  return S_OK;
}

HRESULT CCustomizationFields::ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows) {
  std::vector<FieldPtr> fields;
  AllFields(fields);
  rows.reserve(rows.size() + fields.size());
  for (const FieldPtr& field : fields) {
    std::vector<CBstr> values;
    if (const HRESULT hr = field->RowValues(values, CCustomizationField::NewBugMask::kStored); FAILED(hr)) return hr;
    const CBstr idColumn = field->Get(&qv::customization::FieldState::referenceIdColumn);
    // The extra value is appended only when set, so rows may differ in length by one: a reader
    // must check the size before taking the reference id column.
    if (!idColumn.IsEmpty()) values.push_back(idColumn);
    rows.push_back(std::move(values));
  }
  return S_OK;
}

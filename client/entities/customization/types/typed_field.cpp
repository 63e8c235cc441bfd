/*
 * Ties one column of a table to the type or subtype that owns it, and holds the field object found
 * for that column. LoadTypedFields makes these objects from a server text whose first record names
 * the columns, while InitAsCopy and InitForField make ones the server does not know yet, with id
 * 0. All but the copy resolve the object through Refresh, which also stores the digest of the
 * fields at that time; get_Field compares it later to see whether to look again. ChangeRecord
 * gives a text for marked fields alone.
 */
#include "client/entities/customization/types/typed_field.h"

#include "client/core/errors/error_codes.h"
#include "client/entities/customization/types/customization_types.h"
#include "client/entities/customization/types/fields_view.h"

namespace qv::customization::types {
namespace {

constexpr UINT kNoSuchField = 463;

// The value of a column by its place in the header; empty when the header
// lacks it or the record is shorter.
CBstr ByPosition(const CFrec& record, const std::map<std::u16string, int, qv::text::NoCaseLess>& columns,
                 std::u16string_view column) {
  const auto found = columns.find(std::u16string(column));
  if (found == columns.end() || found->second >= record.GetCount()) return CBstr();
  return record.GetValueAt(found->second);
}

}  // namespace

// The field object's own name comes first, so a column renamed there is followed; the stored name
// serves when there is no object or it cannot be read.
CBstr CTypedField::ColumnName() const {
  CBstr column;
  if (field_ && SUCCEEDED(FieldText(field_.get(), u"ColumnName", column))) return column;
  return column_;
}

// Reads either of two layouts, told apart by whether the header has ESTF_SF_COLUMN_NAME. If the
// look-up fails, the names stay set and the error is returned, so the caller can still keep the
// entry.
HRESULT CTypedField::LoadFromRecord(std::weak_ptr<CCustomization> owner, const CFrec& record,
                                    const std::map<std::u16string, int, qv::text::NoCaseLess>& columns) {
  owner_ = std::move(owner);
  const bool subtypeLayout = columns.count(u"ESTF_SF_COLUMN_NAME") != 0;
  if (subtypeLayout) {
    // The subtype layout has no id of its own to read, so the field counts as one without a server
    // id.
    id_ = 0;
    ownerId_ = ByPosition(record, columns, u"ESTF_SUBTYPE_ID");
    table_ = ByPosition(record, columns, u"ESTF_ENTITY_TABLE_NAME");
    column_ = ByPosition(record, columns, u"ESTF_SF_COLUMN_NAME");
  } else {
    id_ = ParseLong(ByPosition(record, columns, u"RTF_ID"));
    ownerId_ = ByPosition(record, columns, u"RTF_TYPE_ID");
    table_ = ByPosition(record, columns, u"RTF_SF_TABLE_NAME");
    column_ = ByPosition(record, columns, u"RTF_SF_COLUMN_NAME");
    required_ = IsYes(ByPosition(record, columns, u"RTF_IS_REQUIRED"));
  }
  const HRESULT hr = Refresh();
  changed_ = false;
  return hr;
}

// Shares the source's field object instead of looking it up, and takes its digest along so that
// get_Field can still tell when that object is out of date.
void CTypedField::InitAsCopy(std::weak_ptr<CCustomization> owner, const CBstr& ownerId, const CTypedField& source) {
  owner_ = std::move(owner);
  id_ = 0;
  ownerId_ = ownerId;
  table_ = source.table_;
  column_ = source.column_;
  field_ = source.field_;
  fieldsDigest_ = source.fieldsDigest_;
  required_ = source.required_;
  changed_ = true;
}

HRESULT CTypedField::InitForField(std::weak_ptr<CCustomization> owner, const CBstr& ownerId, const CBstr& table,
                                  const CBstr& column, bool changed) {
  owner_ = std::move(owner);
  id_ = 0;
  ownerId_ = ownerId;
  table_ = table;
  column_ = column;
  required_ = false;
  changed_ = changed;
  return Refresh();
}

// Looks the field object up again by table and column. On failure the old object and digest stay,
// so the difference in digests remains and a later call can try again.
HRESULT CTypedField::Refresh() {
  if (field_) {
    CBstr table;
    CBstr column;
    // Names are taken from the held object first, so a renamed column is looked up under its new
    // name. Both must be readable before either is stored, which keeps table and column a matching
    // pair.
    if (SUCCEEDED(FieldText(field_.get(), u"TableName", table)) &&
        SUCCEEDED(FieldText(field_.get(), u"ColumnName", column))) {
      table_ = table;
      column_ = column;
    }
  }
  FieldsView view(owner_.lock());
  // Read before the look-up, so the stored digest is not newer than the object it belongs to.
  const CBstr digest = view.Digest();
  CComPtr<IDispatch> found;
  const HRESULT hr = view.Field(table_, column_, found);
  if (FAILED(hr)) return hr;
  field_ = found;
  fieldsDigest_ = digest;
  return S_OK;
}

CBstr CTypedField::ChangeRecord() const {
  if (!changed_) return CBstr();
  CFrec record;
  record.Add(u"RTF_ID", Decimal(id_));
  record.Add(u"RTF_TYPE_ID", ownerId_);
  record.Add(u"RTF_SF_TABLE_NAME", table_);
  record.Add(u"RTF_SF_COLUMN_NAME", ColumnName());
  record.Add(u"RTF_IS_REQUIRED", required_ ? u"Y" : u"N");
  return record.WriteText();
}

// Returns the underlying field object with a reference for the caller, after a refresh if the
// digest has moved. It fails only when no object is held even then.
HRESULT CTypedField::get_Field(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    // A failed look-up keeps the field it had; the next call tries again.
    if (!fieldsDigest_.IsEmpty() && FieldsView(owner_.lock()).Digest().Str() != fieldsDigest_.Str()) Refresh();
    if (!field_) return E_FAIL;
    *pVal = CComPtr<IDispatch>(field_).Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Takes the lock just for the copy, so get_Type and get_EntitySubtype call into the types section
// without holding it from here.
void CTypedField::TableAndOwner(CBstr& table, CBstr& ownerId) const {
  const OwnerLock lock(owner_);
  table = table_;
  ownerId = ownerId_;
}

HRESULT CTypedField::get_Type(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr table;
    CBstr ownerId;
    TableAndOwner(table, ownerId);
    const auto types = CCustomizationTypes::Of(owner_.lock());
    if (!types) return E_FAIL;
    // A field of table "REQ" with owner "5" asks for type 5 under code 0; one of table "BUG" asks
    // under code 1, and other tables pass -1.
    const LONG code = table.EqualsNoCase(CBstr(u"REQ")) ? 0 : table.EqualsNoCase(CBstr(u"BUG")) ? 1 : -1;
    return types->GetEntityCustomizationType(code, ParseLong(ownerId), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTypedField::get_IsRequired(VARIANT_BOOL* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = required_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CTypedField::put_IsRequired(VARIANT_BOOL newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    required_ = newVal == VARIANT_TRUE;
    // Set even when the value is the one already stored, so each put sends the field again.
    changed_ = true;
    return S_OK;
  });
}

HRESULT CTypedField::get_EntitySubtype(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr table;
    CBstr ownerId;
    TableAndOwner(table, ownerId);
    const auto types = CCustomizationTypes::Of(owner_.lock());
    if (!types) return E_FAIL;
    // Here the table name and the owner's id go on as text, where get_Type turns them into
    // numbers. The two strings belong to this method and are freed after the call.
    BSTR entity = table.AllocSysString();
    BSTR id = ownerId.AllocSysString();
    const HRESULT hr = types->GetEntityCustomizationSubtype(entity, id, pVal);
    SysFreeString(entity);
    SysFreeString(id);
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

// Adds to the map without clearing it, so entries already there win over loaded ones of the same
// column. Empty text, or text without a readable header record, counts as having no typed fields
// and succeeds.
HRESULT LoadTypedFields(const std::weak_ptr<CCustomization>& owner, const CBstr& text, bool dropMissing,
                        TypedFieldMap& fields) {
  if (text.IsEmpty()) return S_OK;
  CFrec records;
  if (!records.TrySetText(text) || records.ReadRecord() != 1) return S_OK;
  // Positions count from 0 in header order; they belong to this text alone.
  std::map<std::u16string, int, qv::text::NoCaseLess> columns;
  // The first record serves for its names alone: a header of RTF_ID, RTF_TYPE_ID gives positions 0
  // and 1, used to read every later record.
  for (int i = 0; i < records.GetCount(); ++i) columns.emplace(records.GetNameAt(i).Str(), i);
  while (records.ReadRecord() == 1) {
    Ref<CTypedField> field;
    HRESULT hr = MakeRef(field);
    if (FAILED(hr)) return hr;
    field->LoadFromRecord(owner, records, columns);
    // A failed look-up shows as a missing field object; the caller's flag decides whether such an
    // entry is left out or kept with its names.
    if (dropMissing && !field->FieldObject()) continue;
    // The first typed field of a column is kept.
    fields.emplace(field->ColumnName().Str(), field);
  }
  return S_OK;
}

// Lists the typed field objects themselves, not the fields they point to, in the order of the map.
HRESULT FieldObjectList(const TypedFieldMap& fields, IList** list) {
  std::vector<CComPtr<IDispatch>> objects;
  for (const auto& [column, field] : fields) objects.push_back(field.Dispatch());
  return MakeObjectList(objects, list);
}

// On success the caller owns a reference to the typed field. An unknown name leaves the output
// untouched, so callers set it to null beforehand.
HRESULT FieldObjectNamed(const TypedFieldMap& fields, BSTR name, IDispatch** field) {
  const auto found = fields.find(CBstr(name, true).Str());
  if (found == fields.end()) return Fail(QvOLE_INVALID_PARAM, kNoSuchField);
  *field = found->second.Dispatch().Detach();
  return S_OK;
}

}  // namespace qv::customization::types

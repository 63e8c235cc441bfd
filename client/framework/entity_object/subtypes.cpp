// The rules an entity's subtype sets for its fields.
#include "client/framework/entity_object/qv_base_field.h"

namespace {

// The two %s take the column and the subtype's name, in the order CheckFieldForSubtype passes them
// to Fail.
constexpr std::u16string_view kNotOfSubtype = u"The field < %s > cannot be used with type < %s >.";
constexpr std::u16string_view kSubtypeFirst =
    u"The field %s cannot be modified without setting a subtype, select a subtype first";
constexpr std::u16string_view kSubtypeFixed =
    u"You cannot change the subtype of this entity once it's no longer virtual.";

}  // namespace

// On a failed read hasSubtype is false and subtype keeps what the caller put in it, so subtype may
// be used only when hasSubtype is true.
HRESULT CQvBaseField::ReadSubtype(CBstr& subtype, bool& hasSubtype) {
  hasSubtype = false;
  VARIANT value;
  const HRESULT hr = get_Field(typeInfo_.subtypeColumn, &value, nullptr);
  if (FAILED(hr)) return hr;
  // An empty text is the unset column of an entity not given a subtype yet.
  if (value.vt == VT_BSTR) {
    subtype = CBstr(value);
    hasSubtype = !subtype.IsEmpty();
  }
  VariantClear(&value);
  return S_OK;
}

// Decides whether a put to the column fits the entity's subtype. With a subtype set,
// SubtypeRelevance decides; without one, only a column whose SF_IS_CROSS_SUBTYPE is "Y" passes.
// Both refusals carry code 1308 and differ in their text.
HRESULT CQvBaseField::CheckFieldForSubtype(const CBstr& column, PutOrigin origin) {
  if (origin == PutOrigin::kWorkflowAssignment) return S_OK;
  const CBstr& subtypeColumn = typeInfo_.subtypeColumn;
  // The subtype column has to pass here: otherwise giving an entity its first subtype could itself
  // be refused with "select a subtype first".
  if (subtypeColumn.IsEmpty() || subtypeColumn.EqualsNoCase(column)) return S_OK;
  CBstr fieldTable;
  services_.FieldProperty(column, u"SF_TABLE_NAME", fieldTable);
  // Subtypes govern only the entity's own table, so a column with no known table, or one of
  // another table, is let through.
  if (fieldTable.IsBlank() || !fieldTable.EqualsNoCase(TableName())) return S_OK;

  CBstr subtype;
  bool hasSubtype = false;
  HRESULT hr = ReadSubtype(subtype, hasSubtype);
  if (FAILED(hr)) return hr;
  if (hasSubtype) {
    bool relevant = false;
    if (FAILED(hr = SubtypeRelevance(subtype, column, relevant))) return hr;
    if (relevant) return S_OK;
    CBstr name;
    if (FAILED(hr = SubtypeNameOf(subtype, name))) return hr;
    return Fail(1308, kNotOfSubtype, column.View(), name.View());
  }
  CBstr crossSubtype;
  services_.FieldProperty(column, u"SF_IS_CROSS_SUBTYPE", crossSubtype);
  if (crossSubtype.EqualsNoCase(u"Y")) return S_OK;
  return Fail(1308, kSubtypeFirst, column.View());
}

HRESULT CQvBaseField::CheckSubtypeChange(const CBstr& column) {
  const CBstr& subtypeColumn = typeInfo_.subtypeColumn;
  const qv::sys::CriticalSectionLock guard(lock_);
  // Only a put to the subtype column of a non-virtual entity, whose type does not allow the
  // change, gets past this test to error 1072.
  if (virtual_ || typeInfo_.subtypeChangeable || subtypeColumn.IsEmpty() || !subtypeColumn.EqualsNoCase(column)) {
    return S_OK;
  }
  return Fail(1072, kSubtypeFixed);
}

HRESULT CQvBaseField::InitDefaultSubtype() {
  if (typeInfo_.subtypeColumn.IsEmpty()) return S_OK;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!virtual_) return S_OK;
  CBstr subtype;
  const HRESULT hr = services_.DefaultSubtype(TableName(), subtype);
  // Having no default subtype is no error: the successful hr is returned and the column stays
  // unset.
  if (FAILED(hr) || subtype.IsEmpty()) return hr;
  SetFieldValueKeepOriginal(typeInfo_.subtypeColumn, subtype);
  return S_OK;
}

HRESULT CQvBaseField::get_EntitySubtype(IDispatch** subtype) {
  if (!subtype) return E_POINTER;
  *subtype = nullptr;
  if (typeInfo_.subtypeColumn.IsEmpty()) return E_NOTIMPL;
  CBstr value;
  bool hasSubtype = false;
  const HRESULT hr = ReadSubtype(value, hasSubtype);
  // An entity without a subtype gives S_OK and a null pointer, so callers must test the pointer as
  // well as the result.
  if (FAILED(hr) || !hasSubtype) return hr;
  return services_.GetSubtypeInfo(TableName(), value, subtype);
}

void CQvBaseField::UndoIrrelevantToSubtype(const CBstr& subtype) {
  for (const CBstr& name : fields_.Names()) {
    // The subtype column is skipped because undoing it would take back the subtype the other
    // fields are being judged by.
    if (!fields_.IsModified(name) || name.EqualsNoCase(typeInfo_.subtypeColumn)) continue;
    bool relevant = false;
    // A subtype that cannot answer keeps the field.
    if (FAILED(SubtypeRelevance(subtype, name, relevant)) || relevant) continue;
    fields_.UndoEntry(name);
  }
}

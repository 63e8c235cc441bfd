// Transient fields: requirement fields that exist only in the client's
// customization, listed by every requirement type while they live.
#include "client/core/errors/global_errors.h"
#include "client/entities/customization/fields/customization_fields.h"

using qv::customization::FieldState;

namespace {

constexpr LONG kInvalidArgument = 1002;
constexpr UINT kNoFieldsForTable = 318;
constexpr UINT kDuplicateName = 320;
constexpr UINT kInvalidEntityType = 322;

bool IsRequirementTable(const CBstr& table) { return qv::text::CompareNoCase(table.View(), u"REQ") == 0; }

}  // namespace

// Builds the field outside the collection, fills in its state and flags, and inserts it once it is
// complete. The column is then added to all requirement types, whereas CreateUserField adds its
// column to type 0 alone. Name checks are left to the caller: AddTransientField makes them first.
HRESULT CCustomizationFields::CreateTransientField(const CBstr& table, const CBstr& column, const CBstr& label,
                                                   const Masks& masks, FieldPtr& field) {
  CComPtr<CCustomizationFields> owner;
  HRESULT hr = context_->Fields(owner);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CCustomizationField::Create(context_, table, column, label, true, field))) return hr;
  FieldState s = field->Snapshot();
  s.columnType = CBstr(u"char");
  s.userColumnType = CBstr(u"char");
  s.editMask = CBstr(u"");
  s.editStyle = CBstr(u"");
  s.fieldSize = 255;
  s.isActive = VARIANT_TRUE;
  s.isVirtual = VARIANT_TRUE;
  s.isEdit = VARIANT_TRUE;
  s.isTransient = VARIANT_TRUE;
  s.sanitization = CBstr(u"none");
  // Pointers to members let one loop clear these flags, so that none keeps a value that Create
  // gave it. A further VARIANT_BOOL of FieldState that has to be off for transient fields must be
  // added to this list.
  for (VARIANT_BOOL FieldState::*off :
       {&FieldState::isToSum, &FieldState::isByCode, &FieldState::isCanFilter, &FieldState::isCanGroup,
        &FieldState::isCustomizable, &FieldState::isKeepValue, &FieldState::isMail, &FieldState::isHistory,
        &FieldState::isKey, &FieldState::isRequired, &FieldState::isSystem, &FieldState::isVerify,
        &FieldState::isSearchable, &FieldState::isTransitionLogic, &FieldState::versionControl,
        &FieldState::isMultiValue, &FieldState::isTemplate, &FieldState::isCrossSubtype,
        &FieldState::isSupportsHistory, &FieldState::isSupportsRequired}) {
    s.*off = VARIANT_FALSE;
  }
  s.keyOrder = 0;
  s.rootId = qv::customization::OwnedVariant();
  s.referenceTable = s.referenceNameColumn = s.referenceIdColumn = CBstr(u"");
  s.grantModify = masks.grantModify;
  s.ownerSensible = masks.ownerSensible;
  s.visibleForGroups = masks.visibleForGroups;
  // Replace stores the whole snapshot, so the setters below must come after it: s was copied
  // before they ran and would bring the old flags back.
  field->Replace(s);
  if (FAILED(hr = field->put_NewCreated(VARIANT_TRUE))) return hr;
  if (FAILED(hr = field->put_Updated(VARIANT_TRUE))) return hr;
  if (FAILED(hr = field->put_VersionControl(VARIANT_FALSE))) return hr;
  Insert(field);
  std::shared_ptr<qv::customization::IRequirementTypeColumns> types;
  if (FAILED(hr = context_->RequirementTypes(types))) return hr;
  return types->AddColumnToAllTypes(column);
}

// Checks table, column, duplicate and label in that order, and the first failure decides the
// message. A missing label gives the same message as an unknown table. *pVal is null when a check
// fails.
HRESULT CCustomizationFields::AddTransientField(BSTR TableName, BSTR FieldName, BSTR LabelName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr table(TableName);
    const CBstr column(FieldName);
    const CBstr label(LabelName);
    if (table.IsEmpty() || !HasTable(table)) return Fail(kInvalidArgument, kNoFieldsForTable);
    if (!IsRequirementTable(table)) return Fail(kInvalidArgument, kInvalidEntityType);
    if (column.IsEmpty()) return Fail(kInvalidArgument, kNoFieldsForTable);
    FieldPtr existing;
    // Any result other than S_OK counts as a free name.
    if (FindField(table, column, existing) == S_OK) return Fail(kInvalidArgument, kDuplicateName);
    if (label.IsEmpty()) return Fail(kInvalidArgument, kNoFieldsForTable);
    FieldPtr field;
    // The masks are empty here, unlike the defaults that AddUserField takes from
    // DefaultPermissionMasks.
    const HRESULT hr = CreateTransientField(table, column, label, Masks{CBstr(u""), CBstr(u""), CBstr(u"")}, field);
    if (FAILED(hr)) return hr;
    return field->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

// Takes the field out of the collection first and then its column out of all requirement types.
HRESULT CCustomizationFields::RemoveTransientField(BSTR TableName, BSTR FieldName) {
  try {
    CComPtr<CCustomizationFields> owner;
    HRESULT hr = context_->Fields(owner);
    if (FAILED(hr)) return hr;
    const CBstr table(TableName);
    const CBstr column(FieldName);
    if (table.IsEmpty() || !HasTable(table)) return Fail(kInvalidArgument, kNoFieldsForTable);
    if (!IsRequirementTable(table)) return Fail(kInvalidArgument, kInvalidEntityType);
    FieldPtr field;
    if (column.IsEmpty() || FindField(table, column, field) != S_OK) return Fail(kInvalidArgument, kNoFieldsForTable);
    // An ordinary field is left alone and the call still succeeds, so S_OK does not prove that
    // something was removed.
    if (!field->Get(&FieldState::isTransient)) return S_OK;
    Remove(table, column);
    std::shared_ptr<qv::customization::IRequirementTypeColumns> types;
    if (FAILED(hr = context_->RequirementTypes(types))) return hr;
    return types->RemoveColumnFromAllTypes(column);
  } catch (...) {
    return FailCaught();
  }
}

/*
 * Implements one customizable field: its setters compare a new value with the stored one, store it
 * under the field's lock and mark the field updated. Setters of the flag, text, key order and root
 * id kind then reach the customization's field collection through the context and repeat the same
 * put on the twin, the field of the other step table with the same column suffix. Masks are
 * permission texts read through MaskOf and written through StoreMask; they stay on this field
 * alone. State is reached only under the lock, which is released before the context or another
 * field is called.
 */
#include "client/entities/customization/fields/customization_field.h"

#include <algorithm>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/permission_mask.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/fields/customization_fields.h"

using qv::customization::FieldState;

namespace {

// Both are used together when the context answers a group lookup with a success code other than
// S_OK.
constexpr LONG kBadGroup = 5100;
constexpr UINT kGroupNotFound = 365;

// The fields passing a value on to their twin on this thread, innermost
// last.
thread_local std::vector<const CCustomizationField*> passing;

}  // namespace

// The new object goes into field before it is filled, so the caller's pointer already holds it
// from then on. If creation fails, field keeps what it had. Updated is not touched here: a new
// field has whatever FieldState starts with.
HRESULT CCustomizationField::Create(const Context& context, const CBstr& table, const CBstr& column,
                                    const CBstr& label, bool newCreated, CComPtr<CCustomizationField>& field) {
  CComObject<CCustomizationField>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationField>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  field = made;
  made->context_ = context;
  made->state_.table = table;
  made->state_.column = column;
  made->state_.label = label;
  made->state_.newCreated = newCreated ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Copies the whole state under one lock, so its values belong together. Several single getters in
// a row give no such promise, because another thread may write between them.
FieldState CCustomizationField::Snapshot() const {
  const std::lock_guard guard(lock_);
  return state_;
}

// The updated flag inside the given state replaces the current one along with everything else, so
// a pending change mark can be lost or gained here.
void CCustomizationField::Replace(const FieldState& state) {
  const std::lock_guard guard(lock_);
  state_ = state;
}

CBstr CCustomizationField::Table() const { return Get(&State::table); }
CBstr CCustomizationField::Column() const { return Get(&State::column); }
// Anything other than VARIANT_FALSE counts as updated, not just VARIANT_TRUE.
bool CCustomizationField::IsUpdated() const { return Get(&State::updated) != VARIANT_FALSE; }

HRESULT CCustomizationField::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationField, IID_ICustomizationField);
}

HRESULT CCustomizationField::FailText(LONG code, const char16_t* text) const {
  return Global::MakeQvError(code, text, CLSID_CustomizationField, IID_ICustomizationField);
}

// Takes no exception argument, so it belongs inside a catch block, where every caller here has it.
HRESULT CCustomizationField::FailCaught() const {
  return qv::customization::CaughtError(CLSID_CustomizationField, IID_ICustomizationField);
}

template <class T>
HRESULT CCustomizationField::Read(T State::*member, T* out) const {
  if (!out) return E_POINTER;
  *out = Get(member);
  return S_OK;
}

// The output is set to null before the copy is made, so a failing copy does not leave the caller
// with a stale pointer to free.
HRESULT CCustomizationField::ReadText(TextMember member, BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  return TextOut(Get(member), out);
}

// ---- The step twin.

HRESULT CCustomizationField::FindStepTwin(CComPtr<CCustomizationField>& twin) {
  // Only the first two letters of the column decide, in either case; the field's own table is not
  // consulted. Column ST_USER_01 leads to DS_USER_01 in DESSTEPS, and DS_USER_01 leads back to
  // ST_USER_01 in STEP. Any other prefix gives S_OK with a null twin, so callers must test the
  // pointer as well as the result.
  twin = nullptr;
  const CBstr column = Column();
  // Left and Mid below need a full prefix. A column of exactly two letters still passes, with an
  // empty rest.
  if (column.GetLength() < 2) return S_OK;
  const CBstr prefix = column.Left(2);
  const CBstr rest = column.Mid(2);
  CBstr table;
  CBstr twinColumn;
  if (prefix.EqualsNoCase(CBstr(u"ST"))) {
    table = CBstr(u"DESSTEPS");
    twinColumn = CBstr(u"DS" + rest.Str());
  } else if (prefix.EqualsNoCase(CBstr(u"DS"))) {
    table = CBstr(u"STEP");
    twinColumn = CBstr(u"ST" + rest.Str());
  } else {
    return S_OK;
  }
  CComPtr<CCustomizationFields> fields;
  if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) return hr;
  // A null collection with a success code is taken as having no twin rather than as an error.
  if (fields) fields->FindField(table, twinColumn, twin);
  // A lookup that comes back to this very field counts as no twin, otherwise the field would pass
  // its value to itself.
  if (twin.get() == this) twin = nullptr;
  return S_OK;
}

HRESULT CCustomizationField::PassToTwin(const TwinCall& put) {
  // Ends the round trip. Field A passes to B, and B's put looks up its own twin and calls A's put
  // again. Usually A already holds the value and returns at its comparison; if the value does not
  // compare equal, A stores it once more and stops here, because A is still in the list. The list
  // is per thread, so a put running on another thread is not held back.
  if (std::find(passing.begin(), passing.end(), this) != passing.end()) return S_OK;
  CComPtr<CCustomizationField> twin;
  if (const HRESULT hr = FindStepTwin(twin); FAILED(hr)) return hr;
  if (!twin) return S_OK;
  // Entered only once a twin is known, so the early returns above have nothing to undo. The raw
  // pointer is valid because the entry lasts no longer than this call.
  passing.push_back(this);
  HRESULT hr = S_OK;
  try {
    hr = put(*twin);
  } catch (...) {
    // The entry must go on this path too. Left behind, it would make every later put of this field
    // on this thread skip the twin without an error.
    passing.pop_back();
    throw;
  }
  passing.pop_back();
  return hr;
}

// Fetches the collection even for a column that can have no twin. PassToTwin alone would return
// S_OK for such a column without asking the context, so an unreachable customization would go
// unreported.
HRESULT CCustomizationField::ReachAndPassToTwin(const TwinCall& put) {
  CComPtr<CCustomizationFields> fields;
  if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) return hr;
  return PassToTwin(put);
}

// ---- The families.

HRESULT CCustomizationField::PutFlag(FlagMember member, VARIANT_BOOL value,
                                     HRESULT (CCustomizationField::*put)(VARIANT_BOOL)) {
  try {
    {
      // The inner block ends the lock before the twin is called. The twin's put can call back into
      // this field on the same thread, and that call takes the same lock. Since the value and
      // Updated are stored first, an error from the steps after the block does not undo them.
      const std::lock_guard guard(lock_);
      // Compares the raw numbers, so 1 and VARIANT_TRUE, which is -1, are different values here.
      if (state_.*member == value) return S_OK;
      state_.*member = value;
      state_.updated = VARIANT_TRUE;
    }
    return ReachAndPassToTwin([&](CCustomizationField& twin) { return (twin.*put)(value); });
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::PutText(TextMember member, const CBstr& value, HRESULT (CCustomizationField::*put)(BSTR),
                                     bool setUpdatedFirst) {
  try {
    {
      const std::lock_guard guard(lock_);
      // Case is ignored, so a put that changes only the case of letters is dropped: with "Combo"
      // stored, "COMBO" returns S_OK and neither the text nor Updated changes.
      if ((state_.*member).EqualsNoCase(value)) return S_OK;
      state_.*member = value;
      if (setUpdatedFirst) state_.updated = VARIANT_TRUE;
    }
    CComPtr<CCustomizationFields> fields;
    // Reached here and not through ReachAndPassToTwin because the late Updated mark has to fall
    // between reaching the collection and calling the twin.
    if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) return hr;
    if (!setUpdatedFirst) SetUpdated();
    return PassToTwin([&](CCustomizationField& twin) {
      // The put takes a BSTR, so the twin is handed a temporary one that stays owned here and is
      // freed after the call.
      BSTR text = value.AllocSysString();
      const HRESULT hr = (twin.*put)(text);
      SysFreeString(text);
      return hr;
    });
  } catch (...) {
    return FailCaught();
  }
}

// For flags that belong to this field alone. It asks neither the context nor a twin, so it
// succeeds even when the customization cannot be reached.
HRESULT CCustomizationField::PutPlainFlag(FlagMember member, VARIANT_BOOL value) {
  const std::lock_guard guard(lock_);
  if (state_.*member == value) return S_OK;
  state_.*member = value;
  state_.updated = VARIANT_TRUE;
  return S_OK;
}

// ---- Plain getters and the families' members.

HRESULT CCustomizationField::get_UserLabel(BSTR* pVal) { return ReadText(&State::label, pVal); }
HRESULT CCustomizationField::get_TableName(BSTR* pVal) { return ReadText(&State::table, pVal); }
HRESULT CCustomizationField::get_ColumnName(BSTR* pVal) { return ReadText(&State::column, pVal); }
HRESULT CCustomizationField::get_ColumnType(BSTR* pVal) { return ReadText(&State::columnType, pVal); }
HRESULT CCustomizationField::get_EditStyle(BSTR* pVal) { return ReadText(&State::editStyle, pVal); }
HRESULT CCustomizationField::put_EditStyle(BSTR newVal) {
  return PutText(&State::editStyle, CBstr(newVal), &CCustomizationField::put_EditStyle, true);
}
HRESULT CCustomizationField::get_UserColumnType(BSTR* pVal) { return ReadText(&State::userColumnType, pVal); }
HRESULT CCustomizationField::put_UserColumnType(BSTR newVal) {
  return PutText(&State::userColumnType, CBstr(newVal), &CCustomizationField::put_UserColumnType, true);
}
HRESULT CCustomizationField::get_EditMask(BSTR* pVal) { return ReadText(&State::editMask, pVal); }
// Passes false for setUpdatedFirst, unlike the other text setters here: if the collection cannot
// be reached, the new mask stays stored but Updated keeps its old value.
HRESULT CCustomizationField::put_EditMask(BSTR newVal) {
  return PutText(&State::editMask, newVal ? CBstr(newVal) : CBstr(u""), &CCustomizationField::put_EditMask, false);
}

// Each use makes a getter and a setter over one state member. The setter hands its own address to
// PutFlag, so the twin goes through the same put, with its own comparison and Updated mark.
#define QV_FLAG_FAMILY(Name, member)                                                                \
  HRESULT CCustomizationField::get_##Name(VARIANT_BOOL* pVal) { return Read(&State::member, pVal); } \
  HRESULT CCustomizationField::put_##Name(VARIANT_BOOL newVal) {                                   \
    return PutFlag(&State::member, newVal, &CCustomizationField::put_##Name);                      \
  }
QV_FLAG_FAMILY(IsSystem, isSystem)
QV_FLAG_FAMILY(IsCanFilter, isCanFilter)
QV_FLAG_FAMILY(IsKey, isKey)
QV_FLAG_FAMILY(IsEdit, isEdit)
QV_FLAG_FAMILY(IsVerify, isVerify)
QV_FLAG_FAMILY(IsByCode, isByCode)
QV_FLAG_FAMILY(IsRequired, isRequired)
QV_FLAG_FAMILY(IsKeepValue, isKeepValue)
QV_FLAG_FAMILY(IsCustomizable, isCustomizable)
QV_FLAG_FAMILY(IsTransitionLogic, isTransitionLogic)
QV_FLAG_FAMILY(IsToSum, isToSum)
QV_FLAG_FAMILY(IsCanGroup, isCanGroup)
QV_FLAG_FAMILY(AuditUpdate, isHistory)
#undef QV_FLAG_FAMILY

HRESULT CCustomizationField::get_IsHistory(VARIANT_BOOL* pVal) { return get_AuditUpdate(pVal); }
// IsHistory and AuditUpdate are two names for the one isHistory member, so a put through either is
// seen through both.
HRESULT CCustomizationField::put_IsHistory(VARIANT_BOOL newVal) { return put_AuditUpdate(newVal); }

HRESULT CCustomizationField::get_KeyOrder(LONG* pVal) { return Read(&State::keyOrder, pVal); }
// Follows the same steps as PutFlag, written out because the value is a LONG.
HRESULT CCustomizationField::put_KeyOrder(LONG newVal) {
  try {
    {
      const std::lock_guard guard(lock_);
      if (state_.keyOrder == newVal) return S_OK;
      state_.keyOrder = newVal;
      state_.updated = VARIANT_TRUE;
    }
    return ReachAndPassToTwin([&](CCustomizationField& twin) { return twin.put_KeyOrder(newVal); });
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::get_IsActive(VARIANT_BOOL* pVal) { return Read(&State::isActive, pVal); }
HRESULT CCustomizationField::get_IsMail(VARIANT_BOOL* pVal) { return Read(&State::isMail, pVal); }
HRESULT CCustomizationField::get_FieldSize(LONG* pVal) { return Read(&State::fieldSize, pVal); }

HRESULT CCustomizationField::get_RootId(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  // VariantCopy clears its target first, so the caller's possibly uninitialized VARIANT must be
  // made empty before it. Whatever it held is not released.
  VariantInit(pVal);
  // Held during the copy so that put_RootId cannot replace the source halfway through.
  const std::lock_guard guard(lock_);
  return VariantCopy(pVal, &state_.rootId.Get());
}

HRESULT CCustomizationField::put_RootId(VARIANT newVal) {
  try {
    {
      const std::lock_guard guard(lock_);
      if (state_.rootId.Equals(newVal)) return S_OK;
      // The state keeps its own variant; newVal remains the caller's and is lent to the twin
      // below, which runs before this method returns.
      state_.rootId = qv::customization::OwnedVariant(newVal);
      state_.updated = VARIANT_TRUE;
    }
    return ReachAndPassToTwin([&](CCustomizationField& twin) { return twin.put_RootId(newVal); });
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::get_Updated(VARIANT_BOOL* pVal) { return Read(&State::updated, pVal); }
// Stores the flag as given, without comparison or twin, so it can also clear the mark that the
// setters above only set.
HRESULT CCustomizationField::put_Updated(VARIANT_BOOL newVal) {
  Set(&State::updated, newVal);
  return S_OK;
}

HRESULT CCustomizationField::get_DefaultValue(BSTR* pVal) { return ReadText(&State::defaultValue, pVal); }
HRESULT CCustomizationField::put_DefaultValue(BSTR newVal) {
  const CBstr value(newVal);
  const std::lock_guard guard(lock_);
  // An exact comparison, unlike PutText: changing "abc" to "ABC" is stored and marks the field
  // updated. The value is not passed to a twin.
  if (state_.defaultValue.Str() == value.Str()) return S_OK;
  state_.defaultValue = value;
  state_.updated = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCustomizationField::get_VersionControl(VARIANT_BOOL* pVal) { return Read(&State::versionControl, pVal); }
HRESULT CCustomizationField::put_VersionControl(VARIANT_BOOL newVal) {
  return PutPlainFlag(&State::versionControl, newVal);
}
HRESULT CCustomizationField::get_NewCreated(VARIANT_BOOL* pVal) { return Read(&State::newCreated, pVal); }
// Marks the field updated when the flag changes, whereas Create writes the same flag without doing
// so.
HRESULT CCustomizationField::put_NewCreated(VARIANT_BOOL newVal) { return PutPlainFlag(&State::newCreated, newVal); }
HRESULT CCustomizationField::get_IsSearchable(VARIANT_BOOL* pVal) { return Read(&State::isSearchable, pVal); }
HRESULT CCustomizationField::put_IsSearchable(VARIANT_BOOL newVal) {
  return PutPlainFlag(&State::isSearchable, newVal);
}

HRESULT CCustomizationField::get_IsVirtual(VARIANT_BOOL* pVal) { return Read(&State::isVirtual, pVal); }
HRESULT CCustomizationField::get_IsMultiValue(VARIANT_BOOL* pVal) { return Read(&State::isMultiValue, pVal); }
HRESULT CCustomizationField::get_IsTemplate(VARIANT_BOOL* pVal) { return Read(&State::isTemplate, pVal); }
HRESULT CCustomizationField::get_IsCrossSubtype(VARIANT_BOOL* pVal) { return Read(&State::isCrossSubtype, pVal); }
HRESULT CCustomizationField::get_IsSupportsHistory(VARIANT_BOOL* pVal) {
  return Read(&State::isSupportsHistory, pVal);
}
HRESULT CCustomizationField::get_IsSupportsRequired(VARIANT_BOOL* pVal) {
  return Read(&State::isSupportsRequired, pVal);
}
// Reads the same member as get_ReferenceTable, for callers that hold the other interface.
HRESULT CCustomizationField::GetReferenceTable(BSTR* pVal) { return ReadText(&State::referenceTable, pVal); }
HRESULT CCustomizationField::get_IsTransient(VARIANT_BOOL* pVal) { return Read(&State::isTransient, pVal); }
HRESULT CCustomizationField::get_OutputSanitizationType(BSTR* pVal) { return ReadText(&State::sanitization, pVal); }
HRESULT CCustomizationField::get_IsSupportDataHiding(VARIANT_BOOL* pVal) {
  return Read(&State::isSupportDataHiding, pVal);
}

// ---- By-code reference.

HRESULT CCustomizationField::get_ReferenceTable(BSTR* pVal) { return ReadText(&State::referenceTable, pVal); }
// Stores without comparing and leaves Updated and the twin alone, so this put by itself does not
// mark the field as changed. The name column setter below works the same way.
HRESULT CCustomizationField::put_ReferenceTable(BSTR newVal) {
  Set(&State::referenceTable, CBstr(newVal));
  return S_OK;
}
HRESULT CCustomizationField::get_ReferenceNameColumn(BSTR* pVal) {
  return ReadText(&State::referenceNameColumn, pVal);
}
HRESULT CCustomizationField::put_ReferenceNameColumn(BSTR newVal) {
  Set(&State::referenceNameColumn, CBstr(newVal));
  return S_OK;
}

// ---- Masks.

HRESULT CCustomizationField::GetVisibleInNewBugText(CBstr& mask) {
  // A stored "0" stands for every group and is resolved on first reading, so this getter can write
  // to the state. The lock is not held while the context builds the mask, which is why the stored
  // text is tested again afterwards. If another thread stored "01" meanwhile, "01" is kept and
  // returned.
  mask = Get(&State::visibleInNewBug);
  if (!mask.EqualsNoCase(CBstr(u"0"))) return S_OK;
  CBstr all;
  if (const HRESULT hr = context_->AllGroupsMask(all); FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  // Another thread may have set a mask meanwhile: only "0" is replaced.
  if (state_.visibleInNewBug.EqualsNoCase(CBstr(u"0"))) state_.visibleInNewBug = all;
  mask = state_.visibleInNewBug;
  return S_OK;
}

// Only the new defect mask can fail here, since it alone may need the context; the others are
// plain copies.
HRESULT CCustomizationField::MaskOf(MaskMember member, CBstr& mask) {
  if (member == &State::visibleInNewBug) return GetVisibleInNewBugText(mask);
  mask = Get(member);
  return S_OK;
}

// Does not compare; its callers decide beforehand that there is a change, so that an unchanged
// mask does not mark the field updated.
void CCustomizationField::StoreMask(MaskMember member, const CBstr& mask) {
  const std::lock_guard guard(lock_);
  state_.*member = mask;
  state_.updated = VARIANT_TRUE;
}

HRESULT CCustomizationField::PutMaskLong(MaskMember member, LONG value, bool replace) {
  try {
    CBstr mask;
    if (const HRESULT hr = MaskOf(member, mask); FAILED(hr)) return hr;
    // Compared with the mask as readers see it. A stored "0" in the new defect mask has been
    // expanded by now, so a value matching the expanded mask is no change.
    if (!PermissionMaskDiffersFromLong(value, mask)) return S_OK;
    // With replace, nothing of the old mask is carried over. Without it, value 5 (binary 101)
    // gives groups 0 and 2 a '1' and groups 1 and 3 to 31 a '0', while group 40 keeps what it had.
    CBstr result = replace ? CBstr(u"0") : mask;
    if (replace) {
      PermissionMaskFromLong(value, result);
    } else {
      // Groups 0 to 31 from the value, the higher ones as they were.
      for (LONG group = 0; group < 32; ++group) {
        // Each bit is taken separately, so the sign bit is simply group 31, and -1 grants all 32
        // groups.
        ModifyPermissionForGroupInMask(result, group, (value >> group) & 1 ? u'1' : u'0');
      }
    }
    StoreMask(member, result);
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// A LONG has room for 32 groups. Access of higher groups can be read only through the text or
// per-group members.
HRESULT CCustomizationField::get_GrantModifyMask(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = PermissionMaskToLong(Get(&State::grantModify));
  return S_OK;
}
// The only one of the four LONG setters that replaces the whole mask instead of merging into it.
HRESULT CCustomizationField::put_GrantModifyMask(LONG newVal) { return PutMaskLong(&State::grantModify, newVal, true); }
HRESULT CCustomizationField::get_OwnerSensibleMask(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = PermissionMaskToLong(Get(&State::ownerSensible));
  return S_OK;
}
HRESULT CCustomizationField::put_OwnerSensibleMask(LONG newVal) {
  return PutMaskLong(&State::ownerSensible, newVal, false);
}
HRESULT CCustomizationField::get_VisibleForGroups(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = PermissionMaskToLong(Get(&State::visibleForGroups));
  return S_OK;
}
HRESULT CCustomizationField::put_VisibleForGroups(LONG newVal) {
  return PutMaskLong(&State::visibleForGroups, newVal, false);
}
// The result is zeroed first, so a failure to expand the mask leaves the caller with no groups
// rather than garbage.
HRESULT CCustomizationField::get_IsVisibleInNewBug(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    CBstr mask;
    if (const HRESULT hr = GetVisibleInNewBugText(mask); FAILED(hr)) return hr;
    *pVal = PermissionMaskToLong(mask);
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}
HRESULT CCustomizationField::put_IsVisibleInNewBug(LONG newVal) {
  return PutMaskLong(&State::visibleInNewBug, newVal, false);
}

HRESULT CCustomizationField::PutMaskText(MaskMember member, BSTR value) {
  // A null text is refused here, while the setters of the text family accept one.
  if (!value) return E_POINTER;
  try {
    const CBstr text(value);
    CBstr current;
    if (const HRESULT hr = MaskOf(member, current); FAILED(hr)) return hr;
    // Putting "0" over an expanded new defect mask does count as a change: "0" is stored with
    // Updated set, and the next reading expands it to every group again.
    if (current.EqualsNoCase(text)) return S_OK;
    StoreMask(member, text);
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::get_GrantModifyText(BSTR* pVal) { return ReadText(&State::grantModify, pVal); }
HRESULT CCustomizationField::put_GrantModifyText(BSTR newVal) { return PutMaskText(&State::grantModify, newVal); }
HRESULT CCustomizationField::get_OwnerSensibleText(BSTR* pVal) { return ReadText(&State::ownerSensible, pVal); }
HRESULT CCustomizationField::put_OwnerSensibleText(BSTR newVal) {
  return PutMaskText(&State::ownerSensible, newVal);
}
HRESULT CCustomizationField::get_VisibleForGroupsText(BSTR* pVal) {
  return ReadText(&State::visibleForGroups, pVal);
}
HRESULT CCustomizationField::put_VisibleForGroupsText(BSTR newVal) {
  return PutMaskText(&State::visibleForGroups, newVal);
}
// Goes through the expansion, unlike the other three text getters, which return the stored text.
// That takes it to the context, hence the error handling that ReadText does without.
HRESULT CCustomizationField::get_VisibleInNewBugText(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr mask;
    if (const HRESULT hr = GetVisibleInNewBugText(mask); FAILED(hr)) return hr;
    return TextOut(mask, pVal);
  } catch (...) {
    return FailCaught();
  }
}
HRESULT CCustomizationField::put_VisibleInNewBugText(BSTR newVal) {
  return PutMaskText(&State::visibleInNewBug, newVal);
}
HRESULT CCustomizationField::put_IsSupportsRequired(VARIANT_BOOL newVal) {
  return PutPlainFlag(&State::isSupportsRequired, newVal);
}
HRESULT CCustomizationField::put_IsSupportsHistory(VARIANT_BOOL newVal) {
  return PutPlainFlag(&State::isSupportsHistory, newVal);
}

// ---- Per-group access.

HRESULT CCustomizationField::GetForGroup(MaskMember member, const VARIANT& group, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = VARIANT_FALSE;
  try {
    LONG id = -1;
    HRESULT hr = context_->ResolveGroup(group, &id);
    if (FAILED(hr)) return hr;
    // The lookup has three outcomes: a failure is returned as it is, S_OK means id is usable, and
    // any other success code becomes the group error. Testing with FAILED alone would let the last
    // case continue with an id that was not found.
    if (hr != S_OK) return Fail(kBadGroup, kGroupNotFound);
    CBstr mask;
    if (FAILED(hr = MaskOf(member, mask))) return hr;
    *value = IsGroupInPermissionMask(mask, id) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::PutForGroup(MaskMember member, const VARIANT& group, VARIANT_BOOL value) {
  try {
    LONG id = -1;
    HRESULT hr = context_->ResolveGroup(group, &id);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return Fail(kBadGroup, kGroupNotFound);
    CBstr mask;
    if (FAILED(hr = MaskOf(member, mask))) return hr;
    // Works on a copy of the mask and stores it only if the change was reported as made, so
    // repeating a put does not mark the field updated. Exactly VARIANT_TRUE writes '1'; any other
    // value, 1 included, writes '0'.
    if (ModifyPermissionForGroupInMask(mask, id, value == VARIANT_TRUE ? u'1' : u'0')) StoreMask(member, mask);
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::GroupsOf(MaskMember member, IList** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  try {
    CBstr mask;
    // Reaching the customization comes first, as for every group member.
    if (const HRESULT hr = MaskOf(member, mask); FAILED(hr)) return hr;
    // The context receives a copy of the mask, so no lock is held while it builds the list.
    return context_->GroupList(mask, groups);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::get_GrantModifyForGroup(VARIANT Group, VARIANT_BOOL* pVal) {
  return GetForGroup(&State::grantModify, Group, pVal);
}
HRESULT CCustomizationField::put_GrantModifyForGroup(VARIANT Group, VARIANT_BOOL newVal) {
  return PutForGroup(&State::grantModify, Group, newVal);
}
HRESULT CCustomizationField::get_AuthorizedModifyForGroups(IList** pVal) { return GroupsOf(&State::grantModify, pVal); }
HRESULT CCustomizationField::get_OwnerSensibleForGroup(VARIANT Group, VARIANT_BOOL* pVal) {
  return GetForGroup(&State::ownerSensible, Group, pVal);
}
HRESULT CCustomizationField::put_OwnerSensibleForGroup(VARIANT Group, VARIANT_BOOL newVal) {
  return PutForGroup(&State::ownerSensible, Group, newVal);
}
HRESULT CCustomizationField::get_AuthorizedOwnerSensibleForGroups(IList** pVal) {
  return GroupsOf(&State::ownerSensible, pVal);
}
HRESULT CCustomizationField::get_VisibleInNewBugForGroup(VARIANT Group, VARIANT_BOOL* pVal) {
  return GetForGroup(&State::visibleInNewBug, Group, pVal);
}
// The mask is expanded before the one group is changed. With groups 0, 1 and 2 and a stored "0",
// taking access from group 1 leaves 0 and 2 allowed; working on the bare "0" would lose them.
HRESULT CCustomizationField::put_VisibleInNewBugForGroup(VARIANT Group, VARIANT_BOOL newVal) {
  return PutForGroup(&State::visibleInNewBug, Group, newVal);
}
// For a stored "0" this lists every user group of the project, and the expanded mask stays in the
// state.
HRESULT CCustomizationField::get_AuthorizedVisibleInNewBugForGroups(IList** pVal) {
  return GroupsOf(&State::visibleInNewBug, pVal);
}
// This mask has no expansion: a stored "0" is read as it stands, not as every group.
HRESULT CCustomizationField::get_VisibleForGroup(VARIANT Group, VARIANT_BOOL* pVal) {
  return GetForGroup(&State::visibleForGroups, Group, pVal);
}
HRESULT CCustomizationField::put_VisibleForGroup(VARIANT Group, VARIANT_BOOL newVal) {
  return PutForGroup(&State::visibleForGroups, Group, newVal);
}
HRESULT CCustomizationField::get_AuthorizedVisibleForGroups(IList** pVal) {
  return GroupsOf(&State::visibleForGroups, pVal);
}

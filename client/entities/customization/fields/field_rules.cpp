// The setters of a customization field that carry rules of their own: the
// data type, memo guards, size, list binding, activation, label, mail,
// multi-value, searchable and output sanitization.
#include <array>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/fields/customization_field.h"
#include "client/entities/customization/fields/customization_fields.h"
#include "client/entities/customization/fields/field_lists.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

using qv::customization::FieldState;

namespace {

// The LONG codes go first to Fail and FailText. The UINT ones go second to Fail as message
// numbers, where FailText takes the literal text instead.
constexpr LONG kInvalidArgument = 1002;
constexpr LONG kMemoGuard = 1076;
constexpr LONG kBadName = 5100;
constexpr LONG kBadValue = 5105;
constexpr LONG kNoMultiValue = 5210;
constexpr UINT kInvalidTypeDefinition = 309;
constexpr UINT kInvalidType = 314;
constexpr UINT kInvalidFieldName = 319;
constexpr UINT kDuplicateName = 320;
constexpr UINT kMultiValueRefused = 321;
constexpr UINT kNotInValueSet = 217;
constexpr UINT kForeignList = 663;
constexpr const char16_t* kMemoTypeFixed = u"Can't change memo field type";
constexpr const char16_t* kNoTurningIntoMemo = u"Can't change field type to memo";

bool Is(const CBstr& text, std::u16string_view word) { return qv::text::CompareNoCase(text.View(), word) == 0; }

struct WordCode {
  std::u16string_view word;
  LONG code;
};

// Data type words and the codes TypeCode answers for them. A word outside this table makes
// TypeCode fail.
constexpr std::array kColumnTypes = {
    WordCode{u"char", 3}, WordCode{u"number", 0}, WordCode{u"float", 2},    WordCode{u"memo", 4},
    WordCode{u"date", 5}, WordCode{u"time", 6},   WordCode{u"datetime", 25},
};

// Edit styles that decide the type code by themselves. TreeCombo and DateCombo are absent on
// purpose of the look-up: such fields get their code from the root id or the data type word.
constexpr std::array kStyleTypes = {
    WordCode{u"UserCombo", 8},
    WordCode{u"CycleCombo", 9},
    WordCode{u"HostCombo", 10},
    WordCode{u"CycleTreeCombo", 12},
    WordCode{u"ReqTreeCombo", 13},
    WordCode{u"ReqTypeCombo", 14},
    WordCode{u"ReleaseSingleTreeCombo", 15},
    WordCode{u"ReleaseMultiTreeCombo", 16},
    WordCode{u"ReleaseCycleSingleTreeCombo", 17},
    WordCode{u"ReleaseCycleMultiTreeCombo", 18},
    WordCode{u"AppEntityTreeCombo", 19},
    WordCode{u"ChangeEntityTreeCombo", 20},
    WordCode{u"BaselineSingleTreeCombo", 23},
    WordCode{u"EncryptedField", 27},
    WordCode{u"EncryptedFieldEx", 29},
    WordCode{u"ResourceTreeCombo", 26},
    WordCode{u"AppComponentEntityCombo", 28},
};

// What put_Type writes into the state for one code: the two texts as they stand, and two flags
// that change grouping and filtering.
struct TypeSetting {
  LONG code;
  std::u16string_view userColumnType;
  std::u16string_view editStyle;
  bool canGroup;
  bool noFilter;
};

// The codes put_Type accepts. TypeCode can answer more than these, for example 11 for a subject
// root or 12 for CycleTreeCombo, and put_Type refuses those.
constexpr std::array kTypeSettings = {
    TypeSetting{0, u"number", u"", false, false},         TypeSetting{2, u"float", u"", false, false},
    TypeSetting{3, u"char", u"", false, false},           TypeSetting{4, u"memo", u"", false, false},
    TypeSetting{5, u"date", u"DateCombo", false, false},  TypeSetting{6, u"time", u"", false, false},
    TypeSetting{7, u"char", u"TreeCombo", true, false},   TypeSetting{8, u"char", u"UserCombo", true, false},
    TypeSetting{9, u"char", u"CycleCombo", false, false}, TypeSetting{10, u"char", u"HostCombo", false, false},
    TypeSetting{25, u"datetime", u"", false, false},      TypeSetting{27, u"char", u"EncryptedField", false, true},
    TypeSetting{29, u"char", u"EncryptedFieldEx", false, true},
};

// Takes a code as TypeCode answers it. Plain data types (0, 2, 3, 4, 5, 6, 25) are not in the
// list, and neither is 8, the UserCombo code.
bool TypeSupportsMultiValue(LONG code) {
  constexpr std::array kCodes = {7, 9, 10, 11, 12, 13, 19, 20, 24, 26, 28};
  for (const int c : kCodes) {
    if (c == code) return true;
  }
  return false;
}

// Strips blanks at both ends and keeps those inside. A text of blanks alone becomes empty, which
// put_UserLabel relies on to refuse it.
CBstr Trimmed(const CBstr& text) {
  std::u16string_view view = text.View();
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
  while (!view.empty() && blank(view.front())) view.remove_prefix(1);
  while (!view.empty() && blank(view.back())) view.remove_suffix(1);
  return CBstr(view);
}

}  // namespace

// ---- Type.

HRESULT CCustomizationField::TypeCode(LONG* code) {
  *code = 0;
  // The code is worked out in layers, each overriding the one before: data type word, memo column,
  // root id, edit style. For example, a "char" field with root 5 and style "UserCombo" goes 3,
  // then 7, then 8.
  const FieldState state = Snapshot();
  const CBstr& word = state.userColumnType.IsEmpty() ? state.columnType : state.userColumnType;
  bool known = false;
  for (const WordCode& entry : kColumnTypes) {
    if (Is(word, entry.word)) {
      *code = entry.code;
      known = true;
      break;
    }
  }
  // This check comes before the root and the style, so a field with an unknown word fails even if
  // its style has a code of its own.
  if (!known) return Fail(kInvalidArgument, kInvalidTypeDefinition);
  // The user type may say something else, but a column stored as memo counts as memo.
  if (Is(state.columnType, u"memo")) *code = 4;
  LONG root = 0;
  // A root of 0 counts as no list here, just like an empty one.
  if (state.rootId.AsLong(root) && root != 0) {
    CComPtr<CCustomizationFields> fields;
    if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) return hr;
    CComPtr<CCustomizationField> subject;
    *code = 7;
    if (fields && SUCCEEDED(fields->FindField(CBstr(u"TEST"), CBstr(u"TS_SUBJECT"), subject)) && subject) {
      // A field sharing the root of TEST.TS_SUBJECT gets 11 instead of 7. Equals wants the same
      // VARIANT type as well as the same number. If the subject field can't be found, 7 stands.
      if (subject->Get(&State::rootId).Equals(state.rootId.Get())) *code = 11;
    }
  }
  // Runs last so that a style in the table wins over the list codes 7 and 11. A style that is not
  // in the table leaves the code alone.
  for (const WordCode& entry : kStyleTypes) {
    if (Is(state.editStyle, entry.word)) {
      *code = entry.code;
      break;
    }
  }
  return S_OK;
}

HRESULT CCustomizationField::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    return TypeCode(pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::put_Type(LONG newVal) {
  try {
    // Memo is judged by the stored column type, not the user type. The two checks below let a memo
    // field stay memo and any other field stay non-memo, so the rest of the method never crosses
    // that border.
    const bool memo = Is(Get(&State::columnType), u"memo");
    if (memo && newVal != 4) return FailText(kMemoGuard, kMemoTypeFixed);
    if (!memo && newVal == 4) return FailText(kMemoGuard, kNoTurningIntoMemo);
    const TypeSetting* setting = nullptr;
    for (const TypeSetting& entry : kTypeSettings) {
      if (entry.code == newVal) setting = &entry;
    }
    bool changed = false;
    {
      // The old texts are compared and the new ones stored under one lock, so `changed` describes
      // exactly this update. The lock ends before the twin is called and before TypeCode takes its
      // own snapshot.
      const std::lock_guard guard(lock_);
      const CBstr oldStyle = state_.editStyle;
      const CBstr oldUserType = state_.userColumnType;
      // Grouping starts from off and comes back only for the codes whose setting allows it, 7 and
      // 8.
      state_.isCanGroup = VARIANT_FALSE;
      if (setting) {
        state_.userColumnType = CBstr(setting->userColumnType);
        state_.editStyle = CBstr(setting->editStyle);
        if (setting->canGroup) state_.isCanGroup = VARIANT_TRUE;
        // Filtering is only switched off here, for codes 27 and 29. The other types leave the flag
        // as it is.
        if (setting->noFilter) state_.isCanFilter = VARIANT_FALSE;
        // Only char (3) and memo (4) get "text". The same two codes are the ones
        // put_OutputSanitizationType accepts for a value other than "none".
        state_.sanitization = CBstr(newVal == 3 || newVal == 4 ? u"text" : u"none");
        // Only the style and the user type decide whether the field changed, ignoring case.
        // Setting the same type twice therefore does not reach the twin the second time.
        changed = !state_.editStyle.EqualsNoCase(oldStyle) || !state_.userColumnType.EqualsNoCase(oldUserType);
        if (changed) state_.updated = VARIANT_TRUE;
      }
    }
    if (!setting) return Fail(kBadValue, kInvalidType);
    HRESULT hr = S_OK;
    if (changed) hr = ReachAndPassToTwin([&](CCustomizationField& twin) { return twin.put_Type(newVal); });
    if (FAILED(hr)) return hr;
    // The code is worked out anew rather than taken from `newVal`, because the root id still
    // counts. Setting 3 on a field with a root gives 7, which may stay multi-value; setting 0 on a
    // field without a root gives 0, and the flag is dropped.
    if (Get(&State::updated) && Get(&State::isMultiValue)) {
      LONG code = 0;
      if (SUCCEEDED(TypeCode(&code)) && !TypeSupportsMultiValue(code)) Set(&State::isMultiValue, VARIANT_FALSE);
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// ---- Label.

HRESULT CCustomizationField::put_UserLabel(BSTR newVal) {
  try {
    const CBstr given(newVal);
    const CBstr trimmed = Trimmed(given);
    const FieldState state = Snapshot();
    // The comparison is exact, so changing only the case, "status" to "Status", goes on as a real
    // change.
    if (trimmed.Str() == state.label.Str()) return S_OK;
    if (trimmed.IsEmpty()) return Fail(kBadName, kInvalidFieldName);
    // Labels must differ only among active fields of one table. An inactive field may take a label
    // already in use.
    if (state.isActive) {
      CComPtr<CCustomizationFields> fields;
      if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) return hr;
      std::vector<CComPtr<CCustomizationField>> same;
      if (fields) fields->TableFields(state.table, same);
      // The other fields are read before this field's lock is taken below, so the lock is not held
      // while their snapshots are made.
      for (const CComPtr<CCustomizationField>& other : same) {
        if (other.get() == this) continue;
        const FieldState theirs = other->Snapshot();
        // A different object for the same column is the same field for this purpose, so its label
        // is no duplicate. Inactive fields don't reserve their labels either.
        if (theirs.column.EqualsNoCase(state.column) || !theirs.isActive) continue;
        if (theirs.label.EqualsNoCase(trimmed)) return Fail(kBadName, kDuplicateName);
      }
    }
    {
      const std::lock_guard guard(lock_);
      state_.label = given;
      state_.updated = VARIANT_TRUE;
    }
    return PassToTwin([&](CCustomizationField& twin) { return twin.put_UserLabel(newVal); });
  } catch (...) {
    return FailCaught();
  }
}

// ---- Activation.

HRESULT CCustomizationField::put_IsActive(VARIANT_BOOL newVal) {
  try {
    CComPtr<CCustomizationFields> fields;
    // Done before anything is stored: if the customization can't be reached, the field keeps its
    // old state.
    if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) return hr;
    const bool on = newVal != VARIANT_FALSE;
    bool system = false;
    CBstr table;
    CBstr column;
    {
      const std::lock_guard guard(lock_);
      // Compares the raw VARIANT_BOOL, so a call that changes nothing ends before it marks the
      // field updated or reaches the twin.
      if (state_.isActive == newVal) return S_OK;
      state_.isActive = newVal;
      state_.updated = VARIANT_TRUE;
      // Copied out under the lock because the calls that follow run without it and need values
      // from the same moment.
      system = state_.isSystem != VARIANT_FALSE;
      table = state_.table;
      column = state_.column;
      // Only user fields are reset; a system field keeps its definition and just loses the active
      // flag. The reset undoes what a user may have set: the label goes back to the column name,
      // the type to "char", and the root is emptied.
      if (!on && !system) {
        // Back to the free state of a user field.
        state_.isHistory = VARIANT_FALSE;
        state_.keyOrder = 0;
        state_.label = column;
        state_.editMask = CBstr(u"");
        // Grouping survives the reset for a field with a positive size. A size of -1 or 0 turns it
        // off.
        if (state_.fieldSize <= 0) state_.isCanGroup = VARIANT_FALSE;
        state_.isKeepValue = VARIANT_FALSE;
        state_.userColumnType = CBstr(u"char");
        state_.isRequired = VARIANT_FALSE;
        state_.isByCode = VARIANT_FALSE;
        state_.rootId = qv::customization::OwnedVariant();
        state_.isEdit = VARIANT_TRUE;
        state_.isVerify = VARIANT_FALSE;
        state_.isMail = VARIANT_FALSE;
        state_.isCanFilter = VARIANT_TRUE;
        state_.isMultiValue = VARIANT_FALSE;
        state_.editStyle = CBstr(u"");
      }
    }
    // Switching a system field off ends here, before the requirement types and the twin.
    if (!on && system) return S_OK;
    // For REQ the change goes to the requirement types and the twin is not called. Switching on
    // adds the column to type 0 only, while switching off removes it from all types.
    if (Is(table, u"REQ")) {
      std::shared_ptr<qv::customization::IRequirementTypeColumns> types;
      if (const HRESULT hr = context_->RequirementTypes(types); FAILED(hr)) return hr;
      return on ? types->AddColumnToType(0, column) : types->RemoveColumnFromAllTypes(column);
    }
    return PassToTwin([&](CCustomizationField& twin) { return twin.put_IsActive(newVal); });
  } catch (...) {
    return FailCaught();
  }
}

// ---- Mail.

HRESULT CCustomizationField::put_IsMail(VARIANT_BOOL newVal) {
  // Only switching the flag on is refused for this column; switching it off goes through PutFlag
  // as for other fields.
  if (newVal != VARIANT_FALSE && Is(Column(), u"BG_TO_MAIL")) {
    return FailText(kInvalidArgument, u"This Field can't be putted in 'Mail On Change Of'.");
  }
  return PutFlag(&State::isMail, newVal, &CCustomizationField::put_IsMail);
}

// ---- Size and column type.

HRESULT CCustomizationField::put_FieldSize(LONG newVal) {
  // A size of -1 stands for memo here. Once a field is no longer newly created, its size can't
  // move to or from -1: 40 to 255 passes, while 40 to -1 and -1 to 40 are refused.
  try {
    LONG old = 0;
    bool hasRoot = false;
    const char16_t* refused = nullptr;
    {
      const std::lock_guard guard(lock_);
      old = state_.fieldSize;
      if (!state_.newCreated && old == -1 && newVal != -1) refused = kMemoTypeFixed;
      if (!state_.newCreated && old != -1 && newVal == -1) refused = kNoTurningIntoMemo;
      if (refused || old == newVal) {
        // Nothing to store.
      } else {
        state_.fieldSize = newVal;
        hasRoot = !state_.rootId.IsEmpty();
      }
    }
    // The refusal was only noted under the lock; the error is raised here, after the lock is
    // released.
    if (refused) return FailText(kMemoGuard, refused);
    if (old == newVal) return S_OK;
    if (hasRoot && newVal != -1) {
      CComPtr<IDispatch> list;
      const HRESULT hr = get_List(&list);
      if (FAILED(hr) || !list) return hr;
    }
    CComPtr<CCustomizationFields> fields;
    if (const HRESULT hr = context_->Fields(fields); FAILED(hr)) {
      // Reaching the customization failed: the new size stays; without
      // the collection the old one comes back.
      return hr;
    }
    const HRESULT hr = PassToTwin([&](CCustomizationField& twin) { return twin.put_FieldSize(newVal); });
    if (FAILED(hr)) {
      // The size was stored before the twin was asked, so a twin that refuses gets it undone here
      // and the two don't differ.
      Set(&State::fieldSize, old);
      return hr;
    }
    // The updated mark comes last, so a size the twin refused doesn't leave the field marked.
    SetUpdated();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::put_ColumnType(BSTR newVal) {
  try {
    const CBstr value(newVal);
    const FieldState state = Snapshot();
    // Memo is told by the size -1 here, where put_Type looks at the column type word. A newly
    // created field may still choose either.
    if (!state.newCreated) {
      const bool memo = Is(value, u"memo");
      if (state.fieldSize == -1 && !memo) return FailText(kMemoGuard, kMemoTypeFixed);
      if (state.fieldSize != -1 && memo) return FailText(kMemoGuard, kNoTurningIntoMemo);
    }
    return PutText(&State::columnType, value, &CCustomizationField::put_ColumnType, true);
  } catch (...) {
    return FailCaught();
  }
}

// ---- List.

HRESULT CCustomizationField::get_List(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // An empty root means no list, which is a success with a null pointer, not an error.
    const qv::customization::OwnedVariant root = Get(&State::rootId);
    if (root.IsEmpty()) return S_OK;
    CComPtr<IDispatch> lists;
    if (const HRESULT hr = context_->Lists(&lists); FAILED(hr)) return hr;
    CComPtr<IDispatch> found;
    if (const HRESULT hr = qv::customization::FindListHolding(lists.get(), root.Get(), found); FAILED(hr)) return hr;
    // No list of the collection holds the root, so the list last given to put_List is answered,
    // which may be null.
    if (!found) {
      const std::lock_guard guard(lock_);
      found = keptList_;
    }
    *pVal = found.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// The field stores only the root id of the list; the pointer in keptList_ is a fallback for
// get_List. Null unbinds the list by emptying the root, and get_List then answers null without
// looking at keptList_.
HRESULT CCustomizationField::put_List(IDispatch* newVal) {
  try {
    bool changed = false;
    if (newVal) {
      LONG id = 0;
      if (const HRESULT hr = qv::customization::ListRootId(newVal, id); FAILED(hr)) return hr;
      // Ids below -1000 are refused: -1000 passes and -1001 does not. The list is still kept, but
      // the root id stays as it was.
      if (id < -1000) {
        {
          const std::lock_guard guard(lock_);
          keptList_ = newVal;
        }
        return Fail(kInvalidArgument, kForeignList);
      }
      const std::lock_guard guard(lock_);
      keptList_ = newVal;
      LONG current = 0;
      // The stored root must be a VT_I4 as well as equal to count as unchanged. A VT_I2 holding 5
      // is replaced by a VT_I4 of 5 and counts as a change.
      changed = !(state_.rootId.Get().vt == VT_I4 && state_.rootId.AsLong(current) && current == id);
      state_.rootId = qv::customization::OwnedVariant::Int(id);
      if (changed) state_.updated = VARIANT_TRUE;
    } else {
      const std::lock_guard guard(lock_);
      changed = !state_.rootId.IsEmpty();
      state_.rootId = qv::customization::OwnedVariant();
      if (changed) state_.updated = VARIANT_TRUE;
    }
    if (!changed) return S_OK;
    return ReachAndPassToTwin([&](CCustomizationField& twin) { return twin.put_List(newVal); });
  } catch (...) {
    return FailCaught();
  }
}

// ---- Multi-value and searchable.

HRESULT CCustomizationField::get_CanMakeMultiValue(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    const FieldState state = Snapshot();
    // Only active user fields qualify. For the others the answer is a plain "no" with S_OK, and
    // the type isn't worked out at all.
    if (!state.isActive || state.isSystem) return S_OK;
    LONG code = 0;
    if (const HRESULT hr = TypeCode(&code); FAILED(hr)) return hr;
    *pVal = TypeSupportsMultiValue(code) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::put_IsMultiValue(VARIANT_BOOL newVal) {
  try {
    // Only switching on needs a suitable type, so the flag can be cleared whatever the type is by
    // now.
    if (newVal != VARIANT_FALSE) {
      VARIANT_BOOL can = VARIANT_FALSE;
      if (const HRESULT hr = get_CanMakeMultiValue(&can); FAILED(hr)) return hr;
      if (!can) {
        const CBstr column = Column();
        return Global::MakeFormatQvError(kNoMultiValue, kMultiValueRefused, column.Str().c_str(), nullptr);
      }
    }
    {
      const std::lock_guard guard(lock_);
      if (state_.isMultiValue == newVal) return S_OK;
      state_.isMultiValue = newVal;
      state_.updated = VARIANT_TRUE;
    }
    // A multi-value field gets a size of at least 255: 40 grows to 255, while 500 stays. It goes
    // through put_FieldSize, so that method's rules apply, and the lock must be free by now
    // because that method takes it.
    if (newVal != VARIANT_FALSE && Get(&State::fieldSize) < 255) put_FieldSize(255);
    // This setter keeps transition logic opposite to multi-value: on for one means off for the
    // other.
    put_IsTransitionLogic(newVal != VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE);
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationField::get_CanMakeSearchable(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    LONG code = 0;
    HRESULT hr = TypeCode(&code);
    if (FAILED(hr)) return hr;
    // A field bound to a list has a list code, such as 7, even if its data type is "char", so it
    // drops out here.
    if (code != 3 && code != 4) return S_OK;
    bool supported = false;
    if (FAILED(hr = context_->TextSearchSupported(supported))) return hr;
    const FieldState state = Snapshot();
    if (!supported || !state.referenceTable.IsEmpty()) return S_OK;
    std::vector<CBstr> tables;
    if (FAILED(hr = context_->TablesWith(u"SUPPORTS_TEXT_SEARCH", tables))) return hr;
    // The field's table must be among those the context names for this property. No match leaves
    // the answer at VARIANT_FALSE.
    for (const CBstr& table : tables) {
      if (table.EqualsNoCase(state.table)) *pVal = VARIANT_TRUE;
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// ---- Output sanitization.

HRESULT CCustomizationField::put_OutputSanitizationType(BSTR newVal) {
  if (!newVal) return E_POINTER;
  try {
    // Lower-cased first, so "HTML" is stored as "html" and the exact comparisons below are enough.
    const CBstr value(qv::text::ToLower(CBstr(newVal).View()));
    // Comes before the value check, so giving back the stored value succeeds even when it is
    // outside the set, such as an empty text on a field that never had one.
    if (value.Str() == Get(&State::sanitization).Str()) return S_OK;
    if (value.Str() != u"none" && value.Str() != u"text" && value.Str() != u"html") {
      return Fail(kBadValue, kNotInValueSet);
    }
    // "none" suits any type, so the type code is worked out only for "text" and "html".
    if (value.Str() != u"none") {
      LONG code = 0;
      if (const HRESULT hr = TypeCode(&code); FAILED(hr)) return hr;
      if (code != 3 && code != 4) {
        return FailText(kBadName, u"Sanitization type can only be set for fields of types String or Memo.");
      }
    }
    const std::lock_guard guard(lock_);
    state_.sanitization = value;
    state_.updated = VARIANT_TRUE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

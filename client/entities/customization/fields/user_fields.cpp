// New active user fields of a table: a free (inactive) user field of the
// table is reused first; only when there is none is a new column made,
// with the next free number, within the limits per table.
#include <algorithm>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/fields/customization_fields.h"
#include "platform/errors/com_error.h"

using qv::customization::FieldState;

namespace {

constexpr LONG kInvalidArgument = 1002;
constexpr LONG kLimit = 1076;
constexpr UINT kNoFieldsForTable = 318;
constexpr UINT kNoExtendedUdf = 316;
constexpr UINT kTooManyMemo = 317;
constexpr UINT kTooMany = 639;
constexpr int kStringLimit = 99;
constexpr LONG kStringType = 3;
constexpr LONG kMemoType = 4;

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The position of `marker` in the column, letter case ignored; npos when
// absent.
std::size_t Find(const CBstr& column, std::u16string_view marker) {
  // The column is upper-cased but the marker is not, so callers must pass it in upper case.
  const std::u16string upper = qv::text::ToUpper(column.View());
  return upper.find(marker);
}

// The number that follows the marker; 0 when there is none.
LONG NumberAfter(const CBstr& column, std::size_t position) {
  // Reads digits up to the first other character: "07" gives 7, "12A" gives 12. A number above
  // 0x7FFFFFFF gives 0, and testing after each digit keeps the sum from overflowing.
  long long value = 0;
  for (const char16_t c : column.View().substr(position)) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<LONG>(value);
}

// The smallest positive number not taken.
LONG NextFreeNumber(std::vector<LONG> taken) {
  // Sorting makes the first gap show: 1, 2, 4 gives 3, and an empty list gives 1. Duplicates, and
  // zeros from NumberAfter, leave `previous` as it is.
  std::sort(taken.begin(), taken.end());
  LONG previous = 0;
  for (const LONG n : taken) {
    if (n > previous + 1) return previous + 1;
    previous = std::max(previous, n);
  }
  return previous + 1;
}

bool IsMemo(const FieldState& state) { return qv::text::CompareNoCase(state.columnType.View(), u"memo") == 0; }

}  // namespace

// The answer is cached in templateProject_, where a negative value means not asked yet. The lock
// is released while the context is asked, so two threads may both ask; a failure is not cached and
// the next call tries again.
HRESULT CCustomizationFields::IsTemplateProject(bool& isTemplate) {
  {
    const std::lock_guard guard(lock_);
    if (templateProject_ >= 0) {
      isTemplate = templateProject_ == 1;
      return S_OK;
    }
  }
  if (const HRESULT hr = context_->IsTemplateProject(isTemplate); FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  templateProject_ = isTemplate ? 1 : 0;
  return S_OK;
}

HRESULT CCustomizationFields::DefaultPermissionMasks(const CBstr& table, Masks& masks) {
  HRESULT hr = context_->TableProperty(table, u"TB_GRANT_MODIFY", masks.grantModify);
  if (FAILED(hr)) return hr;
  masks.ownerSensible = CBstr(u"0");
  return context_->AllGroupsMask(masks.visibleForGroups);
}

// Both lists are compared exactly, letter case included, with the field's own table name.
HRESULT CCustomizationFields::ApplyEntitySupportFlags(CCustomizationField& field) {
  const CBstr table = field.Table();
  const auto listed = [&](const std::vector<CBstr>& tables) {
    for (const CBstr& name : tables) {
      if (name.Str() == table.Str()) return VARIANT_TRUE;
    }
    return VARIANT_FALSE;
  };
  std::vector<CBstr> history;
  HRESULT hr = context_->TablesWith(u"SUPPORTS_HISTORY", history);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = field.put_IsSupportsHistory(listed(history)))) return hr;
  std::vector<CBstr> customizable;
  if (FAILED(hr = context_->CustomizableTables(customizable))) return hr;
  return field.put_IsSupportsRequired(listed(customizable));
}

// The column name itself serves as the label until an active field's label begins with it; then a
// number one above the highest in use is added. With active labels RQ_USER_01 and RQ_USER_01(2)
// the result is RQ_USER_01(3); with the first alone it is RQ_USER_01(1). Letter case is ignored.
CBstr CCustomizationFields::MakeDefaultLabel(const CBstr& table, const CBstr& column) {
  std::vector<FieldPtr> fields;
  TableFields(table, fields);
  const std::u16string upperColumn = qv::text::ToUpper(column.View());
  bool taken = false;
  long long highest = 0;
  for (const FieldPtr& field : fields) {
    const FieldState state = field->Snapshot();
    if (!state.isActive) continue;
    const std::u16string label = qv::text::ToUpper(state.label.View());
    if (label.compare(0, upperColumn.size(), upperColumn) != 0) continue;
    taken = true;
    // "<column>(<n>)"
    const std::u16string_view rest = std::u16string_view(label).substr(upperColumn.size());
    // The shortest numbered ending has three characters, such as "(1)"; other endings mark the
    // name as taken without giving a number.
    if (rest.size() < 3 || rest.front() != u'(' || rest.back() != u')') continue;
    long long n = 0;
    bool digits = true;
    for (const char16_t c : rest.substr(1, rest.size() - 2)) {
      // The size test comes before the next multiplication, so a long row of digits is refused
      // instead of overflowing n.
      if (c < u'0' || c > u'9' || n > 0x7FFFFFFF) {
        digits = false;
        break;
      }
      n = n * 10 + (c - u'0');
    }
    if (digits && n > highest) highest = n;
  }
  if (!taken) return column;
  return CBstr(column.Str() + u"(" + Decimal(highest + 1) + u")");
}

// Numbers below 10 get a leading zero: prefix RQ and number 7 give RQ_USER_07, or
// RQ_USER_TEMPLATE_07 in a template project, and 12 gives RQ_USER_12. The column doubles as the
// label. The caller must pick a free number, as none is checked here.
HRESULT CCustomizationFields::CreateUserField(LONG number, const CBstr& table, const CBstr& prefix, bool memo,
                                              const Masks& masks, FieldPtr& field) {
  bool isTemplate = false;
  HRESULT hr = IsTemplateProject(isTemplate);
  if (FAILED(hr)) return hr;
  const std::u16string marker = isTemplate ? u"_USER_TEMPLATE_" : u"_USER_";
  const CBstr column(prefix.Str() + marker + (number < 10 ? u"0" : u"") + Decimal(number));
  if (FAILED(hr = CCustomizationField::Create(context_, table, column, column, true, field))) return hr;
  FieldState s = field->Snapshot();
  s.columnType = CBstr(memo ? u"memo" : u"char");
  s.userColumnType = s.columnType;
  s.editStyle = CBstr(u"");
  s.fieldSize = memo ? -1 : 40;
  s.isCanFilter = memo ? VARIANT_FALSE : VARIANT_TRUE;
  s.sanitization = CBstr(u"text");
  s.grantModify = masks.grantModify;
  s.ownerSensible = masks.ownerSensible;
  s.visibleForGroups = masks.visibleForGroups;
  field->Replace(s);
  if (FAILED(hr = field->put_NewCreated(VARIANT_TRUE))) return hr;
  if (FAILED(hr = field->put_Updated(VARIANT_TRUE))) return hr;
  if (FAILED(hr = field->put_VersionControl(VARIANT_TRUE))) return hr;
  Insert(field);
  if (qv::text::CompareNoCase(table.View(), u"REQ") == 0) {
    std::shared_ptr<qv::customization::IRequirementTypeColumns> types;
    if (FAILED(hr = context_->RequirementTypes(types))) return hr;
    if (FAILED(hr = types->AddColumnToType(0, column))) return hr;
  }
  return S_OK;
}

// Makes an inactive field active again with fresh masks and type; a label it already has is kept.
// MakeDefaultLabel runs when this field is already active, but its empty label cannot match, so
// the field does not count itself.
HRESULT CCustomizationFields::ReuseField(CCustomizationField& field, const CBstr& table, const Masks& masks,
                                         LONG type) {
  HRESULT hr = field.put_IsActive(VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  const auto putText = [&](HRESULT (CCustomizationField::*put)(BSTR), const CBstr& text) {
    // The string belongs to this lambda and is freed right after the call, so a setter passed here
    // must not keep the pointer.
    BSTR value = text.AllocSysString();
    const HRESULT result = (field.*put)(value);
    SysFreeString(value);
    return result;
  };
  if (FAILED(hr = putText(&CCustomizationField::put_GrantModifyText, masks.grantModify))) return hr;
  if (FAILED(hr = putText(&CCustomizationField::put_OwnerSensibleText, masks.ownerSensible))) return hr;
  if (FAILED(hr = putText(&CCustomizationField::put_VisibleForGroupsText, masks.visibleForGroups))) return hr;
  if (field.Get(&FieldState::label).IsEmpty()) {
    if (FAILED(hr = putText(&CCustomizationField::put_UserLabel, MakeDefaultLabel(table, field.Column())))) return hr;
  }
  return field.put_Type(type);
}

// Walks the table's fields once to count them, collect their numbers, learn the column prefix and
// look for a field to reuse. Without one it makes a new column, subject to the limits.
HRESULT CCustomizationFields::AddUserField(const CBstr& table, bool memo, FieldPtr& result) {
  result = nullptr;
  CComPtr<CCustomizationFields> owner;
  HRESULT hr = context_->Fields(owner);
  if (FAILED(hr)) return hr;
  bool extended = false;
  // Memo fields need extended support even for reuse; for string fields it is asked later, and
  // only when a new column is needed.
  if (memo) {
    if (FAILED(hr = context_->ExtendedUdfSupport(extended))) return hr;
    if (!extended) return Fail(kLimit, kNoExtendedUdf);
  }
  std::vector<FieldPtr> fields;
  if (!table.IsEmpty()) TableFields(table, fields);
  if (fields.empty()) return Fail(kInvalidArgument, kNoFieldsForTable);
  const int memoLimit = context_->ExtendedMemoFields() ? 15 : 5;
  Masks masks;
  if (FAILED(hr = DefaultPermissionMasks(table, masks))) return hr;
  bool isTemplate = false;
  if (FAILED(hr = IsTemplateProject(isTemplate))) return hr;
  const std::u16string_view marker = isTemplate ? u"_USER_TEMPLATE_" : u"_USER_";

  int users = 0;
  int counted = 0;  // string user fields, or memo ones
  std::vector<LONG> numbers;
  CBstr prefix;
  FieldPtr reuse;
  for (const FieldPtr& field : fields) {
    const FieldState s = field->Snapshot();
    if (s.isSystem) continue;
    std::size_t at = Find(s.column, marker);
    // "_USER_TEMPLATE_" also contains "_USER_", so in an ordinary project a template column is put
    // at 0, which the next test rejects as a user field.
    if (!isTemplate && Find(s.column, u"_USER_TEMPLATE_") != std::u16string::npos) at = 0;
    const bool user = !s.isByCode && at != std::u16string::npos && at > 0;
    if (!user) {
      const std::size_t plain = Find(s.column, u"_USER_");
      // A column passed over can still give the prefix: RQ_USER_TEMPLATE_01 gives RQ.
      if (plain != std::u16string::npos && plain > 0) prefix = s.column.Left(static_cast<int>(plain));
      continue;
    }
    numbers.push_back(NumberAfter(s.column, at + marker.size()));
    ++users;
    const bool isMemo = IsMemo(s);
    if (isMemo == memo) ++counted;
    if (users == 1 && (memo || s.isActive || s.updated)) prefix = s.column.Left(static_cast<int>(at));
    // An inactive string field with a pending change is not reused, while a memo field is. The
    // walk ends here, so the counts and numbers cover just the fields up to this one.
    if (!s.isActive && isMemo == memo && (memo || !s.updated)) {
      reuse = field;
      break;
    }
  }

  if (reuse) {
    // `counted` already includes the field to reuse, hence > here and >= for a new column: a count
    // of 99 allows the reuse but no 100th column.
    if (!memo && counted > kStringLimit) {
      return Global::MakeFormatQvError(kLimit, kTooMany, u"99", nullptr);
    }
    if (memo && counted > memoLimit) return Global::MakeFormatQvError(kLimit, kTooManyMemo, memoLimit);
    if (FAILED(hr = ReuseField(*reuse, table, masks, memo ? kMemoType : kStringType))) return hr;
    result = reuse;
    context_->ForgetTable(table);
    return ApplyEntitySupportFlags(*reuse);
  }

  if (memo) {
    if (counted >= memoLimit) return Global::MakeFormatQvError(kLimit, kTooManyMemo, memoLimit);
  } else {
    if (counted >= kStringLimit) return FailText(kLimit, u"Can not create more than 99 string UDFs per entity");
    if (FAILED(hr = context_->ExtendedUdfSupport(extended))) return hr;
    if (!extended) return Fail(kLimit, kNoExtendedUdf);
  }
  const LONG number = NextFreeNumber(numbers);
  // A new field with prefix ST gets a twin in DESSTEPS first, under prefix DS and the same number:
  // ST_USER_03 comes with DS_USER_03. The caller receives only the field of its own table.
  if (prefix.EqualsNoCase(CBstr(u"ST"))) {
    FieldPtr twin;
    const CBstr steps(u"DESSTEPS");
    if (FAILED(hr = CreateUserField(number, steps, CBstr(u"DS"), memo, masks, twin))) return hr;
    context_->ForgetTable(steps);
    if (FAILED(hr = ApplyEntitySupportFlags(*twin))) return hr;
  }
  FieldPtr made;
  if (FAILED(hr = CreateUserField(number, table, prefix, memo, masks, made))) return hr;
  context_->ForgetTable(table);
  if (FAILED(hr = ApplyEntitySupportFlags(*made))) return hr;
  result = made;
  return S_OK;
}

HRESULT CCustomizationFields::AddActiveField(BSTR TableName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    FieldPtr field;
    const HRESULT hr = AddUserField(CBstr(TableName), false, field);
    if (FAILED(hr)) return hr;
    return field->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationFields::AddActiveMemoField(BSTR TableName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    FieldPtr field;
    const HRESULT hr = AddUserField(CBstr(TableName), true, field);
    if (FAILED(hr)) return hr;
    return field->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

/*
 * Answers questions about one column by reading its attributes from the field metadata at each
 * call. What is kept here is the column name, the cross-table flag, a weak reference to the
 * metadata and an optional required-by-type override. Plain getters turn the text that Read
 * returns into a string, flag or number; label, visibility, required and modify answers add rules
 * based on the column's prefix or the user's group. Once the metadata is gone, Read gives empty
 * text instead of failing.
 */
#include "client/framework/field_property/field_property.h"

#include <string_view>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/server_link.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/text/string_table.h"
#include "client/framework/fields/number_text.h"
#include "client/framework/fields/system_fields.h"

// Defined here, where the trace record is complete.
template <class Answer>
HRESULT CFieldProperty::TracedFlag(const char* member, VARIANT_BOOL* value, Answer answer) const {
  // The record is a local that lives until the return, so answer runs within the member's trace.
  const CLogRecord trace = Trace(member);
  if (!value) return E_POINTER;
  *value = answer() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

namespace {

// "ts_name" matches the prefix "TS_", while "TS" does not, being shorter than the prefix.
bool StartsWithNoCase(const CBstr& text, std::u16string_view prefix) {
  return text.GetLength() >= static_cast<int>(prefix.size()) &&
         text.Left(static_cast<int>(prefix.size())).EqualsNoCase(CBstr(prefix));
}

bool StartsWithAny(const CBstr& text, std::initializer_list<std::u16string_view> prefixes) {
  for (std::u16string_view prefix : prefixes) {
    if (StartsWithNoCase(text, prefix)) return true;
  }
  return false;
}

// The label prefix of a column in a list that mixes tables.
struct LabelPrefix {
  std::u16string_view column;
  // Id of the string resource put in front of the label.
  UINT message;
};
// No prefix here begins another, so the order of the rows does not affect the match: "TSC_X" fails
// "TS_" at its third character and goes on to its own row.
constexpr LabelPrefix kLabelPrefixes[] = {
    {u"TS_", 614}, {u"BG_", 612}, {u"RQ_", 613}, {u"TSC_", 650}, {u"SCI_", 672}, {u"KPI_", 659}, {u"CY_", 658},
};

// Narrows a view from both ends and copies the text once, at the end. Only spaces are cut.
CBstr Trimmed(const CBstr& text) {
  std::u16string_view s = text.View();
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return CBstr(s);
}

}  // namespace

CLogRecord CFieldProperty::Trace(const char* member) const {
  return CLogRecord(member, true, true, true, this, g_pLogMQ);
}

HRESULT CFieldProperty::Create(const CBstr& column, std::weak_ptr<CSystemFields> metadata, bool crossTable,
                               IFieldProperty7** property) {
  if (!property) return E_POINTER;
  *property = nullptr;
  CComObject<CFieldProperty>* made = nullptr;
  HRESULT hr = CComObject<CFieldProperty>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->Initialize(column, std::move(metadata), crossTable);
  // The reference this query adds belongs to the caller; made is a plain pointer and holds none.
  return made->QueryInterface(IID_IFieldProperty7, reinterpret_cast<void**>(property));
}

void CFieldProperty::Initialize(const CBstr& column, std::weak_ptr<CSystemFields> metadata, bool crossTable) {
  const std::lock_guard guard(lock_);
  column_ = Trimmed(column);
  metadata_ = std::move(metadata);
  crossTable_ = crossTable;
  // 0 means that no override is set, so GetRequiredByType falls back to the metadata's answer.
  requiredByType_ = 0;
}

// The strong pointer keeps the metadata alive while the caller works with it. It is null once the
// metadata has been destroyed, and callers must test for that.
std::shared_ptr<CSystemFields> CFieldProperty::Metadata() const {
  const std::lock_guard guard(lock_);
  return metadata_.lock();
}

// Returns a copy, so the name can be used after lock_ is released.
CBstr CFieldProperty::Column() const {
  const std::lock_guard guard(lock_);
  return column_;
}

// Metadata and Column each take lock_ and release it, so the metadata is queried without it.
// Members that need lock_ themselves call this first and lock afterwards.
CBstr CFieldProperty::Read(const char16_t* property) const {
  const auto metadata = Metadata();
  if (!metadata) return CBstr();
  return metadata->GetFieldProperty(Column(), CBstr(property));
}

HRESULT CFieldProperty::Text(const char16_t* property, BSTR* value) const {
  if (!value) return E_POINTER;
  *value = nullptr;
  *value = Read(property).AllocSysString();
  return S_OK;
}

// "Y" in either case is true; any other text is false, including the empty text read when the
// metadata is gone.
HRESULT CFieldProperty::Flag(const char16_t* property, VARIANT_BOOL* value) const {
  if (!value) return E_POINTER;
  *value = Read(property).EqualsNoCase(CBstr(u"Y")) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFieldProperty::Number(const char16_t* property, LONG* value) const {
  if (!value) return E_POINTER;
  *value = qv::fields::DecimalOrZero(Read(property));
  return S_OK;
}

// Tests the groups stored under the property against the group of the connected user. Without
// metadata or a user session the answer is no, so a right tested this way is refused.
bool CFieldProperty::SharesUserGroup(const char16_t* property) const {
  const auto metadata = Metadata();
  if (!metadata) return false;
  const CRemApiLinkXPtr link = metadata->Link();
  const auto session = UserSessionOf(link);
  return session && PermissionMasksIntersect(Read(property), session->Group());
}

// An empty group list means visible to everyone, which is also the answer once the metadata is
// gone. Otherwise the user's group must match the list.
bool CFieldProperty::IsVisible() const {
  return Read(u"SF_IS_VISIBLE_FOR_GROUPS").IsEmpty() || SharesUserGroup(u"SF_IS_VISIBLE_FOR_GROUPS");
}

bool CFieldProperty::IsRequired() const {
  if (!Read(u"SF_IS_REQUIRED").EqualsNoCase(CBstr(u"Y"))) return false;
  const std::lock_guard guard(lock_);
  // In a cross-table list, columns with these four prefixes are not reported as required. A "TS_"
  // column marked "Y" thus answers false there but true in a list of one table, while "BG_", "RQ_"
  // and "CY_" columns keep their flag in both.
  return !(crossTable_ && StartsWithAny(column_, {u"TS_", u"TSC_", u"SCI_", u"KPI_"}));
}

// The members that answer one property of the field as the metadata holds
// it: the member, its answer's type, how the text is answered, the property.
#define QV_PLAIN_FIELD_PROPERTIES(X) \
  X(get_DBTableName, BSTR, Text, u"SF_TABLE_NAME")                          \
  X(get_DBColumnName, BSTR, Text, u"SF_COLUMN_NAME")                        \
  X(get_DBColumnType, BSTR, Text, u"SF_COLUMN_TYPE")                        \
  X(get_EditStyle, BSTR, Text, u"SF_EDIT_STYLE")                            \
  X(get_EditMask, BSTR, Text, u"SF_EDIT_MASK")                              \
  X(get_IsSystem, VARIANT_BOOL, Flag, u"SF_IS_SYSTEM")                      \
  X(get_IsCanFilter, VARIANT_BOOL, Flag, u"SF_IS_CANFILTER")                \
  X(get_IsKey, VARIANT_BOOL, Flag, u"SF_IS_KEY")                            \
  X(get_KeyOrder, LONG, Number, u"SF_KEY_ORDER")                            \
  X(get_IsEdit, VARIANT_BOOL, Flag, u"SF_IS_EDIT")                          \
  X(get_IsHistory, VARIANT_BOOL, Flag, u"SF_IS_HISTORY")                    \
  X(get_IsMail, VARIANT_BOOL, Flag, u"SF_IS_MAIL")                          \
  X(get_IsVerify, VARIANT_BOOL, Flag, u"SF_IS_VERIFY")                      \
  X(get_IsByCode, VARIANT_BOOL, Flag, u"SF_IS_BY_CODE")                     \
  X(get_UserColumnType, BSTR, Text, u"SF_USER_COLUMN_TYPE")                 \
  X(get_IsKeepValue, VARIANT_BOOL, Flag, u"SF_IS_KEEP_VALUE")               \
  X(get_IsCustomizable, VARIANT_BOOL, Flag, u"SF_IS_CUSTOMIZABLE")          \
  X(get_FieldSize, LONG, Number, u"SF_FIELD_SIZE")                          \
  X(get_IsToSum, VARIANT_BOOL, Flag, u"SF_IS_TO_SUM")                       \
  X(get_IsVersionControl, VARIANT_BOOL, Flag, u"SF_IS_UNDER_VCS")           \
  X(get_IsCanGroup, VARIANT_BOOL, Flag, u"SF_CAN_GROUP")                    \
  X(get_IsSearchable, VARIANT_BOOL, Flag, u"SF_IS_SEARCHABLE")              \
  X(get_IsMultiValue, VARIANT_BOOL, Flag, u"SF_IS_MULTIVALUE")              \
  X(get_IsTemplate, VARIANT_BOOL, Flag, u"IS_TEMPLATE")                     \
  X(get_ReferencedTable, BSTR, Text, u"SF_REFERENCE_TABLE")                 \
  X(get_ReferencedIdColumn, BSTR, Text, u"SF_REFERENCE_ID_COLUMN")          \
  X(get_ReferencedNameColumn, BSTR, Text, u"SF_REFERENCE_NAME_COLUMN")      \
  X(get_IsCrossSubtype, VARIANT_BOOL, Flag, u"SF_IS_CROSS_SUBTYPE")         \
  X(get_IsSupportsHistory, VARIANT_BOOL, Flag, u"SF_IS_SUPPORTS_HISTORY")   \
  X(get_IsSupportsRequired, VARIANT_BOOL, Flag, u"SF_IS_SUPPORTS_REQUIRED") \
  X(get_IsVirtual, VARIANT_BOOL, Flag, u"SF_IS_VIRTUAL")                    \
  X(get_IsTransient, VARIANT_BOOL, Flag, u"IS_TRANSIENT")

// Each row becomes one traced getter: get_KeyOrder, for example, returns Number(u"SF_KEY_ORDER",
// pVal). The null check of pVal is left to Text, Flag and Number.
#define QV_PLAIN_FIELD_PROPERTY_MEMBER(member, type, answer, property) \
  HRESULT CFieldProperty::member(type* pVal) {                         \
    const CLogRecord trace = Trace("CFieldProperty::" #member);        \
    return answer(property, pVal);                                     \
  }
// A further plain property takes one row in the list above and the member's declaration in the
// class.
QV_PLAIN_FIELD_PROPERTIES(QV_PLAIN_FIELD_PROPERTY_MEMBER)
#undef QV_PLAIN_FIELD_PROPERTY_MEMBER
#undef QV_PLAIN_FIELD_PROPERTIES

HRESULT CFieldProperty::get_UserLabel(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_UserLabel");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Read takes lock_ itself, so the label is fetched before the lock below.
  CBstr label = Read(u"SF_USER_LABEL");
  {
    const std::lock_guard guard(lock_);
    if (crossTable_) {
      for (const LabelPrefix& prefix : kLabelPrefixes) {
        if (StartsWithNoCase(column_, prefix.column)) {
          // A "KPI_" column, for example, gets the text of resource 659 in front of its own label.
          label = CBstr(qv::core::LoadStringResource(prefix.message)) + label;
          break;
        }
      }
    }
  }
  *pVal = label.AllocSysString();
  return S_OK;
}

HRESULT CFieldProperty::get_IsActive(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsActive");
  HRESULT hr = Flag(u"SF_IS_ACTIVE", pVal);
  // A field marked active is still answered as inactive when the user's group may not see it.
  // *pVal is read only after Flag succeeded, which rules out a null pointer.
  if (SUCCEEDED(hr) && *pVal && !IsVisible()) *pVal = VARIANT_FALSE;
  return hr;
}

HRESULT CFieldProperty::get_Root(IDispatch** pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_Root");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto metadata = Metadata();
  // Destroyed metadata is not an error here: the caller gets S_FALSE and a null root.
  if (!metadata) return S_FALSE;
  return metadata->GetFieldRoot(Column(), metadata->Link(), pVal);
}

HRESULT CFieldProperty::get_IsRequired(VARIANT_BOOL* pVal) {
  return TracedFlag("CFieldProperty::get_IsRequired", pVal, [this] { return IsRequired(); });
}

HRESULT CFieldProperty::get_IsVisibleInNewBug(VARIANT_BOOL* pVal) {
  // The group test alone decides; the rule of IsVisible that an empty list means everyone is not
  // applied.
  return TracedFlag("CFieldProperty::get_IsVisibleInNewBug", pVal,
                    [this] { return SharesUserGroup(u"SF_IS_VISIBLE_IN_NEW_BUG"); });
}

HRESULT CFieldProperty::get_ReadOnly(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_ReadOnly");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  const auto metadata = Metadata();
  if (!metadata) return S_OK;
  *pVal = metadata->IsReadOnlyField(Column(), false);
  return S_OK;
}

// Passes three gates in turn: the field is not read-only, its prefix is not shut out in a
// cross-table list, and the user's group holds a grant. The answer starts as false, so each early
// return is a refusal.
HRESULT CFieldProperty::get_IsModify(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsModify");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  VARIANT_BOOL readOnly = VARIANT_FALSE;
  // The result needs no check, because get_ReadOnly fails only on a null pointer.
  get_ReadOnly(&readOnly);
  if (readOnly) return S_OK;
  {
    const std::lock_guard guard(lock_);
    // This list is wider than the one in IsRequired: "RQ_" and "BG_" columns are refused as well,
    // while "CY_" columns go on to the group test.
    if (crossTable_ && StartsWithAny(column_, {u"TS_", u"RQ_", u"BG_", u"TSC_", u"KPI_", u"SCI_"})) return S_OK;
  }
  // Either grant is enough. This runs after the block above has released lock_, which the reads
  // take again. With the metadata gone the read-only gate passes, but both tests fail here and the
  // answer stays false.
  if (SharesUserGroup(u"SF_GRANT_MODIFY") || SharesUserGroup(u"SF_OWNER_SENSIBLE")) *pVal = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFieldProperty::get_IsVisible(VARIANT_BOOL* pVal) {
  return TracedFlag("CFieldProperty::get_IsVisible", pVal, [this] { return IsVisible(); });
}

// An override stored by SetRequiredByType replaces the metadata's answer, the cross-table rule
// included.
HRESULT CFieldProperty::GetRequiredByType(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::GetRequiredByType");
  if (!pVal) return E_POINTER;
  // 1 stands for required and 2 for not required; 0, the state after Initialize, leads to the
  // default branch.
  switch (requiredByType_.load()) {
    case 1:
      *pVal = VARIANT_TRUE;
      return S_OK;
    case 2:
      *pVal = VARIANT_FALSE;
      return S_OK;
    default:
      return get_IsRequired(pVal);
  }
}

HRESULT CFieldProperty::SetRequiredByType(VARIANT_BOOL required) {
  const CLogRecord trace = Trace("CFieldProperty::SetRequiredByType");
  // Not required is stored as 2, not 0, so that an explicit no still overrides a "Y" in the
  // metadata. Once set, the override can be changed here but is removed only by Initialize.
  requiredByType_ = required == VARIANT_TRUE ? 1 : 2;
  return S_OK;
}

HRESULT CFieldProperty::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IFieldProperty || riid == IID_IFieldProperty7 ? S_OK : S_FALSE;
}

#include "client/framework/field_property/field_property.h"

#include <string_view>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/server_link.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/text/string_table.h"
#include "client/framework/fields/number_text.h"
#include "client/framework/fields/system_fields.h"

namespace {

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
  UINT message;
};
constexpr LabelPrefix kLabelPrefixes[] = {
    {u"TS_", 614}, {u"BG_", 612}, {u"RQ_", 613}, {u"TSC_", 650}, {u"SCI_", 672}, {u"KPI_", 659}, {u"CY_", 658},
};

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
  return made->QueryInterface(IID_IFieldProperty7, reinterpret_cast<void**>(property));
}

void CFieldProperty::Initialize(const CBstr& column, std::weak_ptr<CSystemFields> metadata, bool crossTable) {
  const std::lock_guard guard(lock_);
  column_ = Trimmed(column);
  metadata_ = std::move(metadata);
  crossTable_ = crossTable;
  requiredByType_ = 0;
}

std::shared_ptr<CSystemFields> CFieldProperty::Metadata() const {
  const std::lock_guard guard(lock_);
  return metadata_.lock();
}

CBstr CFieldProperty::Read(const char16_t* property) const {
  const auto metadata = Metadata();
  if (!metadata) return CBstr();
  CBstr column;
  {
    const std::lock_guard guard(lock_);
    column = column_;
  }
  return metadata->GetFieldProperty(column, CBstr(property));
}

HRESULT CFieldProperty::Text(const char16_t* property, BSTR* value) const {
  if (!value) return E_POINTER;
  *value = nullptr;
  *value = Read(property).AllocSysString();
  return S_OK;
}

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

bool CFieldProperty::SharesUserGroup(const char16_t* property) const {
  const auto metadata = Metadata();
  if (!metadata) return false;
  const CRemApiLinkXPtr link = metadata->Link();
  const CRemApiContext* context = link.Context();
  if (!context || !context->userSession) return false;
  return PermissionMasksIntersect(Read(property), context->userSession->Group());
}

bool CFieldProperty::IsVisible() const {
  return Read(u"SF_IS_VISIBLE_FOR_GROUPS").IsEmpty() || SharesUserGroup(u"SF_IS_VISIBLE_FOR_GROUPS");
}

bool CFieldProperty::IsRequired() const {
  if (!Read(u"SF_IS_REQUIRED").EqualsNoCase(CBstr(u"Y"))) return false;
  const std::lock_guard guard(lock_);
  return !(crossTable_ && StartsWithAny(column_, {u"TS_", u"TSC_", u"SCI_", u"KPI_"}));
}

HRESULT CFieldProperty::get_UserLabel(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_UserLabel");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr label = Read(u"SF_USER_LABEL");
  {
    const std::lock_guard guard(lock_);
    if (crossTable_) {
      for (const LabelPrefix& prefix : kLabelPrefixes) {
        if (StartsWithNoCase(column_, prefix.column)) {
          label = CBstr(qv::core::LoadStringResource(prefix.message)) + label;
          break;
        }
      }
    }
  }
  *pVal = label.AllocSysString();
  return S_OK;
}

HRESULT CFieldProperty::get_DBTableName(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_DBTableName");
  return Text(u"SF_TABLE_NAME", pVal);
}
HRESULT CFieldProperty::get_DBColumnName(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_DBColumnName");
  return Text(u"SF_COLUMN_NAME", pVal);
}
HRESULT CFieldProperty::get_DBColumnType(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_DBColumnType");
  return Text(u"SF_COLUMN_TYPE", pVal);
}
HRESULT CFieldProperty::get_EditStyle(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_EditStyle");
  return Text(u"SF_EDIT_STYLE", pVal);
}
HRESULT CFieldProperty::get_EditMask(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_EditMask");
  return Text(u"SF_EDIT_MASK", pVal);
}
HRESULT CFieldProperty::get_IsSystem(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsSystem");
  return Flag(u"SF_IS_SYSTEM", pVal);
}
HRESULT CFieldProperty::get_IsCanFilter(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsCanFilter");
  return Flag(u"SF_IS_CANFILTER", pVal);
}
HRESULT CFieldProperty::get_IsKey(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsKey");
  return Flag(u"SF_IS_KEY", pVal);
}
HRESULT CFieldProperty::get_KeyOrder(LONG* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_KeyOrder");
  return Number(u"SF_KEY_ORDER", pVal);
}
HRESULT CFieldProperty::get_IsEdit(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsEdit");
  return Flag(u"SF_IS_EDIT", pVal);
}

HRESULT CFieldProperty::get_IsActive(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsActive");
  HRESULT hr = Flag(u"SF_IS_ACTIVE", pVal);
  if (SUCCEEDED(hr) && *pVal && !IsVisible()) *pVal = VARIANT_FALSE;
  return hr;
}

HRESULT CFieldProperty::get_IsHistory(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsHistory");
  return Flag(u"SF_IS_HISTORY", pVal);
}
HRESULT CFieldProperty::get_IsMail(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsMail");
  return Flag(u"SF_IS_MAIL", pVal);
}
HRESULT CFieldProperty::get_IsVerify(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsVerify");
  return Flag(u"SF_IS_VERIFY", pVal);
}

HRESULT CFieldProperty::get_Root(IDispatch** pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_Root");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto metadata = Metadata();
  if (!metadata) return S_FALSE;
  CBstr column;
  {
    const std::lock_guard guard(lock_);
    column = column_;
  }
  return metadata->GetFieldRoot(column, metadata->Link(), pVal);
}

HRESULT CFieldProperty::get_IsByCode(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsByCode");
  return Flag(u"SF_IS_BY_CODE", pVal);
}

HRESULT CFieldProperty::get_IsRequired(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsRequired");
  if (!pVal) return E_POINTER;
  *pVal = IsRequired() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFieldProperty::get_UserColumnType(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_UserColumnType");
  return Text(u"SF_USER_COLUMN_TYPE", pVal);
}
HRESULT CFieldProperty::get_IsKeepValue(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsKeepValue");
  return Flag(u"SF_IS_KEEP_VALUE", pVal);
}
HRESULT CFieldProperty::get_IsCustomizable(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsCustomizable");
  return Flag(u"SF_IS_CUSTOMIZABLE", pVal);
}
HRESULT CFieldProperty::get_FieldSize(LONG* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_FieldSize");
  return Number(u"SF_FIELD_SIZE", pVal);
}

HRESULT CFieldProperty::get_IsVisibleInNewBug(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsVisibleInNewBug");
  if (!pVal) return E_POINTER;
  *pVal = SharesUserGroup(u"SF_IS_VISIBLE_IN_NEW_BUG") ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFieldProperty::get_ReadOnly(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_ReadOnly");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  const auto metadata = Metadata();
  if (!metadata) return S_OK;
  CBstr column;
  {
    const std::lock_guard guard(lock_);
    column = column_;
  }
  *pVal = metadata->IsReadOnlyField(column, false);
  return S_OK;
}

HRESULT CFieldProperty::get_IsToSum(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsToSum");
  return Flag(u"SF_IS_TO_SUM", pVal);
}

HRESULT CFieldProperty::get_IsModify(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsModify");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  VARIANT_BOOL readOnly = VARIANT_FALSE;
  get_ReadOnly(&readOnly);
  if (readOnly) return S_OK;
  {
    const std::lock_guard guard(lock_);
    if (crossTable_ && StartsWithAny(column_, {u"TS_", u"RQ_", u"BG_", u"TSC_", u"KPI_", u"SCI_"})) return S_OK;
  }
  if (SharesUserGroup(u"SF_GRANT_MODIFY") || SharesUserGroup(u"SF_OWNER_SENSIBLE")) *pVal = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFieldProperty::get_IsVersionControl(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsVersionControl");
  return Flag(u"SF_IS_UNDER_VCS", pVal);
}

HRESULT CFieldProperty::get_IsVisible(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsVisible");
  if (!pVal) return E_POINTER;
  *pVal = IsVisible() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFieldProperty::get_IsCanGroup(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsCanGroup");
  return Flag(u"SF_CAN_GROUP", pVal);
}
HRESULT CFieldProperty::get_IsSearchable(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsSearchable");
  return Flag(u"SF_IS_SEARCHABLE", pVal);
}
HRESULT CFieldProperty::get_IsMultiValue(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsMultiValue");
  return Flag(u"SF_IS_MULTIVALUE", pVal);
}

HRESULT CFieldProperty::GetRequiredByType(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::GetRequiredByType");
  if (!pVal) return E_POINTER;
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

HRESULT CFieldProperty::get_IsTemplate(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsTemplate");
  return Flag(u"IS_TEMPLATE", pVal);
}
HRESULT CFieldProperty::get_ReferencedTable(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_ReferencedTable");
  return Text(u"SF_REFERENCE_TABLE", pVal);
}
HRESULT CFieldProperty::get_ReferencedIdColumn(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_ReferencedIdColumn");
  return Text(u"SF_REFERENCE_ID_COLUMN", pVal);
}
HRESULT CFieldProperty::get_ReferencedNameColumn(BSTR* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_ReferencedNameColumn");
  return Text(u"SF_REFERENCE_NAME_COLUMN", pVal);
}
HRESULT CFieldProperty::get_IsCrossSubtype(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsCrossSubtype");
  return Flag(u"SF_IS_CROSS_SUBTYPE", pVal);
}
HRESULT CFieldProperty::get_IsSupportsHistory(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsSupportsHistory");
  return Flag(u"SF_IS_SUPPORTS_HISTORY", pVal);
}
HRESULT CFieldProperty::get_IsSupportsRequired(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsSupportsRequired");
  return Flag(u"SF_IS_SUPPORTS_REQUIRED", pVal);
}
HRESULT CFieldProperty::get_IsVirtual(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsVirtual");
  return Flag(u"SF_IS_VIRTUAL", pVal);
}
HRESULT CFieldProperty::get_IsTransient(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("CFieldProperty::get_IsTransient");
  return Flag(u"IS_TRANSIENT", pVal);
}

HRESULT CFieldProperty::SetRequiredByType(VARIANT_BOOL required) {
  const CLogRecord trace = Trace("CFieldProperty::SetRequiredByType");
  requiredByType_ = required == VARIANT_TRUE ? 1 : 2;
  return S_OK;
}

HRESULT CFieldProperty::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IFieldProperty || riid == IID_IFieldProperty7 ? S_OK : S_FALSE;
}

/*
 * Stores field descriptions as rows, with a map from column name to row number, and answers
 * property reads from them. A read with handlers runs a PRE round that may rewrite the column and
 * property names, then the raw lookup, then a POST round on the value; either round can end the
 * read with a value or a failure. The handlers come from the extensions of the current link,
 * chosen by the field's entity type. Rows and index are filled in the constructor and then read
 * without the lock, which guards the link.
 */
#include "client/framework/fields/system_fields.h"

#include <span>

#include "client/core/errors/log_record.h"
#include "client/framework/fields/handler_flow.h"
#include "client/framework/fields/system_field_columns.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

bool EndsWithNoCase(const CBstr& text, std::u16string_view tail) {
  return text.GetLength() >= static_cast<int>(tail.size()) &&
         text.Right(static_cast<int>(tail.size())).EqualsNoCase(CBstr(tail));
}

// Whether "_VC_" occurs at a position after the first character.
bool HasVersionControlPart(const CBstr& column) {
  const std::u16string upper = qv::text::ToUpper(column.View());
  // The search starts at index 1, so "TS_VC_STATUS" matches while a name that begins with "_VC_"
  // does not, unless the part occurs again later.
  const auto found = upper.find(u"_VC_", 1);
  return found != std::u16string::npos;
}

}  // namespace

CSystemFields::CSystemFields(const CRemApiLinkXPtr& link, LONG subjectRootId, const std::vector<Row>& rows)
    : subjectRootId_(subjectRootId), link_(link) {
  for (const Row& row : rows) {
    if (row.empty()) continue;
    const CBstr& name = row[0];
    // emplace leaves an existing entry alone, so a repeated name keeps its first row number and
    // only the row's texts are replaced; the order of rows_ is unaffected.
    const auto [at, added] = fieldIndex_.emplace(name, rows_.size());
    if (added) {
      rows_.push_back(row);
    } else {
      rows_[at->second] = row;
    }
  }
  // The handlers get the connection's service provider; without handlers
  // nobody would be handed it.
  if (!AllHandlers().empty()) {
    CRemApiLinkXPtr holder = link;
    const HRESULT hr = holder.GetExtensionServiceProvider(&provider_);
    if (FAILED(hr)) throw qv::ComError(hr);
  }
}

bool CSystemFields::HasLink() const {
  const std::lock_guard guard(lock_);
  return HasUserSession(link_);
}

void CSystemFields::SetLink(const CRemApiLinkXPtr& link) {
  const std::lock_guard guard(lock_);
  link_ = link;
}

CRemApiLinkXPtr CSystemFields::Link() const {
  const std::lock_guard guard(lock_);
  return link_;
}

const CSystemFields::Row* CSystemFields::FindRow(const CBstr& column) const {
  const auto found = fieldIndex_.find(column);
  return found == fieldIndex_.end() ? nullptr : &rows_[found->second];
}

CBstr CSystemFields::GetRawFieldProperty(const CBstr& column, const CBstr& property) const {
  if (column.IsEmpty() || property.IsEmpty()) return CBstr();
  const Row* row = FindRow(column);
  const int position = qv::fields::SystemFieldColumnPosition(property);
  // Rows can be shorter than the column list: a row of 43 texts has no position 43, so the
  // reference id column reads as empty.
  if (!row || position < 0 || position >= static_cast<int>(row->size())) return CBstr();
  return (*row)[position];
}

bool CSystemFields::IsFieldKnown(const CBstr& column) const { return !column.IsEmpty() && FindRow(column); }

const EntityTypeInfo* CSystemFields::GetFieldEntityType(const CBstr& column) const {
  // The raw read matters: HandlersOf calls this method, and GetFieldProperty calls HandlersOf, so
  // a read through the handlers would recurse without end.
  const CBstr table = GetRawFieldProperty(column, CBstr(u"SF_TABLE_NAME"));
  if (table.IsEmpty()) return nullptr;
  return CObjectTypeManager::Instance().GetTypeByTableName(table);
}

CSystemFields::ExtensionHandlers CSystemFields::HandlersOf(const CBstr& column) const {
  const EntityTypeInfo* type = GetFieldEntityType(column);
  if (!type) return {};
  const CRemApiLinkXPtr link = Link();
  const CExtensionRegistry* registry = link.GetActiveExtensions();
  return registry ? registry->SystemFieldsHandlersOf(type->typeNumber) : ExtensionHandlers();
}

CSystemFields::ExtensionHandlers CSystemFields::AllHandlers() const {
  const CRemApiLinkXPtr link = Link();
  const CExtensionRegistry* registry = link.GetActiveExtensions();
  return registry ? registry->AllSystemFieldsHandlers() : ExtensionHandlers();
}

HRESULT CSystemFields::ServiceProvider(IUnknown** provider) const {
  *provider = nullptr;
  if (provider_) {
    *provider = provider_.get();
    (*provider)->AddRef();
    return S_OK;
  }
  // Reached when construction found no handlers and so kept no provider, for instance if a link
  // set later brings some.
  CRemApiLinkXPtr link = Link();
  return link.GetExtensionServiceProvider(provider);
}

void qv::fields::LogHandlerFlow(ISystemFieldsExtension* handler, LONG flow, const char16_t* phase,
                                const char16_t* operation) {
  CBstr name;
  handler->get_Name(name.BstrOut());
  name.CommitBstrOut();
  CLogRecord::LogExtensionFlowEvent(name, flow, CBstr(phase), CBstr(operation));
}

// Runs one round, in which a PRE handler gets the names, and a POST handler the value, as the
// previous handler left them. A PRE handler may rewrite both names and offer a value; a POST
// handler may change only the value. The value parameter is written only on a break, signalled by
// S_FALSE.
HRESULT CSystemFields::PropertyHandlers(const ExtensionHandlers& handlers, bool pre, CBstr& column, CBstr& property,
                                        CBstr& value) {
  static constexpr char16_t kOperation[] = u"CSystemFields::CallHandlerForGetFieldProperty";
  LONG flow = kFlowContinue;
  bool changed = false;
  CBstr workingColumn = column;
  CBstr workingProperty = property;
  CBstr workingValue = pre ? CBstr() : value;
  for (const auto& handler : handlers) {
    HRESULT hr;
    if (pre) {
      BSTR c = workingColumn.AllocSysString();
      BSTR p = workingProperty.AllocSysString();
      BSTR v = nullptr;
      hr = handler->GetFieldPropertyPre(&c, &p, &v, &flow);
      workingColumn = CBstr(c, false);
      workingProperty = CBstr(p, false);
      workingValue = CBstr(v, false);
    } else {
      BSTR v = workingValue.AllocSysString();
      hr = handler->GetFieldPropertyPost(workingColumn, workingProperty, &v, &flow);
      workingValue = CBstr(v, false);
    }
    if (FAILED(hr)) return hr;
    if (flow == kFlowBreakAndReturn) {
      value = workingValue;
      return S_FALSE;
    }
    if (flow == kFlowChangedAndContinue) {
      qv::fields::LogHandlerFlow(handler.get(), flow, pre ? u"PRE" : u"POST", kOperation);
      // Without the reset, a later handler that leaves flow untouched would count as having
      // changed something.
      flow = kFlowContinue;
      changed = true;
    }
  }
  if (changed) {
    column = workingColumn;
    property = workingProperty;
  }
  return S_OK;
}

CBstr CSystemFields::GetFieldProperty(const CBstr& column, const CBstr& property) {
  if (column.IsEmpty()) return CBstr();
  const ExtensionHandlers handlers = HandlersOf(column);
  CBstr workingColumn = column;
  CBstr workingProperty = property;
  CBstr value;
  if (!handlers.empty()) {
    // The handlers were picked for the original column and stay the same for both rounds, even if
    // this one renames it.
    const HRESULT hr = PropertyHandlers(handlers, true, workingColumn, workingProperty, value);
    if (FAILED(hr)) return CBstr();
    if (hr == S_FALSE) return value;
  }
  value = GetRawFieldProperty(workingColumn, workingProperty);
  if (!handlers.empty()) {
    CBstr working = value;
    const HRESULT hr = PropertyHandlers(handlers, false, workingColumn, workingProperty, working);
    if (FAILED(hr)) return CBstr();
    if (hr == S_FALSE) return working;
  }
  return value;
}

VARIANT_BOOL CSystemFields::IsReadOnlyField(const CBstr& column, bool skipKeyTest) {
  static constexpr std::u16string_view kMaintained[] = {u"TS_STEPS", u"RQ_REQ_PATH", u"RQ_NO_OF_SONS"};
  static constexpr std::u16string_view kOwnerColumns[] = {u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", u"UAS_OWNER_ID",
                                                          u"UAS_OWNER_TYPE", u"ARI_OWNER_ID", u"ARI_OWNER_TYPE"};
  const auto isOneOf = [&column](std::span<const std::u16string_view> names) {
    for (std::u16string_view name : names) {
      if (column.EqualsNoCase(CBstr(name))) return true;
    }
    return false;
  };
  // Apart from the key test, which reads a property and so may call handlers, the decision rests
  // on the name alone: "BG_VER_STAMP" is read-only even if no such field is known.
  const bool readOnly =
      (!skipKeyTest && GetFieldProperty(column, CBstr(u"SF_IS_KEY")).EqualsNoCase(CBstr(u"Y"))) ||
      EndsWithNoCase(column, u"_ATTACHMENT") || EndsWithNoCase(column, u"_VER_STAMP") || isOneOf(kMaintained) ||
      HasVersionControlPart(column) || isOneOf(kOwnerColumns);
  return readOnly ? VARIANT_TRUE : VARIANT_FALSE;
}

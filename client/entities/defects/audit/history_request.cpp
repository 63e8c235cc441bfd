/*
 * Turns a history's owner and a filter text into the request that lists or erases its changes;
 * sending is left to the caller. Both builders choose the request's shape by the marker the filter
 * starts with, so the filter must come trimmed. A name behind the field marker has to pass
 * IsKnownColumn. The checks that can refuse a filter run before the first entry is added, so a
 * refused filter leaves the request as it was.
 */
#include "client/entities/defects/audit/history_request.h"

#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/framework/filters/filter_fields.h"
#include "client/idl/audit.h"

namespace qv::audit {
namespace {

constexpr std::u16string_view kFieldNameMarker = u"[FieldName]";
constexpr std::u16string_view kFilterMarker = u"[Filter]";

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Folds ASCII letters only, independent of the locale; other characters must match exactly.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  // Keeps the index below within the text.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

HRESULT BadFilter(const char16_t* text) { return Global::MakeError(E_INVALIDARG, text, CLSID_History, IID_IHistory2); }

CBstr OwnerIdText(const HistoryOwner& owner) { return CBstr(CExtensibleID::GetIdFromText(owner.ownerKey)); }

// One condition record of a clear request's filter text.
CBstr ConditionText(const char16_t* table, const char16_t* column, const CBstr* logical, const CBstr& noCase) {
  CFrec record;
  record.Add(u"TableName", table);
  record.Add(u"ColumnName", column);
  // A null pointer leaves the entry out altogether, which is not the same as adding an empty one.
  if (logical) record.Add(u"LogicalFilter", *logical);
  record.Add(u"NO_CASE", noCase);
  return record.WriteText();
}

// Limits a clear to the update entries of one owner: for a BUG with id 12 the three conditions are
// "=12", "=UPDATE" and "=BUG".
CBstr OwnerLogConditions(const HistoryOwner& owner) {
  const CBstr id = CBstr(u"=") + OwnerIdText(owner);
  const CBstr update(u"=UPDATE");
  const CBstr type = CBstr(u"=") + owner.entityType;
  return CBstr(kFilterMarker) + ConditionText(u"AUDIT_LOG", u"AU_ENTITY_ID", &id, CBstr()) +
         ConditionText(u"AUDIT_LOG", u"AU_ACTION", &update, CBstr()) +
         ConditionText(u"AUDIT_LOG", u"AU_ENTITY_TYPE", &type, CBstr());
}

}  // namespace

CBstr TrimmedText(const CBstr& text) {
  std::u16string_view view = text.View();
  while (!view.empty() && IsSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsSpace(view.back())) view.remove_suffix(1);
  return CBstr(view);
}

bool IsIdListText(std::u16string_view text) {
  // Tells whether the piece since the last comma has a digit. "1,22" passes; "1,,2" fails at the
  // second comma, and "1," and an empty text fail at the end.
  bool digitSeen = false;
  for (const char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      digitSeen = true;
    } else if (c == u',' && digitSeen) {
      digitSeen = false;
    } else {
      return false;
    }
  }
  return digitSeen;
}

bool IsKnownColumn(const CBstr& column, IFilterFields* fields) {
  // Without field metadata no column is known, so filters that name a field are refused when there
  // is no project.
  if (column.IsEmpty() || !fields) return false;
  for (const char16_t c : column.View()) {
    const bool word = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!word) return false;
  }
  // Asked only once the characters have passed; a column counts as known when the metadata names a
  // table for it.
  return !fields->Property(column, CBstr(u"SF_TABLE_NAME")).IsEmpty();
}

HRESULT BuildHistoryListRequest(const HistoryOwner& owner, const CBstr& filter, const CBstr& version,
                                IFilterFields* fields, CFrec& request, CBstr& operation) {
  const CBstr ownerId = OwnerIdText(owner);
  if (filter.IsEmpty()) {
    request.Add(u"ENTITY_TYPE", owner.entityType);
    request.Add(u"ENTITY_IDS", ownerId);
  } else if (StartsWithNoCase(filter.View(), kFieldNameMarker)) {
    // Taken as it stands behind the marker: a space after "[FieldName]" stays in the name and
    // makes the check fail.
    const CBstr column(filter.View().substr(kFieldNameMarker.size()));
    if (!IsKnownColumn(column, fields)) return BadFilter(u"The history filter names no known field.");
    // These columns are read from the test's changes, not the owner's. For a test instance with id
    // 7 and second id 40, TS_ columns ask for TEST 40 and others for the instance 7; without a
    // second id the owner's id is used with TEST.
    if (StartsWithNoCase(column.View(), u"TS_")) {
      request.Add(u"ENTITY_TYPE", u"TEST");
      request.Add(u"ENTITY_IDS", owner.secondId.IsEmpty() ? ownerId : owner.secondId);
    } else {
      request.Add(u"ENTITY_TYPE", owner.entityType);
      request.Add(u"ENTITY_IDS", ownerId);
    }
    // Carries the whole filter with its marker, not the bare column.
    request.Add(u"FIELD_NAME", filter);
  } else {
    // The ids go into the server's condition as they are: nothing but
    // numbers may travel there.
    if (!IsIdListText(filter.View())) return BadFilter(u"The history filter is no list of ids.");
    request.Add(u"ENTITY_TYPE", owner.entityType);
    request.Add(u"ENTITY_IDS", filter);
  }
  // Added whatever the filter's shape, so a test instance's list names its planning test too.
  if (!owner.secondId.IsEmpty()) {
    request.Add(u"SECOND_ENTITY_TYPE", u"TEST");
    request.Add(u"SECOND_ENTITY_ID", owner.secondId);
  }
  // Newest changes first. The pages are cut by offset, so each page must be asked for in the same
  // order.
  request.Add(u"AUDIT_ORDER_FIELD", u"AU_TIME");
  request.Add(u"AUDIT_ORDER_DIRECTION", u"DESC");
  request.Add(u"FIELDS", u"*");
  // The operation chosen here also decides which server call ReadPages makes.
  if (!version.IsEmpty()) {
    request.Add(u"VERSION_NUMBER", version);
    operation = u"GetHistAuditPropertyInfo";
  } else {
    operation = u"GetAuditPropertyInfo";
  }
  return S_OK;
}

HRESULT BuildClearHistoryRequest(const HistoryOwner& owner, const CBstr& filter, IFilterFields* fields,
                                 CFrec& request) {
  CBstr logEntry;
  CBstr propertiesEntry;
  // Stays false for an empty filter: the clear then carries log conditions only and no properties
  // entry.
  bool withProperties = false;
  if (filter.IsEmpty()) {
    logEntry = OwnerLogConditions(owner);
  } else if (StartsWithNoCase(filter.View(), kFieldNameMarker)) {
    const CBstr column(filter.View().substr(kFieldNameMarker.size()));
    if (!IsKnownColumn(column, fields)) return BadFilter(u"The history filter names no known field.");
    logEntry = OwnerLogConditions(owner);
    propertiesEntry = CBstr(kFilterMarker) + ConditionText(u"AUDIT_PROPERTIES", u"AP_FIELD_NAME", &column, CBstr());
    withProperties = true;
  } else if (StartsWithNoCase(filter.View(), kFilterMarker)) {
    CFrec given(CBstr(filter.View().substr(kFilterMarker.size())));
    bool timeFound = false;
    CBstr time;
    propertiesEntry = CBstr(kFilterMarker);
    for (;;) {
      const int read = given.ReadRecord();
      if (read == 0) break;
      // One unreadable record refuses the whole filter; the conditions gathered so far are dropped
      // and not sent.
      if (read < 0) return BadFilter(u"The history filter's conditions cannot be read.");
      const CBstr column = given.Get(u"ColumnName");
      // The time belongs to the log entry and the other conditions to the properties, so it is
      // taken out here. The flag makes the first time count, even an empty one; later ones are
      // skipped.
      if (column.EqualsNoCase(CBstr(u"AU_TIME"))) {
        if (!timeFound) time = given.Get(u"LogicalFilter");
        timeFound = true;
        continue;
      }
      const CBstr logical = given.Get(u"LogicalFilter");
      // Only the condition's value and NO_CASE are carried over: the value is matched against the
      // field name, and the given column name is not passed on.
      propertiesEntry += ConditionText(u"AUDIT_PROPERTIES", u"AP_FIELD_NAME", &logical, given.Get(u"NO_CASE"));
    }
    const CBstr update(u"=UPDATE");
    const CBstr type = CBstr(u"=") + owner.entityType;
    // Without a time the AU_TIME condition is still written, but with no LogicalFilter entry.
    logEntry = CBstr(kFilterMarker) + ConditionText(u"AUDIT_LOG", u"AU_TIME", timeFound ? &time : nullptr, CBstr()) +
               ConditionText(u"AUDIT_LOG", u"AU_ACTION", &update, CBstr()) +
               ConditionText(u"AUDIT_LOG", u"AU_ENTITY_TYPE", &type, CBstr());
    // Reached through one entity's history, the clear is that entity's:
    // without its id the time range would go for every entity of the
    // table. A table's own history (no owner) still covers the table.
    if (!owner.ownerKey.IsEmpty()) {
      const CBstr id = CBstr(u"=") + OwnerIdText(owner);
      logEntry += ConditionText(u"AUDIT_LOG", u"AU_ENTITY_ID", &id, CBstr());
    }
    withProperties = true;
  } else {
    // Id lists end here: "12,13" is a valid filter for a list but not for a clear.
    return E_NOTIMPL;
  }
  request.Add(u"ENTITY_TYPE", owner.entityType);
  request.Add(u"AUDIT_LOG", logEntry);
  if (withProperties) request.Add(u"AUDIT_PROPERTIES", propertiesEntry);
  return S_OK;
}

}  // namespace qv::audit

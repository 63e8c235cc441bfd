// The field lists of tables: the field query over the descriptions, with
// the extensions' handlers around it, and the caches of the answers.
#include <algorithm>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/values/variant_list.h"
#include "client/framework/fields/field_object_creator.h"
#include "client/framework/fields/field_query.h"
#include "client/framework/fields/handler_flow.h"
#include "client/framework/fields/number_text.h"
#include "client/framework/fields/system_fields.h"
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kInvalidParam = 5100;
constexpr UINT kInvalidEntityTypeMessage = 322;

// A query of one record with one condition, so it selects the table's own fields without those
// that BuildTableFieldQuery adds from other tables.
CBstr OneTableQuery(const CBstr& table) {
  return qv::fields::MakeFieldQuery({{{CBstr(u"SF_TABLE_NAME"), table}}});
}

// A table's map of its fields' values, kept once made. It is made outside
// the lock, since making it reads the metadata; when two callers make it at
// once, the first one kept is what both keep.
template <typename Kept, typename Map, typename Make>
void KeptPerTable(qv::locks::Mutex& lock, Kept& kept, const CBstr& table, Map& out, Make make) {
  {
    const std::lock_guard guard(lock);
    const auto cached = kept.find(table);
    if (cached != kept.end()) {
      out = cached->second;
      return;
    }
  }
  // The making has to stay outside both locked blocks: it goes through GetTableFields, which takes
  // the same lock_ of the metadata.
  out.clear();
  make(out);
  const std::lock_guard guard(lock);
  // An existing entry is left alone by emplace. A caller that comes second still returns the map
  // it made itself.
  kept.emplace(table, out);
}

}  // namespace

std::vector<CBstr> CSystemFields::TableFieldNames(const CBstr& table) {
  std::vector<CBstr> names;
  GetTableFields(OneTableQuery(table), names);
  return names;
}

// Appends the first text of each selected row, in row order. The records are alternatives, so a
// row that fits two of them is still listed once, and the order of the records has no effect. A
// query without records selects every row.
void CSystemFields::SelectFields(const CBstr& query, std::vector<CBstr>& names) const {
  const std::vector<qv::fields::FieldQueryRecord> records = qv::fields::ReadFieldQuery(query);
  for (const Row& row : rows_) {
    // Rows may be shorter than the column list; a position past the end reads as an empty text.
    const auto property = [&row](int position) {
      return position < static_cast<int>(row.size()) ? row[position] : CBstr();
    };
    const bool selected = records.empty() || std::any_of(records.begin(), records.end(), [&](const auto& record) {
                            return qv::fields::RecordMatches(record, property);
                          });
    if (selected) names.push_back(row[0]);
  }
}

// Runs the handlers before the selection, where they may rewrite the query, or after it, where
// they see the selected names joined by semicolons. When one ends the loop, its list supplies the
// names and broken tells the caller to skip what is left.
HRESULT CSystemFields::FieldListHandlers(bool pre, CBstr& query, std::vector<CBstr>& names, bool& broken) {
  static constexpr char16_t kOperation[] = u"CSystemFields::CallHandlerForGetFieldList";
  broken = false;
  const ExtensionHandlers handlers = AllHandlers();
  if (handlers.empty()) return S_OK;
  CComPtr<IUnknown> provider;
  HRESULT hr = ServiceProvider(&provider);
  if (FAILED(hr)) return hr;
  LONG flow = kFlowContinue;
  bool changed = false;
  CBstr working = query;
  for (const auto& handler : handlers) {
    CBstr list;
    if (pre) {
      BSTR q = working.AllocSysString();
      BSTR answer = nullptr;
      hr = handler->GetFieldListPre(&q, provider.get(), &flow, &answer);
      working = CBstr(q, false);
      list = CBstr(answer, false);
    } else {
      BSTR text = CBstr::JoinList(names, u';').AllocSysString();
      hr = handler->GetFieldListPost(working, provider.get(), &flow, &text);
      list = CBstr(text, false);
    }
    if (FAILED(hr)) return hr;
    if (flow == kFlowBreakAndReturn) {
      list.SplitByChar(u';', names);
      broken = true;
      return S_OK;
    }
    if (flow == kFlowChangedAndContinue) {
      qv::fields::LogHandlerFlow(handler.get(), flow, pre ? u"PRE" : u"POST", kOperation);
      flow = kFlowContinue;
      changed = true;
    }
  }
  // The caller's query changes only if a handler reported a change; after a failure or a break it
  // is still the old one.
  if (changed) query = working;
  return S_OK;
}

// Appends to names and doesn't clear them. The order is cache, handlers before, selection,
// handlers after; a break in the first handler round skips the other two steps.
void CSystemFields::GetTableFields(const CBstr& query, std::vector<CBstr>& names) {
  {
    const std::lock_guard guard(lock_);
    const auto cached = fieldLists_.find(query);
    if (cached != fieldLists_.end()) {
      names.insert(names.end(), cached->second.begin(), cached->second.end());
      return;
    }
  }
  std::vector<CBstr> selected;
  CBstr working = query;
  bool broken = false;
  HRESULT hr = FieldListHandlers(true, working, selected, broken);
  if (SUCCEEDED(hr) && !broken) {
    SelectFields(working, selected);
    hr = FieldListHandlers(false, working, selected, broken);
  }
  // The copy must come before the move into the cache below, which empties the selected list.
  names.insert(names.end(), selected.begin(), selected.end());
  // The function returns nothing, so a failure shows only in the error made here. The answer is
  // not cached, and the next call for the query tries again.
  if (FAILED(hr)) {
    Global::MakeQvError(hr & 0xFFFF, GUID_NULL, GUID_NULL);
    return;
  }
  const std::lock_guard guard(lock_);
  // Kept under the query as it was asked, not as handlers rewrote it, because the lookup at the
  // top happens before any handler runs. A list supplied by a handler is cached too.
  fieldLists_.emplace(query, std::move(selected));
}

// S_FALSE means that a handler supplied the finished query. S_OK means that the query is still to
// be built, from the table name the handlers may have replaced.
HRESULT CSystemFields::FieldIListHandlers(CBstr& table, CBstr& query) {
  static constexpr char16_t kOperation[] = u"CSystemFields::CallHandlerForGetFieldIList";
  const ExtensionHandlers handlers = AllHandlers();
  if (handlers.empty()) return S_OK;
  CComPtr<IUnknown> provider;
  HRESULT hr = ServiceProvider(&provider);
  if (FAILED(hr)) return hr;
  LONG flow = kFlowContinue;
  bool changed = false;
  CBstr working = table;
  for (const auto& handler : handlers) {
    BSTR t = working.AllocSysString();
    BSTR answer = nullptr;
    hr = handler->GetFieldIList(&t, provider.get(), &flow, &answer);
    working = CBstr(t, false);
    const CBstr answered(answer, false);
    if (FAILED(hr)) return hr;
    if (flow == kFlowBreakAndReturn) {
      query = answered;
      return S_FALSE;
    }
    if (flow == kFlowChangedAndContinue) {
      qv::fields::LogHandlerFlow(handler.get(), flow, u"PRE", kOperation);
      flow = kFlowContinue;
      changed = true;
    }
  }
  if (changed) table = working;
  return S_OK;
}

// Returns the table's shared list of field objects, making it on first use. The cache key is the
// table as passed in, even if a handler replaces the name. Any failure returns before the list is
// cached and leaves the caller's pointer null.
HRESULT CSystemFields::CreateFieldsList(const CBstr& table, IList** list, const CRemApiLinkXPtr& connection) {
  const CLogRecord trace("CSystemFields::CreateFieldsList", true, true, true, this, g_pLogMQ);
  (void)connection;
  if (!list) return E_POINTER;
  *list = nullptr;
  if (table.IsEmpty()) return Global::MakeQvError(kInvalidParam, kInvalidEntityTypeMessage, GUID_NULL, GUID_NULL);
  {
    // The caller's reference is added while the lock is held; otherwise InvalidateFieldsList could
    // drop the cache's reference between the lookup and the AddRef.
    const std::lock_guard guard(lock_);
    const auto cached = automationLists_.find(table);
    if (cached != automationLists_.end()) {
      *list = cached->second.get();
      (*list)->AddRef();
      return S_OK;
    }
  }
  CBstr workingTable = table;
  CBstr query;
  HRESULT hr = FieldIListHandlers(workingTable, query);
  if (FAILED(hr)) return hr;
  // Stays false when a handler supplied the query, since only BuildTableFieldQuery knows whether
  // tables are mixed.
  bool crossTable = false;
  if (hr != S_FALSE) {
    qv::fields::TableFieldQuery built = qv::fields::BuildTableFieldQuery(workingTable);
    query = std::move(built.text);
    crossTable = built.crossTable;
  }
  std::vector<CBstr> names;
  GetTableFields(query, names);

  // Labelled fields first, by label (code units, so upper case first),
  // then the unlabelled ones; both keep the query's order among equals.
  std::vector<std::pair<CBstr, CBstr>> labelled;
  std::vector<CBstr> unlabelled;
  for (const CBstr& name : names) {
    CBstr label = GetFieldProperty(name, CBstr(u"SF_USER_LABEL"));
    if (label.IsEmpty()) {
      unlabelled.push_back(name);
    } else {
      labelled.emplace_back(std::move(label), name);
    }
  }
  // With the labels "alpha" and "Zeta", "Zeta" comes first, since Z is 90 and a is 97. The stable
  // sort is what keeps equal labels in query order.
  std::stable_sort(labelled.begin(), labelled.end(),
                   [](const auto& a, const auto& b) { return a.first.Str() < b.first.Str(); });
  std::vector<CBstr> ordered;
  for (auto& [label, name] : labelled) ordered.push_back(std::move(name));
  ordered.insert(ordered.end(), unlabelled.begin(), unlabelled.end());

  CComPtr<IList> made;
  hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  // The list is shared by later callers, so its fields get the metadata's own link and not the
  // connection of the caller who happened to come first.
  const CRemApiLinkXPtr link = Link();
  for (const CBstr& name : ordered) {
    LONG type = 0;
    hr = GetFieldDataType(name, &type);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> field;
    hr = CreateFieldObject(link, name, type, crossTable, weak_from_this(), &field);
    if (FAILED(hr)) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The item only borrows the reference that field holds and so is never cleared; clearing it
    // would release that reference a second time.
    item.pdispVal = field.get();
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  const std::lock_guard guard(lock_);
  // Another caller may have made the same list meanwhile; everybody gets
  // the one cached first.
  const auto [at, added] = automationLists_.emplace(table, made);
  *list = at->second.get();
  (*list)->AddRef();
  return S_OK;
}

// Each field of the table gets an entry, VARIANT_TRUE only for "Y" in either case; an empty or
// different text counts as not required.
void CSystemFields::GetRequiredFields(RequiredMap& required, const CBstr& table) {
  KeptPerTable(lock_, requiredFields_, table, required, [&](RequiredMap& made) {
    for (const CBstr& name : TableFieldNames(table)) {
      made[name] =
          GetFieldProperty(name, CBstr(u"SF_IS_REQUIRED")).EqualsNoCase(CBstr(u"Y")) ? VARIANT_TRUE : VARIANT_FALSE;
    }
  });
}

// The ids are of the kind that VerifyListValue takes, where 0 stands for a field with nothing to
// check against.
void CSystemFields::GetFieldRootIds(RootIdMap& rootIds, const CBstr& table) {
  KeptPerTable(lock_, rootIds_, table, rootIds, [&](RootIdMap& made) {
    for (const CBstr& name : TableFieldNames(table))
      made[name] = qv::fields::DecimalOrZero(GetFieldProperty(name, CBstr(u"SF_ROOT_ID")));
  });
}

// Drops the list of field objects alone, so the next CreateFieldsList makes new ones, while names
// still come from fieldLists_ if their query is cached. Callers holding the old list keep it
// through their own reference.
void CSystemFields::InvalidateFieldsList(const CBstr& table) {
  const std::lock_guard guard(lock_);
  automationLists_.erase(table);
}

/*
 * Exposes a computed graph as a COM object and turns chosen cells back into the entities behind
 * them. The plain getters read names, cells and totals straight from the shared graph data,
 * without a server call. The drill-down methods first build a request from the cells, the graph's
 * first date and its definition, send it through the link, and turn the returned ids into lists.
 * DrillDownData starts instead from a table name and ids, and makes one entity per answer record
 * that has an id. Exceptions in the server-calling methods end in FailCaught, which converts them
 * to an HRESULT.
 */
#include "client/entities/releases/graphs/graph.h"

#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/helpers/named_list_value.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/factory_base.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

// The caller keeps the record in a local variable, so it lives until the traced member returns.
CLogRecord Trace(const char* member, const void* object) { return CLogRecord(member, true, true, true, object, g_pLogMQ); }

}  // namespace

// The smart pointer holds a reference during Initialize and QueryInterface; if the latter fails,
// the new object is released on return. `object` must not be null.
HRESULT CGraph::Create(const RefPtr<CQvBaseGraph>& graph, IDispatch** object) {
  *object = nullptr;
  CComObject<CGraph>* made = nullptr;
  const HRESULT hr = CComObject<CGraph>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<CComObject<CGraph>> held(made);
  held->Initialize(graph);
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

// Call this only from inside a catch block: it rethrows the exception being handled to find its
// type, and with none in flight `throw` ends the program. A ComError keeps its own details;
// anything else becomes code 5000.
HRESULT CGraph::FailCaught() {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_Graph, IID_IGraph);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", CLSID_Graph, IID_IGraph);
  }
}

// Only the first row is examined: no rows, or a first row without columns, counts as empty.
bool CGraph::IsEmpty() const { return graph_->Data().empty() || graph_->Data().front().empty(); }

// The first row sets the width for the whole graph. The totals index each row up to it, so no row
// may be shorter than the first.
long long CGraph::Width() const { return graph_->Data().empty() ? 0 : static_cast<long long>(graph_->Data()[0].size()); }

HRESULT CGraph::get_ColName(LONG Col, BSTR* pVal) {
  const CLogRecord trace = Trace("get_ColName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto& names = graph_->ColumnNames();
  if (names.empty()) return EmptyGraphError();
  // Columns count from 0: with three names, 0 to 2 are valid and 3 is refused. A graph without
  // names has already left with its own error.
  if (Col < 0 || static_cast<std::size_t>(Col) >= names.size()) return E_INVALIDARG;
  *pVal = CBstr(names[static_cast<std::size_t>(Col)]).AllocSysString();
  return S_OK;
}

HRESULT CGraph::get_RowName(LONG Row, BSTR* pVal) {
  const CLogRecord trace = Trace("get_RowName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto& names = graph_->RowNames();
  if (names.empty()) return EmptyGraphError();
  if (Row < 0 || static_cast<std::size_t>(Row) >= names.size()) return E_INVALIDARG;
  *pVal = CBstr(names[static_cast<std::size_t>(Row)]).AllocSysString();
  return S_OK;
}

HRESULT CGraph::get_ColType(LONG Col, short* pVal) {
  const CLogRecord trace = Trace("get_ColType", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  const auto& types = graph_->ColumnTypes();
  // Emptiness is judged by the names but the range by the types, so the index stays inside the
  // array that is read.
  if (graph_->ColumnNames().empty()) return EmptyGraphError();
  if (Col < 0 || static_cast<std::size_t>(Col) >= types.size()) return E_INVALIDARG;
  *pVal = types[static_cast<std::size_t>(Col)];
  return S_OK;
}

HRESULT CGraph::get_Data(LONG Col, LONG Row, LONG* pVal) {
  const CLogRecord trace = Trace("get_Data", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (IsEmpty()) return EmptyGraphError();
  const auto& data = graph_->Data();
  // The arguments come column first while the data is stored row first: Col 2, Row 0 reads
  // data[0][2]. Both indexes are checked before either is used.
  if (Row < 0 || static_cast<std::size_t>(Row) >= data.size() || Col < 0 || Col >= Width()) return E_INVALIDARG;
  *pVal = data[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Col)];
  return S_OK;
}

HRESULT CGraph::get_ColCount(LONG* pVal) {
  const CLogRecord trace = Trace("get_ColCount", this);
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(Width());
  return S_OK;
}

HRESULT CGraph::get_RowCount(LONG* pVal) {
  const CLogRecord trace = Trace("get_RowCount", this);
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(graph_->Data().size());
  return S_OK;
}

// Kept for callers of old: it has never answered anything.
HRESULT CGraph::DrillDown(VARIANT, VARIANT, IList** pVal) {
  if (pVal) *pVal = nullptr;
  return S_OK;
}

HRESULT CGraph::get_MaxValue(LONG* pVal) {
  const CLogRecord trace = Trace("get_MaxValue", this);
  if (!pVal) return E_POINTER;
  // The result is the largest row total, not the largest single cell: rows {1, 4} and {3, 3} give
  // 5 and 6, so 6 is returned. Starting from 0 means that an empty graph, or one whose row totals
  // are all negative, answers 0.
  long long largest = 0;
  for (const auto& row : graph_->Data()) {
    long long total = 0;
    for (long long c = 0; c < Width(); ++c) total += row[static_cast<std::size_t>(c)];
    if (total > largest) largest = total;
  }
  *pVal = static_cast<LONG>(largest);
  return S_OK;
}

HRESULT CGraph::get_GraphTotal(LONG* pVal) {
  const CLogRecord trace = Trace("get_GraphTotal", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (IsEmpty()) return EmptyGraphError();
  // The sum runs in 64 bits over all cells and is narrowed to LONG only once, at the end.
  long long total = 0;
  for (const auto& row : graph_->Data()) {
    for (long long c = 0; c < Width(); ++c) total += row[static_cast<std::size_t>(c)];
  }
  *pVal = static_cast<LONG>(total);
  return S_OK;
}

HRESULT CGraph::get_RowTotal(LONG Row, LONG* pVal) {
  const CLogRecord trace = Trace("get_RowTotal", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  const auto& data = graph_->Data();
  if (graph_->RowNames().empty() || IsEmpty()) return EmptyGraphError();
  // The range is checked against the data rows, which are what gets summed, and not against the
  // row names.
  if (Row < 0 || static_cast<std::size_t>(Row) >= data.size()) return E_INVALIDARG;
  long long total = 0;
  for (long long c = 0; c < Width(); ++c) total += data[static_cast<std::size_t>(Row)][static_cast<std::size_t>(c)];
  *pVal = static_cast<LONG>(total);
  return S_OK;
}

HRESULT CGraph::get_ColTotal(LONG Col, LONG* pVal) {
  const CLogRecord trace = Trace("get_ColTotal", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (graph_->ColumnNames().empty() || IsEmpty()) return EmptyGraphError();
  if (Col < 0 || Col >= Width()) return E_INVALIDARG;
  long long total = 0;
  // Takes one cell from each row; Col was checked against the first row's width only, so this too
  // relies on rows of equal length.
  for (const auto& row : graph_->Data()) total += row[static_cast<std::size_t>(Col)];
  *pVal = static_cast<LONG>(total);
  return S_OK;
}

HRESULT CGraph::get_StartDate(DATE* pVal) {
  const CLogRecord trace = Trace("get_StartDate", this);
  if (!pVal) return E_POINTER;
  *pVal = graph_->StartDate();
  return S_OK;
}

HRESULT CGraph::get_Warnings(IList** pVal) {
  const CLogRecord trace = Trace("get_Warnings", this);
  if (!pVal) return E_POINTER;
  *pVal = graph_->Warnings();
  // The caller receives a reference of its own and must release it. Without a list the answer is
  // null with S_OK.
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

HRESULT CGraph::get_MetadataAttribute(BSTR AttrName, BSTR* pVal) {
  const CLogRecord trace = Trace("get_MetadataAttribute", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // A null name is looked up as the empty string. An unknown attribute is not an error: the caller
  // gets a null string and S_OK.
  const auto found = graph_->Attributes().find(AttrName ? std::u16string(AttrName) : std::u16string());
  if (found != graph_->Attributes().end()) *pVal = CBstr(found->second).AllocSysString();
  return S_OK;
}

// Checks the array of cells and writes the request text shared by the drill-down calls. `request`
// is assigned only at the end, so on failure it keeps what the caller passed in. `parameters` may
// be null.
HRESULT CGraph::DrillDownRequest(const VARIANT& areas, IBSTRMap* parameters, CBstr& request) {
  if (IsEmpty()) return EmptyGraphError();
  // The low two bits are set in VT_I4 (3), but also in types such as VT_UI4 (19) and VT_DATE (7).
  // The element size of 4 bytes required below then rules out the 8-byte dates.
  if (!(areas.vt & VT_ARRAY) || (areas.vt & 3) != 3) return E_INVALIDARG;
  // A by-reference variant holds a pointer to the array pointer, which may itself be null.
  SAFEARRAY* cells = (areas.vt & VT_BYREF) ? (areas.pparray ? *areas.pparray : nullptr) : areas.parray;
  if (!cells || SafeArrayGetDim(cells) != 2 || cells->cbElements != 4) return E_INVALIDARG;
  LONG lower = 0, upper = -1, lower2 = 0, upper2 = -1;
  SafeArrayGetLBound(cells, 1, &lower);
  SafeArrayGetUBound(cells, 1, &upper);
  SafeArrayGetLBound(cells, 2, &lower2);
  SafeArrayGetUBound(cells, 2, &upper2);
  // The first dimension must hold four values per cell, and the second counts the cells. Lower
  // bounds need not be 0: bounds 0 to 3 and 1 to 2 describe two cells. The initial bounds give a
  // length of 0, so a failed bounds call is refused here as well.
  if (upper - lower + 1 != 4 || upper2 < lower2) return E_INVALIDARG;
  const long long count = static_cast<long long>(upper2 - lower2 + 1);
  void* raw = nullptr;
  if (FAILED(SafeArrayAccessData(cells, &raw))) return E_INVALIDARG;
  const LONG* values = static_cast<const LONG*>(raw);
  CFrec cellRecords;
  HRESULT hr = S_OK;
  const auto& columns = graph_->ColumnNames();
  const auto& rows = graph_->RowNames();
  for (long long i = 0; i < count; ++i) {
    // A SAFEARRAY stores its first dimension contiguously, so cell i starts at i * 4: cell 1 has
    // its column in values[4] and its row in values[5]. The other two values of each cell are not
    // read.
    const LONG column = values[i * 4];
    const LONG row = values[i * 4 + 1];
    // A cell outside the graph names nothing the server could count.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() ||
        (column >= 0 && static_cast<std::size_t>(column) >= columns.size())) {
      // Leaves the loop instead of returning, because the array is still locked and must be
      // released below first.
      hr = E_INVALIDARG;
      break;
    }
    // A negative column stands for the total of the row and is sent as "<total>"; a row has no
    // such form and must exist.
    cellRecords.Add(u"Column", column < 0 ? CBstr(u"<total>") : CBstr(columns[static_cast<std::size_t>(column)]));
    cellRecords.Add(u"Row", CBstr(rows[static_cast<std::size_t>(row)]));
    cellRecords.EndRecord();
  }
  SafeArrayUnaccessData(cells);
  if (FAILED(hr)) return hr;
  CFrec drill;
  drill.Add(u"Cells", cellRecords.GetText());
  CFrec first;
  first.AddLong(u"Year", graph_->StartYear());
  first.AddLong(u"Month", graph_->StartMonth());
  first.AddLong(u"Day", graph_->StartDay());
  drill.Add(u"GraphFirstDate", first.WriteText());
  // Extra parameters become further fields of the same record, after the cells and the date. If
  // the key list can't be had, the request goes out without them.
  if (parameters) {
    CComPtr<IList> keys;
    if (SUCCEEDED(parameters->get_KeyList(&keys)) && keys) {
      LONG n = 0;
      keys->get_Count(&n);
      // The list counts from 1, so the last key is at n. If the count fails, n stays 0 and the
      // loop is skipped.
      for (LONG k = 1; k <= n; ++k) {
        VARIANT key;
        VariantInit(&key);
        keys->get_Item(k, &key);
        const CBstr name = CBstr::FromVariant(key);
        VariantClear(&key);
        BSTR value = nullptr;
        BSTR asked = name.AllocSysString();
        parameters->Get(asked, &value);
        SysFreeString(asked);
        drill.Add(name, CBstr(value));
        SysFreeString(value);
      }
    }
  }
  CFrec text;
  // The outer record pairs the graph's definition with the whole drill record, nested as the text
  // of one field.
  text.Add(u"Spec", graph_->DefinitionText());
  text.Add(u"DrillDown", drill.WriteText());
  request = text.WriteText();
  return S_OK;
}

// Asks the server for the ids behind the cells, then lets the factory of the graph's module make
// the list.
HRESULT CGraph::MultiDrillDown(VARIANT Areas, IList** pVal) {
  const CLogRecord trace = Trace("MultiDrillDown", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr request;
    HRESULT hr = DrillDownRequest(Areas, nullptr, request);
    if (FAILED(hr)) return hr;
    CBstr answerText;
    {
      IQvServerApi* server = link_.operator->();
      BSTR sent = request.AllocSysString();
      BSTR data = nullptr;
      hr = server->DrillDown(sent, &data);
      SysFreeString(sent);
      answerText = CBstr(data);
      SysFreeString(data);
      // Checked only after both strings are freed, so a failed call leaks neither of them.
      if (FAILED(hr)) return hr;
    }
    CFrec answer(answerText);
    answer.ReadRecord();
    CComPtr<IDispatch> factory;
    // The module number chooses the factory that will load the ids, for example 0 for bugs and 3
    // for requirements. Modules 7 and 8 are refused with E_UNEXPECTED, and unlisted numbers such
    // as 4 get error 1002.
    switch (graph_->Module()) {
      case 0: hr = link_.GetBugFactory(&factory); break;
      case 1: hr = link_.GetTestFactory(&factory); break;
      case 2: hr = link_.GetTSTestFactory(&factory); break;
      case 3: hr = link_.GetReqFactory(&factory); break;
      case 6: hr = link_.GetComponentFactory(&factory); break;
      case 7:
      case 8: return E_UNEXPECTED;
      default:
        return Global::MakeQvError(1002, u"The parameter value is not in the predefined value set.", CLSID_Graph,
                                   IID_IGraph);
    }
    if (FAILED(hr)) return hr;
    const CBstr ids = answer.Get(u"IDS");
    // No ids is a success without a list: the caller gets S_OK and must expect a null pointer.
    if (ids.IsEmpty()) return S_OK;
    CComPtr<IBaseFactory> lists;
    if (!factory || FAILED(factory->QueryInterface(IidOf<IBaseFactory>(), reinterpret_cast<void**>(&lists)))) {
      return E_UNEXPECTED;
    }
    // The id text from the answer is passed on unchanged as the filter of the new list.
    BSTR filter = ids.AllocSysString();
    hr = lists->NewList(filter, pVal);
    SysFreeString(filter);
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

// Returns a list with one named entry per answer record: the name is the project's uid and the
// value is the list of its ids. Both public variants end here and differ only in `parameters`.
HRESULT CGraph::CrossDrillDownOf(const VARIANT& areas, IBSTRMap* parameters, IList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  try {
    CBstr request;
    HRESULT hr = DrillDownRequest(areas, parameters, request);
    if (FAILED(hr)) return hr;
    const CBstr answerText = NamedServerCall(link_, u"CrossDrillDown", request);
    CComPtr<IList> list;
    if (FAILED(hr = CVariantList::CreateList(&list))) return hr;
    CFrec answer(answerText);
    // Each record stands for one project; any result other than 1 ends the reading.
    while (answer.ReadRecord() == 1) {
      CComPtr<IList> ids;
      if (FAILED(hr = CVariantList::CreateList(&ids))) return hr;
      std::vector<CBstr> pieces;
      // The ids arrive as one comma-separated text, so "5,8" becomes two list items.
      answer.Get(u"IDS").SplitByChar(u',', pieces);
      for (const CBstr& piece : pieces) {
        VARIANT id;
        VariantInit(&id);
        piece.CopyToVariant(&id);
        hr = ids->Add(id);
        VariantClear(&id);
        if (FAILED(hr)) return hr;
      }
      CComPtr<INamedListValue> named;
      if (FAILED(hr = CNamedListValue::CreateNamedListValue(answer.Get(u"PROJECT_UID").View(), ids.get(), &named))) {
        return hr;
      }
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // Detach moves the reference into the variant, so VariantClear releases it whether Add
      // succeeded or not.
      item.pdispVal = named.Detach();
      hr = list->Add(item);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *result = list.Detach();
    // The list is handed out only once all records are read; a failure on the way leaves the
    // caller's pointer null.
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CGraph::CrossDrillDown(VARIANT Areas, IList** pVal) {
  const CLogRecord trace = Trace("CrossDrillDown", this);
  return CrossDrillDownOf(Areas, nullptr, pVal);
}

HRESULT CGraph::CrossDrillDownEx(VARIANT Areas, IBSTRMap* parameterMap, IList** pVal) {
  const CLogRecord trace = Trace("CrossDrillDown", this);
  return CrossDrillDownOf(Areas, parameterMap, pVal);
}

// Fetches the rows of the given ids from one table and returns an entity for each, keeping the
// fetched fields in the project's data cache.
HRESULT CGraph::DrillDownData(BSTR EntityType, BSTR IdList, IList** pVal) {
  const CLogRecord trace = Trace("DrillDownData", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr table(EntityType);
    // Only a table the object model knows: the name goes into the
    // request and into the keys of the entities made.
    if (!CObjectTypeManager::Instance().GetTypeByTableName(table)) return E_INVALIDARG;
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    CFrec request;
    request.Add(u"TABLE_NAME", table);
    request.Add(u"IDS", CBstr(IdList));
    request.Add(u"FIELDS", u"*");
    const CBstr answerText = NamedServerCall(link_, u"DrillDownData", request.WriteText());
    const auto session = UserSessionOf(link_);
    RefPtr<CProjectData> project;
    // Both are needed before the answer is read: the session names the domain and project in each
    // key, and the project data holds the cache.
    if (!session || FAILED(FindProjectDataOfSession(link_, project)) || !project) {
      return Global::MakeQvError(5010, u"Invalid project data pointer.", CLSID_Graph, IID_IGraph);
    }
    CFrec answer(answerText);
    while (answer.ReadRecord() == 1) {
      // A record without an id can't form a key, so it is passed over and the rest are still read.
      if (!answer.Exists(u"ID")) continue;
      const CExtensibleID key(session->DomainName(), session->ProjectName(), answer.GetLong(u"ID"), table);
      const CBstr fields = answer.Get(u"FIELDS");
      // The fields are stored under the key's text before the entity is requested by that same
      // key. Empty fields are not stored, so they don't replace a cached entry.
      if (!fields.IsEmpty()) project->PutDataCacheEntry(table, key.ToString(), fields);
      CComPtr<IDispatch> entity;
      CRemApiLinkXPtr link = link_;
      // One entity that can't be made ends the whole call without a list, though fields cached for
      // earlier records stay in the cache.
      if (FAILED(hr = GetEntityByExtensibleKey(key, link, &entity))) return hr;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = entity.Detach();
      hr = list->Add(item);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

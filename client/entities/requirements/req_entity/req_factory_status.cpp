// The requirement factory's status and coverage queries: the status counts
// below requirements, the requirements of given statuses, the tests and
// test configurations covering the requirements of a filter, and the
// server's coverage calculation.
#include <string>

#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/date_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/requirements/summary/status_objects.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/filter.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {
namespace {

// The cycle ids of a list, joined by ";".
CBstr CycleIds(IList* cycles) {
  std::u16string joined;
  LONG count = 0;
  // No list, or a list that cannot tell its count, gives an empty text, just as a list without
  // items does.
  if (!cycles || FAILED(cycles->get_Count(&count))) return CBstr();
  // List positions start at 1, so the loop runs up to and including count.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    // An unreadable item is passed over, not treated as an error: with 12, an unreadable one and
    // 15 the text is "12;15", with no doubled separator.
    if (FAILED(cycles->get_Item(i, &item))) continue;
    if (!joined.empty()) joined += u';';
    joined += CBstr::FromVariant(item);
    // The item may own a string or a reference, so it is released on each pass after its text has
    // been added.
    VariantClear(&item);
  }
  return CBstr(std::move(joined));
}

}  // namespace

// Collects the names of the direct children of the RQ_REQ_STATUS field's root, in child order.
// list must not be null, as it is written before any check; it stays null unless every name was
// read.
HRESULT RequirementStatusValues(const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link, IList** list) {
  *list = nullptr;
  if (!project) return E_FAIL;
  // The cast gives null when the project's field object is of another type, and that counts as a
  // failure just like having no fields.
  const auto fields = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link));
  if (!fields) return E_FAIL;
  CComPtr<IDispatch> root;
  HRESULT hr = fields->GetFieldRoot(CBstr(u"RQ_REQ_STATUS"), link, &root);
  if (FAILED(hr)) return hr;
  if (!root) return E_FAIL;
  CComPtr<IList> values;
  if (FAILED(hr = CVariantList::CreateList(&values))) return hr;
  VARIANT count;
  VariantInit(&count);
  if (FAILED(hr = qv::com::GetProperty(root.get(), u"Count", &count))) return hr;
  // Converted in place, so that lVal is valid as the loop bound whatever integer type the property
  // came in.
  if (FAILED(hr = VariantChangeType(&count, &count, 0, VT_I4))) return hr;
  for (LONG i = 1; i <= count.lVal; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    VARIANT child;
    VariantInit(&child);
    if (FAILED(hr = qv::com::GetProperty(root.get(), u"Child", &child, {&index, 1}))) return hr;
    VARIANT name;
    VariantInit(&name);
    // A child that is not an object yields E_FAIL. The result is tested only after the child is
    // cleared, so its reference is dropped on both paths.
    hr = child.vt == VT_DISPATCH && child.pdispVal ? qv::com::GetProperty(child.pdispVal, u"Name", &name) : E_FAIL;
    VariantClear(&child);
    if (FAILED(hr)) return hr;
    hr = values->Add(name);
    // Cleared before hr is tested, so that a failed Add does not leave the name allocated.
    VariantClear(&name);
    if (FAILED(hr)) return hr;
  }
  *list = values.Detach();
  return S_OK;
}

// Makes one summary object per requirement in the answer, each filled from a nested set of status
// counts. It also stores the calculation time that get_CoverageAnalysisCalculationTime hands out
// later.
HRESULT CReqFactory::GetRequirementsSummaryStatus(BSTR reqIDs, BSTR Filter, IList* coverageByCycles, IList** pVal) {
  const CLogRecord trace = WrapperTrace("GetRequirementsSummaryStatus", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CFrec request;
    request.Add(u"IDS", CBstr(reqIDs));
    request.Add(u"Filter", CBstr(Filter));
    request.Add(u"CYCLES_IDS", CycleIds(coverageByCycles));
    const CRemApiLinkXPtr link = Link();
    CFrec answer(NamedServerCall(link, u"GetRequirementsSummaryStatus", request.WriteText()));
    // The answer's outer record must be read before its entries, the time and the nested results,
    // can be fetched by name.
    answer.ReadRecord();
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    const CBstr calculated = answer.Get(u"LAST_CALCULATION_TIME");
    // An empty time is stored as 0.0. The value is set before the results are read, so it stays
    // even if a later step fails.
    lastCalculation_ = calculated.IsEmpty() ? 0.0 : ParseDateTimeText(calculated.View().data());
    // Each object asks the project for the statuses the field allows.
    const RefPtr<CProjectData> project = Project();
    // Project and link are captured by value, because the summary objects keep this function and
    // may call it after this method has returned.
    const CQvSummary::PossibleStatuses possible = [project, link](IList** out) {
      return RequirementStatusValues(project, link, out);
    };
    CFrec results(answer.Get(u"SUMMARY_STATUS_RESULT"));
    while (results.ReadRecord() == 1) {
      CComObject<CQvReqSummaryStatus>* made = nullptr;
      if (FAILED(hr = CComObject<CQvReqSummaryStatus>::CreateInstance(&made))) return hr;
      // Takes a reference at once, so the new object is released on any early return below.
      CComPtr<IReqSummaryStatus> status(made);
      // The object stays locked while id, status source, counts and total are filled in, and is
      // unlocked before it enters the list.
      made->Lock();
      made->SetReqId(results.GetLong(u"ID"));
      made->SetPossibleStatuses(possible);
      LONG total = 0;
      CFrec counts(results.Get(u"SUMMARY_STATUS"));
      while (counts.ReadRecord() == 1) {
        const LONG count = counts.GetLong(u"COUNT");
        // A status told twice keeps its last count; the total counts both.
        made->SetStatusCount(counts.Get(u"STATUS"), count);
        // Counts of 4 for one status and 3 for another give a total of 7.
        total += count;
      }
      made->SetTotalSummaryNodes(total);
      made->Unlock();
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The pointer is borrowed from status, which drops its own reference at the end of the pass;
      // a VariantClear here would release it once too often.
      item.pdispVal = status.get();
      if (FAILED(hr = list->Add(item))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

// Works in two stages: the server names the ids that have the statuses, then those ids become an
// ordinary filter on RQ_REQ_ID, from which the factory makes its usual list.
HRESULT CReqFactory::GetRequirementsByStatus(BSTR Filter, BSTR Status, IList* coverageByCycles, IList** pVal) {
  const CLogRecord trace = WrapperTrace("GetRequirementsByStatus", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CFrec request;
    request.Add(u"Filter", CBstr(Filter));
    request.Add(u"STATUSES", CBstr(Status));
    request.Add(u"CYCLES_IDS", CycleIds(coverageByCycles));
    CFrec answer(NamedServerCall(Link(), u"GetRequirementsByStatus", request.WriteText()));
    std::u16string ids;
    while (answer.ReadRecord() == 1) {
      // Records without an ID entry are skipped, so they add neither a number nor a separator.
      if (!answer.Exists(u"ID")) continue;
      // Ids 4 and 9 become "4 Or 9", an expression the filter takes for a single column.
      if (!ids.empty()) ids += u" Or ";
      ids += CBstr(answer.GetLong(u"ID")).Str();
    }
    // No match is a success code with *pVal still null, so callers must test the pointer and not
    // only SUCCEEDED.
    if (ids.empty()) return S_FALSE;
    CComPtr<IDispatch> made;
    HRESULT hr = NewFilter(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IQvFilter> filter;
    if (!made || FAILED(hr = made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    BSTR column = CBstr(u"RQ_REQ_ID").AllocSysString();
    BSTR selected = CBstr(std::move(ids)).AllocSysString();
    hr = filter->put_Filter(column, selected);
    // Both strings were allocated here and are freed before hr is examined, which covers the
    // failing path as well.
    SysFreeString(column);
    SysFreeString(selected);
    if (FAILED(hr)) return hr;
    BSTR text = nullptr;
    if (FAILED(hr = filter->get_Text(&text))) return hr;
    // The text is held in own before the BSTR is freed on the next line, so own is what the list
    // is made from.
    const CBstr own(text);
    SysFreeString(text);
    return NewListBody(own, pVal);
  });
}

// Builds the same request as a normal requirement list with the default fields, then adds the
// table name and the owner context. The levels map is needed only for the call and is dropped
// afterwards.
HRESULT CReqFactory::CoverageRequest(const CBstr& filter, CFrec& request) {
  std::map<LONG, CBstr> levels;
  BuildListRequest(filter, GetDefaultFieldsText(), -1, request, levels);
  request.Add(u"TABLE_NAME", TableName());
  return AddOwnerContext(request, filter);
}

// Sends the request, then has a fresh factory of the covering entity read the answer. The flag
// must agree with the operation, since it decides which factory interprets the returned records.
HRESULT CReqFactory::CoverageList(const char16_t* operation, const CFrec& request, const CBstr& filter,
                                  bool configurations, IList** list) {
  const CRemApiLinkXPtr link = Link();
  const CBstr answer = NamedServerCall(link, operation, request.WriteText());
  // The covering items are the project's tests or test configurations:
  // their own factory reads the answer into its cache and makes the list.
  const FactoryClass* row = FindFactoryClass(configurations ? u"CTestConfigFactory" : u"CTestFactory");
  if (!row) return E_NOTIMPL;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory3> bindable;
  CComPtr<IFactoryTemplate> factory;
  // Two interfaces of the same object are needed: one to bind it to the link, the other to reach
  // the core that reads and lists.
  if (!made || FAILED(hr = made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&bindable))) ||
      FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&factory)))) {
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  // A copy that can be changed is needed because its address is passed through byref. It lives
  // until this method returns, so the pointer holds throughout the initialization.
  CRemApiLinkXPtr bound = link;
  VARIANT byAddress;
  VariantInit(&byAddress);
  byAddress.byref = &bound;
  // Binding comes before reading: the new factory has no link of its own until this call succeeds.
  if (FAILED(hr = bindable->InitializeFactoryEx(byAddress))) return hr;
  CBaseFactory& items = factory->Core();
  // The same params serve the reading and then the list, so ReadListAnswer has to come before
  // MakeList.
  FetchListParams params(filter, CBstr());
  CFillFieldsParams fill(params, answer);
  if (FAILED(hr = items.ReadListAnswer(fill))) return hr;
  if (FAILED(hr = items.MakeList(filter, &params, list))) return hr;
  // A call that succeeds without giving a list is turned into an error, so S_OK here means a list
  // is present.
  return *list ? S_OK : E_POINTER;
}

HRESULT CReqFactory::GetCoverageTestsByReqFilter(BSTR ReqFilter, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverageTestsByReqFilter", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const CBstr filter(ReqFilter);
    CFrec request;
    HRESULT hr = CoverageRequest(filter, request);
    if (FAILED(hr)) return hr;
    return CoverageList(u"GetCovarTestsByReqFilter", request, filter, false, pList);
  });
}

HRESULT CReqFactory::GetCoverageTestConfigsByReqFilter(BSTR ReqFilter, BSTR TestIDs, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverageTestConfigsByReqFilter", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const CBstr filter(ReqFilter);
    CFrec request;
    HRESULT hr = CoverageRequest(filter, request);
    if (FAILED(hr)) return hr;
    // A null or empty TestIDs leaves the entry out of the request altogether, so no blank
    // restriction is sent.
    if (TestIDs && *TestIDs) request.Add(u"TEST_IDS", CBstr(TestIDs));
    return CoverageList(u"GetCoverTestConfigsByReqFilter", request, filter, true, pList);
  });
}

// Asks nothing of the server: it returns the time stored by this factory's latest
// GetRequirementsSummaryStatus that got as far as reading it.
HRESULT CReqFactory::get_CoverageAnalysisCalculationTime(DATE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = lastCalculation_.load();
  return S_OK;
}

HRESULT CReqFactory::RefreshRoute() {
  const CLogRecord trace = WrapperTrace("RefreshRoute", this);
  return FailOnThrow([&]() -> HRESULT {
    // The answer text is dropped; S_OK means only that the call came back without throwing.
    NamedServerCall(Link(), u"RefreshRoute", CBstr());
    return S_OK;
  });
}

}  // namespace qv::requirements

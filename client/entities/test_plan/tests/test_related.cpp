// What a test hands out beside its columns: its run information, its
// coverage list and baselines, its template mark and its step parameters.
// The factories asked here are the connection's, made and bound with no
// lock of the test held.
#include <cstdio>
#include <string>

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/filter_objects/filter_face_calls.h"
#include "client/framework/link_factories/run_factory_binding.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "client/idl/zeph.h"
#include "platform/automation/oledate.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kRequirementType = 7;
constexpr LONG kRunType = 8;
constexpr LONG kTestType = 10;
constexpr LONG kBaselineType = 51;

// The connection's factory of an entity type.
template <class I>
HRESULT FactoryOfType(const CRemApiLinkXPtr& link, LONG type, CComPtr<I>& factory) {
  // The call is made on a copy because the link comes in as const; the copy stands for the same
  // connection.
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  HRESULT hr = asking.GetFactoryByType(type, &object);
  if (FAILED(hr)) return hr;
  // A success that brings no object is turned into an error here, so callers can use the factory
  // without a null check of their own.
  if (!object) return E_POINTER;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&factory));
}

HRESULT FreshFilter(IBaseFactory* factory, CComPtr<IQvFilter>& filter) {
  CComPtr<IDispatch> object;
  HRESULT hr = factory->get_Filter(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter));
}

// Both strings stay the caller's, so they are freed whether or not the filter took the condition.
HRESULT PutCross(IQvFilter* filter, const char16_t* relation, const CBstr& value) {
  BSTR name = SysAllocString(relation);
  BSTR text = value.AllocSysString();
  const HRESULT hr = filter->put_XFilter(name, text);
  SysFreeString(name);
  SysFreeString(text);
  return hr;
}

// A fresh filter of the connection's test factory that selects the test.
HRESULT TestFilterText(const CRemApiLinkXPtr& link, LONG testId, CBstr& text) {
  CComPtr<IBaseFactory> tests;
  HRESULT hr = FactoryOfType(link, kTestType, tests);
  if (FAILED(hr)) return hr;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = FreshFilter(tests.get(), filter))) return hr;
  // The text made from this condition is not used to list tests: GetCoverList and GetBaselines
  // nest it in a cross filter, which selects the other entities by the test they belong to.
  if (FAILED(hr = qv::filter_face::PutCondition(filter.get(), u"TS_TEST_ID", CBstr(testId)))) return hr;
  return qv::filter_face::InternalText(filter.get(), text);
}

// Reads the id through its text form. A failed read leaves -1, which GetParams relies on, as it
// goes on without looking at the result.
HRESULT IdOf(CQvBaseField& entity, LONG& id) {
  id = -1;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = entity.get_ID(&value);
  if (SUCCEEDED(hr)) id = StrToLong(CBstr::FromVariant(value));
  VariantClear(&value);
  return hr;
}

}  // namespace

// Takes the entity's lock itself, so HasCoverage and GetCoverList can call it after their reads
// and server calls without holding that lock across them.
void CQvBaseBusinessProcess::SetCoverCount(LONG count) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  coverCount_ = count;
}

// Reads the stored count and keeps it for later. Only a count above 0 is coverage: 2 gives true, 0
// and -1 give false.
HRESULT CQvBaseBusinessProcess::HasCoverage(bool& covered) {
  covered = false;
  LONG count = 0;
  const HRESULT hr = GetFieldLong(CBstr(u"TEST_COVER_COUNT"), &count);
  if (FAILED(hr)) return hr;
  SetCoverCount(count);
  covered = count > 0;
  return S_OK;
}

// S_FALSE with a date of 0.0 means that the test has no usable execution date; an error code means
// that its values could not be read at all.
HRESULT CQvBaseBusinessProcess::GetExecDate(DATE* date) {
  if (!date) return E_POINTER;
  *date = 0.0;
  CBstr status;
  // Read only so that the test's values are loaded.
  HRESULT hr = GetFieldString(CBstr(u"TS_EXEC_STATUS"), status);
  if (FAILED(hr)) return hr;
  CBstr day;
  CBstr time;
  // Only the day must be filled. An empty time passes and leaves the hour, minute and second 0, so
  // the result is midnight of that day.
  if (FAILED(GetFieldString(CBstr(u"TEST_EXEC_DATE"), day)) || day.IsEmpty() ||
      FAILED(GetFieldString(CBstr(u"TEST_EXEC_TIME"), time))) {
    return S_FALSE;
  }
  // Day 2024-03-05 and time 14:30:00 are joined as "2024-03-05 14:30:00", which the scan below
  // splits into its six numbers.
  const std::string text = qv::text::Utf16ToUtf8((day + u' ' + time).View());
  unsigned short year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
  // A text that does not hold a whole date leaves the missing parts 0,
  // which the conversion refuses.
  std::sscanf(text.c_str(), "%hu-%hu-%hu %hu:%hu:%hu", &year, &month, &dayOfMonth, &hour, &minute, &second);
  SYSTEMTIME when{};
  when.wYear = year;
  when.wMonth = month;
  when.wDay = dayOfMonth;
  when.wHour = hour;
  when.wMinute = minute;
  when.wSecond = second;
  double converted = 0.0;
  if (!SystemTimeToVariantTime(&when, &converted)) return S_FALSE;
  *date = converted;
  return S_OK;
}

HRESULT CQvBaseBusinessProcess::PutTemplateTest(bool value) {
  bool current = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    GetFieldBool(CBstr(u"TS_TEMPLATE"), &current);
    // Putting the value the test already has does nothing, which spares the lock and the notice to
    // the sinks that a put brings.
    if (current == value) return S_OK;
    CBstr type;
    const HRESULT hr = GetFieldString(CBstr(u"TS_TYPE"), type);
    if (FAILED(hr)) return hr;
  }
  // The put locks the test and tells the connection's sinks: with the
  // entity's lock let go, as every put.
  return PutFieldBool(CBstr(u"TS_TEMPLATE"), value);
}

// Works from the inside out: the test's id becomes a test filter, that filter becomes the cross
// condition of a requirement filter, and the requirement factory lists what it selects. The size
// of the list then replaces the kept coverage count.
HRESULT CQvBaseBusinessProcess::GetCoverList(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  LONG testId = -1;
  HRESULT hr = IdOf(*this, testId);
  if (FAILED(hr)) return hr;
  CBstr testFilter;
  if (FAILED(hr = TestFilterText(link_, testId, testFilter))) return hr;
  CComPtr<IBaseFactory> requirements;
  if (FAILED(hr = FactoryOfType(link_, kRequirementType, requirements))) return hr;
  BSTR comment = SysAllocString(u"RQ_REQ_COMMENT");
  hr = requirements->put_FetchLevel(comment, 0);
  SysFreeString(comment);
  if (FAILED(hr)) return hr;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = FreshFilter(requirements.get(), filter))) return hr;
  if (FAILED(hr = PutCross(filter.get(), u"REQ-TEST", testFilter))) return hr;
  CBstr text;
  if (FAILED(hr = qv::filter_face::InternalText(filter.get(), text))) return hr;
  // Coverage changes on the server without the requirement lists knowing:
  // the list is always read afresh.
  BSTR asked = (CBstr(u"[force_refresh]") + text).AllocSysString();
  hr = requirements->NewList(asked, list);
  SysFreeString(asked);
  if (FAILED(hr)) return hr;
  if (!*list) return E_POINTER;
  LONG count = 0;
  // A count that cannot be read does not fail the call: the list is already in the caller's hands,
  // and the kept count just stays as it was.
  if (SUCCEEDED((*list)->get_Count(&count))) SetCoverCount(count);
  return S_OK;
}

// Nests the test filter as GetCoverList does, but narrows the baselines by capture state as well
// and asks for the list without forcing a refresh.
HRESULT CQvBaseBusinessProcess::GetBaselines(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  LONG testId = -1;
  HRESULT hr = IdOf(*this, testId);
  if (FAILED(hr)) return hr;
  CBstr testFilter;
  if (FAILED(hr = TestFilterText(link_, testId, testFilter))) return hr;
  CComPtr<IBaseFactory> baselines;
  if (FAILED(hr = FactoryOfType(link_, kBaselineType, baselines))) return hr;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = FreshFilter(baselines.get(), filter))) return hr;
  if (FAILED(hr = PutCross(filter.get(), u"BASELINE-TEST", testFilter)) ||
      FAILED(hr = qv::filter_face::PutCondition(filter.get(), u"BL_CAPTURE_STATE", CBstr(u"3")))) {
    return hr;
  }
  CBstr text;
  if (FAILED(hr = qv::filter_face::InternalText(filter.get(), text))) return hr;
  BSTR asked = text.AllocSysString();
  hr = baselines->NewList(asked, list);
  SysFreeString(asked);
  return hr;
}

// The run factory picks the run, given the test's id; nothing is filtered or kept here.
HRESULT CQvBaseBusinessProcess::GetLastRun(IDispatch** run) {
  if (!run) return E_POINTER;
  *run = nullptr;
  LONG testId = -1;
  HRESULT hr = IdOf(*this, testId);
  if (FAILED(hr)) return hr;
  CComPtr<_IRunFactoryOfTestInstance> runs;
  if (FAILED(hr = FactoryOfType(link_, kRunType, runs))) return hr;
  return runs->GetLastRun(testId, -1, -1, run);
}

// The test keeps one parameter collection, made at the first call. Later calls load the same
// object again, so a caller still holding it from an earlier call sees the new contents.
HRESULT CQvBaseBusinessProcess::GetParams(IDispatch** params) {
  if (!params) return E_POINTER;
  *params = nullptr;
  CComPtr<IDispatch> held;
  qv::test_plan::CStepParams* object = nullptr;
  CBstr data;
  LONG testId = -1;
  LONG version = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (!stepParams_) {
      CComObject<qv::test_plan::CStepParams>* made = nullptr;
      const HRESULT hr = CComObject<qv::test_plan::CStepParams>::CreateInstance(&made);
      if (FAILED(hr)) return hr;
      stepParams_ = CComPtr<IDispatch>(static_cast<IStepParams*>(made));
      // This typed pointer holds no reference of its own: it is good only while stepParams_ keeps
      // the object alive.
      stepParamsObject_ = made;
    }
    // A reference of our own keeps the collection alive for the load below, which runs after the
    // entity's lock is let go.
    held = stepParams_;
    object = stepParamsObject_;
    const HRESULT hr = GetFieldString(CBstr(u"TS_STEP_PARAMS_DATA"), data);
    if (FAILED(hr)) return hr;
    IdOf(*this, testId);
    CFrec shown;
    AddVersionOrBaseline(shown);
    // Stays -1 unless the test is shown in a certain version; a baseline alone does not set it.
    if (shown.Exists(u"VERSION_NUMBER")) version = shown.GetLong(u"VERSION_NUMBER");
  }
  // The collection takes its own lock around its load and server call.
  HRESULT hr = S_OK;
  // Three cases. No text, or "Empty2", says nothing about the parameters, so the server is asked.
  // "Empty" says that there are none, so an empty text is loaded without asking. Other text is the
  // parameters themselves and is loaded as it is.
  if (!data.IsEmpty() && !data.EqualsNoCase(u"Empty2")) {
    if (data.EqualsNoCase(u"Empty")) data = CBstr();
    hr = object->LoadFromText(qv::test_plan::kTestKind, testId, -1, link_, data);
  } else {
    qv::test_plan::StepParamOwner owner;
    owner.kind = qv::test_plan::kTestKind;
    owner.key1 = testId;
    hr = object->RefreshFromServer(owner, link_, version, false);
  }
  if (FAILED(hr)) return hr;
  // The caller gets a reference of its own, apart from the one the test keeps.
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(params));
}

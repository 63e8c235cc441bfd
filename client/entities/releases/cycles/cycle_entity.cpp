#include "client/entities/releases/cycles/cycle_entity.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/values/date_conversions.h"
#include "client/entities/releases/periods/management_info.h"
#include "client/entities/releases/periods/period_figures.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "client/entities/releases/release_folders/tree_rules.h"
#include "client/entities/test_plan/test_folders/convert_to_test_set.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kInvalidParam = 5100;
constexpr LONG kIllegalDate = 8507;

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

bool IsEmptyDate(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return true;
  return value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal);
}

// 0.0 for a value that is no date.
DATE DateOf(const VARIANT& value) {
  if (IsEmptyDate(value)) return 0.0;
  VARIANT converted;
  VariantInit(&converted);
  const DATE date = SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_DATE)) ? converted.date : 0.0;
  VariantClear(&converted);
  return date;
}

}  // namespace

HRESULT CQvBaseCycle::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  const HRESULT hr = ReleaseFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseCycle::get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  LONG parent = 0;
  const HRESULT hr = GetFieldLong(GetOwnerIdColumn(), &parent);
  if (FAILED(hr)) return hr;
  if (parent <= 0) return E_FAIL;
  return CQvBaseChildField::get_Path(path, wrapper, link);
}

HRESULT CQvBaseCycle::DaysLeft(LONG* days) {
  if (!days) return E_POINTER;
  *days = 0;
  DATE start = 0.0;
  DATE end = 0.0;
  GetFieldDate(CBstr(u"RCYC_START_DATE"), &start);
  GetFieldDate(CBstr(u"RCYC_END_DATE"), &end);
  *days = FiguresOfPeriod(start, end).daysLeft;
  return S_OK;
}

HRESULT CQvBaseCycle::ManagementInfo(IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"RCYC_ID", id);
  CFrec answer;
  try {
    answer = CFrec(NamedServerCall(link_, u"GetCycleMetaData", request.WriteText()));
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  answer.ReadRecord();
  DATE start = 0.0;
  DATE end = 0.0;
  GetFieldDate(CBstr(u"RCYC_START_DATE"), &start);
  GetFieldDate(CBstr(u"RCYC_END_DATE"), &end);
  const PeriodFigures figures = FiguresOfPeriod(start, end);
  CReleaseManagementInfo::Values values;
  values.duration = figures.duration;
  values.daysLeft = figures.daysLeft;
  values.totalTestInstances = answer.GetLong(u"TOTAL_INST");
  values.unexecutedTestInstances = answer.GetLong(u"TOTAL_UNEXECUTED");
  values.started = figures.started;
  return CReleaseManagementInfo::Create(values, info);
}

HRESULT CQvBaseCycle::ConvertToTestSet(LONG fatherId, const CBstr& name, const CBstr& testFilter,
                                       const CBstr& groupBy, LONG* folderId) {
  return ConvertEntityToTestSetImpl(fatherId, name, testFilter, groupBy, folderId, link_);
}

HRESULT CQvBaseCycle::ReleaseDates(VARIANT* start, VARIANT* end) {
  LONG parent = 0;
  HRESULT hr = GetFieldLong(GetOwnerIdColumn(), &parent);
  if (FAILED(hr)) return hr;
  if (parent < 1) return E_FAIL;
  CComPtr<IDispatch> releases;
  if (FAILED(hr = ReleaseFactoryOf(link_, &releases))) return hr;
  CComPtr<IDispatch> release;
  if (FAILED(ItemOfId(releases.get(), parent, &release)) || !release) return E_POINTER;
  CComPtr<IBaseField> fields;
  if (FAILED(hr = release->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) return hr;
  BSTR column = SysAllocString(u"REL_START_DATE");
  hr = fields->get_Field(column, start);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  column = SysAllocString(u"REL_END_DATE");
  hr = fields->get_Field(column, end);
  SysFreeString(column);
  return hr;
}

HRESULT CQvBaseCycle::CheckDateInRelease(const VARIANT& value) {
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  HRESULT hr = VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
  if (FAILED(hr)) return hr;
  const DATE date = DateOf(value);
  Held start;
  Held end;
  if (FAILED(hr = ReleaseDates(&start.value, &end.value))) return hr;
  if (IsEmptyDate(start.value) || IsEmptyDate(end.value)) {
    return Fail(kIllegalDate, u"Release's start and end dates cannot be empty");
  }
  const DATE releaseStart = DateOf(start.value);
  const DATE releaseEnd = DateOf(end.value);
  if (releaseStart != 0.0 && DaysFromTo(releaseStart, date) < 0) {
    return Fail(kIllegalDate, u"Date cannot be earlier than the release's start date");
  }
  if (releaseEnd != 0.0 && DaysFromTo(releaseEnd, date) > 0) {
    return Fail(kIllegalDate, u"Date cannot be later than the release's end date");
  }
  return S_OK;
}

HRESULT CQvBaseCycle::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(GetNameColumn())) {
    VARIANT trimmed;
    VariantInit(&trimmed);
    TrimmedText(value).CopyToVariant(&trimmed);
    const HRESULT hr = CQvOwnerFirstChildField::put_Field(name, trimmed, wrapper, origin);
    VariantClear(&trimmed);
    return hr;
  }
  if (name.EqualsNoCase(CBstr(u"RCYC_START_DATE")) || name.EqualsNoCase(CBstr(u"RCYC_END_DATE"))) {
    // An empty date is no date to check: clearing one is the client's to
    // do.
    const VARIANT& given = value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
    if (!IsEmptyDate(given)) {
      const HRESULT hr = CheckDateInRelease(given);
      if (FAILED(hr)) return hr;
    }
  }
  return CQvOwnerFirstChildField::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseCycle::PreparePostUnlocked() {
  DATE start = 0.0;
  DATE end = 0.0;
  GetFieldDate(CBstr(u"RCYC_START_DATE"), &start);
  GetFieldDate(CBstr(u"RCYC_END_DATE"), &end);
  if (start > 0 && end > 0 && DaysFromTo(start, end) < 0) {
    return Fail(kInvalidParam, u"The cycle end date cannot be earlier than the cycle start date.");
  }
  // A cycle without dates has nothing to hold against its release.
  if (start <= 0 && end <= 0) return S_OK;
  Held releaseStart;
  Held releaseEnd;
  const HRESULT hr = ReleaseDates(&releaseStart.value, &releaseEnd.value);
  if (FAILED(hr)) return hr;
  const DATE first = DateOf(releaseStart.value);
  const DATE last = DateOf(releaseEnd.value);
  if (start > 0 && first > 0 && DaysFromTo(first, start) < 0) {
    return Fail(kInvalidParam, u"The cycle start date cannot be earlier than the release start date.");
  }
  if (end > 0 && last > 0 && DaysFromTo(end, last) < 0) {
    return Fail(kInvalidParam, u"The cycle end date cannot be later than the release end date.");
  }
  return S_OK;
}

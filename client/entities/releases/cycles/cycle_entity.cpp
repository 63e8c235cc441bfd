/*
 * Checks what a client writes to a cycle and answers the cycle's figures. A name is trimmed, a
 * start or end date is measured against the release, and other columns go straight to the base
 * class. A post checks the stored dates again, since two puts that were each valid can still leave
 * the end before the start. Both paths read the release through ReleaseDates, so a cycle must know
 * its release before it can take a non-empty date.
 */
#include "client/entities/releases/cycles/cycle_entity.h"

#include "client/core/values/date_conversions.h"
#include "client/entities/releases/periods/date_values.h"
#include "client/entities/releases/periods/period_figures.h"
#include "client/entities/releases/periods/period_info_request.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "client/entities/releases/release_folders/tree_rules.h"
#include "client/entities/test_plan/test_folders/convert_to_test_set.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kInvalidParam = 5100;
constexpr LONG kIllegalDate = 8507;

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  // Copying is barred because two holders of one BSTR would both free it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

}  // namespace

HRESULT CQvBaseCycle::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  const HRESULT hr = ReleaseFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  // QueryInterface adds the reference the caller must release; the one in object ends with this
  // call.
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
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
  return AskPeriodManagementInfo(*this, link_, {u"GetCycleMetaData", u"RCYC_ID", u"RCYC_START_DATE", u"RCYC_END_DATE"}, info);
}

HRESULT CQvBaseCycle::ConvertToTestSet(LONG fatherId, const CBstr& name, const CBstr& testFilter,
                                       const CBstr& groupBy, LONG* folderId) {
  return ConvertEntityToTestSetImpl(fatherId, name, testFilter, groupBy, folderId, link_);
}

// Finds the release by the id in the cycle's owner column and reads its two dates. Fails when the
// cycle has no owner id above 0, which in turn refuses a date put or a post with dates.
HRESULT CQvBaseCycle::ReleaseDates(VARIANT* start, VARIANT* end) {
  LONG parent = 0;
  HRESULT hr = GetFieldLong(GetOwnerIdColumn(), &parent);
  if (FAILED(hr)) return hr;
  if (parent < 1) return E_FAIL;
  CComPtr<IDispatch> releases;
  if (FAILED(hr = ReleaseFactoryOf(link_, &releases))) return hr;
  CComPtr<IDispatch> release;
  // A failed lookup and an empty answer both become E_POINTER; the lookup's own code is not passed
  // on.
  if (FAILED(ItemOfId(releases.get(), parent, &release)) || !release) return E_POINTER;
  return ReadReleaseDates(release.get(), start, end);
}

HRESULT CQvBaseCycle::CheckDateInRelease(const VARIANT& value) {
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The parts are not used further: the call is here to refuse a value that is no date before the
  // release is read.
  HRESULT hr = VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
  if (FAILED(hr)) return hr;
  const DATE date = DateOfValue(value);
  Held start;
  Held end;
  if (FAILED(hr = ReleaseDates(&start.value, &end.value))) return hr;
  // A non-null answer is the text of the broken rule, which becomes the error's message.
  if (const char16_t* broken = DateOutsideRelease(start.value, end.value, date)) return Fail(kIllegalDate, broken);
  return S_OK;
}

HRESULT CQvBaseCycle::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(GetNameColumn())) {
    VARIANT trimmed;
    VariantInit(&trimmed);
    // The trimmed copy belongs to this method, so it is cleared after the base class has taken the
    // put, with the result saved first.
    TrimmedText(value).CopyToVariant(&trimmed);
    const HRESULT hr = CQvOwnerFirstChildField::put_Field(name, trimmed, wrapper, origin);
    VariantClear(&trimmed);
    return hr;
  }
  if (name.EqualsNoCase(CBstr(u"RCYC_START_DATE")) || name.EqualsNoCase(CBstr(u"RCYC_END_DATE"))) {
    // An empty date is no date to check: clearing one is the client's to
    // do.
    const VARIANT& given = value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
    // The check looks through a by-reference VARIANT, while the base class below still gets the
    // value as it was given.
    if (!IsEmptyDateValue(given)) {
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
  // A date of 0 or less counts as not set, so the order is checked only when both are there. A
  // start of 45010 with an end of 45005 is refused.
  if (start > 0 && end > 0 && DaysFromTo(start, end) < 0) {
    return Fail(kInvalidParam, u"The cycle end date cannot be earlier than the cycle start date.");
  }
  // A cycle without dates has nothing to hold against its release.
  if (start <= 0 && end <= 0) return S_OK;
  Held releaseStart;
  Held releaseEnd;
  const HRESULT hr = ReleaseDates(&releaseStart.value, &releaseEnd.value);
  if (FAILED(hr)) return hr;
  const DATE first = DateOfValue(releaseStart.value);
  const DATE last = DateOfValue(releaseEnd.value);
  // With a start of 45000, no end and a release starting on 45003, this test refuses the post; the
  // next one is skipped because end is 0. A release date that is not set sets no limit either.
  if (start > 0 && first > 0 && DaysFromTo(first, start) < 0) {
    return Fail(kInvalidParam, u"The cycle start date cannot be earlier than the release start date.");
  }
  if (end > 0 && last > 0 && DaysFromTo(end, last) < 0) {
    return Fail(kInvalidParam, u"The cycle end date cannot be later than the release end date.");
  }
  return S_OK;
}

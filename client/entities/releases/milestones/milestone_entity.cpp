/*
 * Guards a milestone's dates, moves its period on the server and keeps the counts of its children.
 * Writes that come through put_Field, including those of SetDueDate and SetStartDate, have the
 * name trimmed or a date checked against the release before CPlanningChildField takes the value.
 * RescheduleTimePeriod follows another path: it checks both new dates itself, makes a named server
 * call, then copies the answered fields to the data cache and to this entity. OnNotify moves the
 * two counts under the entity's lock, and they are what CMilestone reads to say whether it has
 * children.
 */
#include "client/entities/releases/milestones/milestone_entity.h"

#include <string_view>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/date_conversions.h"
#include "client/entities/releases/milestones/planning_rules.h"
#include "client/entities/releases/milestones/reschedule_answer.h"
#include "client/entities/releases/periods/date_values.h"
#include "client/entities/releases/periods/period_figures.h"
#include "client/entities/releases/release_folders/tree_rules.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "platform/automation/oledate.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

constexpr std::u16string_view kScopeItemLinks = u"KDW_MILESTONE_SCOPEITEM";
constexpr std::u16string_view kKpis = u"KDW_KPIS";

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The comparison ignores case, so a column written as "ms_due_date" still gets the release check
// in put_Field.
bool IsDateColumn(const CBstr& name) {
  return name.EqualsNoCase(CBstr(u"MS_DUE_DATE")) || name.EqualsNoCase(CBstr(u"MS_START_DATE"));
}

}  // namespace

HRESULT CQvMilestoneBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"MS_NAME"), CBstr(u"MS_DUE_DATE"), CBstr(u"MS_RELEASE_ID"), CBstr(u"MS_START_DATE")};
  return S_OK;
}

// A lookup that succeeds without yielding a release is refused with 8507, just like a date out of
// range. DateOutsideRelease answers with the message to report, and null means that the date is
// accepted.
HRESULT CQvMilestoneBase::CheckWithinRelease(DATE date) {
  CComPtr<IDispatch> release;
  HRESULT hr = GetParentObject(&release, nullptr, Link());
  if (FAILED(hr)) return hr;
  if (!release) return Fail(kIllegalDate, u"Release's start and end dates cannot be empty");
  Held start;
  Held end;
  if (FAILED(hr = ReadReleaseDates(release.get(), &start.value, &end.value))) return hr;
  if (const char16_t* broken = DateOutsideRelease(start.value, end.value, date)) return Fail(kIllegalDate, broken);
  return S_OK;
}

HRESULT CQvMilestoneBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(CBstr(u"MS_NAME"))) {
    Held trimmed;
    TrimmedText(value).CopyToVariant(&trimmed.value);
    return CPlanningChildField::put_Field(name, trimmed.value, wrapper, origin);
  }
  if (IsDateColumn(name)) {
    LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // This call also validates: a value that cannot be split into date parts is refused here,
    // before the release is asked or anything is stored.
    HRESULT hr = VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
    if (FAILED(hr)) return hr;
    // A date given as text is read as the user writes dates, as the
    // parts above were.
    DATE date = DateOfValue(value);
    // Only year, month and day are carried over, so text naming 5 March 2024 14:30 is checked as 5
    // March 2024 at midnight. The date built here serves the check alone; the caller's own value
    // is what goes on to be stored.
    if (value.vt == VT_BSTR) {
      SYSTEMTIME parts{};
      parts.wYear = static_cast<WORD>(year);
      parts.wMonth = static_cast<WORD>(month);
      parts.wDay = static_cast<WORD>(day);
      SystemTimeToVariantTime(&parts, &date);
    }
    if (FAILED(hr = CheckWithinRelease(date))) return hr;
  }
  return CPlanningChildField::put_Field(name, value, wrapper, origin);
}

HRESULT CQvMilestoneBase::StoreDate(const char16_t* column, DATE date) {
  VARIANT value;
  VariantInit(&value);
  // A DATE is a double counting days, so it fits dblVal as it is. The VARIANT owns no memory in
  // this form and needs no clearing.
  value.vt = VT_R8;
  value.dblVal = date;
  return put_Field(CBstr(column), value, nullptr);
}

HRESULT CQvMilestoneBase::SetDueDate(DATE date) { return StoreDate(u"MS_DUE_DATE", date); }

HRESULT CQvMilestoneBase::SetStartDate(DATE date) { return StoreDate(u"MS_START_DATE", date); }

HRESULT CQvMilestoneBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateFactoryOwnedBy(*this, kMilestoneType, factoryClass, Link(), factory);
}

HRESULT CQvMilestoneBase::RescheduleTimePeriod(DATE newStart, DATE newEnd) {
  if (!IsPosted()) return Fail(kVirtualEntity, u"The action is not allowed for virtual entities.");
  DATE start = 0.0;
  DATE due = 0.0;
  HRESULT hr = GetFieldDate(CBstr(u"MS_START_DATE"), &start);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = GetFieldDate(CBstr(u"MS_DUE_DATE"), &due))) return hr;
  // This test comes before the release is consulted. A milestone running from 1 to 10 June that is
  // asked to run from 1 to 10 June ends here with S_OK; moving only the end to 11 June makes the
  // second difference 1, and the checks go on.
  if (DaysFromTo(start, newStart) == 0 && DaysFromTo(due, newEnd) == 0) return S_OK;
  // From 5 June to 5 June gives 0 and is refused; from 5 to 6 June gives 1 and passes.
  if (DaysFromTo(newStart, newEnd) < 1) return Fail(kInvalidParam, u"The start date must be before end date.");
  if (FAILED(hr = CheckWithinRelease(newStart)) || FAILED(hr = CheckWithinRelease(newEnd))) return hr;
  LONG id = 0;
  if (FAILED(hr = EntityIdAsLong(*this, &id))) return hr;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  CFrec request;
  // A key text that parses supplies its own type; otherwise the table name is sent.
  request.Add(u"TYPE", key ? key->GetType() : TableName());
  request.AddLong(u"KEY", id);
  request.Add(u"NEW_START_DATE", DateOnlyText(newStart));
  request.Add(u"NEW_END_DATE", DateOnlyText(newEnd));
  CBstr answer;
  try {
    answer = NamedServerCall(Link(), u"RescheduleTimePeriod", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  std::vector<CBstr> ownFields;
  if (FAILED(hr = TakeRescheduleAnswer(Link(), TableName(), answer, ownFields))) return hr;
  // The cache is filled first, then this object, so both hold what the server decided rather than
  // the dates that were asked for. Without an open project the cache step does nothing, and the
  // entity still takes the values.
  for (const CBstr& fields : ownFields) {
    StoreInDataCache(Link(), TableName(), GetKeyText(), fields);
    ApplyServerValues(fields);
  }
  return S_OK;
}

// The text is a table name with a count run onto it. For kind 2 with "KDW_MILESTONE_SCOPEITEM3"
// and a stored count of 5, the prefix is 23 characters, moved is 3 and the new count is 2; with a
// stored count of 1 the result of -2 becomes 0. Text for another table leaves both counts alone.
LONG CQvMilestoneBase::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kChildAdded || eventValue == kChildrenRemoved) {
    const std::u16string_view view = text.View();
    const char16_t* column = nullptr;
    std::size_t prefix = 0;
    if (view.substr(0, kScopeItemLinks.size()) == kScopeItemLinks) {
      column = u"MS_MILESTONE_SCOPEITEM_COUNT";
      prefix = kScopeItemLinks.size();
    } else if (view.substr(0, kKpis.size()) == kKpis) {
      column = u"MS_KPIS_COUNT";
      prefix = kKpis.size();
    }
    if (column) {
      const LONG moved = StrToLong(view.substr(prefix));
      // The lock spans the read and the write, so two notifications arriving together cannot both
      // start from the same count. It is released at the end of this block, before the base class
      // handles the event.
      const qv::sys::CriticalSectionLock guard(EntityLock());
      LONG count = 0;
      // A milestone made in this session has no count yet: it starts at 0
      // (the read leaves -1 for an empty field).
      if (GetFieldLong(CBstr(column), &count) != S_OK || count < 0) count = 0;
      LONG next = count + (eventValue == kChildrenRemoved ? -moved : moved);
      if (next < 0) next = 0;
      SetFieldValueKeepOriginal(CBstr(column), CBstr(next));
    }
  }
  return CPlanningChildField::OnNotify(eventValue, text, argument);
}

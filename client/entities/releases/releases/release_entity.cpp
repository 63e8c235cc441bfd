/*
 * Holds a release's behaviour: its cycles as tree children, its period, its counters and the
 * checks on puts and posts. The cycle factory and the child list are made on first request and
 * shared by later callers; keptLock_ guards just the taking, storing and dropping of them, never
 * the calls that build them. Rescheduling is done by the server, whose answer is spread over the
 * release and other entities it moved. Notifications about scope items and milestones adjust the
 * count fields that HasCount reads.
 */
#include "client/entities/releases/releases/release_entity.h"

#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/text/value_text.h"
#include "platform/errors/com_error.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/releases/periods/period_figures.h"
#include "client/entities/releases/periods/period_info_request.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "client/entities/releases/release_folders/tree_rules.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/core/entities/entity_key.h"

namespace {

constexpr LONG kInvalidParam = 5100;
constexpr LONG kVirtualEntity = 6020;
constexpr LONG kAdded = 1;
constexpr LONG kRemoved = 2;

}  // namespace

// A release's owner is a folder, so the owner factory is the connection's release folder factory,
// asked for its IBaseFactory interface.
HRESULT CQvBaseRelease::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  const HRESULT hr = ReleaseFolderFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseRelease::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateFactoryOwnedBy(*this, kReleaseType, factoryClass, link_, factory);
}

HRESULT CQvBaseRelease::GetCycleFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  {
    // The lock is released before the factory is made and taken again to store it, so creation
    // never runs under keptLock_. Two callers may therefore both create one.
    const std::lock_guard guard(keptLock_);
    if (cycleFactory_) return cycleFactory_.CopyTo(factory);
  }
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateOwnedFactory(u"CCycleFactory", &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  const std::lock_guard guard(keptLock_);
  // Another caller kept one first: every caller gets that one.
  if (!cycleFactory_) cycleFactory_ = made;
  return cycleFactory_.CopyTo(factory);
}

// Gives the kept list if there is one; otherwise lists the cycles through GetCycleFactory, copies
// them into a list of its own and keeps that. The listing runs without the lock, and when two
// callers list at once, the first list stored is returned to both.
HRESULT CQvBaseRelease::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr&) {
  if (!children) return E_POINTER;
  *children = nullptr;
  {
    const std::lock_guard guard(keptLock_);
    if (children_) return CComPtr<IList>(children_).CopyTo(children);
  }
  CComPtr<IDispatch> object;
  HRESULT hr = GetCycleFactory(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> cycles;
  if (FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&cycles)))) return hr;
  CComPtr<IList> list;
  BSTR all = SysAllocString(u"");
  hr = cycles->NewList(all, &list);
  SysFreeString(all);
  if (FAILED(hr)) return hr;
  if (!list) return E_POINTER;
  // A copy: the factory's own list changes with the factory.
  CComPtr<IList> kept;
  if (FAILED(hr = CVariantList::CreateList(&kept))) return hr;
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    hr = kept->Add(item);
    // Cleared before hr is tested, so the item's reference is released when the add fails too.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  {
    const std::lock_guard guard(keptLock_);
    if (!children_) children_ = kept;
    return CComPtr<IList>(children_).CopyTo(children);
  }
}

void CQvBaseRelease::ClearChildNodes() {
  CComPtr<IList> dropped;
  {
    const std::lock_guard guard(keptLock_);
    // The member is left empty, so the next GetChildren lists the cycles again.
    dropped = std::move(children_);
  }
  // The list goes here, outside the lock: its items may go with it.
}

HRESULT CQvBaseRelease::DaysLeft(LONG* days) {
  if (!days) return E_POINTER;
  *days = 0;
  DATE end = 0.0;
  const HRESULT hr = GetFieldDate(CBstr(u"REL_END_DATE"), &end);
  if (FAILED(hr)) return hr;
  *days = DaysFromNowTo(end);
  return S_OK;
}

HRESULT CQvBaseRelease::ManagementInfo(IDispatch** info) {
  // The names passed are the server call and the columns for the key and the two ends of the
  // period.
  return AskPeriodManagementInfo(*this, link_, {u"GetReleaseMetaData", u"REL_ID", u"REL_START_DATE", u"REL_END_DATE"}, info);
}

// Moves the period on the server and takes over the answer; the dates are not put as fields here.
// Virtual entities are refused first, then an unchanged period ends early, then the order of the
// new dates is checked, and only then is the server asked.
HRESULT CQvBaseRelease::RescheduleTimePeriod(DATE newStart, DATE newEnd) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_FALSE) return Fail(kVirtualEntity, u"The action is not allowed for virtual entities.");
  DATE start = 0.0;
  DATE end = 0.0;
  HRESULT hr = GetFieldDate(CBstr(u"REL_START_DATE"), &start);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = GetFieldDate(CBstr(u"REL_END_DATE"), &end))) return hr;
  // Tested before the order check, so asking for the stored dates again succeeds even when start
  // and end fall on the same day.
  if (DaysFromTo(start, newStart) == 0 && DaysFromTo(end, newEnd) == 0) return S_OK;
  // Stricter than the check when posting: a difference of 0 days is refused here but accepted
  // there.
  if (DaysFromTo(newStart, newEnd) <= 0) return Fail(kInvalidParam, u"The start date must be before end date.");
  LONG id = 0;
  if (FAILED(hr = EntityIdAsLong(*this, &id))) return hr;
  std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  CFrec request;
  // The type comes from the parsed key when it parses, else the table name stands in for it.
  request.Add(u"TYPE", key ? key->GetType() : TableName());
  request.AddLong(u"KEY", id);
  request.Add(u"NEW_START_DATE", DateOnlyText(newStart));
  request.Add(u"NEW_END_DATE", DateOnlyText(newEnd));
  CBstr answerText;
  // The server call reports failure by throwing; it is turned into an HRESULT here so that no
  // ComError leaves through the automation interface.
  try {
    answerText = NamedServerCall(link_, u"RescheduleTimePeriod", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  CFrec answer(answerText);
  // The answer may hold several records, each for one entity. Records already taken stay applied
  // if a later one fails.
  while (answer.ReadRecord() == 1) {
    const CBstr table = answer.Get(u"TABLE_NAME");
    // A record without a table name is taken as the release's own.
    if (!table.IsEmpty() && !table.EqualsNoCase(TableName())) {
      // Another table's entity the server moved with the release: its own
      // factory takes the record.
      CComPtr<IDispatch> factory;
      CRemApiLinkXPtr asking = link_;
      // A table with no factory, or a factory without the intake interface, is passed over; an
      // error from the intake itself ends the call.
      if (SUCCEEDED(asking.GetFactoryByTableName(table, &factory)) && factory) {
        CComPtr<IFactoryAnswerIntake> intake;
        if (SUCCEEDED(factory->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&intake)))) {
          CFrec one;
          // Just the current record is repacked, so the other factory does not see the rest of the
          // answer.
          for (int k = 0; k < answer.GetCount(); ++k) one.Add(answer.GetNameAt(k), answer.GetValueAt(k));
          BSTR record = one.WriteText().AllocSysString();
          hr = intake->TakeAnswerText(record);
          SysFreeString(record);
          if (FAILED(hr)) return hr;
        }
      }
      continue;
    }
    // The release's own new values: kept in the project's data cache under
    // its key (where reads take them first) and shown by this object.
    const CBstr fields = answer.Get(u"FIELDS");
    RefPtr<CProjectData> project;
    if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project) {
      project->PutDataCacheEntry(TableName(), GetKeyText(), fields);
    }
    ApplyServerValues(fields);
  }
  return S_OK;
}

// Tells whether a count column is above zero: 3 gives VARIANT_TRUE, while 0 and the -1 read from
// an empty field give VARIANT_FALSE. A failed read returns its error with *has at VARIANT_FALSE.
HRESULT CQvBaseRelease::HasCount(const char16_t* column, VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  LONG count = 0;
  const HRESULT hr = GetFieldLong(CBstr(column), &count);
  if (FAILED(hr)) return hr;
  *has = count > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Two columns get special treatment before the base put: the name is trimmed, so " R1 " is stored
// as "R1", and the parent column must pass CheckTreeMove. Other columns go straight to the base.
HRESULT CQvBaseRelease::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(GetNameColumn())) {
    VARIANT trimmed;
    VariantInit(&trimmed);
    TrimmedText(value).CopyToVariant(&trimmed);
    const HRESULT hr = CQvOwnerFirstChildField::put_Field(name, trimmed, wrapper, origin);
    VariantClear(&trimmed);
    return hr;
  }
  if (name.EqualsNoCase(GetOwnerIdColumn())) {
    // Must run before the base put, since it compares the new parent with the one still stored. An
    // error here leaves the field as it was.
    const HRESULT hr = CheckTreeMove(*this, GetOwnerIdColumn(), value, CBstr(u"ac_move_release"), link_);
    if (FAILED(hr)) return hr;
  }
  return CQvOwnerFirstChildField::put_Field(name, value, wrapper, origin);
}

// Keeps the count fields in step when scope items or milestones are added or removed. The text is
// a 14-character table name followed directly by the number of items: "KDW_MILESTONES3" with the
// added event raises REL_MILESTONES_COUNT by 3. The event goes on to the base in every case.
LONG CQvBaseRelease::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kAdded || eventValue == kRemoved) {
    const std::u16string_view view = text.View();
    const char16_t* column = nullptr;
    if (view.substr(0, 14) == u"KDW_SCOPE_ITEM") column = u"REL_SCOPE_ITEMS_COUNT";
    if (view.substr(0, 14) == u"KDW_MILESTONES") column = u"REL_MILESTONES_COUNT";
    if (column) {
      const LONG moved = StrToLong(view.size() > 14 ? view.substr(14) : std::u16string_view());
      // Held over both the read and the write, so two notifications at once cannot lose one of the
      // changes.
      const qv::sys::CriticalSectionLock guard(EntityLock());
      LONG count = 0;
      // A release made in this session has no count yet: it starts at 0
      // (the read leaves -1 for an empty field).
      if (GetFieldLong(CBstr(column), &count) != S_OK || count < 0) count = 0;
      LONG next = count + (eventValue == kRemoved ? -moved : moved);
      // Removing 3 from a count of 2 would give -1, which later reads could not tell from an empty
      // field, so the count stops at 0.
      if (next < 0) next = 0;
      SetFieldValueKeepOriginal(CBstr(column), CBstr(next));
    }
  }
  return CQvOwnerFirstChildField::OnNotify(eventValue, text, argument);
}

// Refuses to build the record for a post when the release ends before it starts. The check applies
// when both dates are above zero, so a release with a date left at 0 passes, as does one that
// starts and ends on the same day.
HRESULT CQvBaseRelease::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  DATE start = 0.0;
  DATE end = 0.0;
  GetFieldDate(CBstr(u"REL_START_DATE"), &start);
  GetFieldDate(CBstr(u"REL_END_DATE"), &end);
  if (start > 0 && end > 0 && DaysFromTo(start, end) < 0) {
    return Fail(kInvalidParam, u"The release end date cannot be earlier than the release start date.");
  }
  return CQvOwnerFirstChildField::BuildPostRecordLocked(inRecord, record);
}

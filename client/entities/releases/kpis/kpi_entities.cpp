/*
 * Holds the rules that the KPI entities add to their base classes: creation columns, refused
 * writes and how an owner's table is found. Threshold values changed by the server arrive as
 * records of ID and FIELDS, after a KPI's post or from CopyThresholdValues. Both paths build the
 * value's key from the entity's own key and put the fields in the project's data cache; the post
 * also tells subscribers. OnPostAnswer has to run before OnPostedUnlocked, which consumes what it
 * stored.
 */
#include "client/entities/releases/kpis/kpi_entities.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/releases/milestones/planning_rules.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kReadOnlyField = 11112;
constexpr LONG kThresholdValuesChanged = 12;
constexpr char16_t kThresholdValuesTable[] = u"KDW_THRESHOLD_VALUES";

// The key text of a threshold value of the id, in the domain and project
// of an entity's key.
CBstr ThresholdValueKey(const CBstr& entityKey, LONG id) {
  // The threshold value shares the domain and project of entityKey and has its own id and table.
  // An entityKey that does not parse gives an empty text, which the callers test before they touch
  // the cache.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(entityKey);
  if (!key) return CBstr();
  return CExtensibleID(key->GetDomain(), key->GetProject(), id, CBstr(kThresholdValuesTable)).ToString();
}

}  // namespace

HRESULT CQvKPIBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"KPI_DEFINITION_ID"), CBstr(u"KPI_NAME")};
  return S_OK;
}

HRESULT CQvKPIBase::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  const bool isDefinition = name.EqualsNoCase(CBstr(u"KPI_DEFINITION_ID"));
  // A posted KPI refuses both columns before the base class sees the write. On a new one a filter
  // that cannot be emptied stops the change of definition.
  if (IsPosted()) {
    if (isDefinition || name.EqualsNoCase(GetOwnerIdColumn())) {
      return Fail(kReadOnlyField, u"Cannot set value for Read Only field of not virtual KPI. Field Name:%s",
                  name.View());
    }
  } else if (isDefinition) {
    // The filter was written for the definition the KPI had.
    const HRESULT hr = PutFieldString(CBstr(u"KPI_FILTER"), CBstr());
    if (FAILED(hr)) return hr;
  }
  return CPlanningChildField::SetFieldValue(name, value, wrapper, origin);
}

HRESULT CQvKPIBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateOwnedChildFactory(factoryClass, kKpiType, GetKeyText(), !IsPosted(), Link(), factory);
}

HRESULT CQvKPIBase::OnPostAnswer(const CBstr& answer) {
  CFrec read(answer);
  read.ReadRecord();
  // Just stored here; OnPostedUnlocked does the work, so that subscribers are called without the
  // entity's lock held.
  relatedChanges_ = read.Get(u"RELATED_MODIFIED_ENTITIES");
  return S_OK;
}

HRESULT CQvKPIBase::OnPostedUnlocked(HRESULT result) {
  result = CPlanningChildField::OnPostedUnlocked(result);
  CBstr changes;
  {
    // Taken and emptied in one locked step, even after a failed post, so that a later post does
    // not handle the same changes again.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    changes = std::move(relatedChanges_);
    relatedChanges_ = CBstr();
  }
  if (FAILED(result) || changes.IsEmpty()) return result;
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(Link(), project);
  // A lookup that succeeds without a project is turned into an error, which keeps the loop from
  // using a null pointer.
  if (SUCCEEDED(hr) && !project) hr = E_FAIL;
  CFrec records(changes);
  while (SUCCEEDED(hr) && records.ReadRecord() == 1) {
    const CBstr key = ThresholdValueKey(GetKeyText(), records.GetLong(u"ID"));
    if (key.IsEmpty()) {
      hr = E_FAIL;
      break;
    }
    CBstr fields = records.Get(u"FIELDS");
    // Cached before the subscriber is asked, so that whoever reads the value on this event finds
    // the new fields.
    project->PutDataCacheEntry(CBstr(kThresholdValuesTable), key, fields);
    VARIANT keyValue;
    VariantInit(&keyValue);
    key.CopyToVariant(&keyValue);
    LONG event = kThresholdValuesChanged;
    const LONG answered = project->QuerySubscriber(kThresholdValueType, key, event, fields, &keyValue);
    VariantClear(&keyValue);
    // An answer that is neither 1 nor a failing HRESULT also passes: 0 goes on to the next record,
    // 0x80004005 ends the loop.
    if (answered != 1 && FAILED(static_cast<HRESULT>(answered))) hr = static_cast<HRESULT>(answered);
  }
  // The KPI is on the server with its threshold values: a failure to
  // refresh what the client keeps of them leaves those to be read again,
  // and must not make the caller post the KPI a second time.
  if (FAILED(hr)) LogFailedFollowUp("OnPostedUnlocked", hr, CBstr(u"threshold values of a posted KPI kept"));
  return result;
}

HRESULT KPIDefinitionBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"KPIT_NAME"), CBstr(u"KPIT_ENTITY_TYPE"), CBstr(u"KPIT_MEASUREMENT_TYPE"),
             CBstr(u"KPIT_NUM_FILTER"), CBstr(u"KPIT_TREND_GROWS")};
  return S_OK;
}

HRESULT CQvKPIMilestoneScopeItemBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"KMSI_MILESTONE_SCOPEITEM_ID"), CBstr(u"KMSI_KPI_ID"), CBstr(u"KMSI_IS_ACTIVE"),
             CBstr(u"KMSI_IS_THRESHOLD_CUSTOM")};
  return S_OK;
}

HRESULT CQvKPIMilestoneScopeItemBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateOwnedChildFactory(factoryClass, kKpiMilestoneScopeItemType, GetKeyText(), !IsPosted(), Link(),
                                 factory);
}

HRESULT CQvKPIMilestoneScopeItemBase::CallWithOwnId(const char16_t* function, CBstr& answer) {
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"KMSI_ID", id);
  // A ComError from the call becomes an HRESULT here, so the callers need only test the result.
  try {
    answer = NamedServerCall(Link(), function, request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  return S_OK;
}

HRESULT CQvKPIMilestoneScopeItemBase::CopyThresholdValues() {
  CBstr answer;
  const HRESULT hr = CallWithOwnId(u"CopyThresholdValuesFromKPI", answer);
  if (FAILED(hr)) return hr;
  RefPtr<CProjectData> project;
  // The server call has already succeeded, so without a project the cache is skipped and the
  // method still reports success.
  if (FAILED(FindProjectDataOfSession(Link(), project)) || !project) return S_OK;
  CFrec records(answer);
  while (records.ReadRecord() == 1) {
    // A record without an ID or with empty FIELDS gives no cache entry; it is passed over and the
    // next ones are still read.
    if (!records.Exists(u"ID")) continue;
    const CBstr fields = records.Get(u"FIELDS");
    if (fields.IsEmpty()) continue;
    const CBstr key = ThresholdValueKey(GetKeyText(), records.GetLong(u"ID"));
    if (!key.IsEmpty()) project->PutDataCacheEntry(CBstr(kThresholdValuesTable), key, fields);
  }
  return S_OK;
}

HRESULT CQvKPIMilestoneScopeItemBase::RestoreDefaultThresholdValues() {
  CBstr answer;
  return CallWithOwnId(u"RestoreDefaultThresholdValues", answer);
}

bool ThresholdValueBase::GetOwnerTypeColumn(CBstr& column) {
  column = CBstr(u"TV_OWNER_TYPE");
  return true;
}

bool ThresholdValueBase::GetOwnerTable(CBstr& table) {
  table = CBstr();
  if (IsPosted()) GetFieldString(CBstr(u"TV_OWNER_TYPE"), table);
  // Covers a new value, whose column is not read, and a posted one whose column gives nothing. The
  // result is false when the factory had no table either.
  if (table.IsEmpty()) table = factoryOwnerTable_;
  return !table.IsEmpty();
}

HRESULT ThresholdValueBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"TV_DATE"), CBstr(u"TV_TARGET_VALUE"), CBstr(u"TV_TOLERANCE")};
  return S_OK;
}

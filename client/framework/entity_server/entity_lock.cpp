// An entity's lock on the server: its request carries the version stamp
// and the names of its fields, so that the server can send fresh values
// with the lock.
#include <vector>

#include "client/core/records/frec.h"
#include "client/framework/entity_server/entity_fetch_lock.h"

bool CEntityFetchAndLock::IsLockable(CQvBaseField& entity) {
  const EntityTypeInfo& type = entity.TypeInfo();
  const LONG code = type.typeNumber;
  // IsVirtual comes last, so the entity is asked only when its type could be locked at all.
  return !type.versionStampColumn.IsEmpty() && code != 3 && code != 9 && code != 34 && code != 68 &&
         !IsVirtual(entity);
}

// The request stays empty unless the result is S_OK. S_FALSE also passes a SUCCEEDED test, so
// callers must compare with S_OK before sending.
HRESULT CEntityFetchAndLock::BuildLockRequest(CQvBaseField& entity, CBstr& request) {
  request = CBstr();
  // LockEntityReportingChange already holds this lock when it calls here, as GetLockParams does
  // when it calls IsEntityLocked, so the lock must be one that its own thread can enter again.
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  if (!IsLockable(entity)) return S_FALSE;
  try {
    if (!entity.LockState().NeedsLock(entity.TableName(), server_.UserName())) return S_FALSE;
  } catch (const qv::ComError&) {
    // Without a session the server call below reports the failure.
  }
  CBstr version;
  const HRESULT hr = entity.GetFieldString(entity.TypeInfo().versionStampColumn, version);
  // An empty version stamp comes back as S_FALSE and is sent as an empty VERSION; only a failed
  // read stops the request.
  if (FAILED(hr)) return hr;
  std::vector<CBstr> groups;
  for (int group = 0; group < 3; ++group) {
    CBstr names = entity.GetFieldGroupNames(group);
    // Empty groups are left out so that the joined list has no empty name: "A,B", "" and "C" give
    // "A,B,C", not "A,B,,C".
    if (!names.IsEmpty()) groups.push_back(std::move(names));
  }
  CFrec record;
  record.Add(u"TYPE", entity.TableName());
  record.Add(u"KEY", IdTextOf(entity));
  record.Add(u"VERSION", version);
  record.Add(u"FIELDS", CBstr::JoinList(groups, u','));
  const HRESULT added = entity.AddLockRequestEntries(record);
  if (FAILED(added)) return added;
  request = record.WriteText();
  return S_OK;
}

HRESULT CEntityFetchAndLock::LockEntityReportingChange(CQvBaseField& entity, bool& changed) {
  changed = false;
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  CBstr request;
  HRESULT hr = BuildLockRequest(entity, request);
  // S_FALSE ends here too: nothing is sent, and changed stays false.
  if (hr != S_OK) return hr;
  CBstr data;
  // The guard is held across the server call, so the entity's lock covers everything from building
  // the request to applying the values in its answer.
  if (FAILED(hr = entity.LockState().SendLock(server_, entity.TableName(), IdTextOf(entity), request, data))) {
    return hr;
  }
  changed = ApplyFreshValues(entity, data);
  return S_OK;
}

HRESULT CEntityFetchAndLock::ApplyLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed) {
  changed = false;
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  CBstr data;
  const HRESULT hr = entity.LockState().ReadLockAnswer(entity.TableName(), IdTextOf(entity), answer, data);
  if (FAILED(hr)) return hr;
  changed = ApplyFreshValues(entity, data);
  return S_OK;
}

bool CEntityFetchAndLock::ApplyFreshValues(CQvBaseField& entity, const CBstr& data) {
  CFrec fresh(data);
  if (fresh.ReadRecord() != 1) return false;
  // Related data is stored before the test for FIELDS, so an answer that carries only RELATED_DATA
  // still updates it while the method returns false.
  if (fresh.Exists(u"RELATED_DATA")) server_.StoreRelatedData(entity.GetKeyText(), fresh.Get(u"RELATED_DATA"));
  if (!fresh.Exists(u"FIELDS")) return false;
  // The server's values become the loaded ones and the user's edits are then dropped: a field
  // loaded as "A", edited to "B" and sent as "C" ends as "C".
  entity.ApplyServerValues(fresh.Get(u"FIELDS"));
  entity.RevertModifiedFields();
  return true;
}

HRESULT CEntityFetchAndLock::LockEntity(CQvBaseField& entity) {
  bool changed = false;
  // The flag is discarded here, so a caller that must know whether its edits were replaced has to
  // call LockEntityReportingChange instead.
  return LockEntityReportingChange(entity, changed);
}

HRESULT CEntityFetchAndLock::UnlockEntity(CQvBaseField& entity) {
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  if (!IsLockable(entity)) return S_FALSE;
  return entity.LockState().UnLockObject(server_, entity.TableName(), IdTextOf(entity));
}

HRESULT CEntityFetchAndLock::IsEntityLocked(CQvBaseField& entity, bool& locked) {
  locked = false;
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  if (!IsLockable(entity)) return S_FALSE;
  return entity.LockState().IsLocked(server_, entity.TableName(), IdTextOf(entity), locked);
}

HRESULT CEntityFetchAndLock::GetLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine) {
  user = CBstr();
  machine = CBstr();
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  bool locked = false;
  const HRESULT hr = IsEntityLocked(entity, locked);
  // For an entity that cannot be locked IsEntityLocked gives S_FALSE with locked false, so that
  // result is passed on with both texts empty.
  if (FAILED(hr) || !locked) return hr;
  return entity.LockState().GetLockInfo(server_, entity.TableName(), IdTextOf(entity), user, machine);
}

bool CEntityFetchAndLock::IsLockedByMe(CQvBaseField& entity) {
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  // Unlike the other lock questions this one does not check IsLockable first; the answer comes
  // from the lock state alone.
  return entity.LockState().IsLockedByMe(server_);
}

#pragma once
// The fetch, refresh and lock members of an entity's services over the
// project's data cache and the server (IEntityServer). The factory's
// services hand their LoadFieldGroup, LockEntity, UnlockEntity and the
// refresh and lock questions of the entity's faces on to one of these,
// made for the factory's table.
//
// Fetch: a field group is read from the server for the whole page of the
// list the entity came from (its neighbourhood), in one request; the
// neighbours' records wait in the data cache until their entities read
// them. Each member runs under the entity's lock; the data cache has its
// own (taken after the entity's), and the server is called with the
// entity's lock held, never the project's.
#include <functional>

#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/entity_server.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/hresult.h"

class CEntityFetchAndLock {
 public:
  // server outlives this object.
  explicit CEntityFetchAndLock(IEntityServer& server) : server_(server) {}

  // ---- fetch and refresh
  // The group's fields from the data cache or the server; a virtual
  // entity's missing values become empty instead.
  HRESULT LoadFieldGroup(CQvBaseField& entity, int group);
  // The entity's record (FIELDS) for the names: the one waiting in the
  // data cache, else the page's records from the server, each cached for
  // its entity. 1420 when the server sent none for this entity.
  HRESULT FetchEntity(CQvBaseField& entity, const CBstr& names, CBstr& record);
  // Every value forgotten (the next read fetches it again), changes
  // dropped; with dropCache the entity's cached record goes when older
  // than the RefreshRate setting; with autoUnlock the lock is released.
  HRESULT RefreshEntity(CQvBaseField& entity, bool dropCache, bool autoUnlock);
  // One field forgotten, after a record waiting for the entity is taken.
  HRESULT RefreshEntityField(CQvBaseField& entity, const CBstr& name);

  // ---- notification
  // An event another object of the project sends the entity: 4 and 5 an
  // attachment added or removed (parameter: how many are left), 6 whether
  // it has attachments (answer "1" or "0"), 9 its parent was created, 12
  // new values (parameter: a record), 13 refresh (parameter non-zero:
  // drop the cached record too), 17 a field's value (parameter: the name),
  // 18 whether the field named may be changed, which mayChange answers for
  // the change from the field's text as loaded to the text it holds now
  // (both empty for a name that is no field; a refusal unlocks the
  // entity). Other codes change nothing.
  using MayChange = std::function<HRESULT(const CBstr& field, const CBstr& loaded, const CBstr& current)>;
  HRESULT Notify(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer, bool autoUnlock,
                 const MayChange& mayChange);

  // ---- locks
  // Lockable: a type with a version stamp, other than the types whose
  // items are locked through their owners; never a virtual entity.
  static bool IsLockable(CQvBaseField& entity);
  // S_FALSE when nothing is to be sent (virtual, not lockable, or our own
  // lock still in time); else TYPE, KEY, VERSION and FIELDS.
  HRESULT BuildLockRequest(CQvBaseField& entity, CBstr& request);
  // changed: the server sent fresh values with the lock; they are applied
  // and the entity's changes dropped.
  HRESULT LockEntityReportingChange(CQvBaseField& entity, bool& changed);
  // Reads the answer to the request BuildLockRequest made, sent by someone
  // else (a factory locking a whole list in one call): the lock state, and
  // the fresh values as LockEntityReportingChange applies them.
  HRESULT ApplyLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed);
  HRESULT LockEntity(CQvBaseField& entity);
  HRESULT UnlockEntity(CQvBaseField& entity);
  HRESULT IsEntityLocked(CQvBaseField& entity, bool& locked);
  // Empty texts when the entity is not locked.
  HRESULT GetLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine);
  bool IsLockedByMe(CQvBaseField& entity);

 private:
  // Stores each record of a fetch answer for its entity: in the entity's
  // table, or the one its TABLE_NAME names.
  void CacheFetchAnswer(CQvBaseField& entity, const CBstr& answer);
  // The entity's id as text: what the server's requests name it by.
  static CBstr IdTextOf(CQvBaseField& entity);
  // The "_DATA" record a lock answer carried: its FIELDS become the loaded
  // values and the entity's changes go (false when it holds none); its
  // RELATED_DATA is kept for the entity.
  bool ApplyFreshValues(CQvBaseField& entity, const CBstr& data);
  static bool IsVirtual(CQvBaseField& entity);

  IEntityServer& server_;
};

// The names of the comma-separated list that the answer's record lacks,
// joined by ","; empty when none is missing.
CBstr GetMissingFieldNames(const CBstr& record, const CBstr& names);

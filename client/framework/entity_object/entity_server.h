#pragma once
// What an entity's own fetch and lock reach outside it: the project's data
// cache, where the records of a fetched page wait for their entities, and
// the server's calls of the entity's table (its fetch) and of the object
// locks. The factory binds every entity it makes to one of these; it
// outlives the entity.
//
// The server calls throw qv::ComError with the server's error information
// when the server fails or the link has no open project.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

enum class LockCall { kLock, kUnlock, kLockState };

class IEntityServer {
 public:
  virtual ~IEntityServer() = default;

  // Takes the record waiting for the key out of the cache; false when
  // there is none (or it is empty).
  virtual bool TakeCachedRecord(const CBstr& table, const CBstr& key, CBstr& record) = 0;
  // Stores the record, merged into one already waiting for the key.
  virtual void StoreCachedRecord(const CBstr& table, const CBstr& key, const CBstr& record) = 0;
  // Drops the key's record when it is older than maxAge seconds (0: in any
  // case).
  virtual void DropCachedRecord(const CBstr& table, const CBstr& key, LONG maxAge) = 0;
  // Keeps the related data an answer carried for the key (its
  // RELATED_DATA value) in the project's related-data cache, in place of
  // what was kept for it; an empty value drops what was kept.
  virtual void StoreRelatedData(const CBstr& key, const CBstr& related) = 0;

  // The fetch request of the entity's table; the answer's records.
  virtual void Fetch(const CBstr& request, CBstr& answer) = 0;
  virtual void Lock(LockCall call, const CBstr& request, CBstr& answer) = 0;
  // The post call of the entity's table (PostBug for defects ...).
  virtual void Post(const CBstr& request, CBstr& answer) = 0;
  virtual void Mail(const CBstr& request, CBstr& answer) = 0;
  // The user of the session, who holds the locks this client takes.
  virtual CBstr UserName() = 0;
  // The group mask of the session's user.
  virtual CBstr UserGroup() = 0;
  // The connection's AsyncMailEnabled property.
  virtual bool AsyncMailEnabled() = 0;
};

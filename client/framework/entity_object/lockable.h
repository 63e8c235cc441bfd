#pragma once
// CLockable: what a client knows of an object's lock on the server (held
// by this session, held by another user, free) and the server's lock
// calls. A lock of this session counts as held while it is younger than
// the time-out the server gave (hours); after that the next lock asks the
// server again. Objects of the table "CONDITION" are never locked.
//
// Not synchronised: the owning object calls it under its own lock.
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/entity_server.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/errors/com_error.h"

class CLockable {
 public:
  // source: the class whose errors these are.
  explicit CLockable(const GUID& source) : source_(source) {}

  // Whether a lock request must go to the server: not for "CONDITION";
  // otherwise unless the session's user holds a lock still in time.
  bool NeedsLock(const CBstr& table, const CBstr& userName) const;
  // Sends a prepared lock request (ObjectLock) and reads its answer; data
  // receives the "_DATA" record the server sent with the lock. 10720 when
  // another user holds the lock, 10750 when the server does not know the
  // object.
  HRESULT SendLock(IEntityServer& server, const CBstr& table, const CBstr& key, const CBstr& request, CBstr& data);
  // Reads the answer to a lock request sent for the object (alone or with
  // others in one call), as SendLock does.
  HRESULT ReadLockAnswer(const CBstr& table, const CBstr& key, const CBstr& answer, CBstr& data);
  // The object's own lock: TYPE and KEY, sent only when needed.
  HRESULT LockObject(IEntityServer& server, const CBstr& table, const CBstr& key, CBstr& data);
  // S_FALSE when nothing is locked. The server is told only when its lock
  // may still be ours; the state is cleared in any case.
  HRESULT UnLockObject(IEntityServer& server, const CBstr& table, const CBstr& key);
  // The state after asking the server unless our own lock is in time.
  HRESULT IsLocked(IEntityServer& server, const CBstr& table, const CBstr& key, bool& locked);
  HRESULT GetLockInfo(IEntityServer& server, const CBstr& table, const CBstr& key, CBstr& user, CBstr& machine);
  // False also when the session cannot be asked.
  bool IsLockedByMe(IEntityServer& server) const;
  HRESULT RefreshLockState(IEntityServer& server, const CBstr& table, const CBstr& key);
  void Clear();

  bool Locked() const { return locked_; }
  bool LockedByOther() const { return lockedByOther_; }
  const CBstr& User() const { return user_; }
  LONG TimeOut() const { return timeOut_; }

 private:
  bool InTime() const;
  bool HeldByMe(const CBstr& userName) const;
  // The server's failure as this object's error.
  HRESULT ServerFailure(const qv::ComError& error) const;

  const GUID source_;
  bool locked_ = false;
  bool lockedByOther_ = false;
  CBstr user_;
  CBstr machine_;
  LONG timeOut_ = 0;
  LONGLONG lockTime_ = 0;
};

// The lock request of an object: TYPE and KEY (the numeric id of a key
// text, else the key as it is).
CBstr LockRequestOf(const CBstr& table, const CBstr& key);
// The name of the lock record in a lock answer: table + "_" + key.
CBstr LockEntryOf(const CBstr& table, const CBstr& key);

/*
 * Keeps a client-side picture of one object's server lock, so callers must pass the same table and
 * key each time. LockObject sends a request and ReadLockAnswer stores the holder, machine,
 * time-out and time of the answer, from which HeldByMe later judges without a lock request whether
 * the lock is still ours. RefreshLockState asks for the state without taking the lock, and
 * IsLocked and GetLockInfo then read the stored fields.
 */
#include "client/framework/entity_object/lockable.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/idl/entity_base.h"
#include "platform/system/clock.h"

namespace {

constexpr LONG kLockedByOther = 10720;
constexpr LONG kNoSuchObject = 10750;
constexpr LONGLONG kSecondsPerHour = 3600;

bool NeverLocked(const CBstr& table) { return table == u"CONDITION"; }

LONGLONG Now() { return qv::sys::SystemClock().WallSeconds(); }

// The numeric id of a key text, else the key as it is.
CBstr SentKey(const CBstr& key) {
  const LONG id = CExtensibleID::GetIdFromText(key);
  return id >= 0 ? CBstr(id) : key;
}

}  // namespace

CBstr LockRequestOf(const CBstr& table, const CBstr& key) {
  CFrec request;
  request.Add(u"TYPE", table);
  request.Add(u"KEY", SentKey(key));
  return request.WriteText();
}

// Names the lock's sub-record in an answer: table TEST with numeric id 12 gives TEST_12. SentKey
// is used here as in the request, so both name the object alike.
CBstr LockEntryOf(const CBstr& table, const CBstr& key) { return table + CBstr(u"_") + SentKey(key); }

// The time-out is in hours: with timeOut_ 2 and lockTime_ 1000 the lock counts while Now() is
// below 8200. Widening before the multiplication avoids overflow.
bool CLockable::InTime() const { return Now() - lockTime_ < static_cast<LONGLONG>(timeOut_) * kSecondsPerHour; }

bool CLockable::HeldByMe(const CBstr& userName) const {
  return locked_ && !lockedByOther_ && user_.EqualsNoCase(userName) && InTime();
}

bool CLockable::NeedsLock(const CBstr& table, const CBstr& userName) const {
  return !NeverLocked(table) && !HeldByMe(userName);
}

HRESULT CLockable::ServerFailure(const qv::ComError& error) const {
  // HRESULT_CODE keeps the low 16 bits, so the number matches whatever severity and facility the
  // error carries.
  if (HRESULT_CODE(error.Error()) == kNoSuchObject) {
    return Global::MakeQvError(kNoSuchObject, u"The object does not exists.", source_, IID_IObjectLockingSupport);
  }
  return Global::MakeQvError(error, source_, IID_IObjectLockingSupport);
}

// The request must be for this same table and key, since the answer is looked up under the entry
// name made from them.
HRESULT CLockable::SendLock(IEntityServer& server, const CBstr& table, const CBstr& key, const CBstr& request,
                            CBstr& data) {
  data = CBstr();
  CBstr answerText;
  try {
    server.Lock(LockCall::kLock, request, answerText);
  } catch (const qv::ComError& error) {
    return ServerFailure(error);
  }
  return ReadLockAnswer(table, key, answerText, data);
}

HRESULT CLockable::ReadLockAnswer(const CBstr& table, const CBstr& key, const CBstr& answerText, CBstr& data) {
  data = CBstr();
  CFrec answer(answerText);
  answer.ReadRecord();
  const CBstr entry = LockEntryOf(table, key);
  CFrec lock;
  answer.GetRecord(entry, lock);
  lock.ReadRecord();
  user_ = lock.Get(u"LK_USER");
  machine_ = lock.Get(u"LK_CLIENT_MACHINE_NAME");
  timeOut_ = lock.GetLong(u"LK_LOCK_TIME_OUT");
  lockTime_ = Now();
  if (lock.GetBool(u"LOCKED") == VARIANT_TRUE) {
    locked_ = true;
    lockedByOther_ = false;
    // For TEST and id 12 the data is under TEST_12_DATA; for CUSTOMIZATION it stays empty.
    if (table != u"CUSTOMIZATION") data = answer.Get(entry + CBstr(u"_DATA"));
    return S_OK;
  }
  // locked_ says that somebody holds the object, lockedByOther_ that it is not us, so a refusal
  // sets both.
  locked_ = true;
  lockedByOther_ = true;
  const std::u16string text = u"The Object is locked by : " + user_.Str();
  return Global::MakeQvError(kLockedByOther, text.c_str(), source_, IID_IObjectLockingSupport);
}

HRESULT CLockable::LockObject(IEntityServer& server, const CBstr& table, const CBstr& key, CBstr& data) {
  data = CBstr();
  if (NeverLocked(table)) return S_OK;
  try {
    // A lock still held by our own reckoning sends no request and leaves data empty, so S_OK does
    // not promise data.
    if (!NeedsLock(table, server.UserName())) return S_OK;
  } catch (const qv::ComError& error) {
    return ServerFailure(error);
  }
  return SendLock(server, table, key, LockRequestOf(table, key), data);
}

HRESULT CLockable::UnLockObject(IEntityServer& server, const CBstr& table, const CBstr& key) {
  if (NeverLocked(table)) return S_OK;
  if (!locked_) return S_FALSE;
  try {
    // Another user's lock is theirs to release; ours is told to the server
    // while it may still be held.
    if (!lockedByOther_ || (user_.EqualsNoCase(server.UserName()) && InTime())) {
      CBstr answer;
      server.Lock(LockCall::kUnlock, LockRequestOf(table, key), answer);
    }
  } catch (const qv::ComError& error) {
    // The stored state is kept on failure, so the release can be tried again.
    return ServerFailure(error);
  }
  // Also reached when the lock is another user's: nothing was sent, and only the local picture is
  // dropped.
  Clear();
  return S_OK;
}

void CLockable::Clear() {
  // lockTime_ can stay as it is, because HeldByMe tests locked_ before it looks at the time.
  locked_ = lockedByOther_ = false;
  user_ = CBstr();
  machine_ = CBstr();
  timeOut_ = 0;
}

bool CLockable::IsLockedByMe(IEntityServer& server) const {
  try {
    return HeldByMe(server.UserName());
  } catch (...) {
    // If the user name cannot be had, the lock counts as not ours; the bool result has no room for
    // an error.
    return false;
  }
}

HRESULT CLockable::RefreshLockState(IEntityServer& server, const CBstr& table, const CBstr& key) {
  CBstr answerText;
  try {
    // After a state answer timeOut_ is 0, so this test fails and the server is asked again.
    // LockObject likewise sends a real request even if the state said the lock was ours.
    if (HeldByMe(server.UserName())) return S_OK;
    server.Lock(LockCall::kLockState, LockRequestOf(table, key), answerText);
  } catch (const qv::ComError& error) {
    return ServerFailure(error);
  }
  CFrec state(answerText);
  state.ReadRecord();
  if (state.GetBool(u"LOCKED") != VARIANT_TRUE) {
    Clear();
    return S_OK;
  }
  locked_ = true;
  user_ = state.Get(u"LK_USER");
  machine_ = state.Get(u"LK_CLIENT_MACHINE_NAME");
  // The state answer names no time-out: the lock counts as ours only until
  // the next question.
  timeOut_ = 0;
  lockTime_ = Now();
  lockedByOther_ = state.GetBool(u"LOKEDBYME") != VARIANT_TRUE;
  return S_OK;
}

HRESULT CLockable::IsLocked(IEntityServer& server, const CBstr& table, const CBstr& key, bool& locked) {
  locked = locked_;
  const HRESULT hr = RefreshLockState(server, table, key);
  // A failed server call leaves the fields alone, so the caller gets the last known state beside
  // the error. True covers our own lock too.
  locked = locked_;
  return hr;
}

HRESULT CLockable::GetLockInfo(IEntityServer& server, const CBstr& table, const CBstr& key, CBstr& user,
                               CBstr& machine) {
  user = user_;
  machine = machine_;
  const HRESULT hr = RefreshLockState(server, table, key);
  // Both texts are empty when the refresh found no lock, since Clear has reset them.
  user = user_;
  machine = machine_;
  return hr;
}

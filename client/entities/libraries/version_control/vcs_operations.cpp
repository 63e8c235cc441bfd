// The members of the test's version control that change its state on the
// server: each checks what the state copy says first (a refusal makes no
// request), sends one request and applies the answer.
#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/version_control/server_calls.h"
#include "client/entities/libraries/version_control/vcs.h"
#include "platform/text/case.h"

namespace {

// Sends the requests that change a test's version state, and the refusals that precede them. A
// member takes one copy of the binding, so the whole operation works on the same link and key. Two
// facts decide most refusals: isLocked from the local state copy, and the server's mark that this
// user has the test checked out, read by ReadCheckedOut. Most members then end in ChangingCall,
// which sends the record and applies the answer; DeleteObjectFromVCS, Refresh and ClearView make
// their calls themselves.
constexpr LONG kRefused = 1002;
constexpr LONG kNoAddRight = 1281;
constexpr LONG kNoRemoveRight = 1282;
constexpr UINT kNoRightText = 265;
constexpr UINT kLockedByText = 250;
constexpr UINT kReadOnlyHere = 430;
constexpr UINT kCheckedOutHere = 431;
constexpr UINT kNotCheckedOutHere = 432;
constexpr UINT kCheckedOutByOther = 433;
constexpr UINT kNotReadOnly = 434;
constexpr UINT kNothingToUndo = 435;
constexpr UINT kOtherUsersCheckout = 436;
constexpr LONG kTestType = 10;
constexpr LONG kPathChanged = 19;

HRESULT Refuse(UINT message) { return Global::MakeQvError(kRefused, message, CLSID_VCS, IID_IVCS); }

// A null BSTR is a valid empty string in COM, so it is sent as an empty text and not dereferenced.
CBstr Text(BSTR text) { return CBstr(text ? qv::BstrView(text) : std::u16string_view()); }

// Any nonzero value counts as true, and the request carries either -1 or 0: a caller passing 1
// still sends -1.
LONG Flag(VARIANT_BOOL value) { return value != VARIANT_FALSE ? -1 : 0; }

}  // namespace

// A null member selects the call by name, so named must then be given; otherwise named is not
// used. A failure returned from here can also come from the refresh, after the server has already
// made the change: error 437 after a check-out does not mean that the check-out failed.
HRESULT CVCS::ChangingCall(const Bound& bound, HRESULT (IQvServerApi::*member)(BSTR, BSTR*), const char16_t* named,
                           const CFrec& request, bool refreshFiles, bool notifyInstances) {
  // Declared outside the try block so that the handlers can still read what the call stored before
  // it threw.
  CBstr answer;
  try {
    if (member) {
      versions::Call(bound.link, member, request, answer);
    } else {
      versions::CallNamed(bound.link, named, request, answer);
    }
  } catch (const qv::ComError& error) {
    // What the server says of the state stays true after its refusal.
    if (!answer.IsEmpty()) ApplyVcsAnswer(answer, false, false);
    return versions::KeptError(error, CLSID_VCS, IID_IVCS);
  } catch (...) {
    if (!answer.IsEmpty()) ApplyVcsAnswer(answer, false, false);
    return versions::UnknownError(CLSID_VCS, IID_IVCS);
  }
  return ApplyVcsAnswer(answer, refreshFiles, notifyInstances);
}

HRESULT CVCS::CheckTestRight(const Bound& bound, bool removing) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  const CBstr table(u"TEST");
  // Permissions that cannot be read count as a refusal. The comparison is with S_OK and not a
  // FAILED test, because S_FALSE is a success code and would otherwise pass as a yes.
  if (FAILED(bound.project->GetPermissions(bound.link, permissions)) || !permissions ||
      (removing ? permissions->CheckCanRemoveItem(table) : permissions->CheckCanAddItem(table)) != S_OK) {
    return Global::MakeQvError(removing ? kNoRemoveRight : kNoAddRight, kNoRightText, CLSID_VCS, IID_IVCS);
  }
  return S_OK;
}

// Checks the customization right to add tests in place of the CheckMayChange used by the check-out
// and check-in members.
HRESULT CVCS::AddObjectToVcs(BSTR, BSTR Comments) {
  const Bound bound = Binding();
  HRESULT hr = CheckIsTest(bound);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckTestRight(bound, false))) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  AddTypeAndTable(bound, request);
  request.Add(u"COMMENTS", Text(Comments));
  return ChangingCall(bound, &IQvServerApi::AddObjectToVcs, nullptr, request, false, false);
}

HRESULT CVCS::DeleteObjectFromVCS() {
  const Bound bound = Binding();
  HRESULT hr = CheckIsTest(bound);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckTestRight(bound, true))) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  request.AddLong(u"ID", bound.key->GetId());
  AddTypeAndTable(bound, request);
  try {
    // This form of the call takes no answer, so there is no record to apply and ApplyVcsAnswer is
    // not run.
    versions::Call(bound.link, &IQvServerApi::DeleteObjectFromVCS, request);
  } catch (const qv::ComError& error) {
    return versions::DeletedAwareError(error, CLSID_VCS, IID_IVCS);
  }
  // The test's storage moves out of version control: it reads its path
  // again.
  LONG event = kPathChanged;
  CBstr text(u"NEW_PAT");
  bound.project->QuerySubscriber(kTestType, bound.key->ToString(), event, text, nullptr);
  return S_OK;
}

// The first flag is used in spite of its name. When set, a test locked by anyone is refused with
// 250 and the locker's name, and one checked out here with 430. When clear, the lock is not looked
// at and a test checked out here is refused with 431.
HRESULT CVCS::CheckOut(BSTR Version, BSTR Comment, VARIANT_BOOL Ignored, VARIANT_BOOL ReadOnly, VARIANT_BOOL) {
  const Bound bound = Binding();
  HRESULT hr = CheckMayChange(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  bool checkedOut = false;
  if (Ignored != VARIANT_FALSE) {
    const State state = Snapshot();
    // The lock is tested first because the local copy answers it without asking the server.
    if (state.isLocked) {
      return Global::MakeFormatQvError(kRefused, kLockedByText, state.lockedBy.c_str(), nullptr);
    }
    if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
    if (checkedOut) return Refuse(kReadOnlyHere);
  } else {
    if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
    if (checkedOut) return Refuse(kCheckedOutHere);
  }
  AddTypeAndTable(bound, request);
  request.Add(u"VERSION", Text(Version));
  request.Add(u"COMMENTS", Text(Comment));
  request.AddLong(u"LOCK", -1);
  request.AddLong(u"READONLY", Flag(ReadOnly));
  // Both refreshes are asked for: old local files are deleted as the answer's filter says, and the
  // test instances are told.
  return ChangingCall(bound, &IQvServerApi::CheckOut, nullptr, request, true, true);
}

HRESULT CVCS::CheckIn(BSTR Ignored, BSTR Comments, VARIANT_BOOL Ignored1, VARIANT_BOOL Ignored2) {
  // A plain check-in is a forced one: VARIANT_TRUE ends up as FORCECI -1.
  return CheckInEx(Ignored, Comments, Ignored1, Ignored2, VARIANT_TRUE, 0);
}

// The first argument is sent as VERSION in spite of its name; the two flags after the comments and
// the last number have no effect.
HRESULT CVCS::CheckInEx(BSTR Ignored, BSTR Comments, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL ForceCheckin, DWORD) {
  const Bound bound = Binding();
  HRESULT hr = CheckMayChange(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  bool checkedOut = false;
  if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
  // Both conditions must hold. A test that is checked out but not locked, as LockVcsObject expects
  // to find it, cannot be checked in.
  if (!checkedOut || !Snapshot().isLocked) return Refuse(kNotCheckedOutHere);
  request.Add(u"VERSION", Text(Ignored));
  request.Add(u"COMMENTS", Text(Comments));
  AddTypeAndTable(bound, request);
  request.AddLong(u"FORCECI", Flag(ForceCheckin));
  return ChangingCall(bound, &IQvServerApi::CheckIn, nullptr, request, false, false);
}

HRESULT CVCS::SetCurrentVersion(BSTR Version) {
  const Bound bound = Binding();
  HRESULT hr = CheckMayChange(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  const State state = Snapshot();
  // The locker's name is not compared with the user's, so the user's own lock refuses the change
  // as well.
  if (state.isLocked) return Global::MakeFormatQvError(kRefused, kLockedByText, state.lockedBy.c_str(), nullptr);
  bool checkedOut = false;
  if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
  if (checkedOut) return Refuse(kReadOnlyHere);
  request.Add(u"VERSION", Text(Version));
  AddTypeAndTable(bound, request);
  return ChangingCall(bound, &IQvServerApi::SetCurrentVersion, nullptr, request, true, false);
}

HRESULT CVCS::LockVcsObject() {
  const Bound bound = Binding();
  HRESULT hr = CheckMayChange(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  // Accepts just one combination: not locked, yet checked out by this user. A locked test is
  // refused with 433, and one not checked out here with 434.
  if (Snapshot().isLocked) return Refuse(kCheckedOutByOther);
  bool checkedOut = false;
  if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
  if (!checkedOut) return Refuse(kNotReadOnly);
  AddTypeAndTable(bound, request);
  return ChangingCall(bound, &IQvServerApi::LockVcsObject, nullptr, request, true, false);
}

HRESULT CVCS::UndoCheckout(VARIANT_BOOL) {
  const Bound bound = Binding();
  HRESULT hr = CheckMayChange(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  AddTypeAndTable(bound, request);
  // One snapshot serves the whole decision, so the name sent with a forced undo is the one that
  // was compared here.
  const State state = Snapshot();
  bool checkedOut = false;
  if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
  if (!state.isLocked && !checkedOut) return Refuse(kNothingToUndo);
  // User names are compared without regard to case, so a lock held by QA1 belongs to the user qa1.
  // A check-out by this user is enough by itself, whoever is recorded as the locker.
  if ((state.isLocked && qv::text::EqualsNoCase(state.lockedBy.View(), UserName(bound).View())) || checkedOut) {
    return ChangingCall(bound, &IQvServerApi::UndoCheckout, nullptr, request, true, true);
  }
  // Locked by another user and not checked out here: only a user with
  // the right may undo it, and nobody without it.
  if (!CanForceUndoCheckout()) return Refuse(kOtherUsersCheckout);
  // Added for the forced call alone, to say whose check-out is to be undone.
  request.Add(u"CHECKOUT_USER", state.lockedBy);
  return ChangingCall(bound, &IQvServerApi::ForceUndoCheckout, nullptr, request, true, true);
}

HRESULT CVCS::CheckInAndOverrideLastVersion(BSTR Comment) {
  const Bound bound = Binding();
  HRESULT hr = CheckMayChange(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  bool checkedOut = false;
  if (FAILED(hr = ReadCheckedOut(bound, checkedOut))) return hr;
  if (!checkedOut || !Snapshot().isLocked) return Refuse(kNotCheckedOutHere);
  request.Add(u"COMMENTS", Text(Comment));
  AddTypeAndTable(bound, request);
  // The null member makes ChangingCall use the name. As with the other check-ins, no files are
  // deleted afterwards.
  return ChangingCall(bound, nullptr, u"CheckInAndOverrideLastVersion", request, false, false);
}

HRESULT CVCS::Refresh() {
  const Bound bound = Binding();
  CFrec request;
  // A failed type check does not end the refresh; the request then goes out without the object
  // key.
  if (SUCCEEDED(CheckIsTest(bound))) AddObjectKey(bound, request);
  AddTypeAndTable(bound, request);
  CBstr answer;
  try {
    versions::Call(bound.link, &IQvServerApi::RefreshVcsInfo, request, answer);
  } catch (const qv::ComError& error) {
    return versions::DeletedAwareError(error, CLSID_VCS, IID_IVCS);
  }
  return ApplyVcsAnswer(answer, false, false);
}

// Needs the right to change tests, else 1300, but does not check the key's type. The call brings
// no answer, and the state copy is left as it was.
HRESULT CVCS::ClearView(BSTR bstrVersion) {
  const Bound bound = Binding();
  if (!CanModifyTest(CBstr(u"TEST"))) {
    return Global::MakeQvError(1300, kNoRightText, CLSID_VCS, IID_IVCS);
  }
  CFrec request;
  AddObjectKey(bound, request);
  request.Add(u"VERSION", Text(bstrVersion));
  try {
    versions::Call(bound.link, &IQvServerApi::ClearView, request);
  } catch (const qv::ComError& error) {
    return versions::DeletedAwareError(error, CLSID_VCS, IID_IVCS);
  }
  return S_OK;
}

/*
 * Keeps the project's users in a map keyed by name and serves them to COM clients. Loading turns
 * each section row into a user object; clients then look users up, add them or mark them deleted,
 * and the change text is gathered from the users themselves. Methods hold lock_ just long enough
 * to copy references or change the map, and call the users after letting it go. A removed user
 * stays in the map with its mark, which lets AddUser bring it back. After a commit the sent text
 * is read again to forget the passwords it carried.
 */
#include "client/entities/customization/users/users_section.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/wide_space.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/section_registry.h"
#include "client/entities/customization/users/neighbours.h"
#include "client/entities/customization/users/section_items.h"
#include "client/entities/customization/users/session_user.h"
#include "platform/automation/bstr.h"

namespace qv::customization {
namespace {

// Each LONG is an error code and each UINT a message id; they meet in the calls to Fail, such as
// 1320 with 419 and 1321 with 416.
constexpr LONG kUserNotFound = 1320;
constexpr UINT kUserNotFoundMessage = 419;
constexpr LONG kUserCreate = 1321;
constexpr UINT kUserExistsMessage = 416;
constexpr UINT kEmptyUserNameMessage = 417;
constexpr UINT kRemoveHimselfMessage = 415;

// The result is a view into the caller's text, which must outlive it. Text of spaces alone ends up
// empty, and both loops test for that before touching an end.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && qv::core::IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && qv::core::IsWideSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// The registry must already know "Users": its entry is dereferenced here to build the base.
CCustomizationUsers::CCustomizationUsers() : CCustomizationSection(*FindSection(u"Users")) {}

std::shared_ptr<CCustomizationSection> CCustomizationUsers::Make() {
  std::shared_ptr<CCustomizationSection> made;
  MakeComSection<CCustomizationUsers>(made);
  return made;
}

HRESULT CCustomizationUsers::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationUsers, IID_ICustomizationUsers3);
}

// To be called from inside a catch block: no exception is passed on, so CaughtError depends on the
// one being handled.
HRESULT CCustomizationUsers::FailCaught() const {
  return CaughtError(CLSID_CustomizationUsers, IID_ICustomizationUsers3);
}

// Copies the references under the lock, so callers can walk and call the users without holding it,
// even if Clear empties the map meanwhile.
std::vector<UserRef> CCustomizationUsers::Snapshot() const {
  const std::lock_guard guard(lock_);
  return ItemsOf(users_);
}

// Null when the name is absent. A user marked as deleted is still found, so callers that care must
// ask IsDeleted themselves.
UserRef CCustomizationUsers::Find(const CBstr& name) const {
  const std::lock_guard guard(lock_);
  const auto found = users_.find(name.Str());
  return found == users_.end() ? nullptr : found->second;
}

// The map is swapped out under the lock and the users are called afterwards, since no user may be
// called while lock_ is held.
void CCustomizationUsers::Clear() {
  UserMap dropped;
  {
    const std::lock_guard guard(lock_);
    dropped.swap(users_);
  }
  // A client may still hold a user: the password it was given goes now.
  for (const auto& [name, user] : dropped) user->ForgetPassword();
}

// Reads the sent change text record by record and stops at its end or at a record that can't be
// read. Records without US_PASSWORD are passed over, as are users no longer in the map.
void CCustomizationUsers::AfterCommit(const CBstr& sent) {
  if (sent.IsEmpty()) return;
  CFrec records;
  if (!records.TrySetText(sent)) return;
  while (records.ReadRecord() == 1) {
    if (!records.Exists(u"US_PASSWORD")) continue;
    // The sent password goes along so that the user can tell it from one put since.
    if (const auto user = Find(records.Get(u"US_USERNAME"))) user->ForgetSentPassword(records.Get(u"US_PASSWORD"));
  }
}

HRESULT CCustomizationUsers::UserOfRow(const SectionData& data, UserRef& user) {
  UserFields fields;
  fields.name = data.Value(u"US_USERNAME");
  fields.address = data.Value(u"US_ADDRESS");
  fields.email = data.Value(u"US_MAIL_ADDRESS");
  fields.fullName = data.Value(u"US_FULLNAME");
  fields.phone = data.Value(u"US_PHONE");
  fields.domainAuthentication = data.Value(u"US_DOM_AUTH");
  fields.mask = data.Value(u"US_GROUP");
  // Only "N" or "n" makes a user inactive; an empty value leaves him active.
  fields.isActive = !data.Value(u"US_IS_ACTIVE").EqualsNoCase(CBstr(u"N"));
  fields.expirationDate = data.Value(u"US_EXPIRATION_DATE");
  return CCustomizationUser::Create(fields, Link(), Owner(), user);
}

// A row that fails ends the load with its error, and the users of earlier rows stay in the map.
HRESULT CCustomizationUsers::LoadRows(SectionData& data) {
  while (data.Next()) {
    UserRef user;
    if (const HRESULT hr = UserOfRow(data, user); FAILED(hr)) return hr;
    // The name is asked for before the lock is taken, because users aren't called under it, and
    // before the reference is moved away.
    const CBstr name = user->UserName();
    const std::lock_guard guard(lock_);
    // A repeated name replaces the earlier user. The comparison ignores case, so after "Bob" a row
    // "bob" takes over the same entry, whose key keeps the spelling "Bob".
    users_[name.Str()] = std::move(user);
  }
  return S_OK;
}

// The text is a record whose DATA field holds section rows; the first row becomes the user. He is
// handed to the caller without entering users_, so this works before the section is loaded.
HRESULT CCustomizationUsers::MakeLoggedInUser(const CBstr& text, IDispatch** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  CFrec record;
  if (text.IsEmpty() || !record.TrySetText(text) || record.ReadRecord() != 1) {
    return Global::MakeQvError(kUnexpected, kUnexpectedEmptyParameter, IID_NULL, IID_NULL);
  }
  SectionData data(record.Get(u"DATA"), Info().header);
  if (!data.Next()) return Global::MakeQvError(kUnexpected, kUnexpectedEmptyParameter, IID_NULL, IID_NULL);
  UserRef made;
  const HRESULT hr = UserOfRow(data, made);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(user));
}

// An unknown name is an ordinary answer here, S_FALSE with a null user, whereas get_User reports
// it as an error.
HRESULT CCustomizationUsers::FindUser(const CBstr& name, IDispatch** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  const auto found = Find(name);
  if (!found) return S_FALSE;
  return found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(user));
}

HRESULT CCustomizationUsers::GetChanges(CBstr& changes) {
  // Works on a snapshot, so the users are asked for their changes outside the lock.
  changes = ChangesOfUpdated(Snapshot());
  return S_OK;
}

HRESULT CCustomizationUsers::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = AnyUpdated(Snapshot()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationUsers::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = static_cast<ICustomizationUsers3*>(this);
  (*object)->AddRef();
  return S_OK;
}

HRESULT CCustomizationUsers::get_User(BSTR Name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const auto user = Find(CBstr(BstrView(Name)));
    if (!user) return Fail(kUserNotFound, kUserNotFoundMessage);
    return user->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

// Adds a user, or revives one of that name marked as deleted. The revived user is the same object
// as before, so references a client still holds stay valid.
HRESULT CCustomizationUsers::AddUser(BSTR Name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr given(BstrView(Name));
    const std::u16string_view text = given.View();
    // The blank test comes first: front() and back() need at least one character. A name in square
    // brackets such as "[QA]" is refused along with blank ones.
    if (given.IsBlank() || (text.front() == u'[' && text.back() == u']')) {
      return Fail(kInvalidParam, kEmptyUserNameMessage);
    }
    const CBstr name(Trimmed(text));
    if (const auto present = Find(name)) {
      // A user who is present and not deleted makes the name taken, whatever its letter case.
      if (!present->IsDeleted()) return Fail(kUserCreate, kUserExistsMessage);
      if (const HRESULT hr = present->put_Deleted(VARIANT_FALSE); FAILED(hr)) return hr;
      return present->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
    }
    UserFields fields;
    fields.name = name;
    UserRef user;
    if (const HRESULT hr = CCustomizationUser::Create(fields, Link(), Owner(), user); FAILED(hr)) return hr;
    // Marked as updated because GetChanges and IsChanged go by the users' own marks; without it
    // the new user would not count as a change.
    user->put_Updated(VARIANT_TRUE);
    {
      const std::lock_guard guard(lock_);
      users_[name.Str()] = user;
    }
    return user->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsers::get_Users(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    return ListOfItems(Snapshot(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Sets the deleted mark and leaves the map alone, so the user can still be found and revived by
// AddUser.
HRESULT CCustomizationUsers::RemoveUser(BSTR Name) {
  try {
    const CBstr name(BstrView(Name));
    const auto user = Find(name);
    if (!user) return Fail(kUserNotFound, kUserNotFoundMessage);
    // The session's own user can't be removed. This is tested after the look-up, so an unknown
    // name is reported as not found first.
    if (SessionUserOf(Link()).Is(name)) return Fail(kInvalidRequest, kRemoveHimselfMessage);
    return user->put_Deleted(VARIANT_TRUE);
  } catch (...) {
    return FailCaught();
  }
}

// Stops at the first record of another user: for "Ann", records of "ann" and "ANN" give true,
// while "ann" followed by "bob" gives false.
bool UsersChangeIsOwnOnly(const CBstr& changes, const CBstr& userName) {
  if (changes.IsEmpty() || userName.IsEmpty()) return false;
  CFrec record;
  if (!record.TrySetText(changes)) return false;
  bool any = false;
  for (;;) {
    const int read = record.ReadRecord();
    if (read == 0) break;
    // A negative result means a record that couldn't be read. It answers false, so that a damaged
    // text doesn't count as the user's own.
    if (read < 0 || !record.Get(u"US_USERNAME").EqualsNoCase(userName)) return false;
    any = true;
  }
  // Without this flag a text holding no records would pass as the user's own.
  return any;
}

}  // namespace qv::customization

/*
 * Implements the COM object through which mail conditions are loaded, edited and saved. Load
 * fetches the records from the server into data_, the editing methods work on that copy in memory,
 * and Close sends the edits if asked and then drops them. Editing before Load or after Close
 * returns the not-loaded error. The lock_ mutex guards these members against other threads; the
 * MAILCOND lock on the server is separate, and neither loading nor editing checks it. Exceptions
 * end in FailCaught, so none leaves a method that uses it.
 */
#include "client/entities/defects/mail_conditions/mail_conditions.h"

#include <mutex>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_list.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "platform/errors/com_error.h"

namespace qv::mail {
namespace {

constexpr const char16_t* kLockTable = u"MAILCOND";
// With one fixed key the lock covers the conditions as a whole, not one name at a time.
constexpr const char16_t* kLockKey = u"0";
// Product code 0x57 (the not-loaded state), apart from E_INVALIDARG.
constexpr LONG kNotLoadedCode = 0x57;
constexpr UINT kNotLoadedText = 355;

CBstr ConditionName(BSTR name, VARIANT_BOOL isUserCondition) {
  // Names that are not user conditions are stored with "@" in front: "QA" becomes "@QA", so a user
  // and a group of the same name stay distinct. Comparing with VARIANT_FALSE lets any nonzero
  // value count as true.
  return isUserCondition != VARIANT_FALSE ? CBstr(name) : CBstr(u"@" + CBstr(name).Str());
}

}  // namespace

void CQvMailConditions::Initialize(const CRemApiLinkXPtr& link) {
  // Before the object is handed out (the connection's lock is held then,
  // which comes after this object's): no lock.
  link_ = link;
}

HRESULT CQvMailConditions::NotLoaded() const {
  return Global::MakeQvError(kNotLoadedCode, kNotLoadedText, CLSID_QvMailConditions, IID_IQvMailConditions);
}

HRESULT CQvMailConditions::FailCaught() const {
  try {
    // Rethrows the exception being handled so that its type can be told apart here. It may only be
    // called from within a catch block; elsewhere the bare throw would terminate the program.
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_QvMailConditions, IID_IQvMailConditions);
  } catch (...) {
    return Global::MakeQvError(5000, 140u, CLSID_QvMailConditions, IID_IQvMailConditions);
  }
}

// ---- The lock of MAILCOND/0.

HRESULT CQvMailConditions::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  try {
    const std::lock_guard guard(lock_);
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    if (const HRESULT hr = FindProjectDataOfSession(link_, project); FAILED(hr)) return hr;
    // Built anew for each call from the project found for this session; only lockable_ and link_
    // last between calls.
    CProjectEntityServer server(project, link_, CProjectEntityServer::NamedCalls{CBstr(kLockTable), {}, {}});
    bool held = false;
    const HRESULT hr = lockable_.IsLocked(server, CBstr(kLockTable), CBstr(kLockKey), held);
    *locked = held ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvMailConditions::LockObject(VARIANT_BOOL* changed) {
  // The out parameter is optional here, unlike in get_IsLocked, so it is tested before each write.
  if (changed) *changed = VARIANT_FALSE;
  try {
    const std::lock_guard guard(lock_);
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    if (const HRESULT hr = FindProjectDataOfSession(link_, project); FAILED(hr)) return hr;
    CProjectEntityServer server(project, link_, CProjectEntityServer::NamedCalls{CBstr(kLockTable), {}, {}});
    CBstr data;
    const HRESULT hr = lockable_.LockObject(server, CBstr(kLockTable), CBstr(kLockKey), data);
    // Data returned with the lock is only reported, not stored: data_ stays as it was until Load
    // is called.
    if (changed && SUCCEEDED(hr) && !data.IsEmpty()) *changed = VARIANT_TRUE;
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvMailConditions::UnLockObject() {
  try {
    const std::lock_guard guard(lock_);
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    if (const HRESULT hr = FindProjectDataOfSession(link_, project); FAILED(hr)) return hr;
    CProjectEntityServer server(project, link_, CProjectEntityServer::NamedCalls{CBstr(kLockTable), {}, {}});
    const HRESULT hr = lockable_.UnLockObject(server, CBstr(kLockTable), CBstr(kLockKey));
    // Other success codes are folded into S_OK.
    return FAILED(hr) ? hr : S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// ---- Loading and saving.

HRESULT CQvMailConditions::Load() {
  try {
    const std::lock_guard guard(lock_);
    // Reset before the server is asked, so a failed Load leaves the object not loaded and earlier
    // unsaved edits are gone.
    loaded_ = false;
    data_ = ConditionRecords();
    IQvServerApi4* server = link_.operator->();
    qv::core::OutText received;
    qv::ThrowIfFailed(server->GetMailCondition(received.Out()));
    CBstr answer;
    received.MoveTo(answer);
    data_ = ConditionRecords::FromText(answer);
    // Set last, once nothing can throw any more. An answer without readable records still counts
    // as loaded, with no conditions.
    loaded_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvMailConditions::Close(VARIANT_BOOL NeedToSave) {
  try {
    const std::lock_guard guard(lock_);
    // Closing without saving needs no earlier Load and discards the edits.
    if (NeedToSave != VARIANT_FALSE) {
      if (!loaded_) return NotLoaded();
      IQvServerApi4* server = link_.operator->();
      const qv::core::InText request(data_.SaveRequest());
      // A refused save keeps what was loaded and edited: the caller may
      // try again.
      qv::ThrowIfFailed(server->PutMailCondition(request));
    }
    loaded_ = false;
    data_ = ConditionRecords();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// ---- Editing.

HRESULT CQvMailConditions::get_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const std::lock_guard guard(lock_);
    if (!loaded_) return NotLoaded();
    CBstr condition;
    // An unknown or deleted name is not an error: the result is S_OK with a null string.
    if (data_.Condition(ConditionName(Name, IsUserCondition), condition)) *pVal = condition.AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvMailConditions::put_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR newVal) {
  try {
    const std::lock_guard guard(lock_);
    if (!loaded_) return NotLoaded();
    // Changes memory only; the server learns of it from Close with NeedToSave set.
    data_.SetCondition(ConditionName(Name, IsUserCondition), CBstr(newVal));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvMailConditions::DeleteCondition(BSTR Name, VARIANT_BOOL IsUserCondition) {
  try {
    const std::lock_guard guard(lock_);
    if (!loaded_) return NotLoaded();
    // Succeeds for an unknown name too, which then leaves a deletion record for the save.
    data_.Delete(ConditionName(Name, IsUserCondition));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvMailConditions::get_ItemList(VARIANT_BOOL GetRealNames, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const std::lock_guard guard(lock_);
    if (!loaded_) return NotLoaded();
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    for (const CBstr& name : data_.Names()) {
      const bool group = !name.IsEmpty() && name.View()[0] == u'@';
      // Without GetRealNames "@QA" is listed as "QA", so the caller can no longer tell it from a
      // user called "QA".
      const CBstr shown = group && GetRealNames == VARIANT_FALSE ? name.Mid(1) : name;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_BSTR;
      item.bstrVal = shown.AllocSysString();
      hr = list->Add(item);
      // Cleared before the result is checked, so the string is also freed when Add fails. The
      // caller's pointer is set only after the loop, so an error leaves it null.
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void InstallMailConditions() {
  // The creator is registered under this name; each call of it makes a new object with the link of
  // its connection.
  RegisterConnectionObjectCreator(u"CQvMailConditions", [](const CConnectionObjectArgs& args, IDispatch** object) {
    CComObject<CQvMailConditions>* made = nullptr;
    const HRESULT hr = CComObject<CQvMailConditions>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // CreateInstance returns the object without a reference, so this takes the first one. If
    // QueryInterface fails, its release destroys the object; otherwise the caller's reference
    // keeps it alive.
    CComPtr<CComObject<CQvMailConditions>> held(made);
    held->Initialize(args.link);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
}

}  // namespace qv::mail

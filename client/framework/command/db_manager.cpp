/*
 * Sends requests to create and remove databases over the server link, adding the domain and the
 * administrator's name and password held in the object. The setters store these beforehand; of
 * them, only the one for the password contacts the server. The object's lock is held through each
 * server call, so the stored values cannot change in the middle of one, and Guarded turns
 * exceptions from the link into failure codes.
 */
#include "client/framework/command/db_manager.h"

#include <exception>

#include "client/core/errors/global_errors.h"
#include "client/framework/command/member_trace.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kUnexpected = 5000;
// Eight characters whatever the length of the password, so the mask does not give the length away.
constexpr std::u16string_view kPasswordMask = u"********";

HRESULT ServerFailure(const qv::ComError& error) {
  return Global::MakeQvError(error, CLSID_DBManager, IID_IDBManager);
}

// Exceptions must not cross the COM boundary. A ComError is reported from its own contents, any
// other standard exception, such as a failed allocation, as kUnexpected.
template <class Call>
HRESULT Guarded(Call call) {
  try {
    call();
    return S_OK;
  } catch (const qv::ComError& error) {
    return ServerFailure(error);
  } catch (const std::exception&) {
    return Global::MakeQvError(kUnexpected, CLSID_DBManager, IID_IDBManager);
  }
}

}  // namespace

HRESULT CDBManager::Create(const CRemApiLinkXPtr& link, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CDBManager>* manager = nullptr;
  const HRESULT hr = CComObject<CDBManager>::CreateInstance(&manager);
  if (FAILED(hr)) return hr;
  // The link is in place before the caller gets the pointer; the reference added below is the
  // caller's to release.
  manager->link_ = link;
  *made = static_cast<IDBManager*>(manager);
  (*made)->AddRef();
  return S_OK;
}

HRESULT CDBManager::CreateDatabase(INT DBType, BSTR DBName, BSTR ConnectionString) {
  QV_MEMBER_TRACE("CreateDatabase");
  const Guard lock(qv_lock_);
  return Guarded([&] {
    link_.CreateDatabase(domain_, DBType, CBstr(qv::BstrView(DBName)), CBstr(qv::BstrView(ConnectionString)),
                         adminUserName_, adminUserPassword_);
  });
}

HRESULT CDBManager::RemoveDatabase(BSTR DBName) {
  QV_MEMBER_TRACE("RemoveDatabase");
  const Guard lock(qv_lock_);
  return Guarded(
      [&] { link_.RemoveDatabase(domain_, CBstr(qv::BstrView(DBName)), adminUserName_, adminUserPassword_); });
}

HRESULT CDBManager::get_AdminUserName(BSTR* pVal) {
  QV_MEMBER_TRACE("get_AdminUserName");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = adminUserName_.AllocSysString();
  return S_OK;
}

HRESULT CDBManager::put_AdminUserName(BSTR newVal) {
  QV_MEMBER_TRACE("put_AdminUserName");
  const Guard lock(qv_lock_);
  adminUserName_ = CBstr(qv::BstrView(newVal));
  return S_OK;
}

HRESULT CDBManager::get_Domain(BSTR* pVal) {
  QV_MEMBER_TRACE("get_Domain");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = domain_.AllocSysString();
  return S_OK;
}

HRESULT CDBManager::put_Domain(BSTR newVal) {
  QV_MEMBER_TRACE("put_Domain");
  const Guard lock(qv_lock_);
  domain_ = CBstr(qv::BstrView(newVal));
  return S_OK;
}

HRESULT CDBManager::get_AdminUserPassword(BSTR* pVal) {
  QV_MEMBER_TRACE("get_AdminUserPassword");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = CBstr(adminUserPassword_.IsEmpty() ? std::u16string_view() : kPasswordMask).AllocSysString();
  return S_OK;
}

HRESULT CDBManager::put_AdminUserPassword(BSTR newVal) {
  QV_MEMBER_TRACE("put_AdminUserPassword");
  const Guard lock(qv_lock_);
  const CBstr password(qv::BstrView(newVal));
  // The first successful set connects, later ones change the password. The flag and the stored
  // password move only after success: when the first attempt fails, the next set tries to connect
  // again, and a failed change leaves the previous password in use for later requests.
  const HRESULT hr = Guarded([&] {
    if (connectedAsAdmin_) {
      link_.ChangeAdminPassword(password);
    } else {
      link_.ConnectAsAdmin(password);
    }
  });
  if (FAILED(hr)) return hr;
  connectedAsAdmin_ = true;
  adminUserPassword_ = password;
  return S_OK;
}

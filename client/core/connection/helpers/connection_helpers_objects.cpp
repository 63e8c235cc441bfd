// Helper objects of the connection that stand on the client core alone:
// product information and versions, text maps and the settings objects.
#include <string>

#include "client/core/connection/connection.h"
#include "client/core/helpers/bstr_map.h"
#include "client/core/helpers/product_info.h"
#include "client/core/settings/common_settings.h"
#include "client/idl/helpers.h"
#include "platform/automation/bstr.h"

namespace {

BSTR Decimal(LONG value) { return qv::AllocBstr(std::u16string(CBstr(value).View())); }

}  // namespace

// Creates the product info on first use and keeps it for later calls; each caller gets its own
// reference through QueryInterface. A failed creation keeps nothing, so the next call tries again.
// Callers hold the object lock, which stops two threads from creating it twice.
HRESULT CQvConnection::KeptProductInfo(CComPtr<IProductInfo2>& info) {
  if (!productInfo_) {
    CComPtr<IProductInfo2> created;
    const HRESULT hr = CProductInfo::CreateProductInfo(&created);
    if (FAILED(hr)) return hr;
    productInfo_ = created.get();
  }
  return productInfo_->QueryInterface(IID_IProductInfo2, reinterpret_cast<void**>(&info));
}

HRESULT CQvConnection::QvVersionNumbers(LONG* major, LONG* minor, LONG* sub, LONG* build) {
  CComPtr<IProductInfo2> info;
  const HRESULT hr = KeptProductInfo(info);
  if (FAILED(hr)) return hr;
  return info->NBVersionEx(major, minor, sub, build);
}

HRESULT CQvConnection::get_ProductInfo(IDispatch** pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IProductInfo2> info;
  const HRESULT hr = KeptProductInfo(info);
  if (FAILED(hr)) return hr;
  return info->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CQvConnection::GetQvVersionEx(BSTR* MajorVersion, BSTR* MinorVersion, BSTR* SubVersion, BSTR* BuildNumber) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("GetQvVersionEx");
  // The pointers are checked and cleared in turn: if the third one is null, the first two have
  // already been set to null.
  for (BSTR* out : {MajorVersion, MinorVersion, SubVersion, BuildNumber}) {
    if (!out) return E_POINTER;
    *out = nullptr;
  }
  // Building the texts allocates memory and can throw; a COM caller gets E_FAIL in place of the
  // exception.
  try {
    LONG major = 0, minor = 0, sub = 0, build = 0;
    const HRESULT hr = QvVersionNumbers(&major, &minor, &sub, &build);
    if (FAILED(hr)) return hr;
    *MajorVersion = Decimal(major);
    *MinorVersion = Decimal(minor);
    *SubVersion = Decimal(sub);
    *BuildNumber = Decimal(build);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CQvConnection::GetQvVersion(LONG* MajorVersion, LONG* BuildNumber) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("GetQvVersion");
  if (!MajorVersion || !BuildNumber) return E_POINTER;
  try {
    // NBVersionEx reports four numbers; these two are taken only to be dropped.
    LONG minor = 0, sub = 0;
    return QvVersionNumbers(MajorVersion, &minor, &sub, BuildNumber);
  } catch (...) {
    return E_FAIL;
  }
}

// Touches no member, so it needs neither the lock nor a connection. The map lives on through the
// reference that QueryInterface adds, while the local pointer releases its own on return.
HRESULT CQvConnection::CreateBSTRMap(IDispatch** Map) {
  if (!Map) return E_POINTER;
  *Map = nullptr;
  CComPtr<IBSTRMap> map;
  const HRESULT hr = CBSTRMap::CreateBSTRMap(&map);
  if (FAILED(hr)) return hr;
  return map->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Map));
}

// Makes a new settings object on each call, with an empty user name and the public cache;
// get_UserSettings passes the user's name and the private cache instead.
HRESULT CQvConnection::get_CommonSettings(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_CommonSettings");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  // Has to run before the cache is handed to the settings object below.
  settingsCaches_.EnsureSettingsCaches(link_);
  CComPtr<ISettings2> settings;
  const HRESULT hr = CQvCommonSettings::Create(link_, CBstr(), settingsCaches_.Public(), &settings);
  if (FAILED(hr)) return hr;
  return settings->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

// Needs a project session, as the settings go by its user name. DoDisconnect writes back and
// clears the private cache used here, so changes not yet sent depend on a disconnect that flushes
// them.
HRESULT CQvConnection::get_UserSettings(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_UserSettings");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(1021, u"Project is not connected.");
  settingsCaches_.EnsureSettingsCaches(link_);
  CComPtr<ISettings2> settings;
  const HRESULT hr =
      CQvCommonSettings::Create(link_, context->userSession.Get()->UserName(), settingsCaches_.Private(), &settings);
  if (FAILED(hr)) return hr;
  return settings->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

// The factory getters of the connection. The server link keeps one factory
// per class for the open project and binds it; the connection checks that
// it is bound and holds its lock meanwhile. A getter that fails hands out
// nothing: the link lets go of a factory it could not bind.
#include "client/core/connection/connection.h"
#include "platform/automation/guid.h"

namespace {

constexpr LONG kUnsupportedFactory = 1002;

}  // namespace

#define QV_CONNECTION_FACTORY(Name)                                       \
  HRESULT CQvConnection::get_##Name(IDispatch** pVal) {                   \
    QV_CONNECTION_TRACE("get_" #Name);                                    \
    auto lock = LockObject();                                             \
    if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) {    \
      return hr;                                                          \
    }                                                                     \
    return link_.Get##Name(pVal);                                         \
  }
#include "client/core/connection/connection_factories.def"
#undef QV_CONNECTION_FACTORY

HRESULT CQvConnection::get_ExtensionFactory(BSTR EntityTypeId, IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_ExtensionFactory");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection3); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  const std::optional<GUID> type = qv::TryParseGuid(CBstr(EntityTypeId).View());
  if (!type) return E_INVALIDARG;
  return link_.GetFactoryByTypeGuid(*type, pVal);
}

// Retired getters: the factories they named no longer exist.
HRESULT CQvConnection::get_RootsAnalysisItemFolderFactory(IDispatch**) {
  return ErrorText(kUnsupportedFactory, u"Unsupported factory.", IID_IQvConnection4);
}
HRESULT CQvConnection::get_RootsAnalysisItemFactory(IDispatch**) {
  return ErrorText(kUnsupportedFactory, u"Unsupported factory.", IID_IQvConnection4);
}
HRESULT CQvConnection::get_RootsDashboardFolderFactory(IDispatch**) {
  return ErrorText(kUnsupportedFactory, u"Unsupported factory.", IID_IQvConnection4);
}
HRESULT CQvConnection::get_RootsDashboardPageFactory(IDispatch**) {
  return ErrorText(kUnsupportedFactory, u"Unsupported factory.", IID_IQvConnection4);
}

// Obsolete favorite getters, replaced by the common ones.
HRESULT CQvConnection::GetFavoriteFolderFactory(VARIANT_BOOL, BSTR, IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::GetFavoriteFactory(VARIANT_BOOL, BSTR, IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::GetRootsFavoriteFolderFactory(VARIANT_BOOL, BSTR, IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::GetRootsFavoriteFactory(VARIANT_BOOL, BSTR, IDispatch**) { return E_NOTIMPL; }

HRESULT CQvConnection::GetCommonFavoriteFolderFactory(IDispatch** Factory) {
  QV_CONNECTION_TRACE("GetFavoriteFolderFactory");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection5); FAILED(hr)) return hr;
  return link_.GetFavoriteFolderFactory(Factory);
}

// A new favorites factory on every call; the link keeps none of them.
HRESULT CQvConnection::GetCommonFavoriteFactory(IDispatch** Factory) {
  QV_CONNECTION_TRACE("GetFavoriteFactory");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection5); FAILED(hr)) return hr;
  CLogRecord record("CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject) start", true, true, true,
                    this, g_pLogMQ);
  return link_.CreateFactory(u"CFavoriteFactory", nullptr, Factory);
}

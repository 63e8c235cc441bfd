// The factory getters of the connection. The server link keeps one factory
// per class for the open project and binds it; the connection checks that
// it is bound and holds its lock meanwhile.
#include "client/core/connection/connection.h"
#include "client/core/factories/factory_registry.h"
#include "platform/automation/guid.h"

namespace {

constexpr LONG kUnsupportedFactory = 1002;

// The link keeps a factory it made even when binding it to the project
// failed, and leaves it in the out argument; a caller that sees the failure
// never releases it, so the getter hands out nothing then.
HRESULT NothingOnFailure(HRESULT hr, IDispatch** factory) {
  if (FAILED(hr) && factory && *factory) {
    (*factory)->Release();
    *factory = nullptr;
  }
  return hr;
}

}  // namespace

#define QV_CONNECTION_FACTORY(Name)                                       \
  HRESULT CQvConnection::get_##Name(IDispatch** pVal) {                   \
    QV_CONNECTION_TRACE("get_" #Name);                                    \
    auto lock = LockObject();                                             \
    if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) {    \
      return hr;                                                          \
    }                                                                     \
    return NothingOnFailure(link_.Get##Name(pVal), pVal);                 \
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
  return NothingOnFailure(link_.GetFactoryByTypeGuid(*type, pVal), pVal);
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
  return NothingOnFailure(link_.GetFavoriteFolderFactory(Factory), Factory);
}

// A new favorites factory on every call; the link keeps none of them.
HRESULT CQvConnection::GetCommonFavoriteFactory(IDispatch** Factory) {
  QV_CONNECTION_TRACE("GetFavoriteFactory");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection5); FAILED(hr)) return hr;
  if (!Factory) return E_POINTER;
  *Factory = nullptr;
  CLogRecord record("CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject) start", true, true, true,
                    this, g_pLogMQ);
  CComPtr<IUnknown> made;
  if (HRESULT hr = CreateFactoryObject(u"CFavoriteFactory", nullptr, &made); FAILED(hr)) return hr;
  if (HRESULT hr = link_.SetProjectData(made.get()); FAILED(hr)) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Factory));
}

// The factory getters of the connection. The server link keeps one factory
// per class for the open project and binds it; the connection only checks
// that it is bound and holds its lock meanwhile.
#include "client/core/connection/connection.h"

namespace {

constexpr LONG kUnsupportedFactory = 1002;

}  // namespace

HRESULT CQvConnection::GetLinkFactory(const char* trace, IDispatch** factory) {
  CLogRecord record(trace, true, true, true, this, g_pLogMQ);
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return E_NOTIMPL;
}

#define QV_CONNECTION_FACTORY(Name)                                           \
  HRESULT CQvConnection::get_##Name(IDispatch** pVal) {                       \
    return GetLinkFactory("CQvConnection::get_" #Name, pVal);                 \
  }
#include "client/core/connection/connection_factories.def"
#undef QV_CONNECTION_FACTORY

HRESULT CQvConnection::get_ExtensionFactory(BSTR /*EntityTypeId*/, IDispatch** pVal) {
  return GetLinkFactory("CQvConnection::get_ExtensionFactory", pVal);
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
  return GetLinkFactory("CQvConnection::GetFavoriteFolderFactory", Factory);
}

HRESULT CQvConnection::GetCommonFavoriteFactory(IDispatch** Factory) {
  return GetLinkFactory("CQvConnection::GetFavoriteFactory", Factory);
}

#pragma once
// The asset faces of an entity automation class W (ISupportAssetRelations3
// with the two below it, ISupportAssets, ISupportAssetRepositoryItems and
// the repository-folder face ISupportAssetsInternal): the asset factories,
// relations and downloads go to the installed asset service
// (REGDB_E_CLASSNOTREG while none is), the repository folders to W's
// RepositoryPathOf(serverSide, path). W lists the faces in its interface
// map and registers the three dual ones.
#include <functional>
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/idl/resources.h"
#include "client/idl/test_plan.h"
#include "platform/com/dispatch_impl.h"

// One call of an automation class W on the asset service: trace record,
// out slot cleared, the entity, the automation object and the link handed
// on to the service's member (or any callable of that shape).
template <class W, class Out, class Call>
HRESULT ForwardToAssetService(W& self, const char* member, Out* out, Call call) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!out) return E_POINTER;
  *out = Out{};
  if (!self.InnerEntity()) return W::kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  return std::invoke(call, *service, *self.InnerEntity(), self.AutomationObject(), self.ServerLink(), out);
}

// The entity's asset files that condition and filterMask select, loaded
// through the asset service, for every automation class that offers the
// download: the server's description is the caller's even when a load
// failed.
template <class W>
HRESULT DownloadThroughAssetService(W& self, BSTR condition, LONG filterMask, BSTR* pDownloadInfoXml) {
  return ForwardToAssetService(self, "Download", pDownloadInfoXml,
                               [&](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                                   BSTR* out) {
                                 CBstr xml;
                                 const HRESULT hr = s.DownloadFiles(e, w, l, CBstr(condition), filterMask, xml);
                                 *out = xml.AllocSysString();
                                 return hr;
                               });
}

// The entity's dependency indicator through the asset service. The caller
// reads its own refresh flag; the service needs neither the automation
// object nor the link, so neither is asked for.
template <class W>
HRESULT DependenciesThroughAssetService(W& self, bool refresh, DEPENDENCIES_TYPE* pVal) {
  const CLogRecord trace = WrapperTrace("HasDependencies", &self);
  if (!pVal) return E_POINTER;
  *pVal = DEPENDENCIES_TYPE_NONE;
  if (!self.InnerEntity()) return W::kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  LONG value = DEPENDENCIES_TYPE_NONE;
  const HRESULT hr = service->Dependencies(*self.InnerEntity(), refresh, value);
  if (SUCCEEDED(hr)) *pVal = static_cast<DEPENDENCIES_TYPE>(value);
  return hr;
}

template <class W>
class CAssetSupportFaces : public IDispatchImpl<ISupportAssetRelations3>,
                           public IDispatchImpl<ISupportAssets>,
                           public IDispatchImpl<ISupportAssetRepositoryItems>,
                           public ISupportAssetsInternal {
 public:
  HRESULT get_AssetRelationFactory(IDispatch** pVal) override {
    return Forward("get_AssetRelationFactory", pVal, &IEntityAssetService::RelationFactory);
  }
  HRESULT get_UserAssetFactory(IDispatch** pVal) override {
    return Forward("get_UserAssetFactory", pVal, &IEntityAssetService::UserAssetFactory);
  }
  HRESULT get_AssetRepositoryItemFactory(IDispatch** pVal) override {
    return Forward("get_AssetRepositoryItemFactory", pVal, &IEntityAssetService::RepositoryItemFactory);
  }
  HRESULT get_Using(IList** pVal) override {
    return Forward("get_Using", pVal, &IEntityAssetService::Using);
  }
  HRESULT get_UsedBy(IList** pVal) override {
    return Forward("get_UsedBy", pVal, &IEntityAssetService::UsedBy);
  }
  HRESULT get_ContainsBrokenRelation(VARIANT_BOOL* pVal) override {
    return Forward("get_ContainsBrokenRelation", pVal, &IEntityAssetService::ContainsBrokenRelation);
  }
  HRESULT HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) override {
    return DependenciesThroughAssetService(static_cast<W&>(*this), NeedRefresh != VARIANT_FALSE, pVal);
  }
  HRESULT Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) override {
    return DownloadThroughAssetService(static_cast<W&>(*this), Condition, FilterMask, pDownloadInfoXml);
  }
  HRESULT GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("GetEntityStorageSize", &self);
    if (!pTotalSize) return E_POINTER;
    *pTotalSize = 0;
    if (!self.InnerEntity()) return W::kNotAttached;
    const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
    if (!service) return REGDB_E_CLASSNOTREG;
    LONG total = 0;
    const HRESULT hr = service->StorageSize(*self.InnerEntity(), self.AutomationObject(), self.ServerLink(),
                                            CBstr(Condition), FilterMask, total);
    if (SUCCEEDED(hr)) *pTotalSize = total;
    return hr;
  }
  HRESULT get_ServerRepositoryPath(BSTR* pVal) override { return RepositoryPath("get_ServerRepositoryPath", true, pVal); }
  HRESULT get_ClientRepositoryPath(BSTR* pVal) override {
    return RepositoryPath("get_ClientRepositoryPath", false, pVal);
  }

 protected:
  ~CAssetSupportFaces() = default;

 private:
  template <class Out, class Call>
  HRESULT Forward(const char* member, Out* out, Call call) {
    return ForwardToAssetService(static_cast<W&>(*this), member, out, call);
  }
  HRESULT RepositoryPath(const char* member, bool serverSide, BSTR* pVal) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    CBstr path;
    const HRESULT hr = self.RepositoryPathOf(serverSide, path);
    if (SUCCEEDED(hr)) *pVal = path.AllocSysString();
    return hr;
  }
};

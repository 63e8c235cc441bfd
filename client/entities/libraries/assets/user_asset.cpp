/*
 * Forwards the calls of a user asset's automation object to two places. Relations, downloads by
 * condition and the repository item factory go through AssetMember to the installed asset service,
 * which gets the entity, this object and the connection. Upload, download and clean of the asset's
 * own content go straight to the inner entity, whose storage part does the work. Either way an
 * object without an inner entity answers kNotAttached.
 */
#include "client/entities/libraries/assets/user_asset.h"

#include "client/framework/shared_entity_faces/entity_support_services.h"

namespace {

// One member through the asset service the library installs.
template <class Out, class Call>
HRESULT AssetMember(CUserAsset& asset, const char* member, Out* out, Out cleared, Call call) {
  // The checks run in a fixed order: the out pointer is tested before it is written, and it is
  // cleared before any later refusal, so a caller who ignores the result reads the cleared value
  // and not leftovers.
  const CLogRecord trace = WrapperTrace(member, &asset);
  if (!out) return E_POINTER;
  *out = cleared;
  if (!asset.InnerEntity()) return CUserAsset::kNotAttached;
  // The local shared_ptr keeps the service alive until the call returns.
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  return call(*service, *asset.InnerEntity(), asset.AutomationObject(), asset.ServerLink(), out);
}

}  // namespace

CUserAsset::CUserAsset() {
  // Each cast picks the base that carries one face; the order of these three calls is the order
  // late binding sees.
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRepositoryItems>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IUserAssetStorage>*>(this));
}

HRESULT CUserAsset::get_AssetRelationFactory(IDispatch** pVal) {
  return AssetMember(*this, "get_AssetRelationFactory", pVal, static_cast<IDispatch*>(nullptr),
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IDispatch** out) { return s.RelationFactory(e, w, l, out); });
}

HRESULT CUserAsset::Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) {
  return AssetMember(*this, "Download", pDownloadInfoXml, static_cast<BSTR>(nullptr),
                     [&](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, BSTR* out) {
                       // The service fills a CBstr, and its text is handed out whatever the result
                       // is, so the caller owns a returned string even when the call fails.
                       CBstr xml;
                       const HRESULT hr = s.DownloadFiles(e, w, l, CBstr(Condition), FilterMask, xml);
                       *out = xml.AllocSysString();
                       return hr;
                     });
}

HRESULT CUserAsset::get_Using(IList** pVal) {
  return AssetMember(*this, "get_Using", pVal, static_cast<IList*>(nullptr),
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IList** out) { return s.Using(e, w, l, out); });
}

HRESULT CUserAsset::get_UsedBy(IList** pVal) {
  return AssetMember(*this, "get_UsedBy", pVal, static_cast<IList*>(nullptr),
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IList** out) { return s.UsedBy(e, w, l, out); });
}

HRESULT CUserAsset::get_ContainsBrokenRelation(VARIANT_BOOL* pVal) {
  return AssetMember(*this, "get_ContainsBrokenRelation", pVal, VARIANT_BOOL{VARIANT_FALSE},
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        VARIANT_BOOL* out) { return s.ContainsBrokenRelation(e, w, l, out); });
}

HRESULT CUserAsset::HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) {
  return AssetMember(*this, "HasDependencies", pVal, DEPENDENCIES_TYPE_NONE,
                     [&](IEntityAssetService& s, CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&,
                         DEPENDENCIES_TYPE* out) {
                       // The service answers through a LONG, so the value is converted here, and
                       // only on success; a failure leaves DEPENDENCIES_TYPE_NONE. Only
                       // VARIANT_TRUE (-1) asks for a refresh: a caller passing 1 gets none.
                       LONG value = DEPENDENCIES_TYPE_NONE;
                       const HRESULT hr = s.Dependencies(e, NeedRefresh == VARIANT_TRUE, value);
                       if (SUCCEEDED(hr)) *out = static_cast<DEPENDENCIES_TYPE>(value);
                       return hr;
                     });
}

// Answers without asking the entity or the service; unlike the members above it accepts a null
// pointer.
HRESULT CUserAsset::GetEntityStorageSize(BSTR, LONG, LONG* pTotalSize) {
  const CLogRecord trace = WrapperTrace("GetEntityStorageSize", this);
  if (pTotalSize) *pTotalSize = 0;
  return E_NOTIMPL;
}

HRESULT CUserAsset::get_AssetRepositoryItemFactory(IDispatch** pVal) {
  return AssetMember(*this, "get_AssetRepositoryItemFactory", pVal, static_cast<IDispatch*>(nullptr),
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IDispatch** out) { return s.RepositoryItemFactory(e, w, l, out); });
}

HRESULT CUserAsset::UploadUserAsset(BSTR userAssetLocalPath) {
  const CLogRecord trace = WrapperTrace("UploadUserAsset", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->UploadUserAsset(CBstr(userAssetLocalPath));
}

// An empty path is allowed: the storage part then downloads into the owner's client folder.
HRESULT CUserAsset::DownloadUserAsset(BSTR userAssetLocalPath) {
  const CLogRecord trace = WrapperTrace("DownloadUserAsset", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->DownloadUserAsset(CBstr(userAssetLocalPath));
}

HRESULT CUserAsset::Clean() {
  const CLogRecord trace = WrapperTrace("Clean", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CleanUserAsset();
}

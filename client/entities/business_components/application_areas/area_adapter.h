#pragma once
// CApplicationAreaResourceAdapter: the object that answers for a component
// whose id is an application area. Clients see a business component of the
// templates folder with the script type "BR-KW"; every read and write goes
// to the resource behind it (the component id less the project's offset).
// A stored component's resource is found, and checked to be an application
// area, when the adapter is made; a new component's resource is made in the
// "Application Areas" folder on the first member that needs it and stored
// by the adapter's post.
//
// Only a new component is kept by its adapter (to copy its fields into the
// resource): a stored component keeps its adapter, and holding it back
// would keep both alive for ever.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/components.h"
#include "client/idl/entity_base.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/resources.h"
#include "client/idl/test_plan.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "platform/automation/guid.h"
#include "platform/locks/ranked.h"

inline constexpr CLSID CLSID_ApplicationAreaResourceAdapter =
    qv::GuidFrom("1D8C3B83-767C-46D1-A1CC-F2E1C923E036");

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CApplicationAreaResourceAdapter : public CComObjectRootEx<CComMultiThreadModel>,
                                        public IDispatchImpl<IComponent3>,
                                        public IDispatchImpl<IBaseField2>,
                                        public IDispatchImpl<IBaseField3>,
                                        public IDispatchImpl<IBaseField4>,
                                        public IDispatchImpl<ISupportAssetRelations>,
                                        public IDispatchImpl<ISupportAssets>,
                                        public IDispatchImpl<ISupportAssetRepositoryItems>,
                                        public IDispatchImpl<IVersionedEntity>,
                                        public ISupportAssetsInternal,
                                        public ISupportErrorInfo {
 public:
  // The component's face up to its third version: the later versions'
  // members (facets, parameter names, the flow's lock) are the
  // component's own, which answers them when the adapter does not.
  QV_INTERFACE_MAP_BEGIN(CApplicationAreaResourceAdapter)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IComponent3)
    QV_INTERFACE_AS(IComponent2, IComponent3)
    QV_INTERFACE_AS(IComponent, IComponent3)
    QV_INTERFACE_AS(IBaseField, IComponent3)
    QV_INTERFACE_AS(IBaseFieldEx, IComponent3)
    QV_INTERFACE_AS(IObjectLockingSupport, IComponent3)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, IComponent3)
    QV_INTERFACE(ISupportAssetRelations)
    QV_INTERFACE(ISupportAssets)
    QV_INTERFACE(ISupportAssetRepositoryItems)
    QV_INTERFACE(IVersionedEntity)
    QV_INTERFACE(ISupportAssetsInternal)
  QV_INTERFACE_MAP_END()

  // A new adapter for the component (its automation object); for a stored
  // component the resource behind it is found first, and a component whose
  // resource is missing or no application area gets no adapter (5100).
  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch* component, IUnknown** adapter);
  // The project offset of an adapter; false for any other object.
  static bool OffsetOf(IUnknown* object, LONG& offset);

  // ---- IObjectLockingSupport, IBaseField, IBaseFieldEx
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  HRESULT get_Field(BSTR fieldName, VARIANT* value) override;
  HRESULT put_Field(BSTR fieldName, VARIANT value) override;
  HRESULT get_ID(VARIANT* id) override;
  HRESULT get_AutoPost(VARIANT_BOOL* autoPost) override;
  HRESULT put_AutoPost(VARIANT_BOOL autoPost) override;
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT Undo() override;
  HRESULT get_Modified(VARIANT_BOOL* modified) override;
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override;
  HRESULT get_History(IDispatch** pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;

  // ---- IComponent, IComponent2, IComponent3
  HRESULT get_ComponentParamFactory(IDispatch** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT BusinessProcesses(IList** pVal) override;
  HRESULT get_IsIteratable(VARIANT_BOOL* pVal) override;
  HRESULT put_IsIteratable(VARIANT_BOOL newVal) override;
  HRESULT get_IsObsolete(VARIANT_BOOL* pVal) override;
  HRESULT get_Folder(IDispatch** pVal) override;
  HRESULT get_HasScript(VARIANT_BOOL* pVal) override;
  HRESULT get_HasPicture(VARIANT_BOOL* pVal) override;
  HRESULT put_HasPicture(VARIANT_BOOL newVal) override;
  HRESULT get_ExtendedStorage(LONG EntityType, IDispatch** pVal) override;
  HRESULT get_ScriptType(BSTR* pVal) override;
  HRESULT put_ScriptType(BSTR newVal) override;
  HRESULT DeletePicture(BSTR PictureName) override;
  HRESULT get_ComponentStepFactory(IDispatch** pVal) override;
  HRESULT SetStepsData() override;
  HRESULT get_ApplicationAreaID(LONG* pVal) override;
  HRESULT put_ApplicationAreaID(LONG newVal) override;
  HRESULT get_IsChangeDetectable(VARIANT_BOOL* pVal) override;
  HRESULT get_HasDynamicDateParameterValue(VARIANT_BOOL* pVal) override;
  HRESULT GetFlow(IDispatch** pVal) override;
  HRESULT UploadSnapshot(BSTR SnapshotSourcePath) override;

  // ---- IBaseField2, IBaseField3, IBaseField4
  HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock) override;
  HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock) override;
  HRESULT get_FieldMultiValue(BSTR FieldName, IMultiValue** pVal) override;
  HRESULT put_FieldMultiValue(BSTR FieldName, IMultiValue* newVal) override;
  HRESULT Post(VARIANT_BOOL UndoOnFailure) override;
  HRESULT GetLockParams(BSTR* UserName, BSTR* MachineName) override;
  HRESULT get_TypeName(BSTR* pVal) override;

  // ---- The asset faces and the repository folders: the resource's.
  HRESULT get_AssetRelationFactory(IDispatch** pVal) override;
  // The resource's relation text, with the application areas in it shown
  // as components.
  HRESULT Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) override;
  HRESULT get_Using(IList** pVal) override;
  HRESULT get_UsedBy(IList** pVal) override;
  HRESULT get_UserAssetFactory(IDispatch** pVal) override;
  HRESULT get_ServerRepositoryPath(BSTR* pVal) override;
  HRESULT get_ClientRepositoryPath(BSTR* pVal) override;
  HRESULT get_AssetRepositoryItemFactory(IDispatch** pVal) override;
  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_VC(IDispatch** pVal) override;
  HRESULT get_VersionData(IDispatch** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  // The resource, resolved (or made, for a new component) when missing.
  HRESULT Resource(CComPtr<INBResource>& resource);
  HRESULT MakeResource(CComPtr<INBResource>& resource);
  // The resource's face I, through Resource().
  template <class I>
  HRESULT Face(CComPtr<I>& face);
  HRESULT PostWith(VARIANT_BOOL flag);
  LONG Offset() const;

  CRemApiLinkXPtr link_;
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "application area adapter"};
  CComPtr<IBaseField> component_;  // a new component only
  CComPtr<INBResource> resource_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

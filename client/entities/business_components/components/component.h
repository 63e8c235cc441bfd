#pragma once
// CComponent: the automation object of a business component: the entity
// faces with IComponent5 as its own face (each earlier version of it, then
// IBaseFieldEx, below it; every version is the same face), then its
// versions (IVersionedEntity, the columns of prefix "CO") and its subtype
// (ISubtypedEntity), registered for late binding after its own, its asset
// faces (asset_support_faces.h), its lock as IObjectLockingSupport3, the
// faces of its wrapper extensions and, last, its repository folders. Every
// member opens its trace record and hands the call to the component
// entity (component_entity.h).
#include <mutex>
#include <vector>

#include "platform/locks/ranked.h"

#include "client/entities/business_components/components/component_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/shared_entity_faces/asset_support_faces.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/components.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/object_locking.h"

inline constexpr CLSID kComponentClsid = EntityClasses::Component.clsid;
// The kind the project's extensions offer components' wrapper classes for.
inline constexpr LONG kComponentExtensionKind = 19;

class CComponent : public CQvSimpleKeyField<CComponent, CQvBaseComponent, IComponent5, &kComponentClsid>,
                   public IDispatchImpl<IVersionedEntity>,
                   public CSubtypedEntityFace<CComponent>,
                   public CAssetSupportFaces<CComponent>,
                   public IDispatchImpl<IObjectLockingSupport3>,
                   public CWrapperExtensions<CComponent> {
  using Base = CQvSimpleKeyField<CComponent, CQvBaseComponent, IComponent5, &kComponentClsid>;

 public:
  // A component that stands for an application area is answered by its
  // adapter ahead of its own faces (error info aside), so callers reach the
  // resource behind it. The first entry keeps the object's identity where
  // it always was (IUnknown never reaches the walk).
  QV_INTERFACE_MAP_BEGIN(CComponent)
    ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kInterface, &IID_IUnknown,
                              &::qv::com::CastToInterface<CComponent, XMultiDualImpl>, nullptr, nullptr, nullptr},
    QV_INTERFACE(ISupportErrorInfo)
    ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kAggregateBlind, nullptr, nullptr, nullptr, nullptr,
                              &CComponent::ApplicationAreaAdapterOf},
    QV_INTERFACE(IComponent5)
    QV_INTERFACE_AS(IComponent4, IComponent5)
    QV_INTERFACE_AS(IComponent3, IComponent5)
    QV_INTERFACE_AS(IComponent2, IComponent5)
    QV_INTERFACE_AS(IComponent, IComponent5)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssets)
    QV_INTERFACE(ISupportAssetRepositoryItems)
    QV_INTERFACE(IVersionedEntity)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
    QV_INTERFACE_AS(IObjectLockingSupport3, IDispatchImpl<IObjectLockingSupport3>)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
    QV_INTERFACE(ISupportAssetsInternal)
  QV_INTERFACE_MAP_END()

  CComponent();

  // The component's files: its script and picture folders.
  HRESULT RepositoryPathOf(bool serverSide, CBstr& path) { return InnerEntity()->RepositoryPath(serverSide, path); }
  // Components do not sum up their stored files.
  HRESULT GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) override;

  // The wrapper extensions offered for components are made and told the
  // entity; a new entity has no adapter yet: one is made on demand for it.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;
  // Names the component's faces do not know are looked up in its
  // extensions' faces.
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

  // ---- IVersionedEntity: the version columns of prefix "CO".
  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_VC(IDispatch** pVal) override;
  HRESULT get_VersionData(IDispatch** pVal) override;

  HRESULT get_ComponentParamFactory(IDispatch** pVal) override;
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"CO_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"CO_NAME"), newVal); }
  HRESULT BusinessProcesses(IList** pVal) override;
  HRESULT get_IsIteratable(VARIANT_BOOL* pVal) override;
  HRESULT put_IsIteratable(VARIANT_BOOL newVal) override;
  HRESULT get_IsObsolete(VARIANT_BOOL* pVal) override;
  HRESULT get_Folder(IDispatch** pVal) override;
  HRESULT get_HasScript(VARIANT_BOOL* pVal) override;
  HRESULT get_HasPicture(VARIANT_BOOL* pVal) override;
  HRESULT put_HasPicture(VARIANT_BOOL newVal) override;
  HRESULT get_ExtendedStorage(LONG EntityType, IDispatch** pVal) override;
  HRESULT get_ScriptType(BSTR* pVal) override {
    return GetTextProperty("get_ScriptType", CBstr(u"CO_SCRIPT_TYPE"), pVal);
  }
  HRESULT put_ScriptType(BSTR newVal) override {
    return PutTextProperty("put_ScriptType", CBstr(u"CO_SCRIPT_TYPE"), newVal);
  }
  HRESULT DeletePicture(BSTR PictureName) override;
  HRESULT get_ComponentStepFactory(IDispatch** pVal) override;
  HRESULT SetStepsData() override;
  HRESULT get_ApplicationAreaID(LONG* pVal) override;
  HRESULT put_ApplicationAreaID(LONG newVal) override;
  HRESULT get_IsChangeDetectable(VARIANT_BOOL* pVal) override;
  // Not offered by components.
  HRESULT get_HasDynamicDateParameterValue(VARIANT_BOOL* pVal) override;
  HRESULT GetFlow(IDispatch** pVal) override;
  HRESULT UploadSnapshot(BSTR SnapshotSourcePath) override;
  HRESULT get_FacetFactory(IDispatch** pVal) override;
  HRESULT GetComponentParametersNames(BSTR* pVal) override;
  HRESULT ClearShadowCompLockingAfterPostFlow() override;
  HRESULT get_IsLockedByOtherSession(VARIANT_BOOL* pVal) override;

  // ---- IObjectLockingSupport3: the entity's lock members as the other
  // locking faces answer them, and whether another session holds it.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override { return Base::get_IsLocked(locked); }
  HRESULT LockObject(VARIANT_BOOL* changed) override { return Base::LockObject(changed); }
  HRESULT UnLockObject() override { return Base::UnLockObject(); }
  HRESULT GetLockParams(BSTR* UserName, BSTR* MachineName) override {
    return Base::GetLockParams(UserName, MachineName);
  }

 private:
  static IUnknown* ApplicationAreaAdapterOf(void* self);
  // The adapter of a component at or above the application-area offset
  // (only when the offset is known and above 0), made once per attach;
  // null for any other component or when it can not be made.
  IUnknown* ApplicationAreaAdapter();

  // A leaf lock held only around reading or keeping the adapter: the
  // component is asked for its faces while its factory's lock is held, so
  // the adapter is made outside it; when two threads make one at once, the
  // first kept is the one.
  qv::locks::Mutex adapterLock_{qv::locks::Rank::kLeaf, "component application-area adapter"};
  CComPtr<IUnknown> adapter_;

  // A Y/N column as a flag: yes when it begins with Y (or, with
  // emptyIsYes, when it is empty).
  HRESULT GetYesFlag(const char* member, const char16_t* column, bool emptyIsYes, VARIANT_BOOL* value);
  HRESULT PutYesFlag(const char* member, const char16_t* column, VARIANT_BOOL value);
};

#pragma once
// CNBResource: the automation object of a resource: INBResource2 as its
// own face (the columns, the file name's check, the application-area
// script's storage), the leaf node of the resource tree (ISysTreeNode2,
// type 11), the transfer of its file (IResourceStorage), its repository
// folders (ISupportAssetsInternal, for the user assets it holds) and its
// assets through the installed asset service (ISupportAssetRelations3,
// ISupportAssets, ISupportAssetRepositoryItems) and its versions
// (IVersionedEntity). As the framework's other entities it tells its kind
// (ISubtypedEntity, RSC_TYPE), its audit records (IAuditable, through the
// records service) and is mailed (IBaseFieldExMail, IMailableEntity); those
// faces are the shared ones, registered for late binding after its own.
#include "client/entities/libraries/resources/resource_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/resources.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kNBResourceClsid = EntityClasses::NBResource.clsid;

class CNBResource : public CQvChildField<CNBResource, CNBResourceBase, INBResource2, &kNBResourceClsid>,
                    public IDispatchImpl<IResourceStorage>,
                    public ISupportAssetsInternal,
                    public IDispatchImpl<ISupportAssetRelations3>,
                    public IDispatchImpl<ISupportAssets>,
                    public IDispatchImpl<ISupportAssetRepositoryItems>,
                    public IDispatchImpl<IVersionedEntity>,
                    public CSubtypedEntityFace<CNBResource>,
                    public CAuditableEntityFace<CNBResource>,
                    public CMailableEntityFace<CNBResource> {
  using Base = CQvChildField<CNBResource, CNBResourceBase, INBResource2, &kNBResourceClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CNBResource)
    QV_INTERFACE(INBResource2)
    QV_INTERFACE_AS(INBResource, INBResource2)
    QV_INTERFACE_AS(IBaseField, INBResource2)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IBaseFieldEx, INBResource2)
    QV_INTERFACE_AS(IBaseFieldExMail, INBResource2)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, INBResource2)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssets)
    QV_INTERFACE(ISupportAssetRepositoryItems)
    QV_INTERFACE(IResourceStorage)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE(IVersionedEntity)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
    QV_INTERFACE(ISupportAssetsInternal)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  CNBResource();

  // ---- INBResource2 -----------------------------------------------------------
  HRESULT get_FileName(BSTR* pVal) override;
  HRESULT put_FileName(BSTR newVal) override;
  HRESULT get_ParentId(LONG* pVal) override;
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_Creator(BSTR* pVal) override;
  HRESULT put_Creator(BSTR newVal) override;
  HRESULT get_ResourceType(BSTR* pVal) override;
  HRESULT put_ResourceType(BSTR newVal) override;
  HRESULT get_Location(BSTR* pVal) override;
  HRESULT Progress(LONG* Total, LONG* Current) override;
  HRESULT get_ExtendedStorage(LONG nEntityType, IDispatch** pVal) override;
  // Not on the automation faces.
  HRESULT put_Location(BSTR newVal);

  // ---- IBaseFieldExMail and IMailableEntity: one mail.
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;

  // ---- ISysTreeNode2: a resource is a leaf of type 11.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

  // ---- IResourceStorage
  HRESULT UploadResource(BSTR resourcePath, VARIANT_BOOL synchronize) override;
  HRESULT DownloadResource(BSTR resourcePath, VARIANT_BOOL synchronize, BSTR* pVal) override;
  HRESULT Clean() override;

  // ---- ISupportAssetsInternal
  HRESULT get_ServerRepositoryPath(BSTR* pVal) override;
  HRESULT get_ClientRepositoryPath(BSTR* pVal) override;

  // ---- ISupportAssetRelations3 / ISupportAssets / ISupportAssetRepositoryItems
  HRESULT get_AssetRelationFactory(IDispatch** pVal) override;
  HRESULT Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) override;
  HRESULT GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) override;
  HRESULT get_Using(IList** pVal) override;
  HRESULT get_UsedBy(IList** pVal) override;
  HRESULT get_ContainsBrokenRelation(VARIANT_BOOL* pVal) override;
  HRESULT HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) override;
  HRESULT get_UserAssetFactory(IDispatch** pVal) override;
  HRESULT get_AssetRepositoryItemFactory(IDispatch** pVal) override;

  // ---- IVersionedEntity: the version columns of prefix "RSC"; a kind of
  // resource the project keeps out of version control has no VC object.
  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_VC(IDispatch** pVal) override;
  HRESULT get_VersionData(IDispatch** pVal) override;
};

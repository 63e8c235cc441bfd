#pragma once
// The automation objects of business-process models: CBPModelFolder (node
// type 18) and CBPModel (19), nodes with children that mail; CBPModelPath
// (17) and CBPModelElement (20), leaves that do not mail; CBPMLink, the
// link between two requirements. Models, paths and elements answer
// IBPMRepresentable2 for their representative requirement, their alerts
// and follow-up, their audit records and their asset relations (an
// element its dependency indicator only); a model also its user assets,
// repository items, versions, mail and the conversion of tests into a
// test set. Nodes are made and found through their factories, never
// through the tree. Late-bound clients know the faces in the order each
// constructor registers them, after ISysTreeNode2 and IStringRepresentation.
#include "client/entities/business_components/bp_models/bp_model_entity.h"
#include "client/entities/business_components/bp_models/bp_model_folder_entity.h"
#include "client/entities/business_components/bp_models/bp_model_part_entity.h"
#include "client/entities/business_components/bp_models/bpm_link_entity.h"
#include "client/entities/business_components/bp_models/representable_face.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/shared_entity_faces/asset_support_faces.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/bp_models.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/libraries.h"
#include "client/idl/releases.h"

inline constexpr CLSID kBPModelFolderClsid = EntityClasses::BPModelFolder.clsid;
inline constexpr CLSID kBPModelClsid = EntityClasses::BPModel.clsid;
inline constexpr CLSID kBPModelPathClsid = EntityClasses::BPModelPath.clsid;
inline constexpr CLSID kBPModelElementClsid = EntityClasses::BPModelElement.clsid;
inline constexpr CLSID kBPMLinkClsid = EntityClasses::BPMLink.clsid;

template <class W>
using CBPMFolderNodeFace = CFactoryMadeNodeFace<W, CTreeNodeFace>;
template <class W>
using CBPMLeafNodeFace = CFactoryMadeNodeFace<W, CLeafNodeFace>;

// The child nodes of folders and models are listed anew on every request:
// nothing is kept that clearing would drop.
class CBPMChildNodes : public ISysTreeNodeInternal {
 public:
  HRESULT ClearChildNodes() override { return S_OK; }

 protected:
  ~CBPMChildNodes() = default;
};

class CBPModelFolder : public CQvChildField<CBPModelFolder, CBPModelFolderBase, IBPModelFolder, &kBPModelFolderClsid,
                                            CBPMFolderNodeFace>,
                       public CAuditableEntityFace<CBPModelFolder>,
                       public CMailableEntityFace<CBPModelFolder>,
                       public CBPMChildNodes {
  using Base =
      CQvChildField<CBPModelFolder, CBPModelFolderBase, IBPModelFolder, &kBPModelFolderClsid, CBPMFolderNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModelFolder)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IBPModelFolder)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(ISysTreeNodeInternal)
  QV_INTERFACE_MAP_END()

  CBPModelFolder();

  HRESULT get_BPModelFactory(IDispatch** pVal) override;
  HRESULT get_BPModelFolderFactory(IDispatch** pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  HRESULT get_Type(LONG* pVal) override;
};

// The asset faces of models, paths and elements. None of them sums up its
// stored files, and none has a repository folder of its own.
template <class W>
class CBPMAssetFaces : public CAssetSupportFaces<W> {
 public:
  HRESULT GetEntityStorageSize(BSTR, LONG, LONG* pTotalSize) override {
    if (pTotalSize) *pTotalSize = 0;
    return E_NOTIMPL;
  }
  HRESULT RepositoryPathOf(bool, CBstr& path) {
    path = CBstr();
    return E_NOTIMPL;
  }

 protected:
  ~CBPMAssetFaces() = default;
};

class CBPModel : public CQvChildField<CBPModel, CBPModelBase, IBPModel, &kBPModelClsid, CBPMFolderNodeFace>,
                 public CBPMRepresentableFace<CBPModel, true>,
                 public IDispatchImpl<IConvertToTestSet>,
                 public CBPMAssetFaces<CBPModel>,
                 public IDispatchImpl<IVersionedEntity>,
                 public CAuditableEntityFace<CBPModel>,
                 public CAlertableEntityFaces<CBPModel>,
                 public CMailableEntityFace<CBPModel>,
                 public CBPMChildNodes {
  using Base = CQvChildField<CBPModel, CBPModelBase, IBPModel, &kBPModelClsid, CBPMFolderNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModel)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IBPModel)
    QV_INTERFACE_AS(IBPMRepresentable2, IDispatchImpl<IBPMRepresentable2>)
    QV_INTERFACE_AS(IBPMRepresentable, IDispatchImpl<IBPMRepresentable2>)
    QV_INTERFACE_AS(IConvertToTestSet, IDispatchImpl<IConvertToTestSet>)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssets)
    QV_INTERFACE(ISupportAssetRepositoryItems)
    QV_INTERFACE(IVersionedEntity)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(ISysTreeNodeInternal)
  QV_INTERFACE_MAP_END()

  CBPModel();

  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"BPMM_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"BPMM_DESCRIPTION"), newVal);
  }
  HRESULT get_ParentId(LONG* pVal) override {
    return GetNumberProperty("get_ParentId", CBstr(u"BPMM_PARENT_ID"), pVal);
  }
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_BPModelPathFactory(IDispatch** pVal) override;
  HRESULT get_BPModelElementFactory(IDispatch** pVal) override;
  HRESULT get_RepReqRootFolderId(BSTR* pVal) override;
  // Both report VARIANT_TRUE once the server did the work.
  HRESULT ImportPostProcess(VARIANT_BOOL UpdateFlag, LONG ParentId, VARIANT_BOOL* pVal) override;
  HRESULT HandleRepresentativeRequirements(VARIANT_BOOL UpdateFlag, LONG ParentId, VARIANT_BOOL* pVal) override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  HRESULT get_Type(LONG* pVal) override;
  // The alerts are read again after a refresh.
  HRESULT Refresh() override;

  // ---- IVersionedEntity: the version columns of prefix "BPMM".
  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_VC(IDispatch** pVal) override;
  HRESULT get_VersionData(IDispatch** pVal) override;
  // ---- IConvertToTestSet: the tests the filter chooses, as a new
  // test-set folder; the model itself is not named in the request.
  HRESULT ConvertEntityToTestSet(INT TSFolderFatherId, BSTR TSFolderName, BSTR TestFilter, BSTR GroupBy,
                                 LONG* pTestSetFolderId) override;

 private:
  HRESULT PostProcess(VARIANT_BOOL update, bool representativesOnly, LONG parentId, VARIANT_BOOL* done);
};

// A path or an element: W the class, E its entity, I its face, its node
// type. Each concrete class registers its faces for late binding.
template <class W, class E, class I, const CLSID* pclsid, LONG nodeType>
class CBPModelPart : public CQvChildField<W, E, I, pclsid, CBPMLeafNodeFace>,
                     public CBPMRepresentableFace<W, false>,
                     public CAuditableEntityFace<W>,
                     public CAlertableEntityFaces<W>,
                     public CBPMAssetFaces<W> {
  using Base = CQvChildField<W, E, I, pclsid, CBPMLeafNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModelPart)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBPMRepresentable2, IDispatchImpl<IBPMRepresentable2>)
    QV_INTERFACE_AS(IBPMRepresentable, IDispatchImpl<IBPMRepresentable2>)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
  QV_INTERFACE_MAP_END()

  // A part is not mailed; no trace record.
  HRESULT Mail(BSTR, BSTR, LONG, BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT get_Type(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nodeType;
    return S_OK;
  }
  // The alerts are read again after a refresh.
  HRESULT Refresh() override {
    const CLogRecord trace = WrapperTrace("Refresh", this);
    if (!this->InnerEntity()) return W::kNotAttached;
    return this->InnerEntity()->RefreshWithAlerts();
  }

 protected:
  // The faces every part offers late-bound, after the tree node's.
  void RegisterPartFaces() {
    this->RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  }
  void RegisterRepresentableFace() { this->RegisterDualFace(static_cast<IDispatchImpl<IBPMRepresentable2>*>(this)); }
  ~CBPModelPart() = default;
};

class CBPModelPath : public CBPModelPart<CBPModelPath, CQvBaseBPModelPath, IBPModelPath, &kBPModelPathClsid, 17> {
 public:
  CBPModelPath() {
    RegisterPartFaces();
    RegisterRepresentableFace();
  }
};

// An element's assets are used, never related: of its asset relations only
// the dependency indicator is offered.
class CBPModelElement
    : public CBPModelPart<CBPModelElement, CQvBaseBPModelElement, IBPModelElement, &kBPModelElementClsid, 20>,
      public IDispatchImpl<ISubtypedEntity> {
  using Part = CBPModelPart<CBPModelElement, CQvBaseBPModelElement, IBPModelElement, &kBPModelElementClsid, 20>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModelElement)
    QV_INTERFACE_CHAIN(Part)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
  QV_INTERFACE_MAP_END()

  CBPModelElement() {
    RegisterPartFaces();
    RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
    RegisterRepresentableFace();
  }

  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"BPME_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"BPME_DESCRIPTION"), newVal);
  }
  HRESULT get_EntitySubtype(IDispatch** pVal) override;

  HRESULT get_AssetRelationFactory(IDispatch** pVal) override { return NotOffered(pVal); }
  HRESULT Download(BSTR, LONG, BSTR* pVal) override { return NotOffered(pVal); }
  HRESULT get_Using(IList** pVal) override { return NotOffered(pVal); }
  HRESULT get_UsedBy(IList** pVal) override { return NotOffered(pVal); }
  HRESULT get_ContainsBrokenRelation(VARIANT_BOOL* pVal) override { return NotOffered(pVal); }

 private:
  template <class Out>
  static HRESULT NotOffered(Out* out) {
    if (out) *out = Out{};
    return E_NOTIMPL;
  }
};

class CBPMLink : public CQvOwnedField<CBPMLink, CQvBaseBPMLink, IBPMLink, &kBPMLinkClsid> {
 public:
  HRESULT get_FromReq(IDispatch** pVal) override;
  HRESULT get_ToReq(IDispatch** pVal) override;
};

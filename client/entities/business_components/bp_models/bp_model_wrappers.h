#pragma once
// The automation objects of business-process models: CBPModelFolder (node
// type 18) and CBPModel (19), nodes with children that mail; CBPModelPath
// (17) and CBPModelElement (20), leaves that do not mail; CBPMLink, the
// link between two requirements. Models, paths and elements answer
// IBPMRepresentable2 for their representative requirement. Nodes are made
// and found through their factories, never through the tree.
#include "client/entities/business_components/bp_models/bp_model_entity.h"
#include "client/entities/business_components/bp_models/bp_model_folder_entity.h"
#include "client/entities/business_components/bp_models/bp_model_part_entity.h"
#include "client/entities/business_components/bp_models/bpm_link_entity.h"
#include "client/entities/business_components/bp_models/representable_face.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/bp_models.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kBPModelFolderClsid = EntityClasses::BPModelFolder.clsid;
inline constexpr CLSID kBPModelClsid = EntityClasses::BPModel.clsid;
inline constexpr CLSID kBPModelPathClsid = EntityClasses::BPModelPath.clsid;
inline constexpr CLSID kBPModelElementClsid = EntityClasses::BPModelElement.clsid;
inline constexpr CLSID kBPMLinkClsid = EntityClasses::BPMLink.clsid;

template <class W>
using CBPMFolderNodeFace = CFactoryMadeNodeFace<W, CTreeNodeFace>;
template <class W>
using CBPMLeafNodeFace = CFactoryMadeNodeFace<W, CLeafNodeFace>;

class CBPModelFolder : public CQvChildField<CBPModelFolder, CBPModelFolderBase, IBPModelFolder, &kBPModelFolderClsid,
                                            CBPMFolderNodeFace> {
  using Base =
      CQvChildField<CBPModelFolder, CBPModelFolderBase, IBPModelFolder, &kBPModelFolderClsid, CBPMFolderNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModelFolder)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IBPModelFolder)
  QV_INTERFACE_MAP_END()

  HRESULT get_BPModelFactory(IDispatch** pVal) override;
  HRESULT get_BPModelFolderFactory(IDispatch** pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  HRESULT get_Type(LONG* pVal) override;
};

class CBPModel
    : public CQvChildField<CBPModel, CBPModelBase, IBPModel, &kBPModelClsid, CBPMFolderNodeFace>,
      public CBPMRepresentableFace<CBPModel, true> {
  using Base = CQvChildField<CBPModel, CBPModelBase, IBPModel, &kBPModelClsid, CBPMFolderNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModel)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IBPModel)
    QV_INTERFACE_AS(IBPMRepresentable2, IDispatchImpl<IBPMRepresentable2>)
    QV_INTERFACE_AS(IBPMRepresentable, IDispatchImpl<IBPMRepresentable2>)
  QV_INTERFACE_MAP_END()

  CBPModel() { RegisterDualFace(static_cast<IDispatchImpl<IBPMRepresentable2>*>(this)); }

  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"BPMM_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"BPMM_DESCRIPTION"), newVal);
  }
  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", CBstr(u"BPMM_PARENT_ID"), pVal); }
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_BPModelPathFactory(IDispatch** pVal) override;
  HRESULT get_BPModelElementFactory(IDispatch** pVal) override;
  HRESULT get_RepReqRootFolderId(BSTR* pVal) override;
  // Both report VARIANT_TRUE once the server did the work.
  HRESULT ImportPostProcess(VARIANT_BOOL UpdateFlag, LONG ParentId, VARIANT_BOOL* pVal) override;
  HRESULT HandleRepresentativeRequirements(VARIANT_BOOL UpdateFlag, LONG ParentId, VARIANT_BOOL* pVal) override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  HRESULT get_Type(LONG* pVal) override;

 private:
  HRESULT PostProcess(VARIANT_BOOL update, bool representativesOnly, LONG parentId, VARIANT_BOOL* done);
};

// A path or an element: W the class, E its entity, I its face, its node
// type.
template <class W, class E, class I, const CLSID* pclsid, LONG nodeType>
class CBPModelPart : public CQvChildField<W, E, I, pclsid, CBPMLeafNodeFace>, public CBPMRepresentableFace<W, false> {
  using Base = CQvChildField<W, E, I, pclsid, CBPMLeafNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPModelPart)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBPMRepresentable2, IDispatchImpl<IBPMRepresentable2>)
    QV_INTERFACE_AS(IBPMRepresentable, IDispatchImpl<IBPMRepresentable2>)
  QV_INTERFACE_MAP_END()

  // A part is not mailed; no trace record.
  HRESULT Mail(BSTR, BSTR, LONG, BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT get_Type(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nodeType;
    return S_OK;
  }

 protected:
  CBPModelPart() { this->RegisterDualFace(static_cast<IDispatchImpl<IBPMRepresentable2>*>(this)); }
  ~CBPModelPart() = default;
};

class CBPModelPath : public CBPModelPart<CBPModelPath, CQvBaseBPModelPath, IBPModelPath, &kBPModelPathClsid, 17> {};

class CBPModelElement
    : public CBPModelPart<CBPModelElement, CQvBaseBPModelElement, IBPModelElement, &kBPModelElementClsid, 20> {
 public:
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"BPME_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"BPME_DESCRIPTION"), newVal);
  }
};

class CBPMLink : public CQvOwnedField<CBPMLink, CQvBaseBPMLink, IBPMLink, &kBPMLinkClsid> {
 public:
  HRESULT get_FromReq(IDispatch** pVal) override;
  HRESULT get_ToReq(IDispatch** pVal) override;
};

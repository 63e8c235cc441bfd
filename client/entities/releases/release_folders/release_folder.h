#pragma once
// CReleaseFolder: the automation object of a release folder: the entity
// faces with IReleaseFolder as its own face (mail, history and
// attachments included), the folder as a node of the release tree
// (ISysTreeNode2, type 1) and ISysTreeNodeInternal, whose ClearChildNodes
// drops the folder's kept children (as Refresh does).
#include "client/entities/releases/release_folders/release_folder_entity.h"
#include "client/entities/releases/release_folders/tree_members.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"
#include "client/idl/releases.h"

inline constexpr CLSID kReleaseFolderClsid = EntityClasses::ReleaseFolder.clsid;

class CReleaseFolder
    : public CQvChildField<CReleaseFolder, CQvBaseReleaseFolder, IReleaseFolder, &kReleaseFolderClsid, CTreeNodeFace>,
      public ISysTreeNodeInternal,
      private CReleaseTreeMembers<CReleaseFolder> {
  friend CReleaseTreeMembers<CReleaseFolder>;
  using Base = CQvChildField<CReleaseFolder, CQvBaseReleaseFolder, IReleaseFolder, &kReleaseFolderClsid, CTreeNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CReleaseFolder)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IReleaseFolder)
    QV_INTERFACE(ISysTreeNodeInternal)
  QV_INTERFACE_MAP_END()

  HRESULT get_ReleaseFactory(IDispatch** pVal) override;
  HRESULT get_ReleaseFolderFactory(IDispatch** pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override { return ParentNode(pVal); }
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    return MailNode(SendTo, SendCc, Option, Subject, Comment);
  }
  // Drops the kept children first.
  HRESULT Refresh() override;

  // ---- ISysTreeNode2: a folder grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

  // ---- ISysTreeNodeInternal
  HRESULT ClearChildNodes() override;
};

#pragma once
// CComparisonNode: the automation object of a comparison node: the entity
// faces with IComparisonNode (on IBaseFieldEx) as its own face and the
// node as a folder of its comparison's tree (ISysTreeNode2, type 16). Its
// Path is CNO_PATH on both faces. A node is read-only: writing the tree
// face's Name does nothing, and nodes are not added through the tree.
#include "client/entities/libraries/comparison_nodes/comparison_node_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/comparisons.h"

inline constexpr CLSID kComparisonNodeClsid = EntityClasses::ComparisonNode.clsid;

class CComparisonNode
    : public CQvTreeField<CComparisonNode, CQvBaseComparisonNode, IComparisonNode, &kComparisonNodeClsid> {
 using Base = CQvTreeField<CComparisonNode, CQvBaseComparisonNode, IComparisonNode, &kComparisonNodeClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CComparisonNode)
    QV_INTERFACE_AS(IBaseField, IComparisonNode)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IComparisonNode)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IComparisonNode)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_IsLeftValue(VARIANT_BOOL* pVal) override;
  HRESULT get_IsGhost(VARIANT_BOOL* pVal) override;
  HRESULT get_ChangeType(LONG* pVal) override {
    return GetNumberProperty("get_ChangeType", CBstr(u"CNO_CHANGE_TYPE"), pVal);
  }
  HRESULT get_Path(BSTR* pVal) override { return GetTextProperty("get_Path", CBstr(u"CNO_PATH"), pVal); }
  HRESULT get_EntityID(LONG* pVal) override { return GetNumberProperty("get_EntityID", CBstr(u"CNO_ENTITY_ID"), pVal); }
  HRESULT get_EntityName(BSTR* pVal) override {
    return GetTextProperty("get_EntityName", CBstr(u"CNO_ENTITY_NAME"), pVal);
  }
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"CNO_ENTITY_TYPE"), pVal);
  }
  HRESULT get_Children(IList** pVal) override;
  HRESULT NextChange(IComparisonNode** pNode) override;
  HRESULT PrevChange(IComparisonNode** pNode) override;
  HRESULT get_Entity(IDispatch** pVal) override;

  // ---- ISysTreeNode2
  HRESULT put_Name(BSTR) override { return S_OK; }
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

 private:
  // "Y" in any case.
  HRESULT FlagOf(const char16_t* column, VARIANT_BOOL* pVal);
};

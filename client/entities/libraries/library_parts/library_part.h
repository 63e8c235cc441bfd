#pragma once
// CLibraryPart: the automation object of a library part: the entity faces
// with ILibraryPart as its own face, IAssignedLibraryPart (the entity its
// root is assigned to), and the part as a leaf of the library tree
// (ISysTreeNode2, type 8) whose child list is always empty.
#include "client/entities/libraries/library_parts/library_part_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kLibraryPartClsid = EntityClasses::LibraryPart.clsid;

class CLibraryPart : public CQvChildField<CLibraryPart, CQvBaseLibraryPart, ILibraryPart, &kLibraryPartClsid>,
                     public IDispatchImpl<IAssignedLibraryPart> {
  using Base = CQvChildField<CLibraryPart, CQvBaseLibraryPart, ILibraryPart, &kLibraryPartClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CLibraryPart)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IAssignedLibraryPart, IDispatchImpl<IAssignedLibraryPart>)
  QV_INTERFACE_MAP_END()

  CLibraryPart() { RegisterDualFace(static_cast<IDispatchImpl<IAssignedLibraryPart>*>(this)); }

  // ---- ILibraryPart
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"LIBPRT_ROOT_ENTITY"), pVal);
  }
  HRESULT put_EntityType(BSTR newVal) override {
    return PutTextProperty("put_EntityType", CBstr(u"LIBPRT_ROOT_ENTITY"), newVal);
  }
  HRESULT get_EntityKey(BSTR* pVal) override {
    return GetTextProperty("get_EntityKey", CBstr(u"LIBPRT_ROOT_KEY"), pVal);
  }
  HRESULT put_EntityKey(BSTR newVal) override {
    return PutTextProperty("put_EntityKey", CBstr(u"LIBPRT_ROOT_KEY"), newVal);
  }
  HRESULT get_EntityExpFilter(BSTR* pVal) override {
    return GetTextProperty("get_EntityExpFilter", CBstr(u"LIBPRT_ROOT_FILTER"), pVal);
  }
  HRESULT put_EntityExpFilter(BSTR newVal) override {
    return PutTextProperty("put_EntityExpFilter", CBstr(u"LIBPRT_ROOT_FILTER"), newVal);
  }

  // ---- IAssignedLibraryPart
  HRESULT get_AssignedEntityId(BSTR* pVal) override {
    return GetTextProperty("get_AssignedEntityId", CBstr(u"LIBPRT_ASSIGNED_ROOT_KEY"), pVal);
  }
  HRESULT put_AssignedEntityId(BSTR newVal) override {
    return PutTextProperty("put_AssignedEntityId", CBstr(u"LIBPRT_ASSIGNED_ROOT_KEY"), newVal);
  }

  // ---- ISysTreeNode2: a part is a leaf made through its factory.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT get_DepthType(SHORT* pVal) override;
  // The argument checks of every node, then 1023: a part has no children.
  HRESULT get_Child(LONG Index, IDispatch** pNode) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};

#pragma once
// The wrapper templates of the entities of the key shapes, built on
// CQvSimpleKeyField<W, E, I, pclsid> with the same four parameters:
//
//   CQvOwnedField      an owned entity: adds IOwnedInternal (its owner)
//   CQvDependentField  an entity owned by an entity of any of several
//                      types: nothing more
//   CQvChildField      an entity in a tree that has no children: adds
//                      ISysTreeNode2 and IStringRepresentation, registered
//                      for late binding in this order after the template's
//                      four faces
//   CQvTreeField       a tree node that has children (a folder): the child
//                      template with the folder's node face
//
// A concrete class registers its further dual faces after these in its own
// constructor. The node's name is the text of the entity's name column,
// which also stands for the entity (ToString, traced as "get_Name"); what
// differs by class (the node's type and attribute, adding and finding
// child nodes) the class writes itself.
#include <type_traits>

#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/framework/key_entities/owned_entity.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/framework/shared_entity_faces/owned_internal_face.h"
#include "client/framework/shared_entity_faces/tree_node_face.h"
#include "client/idl/entity_base.h"
#include "client/idl/tree_node.h"

template <class W, class E, class I, const CLSID* pclsid>
class CQvOwnedField : public CQvSimpleKeyField<W, E, I, pclsid>, public COwnedInternalFace<W> {
  static_assert(std::is_base_of_v<CQvBaseOwnedField, E>, "an owned entity is a CQvBaseOwnedField");
  using Base = CQvSimpleKeyField<W, E, I, pclsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CQvOwnedField)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(IOwnedInternal)
  QV_INTERFACE_MAP_END()

 protected:
  ~CQvOwnedField() = default;
};

template <class W, class E, class I, const CLSID* pclsid>
class CQvDependentField : public CQvOwnedField<W, E, I, pclsid> {
  static_assert(std::is_base_of_v<CQvBaseDependentField, E>, "a dependent entity is a CQvBaseDependentField");

 protected:
  ~CQvDependentField() = default;
};

// NodeFace: the leaf's node face for a child, the folder's for a tree.
template <class W, class E, class I, const CLSID* pclsid, template <class> class NodeFace = CLeafNodeFace>
class CQvChildField : public CQvOwnedField<W, E, I, pclsid>,
                      public NodeFace<W>,
                      public IDispatchImpl<IStringRepresentation> {
  static_assert(std::is_base_of_v<CQvBaseChildField, E>, "a child entity is a CQvBaseChildField");
  using Base = CQvOwnedField<W, E, I, pclsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CQvChildField)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
  QV_INTERFACE_MAP_END()

  HRESULT get_Name(BSTR* pVal) override { return ReadNodeName(static_cast<W&>(*this), this, pVal); }
  HRESULT ToString(BSTR* pVal) override { return ReadNodeName(static_cast<W&>(*this), this, pVal); }
  HRESULT put_Name(BSTR newVal) override {
    const CLogRecord trace = WrapperTrace("put_Name", this);
    if (!this->InnerEntity()) return W::kNotAttached;
    return this->InnerEntity()->PutFieldString(this->InnerEntity()->GetNameColumn(), CBstr(newVal));
  }
  // The node's post and refresh are the entity's, as IBaseField's.
  HRESULT Post() override { return Base::Post(); }
  HRESULT Refresh() override { return Base::Refresh(); }

 protected:
  CQvChildField() {
    this->RegisterDualFace(static_cast<IDispatchImpl<ISysTreeNode2>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IStringRepresentation>*>(this));
  }
  ~CQvChildField() = default;
};

template <class W, class E, class I, const CLSID* pclsid>
class CQvTreeField : public CQvChildField<W, E, I, pclsid, CTreeNodeFace> {
  static_assert(std::is_base_of_v<CQvBaseTreeField, E>, "a tree entity is a CQvBaseTreeField");

 protected:
  ~CQvTreeField() = default;
};

#pragma once
// The automation objects of the entities of extension-defined types, one
// class per kind, composed of the faces entity classes share
// (shared_entity_faces): every keyed kind's own face has mail, attachments
// and history (IBaseFieldExMail), and it has MailEx, its subtype and its
// version members; the tree and child kinds are also nodes of a tree
// (their name is the text of the name column the entity's extension
// names), tell their owner and their assets. The plain kind
// (ExtensibleEntityStub) has the faces of any entity.
//
// When the factory attaches the entity, the object also makes its wrapper
// extension objects for the entity's type code (its descriptor's, else its
// type record's) and hands them the entity's field services.
#include <memory>
#include <vector>

#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/shared_entity_faces/owned_internal_face.h"
#include "client/framework/shared_entity_faces/stub_entity_faces.h"
#include "client/framework/shared_entity_faces/tree_node_face.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/stub_factories/stub_entities.h"
#include "client/idl/factory_faces.h"

inline constexpr CLSID kExtensibleEntityStubClsid = qv::GuidFrom("BD73CB12-ECF5-493F-8E19-4F3125B55BB4");
inline constexpr CLSID kQvSimpleKeyFieldStubClsid = qv::GuidFrom("D0A7CA45-8E73-4464-B370-27EBF053CA73");
inline constexpr CLSID kQvDependentFieldStubClsid = qv::GuidFrom("0C047C99-F617-4490-9541-87F37129521D");
inline constexpr CLSID kQvChildFieldStubClsid = qv::GuidFrom("739D722D-6847-4564-AF5A-C0D7C6904E12");
inline constexpr CLSID kQvTreeFieldStubClsid = qv::GuidFrom("4BD1CCD4-094A-4349-9432-047129C9DA03");

// The wrapper extensions of a stub item, of the entity's type code (its
// descriptor's, else its type record's). W is the item class. Everything
// type-specific is theirs: an interface the item does not have is asked of
// them, and a name its faces do not know is looked up in their dispatch
// faces (LateFaces).
template <class W>
class CStubItemExtensions : public CWrapperExtensions<W> {
 protected:
  explicit CStubItemExtensions(W& owner) : CWrapperExtensions<W>(owner) {}
  void BindWrapperExtensions(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity) {
    if (!entity) return;
    const CEntityStubSupport* stub = EntityStubOf(*entity);
    const LONG kind =
        stub && stub->Descriptor() ? stub->Descriptor()->typeNumber : entity->TypeInfo().typeNumber;
    CWrapperExtensions<W>::BindWrapperExtensions(link, kind, entity);
  }
};

// The plain kind.
class ExtensibleEntityStub
    : public CQvSimpleKeyField<ExtensibleEntityStub, QvBaseFieldStub, IGenericEntity, &kExtensibleEntityStubClsid>,
      public CStubItemExtensions<ExtensibleEntityStub> {
  using Base = CQvSimpleKeyField<ExtensibleEntityStub, QvBaseFieldStub, IGenericEntity, &kExtensibleEntityStubClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(ExtensibleEntityStub)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  ExtensibleEntityStub() : CStubItemExtensions<ExtensibleEntityStub>(*this) {}
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override {
    const HRESULT hr = Base::AttachEntity(vLink, vEntity);
    if (SUCCEEDED(hr)) BindWrapperExtensions(ServerLink(), InnerEntityRef());
    return hr;
  }

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }
};

// The keyed kinds: simple key, dependent, child and tree.
template <class W, class E, const CLSID* pclsid>
class CKeyedStubItem : public CQvSimpleKeyField<W, E, IBaseFieldExMail, pclsid>,
                       public CBaseFieldExMailMembers<W>,
                       public CMailableEntityFace<W>,
                       public CSubtypedEntityFace<W>,
                       public CStubVersionedEntityFace<W>,
                       public CStubItemExtensions<W> {
  using Base = CQvSimpleKeyField<W, E, IBaseFieldExMail, pclsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CKeyedStubItem)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
    QV_INTERFACE_AS(IVersionedEntity, IDispatchImpl<IVersionedEntity>)
  QV_INTERFACE_MAP_END()

  // IBaseFieldExMail and IMailableEntity share it.
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    return this->MailMember(SendTo, SendCc, Option, Subject, Comment);
  }
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override { return this->HasAttachmentMember(pVal); }
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override {
    const HRESULT hr = Base::AttachEntity(vLink, vEntity);
    if (SUCCEEDED(hr)) this->BindWrapperExtensions(this->ServerLink(), this->InnerEntityRef());
    return hr;
  }

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &this->ExtensionDispatches(); }
  CKeyedStubItem() : CStubItemExtensions<W>(static_cast<W&>(*this)) {
    this->RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this));
  }
};

class QvSimpleKeyFieldStub
    : public CKeyedStubItem<QvSimpleKeyFieldStub, QvBaseSimpleKeyFieldStub, &kQvSimpleKeyFieldStubClsid> {
  using Base = CKeyedStubItem<QvSimpleKeyFieldStub, QvBaseSimpleKeyFieldStub, &kQvSimpleKeyFieldStubClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(QvSimpleKeyFieldStub)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()
};

class QvDependentFieldStub
    : public CKeyedStubItem<QvDependentFieldStub, QvBaseDependentFieldStub, &kQvDependentFieldStubClsid>,
      public COwnedInternalFace<QvDependentFieldStub> {
  using Base = CKeyedStubItem<QvDependentFieldStub, QvBaseDependentFieldStub, &kQvDependentFieldStubClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(QvDependentFieldStub)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(IOwnedInternal)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()
};

// The tree and child kinds: NodeFace is the folder's or the leaf's face.
template <class W, class E, const CLSID* pclsid, template <class> class NodeFace>
class CNodeStubItem : public CKeyedStubItem<W, E, pclsid>,
                      public CFactoryMadeNodeFace<W, NodeFace>,
                      public COwnedInternalFace<W>,
                      public CEntityAssetFaces<W>,
                      public IDispatchImpl<IStringRepresentation> {
  using Base = CKeyedStubItem<W, E, pclsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CNodeStubItem)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IOwnedInternal)
    QV_INTERFACE(_IEntityAssetFactories)
    QV_INTERFACE(_IEntityAssetDownload)
    QV_INTERFACE(_IEntityAssetRelations)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
  QV_INTERFACE_MAP_END()

  // The name: the text of the name column the entity's extension names.
  HRESULT get_Name(BSTR* pVal) override { return ReadNodeName(static_cast<W&>(*this), this, pVal); }
  HRESULT ToString(BSTR* pVal) override { return ReadNodeName(static_cast<W&>(*this), this, pVal); }
  HRESULT put_Name(BSTR newVal) override {
    const CLogRecord trace = WrapperTrace("put_Name", this);
    if (!this->InnerEntity()) return W::kNotAttached;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = newVal;  // borrowed for the put
    return this->InnerEntity()->put_Field(this->InnerEntity()->GetNameColumn(), value, this->AutomationObject());
  }
  HRESULT get_Type(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return S_OK;
  }
  // IBaseField's and ISysTreeNode's are one.
  HRESULT Post() override { return Base::Post(); }
  HRESULT Refresh() override { return Base::Refresh(); }

 protected:
  CNodeStubItem() {
    this->RegisterDualFace(static_cast<IDispatchImpl<ISysTreeNode2>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IStringRepresentation>*>(this));
  }
};

class QvChildFieldStub
    : public CNodeStubItem<QvChildFieldStub, QvBaseChildFieldStub, &kQvChildFieldStubClsid, CLeafNodeFace> {
  using Base = CNodeStubItem<QvChildFieldStub, QvBaseChildFieldStub, &kQvChildFieldStubClsid, CLeafNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(QvChildFieldStub)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()
};

class QvTreeFieldStub
    : public CNodeStubItem<QvTreeFieldStub, QvBaseTreeFieldStub, &kQvTreeFieldStubClsid, CTreeNodeFace> {
  using Base = CNodeStubItem<QvTreeFieldStub, QvBaseTreeFieldStub, &kQvTreeFieldStubClsid, CTreeNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(QvTreeFieldStub)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()
};

#pragma once
// Entities of the key shapes over a project opened through the real
// transport at the loopback gateway, whose store answers the simple-key
// requests: a tree of folders (FOLDERS, parent FL_PARENT_ID, name
// FL_NAME), leaf items in the folders (ITEMS, IT_FOLDER_ID, IT_NAME) and
// notes owned by items of several types (NOTES, NT_OWNER_ID, NT_OWNER_TYPE).
//
// Each table's factory is a CBaseFactory whose list goes out as
// "GetSimpleKeyEntity" (with OWNER_ID when the factory has an owner) and
// whose items are bound through the simple-key binding; its COM face hands
// the items out as tree-node objects.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/idl/tree_node.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {

constexpr LONG kFolderType = 901;
constexpr LONG kItemType = 902;
constexpr LONG kNoteType = 903;
constexpr LONG kBugType = 2;

class KeyFactory;

// What the entity classes of the tests ask of the fixture: the factory of a
// table bound under an owner id (-1: none), as its COM face.
using FactoryMaker = std::function<HRESULT(LONG type, LONG ownerId, IBaseFactory** factory)>;

class FolderEntity final : public CQvBaseTreeField {
 public:
  FolderEntity(std::shared_ptr<CItemBinding> binding, FactoryMaker factories)
      : CQvBaseTreeField(std::move(binding)), factories_(std::move(factories)) {}
  CBstr GetOwnerIdColumn() override { return CBstr(u"FL_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"FL_NAME"); }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) override {
    return factories_(kFolderType, -1, factory);
  }
  // The sub-folders, then the items of the folder.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr&) override;

 private:
  FactoryMaker factories_;
};

class ItemEntity final : public CQvBaseChildField {
 public:
  ItemEntity(std::shared_ptr<CItemBinding> binding, FactoryMaker factories)
      : CQvBaseChildField(std::move(binding)), factories_(std::move(factories)) {}
  CBstr GetOwnerIdColumn() override { return CBstr(u"IT_FOLDER_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"IT_NAME"); }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) override {
    return factories_(kFolderType, -1, factory);
  }

 private:
  FactoryMaker factories_;
};

// A note names its owner's table in NT_OWNER_TYPE; its class says the
// owner is a defect.
class NoteEntity final : public CQvBaseDependentField {
 public:
  using CQvBaseDependentField::CQvBaseDependentField;
  CBstr GetOwnerIdColumn() override { return CBstr(u"NT_OWNER_ID"); }
  bool GetOwnerTable(CBstr& table) override {
    table = CBstr(u"BUG");
    return true;
  }
  bool GetOwnerTypeColumn(CBstr& column) override {
    column = CBstr(u"NT_OWNER_TYPE");
    return true;
  }
};

using EntityMaker = std::function<CFactoryEntity*(std::shared_ptr<CItemBinding> binding)>;

// The factory of one simple-key table.
class KeyFactory : public CBaseFactory {
 public:
  KeyFactory(LONG type, const CBstr& table, EntityMaker make)
      : CBaseFactory(type, table), make_(std::move(make)) {}

  HRESULT FetchList(FetchListParams& params) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // The item wrapped in a tree-node object.
  HRESULT get_Item(const VARIANT& key, IDispatch** item) override;
  // A new owned item gets the factory's owner id (the keyed classes'
  // set-up).
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // The owner's id from the factory's owner key; -1 for none.
  LONG OwnerId();

 protected:
  CProjectEntityServer::FetchMember FetchCall() const override { return nullptr; }

 private:
  EntityMaker make_;
  CSimpleKeyBindings bindings_;
};

// The COM face of a KeyFactory: Item, NewList and Fields.
class KeyFactoryObject final : public FactoryObject {
 public:
  explicit KeyFactoryObject(std::unique_ptr<KeyFactory> made) : factory(std::move(made)) {}
  HRESULT get_Item(VARIANT key, IDispatch** item) override { return factory->get_Item(key, item); }
  HRESULT NewList(BSTR filter, IList** list) override { return factory->NewList(CBstr(filter), list); }
  HRESULT get_Fields(IList** fields) override { return factory->Fields(fields); }
  std::unique_ptr<KeyFactory> factory;
};

// A tree node over an entity of a child or tree class, as a wrapper hands
// it out: ISysTreeNode2 and the entity's IBaseField face.
class NodeObject : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ISysTreeNode2> {
 public:
  QV_INTERFACE_MAP_BEGIN(NodeObject)
    QV_INTERFACE(ISysTreeNode2)
    QV_INTERFACE_AS(ISysTreeNode, ISysTreeNode2)
    QV_INTERFACE_AS(IDispatch, ISysTreeNode2)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(std::shared_ptr<CQvBaseChildField> entity, const CRemApiLinkXPtr& link, IDispatch** node);

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_NodeID(LONG* pVal) override;
  HRESULT get_Father(IDispatch** pNode) override;
  HRESULT get_Child(LONG Index, IDispatch** pNode) override {
    return entity_->get_Child(Index, pNode, Self(), link_);
  }
  HRESULT get_Count(LONG* pVal) override { return entity_->get_Count(pVal, Self(), link_); }
  HRESULT get_Path(BSTR* pVal) override { return entity_->get_Path(pVal, Self(), link_); }
  HRESULT NewList(IList** pList) override { return entity_->GetChildren(pList, Self(), link_); }
  HRESULT AddNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT RemoveNode(VARIANT) override { return E_NOTIMPL; }
  HRESULT FindChildNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT FindChildren(BSTR, VARIANT_BOOL, BSTR, IList**) override { return E_NOTIMPL; }
  HRESULT get_Attribute(LONG*) override { return E_NOTIMPL; }
  HRESULT Post() override { return entity_->Post(); }
  HRESULT Refresh() override { return entity_->Refresh(); }
  HRESULT get_DepthType(SHORT*) override { return E_NOTIMPL; }
  HRESULT get_Type(LONG*) override { return E_NOTIMPL; }

  const std::shared_ptr<CQvBaseChildField>& Entity() const { return entity_; }

 private:
  IDispatch* Self() { return static_cast<ISysTreeNode2*>(this); }
  std::shared_ptr<CQvBaseChildField> entity_;
  CRemApiLinkXPtr link_;
};

class KeyEntitiesAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The requests of one server function so far.
  std::vector<std::u16string> Sent(std::u16string_view function);
  // A new factory of a table under an owner id (-1: none).
  CComPtr<IBaseFactory> Factory(LONG type, LONG ownerId = -1);
  // The item of an id (null: a new one) of a factory, as its node and
  // its entity.
  CComPtr<ISysTreeNode2> Node(IBaseFactory* factory, LONG id);
  static std::shared_ptr<CQvBaseChildField> EntityOf(ISysTreeNode2* node);
  // The entity of an id (0: a new one) of a factory the fixture made.
  static std::shared_ptr<CQvBaseField> Entity(IBaseFactory* factory, LONG id);
  const CRemApiLinkXPtr& Link() { return connectionObject_->Link(); }

  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  CQvConnection* connectionObject_ = nullptr;
  IObjectTypeTable* previousTypes_ = nullptr;
};

}  // namespace qv::testing

#pragma once
// CHostFactory ("HOSTS", 5, IBaseFactory) and CHostGroupFactory
// ("HOST_GROUP", 6, IHostGroupFactory): the factory template over hosts and
// host groups, whose clients address an item by its name. Each factory
// keeps a table from names to key texts (CHostNames): a name given as a key
// is resolved once through "GetSimpleKeyEntity" (IDS the name), a name the
// server does not know getting the class's next placeholder (-1000000,
// -1000001, ...), and the server's key replaces the placeholder once the
// item exists (made by AddItem, posted, or seen in a list). Lists,
// fetches, posts and removals go through the simple-key requests, never
// the tables' own list calls.
//
// Lock order: the factory's lock, then an entity's; the name table's leaf
// lock is held only around its map, never across a server call.
#include <memory>

#include "client/entities/test_lab/hosts/host_entities.h"
#include "client/entities/test_lab/hosts/host_items.h"
#include "client/entities/test_lab/hosts/host_names.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/hosts.h"

// What the two classes differ in.
struct HostClassTraits {
  HostKind kind;
  const OLECHAR* keyColumn;
  const OLECHAR* nameColumn;
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory, class Entity, class Item>
class CHostFactoryBase : public CQvBaseFactory<IFactory> {
 public:
  using Base = CQvBaseFactory<IFactory>;
  using OwnFace = IFactory;
  static const HostClassTraits kTraits;

  // IFactory, and IBaseFactoryEx where it is built on it, ahead of the
  // template's map.
  IUnknown* OwnFaceFor(REFIID iid);

  // ---- IBaseFactory -------------------------------------------------------
  // The template's removal; then a key given as a name leaves the name
  // table (a host removed by its number keeps its entry).
  HRESULT RemoveItem(VARIANT ItemKey) override;

  // ---- CBaseFactory -------------------------------------------------------
  // A name (a text that is no entity key) to its key text, as above; any
  // other key as the factory base converts it. A failing server call is
  // the factory's error.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;
  // "GetSimpleKeyEntity" with IDS (the filter text) and TABLE_NAME, and
  // FIELDS with the type's fetch size as LIMIT when fields are asked for;
  // the names the answer's records carry are learnt.
  HRESULT FetchList(FetchListParams& params) override;
  // "DeleteSimpleKeyEntity" of the ids.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The item's key column through get_Field: the item's ID is its name.
  HRESULT GetItemId(IDispatch* item, VARIANT* id) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

  // The names resolved so far (for the class's own members).
  CHostNames& Names() { return *names_; }

 protected:
  explicit CHostFactoryBase(const FactoryClass& row) : Base(row) {}

  // The item the server made under the name (its answer's ID): filed
  // under the name, then handed out. 5000 when the answer names no item.
  HRESULT ItemOfCreated(const CBstr& answer, const CBstr& name, IDispatch** item);

 private:
  const std::shared_ptr<CHostNames> names_ = std::make_shared<CHostNames>();
  CSimpleKeyBindings bindings_;
};

class CHostFactory : public CHostFactoryBase<IBaseFactory, CQvBaseHost, CHost> {
 public:
  // Null: a new host, posted later. A name: made on the server at once.
  // An array of texts (name, description, EXITONDUPLICATE): one host with
  // details (an array of VARIANTs whose first element is a text counts as
  // one, as a script's array arrives). An array of such arrays: one
  // request for all of them, whose
  // hosts come back as a list. A name holding a comma or an apostrophe is
  // refused in every form (5100, 237) and nothing is sent.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

 protected:
  using CHostFactoryBase::CHostFactoryBase;

 private:
  HRESULT AddNamed(const VARIANT& data, const VARIANT& given, IDispatch** item);
};

class CHostGroupFactory : public CHostFactoryBase<IHostGroupFactory, CQvBaseHostGroup, CHostGroup> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  // Null: a new group, offered to OnAddingItem itself. A name: made on the
  // server at once. Empty, or any other type: E_INVALIDARG.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // Removes the host (an IHost object or a name) from every group
  // (DeleteHostFromGroup with ALL "Y"), once the user may modify host
  // groups, as a group's own RemoveHost asks.
  HRESULT RemoveHost(VARIANT Host) override;

 protected:
  using CHostFactoryBase::CHostFactoryBase;

 private:
  HRESULT AddNamed(const VARIANT& given, IDispatch** item);
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterHostFactories();
void UnregisterHostFactories();

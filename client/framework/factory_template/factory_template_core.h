#pragma once
// CFactoryTemplateCore: what every factory class shares beyond the factory
// base, written once. The automation template (CQvBaseFactory) hands each
// member of its faces to a body here after clearing the member's out slots;
// the class's row supplies what differs (table, type code, owner, list
// function, the parent binding, the item's name column).
//
// Lock order: the factory's lock, then an entity's, then the project
// store's. Items are subscribed for their project's notifications after
// the factory's lock is left.
#include <memory>

#include "client/framework/factory/base_factory.h"
#include "client/framework/factory/factory_entity.h"
#include "client/framework/factory_overrides/override_classes.h"
#include "client/framework/factory_template/factory_class.h"
#include "client/idl/factory_base.h"

class CFactoryTemplateCore : public CBaseFactory {
 public:
  explicit CFactoryTemplateCore(const FactoryClass& row);

  const FactoryClass& Row() const { return row_; }
  // What the class does differently among the keyed templates; null for
  // a class that keeps the template's own behaviour.
  const OverrideClass* Overrides() const { return overrides_; }
  // Whether the class's items belong to an owner (folders, tree, child,
  // owned and dependent classes): AddItem makes none until the factory is
  // bound to an owner with an id.
  bool HasOwner() const;
  // The object's own dual face, as the owner its lists, filters and
  // grouping managers name.
  virtual IDispatch* AutomationFace() = 0;

  // ---- shared members (out slots already cleared) ---------------------
  HRESULT ItemBody(const VARIANT& key, IDispatch** item);
  // The item of the id the server gave a row it just made, handed out and
  // told to the connection's item events as added.
  HRESULT HandOutAdded(LONG id, const CRemApiLinkXPtr& link, CComPtr<IDispatch>& item);
  // A new row of the factory's table posted under the parent whose id goes
  // in the parent column ("PostSimpleKeyEntity"), then handed out as
  // HandOutAdded does. The connection's adding event hears the caller's
  // data first and may refuse (1800); a row the server gives no id is 1421.
  // The tree factories that add an item under a given folder, library or
  // release all add it this one way.
  HRESULT AddUnderParent(const VARIANT& data, const char16_t* parentColumn, LONG parentId, CComPtr<IDispatch>& item);
  HRESULT AddItemBody(const VARIANT& data, IDispatch** item);
  HRESULT FieldsBody(IList** fields);
  HRESULT InitializeFactoryExBody(const VARIANT& link);
  HRESULT SubtypesBody(IList** subtypes);
  // The record of the entity type the factory serves: the one it was given,
  // else the type table's record of its table. A factory of a class of its
  // own (the test factory the connection keeps, say) is given none, yet
  // serves its table's type as any factory of it does.
  const EntityTypeInfo* ServedType() const;
  HRESULT SubtypeBody(WideArg id, IDispatch** subtype);
  // The public list entry; the one place the factory's lists are made.
  HRESULT NewListBody(const CBstr& filter, IList** list);
  HRESULT NewListInternalBody(const CBstr& filter, IUnknown* grouping, IDispatch** list);
  HRESULT GetAncestorsBody(const CBstr& id, IDispatch** list);
  // NewList of the class's own face: the lists of child and tree classes
  // are sorted by their name column (factory_overrides/name_order.h); a
  // failure on the way is 5000 "Unknown error".
  HRESULT OwnNewListBody(const CBstr& filter, IList** list);
  // RemoveItem of the class's own face: a class whose removal is guarded
  // by its owner's grant refuses it first (1422).
  HRESULT RemoveItemBody(const VARIANT& key);
  // A new history object of the factory's table (no entity key), from the
  // records subsystem; REGDB_E_CLASSNOTREG until it is installed.
  HRESULT HistoryBody(IDispatch** history);
  // The item of a key at a stored version, for the classes whose row has
  // kViewsVersions (E_NOTIMPL for the others): the key's number, in the
  // factory's table of its session's domain and project, at the version,
  // as get_Item finds it. A key that is no number is E_INVALIDARG.
  HRESULT ViewVersionBody(const VARIANT& key, LONG version, IDispatch** item);
  // ISearchableFactory's CreateSearchOptions and IsSearchable.
  HRESULT CreateSearchOptionsBody(IDispatch** options);
  HRESULT IsSearchableBody(VARIANT_BOOL* searchable);

  // Wraps an inner entity into a new automation object of the class's
  // items. The entity is the operation's own reference, let go on every
  // way out; a null out argument is E_POINTER with nothing made, a failed
  // creation is returned and nothing is handed out.
  virtual HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item);

  // A new factory of the same class bound to the parent entity as its
  // owner, as the children lists give each child list its own factory:
  // E_NOTIMPL for a null parent, one that is no entity
  // (_IBaseFieldInternal2), or a class without a parent binding (the new
  // object is made and let go again).
  virtual HRESULT CreateFactoryForParent(IUnknown* parent, IDispatch** factory);
  // The children of each parent of the list, one list per parent in its
  // order, fetched in one grouped request (factory_children_lists.cpp).
  HRESULT GetChildrenListsBody(IDispatch* filter, IList* parents, IDispatch** lists);
  // A new plain list with the items of the given one, in order; the given
  // list is released in every case.
  static HRESULT CopyToPlainList(IList* list, IList** plain);
  // The column of an item's owner id; null when the class has none.
  virtual const char16_t* GetOwnerIdFieldName() const;

  // ---- CBaseFactory ---------------------------------------------------
  HRESULT FetchList(FetchListParams& params) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT get_Item(const VARIANT& key, IDispatch** item) override { return ItemBody(key, item); }
  // The lists keep the automation object alive: a script may drop the
  // factory and go on reading a list it made.
  IUnknown* ListKeeper() override { return AutomationFace(); }
  HRESULT InitializeForParent(const EntityTypeInfo* creator, LONG ownerTypeCode, VARIANT* ownerKey,
                              bool ownerIsVirtual, const CRemApiLinkXPtr& link) override;
  // The classes whose entities are set up with their owner's id
  // (factory_overrides/setup_entity.h); the others as the factory base.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // A class guarded by its owner's grant keeps its lists without it
  // (1421); the others drop them as the factory base does.
  HRESULT InvalidateListCache() override;
  // The classes whose rows are removed through "DeleteSimpleKeyEntity"
  // remove them on the server here.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  CProjectEntityServer::FetchMember FetchCall() const override;
  // The post member of the table's own list request's family, so that the
  // items (and lists of them) post; null for the generic tables.
  CProjectEntityServer::FetchMember PostCall() const override;
  // Adds the owner entries of the class's key template to a list request
  // (a class without an override row: the owned family's entries); filter
  // is the list's filter text. Classes that let others change the request
  // override it; a failure ends the fetch before anything is sent.
  virtual HRESULT AddOwnerContext(CFrec& request, const CBstr& filter);
  // The bodies of GetAncestors and CreateFactoryForParent, which catch
  // what they throw.
  HRESULT AncestorsOf(const CBstr& id, IDispatch** list);
  HRESULT BindNewFactoryTo(IUnknown* parent, IDispatch** factory);
  // A generic server call of the factory's link (e.g. "GetAncestors").
  HRESULT CallGeneric(const CBstr& function, const CFrec& request, CBstr& answer);
  // What a class asks of the item AddItem made, before the adding event:
  // a failure is the call's, and the item is not handed out. The template
  // takes every item.
  virtual HRESULT AcceptNewItem(IDispatch* /*item*/) { return S_OK; }

 private:
  const FactoryClass& row_;
  const OverrideClass* const overrides_;
  // The subtypes, loaded once.
  CComPtr<IList> subtypes_;
};

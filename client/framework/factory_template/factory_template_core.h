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
#include "client/framework/factory_template/factory_class.h"
#include "client/idl/factory_base.h"

class CFactoryTemplateCore : public CBaseFactory {
 public:
  explicit CFactoryTemplateCore(const FactoryClass& row);

  const FactoryClass& Row() const { return row_; }
  // The object's own dual face, as the owner its lists, filters and
  // grouping managers name.
  virtual IDispatch* AutomationFace() = 0;

  // ---- shared members (out slots already cleared) ---------------------
  HRESULT ItemBody(const VARIANT& key, IDispatch** item);
  HRESULT AddItemBody(const VARIANT& data, IDispatch** item);
  HRESULT FieldsBody(IList** fields);
  HRESULT InitializeFactoryExBody(const VARIANT& link);
  HRESULT SubtypesBody(IList** subtypes);
  HRESULT SubtypeBody(const CBstr& id, IDispatch** subtype);
  // The public list entry; the one place the factory's lists are made.
  HRESULT NewListBody(const CBstr& filter, IList** list);
  HRESULT NewListInternalBody(const CBstr& filter, IUnknown* grouping, IDispatch** list);
  HRESULT GetAncestorsBody(const CBstr& id, IDispatch** list);

  // A new factory of the same class bound to the entity as its owner
  // (classes without a parent binding: E_NOTIMPL, nothing made).
  virtual HRESULT CreateFactoryForEntity(IUnknown* entity, IDispatch** factory);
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

 protected:
  CProjectEntityServer::FetchMember FetchCall() const override;
  // The post member of the table's own list request's family, so that the
  // items (and lists of them) post; null for the generic tables.
  CProjectEntityServer::FetchMember PostCall() const override;
  // Wraps an inner entity into a new automation object of the class's
  // items; a failed creation is returned and nothing is handed out.
  virtual HRESULT CreateItemCOMWrapper(const std::shared_ptr<CQvBaseField>& entity, IDispatch** item);
  // Adds the owner's id (and its version or baseline) to a list request
  // of a factory of the owned family; filter is the list's filter text.
  // Classes that let others change the request override it; a failure ends
  // the fetch before anything is sent.
  virtual HRESULT AddOwnerContext(CFrec& request, const CBstr& filter);
  // A generic server call of the factory's link (e.g. "GetAncestors").
  HRESULT CallGeneric(const CBstr& function, const CFrec& request, CBstr& answer);

 private:
  const FactoryClass& row_;
  // The subtypes, loaded once.
  CComPtr<IList> subtypes_;
};

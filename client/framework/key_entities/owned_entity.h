#pragma once
// CQvBaseOwnedField: an entity that belongs to an owner entity, whose id
// it keeps in a column of its own; a new one sends that column as
// OWNER_ID with its create. Its owner is found through the owner's
// factory.
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/factory_base.h"

class CQvBaseOwnedField : public CQvBaseSimpleKeyField {
 public:
  using CQvBaseSimpleKeyField::CQvBaseSimpleKeyField;
  using CQvBaseField::InitDefaultSubtype;

  // The column that holds the owner's (or parent's) id.
  virtual CBstr GetOwnerIdColumn() = 0;
  // The owner's table when the owner's key is to be built from this
  // entity's own key (an item of a version or a baseline finds its owner
  // in the same one); false for none.
  virtual bool GetOwnerTable(CBstr& table);
  // An owner id at or below this means the entity has no owner.
  virtual LONG GetNoOwnerId() { return 0; }
  // The factory that holds the owner, a new reference.
  virtual HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) = 0;

  // {owner-id column, "OWNER_ID"}.
  HRESULT GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) override;

  // The default subtype of a new entity, then the owner's id (the factory
  // gives its owner's) in the owner-id column.
  virtual HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link);

  // The owner through its factory's Item: S_FALSE and no object when the
  // owner id says there is none. The owner is read once, so that one that
  // is gone on the server fails here already; that read does not change
  // the answer. Takes no lock: the factory locks itself.
  HRESULT GetParentObject(IDispatch** parent, IDispatch* wrapper, const CRemApiLinkXPtr& link);

  // Event 9 (the owner was created on the server; the text is its new key
  // text or id): a new entity made while its owner was unposted holds the
  // owner's temporary id in its owner-id column, and takes the new one, so
  // that its own create lands under the posted owner. Every event then goes
  // on as for any entity.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  // Sets an owner column of a new entity as its subtype is set: not a
  // client's put, and kept over an undo. 1308 when the entity has no such
  // field.
  HRESULT StoreOwnerColumn(const CBstr& column, const CBstr& value);
};

#pragma once
// CQvBaseDependentField: an owned entity whose owner may be of several
// entity types. Its class names the owner's table (GetOwnerTable) or gives
// it as a value (GetOwnerTypeValue); a class with an owner-type column
// keeps the owner's table there and sends it with its create as
// OWNER_TYPE. Where the entity type asks for it, changing the entity needs
// the modify grant on the owner's table.
#include "client/framework/key_entities/owned_entity.h"

class CQvBaseDependentField : public CQvBaseOwnedField {
 public:
  // ownerTypeAsValue: the class gives the owner's table as a value.
  explicit CQvBaseDependentField(std::shared_ptr<CItemBinding> binding, bool ownerTypeAsValue = false)
      : CQvBaseOwnedField(std::move(binding)), ownerTypeAsValue_(ownerTypeAsValue) {}

  // The column that holds the owner's table; false for none.
  virtual bool GetOwnerTypeColumn(CBstr& column);
  // The owner's table as the class gives it; false for none.
  virtual bool GetOwnerTypeValue(CBstr& table);

  // The factory of the owner's table, by name through the link.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // OWNER_ID, and OWNER_TYPE when the class has an owner-type column.
  HRESULT GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) override;
  // The default subtype; the owner's table and type resolved (at every
  // call); for a new entity the owner's table in the owner-type column and
  // the owner's id in the owner-id column.
  HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) override;

  // Whether the user may change the entity: always, unless the entity type
  // checks its owner's permission; then the customization's modify grant
  // on the owner's table (none known: no).
  bool MayModifyOwner();
  // 6100 when MayModifyOwner says no; else the put of any entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // The owner's table and type code as last resolved; -1 before.
  CBstr OwnerTable();
  LONG OwnerTypeCode();

 private:
  const bool ownerTypeAsValue_;
  // Under the entity's lock.
  CBstr ownerTable_;
  LONG ownerTypeCode_ = -1;
  // The link the factory bound the entity with, for the permission check.
  CRemApiLinkXPtr link_;
};

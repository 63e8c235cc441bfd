#pragma once
// CBaseERIField: an item that belongs to an owner asset of any type (an
// asset relation, a user asset, an asset repository item), named by the
// owner's table in one column and the owner's id in another. A new one
// sends its owner and the columns that make it (CreationFields) ahead of
// its new values. A change is allowed only to a user who may modify the
// owner's table; the owner of an item owned by a user asset is that user
// asset's own owner.
#include <memory>
#include <utility>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/key_entities/simple_key_entity.h"

// The columns of one of the owned-item tables.
struct EriColumns {
  const char16_t* table;
  const char16_t* ownerId;
  const char16_t* ownerType;
  // Sent under their own names when an item is created, after the owner.
  std::vector<const char16_t*> creation;
  // Those of them that are flags, sent as "Y" or "N".
  std::vector<const char16_t*> flags;
};

// Null for a table that holds no owned items.
const EriColumns* FindEriColumns(const CBstr& table);

inline constexpr char16_t kUserAssetsTable[] = u"USER_ASSETS";

class CBaseERIField : public CQvBaseSimpleKeyField {
 public:
  // The table's columns must be known (FindEriColumns).
  CBaseERIField(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  CBstr OwnerIdColumn() const { return CBstr(columns_.ownerId); }
  CBstr OwnerTypeColumn() const { return CBstr(columns_.ownerType); }
  // {column, request name} of a create, in order: the owner's id as
  // OWNER_ID, its table as OWNER_TYPE, then the table's own columns.
  virtual std::vector<std::pair<CBstr, CBstr>> CreationFields() const;

  // The owner of a new item, as its factory is bound: an id of -1 and an
  // empty table leave their column as it is.
  HRESULT BindNewToOwner(LONG ownerId, const CBstr& ownerType);

  // Refused (1300) without the modify grant on the owner's table.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 protected:
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  const CRemApiLinkXPtr& Link() const { return link_; }
  // The owner's id and table as the item holds them (-1 and empty when not
  // set).
  void OwnerOf(LONG& id, CBstr& type);

 private:
  HRESULT CheckOwnerGrant();

  const EriColumns& columns_;
  const CRemApiLinkXPtr link_;
};

// Whether the connected user may modify items of the table (the
// customization's grant); false without an open project.
bool MayModifyItemsOf(const CRemApiLinkXPtr& link, const CBstr& table);
// The table the permission of an owner of this table and id is asked for:
// a user asset's own owner's table; the table itself for any other owner.
HRESULT PermissionTableOf(const CRemApiLinkXPtr& link, const CBstr& ownerType, LONG ownerId, CBstr& table);
// 1300 with the text of string 362.
HRESULT RefuseModify(const CBstr& source);

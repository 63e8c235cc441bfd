#pragma once
// CQvOwnerFirstChildField: a child entity whose create names its owner
// first, as OWNER_ID, and then its name column only when it has a name
// (library parts, baseline roots): the server takes an unnamed row and
// names it itself, so an empty name is not sent to overwrite that.
//
// A factory bound to no owner (-1, or no owner key at all) leaves the new
// entity's owner column as it is rather than storing a made-up id there.
#include "client/framework/key_entities/child_entity.h"

class CQvOwnerFirstChildField : public CQvBaseChildField {
 public:
  using CQvBaseChildField::CQvBaseChildField;
  using CQvBaseOwnedField::InitDefaultSubtype;

  HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) override;

 protected:
  // The path of a child that stands only under its owner: E_FAIL while its
  // owner column holds no id (0 or less), whose path would claim to be a
  // root; else the owner's path, "\" and the name.
  HRESULT PathUnderOwner(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link);
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
};

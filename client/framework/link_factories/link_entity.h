#pragma once
// The entity object of a link a link factory hands out: it remembers the
// owner the factory is bound to and the kind of target the factory links
// to ("BUG" or "OTHERS"), which the factory gives every item it makes. A
// new link starts with its owner as its entity side (LN_ENTITY_TYPE and
// LN_ENTITY_ID, kept as loaded), so that posting it links the owner.
#include <memory>

#include "client/framework/factory/factory_entity.h"

class CLinkEntity : public CFactoryEntity {
 public:
  using CFactoryEntity::CFactoryEntity;

  // ownerKey: the owner's key text (a defect's links to others carry the
  // mark "~~BUG2OTHERLINK" after it).
  void AttachOwner(const CBstr& ownerKey, const CBstr& targetType);
  CBstr OwnerKey();
  CBstr TargetType();

  // The link's key, then "|" and the owner's key once the owner is
  // attached: the same link row seen from two owners is two objects, each
  // answering for its own owner. The link factory's key texts are made the
  // same way.
  CBstr GetKeyText() override;

 private:
  CBstr ownerKey_;
  CBstr targetType_;
};

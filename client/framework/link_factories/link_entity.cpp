/*
 * Keeps a link's owner key and target type under the entity's lock and adds the owner to the
 * link's key text. AttachOwner changes what GetKeyText returns, so it has to run before the text
 * is used to tell links apart.
 */
#include "client/framework/link_factories/link_entity.h"

#include <string>

#include "client/core/entities/entity_key.h"

void CLinkEntity::AttachOwner(const CBstr& ownerKey, const CBstr& targetType) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ownerKey_ = ownerKey;
  targetType_ = targetType;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_TRUE) return;
  // The owner's key without the mark a defect gives its links to others.
  const int mark = ownerKey.Find(u"~~");
  // An owner text "K~~BUG2OTHERLINK" is cut to "K" before parsing. If it does not parse, the type
  // is left empty and the id becomes -1.
  const auto owner = CExtensibleID::Parse(mark < 0 ? ownerKey : ownerKey.Left(mark));
  SetFieldValueKeepOriginal(u"LN_ENTITY_TYPE", owner ? owner->GetType() : CBstr());
  SetFieldValueKeepOriginal(u"LN_ENTITY_ID", CBstr(owner ? owner->GetId() : -1));
}

CBstr CLinkEntity::OwnerKey() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ownerKey_;
}

CBstr CLinkEntity::TargetType() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return targetType_;
}

CBstr CLinkEntity::GetKeyText() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  const CBstr own = CFactoryEntity::GetKeyText();
  if (ownerKey_.IsEmpty()) return own;
  return CBstr(std::u16string(own.View()) + u'|' + std::u16string(ownerKey_.View()));
}

/*
 * Answers for one condition from a record that is already in the project's data cache. The factory
 * attaches the test set's key first, and from then on the key text joins both keys. The entity's
 * lock guards that key and the type, which is kept after its first good read.
 */
#include "client/entities/test_lab/conditions/condition_entity.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/idl/test_lab.h"

namespace {

constexpr SHORT kRunCondition = 1;
constexpr LONG kInvalidConditionType = 1442;

}  // namespace

void CConditionEntity::AttachOwner(const CBstr& ownerKey) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ownerKey_ = ownerKey;
}

CBstr CConditionEntity::OwnerKey() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ownerKey_;
}

CBstr CConditionEntity::GetKeyText() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  const CBstr own = CFactoryEntity::GetKeyText();
  if (ownerKey_.IsEmpty()) return own;
  return CBstr(std::u16string(own.View()) + u'|' + std::u16string(ownerKey_.View()));
}

HRESULT CConditionEntity::OfferFetch(const CBstr&, CBstr& answer, bool& handled) {
  answer = CBstr();
  handled = true;
  return S_OK;
}

HRESULT CConditionEntity::ReadType(SHORT* type) {
  if (!type) return E_POINTER;
  *type = 0;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Only a successful read is kept: after a failed read or an unknown type, type_ stays -1, the
  // caller holds 0 and the next call reads CN_TYPE again.
  if (type_ == -1) {
    LONG stored = -1;
    const HRESULT hr = GetFieldLong(CBstr(u"CN_TYPE"), &stored);
    if (FAILED(hr)) return hr;
    if (stored != kRunCondition) {
      return Global::MakeQvError(kInvalidConditionType, TypeInfo().typeGuid, ICondition::kIid);
    }
    type_ = kRunCondition;
  }
  *type = type_;
  return S_OK;
}

#pragma once
// The entity of an execution condition ("CONDITION", 3). Conditions are no
// rows the server is asked for one by one: their test set stores them all
// in one text, and the condition factory puts each condition's record into
// the project's data cache, where the entity reads it. A condition is known
// by its number within its test set joined with the test set's key
// ("|"), so that conditions of different test sets with one number never
// meet in the project's caches.
#include "client/framework/factory/factory_entity.h"

class CConditionEntity final : public CFactoryEntity {
 public:
  using CFactoryEntity::CFactoryEntity;

  // The test set's key text, which the factory gives each condition it
  // makes.
  void AttachOwner(const CBstr& ownerKey);
  CBstr OwnerKey();
  // The condition's own key, "|" and the test set's key once attached.
  CBstr GetKeyText() override;
  // A condition whose record is not in the data cache does not exist:
  // nothing is asked of the server.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  // The condition's type, read once: only run conditions (1) are known;
  // any other is 1442.
  HRESULT ReadType(SHORT* type);

 private:
  CBstr ownerKey_;
  SHORT type_ = -1;
};

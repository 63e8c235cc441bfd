#pragma once
// The field metadata of the workflow's forms: items with an order of their
// own and an object linked to them (the control that shows the field), and
// a list that follows an entity type.
#include <memory>
#include <string_view>

#include "flatapi/field_metadata/fields_metadata.h"

namespace qv::flatapi {

class TRWFieldMetaData : public TQvFieldMetaData {
 public:
  // Against another such item: by Order, then by the linked objects'
  // addresses, then as the base orders. Against a plain item: its own
  // Order when set, else after it when linked, else as the base orders.
  int Compare(const TQvFieldMetaData& other) const override;

  // The linked object is not owned. A change marks the item and tells the
  // provider's change listeners before it is stored.
  void* LinkedObject() const { return linkedObject_; }
  void SetLinkedObject(void* object);

  int Order = 0;

 private:
  void* linkedObject_ = nullptr;
};

class TRWFieldsMetaData : public TQvFieldsMetaData {
 public:
  std::shared_ptr<TQvFieldMetaData> ItemClass() const override;

  // Follows an entity type: only when the factory has entity types (its
  // ISupportEntityTypes). The type is the entity's (a requirement's
  // TypeId) when one is given, else `typeId`. Every item leaves the type
  // and is not required; the type's fields come back in, required as the
  // type says. Failures of the object model raise AutomationError.
  void ApplyEntityType(std::string_view typeId, IUnknown* factory, IDispatch* entity);
};

}  // namespace qv::flatapi

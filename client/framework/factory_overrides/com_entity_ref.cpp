#include "client/framework/factory_overrides/com_entity_ref.h"

namespace {

// What the last reference runs: the object's own count, not a delete.
struct ReleaseObject {
  IUnknown* object;
  void operator()(CQvBaseField*) const { object->Release(); }
};

}  // namespace

std::shared_ptr<CQvBaseField> MakeComEntityRef(IUnknown* controlling, CQvBaseField* entity) {
  if (!controlling || !entity) return nullptr;
  controlling->AddRef();
  // Should the shared count not be made, the deleter runs at once and the
  // reference just taken is given back.
  return std::shared_ptr<CQvBaseField>(entity, ReleaseObject{controlling});
}

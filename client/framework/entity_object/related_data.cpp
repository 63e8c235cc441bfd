// The related data the project keeps of an entity beside its fields (what
// other items refer to it, and the like), under the entity's cache key.
#include "client/framework/entity_object/entity_services.h"
#include "client/framework/entity_object/qv_base_field.h"

namespace {
// The index that asks for all of a code's indexed data at once.
constexpr LONG kAllIndexes = -1;
}  // namespace

HRESULT CQvBaseField::GetRelatedData(LONG code, CBstr& text) { return services_.RelatedData(*this, code, text); }

HRESULT CQvBaseField::GetRelatedDataAt(LONG code, LONG index, CBstr& text) {
  text = CBstr();
  if (index < 0) return E_INVALIDARG;
  return services_.RelatedDataAt(*this, code, index, text);
}

HRESULT CQvBaseField::GetRelatedDataAll(LONG code, CBstr& text) {
  text = CBstr();
  return services_.RelatedDataAt(*this, code, kAllIndexes, text);
}

/*
 * Holds a trace's owner and direction and derives from them its subscription key and the field and
 * direction texts of its requests.
 */
#include "client/core/entities/base_trace_entity.h"

#include "client/core/project/project_data.h"
#include "client/core/factories/table_names.h"

namespace {

constexpr LONG kTraceTypeNumber = 35;

// The entry is a function-local static, so this call during static initialization builds it on
// first use.
const EntityTypeInfo* const kTraceType = &TraceTypeEntry();

}  // namespace

const EntityTypeInfo& TraceTypeEntry() {
  static const EntityTypeInfo entry = [] {
    EntityTypeInfo info;
    info.typeNumber = kTraceTypeNumber;
    info.tableName = REQ_TRACE_TABLE;
    return info;
  }();
  return entry;
}

CQvBaseTraceEntity::CQvBaseTraceEntity() : type_(kTraceType) {
  VariantInit(&ownerId_);
  ownerId_.vt = VT_I4;
  ownerId_.lVal = -1;
}

CQvBaseTraceEntity::~CQvBaseTraceEntity() {
  // An entity that was never bound has no registry to leave.
  CProjectData* store = base_ ? base_->ProjectStore() : nullptr;
  if (store && !base_->IsVirtual()) {
    // KeyText reads the owner id, so this must come before the variant is cleared.
    store->Unsubscribe(base_->Subscriber(), CKeyedText{type_->typeNumber, KeyText(CBstr())});
  }
  VariantClear(&ownerId_);
}

HRESULT CQvBaseTraceEntity::Initialize(const VARIANT& ownerRequirementId, LONG direction) {
  VARIANT copy;
  VariantInit(&copy);
  // Copying into a local first keeps the old owner when the copy fails, and lets the argument be
  // this entity's own owner id.
  const HRESULT hr = VariantCopyInd(&copy, &ownerRequirementId);
  if (FAILED(hr)) return hr;
  VariantClear(&ownerId_);
  ownerId_ = copy;
  direction_ = direction;
  return S_OK;
}

CBstr CQvBaseTraceEntity::KeyText(const CBstr& suffix) const {
  // Unbound and uninitialized, the key is "|-1|0".
  CBstr key = base_ ? base_->BaseKeyText(suffix) : CBstr();
  key += u"|";
  key += CBstr(ownerId_);
  key += u"|";
  key += CBstr(direction_);
  return key;
}

// Any nonzero direction selects the same side, although KeyText writes the number itself.
const OLECHAR* CQvBaseTraceEntity::OwnerField() const { return direction_ ? u"RT_FROM_REQ_ID" : u"RT_TO_REQ_ID"; }

const OLECHAR* CQvBaseTraceEntity::DirectionText() const { return direction_ ? u"TRACED_TO" : u"TRACED_FROM"; }

/*
 * Keeps one process-wide creator of field objects behind a lock and passes each request on to it,
 * failing when none is installed.
 */
#include "client/framework/fields/field_object_creator.h"

#include <mutex>
#include "platform/locks/ranked.h"

namespace {

struct CreatorSlot {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "field object creator"};
  FieldObjectCreator creator;
};

CreatorSlot& Slot() {
  static CreatorSlot slot;
  return slot;
}

}  // namespace

void SetFieldObjectCreator(FieldObjectCreator creator) {
  const std::lock_guard guard(Slot().lock);
  Slot().creator = std::move(creator);
}

HRESULT CreateFieldObject(const CRemApiLinkXPtr& link, const CBstr& column, LONG dataType, bool crossTable,
                          std::weak_ptr<CSystemFields> metadata, IDispatch** field) {
  if (!field) return E_POINTER;
  *field = nullptr;
  // The creator is copied under the lock and called after it is released, so it may take other
  // locks or replace itself.
  FieldObjectCreator creator;
  {
    const std::lock_guard guard(Slot().lock);
    creator = Slot().creator;
  }
  if (!creator) return REGDB_E_CLASSNOTREG;
  return creator(link, column, dataType, crossTable, std::move(metadata), field);
}

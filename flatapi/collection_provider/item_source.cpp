/*
 * Passes counting, reading and editing on to the object-model list it holds and hands each call's
 * result to Check; with no list held, the count is 0, Item gives null and edits do nothing.
 */
#include "flatapi/collection_provider/item_source.h"

#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

using metadata::Check;

long TQvItemSource::Count() const {
  LONG count = 0;
  if (list_) Check(list_->get_Count(&count));
  return count;
}

CComPtr<IDispatch> TQvItemSource::Item(long index) const {
  // The bounds are tested first, so position 0 or Count() + 1 gives null without reaching
  // get_Item.
  if (!list_ || index < 1 || index > Count()) return nullptr;
  Variant item;
  Check(list_->get_Item(index, item.Out()));
  return CComPtr<IDispatch>(item.AsObject());
}

void TQvItemSource::Add(IDispatch* entity) {
  if (!list_) return;
  Check(list_->Add(Variant::Object(entity).Raw()));
}

void TQvItemSource::Swap(long first, long second) {
  if (list_) Check(list_->Swap(first, second));
}

void TQvItemSource::Remove(long index) {
  if (list_) Check(list_->Remove(index));
}

}  // namespace qv::flatapi

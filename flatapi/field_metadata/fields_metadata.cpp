/*
 * Builds and searches the ordered list of field items. LoadFields empties the list before filling
 * it from the object model, while AddCalculated only appends, so calculated items have to be added
 * after LoadFields or they are lost. Both get new items through the virtual ItemClass, so a
 * derived list loads items of its own class without overriding the loading.
 */
#include "flatapi/field_metadata/fields_metadata.h"

#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/variant_value.h"
#include "platform/text/case.h"

namespace qv::flatapi {

using metadata::Check;
using metadata::RequiredFaceOf;

std::shared_ptr<TQvFieldMetaData> TQvFieldsMetaData::ItemClass() const {
  return std::make_shared<TQvFieldMetaData>();
}

std::shared_ptr<TQvFieldMetaData> TQvFieldsMetaData::Append() {
  std::shared_ptr<TQvFieldMetaData> item = ItemClass();
  // Read before the push, so it is the item's place counted from 0: the first item gets 0.
  item->index_ = Count();
  items_.push_back(item);
  return item;
}

void TQvFieldsMetaData::Add(std::shared_ptr<TQvFieldMetaData> item) {
  if (!item) return;
  // The index is kept in the shared item itself, so a list that only points at the item must leave
  // the owner's number alone.
  if (owns_) item->index_ = Count();
  items_.push_back(std::move(item));
}

void TQvFieldsMetaData::LoadFields(IList* fields, bool owns) {
  Clear();
  owns_ = true;
  LONG count = 0;
  if (fields) Check(fields->get_Count(&count));
  for (LONG position = 1; position <= count; ++position) {
    Variant entry;
    Check(fields->get_Item(position, entry.Out()));
    const CComPtr<IQvField> field = RequiredFaceOf<IQvField>(entry.AsObject());
    const std::shared_ptr<TQvFieldMetaData> item = Append();
    item->Load(field.get());
    item->Reset();
  }
  // Stored only after the last item, so a read that raises leaves the list marked as owning.
  owns_ = owns;
}

void TQvFieldsMetaData::AddCalculated(const std::vector<TCalcFieldInfo>& descriptions) {
  for (const TCalcFieldInfo& description : descriptions) {
    const std::shared_ptr<TQvFieldMetaData> item = Append();
    item->Load(nullptr);
    item->Reset();
    // Written after Load and Reset, so that nothing those two set can replace the description's
    // values.
    item->name_ = description.Name;
    item->label_ = description.Label;
    item->fieldType_ = description.FieldType;
    item->OnGetValue = description.OnGetValue;
  }
}

TQvFieldMetaData* TQvFieldsMetaData::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

std::shared_ptr<TQvFieldMetaData> TQvFieldsMetaData::SharedItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

TQvFieldMetaData* TQvFieldsMetaData::Find(std::string_view name) const {
  for (const std::shared_ptr<TQvFieldMetaData>& item : items_) {
    if (qv::text::EqualsNoCase(item->Name(), name)) return item.get();
  }
  return nullptr;
}

}  // namespace qv::flatapi

/*
 * Orders the items of a form and makes a list follow one entity type. ApplyEntityType first takes
 * every item out of the type, then brings back those that the type's own field list names,
 * matching them through Find. The items must therefore be loaded before it runs, and it can run
 * again whenever the type changes.
 */
#include "flatapi/field_metadata/rw_field_metadata.h"

#include <functional>

#include "client/idl/filter.h"
#include "client/idl/requirement_faces.h"
#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

using metadata::BstrArg;
using metadata::BstrOut;
using metadata::Check;
using metadata::FaceOf;
using metadata::IsTrue;
using metadata::RequiredFaceOf;

namespace {

int Sign(long long difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

int AddressOrder(const void* a, const void* b) {
  if (a == b) return 0;
  // std::less gives a total order even for pointers to unrelated objects, which the built-in
  // operator does not promise.
  return std::less<const void*>()(a, b) ? -1 : 1;
}

}  // namespace

int TRWFieldMetaData::Compare(const TQvFieldMetaData& other) const {
  if (const auto* rw = dynamic_cast<const TRWFieldMetaData*>(&other)) {
    // Widened before subtracting, so orders far apart cannot overflow: 2147483647 against -1 gives
    // 2147483648, which Sign turns into 1.
    if (Order != rw->Order) return Sign(static_cast<long long>(Order) - rw->Order);
    if (const int linked = AddressOrder(linkedObject_, rw->linkedObject_)) return linked;
    return TQvFieldMetaData::Compare(other);
  }
  // The plain item counts as order 0, so the sign of Order decides: -5 sorts before it and 5 after
  // it.
  if (Order != 0) return Order;
  if (linkedObject_) return 1;
  return TQvFieldMetaData::Compare(other);
}

void TRWFieldMetaData::SetLinkedObject(void* object) {
  if (object == linkedObject_) return;
  AddChanges(kLinkedObjectChanged);
  if (TQvDataProvider* provider = Provider()) provider->NotifyFieldsChanged();
  linkedObject_ = object;
}

std::shared_ptr<TQvFieldMetaData> TRWFieldsMetaData::ItemClass() const { return std::make_shared<TRWFieldMetaData>(); }

void TRWFieldsMetaData::ApplyEntityType(std::string_view typeId, IUnknown* factory, IDispatch* entity) {
  const CComPtr<ISupportEntityTypes> types = FaceOf<ISupportEntityTypes>(factory);
  if (!types) return;
  SetTyped(true);
  std::string type(typeId);
  if (entity) {
    BstrOut entityType;
    // An entity without IReq2 raises here, when the list is already marked as typed but no item
    // has been changed.
    Check(RequiredFaceOf<IReq2>(entity)->get_TypeId(&entityType));
    type = entityType.Text();
  }
  // A field missing from the type's list keeps this cleared state. If a later read raises, so do
  // the items not reached by then.
  for (const std::shared_ptr<TQvFieldMetaData>& item : items_) {
    item->SetActiveInType(false);
    item->PutRequired(false);
  }
  CComPtr<IList> typed;
  Check(types->GetTypedFields(BstrArg(type), &typed));
  LONG count = 0;
  if (typed) Check(typed->get_Count(&count));
  for (LONG position = 1; position <= count; ++position) {
    Variant entry;
    Check(typed->get_Item(position, entry.Out()));
    const CComPtr<IQvField> field = RequiredFaceOf<IQvField>(entry.AsObject());
    BstrOut name;
    Check(field->get_Name(&name));
    TQvFieldMetaData* item = Find(name.Text());
    // A field of the type that has no item here is skipped; this method never adds items.
    if (!item) continue;
    item->SetActiveInType(true);
    CComPtr<IDispatch> described;
    Check(field->get_Property(&described));
    VARIANT_BOOL required = VARIANT_FALSE;
    Check(RequiredFaceOf<IFieldProperty3>(described.get())->GetRequiredByType(&required));
    item->PutRequired(IsTrue(required));
    if (IsTrue(required)) item->AddChanges(TQvFieldMetaData::kRequiredChanged);
  }
}

}  // namespace qv::flatapi

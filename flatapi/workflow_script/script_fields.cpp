/*
 * Carries a script's reads and writes to field metadata and finds fields by name, label or
 * position. Reads without metadata answer a neutral value such as zero, empty or null. The flag
 * and list setters first ask Entity whether the field can be reached; SetValue makes its own test,
 * and page and view order need only metadata of the ordered kind. Fill or Add must have run before
 * a lookup can find anything.
 */
#include "flatapi/workflow_script/script_fields.h"

#include "client/idl/fields.h"
#include "client/idl/requirement_faces.h"
#include "flatapi/field_metadata/field_relevance.h"
#include "flatapi/field_metadata/fields_metadata.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/field_metadata/rw_field_metadata.h"
#include "platform/text/case.h"

namespace qv::flatapi {

using metadata::BstrOut;
using metadata::Check;
using metadata::FaceOf;
using metadata::IsTrue;

namespace {

constexpr char kRichContentField[] = "RQ_HAS_RICH_CONTENT";

// Answers null both for null and for metadata of another kind, so callers need one test.
TRWFieldMetaData* Ordered(TQvFieldMetaData* metadata) { return dynamic_cast<TRWFieldMetaData*>(metadata); }

}  // namespace

CComPtr<IDispatch> TScriptField::Entity() const {
  if (!metadata_ || !metadata_->Field() || !metadata_->Provider()) return nullptr;
  CComPtr<IDispatch> entity = metadata_->Provider()->CurrentEntity();
  if (!entity) return nullptr;
  VARIANT_BOOL active = VARIANT_FALSE;
  // Without a property, active stays false and only the rich-content exception below can pass.
  if (metadata_->Property()) Check(metadata_->Property()->get_IsActive(&active));
  const bool richContent = metadata_->Provider()->CollectionType() == TQvDataProvider::kRequirements &&
                           metadata_->Name() == kRichContentField;
  if (!IsTrue(active) && !richContent) return nullptr;
  return entity;
}

Variant TScriptField::Value() const { return metadata_ ? metadata_->GetValue() : Variant(); }

void TScriptField::SetValue(const Variant& value) {
  if (!metadata_ || metadata_->IsReadOnly() || !metadata_->Provider() || !metadata_->Provider()->CurrentEntity()) {
    return;
  }
  // The earlier flag is put back on the normal and the throwing path alike, so a call nested in
  // another internal put does not end that put early.
  const bool was = metadata_->InternalPut();
  metadata_->SetInternalPut(true);
  try {
    metadata_->SetValue(value);
  } catch (...) {
    metadata_->SetInternalPut(was);
    throw;
  }
  metadata_->SetInternalPut(was);
}

bool TScriptField::IsNull() const {
  if (!metadata_) return true;
  const Variant value = metadata_->GetValue();
  if (value.IsEmpty() || value.Raw().vt == VT_NULL) return true;
  // A value that is present but shows as empty text also counts as null.
  return metadata_->GetValueText().empty();
}

void TScriptField::SetRequired(bool value) {
  if (Entity()) metadata_->SetRequired(value);
}

void TScriptField::SetReadOnly(bool value) {
  if (Entity()) metadata_->SetReadOnly(value);
}

void TScriptField::SetVisible(bool value) {
  if (Entity()) metadata_->SetVisible(value);
}

void TScriptField::SetList(ISysTreeNode* node) {
  if (Entity()) metadata_->SetRoot(node);
}

long TScriptField::PageNo() const {
  const TRWFieldMetaData* ordered = Ordered(metadata_.get());
  return ordered ? ordered->Order : 0;
}

void TScriptField::SetPageNo(long page) {
  TRWFieldMetaData* ordered = Ordered(metadata_.get());
  // A negative page is dropped without an error.
  if (ordered && page >= 0) ordered->Order = static_cast<int>(page);
}

long TScriptField::ViewOrder() const {
  const TRWFieldMetaData* ordered = Ordered(metadata_.get());
  // The linked object stands for the field's place in the view: scripts
  // read and write it as a number.
  return ordered ? static_cast<long>(reinterpret_cast<std::intptr_t>(ordered->LinkedObject())) : 0;
}

void TScriptField::SetViewOrder(long order) {
  if (TRWFieldMetaData* ordered = Ordered(metadata_.get())) {
    // The number itself is stored as the pointer: order 3 becomes pointer value 3. It is no
    // address and must not be dereferenced.
    ordered->SetLinkedObject(reinterpret_cast<void*>(static_cast<std::intptr_t>(order)));
  }
}

void TScriptFields::Fill() {
  // Frees the earlier field objects, so pointers that ByName or ByPosition handed out before are
  // no longer valid.
  fields_.clear();
  if (!owner_) return;
  const TQvFieldsMetaData& list = owner_->MetaData();
  for (int index = 0; index < list.Count(); ++index) Add(list.SharedItem(index));
}

void TScriptFields::Add(std::shared_ptr<TQvFieldMetaData> metadata) {
  fields_.push_back(std::make_unique<TScriptField>(std::move(metadata)));
}

TScriptField* TScriptFields::ByName(std::string_view name) const {
  for (const auto& field : fields_) {
    if (!qv::text::EqualsNoCase(field->FieldName(), name)) continue;
    // A requirement's field that its type leaves out is none of its fields.
    const CComPtr<IDispatch> entity = field->Entity();
    if (const CComPtr<IReq2> requirement = FaceOf<IReq2>(entity.get())) {
      BstrOut typeId;
      Check(requirement->get_TypeId(&typeId));
      // Ends the whole search: once a name has matched but the type leaves the field out, labels
      // are not tried.
      if (!IsFieldRelevantToType(owner_ ? owner_->Factory() : nullptr, name, typeId.Text())) return nullptr;
    }
    return field.get();
  }
  // Labels come second, so a field with this name wins over one with this label wherever the two
  // stand in the list.
  for (const auto& field : fields_) {
    if (qv::text::EqualsNoCase(field->FieldLabel(), name)) return field.get();
  }
  return nullptr;
}

TScriptField* TScriptFields::ByPosition(long position) const {
  const long count = static_cast<long>(fields_.size());
  if (count == 0) return nullptr;
  // Positions wrap around; the remainder keeps the sign of the position.
  const long at = position % count;
  // With 5 fields, position 7 gives 2 and so the third field; -3 stays -3 and answers null, while
  // -5 gives 0 and the first field.
  if (at < 0) return nullptr;
  return fields_[static_cast<std::size_t>(at)].get();
}

}  // namespace qv::flatapi

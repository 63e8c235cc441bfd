#pragma once
// The field objects a workflow script reads and changes: one field of the
// entity on screen (TScriptField, over its field metadata) and the
// collection of them (TScriptFields), either over field metadata (list
// mode) or over the object model's own field collection.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/field_metadata.h"
#include "flatapi/late_binding/variant_value.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class TScriptField {
 public:
  TScriptField() = default;
  explicit TScriptField(std::shared_ptr<TQvFieldMetaData> metadata) : metadata_(std::move(metadata)) {}

  TQvFieldMetaData* MetaData() const { return metadata_.get(); }

  std::string FieldName() const { return metadata_ ? metadata_->Name() : std::string(); }
  std::string FieldLabel() const { return metadata_ ? metadata_->Label() : std::string(); }
  Variant Value() const;
  // Only when the field may be written and there is an entity; through the
  // entity's internal setter.
  void SetValue(const Variant& value);
  bool IsNull() const;
  bool IsRequired() const { return metadata_ && metadata_->IsRequired(); }
  void SetRequired(bool value);
  bool IsReadOnly() const { return metadata_ && metadata_->IsReadOnly(); }
  void SetReadOnly(bool value);
  bool IsVisible() const { return metadata_ && metadata_->IsVisible(); }
  void SetVisible(bool value);
  // The list root of the field (null: none).
  ISysTreeNode* List() const { return metadata_ ? metadata_->Root() : nullptr; }
  void SetList(ISysTreeNode* node);
  long PageNo() const;
  void SetPageNo(long page);
  long ViewOrder() const;
  void SetViewOrder(long order);
  bool IsModified() const { return metadata_ && metadata_->Posted(); }
  bool IsMultiValue() const { return metadata_ && metadata_->IsMultiValue(); }

  // The entity the field's setters reach: only for a field of the object
  // model that is active (or a requirement's rich-content flag) while its
  // provider stands on an entity; null otherwise.
  CComPtr<IDispatch> Entity() const;

 private:
  std::shared_ptr<TQvFieldMetaData> metadata_;
};

class TScriptFields {
 public:
  // List mode over a provider's fields (the provider may be null).
  explicit TScriptFields(TQvDataProvider* owner = nullptr) : owner_(owner) {}
  // Object-model mode over the object model's field collection.
  explicit TScriptFields(IDispatch* collection) : objectModel_(true), collection_(collection) {}

  bool ObjectModelMode() const { return objectModel_; }
  IDispatch* Collection() const { return collection_.get(); }
  TQvDataProvider* Owner() const { return owner_; }

  // List mode: one field object per metadata item of the owner's list.
  void Fill();
  void Add(std::shared_ptr<TQvFieldMetaData> metadata);
  int ListCount() const { return static_cast<int>(fields_.size()); }
  // Null when nothing matches (the caller answers the null field).
  TScriptField* ByName(std::string_view name) const;
  TScriptField* ByPosition(long position) const;
  // The same, with the name or position as a script gives it.
  TScriptField* ByNameValue(const Variant& name) const { return ByName(name.AsText()); }
  TScriptField* ByPositionValue(const Variant& position) const { return ByPosition(position.AsInt()); }

 private:
  bool objectModel_ = false;
  CComPtr<IDispatch> collection_;
  TQvDataProvider* owner_ = nullptr;
  std::vector<std::unique_ptr<TScriptField>> fields_;
};

}  // namespace qv::flatapi

#pragma once
// One field of an entity type as a data provider shows it: what the object
// model's field description says of it (read once by Load), the overrides
// a workflow script sets on the provider's current entity (required,
// visible, read-only, list root), and a cache of the field's value on that
// entity. A field without an object-model field is a calculated one, whose
// value an OnGetValue handler computes.
#include <cstdint>
#include <functional>
#include <string>

#include "client/idl/fields.h"
#include "client/idl/tree_node.h"
#include "flatapi/late_binding/variant_value.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class TQvDataProvider;
class TQvFieldsMetaData;

class TQvFieldMetaData {
 public:
  using ChangeEvent = std::function<void(TQvFieldMetaData& sender)>;
  using GetValueEvent =
      std::function<void(TQvDataProvider* provider, IDispatch* entity, Variant& value, TQvFieldMetaData& metadata)>;

  // Bits of Changes.
  static constexpr std::uint32_t kRequiredChanged = 1;
  static constexpr std::uint32_t kLinkedObjectChanged = 2;
  // What a requirement shows for a field its type does not include. It is
  // shown only: it never goes back to the entity.
  static constexpr const char* kNotInType = "-----";
  // The field type of a field without an object-model field (a text).
  static constexpr long kCalculatedType = 3;
  // The field type whose list root a script may not change.
  static constexpr long kSubjectTreeType = 11;

  TQvFieldMetaData() = default;
  virtual ~TQvFieldMetaData() = default;
  TQvFieldMetaData(const TQvFieldMetaData&) = delete;
  TQvFieldMetaData& operator=(const TQvFieldMetaData&) = delete;

  // Negative when this item sorts before `other`: required items first,
  // then by label without regard to case.
  virtual int Compare(const TQvFieldMetaData& other) const;
  // Back to the field description's defaults (visible, not read-only,
  // required and root as the description says), and the provider's
  // current entity told to restore its own.
  virtual void Reset();

  // Reads the field description (null: a calculated field). A failing read
  // raises AutomationError.
  void Load(IQvField* field);

  bool IsRequired() const { return required_ && IsVisible(); }
  bool IsVisible() const { return isActive_ && visible_; }
  bool IsReadOnly() const;

  void SetRequired(bool value);
  void SetVisible(bool value);
  void SetReadOnly(bool value) { readOnly_ = value; }
  void SetInfoReadOnly(bool value) { infoReadOnly_ = value; }
  void SetRoot(ISysTreeNode* node);
  void SetActiveInType(bool value);

  // The value on the provider's current entity, read once and cached.
  Variant GetValue();
  // GetValue as text (ValueToText, short form); any failure gives an
  // empty text and makes the next GetValue read again.
  std::string GetValueText();
  // Sets and posts the value to the current entity; false only when the
  // provider's validation refuses it. The entity's refusals raise.
  bool SetValue(const Variant& value);

  // The field description.
  IQvField* Field() const { return field_.get(); }
  IFieldProperty* Property() const { return property_.get(); }
  const std::string& Name() const { return name_; }
  long FieldType() const { return fieldType_; }
  const std::string& Label() const { return label_; }
  bool IsSystem() const { return isSystem_; }
  bool CanFilter() const { return canFilter_; }
  bool IsKey() const { return isKey_; }
  const std::string& EditMask() const { return editMask_; }
  bool CanGroup() const { return canGroup_; }
  long FieldSize() const { return fieldSize_; }
  bool VisibleInNewDefect() const { return visibleInNewDefect_; }
  bool InfoReadOnly() const { return infoReadOnly_; }
  bool Calculated() const { return calculated_; }
  bool IsMultiValue() const { return isMultiValue_; }
  bool IsSearchable() const { return isSearchable_; }
  bool Modifiable() const { return modifiable_; }
  bool Editable() const { return editable_; }
  bool IsActive() const { return isActive_; }
  bool ReleaseTree() const { return releaseTree_; }
  bool IsTemplate() const { return isTemplate_; }
  bool IsVerify() const { return isVerify_; }

  // The owner's state.
  TQvDataProvider* Provider() const { return provider_; }
  void SetProvider(TQvDataProvider* provider) { provider_ = provider; }
  int Index() const { return index_; }
  ISysTreeNode* Root() const { return root_.get(); }

  // The overrides and the value cache.
  bool ReadOnly() const { return readOnly_; }
  bool Visible() const { return visible_; }
  bool Required() const { return required_; }
  // Written directly where the required state follows an entity type.
  void PutRequired(bool value) { required_ = value; }
  const Variant& Value() const { return value_; }
  bool ValueLoaded() const { return valueLoaded_; }
  void SetValueLoaded(bool loaded) { valueLoaded_ = loaded; }
  bool Posted() const { return posted_; }
  void SetPosted(bool posted) { posted_ = posted; }
  bool ActiveInType() const { return activeInType_; }
  std::uint32_t Changes() const { return changes_; }
  void AddChanges(std::uint32_t bits) { changes_ |= bits; }

  // Posts through the entity's internal setter instead of its public one.
  bool InternalPut() const { return internalPut_; }
  void SetInternalPut(bool internal) { internalPut_ = internal; }

  ChangeEvent OnChange;
  GetValueEvent OnGetValue;

 protected:
  // The provider's current entity, or null without a provider.
  CComPtr<IDispatch> CurrentEntity() const;

 private:
  friend class TQvFieldsMetaData;

  void LoadFromField(IQvField* field);
  void PushRequired();
  void PushRoot();
  Variant ReadValue();
  void Post();
  // Whether the entity is a requirement whose type leaves this field out.
  bool NotInEntityType(IDispatch* entity) const;
  void ReloadPartner();

  CComPtr<IQvField> field_;
  CComPtr<IFieldProperty> property_;
  std::string name_;
  long fieldType_ = kCalculatedType;
  std::string label_;
  bool isSystem_ = false;
  bool canFilter_ = false;
  bool isKey_ = false;
  std::string editMask_;
  bool canGroup_ = false;
  long fieldSize_ = 0;
  bool visibleInNewDefect_ = false;
  bool infoReadOnly_ = false;
  bool calculated_ = false;
  bool isMultiValue_ = false;
  bool isSearchable_ = false;
  bool modifiable_ = false;
  bool editable_ = false;
  bool isActive_ = false;
  bool releaseTree_ = false;
  bool isTemplate_ = false;
  TQvDataProvider* provider_ = nullptr;
  int index_ = -1;
  CComPtr<ISysTreeNode> root_;
  bool isVerify_ = false;
  bool readOnly_ = false;
  bool visible_ = true;
  bool required_ = false;
  Variant value_;
  bool valueLoaded_ = false;
  bool internalPut_ = false;
  std::uint32_t changes_ = 0;
  bool posted_ = false;
  bool activeInType_ = false;
};

}  // namespace qv::flatapi

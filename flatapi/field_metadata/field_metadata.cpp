/*
 * Describes one field of an entity and carries its value between a form or script and the entity.
 * Load copies the field's server-side properties, and Reset brings the per-form settings back to
 * their defaults, on the entity as well. GetValue reads through a cache guarded by valueLoaded_;
 * SetValue validates, starts the edit, stores the value and lets Post write it and tell the
 * provider. Required and root settings are pushed to the current entity as they change, so that
 * its own checks follow the form.
 */
#include "flatapi/field_metadata/field_metadata.h"

#include <array>
#include <string_view>

#include "client/idl/entity_base.h"
#include "client/idl/requirement_faces.h"
#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/field_relevance.h"
#include "flatapi/field_metadata/fields_metadata.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/field_metadata/value_to_text.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/text/title_replacer.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

using metadata::BstrArg;
using metadata::BstrOut;
using metadata::Check;
using metadata::FaceOf;
using metadata::IsTrue;
using metadata::RequiredFaceOf;

// Takes the getter as a member pointer so that one function serves all the boolean properties; a
// failed call goes through Check.
bool Flag(HRESULT (IFieldProperty::*read)(VARIANT_BOOL*), IFieldProperty* property) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  Check((property->*read)(&flag));
  return IsTrue(flag);
}

std::string Text(HRESULT (IFieldProperty::*read)(BSTR*), IFieldProperty* property) {
  BstrOut text;
  Check((property->*read)(&text));
  return text.Text();
}

// A variant that is not a BSTR never matches, so numbers and empty values need no test by the
// caller.
bool HoldsText(const Variant& value, std::string_view text) {
  return value.Raw().vt == VT_BSTR && qv::BstrView(value.Raw().bstrVal) == qv::text::Utf8ToUtf16(text);
}

// Release and cycle fields come in pairs: posting one makes its partner
// read its value again.
std::string_view PartnerOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPairs = {{
      {"RQ_TARGET_REL", "RQ_TARGET_RCYC"},
      {"BG_TARGET_REL", "BG_TARGET_RCYC"},
      {"BG_DETECTED_IN_REL", "BG_DETECTED_IN_RCYC"},
  }};
  // Searched in both directions and without regard to case: either field of a pair leads to the
  // other, and a name in no pair gives an empty view.
  for (const auto& [release, cycle] : kPairs) {
    if (qv::text::EqualsNoCase(name, release)) return cycle;
    if (qv::text::EqualsNoCase(name, cycle)) return release;
  }
  return {};
}

}  // namespace

// A null field turns the item into a calculated one: no server property behind it, not editable,
// yet active. Everything a previous field left is cleared, since an item can be loaded again.
void TQvFieldMetaData::Load(IQvField* field) {
  if (field) {
    LoadFromField(field);
  } else {
    field_.Release();
    property_.Release();
    name_.clear();
    label_.clear();
    fieldType_ = kCalculatedType;
    isSystem_ = canFilter_ = isKey_ = canGroup_ = visibleInNewDefect_ = false;
    isMultiValue_ = isSearchable_ = modifiable_ = editable_ = releaseTree_ = isTemplate_ = false;
    editMask_.clear();
    fieldSize_ = 0;
    calculated_ = true;
    isActive_ = true;
  }
  // Starts equal to the field's own activity; SetActiveInType may change it afterwards, and Reset
  // returns to this.
  activeInType_ = isActive_;
  // A test's planning fields carry the untranslated prefix in their label.
  static constexpr std::string_view kPlanPrefix = "Plan: ";
  if (name_.starts_with("TS_") && label_.starts_with(kPlanPrefix)) {
    // Only the prefix is translated: "Plan: Status" keeps "Status" behind whatever "Plan: "
    // becomes.
    label_ = qv::shared::Translate(kPlanPrefix) + label_.substr(kPlanPrefix.size());
  }
}

// Reads the description through several interfaces of the same property object. The name and type
// wait in locals until the end, next to the field and property pointers, so these four change
// together.
void TQvFieldMetaData::LoadFromField(IQvField* field) {
  BstrOut name;
  Check(field->get_Name(&name));
  LONG type = 0;
  Check(field->get_Type(&type));
  CComPtr<IDispatch> described;
  Check(field->get_Property(&described));
  CComPtr<IFieldProperty> property = RequiredFaceOf<IFieldProperty>(described.get());
  IFieldProperty* p = property.get();
  label_ = qv::shared::TitleReplacer().ReplaceTitles(Text(&IFieldProperty::get_UserLabel, p));
  isSystem_ = Flag(&IFieldProperty::get_IsSystem, p);
  canFilter_ = Flag(&IFieldProperty::get_IsCanFilter, p);
  visibleInNewDefect_ = Flag(&IFieldProperty::get_IsVisibleInNewBug, p);
  LONG size = 0;
  Check(p->get_FieldSize(&size));
  // A negative size is stored as 0.
  fieldSize_ = size < 0 ? 0 : size;
  editable_ = Flag(&IFieldProperty::get_IsEdit, p);
  // A field that cannot be edited is not modifiable; its IsModify is not asked.
  modifiable_ = editable_ && Flag(&IFieldProperty::get_IsModify, p);
  isKey_ = Flag(&IFieldProperty::get_IsKey, p);
  editMask_ = Text(&IFieldProperty::get_EditMask, p);
  const CComPtr<IFieldProperty2> grouping = RequiredFaceOf<IFieldProperty2>(p);
  VARIANT_BOOL flag = VARIANT_FALSE;
  Check(grouping->get_IsCanGroup(&flag));
  canGroup_ = IsTrue(flag);
  calculated_ = false;
  Check(grouping->get_IsMultiValue(&flag));
  isMultiValue_ = IsTrue(flag);
  Check(grouping->get_IsSearchable(&flag));
  isSearchable_ = IsTrue(flag);
  isActive_ = Flag(&IFieldProperty::get_IsActive, p);
  const std::string style = Text(&IFieldProperty::get_EditStyle, p);
  // These two edit styles are what marks a field as a release tree.
  releaseTree_ = style == "ReleaseMultiTreeCombo" || style == "ReleaseCycleMultiTreeCombo";
  const CComPtr<IFieldProperty4> templated = RequiredFaceOf<IFieldProperty4>(p);
  Check(templated->get_IsTemplate(&flag));
  isTemplate_ = IsTrue(flag);
  // Kept only once every read succeeded.
  field_ = field;
  property_ = property;
  name_ = name.Text();
  fieldType_ = type;
}

// Restores defaults in two places: the members here from the field's property, then the overrides
// held by the current entity. Needs Load to have run, since it compares with name_ and reads
// property_.
void TQvFieldMetaData::Reset() {
  visible_ = true;
  readOnly_ = false;
  activeInType_ = isActive_;
  if (field_) {
    BstrOut name;
    Check(field_->get_Name(&name));
    // The record of changes survives a reset unless the field now answers to another name.
    if (name.Text() != name_) changes_ = 0;
    isVerify_ = Flag(&IFieldProperty::get_IsVerify, property_.get());
    required_ = Flag(&IFieldProperty::get_IsRequired, property_.get());
    CComPtr<IDispatch> root;
    Check(property_->get_Root(&root));
    root_ = FaceOf<ISysTreeNode>(root.get());
  } else {
    changes_ = 0;
    isVerify_ = false;
    required_ = false;
    root_.Release();
  }
  // A calculated field is none of the entity's: it has no defaults there.
  if (calculated_) return;
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (!entity) return;
  const CComPtr<_IBaseField> overrides = RequiredFaceOf<_IBaseField>(entity.get());
  // Undoes on the entity what PushRequired and PushRoot set there earlier.
  Check(overrides->_RestoreRequired_(BstrArg(name_)));
  Check(overrides->_RestoreRoot_(BstrArg(name_)));
}

// Null without a provider, so callers test a single result for both a missing provider and a
// missing entity.
CComPtr<IDispatch> TQvFieldMetaData::CurrentEntity() const {
  return provider_ ? provider_->CurrentEntity() : CComPtr<IDispatch>();
}

void TQvFieldMetaData::PushRequired() {
  if (calculated_) return;
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (!entity) return;
  const CComPtr<_IBaseField> overrides = RequiredFaceOf<_IBaseField>(entity.get());
  // Sends the result of IsRequired() rather than the required_ member; SetVisible also comes here
  // so that the entity gets the answer again when visibility changes.
  Check(overrides->_SetRequired_(BstrArg(name_), IsRequired() ? VARIANT_TRUE : VARIANT_FALSE));
}

void TQvFieldMetaData::PushRoot() {
  if (calculated_) return;
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (!entity) return;
  const CComPtr<_IBaseField> overrides = RequiredFaceOf<_IBaseField>(entity.get());
  // A null root_ is passed on too, which is how a cleared root reaches the entity.
  Check(overrides->_SetRoot_(BstrArg(name_), root_.get()));
}

void TQvFieldMetaData::SetRequired(bool value) {
  // An unchanged value returns early, so kRequiredChanged is set only by a real change and the
  // entity is not called for nothing.
  if (value == required_) return;
  required_ = value;
  changes_ |= kRequiredChanged;
  PushRequired();
}

void TQvFieldMetaData::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  PushRequired();
}

void TQvFieldMetaData::SetRoot(ISysTreeNode* node) {
  // The subject tree's root is the project's own.
  if (fieldType_ == kSubjectTreeType) return;
  // True when exactly one of the two roots is null. When both exist their node ids decide, so a
  // different object for the same node, say id 7 and id 7, is no change.
  bool changed = !root_ != (node == nullptr);
  if (!changed && node) {
    LONG before = 0;
    LONG after = 0;
    Check(root_->get_NodeID(&before));
    Check(node->get_NodeID(&after));
    changed = before != after;
  }
  if (!changed) return;
  root_ = node;
  PushRoot();
}

void TQvFieldMetaData::SetActiveInType(bool value) {
  activeInType_ = value;
  // The mark in the cache stands for a field outside the type; once the field belongs to it, the
  // mark gives way to an empty text.
  if (value && HoldsText(value_, kNotInType)) value_ = Variant::Text("");
}

// Decides in three steps: one requirement field with its own short rule, then an entity that is
// still new, then an existing one. A field with an OnGetValue handler counts as computed and is
// read-only in all three.
bool TQvFieldMetaData::IsReadOnly() const {
  const bool computed = calculated_ || static_cast<bool>(OnGetValue);
  if (provider_ && provider_->CollectionType() == TQvDataProvider::kRequirements &&
      name_ == "RQ_HAS_RICH_CONTENT") {
    // Answers before the entity is looked at, so neither the modifiable flag nor the provider's
    // read-only state plays a part for this field.
    return infoReadOnly_ || readOnly_ || computed;
  }
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (entity) {
    VARIANT_BOOL isNew = VARIANT_FALSE;
    Check(RequiredFaceOf<IBaseField>(entity.get())->get_Virtual(&isNew));
    if (IsTrue(isNew)) {
      // A new entity asks editable_ where an existing one asks modifiable_, and the read-only hook
      // is not called. A field that is editable but not modifiable can therefore be filled in
      // before the first save only. The entity came from provider_, so the pointer is not null
      // here.
      return !activeInType_ || infoReadOnly_ || readOnly_ || computed || !editable_ || provider_->ReadOnly();
    }
  }
  // The test for a missing provider must stay ahead of the next line, which dereferences it. The
  // hook there may be handed a null entity.
  if (!activeInType_ || infoReadOnly_ || !modifiable_ || readOnly_ || computed || !provider_) return true;
  return provider_->IsEntityReadOnly(entity.get()) || provider_->ReadOnly();
}

// Only requirements have fields that depend on the type, so any other entity answers false before
// IReq2 is asked for.
bool TQvFieldMetaData::NotInEntityType(IDispatch* entity) const {
  if (!FaceOf<IReq>(entity)) return false;
  BstrOut type;
  Check(RequiredFaceOf<IReq2>(entity)->get_TypeId(&type));
  return !IsFieldRelevantToType(provider_ ? provider_->Factory() : nullptr, name_, type.Text());
}

// The order matters: the handler comes before the calculated check, as it is what gives a
// calculated field a value, and the type check comes before the entity read, so a field outside
// the type yields the mark instead of its stored value.
Variant TQvFieldMetaData::ReadValue() {
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (name_.empty() || !entity) return Variant();
  Variant value;
  if (OnGetValue) {
    OnGetValue(provider_, entity.get(), value, *this);
    return value;
  }
  if (calculated_) return value;
  if (NotInEntityType(entity.get())) return Variant::Text(kNotInType);
  Check(RequiredFaceOf<IBaseField>(entity.get())->get_Field(BstrArg(name_), value.Out()));
  return value;
}

Variant TQvFieldMetaData::GetValue() {
  if (!valueLoaded_) {
    value_ = ReadValue();
    // An empty result is not kept as loaded, so a call made before there is an entity does not
    // stop a later one from reading.
    valueLoaded_ = !value_.IsEmpty();
  }
  return value_;
}

std::string TQvFieldMetaData::GetValueText() {
  try {
    const Variant value = GetValue();
    return ValueToText(value.Raw(), false);
  } catch (...) {
    // A failure of any kind shows as an empty text, and the cleared flag makes the next call read
    // again.
    valueLoaded_ = false;
    return std::string();
  }
}

// Writes value_ to the entity, then announces the change. Without an entity the value stays in the
// item alone, but it is still marked as posted and the handlers are told.
void TQvFieldMetaData::Post() {
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (entity) {
    // Cleared before the write: if the entity refuses the value and the put raises, the next
    // GetValue reads the entity again instead of showing the refused value.
    valueLoaded_ = false;
    // The mark of a field the requirement's type leaves out is shown only:
    // written back it would become the field's value on the server, so it
    // is never written, by either setter.
    const bool mark = HoldsText(value_, kNotInType) && NotInEntityType(entity.get());
    if (!mark) {
      if (internalPut_) {
        // Not trusted: the entity applies its own rule for a workflow
        // script's put instead of skipping the user's rights.
        Check(RequiredFaceOf<_IBaseField>(entity.get())->_put_Field(BstrArg(name_), value_.Raw(), VARIANT_FALSE));
      } else {
        Check(RequiredFaceOf<IBaseField>(entity.get())->put_Field(BstrArg(name_), value_.Raw()));
      }
    }
  }
  posted_ = true;
  // Set before the handlers run, so one that calls GetValue receives the value just posted.
  valueLoaded_ = true;
  if (OnChange) OnChange(*this);
  if (provider_) provider_->FieldChanged(index_);
}

// After BG_TARGET_REL is set, BG_TARGET_RCYC loses its cached value and observers are told of its
// index, because the entity may have changed the partner along with it. A partner that the list
// does not hold is skipped.
void TQvFieldMetaData::ReloadPartner() {
  if (!provider_) return;
  const std::string_view partnerName = PartnerOf(name_);
  if (partnerName.empty()) return;
  TQvFieldMetaData* partner = provider_->MetaData().Find(partnerName);
  if (!partner) return;
  partner->valueLoaded_ = false;
  provider_->FieldChanged(partner->index_);
}

// False means that the validate hook refused the value and nothing was touched; a failing lock or
// write raises instead. A field with a negative index has no position to validate by and skips the
// hook.
bool TQvFieldMetaData::SetValue(const Variant& value) {
  if (provider_ && index_ >= 0 && !provider_->ValidateField(index_, value)) return false;
  if (provider_) provider_->BeginEdit();
  // Must follow BeginEdit: a lock that refreshes the entity tells observers, and one reading this
  // field would load the old value over the new.
  value_ = value;
  Post();
  ReloadPartner();
  return true;
}

// Sorts required fields first, then by label without regard to case: a required "Status" comes
// before an optional "Author".
int TQvFieldMetaData::Compare(const TQvFieldMetaData& other) const {
  const bool required = IsRequired();
  if (required != other.IsRequired()) return required ? -1 : 1;
  const std::strong_ordering order = qv::text::CompareNoCase(label_, other.label_);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace qv::flatapi

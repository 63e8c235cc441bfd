/*
 * Answers an entity's questions about its fields by handing them to the project's field metadata,
 * with the caller's connection where the answer needs it. Reference conversions and the check of a
 * put value work in place on the caller's VARIANT. Results pass through unchanged except where a
 * stored text cannot be converted.
 */
#include "client/framework/entity_object/project_field_rules.h"

#include "client/framework/field_validation/data_hiding.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/field_values/reference_fields.h"

HRESULT CProjectFieldRules::FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) {
  // Asked first so that an unknown field (S_FALSE) can be told from a known one whose property is
  // empty (S_OK).
  if (!fields_->IsFieldKnown(field)) {
    value = CBstr();
    return S_FALSE;
  }
  value = fields_->GetFieldProperty(field, property);
  return S_OK;
}

HRESULT CProjectFieldRules::TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) {
  VariantInit(value);
  const HRESULT hr = ConvertTextToValue(*fields_, field, text, link_, value);
  if (hr == S_FALSE) {
    // Whatever the conversion left is freed before the text takes its place.
    VariantClear(value);
    text.CopyToVariant(value);
    return S_OK;
  }
  return hr;
}

HRESULT CProjectFieldRules::IdToReference(const CBstr& field, VARIANT* value) {
  return ReadReferenceFieldValue(*fields_, field, value, link_);
}

HRESULT CProjectFieldRules::ReferenceToId(const CBstr& field, VARIANT* value) {
  return WriteReferenceFieldValue(*fields_, field, value, link_);
}

HRESULT CProjectFieldRules::PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root,
                                         bool blankAllowed) {
  return PrepareFieldValue(*fields_, field, value, text, required, root, link_, blankAllowed);
}

bool CProjectFieldRules::IsManagedField(const CBstr& field) {
  return fields_->IsReadOnlyField(field, false) == VARIANT_TRUE;
}

bool CProjectFieldRules::IsHiddenField(const CBstr& field, bool tableSupportsHiding) {
  // The leading :: is needed: inside the class the plain name finds this member, which hides the
  // free function.
  return ::IsHiddenField(*fields_, link_, field, tableSupportsHiding);
}

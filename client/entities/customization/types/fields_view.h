#pragma once
// The customization's fields as the types see them: the "Fields" section's
// object asked by name (Field, Fields, FieldExists) and the field objects
// it hands out (TableName, ColumnName, IsSystem, IsActive, IsCrossSubtype),
// and the digest of the "Fields" section the typed fields were bound at.
// Called under the customization's object lock.
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"

namespace qv::customization::types {

class FieldsView {
 public:
  explicit FieldsView(std::shared_ptr<CCustomization> owner) : owner_(std::move(owner)) {}

  // The field of a table's column; S_FALSE and null when there is none.
  HRESULT Field(const CBstr& table, const CBstr& column, CComPtr<IDispatch>& field);
  // The fields of a table, in the section's order.
  HRESULT TableFields(const CBstr& table, std::vector<CComPtr<IDispatch>>& fields);
  HRESULT Exists(const CBstr& table, const CBstr& column, bool& exists);
  // The digest the "Fields" section has now; empty without a customization.
  CBstr Digest() const;

 private:
  HRESULT Object(CComPtr<IDispatch>& fields);

  std::shared_ptr<CCustomization> owner_;
};

// A text or flag property of a field object.
HRESULT FieldText(IDispatch* field, std::u16string_view name, CBstr& text);
HRESULT FieldFlag(IDispatch* field, std::u16string_view name, bool& flag);

}  // namespace qv::customization::types

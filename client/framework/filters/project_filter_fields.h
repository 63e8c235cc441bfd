#pragma once
// A filter's questions answered by its project: the field metadata, the
// entity types the object model knows, the customization's user groups
// and the field-value conversion of the entity framework, which the
// binding hands in.
#include <functional>
#include <memory>

#include "client/core/project/customization_service.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/filters/filter_fields.h"

class ProjectFilterFields final : public IFilterFields {
 public:
  // The lenient conversion of a typed value for a column (no list check,
  // not strict, the field's own root).
  using ValueConversion = std::function<HRESULT(CSystemFields& metadata, const CBstr& column, VARIANT& value,
                                                CBstr& text)>;

  // Throws std::invalid_argument without metadata or conversion; a
  // project without customization answers no user group.
  ProjectFilterFields(std::shared_ptr<CSystemFields> metadata, std::shared_ptr<ICustomizationService> customization,
                      ValueConversion conversion);

  CBstr Property(const CBstr& column, const CBstr& property) override;
  HRESULT DataType(const CBstr& column, LONG* type) override;
  bool IsEntityTable(const CBstr& table) override;
  HRESULT ConvertValueToText(const CBstr& column, VARIANT& value, CBstr& text) override;
  // A group the customization does not know is an invalid filter value.
  HRESULT UserGroupName(const CBstr& name, CBstr& groupName) override;

 private:
  std::shared_ptr<CSystemFields> metadata_;
  std::shared_ptr<ICustomizationService> customization_;
  ValueConversion conversion_;
};

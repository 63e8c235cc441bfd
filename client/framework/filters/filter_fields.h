#pragma once
// What a filter asks of its project about the columns it filters: their
// metadata, their data types, whether a table is an entity table, the
// lenient conversion of a typed value into field text and the user groups
// of the customization. The project's field metadata answers these in the
// module; tests answer them from small tables.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

class IFilterFields {
 public:
  virtual ~IFilterFields() = default;
  // A metadata text of a column ("SF_USER_LABEL", "SF_TABLE_NAME", ...);
  // empty for an unknown column or property.
  virtual CBstr Property(const CBstr& column, const CBstr& property) = 0;
  // The column's data type code (tagQvAPI_DATATYPES); an error for a
  // column whose type cannot be told.
  virtual HRESULT DataType(const CBstr& column, LONG* type) = 0;
  // Whether the table is one of the entity tables the object model knows.
  virtual bool IsEntityTable(const CBstr& table) = 0;
  // The value a user typed for the column as the field text the server
  // compares with, checked leniently: list and tree look-ups that fail are
  // not reported and an unknown user name is no error. `value` comes in as
  // the typed text and `text` holds the same text; both may be replaced.
  // An error is raised with its error information.
  virtual HRESULT ConvertValueToText(const CBstr& column, VARIANT& value, CBstr& text) = 0;
  // The user group of the customization called `name` (without regard to
  // case): S_OK with the group's own spelling of its name, or an error
  // raised with its error information.
  virtual HRESULT UserGroupName(const CBstr& name, CBstr& groupName) = 0;
};

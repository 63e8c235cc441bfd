#pragma once
// What the field metadata needs of the project's customization: its
// fields turned into texts, one per SYSTEM_FIELD column. A customization
// that can give them implements this beside ICustomizationService.
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class ICustomizationFieldRows {
 public:
  virtual ~ICustomizationFieldRows() = default;
  // Appends one row per customization field, the tables in the
  // customization's order and each table's fields in order. A row holds
  // the 43 column texts in the order of system_field_columns.h, and the
  // referenced id column as a 44th text when the server sent one. Flags
  // are "Y" or "N", numbers decimal; a field that is neither system nor
  // active has no root id, user label or user column type.
  virtual HRESULT ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows) = 0;
};

#pragma once
// The field metadata answers an entity needs, from its project's field
// metadata over the caller's connection: properties, the value of a stored
// text, reference fields both ways, the check of a put value, the fields
// clients may not set and the fields hidden from the user. The entity's
// services hand these questions on to it.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/fields/system_fields.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class CProjectFieldRules {
 public:
  CProjectFieldRules(std::shared_ptr<CSystemFields> fields, CRemApiLinkXPtr link)
      : fields_(std::move(fields)), link_(std::move(link)) {}

  // S_FALSE and empty text for a field the metadata does not know.
  HRESULT FieldProperty(const CBstr& field, const CBstr& property, CBstr& value);
  // A by-code field whose text names no node reads as the text itself.
  HRESULT TextToValue(const CBstr& field, const CBstr& text, VARIANT* value);
  HRESULT IdToReference(const CBstr& field, VARIANT* value);
  HRESULT ReferenceToId(const CBstr& field, VARIANT* value);
  HRESULT PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root, bool blankAllowed);
  // Key, attachment, version-stamp and version-control columns and those
  // the server alone maintains.
  bool IsManagedField(const CBstr& field);
  bool IsHiddenField(const CBstr& field, bool tableSupportsHiding);

 private:
  std::shared_ptr<CSystemFields> fields_;
  CRemApiLinkXPtr link_;
};

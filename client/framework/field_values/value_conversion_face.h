#pragma once
// The face through which the release and release-cycle factories turn the
// text of one of their tree fields into the value a client reads.
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

struct IFieldValueConversion : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("3F1D6C52-8B7E-4E0A-9C44-1B2A7D5E6F90");
  // dataType: the field's tagQvAPI_DATATYPES code; text: the stored field
  // text. value receives the value (the caller clears it).
  virtual HRESULT ConvertFieldValue(LONG dataType, BSTR text, VARIANT* value) = 0;

 protected:
  ~IFieldValueConversion() = default;
};

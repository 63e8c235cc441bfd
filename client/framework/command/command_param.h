#pragma once
// A parameter of a command, and the parameters text sent with a
// statement: one record per parameter (name, type code, value as text).
// The values travel as record entries, never inside the statement, so a
// value cannot change what the statement says.
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/framework/command/owned_variant.h"
#include "platform/automation/types.h"

enum ParamTypeCode : LONG {
  kParamSigned = 0,
  kParamUnsigned = 1,
  kParamFloat = 2,
  kParamText = 3,
  kParamLongText = 4,
  kParamDate = 6,
};

struct CCommandParam {
  CBstr Name;
  LONG Index = 0;
  // Fixed when the parameter is added; a later value does not change it.
  LONG Type = kParamText;
  OwnedVariant Value;
};

// The value as text: a text unchanged, any other value by the standard
// conversion; empty when it has no text form.
CBstr ValueText(const VARIANT& value);
// The type code of an initial value.
LONG ParamTypeOf(const VARIANT& value);
CBstr ParamsText(const std::vector<CCommandParam>& params);

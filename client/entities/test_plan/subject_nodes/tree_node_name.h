#pragma once
// The name check that tree items of several areas share: trimmed of blanks
// at both ends (the caller keeps the trimmed name), never empty (1305,
// message 397) and without \ ^ * (1305, message 237 naming them); where
// backslashes are allowed only ^ and * are refused.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class CTreeNodeName {
 public:
  static HRESULT Validate(CBstr& name);
  static HRESULT ValidateAllowingBackslash(CBstr& name, bool allowBackslash);
};

#pragma once
// The name check every tree's items share (test and library folders, the
// customization lists' nodes), kept once so that they all trim and refuse
// alike: trimmed of white space at both ends (the caller keeps the trimmed
// name), never empty (1305, message 397) and without \ ^ * (1305, message
// 237 naming them); where backslashes are allowed only ^ and * are refused.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class CTreeNodeName {
 public:
  static HRESULT Validate(CBstr& name);
  static HRESULT ValidateAllowingBackslash(CBstr& name, bool allowBackslash);
};

namespace qv::core {

// White space (as the wide-character classification knows it) cut from
// both ends: the trimming of the check above, for names checked elsewhere.
CBstr TrimmedName(const CBstr& name);

}  // namespace qv::core

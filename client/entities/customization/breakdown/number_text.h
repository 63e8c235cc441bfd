#pragma once
// Numbers of the section texts: decimal text read the same way whatever
// the process's locale. Leading blanks and a plus sign are skipped; a text
// that is no number reads 0.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

namespace qv::customization {

LONG DecimalOf(const CBstr& text);
// The fraction is kept: "7.5" is 7.5.
double RealOf(const CBstr& text);

}  // namespace qv::customization

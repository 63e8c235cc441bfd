#pragma once
// The requirement types of the project as its customization keeps them
// (the types of entity type 0), asked by name or number: whether tests
// cover a type directly and what risk analysis it takes. Asked late-bound,
// so that any customization object that names these members answers.
//
// Called with no entity's lock held: the customization takes its own.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace qv::requirements {

inline constexpr LONG kReqTypeEntity = 0;
// Risk-analysis types of a requirement type.
inline constexpr LONG kRiskAnalysisNone = 0;
inline constexpr LONG kRiskAnalysisAssess = 1;
inline constexpr LONG kRiskAnalysisAnalysis = 2;

// The customization's type of the number; a failure when it has none.
HRESULT RequirementType(const CRemApiLinkXPtr& link, LONG typeId, CComPtr<IDispatch>& type);
// The number of a type given as a number, a text of a number or a name
// (letter case ignored); a failure when no type has the name.
HRESULT RequirementTypeId(const CRemApiLinkXPtr& link, const VARIANT& value, LONG& typeId);
HRESULT TypeName(const CRemApiLinkXPtr& link, LONG typeId, CBstr& name);
HRESULT TypeHasDirectCoverage(const CRemApiLinkXPtr& link, LONG typeId, bool& covered);
HRESULT TypeRiskAnalysisType(const CRemApiLinkXPtr& link, LONG typeId, LONG& analysis);

}  // namespace qv::requirements

#pragma once
// The requirement's traceability part (req_parts.h): installed by the
// module when it loads; test programs install it themselves.
namespace qv::requirements {

void InstallReqTraceabilityPart();

}  // namespace qv::requirements

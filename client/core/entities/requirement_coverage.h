#pragma once
// The tests that represent a requirement's coverage, as the server answers
// them.
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

class CRemApiLinkXPtr;

// A list of tests made by the test factory from the server's answer to
// "GetRepresentativeRequirementCoverage" for the requirement, with the
// fields asked for. E_POINTER when the factory makes no object; a server
// failure is the product error it carries.
HRESULT GetRepresentativeRequirementCoverage(LONG requirementId, VARIANT_BOOL recursive, VARIANT_BOOL others,
                                             VARIANT_BOOL directLinkage, const VARIANT& fields,
                                             const CRemApiLinkXPtr& link, IList** tests);

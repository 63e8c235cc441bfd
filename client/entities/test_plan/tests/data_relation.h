#pragma once
// The relation of a test or a test configuration with its data resource:
// the first asset relation of the entity's relation factory whose
// ASR_THE_DATA is "Y". Both entities look it up and make it the same way.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

// S_FALSE and no relation when the factory has none; a failure of the
// factory's filter or list is returned.
HRESULT FindDataRelation(IDispatch* relationFactory, IDispatch** relation);
// The factory's data relation, a new one (AddItem of null) when it has
// none, pointed at the resource (ASR_RELATED_ID, ASR_RELATED_TYPE
// "RESOURCES", ASR_THE_DATA "Y", ASR_ORDER -1 and ASR_DATA_MAPPING when a
// mapping is given) and posted. The first failure is returned.
HRESULT CreateDataRelationIn(IDispatch* relationFactory, LONG resourceId, const VARIANT& mapping,
                             IDispatch** relation);

#pragma once
// What a parameter and its factory ask of the flow side: whether a
// component stands for a business-process flow, and whether the user may
// change tests (who may, may change a flow's parameters as well).
#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

// The component's CO_FLCA_FLOW_TEST_ID holds a value.
HRESULT StandsForFlow(IDispatch* component, bool* flow);
// The link's user holds the modify grant of TEST.
bool MayChangeTests(const CRemApiLinkXPtr& link);

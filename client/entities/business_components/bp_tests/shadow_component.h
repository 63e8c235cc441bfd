#pragma once
// A flow test and the component standing for it in other flows (its
// shadow component, in component folder -2, whose CO_FLCA_FLOW_TEST_ID
// is the test's id): finding it (once per test entity, then kept), the
// locks the two share, and the flow's output parameters, which are the
// shadow component's parameters.
//
// Locks: the entity's slots ("test part values", a leaf); no lock of the
// test is held while the shadow component is asked anything.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/idl/components.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"

namespace bp_tests {

inline constexpr LONG kInvalidKeyValue = 6001;

// The test's shadow component: the one kept, else looked up and kept. A
// test that is no flow gives S_OK and null (asked again next time); a
// flow test without one gives the lookup list's error for its first item
// (missing, when given, tells that case apart).
HRESULT ShadowComponent(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, CComPtr<IComponent>& shadow,
                        bool* missing = nullptr);
// A lock (lock true) or unlock of a flow test sent to its shadow
// component, marked as forwarded so that it does not come back; S_OK and
// nothing sent for a test that is no flow or a flow without one.
HRESULT ForwardLockToShadow(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool lock);
// After a post of a stored flow test: its shadow component forgets the
// lock the post let go (its answer is not examined). A failure to find it
// is returned; a flow without one has nothing to forget.
HRESULT ClearShadowLockAfterPost(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link);

// The factory of the shadow component's parameters; S_OK and null without
// a shadow component.
HRESULT OutputParamFactory(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch** factory);
// Its parameters; S_OK and null without a shadow component.
HRESULT FlowOutputParameters(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IList** list);
// A new output parameter of the name, posted, whose source is the value
// the flow parameter takes in the iteration (1 the first) of its row; 6001
// "Invalid key value." for an iteration the row does not have or one
// without a value of that parameter.
HRESULT AddFlowOutputParam(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* source,
                           LONG iteration, const CBstr& name, IDispatch** made);
// The factory's removal of the parameter; S_OK and nothing done without a
// shadow component.
HRESULT DeleteFlowOutputParam(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* param);

}  // namespace bp_tests

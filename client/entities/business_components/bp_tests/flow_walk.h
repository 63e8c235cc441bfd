#pragma once
// What a business-process test does with its flow: the test's row factory,
// the flow order (groups expanded, to any depth), adding and removing
// components and groups, flows placed in flows, the locks of every
// component the flow uses and the server's checks and descriptions of the
// flow. Each operation opens its row factory afresh; nothing is kept.
//
// Locks: none of its own. The component locks are taken in one fixed
// order (by component id) with no entity lock held, so two callers
// locking crossing flows cannot wait on each other.
#include "client/core/link/server_link.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/idl/business_process.h"
#include "client/idl/factory_base.h"
#include "client/idl/list.h"

namespace bp_tests {

inline constexpr LONG kObsoleteComponent = 6002;
inline constexpr const char16_t* kGroupSubtype = u"ks.nb.bp-component.group";

// The test's own row factory (owner type 10), its items' AutoPost given.
HRESULT OpenTestRows(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool itemsAutoPost,
                     IBaseFactory** rows);
// The components of the rows in BC_ORDER, each group's rows at its place.
HRESULT FlowComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IList** list);
// Appends the component (6002 for an obsolete one); the new row.
HRESULT AddComponent(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* component,
                     IDispatch** row);
HRESULT DeleteComponent(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* row);
HRESULT ComponentById(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, LONG id, IDispatch** row);
// A new group row, posted, and its group.
HRESULT AddGroup(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IBPGroup** group);
// The group of an id; the server is not asked whether it exists.
HRESULT GroupById(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, LONG id, IBPGroup** group);
// Moves the group's rows back to the test, then removes the group's row.
HRESULT DeleteGroup(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* group);

// TS_TYPE is "FLOW", in any case.
HRESULT IsFlowTest(CQvBaseBusinessProcess& test, bool& flow);
// A flow test, or a test placing a component that stands for a flow.
HRESULT IsWithFlows(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool& withFlows);
// Locks every component of the flow and of the flows it places; on a
// failure the locks taken by this call are let go and the failure returned.
HRESULT LockComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link);
// Unlocks them all; the first failure ends the walk.
HRESULT UnlockAllComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link);

// ---- the server's operations on the flow ----------------------------------
HRESULT AlertOnChangeDetected(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link);
HRESULT DeleteChangeDetectionAlert(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link);
HRESULT LastTimestamp(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, const CBstr& field, CBstr& stamp);
HRESULT AllSupportAutomation(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool& all);
HRESULT Validate(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, CBstr& findings);
// instance: above 0 for a test instance's description.
HRESULT XmlDescription(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool showDesignSteps,
                       LONG instance, CBstr& xml);

}  // namespace bp_tests

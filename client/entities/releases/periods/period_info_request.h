#pragma once
// How a release and a cycle answer for the figures of their period: the
// same request shape and the same figures, only the names differ, so the
// two ask it here by one rule.
#include "client/core/link/server_link.h"
#include "client/framework/entity_object/qv_base_field.h"

// The names one kind of period is asked and read by.
struct PeriodInfoNames {
  const char16_t* call;         // the server's operation, e.g. "GetReleaseMetaData"
  const char16_t* idColumn;     // the period's id in the request, e.g. "REL_ID"
  const char16_t* startColumn;  // the period's own start date column
  const char16_t* endColumn;    // the period's own end date column
};

// A new management-info object of the period: the server's counts of its
// test instances ("TOTAL_INST", "TOTAL_UNEXECUTED") and the figures of its
// start and end as the entity holds them after the answer. A server
// failure is the entity's error (of its type); nothing is made then.
HRESULT AskPeriodManagementInfo(CQvBaseField& period, const CRemApiLinkXPtr& link, const PeriodInfoNames& names,
                                IDispatch** info);

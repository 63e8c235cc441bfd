#pragma once
// The question which of some analysis items (or folders) dashboard pages
// show: "CheckAnalysisItemIncludedInDashboardPage" with the table, the ids
// and the segment the pages are in (the "ANALYSIS" segment named "Public"
// or "Private"). The factory asking reads the answer as a list answer of
// its table.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/idl/list.h"

namespace analysis {

// The request for the ids of the list (each taken as a 32-bit number);
// S_FALSE and no request when the list is empty, so that nothing is sent.
HRESULT PagesInclusionRequest(const CRemApiLinkXPtr& link, IList* ids, bool publicPagesOnly, const char16_t* table,
                              const char16_t* segmentColumn, CFrec& request);

}  // namespace analysis

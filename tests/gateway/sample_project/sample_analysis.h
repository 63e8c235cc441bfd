#pragma once
// The analysis area of the sample project, kept as data: the "ANALYSIS"
// segments "Public" (1) and "Private" (2) with their root folders (1 and
// 2), and the sample account's own private folder "alice" (3) below the
// private root, empty at first; the dashboard trees of the two segments
// with the account's own private dashboard folder "alice" (3), empty at
// first; served through the simple-key requests, with their fields for
// the project's Fields section; and the report tables (tasks, their log,
// user templates, template links; none at first), served by the report
// server.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

void AddSampleAnalysisTables(ProjectStore& store);
// The AS_, AIF_, AI_, PEK_, DF_, DP_, DPI_, AIFL_, TASK_, TASKL_, RUT_ and
// RRPT_ fields of the Fields section.
std::vector<customization::SectionRow> SampleAnalysisFieldRows();

}  // namespace qv::gateway

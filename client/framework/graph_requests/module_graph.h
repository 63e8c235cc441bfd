#pragma once
// The multi-project graphs most factories share: a summary (x-axis,
// group-by and sum-of fields) or a dated graph (group-by field, start
// date, sum-of field) of one module, the fields shown by code charted by
// their full paths when asked, the selected projects, then the filter.
// Factories whose module reads its properties in another order set them
// through GraphDefinitionRequest themselves and take only FilterObject.
#include "client/core/link/server_link.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

class CProjectData;

namespace qv::graphs {

enum GraphKind : LONG { kSummaryGraph = 0, kAgeGraph = 1, kProgressGraph = 2, kTrendGraph = 3 };

// The object a filter argument holds (directly, by reference, or in a
// VARIANT it refers to). An empty or missing argument is no filter
// (S_FALSE), unless `required`; anything else that is no object is
// E_INVALIDARG.
HRESULT FilterObject(const VARIANT& given, IDispatch** filter, bool required = false);

struct ModuleGraph {
  LONG module;
  LONG kind;
  BSTR xAxis;
  BSTR groupBy;
  BSTR sumOf;
  const VARIANT* fromDate;  // null: no date
  const VARIANT* filter;    // null: no filter
  bool showFullPath;
  BSTR projects;
};

// `project` is read only for full paths (E_UNEXPECTED when it is needed
// and null). The filter is checked before anything is built.
HRESULT BuildModuleGraph(const CRemApiLinkXPtr& link, CProjectData* project, const ModuleGraph& graph,
                         IDispatch** made);

}  // namespace qv::graphs

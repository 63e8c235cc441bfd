#pragma once
// The graphs of test sets, which the test set and the test-set factory
// build alike: a definition of the test-execution module made by the
// connection's graph builder ("CGraphBuilder"), given its properties, the
// full-path options of fields shown by code, the projects (for a graph
// across projects) and the filter, then built.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

enum class TestSetGraphKind : LONG { kSummary = 0, kProgress = 2, kTrend = 3 };

struct TestSetGraphRequest {
  TestSetGraphKind kind = TestSetGraphKind::kSummary;
  CBstr xAxis;  // the summary's only
  CBstr groupBy;
  CBstr sumOf;
  VARIANT testSetId{};
  // Borrowed; the start date is read by progress and trend graphs only.
  const VARIANT* filter = nullptr;
  const VARIANT* startDate = nullptr;
  bool showFullPath = false;
  // Borrowed; null for a graph of the link's project alone.
  const VARIANT* projects = nullptr;
};

// E_POINTER without graph; E_INVALIDARG when the filter holds no object;
// else the first failing step's result, REGDB_E_CLASSNOTREG while no graph
// builder is installed.
HRESULT BuildTestSetGraph(const CRemApiLinkXPtr& link, const TestSetGraphRequest& request, IDispatch** graph);

#pragma once
// The graph builder of the reports subsystem, as the factories that build
// graphs of their entities use it: a graph definition of a module and
// graph type, its properties, filter and the fields shown by code, then
// the graph. The reports subsystem installs its maker when it loads; until
// then no graph can be built (REGDB_E_CLASSNOTREG).
#include <functional>
#include <memory>

#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

class ITestGraphBuilder {
 public:
  virtual ~ITestGraphBuilder() = default;
  virtual HRESULT CreateGraphDefinition(LONG module, LONG graphType, IDispatch** definition) = 0;
  virtual HRESULT SetProperty(IDispatch* definition, LONG property, const VARIANT& value) = 0;
  // Marks the group-by and x-axis fields that are shown by code, as the
  // project's field metadata says.
  virtual HRESULT MarkGroupByCodeFields(IDispatch* definition) = 0;
  virtual HRESULT SetFilter(IDispatch* definition, IDispatch* filter) = 0;
  virtual HRESULT BuildGraph(IDispatch* definition, IDispatch** graph) = 0;
};

// A new graph builder bound to the link; null (or a null maker) when none
// can be made.
using GraphBuilderMaker = std::function<HRESULT(const CRemApiLinkXPtr&, std::shared_ptr<ITestGraphBuilder>&)>;
void SetGraphBuilderMaker(GraphBuilderMaker maker);
HRESULT MakeGraphBuilder(const CRemApiLinkXPtr& link, std::shared_ptr<ITestGraphBuilder>& builder);

// The graph definition's properties and kinds the test factory sets.
namespace graphs {
inline constexpr LONG kModuleTestPlanning = 1;
inline constexpr LONG kSummary = 0;
inline constexpr LONG kProgress = 2;
inline constexpr LONG kTrend = 3;
inline constexpr LONG kXAxis = 0;
inline constexpr LONG kGroupBy = 1;
inline constexpr LONG kSumOf = 2;
inline constexpr LONG kStartDate = 3;
inline constexpr LONG kProjects = 12;
}  // namespace graphs

#pragma once
// Graph options the client core sets: the full path of fields whose values
// are tree nodes shown by code.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class ISystemFields;

enum tagGRAPH_PROPERTIES : LONG {
  GRAPH_XAXIS_SHOW_FULL_PATH = 8,
  GRAPH_GROUP_BY_SHOW_FULL_PATH = 9,
};

// What the client core asks of a graph.
class IGraphPropertySetter {
 public:
  virtual ~IGraphPropertySetter() = default;
  virtual HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) = 0;
};

// With the switch on (VARIANT_TRUE), asks the graph to show the full path
// of the x-axis field and of the group-by field when they are by code
// ("CY_CYCLE", or metadata "SF_IS_BY_CODE" = "Y"). A failure of the first
// setting is returned at once; else the last setting's result, or S_OK.
HRESULT MarkGroupByCodeFields(ISystemFields* fields, const CBstr& xAxisField, const CBstr& groupByField,
                              VARIANT_BOOL on, IGraphPropertySetter& graph);

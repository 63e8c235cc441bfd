/*
 * Switches on a graph's full-path options for the axis and grouping fields that hold tree nodes,
 * judged by one fixed field name or the field metadata.
 */
#include "client/core/project/graph_options.h"

#include "client/core/project/project_services.h"

namespace {

bool IsByCode(ISystemFields* fields, const CBstr& field) {
  if (field.IsEmpty()) return false;
  if (field.EqualsNoCase(CBstr(u"CY_CYCLE"))) return true;
  // Without metadata only CY_CYCLE counts as by code.
  return fields && fields->FieldProperty(field, CBstr(u"SF_IS_BY_CODE")).EqualsNoCase(CBstr(u"Y"));
}

}  // namespace

HRESULT MarkGroupByCodeFields(ISystemFields* fields, const CBstr& xAxisField, const CBstr& groupByField,
                              VARIANT_BOOL on, IGraphPropertySetter& graph) {
  // VARIANT_TRUE is -1, so a plain 1 counts as off.
  if (on != VARIANT_TRUE) return S_OK;
  HRESULT hr = S_OK;
  if (IsByCode(fields, xAxisField)) {
    hr = graph.SetGraphProperty(GRAPH_XAXIS_SHOW_FULL_PATH, VARIANT_TRUE);
    if (FAILED(hr)) return hr;
  }
  if (IsByCode(fields, groupByField)) hr = graph.SetGraphProperty(GRAPH_GROUP_BY_SHOW_FULL_PATH, VARIANT_TRUE);
  return hr;
}

// The step parameters of business-process runs: read and listed by
// GetBPStepParamValue, made and changed by PostBPStepParam. The server has
// no removal of its own for them.
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::gateway {
namespace {
constexpr char16_t kStepParams[] = u"BP_STEP_PARAM";
}  // namespace

TableSchema BPStepParamSchema() {
  return {kStepParams,
          u"BPSP_ID",
          {{u"BPSP_RUN_ID", ColumnType::kNumber},
           {u"BPSP_STEP_ID", ColumnType::kNumber},
           {u"BPSP_NAME", ColumnType::kText},
           {u"BPSP_VALUE", ColumnType::kText},
           {u"BPSP_IS_OUT", ColumnType::kText},
           {u"BPSP_REF_ID", ColumnType::kNumber}},
          u"BPSP_STEP_ID",
          u""};
}

void EntityRequests::ServeBPStepParams(Gateway& gateway) {
  gateway.Handle(u"GetBPStepParamValue", [this](const GatewayRequest& r) { return Fetch(kStepParams, r); });
  gateway.Handle(u"PostBPStepParam", [this](const GatewayRequest& r) {
    return Post(PostFunction{u"PostBPStepParam", kStepParams, u"", {}}, r);
  });
}

}  // namespace qv::gateway

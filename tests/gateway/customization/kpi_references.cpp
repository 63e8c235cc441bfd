/*
 * Answers whether a KPI type is in use by looking its id up in a set that tests fill.
 */
#include "tests/gateway/customization/kpi_references.h"

#include "client/core/records/frec.h"

namespace qv::gateway {

void KpiReferences::MarkReferenced(long kpiTypeId) {
  const std::lock_guard guard(lock_);
  referenced_.insert(kpiTypeId);
}

void KpiReferences::Serve(Gateway& gateway) {
  gateway.Handle(u"IsKPITypeReferencedByAKpi", [this](const GatewayRequest& request) -> Reply {
    return gateway::Answer().Text(Answer(request.call ? request.call->TextInput(0) : std::u16string()));
  });
}

// After MarkReferenced(7), a request with KPIT_ID 7 gets Y and one with 8 gets N. Ids never marked
// count as unreferenced.
std::u16string KpiReferences::Answer(const std::u16string& request) {
  const std::lock_guard guard(lock_);
  requests_.push_back(request);
  CFrec asked{CBstr(request)};
  asked.ReadRecord();
  CFrec answer;
  answer.Add(u"KPI_TYPE_REFERENCED", referenced_.count(asked.GetLong(u"KPIT_ID")) ? u"Y" : u"N");
  return answer.WriteText().Str();
}

std::vector<std::u16string> KpiReferences::Requests() const {
  const std::lock_guard guard(lock_);
  return requests_;
}

}  // namespace qv::gateway

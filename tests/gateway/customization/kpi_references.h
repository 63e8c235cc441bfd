#pragma once
// The server's answer to whether a KPI refers to a KPI type
// (IsKPITypeReferencedByAKpi {"KPIT_ID"} -> {"KPI_TYPE_REFERENCED": Y/N}),
// over the ids a test marks referenced.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

class KpiReferences {
 public:
  void MarkReferenced(long kpiTypeId);
  void Serve(Gateway& gateway);
  std::u16string Answer(const std::u16string& request);
  std::vector<std::u16string> Requests() const;

 private:
  mutable std::mutex lock_;
  std::set<long> referenced_;
  std::vector<std::u16string> requests_;
};

}  // namespace qv::gateway

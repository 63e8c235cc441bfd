#pragma once
// CRBTAnalysisResultData: what the server's analysis of the requirements
// below an analysis parent found, kept in RQ_RBT_ANALYSIS_RESULT_DATA:
// effort totals, counts, and the counts of requirements not customized
// by risk and functional-complexity level. -66666 is "not set".
#include <array>

#include "client/entities/requirements/rbt_fields/frec_field.h"

namespace qv::requirements {

inline constexpr LONG kResultNotSet = -66666;

class CRBTAnalysisResultData final : public CFrecField {
 public:
  enum Value {
    kCustomizedHours,
    kAnalyzedHours,
    kAggregatedRndHours,
    kIgnoredCount,
    kCustomizedCount,
    kUnanalyzableCount,
    kValueCount
  };
  static constexpr int kAllValues = kValueCount + 9;

  explicit CRBTAnalysisResultData(IFrecFieldOwner& owner);

  LONG Get(Value value) const { return values_[value]; }
  void Set(Value value, LONG number) { values_[value] = number; }
  // The count of requirements not customized at a risk and FC level
  // (1..3 each); -66666 and 5100 "The specified level does not exist."
  // outside.
  HRESULT NonCustomizedCount(LONG risk, LONG fc, LONG& count) const;
  // Whether every value is set.
  bool AllSet() const;

 protected:
  HRESULT LoadDefaults() override;
  HRESULT Parse(const CBstr& text) override;
  HRESULT ToText(CBstr& text) override;
  void Clear() override;

 private:
  std::array<LONG, kAllValues> values_{};
};

}  // namespace qv::requirements

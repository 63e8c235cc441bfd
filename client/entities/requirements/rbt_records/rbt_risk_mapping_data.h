#pragma once
// CRBTRiskMappingData: the risk calculation matrix of risk-based testing,
// the risk level (1 high .. 3 low) of each business-criticality level
// (1 = A .. 3 = C, the row) and failure-probability level (1 high .. 3 low,
// the column). It travels as a record text in the project's set-up.
//
// A plain value; the holder guards it.
#include <array>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class CRBTRiskMappingData {
 public:
  static constexpr int kCount = 9;

  CRBTRiskMappingData() { Clear(); }

  void Clear();

  // Over the current values. A missing nested record: 5000 naming its key;
  // a cell that is no risk name: 5100 (message 469), the cells before it
  // set.
  HRESULT ReadRiskMapping(const CBstr& text);
  // 5100 (message 469) when a cell holds no risk level 1..3.
  HRESULT WriteRiskMapping(CBstr& text) const;

  // BI 1..3, FP 1..3, else 5100 (message 467); any value is stored.
  HRESULT GetCell(LONG bi, LONG fp, LONG& risk) const;
  HRESULT PutCell(LONG bi, LONG fp, LONG risk);

  const std::array<LONG, kCount>& Values() const { return values_; }
  friend bool operator==(const CRBTRiskMappingData&, const CRBTRiskMappingData&) = default;

 private:
  std::array<LONG, kCount> values_{};
};

#pragma once
// CRBTAnalysisData: the testing policy of risk-based testing. For each
// risk level (1 high .. 3 low) and functional-complexity level (1 high ..
// 3 low) the testing level that applies (1 full, 2 partial, 3 sanity,
// 4 none), what share of full testing each testing level costs, and the
// hours full testing takes at each functional-complexity level. It travels
// as a record text, kept in requirement fields and in the project's
// risk-based testing set-up.
//
// A plain value; the holder guards it.
#include <array>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class CRBTAnalysisData {
 public:
  // The slots: 0..8 the matrix, row by risk level, column by FC level;
  // 9..12 the percentages of none, sanity, partial and full; 13..15 the
  // hours of FC levels 1, 2 and 3.
  static constexpr int kCount = 16;

  CRBTAnalysisData() { Clear(); }

  // Every slot not set.
  void Clear();

  // Reads a policy text over the current values (nothing is cleared first).
  // A missing nested record: 5000 naming its key; a matrix cell that is no
  // testing-level name: 5100 "The specified testing level does not exist.",
  // with the hours, the percentages and the cells before it already set.
  HRESULT ReadTestingPolicyMatrix(const CBstr& text);
  // The policy text; 5100 (testing level) when a matrix cell holds no
  // testing level. Hours and percentages go out as they are.
  HRESULT WriteTestingPolicyMatrix(CBstr& text) const;

  // The accessors check the levels only; any value is stored.
  // Matrix cell: risk 1..3, FC 1..3, else 5100 (message 467).
  HRESULT GetMatrixCell(LONG risk, LONG fc, LONG& level) const;
  HRESULT PutMatrixCell(LONG risk, LONG fc, LONG level);
  // Testing level 1..4, else 5100 (message 469).
  HRESULT GetPercentage(LONG testingLevel, LONG& percent) const;
  HRESULT PutPercentage(LONG testingLevel, LONG percent);
  // FC level 1..3, else 5100 (message 468).
  HRESULT GetEffort(LONG fc, LONG& hours) const;
  HRESULT PutEffort(LONG fc, LONG hours);

  // The hours of testing a requirement of the risk and FC level needs:
  // the FC level's full-testing hours times the percentage of the testing
  // level the matrix gives, rounded half up, and at least 1 when the
  // exact effort lies between 0 and 1. The errors of the accessors.
  HRESULT EffortFromPolicy(LONG risk, LONG fc, LONG& effort) const;

  const std::array<LONG, kCount>& Values() const { return values_; }
  friend bool operator==(const CRBTAnalysisData&, const CRBTAnalysisData&) = default;

 private:
  std::array<LONG, kCount> values_{};
};

#pragma once
// CRBTAnalysisSetupData: what an analysis parent sends the server to
// analyse the requirements below it, kept in RQ_RBT_ANALYSIS_SETUP_DATA:
// the hours available, a filter of the requirements and the testing
// policy (the project's until the user changes it).
#include "client/entities/requirements/rbt_fields/frec_field.h"
#include "client/entities/requirements/rbt_records/rbt_analysis_data.h"

namespace qv::requirements {

class CRBTAnalysisSetupData final : public CFrecField {
 public:
  explicit CRBTAnalysisSetupData(IFrecFieldOwner& owner);

  LONG AvailableHours() const { return hours_; }
  void SetAvailableHours(LONG hours) { hours_ = hours; }
  const CBstr& Filter() const { return filter_; }
  void SetFilter(const CBstr& filter) { filter_ = filter; }
  CRBTAnalysisData& Policy() { return policy_; }
  // The record's text as Save writes it.
  HRESULT Text(CBstr& text) { return ToText(text); }

 protected:
  HRESULT LoadDefaults() override;
  HRESULT Parse(const CBstr& text) override;
  HRESULT ToText(CBstr& text) override;
  void Clear() override;

 private:
  LONG hours_ = 0;
  CBstr filter_;
  CRBTAnalysisData policy_;
};

// The project's testing policy as its risk-based testing set-up gives it.
HRESULT ReadProjectPolicy(ICustomizationRBT2& rbt, CRBTAnalysisData& policy);

}  // namespace qv::requirements

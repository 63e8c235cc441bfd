#pragma once
// The values of one KPI type of the customization, as a KPITypes row gives
// them: each column read by name through the header of its own section
// text (never another load's), so that loads on different connections
// cannot mix their headers.
#include "client/core/text/cbstr.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/types.h"

namespace qv::customization {

struct KPITypeValues {
  LONG id = -1;
  CBstr name;
  CBstr entityType;
  CBstr measurementType;
  bool isTemplate = false;
  CBstr description;
  LONG defaultTargetValue = 0;
  CBstr numeratorFunctionName;
  CBstr numeratorFunctionSumField;
  CBstr numeratorFilter;
  CBstr numeratorTransitionField;
  CBstr numeratorTransitionFrom;
  CBstr numeratorTransitionTo;
  CBstr numeratorTransitionPeriod;
  CBstr denominatorFunctionName;
  CBstr denominatorFunctionSumField;
  CBstr denominatorFilter;
  CBstr denominatorTransitionField;
  CBstr denominatorTransitionFrom;
  CBstr denominatorTransitionTo;
  CBstr denominatorTransitionPeriod;
  VARIANT_BOOL betterWhenHigher = VARIANT_TRUE;
  double defaultTolerance = 0;
  bool updated = false;
  bool deleted = false;
  bool isNew = false;
};

// The current row of a KPITypes DATA text. A missing number reads 0, a
// missing flag false; the tolerance keeps its fraction. The values are not
// updated after it.
KPITypeValues ReadKPITypeRecord(const SectionData& row);

}  // namespace qv::customization

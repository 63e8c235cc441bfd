// The risk-based testing section comes from the server: any text must load
// or be refused without reading past it, and a set-up that loads and can
// be written must give, loaded again from what it wrote, the same text.
// The testing-policy and risk-mapping records inside it obey the same
// rule on their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/customization/rbt/customization_rbt.h"
#include "client/entities/requirements/rbt_records/rbt_analysis_data.h"
#include "client/entities/requirements/rbt_records/rbt_risk_mapping_data.h"

namespace {

// The whole set-up's text after a load of `text`; empty when the load or
// the writing fails.
CBstr Rewritten(const CBstr& text) {
  std::shared_ptr<qv::customization::CCustomizationSection> section;
  if (FAILED(CCustomizationRBT::Create(section))) std::abort();
  auto* rbt = static_cast<CCustomizationRBT*>(section.get());
  if (FAILED(section->LoadFromSection(text))) return CBstr();
  rbt->SetUpdated(VARIANT_TRUE);
  CBstr changes;
  if (FAILED(section->GetChanges(changes))) return CBstr();
  return changes;
}

CBstr AsSection(const CBstr& data) {
  CFrec section;
  section.Add(u"DIGEST", u"fuzz");
  section.Add(u"DATA", data);
  return section.WriteText();
}

template <class Record, class Read, class Write>
void RoundTrip(const CBstr& text, Read read, Write write) {
  Record first;
  if (FAILED((first.*read)(text))) return;
  CBstr written;
  if (FAILED((first.*write)(written))) return;
  Record second;
  if (FAILED((second.*read)(written)) || !(second == first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const CBstr text(std::u16string(bytes.begin(), bytes.end()));
  RoundTrip<CRBTAnalysisData>(text, &CRBTAnalysisData::ReadTestingPolicyMatrix,
                              &CRBTAnalysisData::WriteTestingPolicyMatrix);
  RoundTrip<CRBTRiskMappingData>(text, &CRBTRiskMappingData::ReadRiskMapping, &CRBTRiskMappingData::WriteRiskMapping);
  const CBstr first = Rewritten(text);
  if (first.IsEmpty()) return 0;
  if (Rewritten(AsSection(first)).Str() != first.Str()) std::abort();
  return 0;
}

#pragma once
// A project's Fields section as the gateway serves it: a few tables'
// field rows (system, user, list, by-code and memo fields), and the
// by-code values of the referenced table.
#include <string>
#include <vector>

#include "client/entities/customization/section_data.h"

namespace qv::gateway {

// The columns of the section, in the positions the DATA header gives.
const std::vector<std::u16string>& FieldColumns();
// The rows: defects (BUG), tests (TEST), design and run steps (DESSTEPS,
// STEP) and requirements (REQ).
const std::vector<customization::SectionRow>& SampleFieldRows();
// One row of the section as the sample rows are made: active, editable,
// filterable and customizable, with the further properties given.
customization::SectionRow SampleFieldRow(std::u16string table, std::u16string column, std::u16string label,
                                         std::u16string type, std::u16string size, customization::SectionRow more = {});
// The section's DATA text of rows.
std::u16string FieldsData(const std::vector<customization::SectionRow>& rows);
// The answer of "GetByCodeValue" for the rows' referenced table.
std::u16string SampleByCodeAnswer();

class CustomizationServer;
class Gateway;
// Serves SampleFieldRows, or the rows given, as the "Fields" section under
// a digest.
void ServeSampleFields(CustomizationServer& server, const std::u16string& digest = u"f1e9a2");
void ServeSampleFields(CustomizationServer& server, const std::vector<customization::SectionRow>& rows,
                       const std::u16string& digest);
// Answers "GetByCodeValue" with SampleByCodeAnswer.
void ServeSampleByCode(Gateway& gateway);

}  // namespace qv::gateway

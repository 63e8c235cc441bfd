#pragma once
// Section texts of the customization's kinds of entities, kept as data:
// the "Types" DATA (requirement types and the subtypes of entity tables,
// each with typed fields), the entity attributes, the relations and
// metadata models and the report project templates. The sample project
// serves SetSampleTypesSections; tests build variations from the parts.
#include <string>
#include <vector>

#include "tests/gateway/customization/customization_server.h"

namespace qv::gateway {

struct FixtureTypedField {
  std::u16string id;      // RTF_ID; empty for a subtype's
  std::u16string table;
  std::u16string column;
  bool required = false;
};

struct FixtureReqType {
  std::u16string id;
  std::u16string name;
  bool directCoverage = false;
  std::u16string riskAnalysisType = u"1";
  std::u16string icon;  // Base64; empty for the built-in one
  bool isTemplate = false;
  std::vector<FixtureTypedField> fields;
};

struct FixtureAttribute {
  std::u16string id, name, value;
};

struct FixtureSubtype {
  std::u16string id;
  std::u16string name;
  std::vector<FixtureAttribute> attributes;
  std::vector<std::u16string> columns;  // the typed fields' columns
};

struct FixtureEntity {
  std::u16string table;
  std::u16string defaultSubtype;
  std::vector<FixtureSubtype> subtypes;
};

// The "Types" DATA: one record, "REQ" then one entry per entity.
std::u16string TypesData(const std::vector<FixtureReqType>& types, const std::vector<FixtureEntity>& entities);

// The sample project's requirement types and test subtypes.
const std::vector<FixtureReqType>& SampleReqTypes();
const std::vector<FixtureEntity>& SampleSubtypes();

// The entity attributes DATA: per entity, records of id, name and default.
std::u16string EntityAttributesData(
    const std::vector<std::pair<std::u16string, std::vector<FixtureAttribute>>>& entities);

struct FixtureReportTemplate {
  std::u16string id, name, category, fileName, templateType, modifiedBy, lastModified;
  bool isDefault = false;
  bool isTemplate = false;
  std::u16string fieldList;
};
std::u16string ReportTemplatesData(const std::vector<FixtureReportTemplate>& templates);

// The five sections of the sample project under their digests.
void SetSampleTypesSections(CustomizationServer& server);

}  // namespace qv::gateway

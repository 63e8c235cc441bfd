/*
 * Turns plain structs into the nested record texts that a customization server hands out as
 * sections, and holds the sample project's data for them. The builders work from the inside out:
 * inner records are written first, and their text becomes one field of the record around them.
 * SetSampleTypesSections runs the sample tables through these builders and stores each result
 * under a fixed digest. The sample tables are function-local statics returned by const reference,
 * so a test that wants a variation copies them first.
 */
#include "tests/gateway/customization/types_fixture.h"

#include "client/core/records/frec.h"
#include "client/entities/customization/section_data.h"

namespace qv::gateway {
namespace {

// Cells are matched to columns by position alone: the first record carries the column names, and
// later records use the keys c0, c1 and so on. A caller must therefore push its cells in the same
// order as its column list.
std::u16string TypedFieldsText(const std::vector<std::u16string>& columns,
                               const std::vector<std::vector<std::u16string>>& rows) {
  CFrec out;
  // The header names the columns; its values are not read.
  for (const std::u16string& column : columns) out.Add(column, u"");
  // The header record is closed before the rows are looked at, so a type or subtype without typed
  // fields still yields a text with its header, as "Folder" does.
  out.EndRecord();
  for (const auto& row : rows) {
    // The key is one character counted up from '0', so a row of five cells gets c0 to c4. Digits
    // last for ten cells; an eleventh would be keyed with the character after '9'.
    for (std::size_t i = 0; i < row.size(); ++i) out.Add(u"c" + std::u16string(1, char16_t(u'0' + i)), row[i]);
    out.EndRecord();
  }
  return out.GetText().Str();
}

}  // namespace

// Builds one outer record whose fields are themselves record texts: "REQ" with a record per
// requirement type, then a field per entity table. No EndRecord is called on the outer record,
// since all its fields belong together.
std::u16string TypesData(const std::vector<FixtureReqType>& types, const std::vector<FixtureEntity>& entities) {
  CFrec data;
  CFrec req;
  for (const FixtureReqType& type : types) {
    std::vector<std::vector<std::u16string>> rows;
    for (const FixtureTypedField& field : type.fields) {
      // The order here is that of the RTF_ column list passed to TypedFieldsText below; changing
      // one means changing the other.
      rows.push_back({field.id, type.id, field.table, field.column, field.required ? u"Y" : u"N"});
    }
    req.Add(u"TPR_TYPE_ID", type.id);
    req.Add(u"TPR_NAME", type.name);
    req.Add(u"TPR_EDITING_CONTROL", u"");
    req.Add(u"TPR_PREFIX", u"");
    req.Add(u"TPR_HAS_DIRECT_COVERAGE", type.directCoverage ? u"Y" : u"N");
    req.Add(u"TPR_RISK_ANALYSIS_TYPE", type.riskAnalysisType);
    req.Add(u"TPR_RICH_TEXT_TEMPLATE", u"");
    req.Add(u"TPR_ICON_STREAM2", type.icon);
    req.Add(u"IS_TEMPLATE", type.isTemplate ? u"Y" : u"N");
    req.Add(u"TypedFields",
            TypedFieldsText({u"RTF_ID", u"RTF_TYPE_ID", u"RTF_SF_TABLE_NAME", u"RTF_SF_COLUMN_NAME", u"RTF_IS_REQUIRED"},
                            rows));
    req.EndRecord();
  }
  data.Add(u"REQ", req.GetText());
  for (const FixtureEntity& entity : entities) {
    CFrec records;
    // The default subtype has a record of its own ahead of the subtypes, so an entity with three
    // subtypes, like TEST, gives four records.
    records.Add(u"DEFAULT_SUBTYPE", entity.defaultSubtype);
    records.EndRecord();
    for (const FixtureSubtype& subtype : entity.subtypes) {
      CFrec attributes;
      for (const FixtureAttribute& attribute : subtype.attributes) {
        attributes.Add(u"A", attribute.id);
        attributes.Add(u"B", attribute.name);
        attributes.Add(u"C", attribute.value);
        attributes.EndRecord();
      }
      std::vector<std::vector<std::u16string>> rows;
      // A subtype's typed fields have neither an id nor a required flag, so these rows have three
      // cells, in the order of the ESTF_ columns below.
      for (const std::u16string& column : subtype.columns) rows.push_back({subtype.id, entity.table, column});
      records.Add(u"EST_ID", subtype.id);
      records.Add(u"EST_NAME", subtype.name);
      records.Add(u"SUBTYPEATTRIBUTES", attributes.GetText());
      records.Add(u"TypedFields",
                  TypedFieldsText({u"ESTF_SUBTYPE_ID", u"ESTF_ENTITY_TABLE_NAME", u"ESTF_SF_COLUMN_NAME"}, rows));
      records.EndRecord();
    }
    data.Add(entity.table, records.GetText());
  }
  return data.WriteText().Str();
}

// The entries are filled by position, so the order of the struct's members matters: id, name,
// direct coverage, risk analysis type, icon, template flag, fields. "Functional" is the one type
// here with direct coverage and the one with a required field. The ids skip 4, so an id is not an
// index into this vector.
const std::vector<FixtureReqType>& SampleReqTypes() {
  static const std::vector<FixtureReqType> types = {
      {u"0", u"Undefined", false, u"1", u"", true, {{u"11", u"REQ", u"RQ_REQ_PRIORITY", false}}},
      {u"1", u"Folder", false, u"0", u"", true, {}},
      {u"2", u"Group", false, u"1", u"", true, {}},
      {u"3", u"Functional", true, u"2", u"", false,
       {{u"31", u"REQ", u"RQ_REQ_STATUS", false}, {u"32", u"REQ", u"RQ_REQ_PRIORITY", true}}},
      {u"5", u"Business", false, u"1", u"", false, {{u"51", u"REQ", u"RQ_REQ_PRIORITY", false}}},
  };
  return types;
}

// Each default subtype is the id of one of its entity's own subtypes, and changes should keep it
// so. Attribute ids start again at 1 in each subtype. "QUICKTEST_TEST" covers the case of
// attributes without typed columns.
const std::vector<FixtureEntity>& SampleSubtypes() {
  static const std::vector<FixtureEntity> entities = {
      {u"TEST",
       u"MANUAL",
       {
           {u"MANUAL", u"Manual", {{u"1", u"SUPPORTS_STEPS", u"Y"}}, {u"TS_STEPS"}},
           {u"QUICKTEST_TEST", u"Scripted", {{u"1", u"SUPPORTS_STEPS", u"N"}, {u"2", u"RUNNER", u"remote"}}, {}},
           {u"FLOW", u"Flow", {{u"1", u"SUPPORTS_STEPS", u"N"}}, {u"TS_STEPS"}},
       }},
      // The kinds of file a project keeps as a resource.
      {u"RESOURCES",
       u"Data Table",
       {
           {u"Data Table", u"Data Table", {}, {}},
           {u"Function Library", u"Function Library", {}, {}},
       }},
      // Business components: manual until their script type leaves MANUAL.
      {u"COMPONENT",
       u"ks.nb.component.manual",
       {{u"ks.nb.component.manual", u"Manual", {}, {u"CO_STEPS_DATA"}},
        {u"ks.nb.component.automated", u"Automated", {}, {}}}},
      // A business component's facets carry their kind as their subtype.
      {u"FACETS", u"ks.nb.facet.MANUAL", {{u"ks.nb.facet.MANUAL", u"Manual", {}, {}}}},
  };
  return entities;
}

std::u16string EntityAttributesData(
    const std::vector<std::pair<std::u16string, std::vector<FixtureAttribute>>>& entities) {
  CFrec data;
  for (const auto& [entity, attributes] : entities) {
    CFrec records;
    for (const FixtureAttribute& attribute : attributes) {
      records.Add(u"ID", attribute.id);
      records.Add(u"NAME", attribute.name);
      // An attribute without a value gets no DEFAULT field at all, rather than an empty one. In
      // the sample, "Priority" is written with DEFAULT "High" and "Risk" with only its ID and
      // NAME.
      if (!attribute.value.empty()) records.Add(u"DEFAULT", attribute.value);
      records.EndRecord();
    }
    data.Add(entity, records.GetText());
  }
  return data.WriteText().Str();
}

// The rows name their cells, unlike the positional rows of TypedFieldsText. The same names appear
// again in the column list given to WriteSectionData, so a new column is added in both places.
std::u16string ReportTemplatesData(const std::vector<FixtureReportTemplate>& templates) {
  std::vector<qv::customization::SectionRow> rows;
  for (const FixtureReportTemplate& t : templates) {
    rows.push_back({{u"RPT_ID", t.id},
                    {u"RPT_NAME", t.name},
                    {u"RPT_CATEGORY", t.category},
                    {u"IS_TEMPLATE", t.isTemplate ? u"Y" : u"N"},
                    {u"RPT_FILENAME", t.fileName},
                    {u"RPT_TEMPLATE_TYPE", t.templateType},
                    {u"RPT_MODIFIED_BY", t.modifiedBy},
                    {u"RPT_FILE_LAST_MODIFIED", t.lastModified},
                    {u"RPT_IS_DEFAULT", t.isDefault ? u"Y" : u"N"},
                    {u"RPT_FIELD_LIST", t.fieldList}});
  }
  return qv::customization::WriteSectionData(
             {u"RPT_ID", u"RPT_NAME", u"RPT_CATEGORY", u"IS_TEMPLATE", u"RPT_FILENAME", u"RPT_TEMPLATE_TYPE",
              u"RPT_MODIFIED_BY", u"RPT_FILE_LAST_MODIFIED", u"RPT_IS_DEFAULT", u"RPT_FIELD_LIST"},
             rows, qv::customization::HeaderConvention::kNamed)
      .Str();
}

// The digests are literals and are not computed from the texts. Editing the sample data leaves
// them as they are, so a test that needs a changed digest has to set the section again with
// another one.
void SetSampleTypesSections(CustomizationServer& server) {
  server.SetSection(u"Types", u"7d21f0c4", TypesData(SampleReqTypes(), SampleSubtypes()));
  server.SetSection(u"Relations", u"a6e03b18", u"<relations><relation from=\"REQ\" to=\"TEST\"/></relations>");
  server.SetSection(u"EntitiesMetadata", u"42c9d7e0", u"<entities><entity name=\"REQ\"/></entities>");
  server.SetSection(u"EntityAttributes", u"9b13ce25",
                    EntityAttributesData({{u"REQ", {{u"1", u"Priority", u"High"}, {u"2", u"Risk", u""}}}}));
  // The two flags are, in order, isDefault and isTemplate: "Summary" is the default and no
  // template, "Standard" the reverse and without a field list.
  server.SetSection(u"ReportProjectTemplates", u"e5f8a301",
                    ReportTemplatesData({{u"1", u"Summary", u"Excel", u"summary.xlsx", u"EXCEL", u"alice",
                                          u"2026-12-01 10:00:00", true, false, u"RQ_REQ_NAME,RQ_REQ_STATUS"},
                                         {u"2", u"Standard", u"Word", u"standard.docx", u"WORD", u"alice",
                                          u"2026-12-01 10:00:00", false, true, u""}}));
}

}  // namespace qv::gateway

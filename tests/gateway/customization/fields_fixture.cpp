/*
 * Builds the sample Fields section and the by-code answer that goes with it. Rows are lists of
 * column and value pairs made by Row from common defaults; FieldsData writes them in the order of
 * FieldColumns, and ServeSampleFields stores the result in a CustomizationServer under a digest.
 * ServeSampleByCode answers separately, through the gateway, for the table that the BG_PROJECT row
 * refers to.
 */
#include "tests/gateway/customization/fields_fixture.h"

#include "client/core/records/frec.h"
#include "tests/gateway/customization/customization_server.h"
#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

// This one list both orders the written DATA and decides which columns FieldsApplier keeps from a
// change record. A column missing here is therefore dropped from commits, even if a client sends
// it.
const std::vector<std::u16string>& FieldColumns() {
  // Not in the order the client lists them: readers go by the header.
  static const std::vector<std::u16string> columns = {
      u"SF_TABLE_NAME",        u"SF_COLUMN_NAME",        u"SF_USER_LABEL",          u"SF_COLUMN_TYPE",
      u"SF_USER_COLUMN_TYPE",  u"SF_FIELD_SIZE",         u"SF_EDIT_STYLE",          u"SF_EDIT_MASK",
      u"SF_ROOT_ID",           u"SF_IS_SYSTEM",          u"SF_IS_ACTIVE",           u"SF_IS_REQUIRED",
      u"SF_IS_KEY",            u"SF_KEY_ORDER",          u"SF_IS_BY_CODE",          u"SF_REFERENCE_TABLE",
      u"SF_REFERENCE_NAME_COLUMN", u"SF_REFERENCE_ID_COLUMN", u"SF_IS_CANFILTER",   u"SF_CAN_GROUP",
      u"SF_IS_HISTORY",        u"SF_IS_MAIL",            u"SF_IS_EDIT",             u"SF_IS_CUSTOMIZABLE",
      u"SF_IS_TRANSITION_LOGIC", u"SF_GRANT_MODIFY",     u"SF_OWNER_SENSIBLE",      u"SF_IS_VISIBLE_FOR_GROUPS",
      u"SF_IS_VISIBLE_IN_NEW_BUG", u"SF_IS_MULTIVALUE",  u"SF_IS_CROSS_SUBTYPE",    u"SF_OUT_SANITIZATION",
      u"SF_SUPPORTS_DATAHIDING",
  };
  return columns;
}

namespace {

using customization::SectionRow;

// Starts from the defaults and lets the entries of more win. For BG_BUG_ID, SF_IS_EDIT N replaces
// the default Y, while SF_IS_KEY has no default and is appended. Replacing instead of appending
// keeps each column once in the row, which matters because lookups such as ValueOf stop at the
// first match.
SectionRow Row(std::u16string table, std::u16string column, std::u16string label, std::u16string type,
               std::u16string size, SectionRow more = {}) {
  SectionRow row = {{u"SF_TABLE_NAME", std::move(table)},  {u"SF_COLUMN_NAME", std::move(column)},
                    {u"SF_USER_LABEL", std::move(label)},  {u"SF_COLUMN_TYPE", std::move(type)},
                    {u"SF_FIELD_SIZE", std::move(size)},   {u"SF_IS_ACTIVE", u"Y"},
                    {u"SF_IS_EDIT", u"Y"},                 {u"SF_IS_CANFILTER", u"Y"},
                    {u"SF_IS_CUSTOMIZABLE", u"Y"},         {u"SF_IS_TRANSITION_LOGIC", u"Y"},
                    {u"SF_GRANT_MODIFY", u"8"},            {u"SF_OWNER_SENSIBLE", u"0"},
                    {u"SF_IS_VISIBLE_FOR_GROUPS", u"F"},   {u"SF_IS_VISIBLE_IN_NEW_BUG", u"0"},
                    {u"SF_IS_CROSS_SUBTYPE", u"Y"},        {u"SF_SUPPORTS_DATAHIDING", u"Y"}};
  for (auto& entry : more) {
    bool replaced = false;
    for (auto& [name, value] : row) {
      if (name == entry.first) {
        value = entry.second;
        replaced = true;
      }
    }
    // Moved only when no default took the value, since the loop above still compares entry.first
    // after a match.
    if (!replaced) row.push_back(std::move(entry));
  }
  return row;
}

}  // namespace

// Built once on first use and shared by all callers, so a test that wants other rows copies the
// vector and changes the copy. The rows vary on purpose in what they set: BG_USER_02 is the only
// inactive one, BG_PROJECT names a reference table with its name and id columns, and the memo
// fields BG_DESCRIPTION and RQ_REQ_RICH_CONTENT turn filtering off.
const std::vector<SectionRow>& SampleFieldRows() {
  static const std::vector<SectionRow> rows = {
      Row(u"BUG", u"BG_BUG_ID", u"Defect ID", u"number", u"0",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}, {u"SF_KEY_ORDER", u"1"}, {u"SF_IS_EDIT", u"N"}}),
      Row(u"BUG", u"BG_STATUS", u"Status", u"char", u"70",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_ROOT_ID", u"12"}, {u"SF_EDIT_STYLE", u"ListCombo"},
           {u"SF_CAN_GROUP", u"Y"}, {u"SF_IS_HISTORY", u"Y"}}),
      Row(u"BUG", u"BG_SEVERITY", u"Severity", u"char", u"70",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_ROOT_ID", u"13"}, {u"SF_EDIT_STYLE", u"ListCombo"}}),
      Row(u"BUG", u"BG_SUMMARY", u"Summary", u"char", u"255",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_OUT_SANITIZATION", u"text"}}),
      Row(u"BUG", u"BG_DETECTED_BY", u"Detected By", u"char", u"60",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_EDIT_STYLE", u"UserCombo"}}),
      Row(u"BUG", u"BG_DESCRIPTION", u"Description", u"memo", u"-1",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_CANFILTER", u"N"}}),
      Row(u"BUG", u"BG_PROJECT", u"Project", u"number", u"0",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_REFERENCE_TABLE", u"PROJECT_NAMES"},
           {u"SF_REFERENCE_NAME_COLUMN", u"PN_NAME"}, {u"SF_REFERENCE_ID_COLUMN", u"PN_ID"}}),
      Row(u"BUG", u"BG_USER_01", u"Found In Build", u"char", u"40", {{u"SF_USER_COLUMN_TYPE", u"char"}}),
      Row(u"BUG", u"BG_USER_02", u"BG_USER_02", u"char", u"40",
          {{u"SF_IS_ACTIVE", u"N"}, {u"SF_USER_COLUMN_TYPE", u"char"}}),
      // Whether a defect has attachments: set when one is added.
      Row(u"BUG", u"BG_ATTACHMENT", u"Attachment", u"char", u"1",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_EDIT", u"N"}, {u"SF_IS_CANFILTER", u"N"}}),
      Row(u"TEST", u"TS_TEST_ID", u"Test ID", u"number", u"0", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}),
      Row(u"TEST", u"TS_SUBJECT", u"Subject", u"number", u"0",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_ROOT_ID", u"2"}, {u"SF_EDIT_STYLE", u"TreeCombo"}, {u"SF_IS_BY_CODE", u"Y"}}),
      Row(u"TEST", u"TS_NAME", u"Test Name", u"char", u"255", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}}),
      Row(u"TEST", u"TS_TYPE", u"Type", u"char", u"70", {{u"SF_IS_SYSTEM", u"Y"}}),
      Row(u"TEST", u"TS_RESPONSIBLE", u"Designer", u"char", u"60", {{u"SF_IS_SYSTEM", u"Y"}}),
      Row(u"TEST", u"TS_STEPS", u"Steps", u"number", u"0", {{u"SF_IS_SYSTEM", u"Y"}}),
      Row(u"DESSTEPS", u"DS_USER_01", u"Step Note", u"char", u"40"),
      Row(u"STEP", u"ST_USER_01", u"Step Note", u"char", u"40"),
      Row(u"REQ", u"RQ_REQ_NAME", u"Name", u"char", u"255", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}}),
      Row(u"REQ", u"RQ_ATTACHMENT", u"Attachment", u"char", u"1",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_EDIT", u"N"}, {u"SF_IS_CANFILTER", u"N"}}),
      // A requirement's rich content, its HTML.
      Row(u"REQ", u"RQ_REQ_RICH_CONTENT", u"Rich Content", u"memo", u"0",
          {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_CANFILTER", u"N"}}),
      Row(u"CROS_REF", u"CR_REF_ID", u"Attachment ID", u"number", u"0", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}),
      Row(u"CROS_REF", u"CR_REF_TYPE", u"Type", u"char", u"70", {{u"SF_IS_SYSTEM", u"Y"}}),
      Row(u"CROS_REF", u"CR_REFERENCE", u"Reference", u"char", u"255", {{u"SF_IS_SYSTEM", u"Y"}}),
      Row(u"CROS_REF", u"CR_DESCRIPTION", u"Description", u"char", u"255", {{u"SF_IS_SYSTEM", u"Y"}}),
  };
  return rows;
}

// Goes through the same Row as the samples, so a change to the defaults there reaches the rows
// tests make for themselves too.
SectionRow SampleFieldRow(std::u16string table, std::u16string column, std::u16string label, std::u16string type,
                          std::u16string size, SectionRow more) {
  return Row(std::move(table), std::move(column), std::move(label), std::move(type), std::move(size), std::move(more));
}

// Used for the first section text and again by FieldsApplier after each commit, so the column
// order stays the same across commits.
std::u16string FieldsData(const std::vector<SectionRow>& rows) {
  return customization::WriteSectionData(FieldColumns(), rows, customization::HeaderConvention::kPositional).Str();
}

// A single record: the first pair gives the table and its name column, the others map ids to
// names, so id 2 stands for Borealis. The table and column must agree with SF_REFERENCE_TABLE and
// SF_REFERENCE_NAME_COLUMN of the BG_PROJECT row.
std::u16string SampleByCodeAnswer() {
  CFrec answer;
  answer.Add(u"PROJECT_NAMES", u"PN_NAME");
  answer.Add(u"1", u"Apollo");
  answer.Add(u"2", u"Borealis");
  answer.EndRecord();
  return answer.GetText().Str();
}

void ServeSampleFields(CustomizationServer& server, const std::u16string& digest) {
  ServeSampleFields(server, SampleFieldRows(), digest);
}

void ServeSampleFields(CustomizationServer& server, const std::vector<customization::SectionRow>& rows,
                       const std::u16string& digest) {
  // Replaces any Fields section stored before but leaves the version alone. Answer skips a section
  // whose digest the client already holds, so changed rows need a new digest to reach a client
  // that has loaded the old ones.
  server.SetSection(u"Fields", digest, FieldsData(rows));
}

void ServeSampleByCode(Gateway& gateway) {
  // The request is not looked at: whichever table is asked for, the answer is the one for
  // PROJECT_NAMES. The handler captures nothing, so it depends on no fixture object staying alive.
  gateway.Handle(u"GetByCodeValue", [](const GatewayRequest&) -> Reply { return Answer().Text(SampleByCodeAnswer()); });
}

}  // namespace qv::gateway

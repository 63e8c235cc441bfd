#pragma once
// The sections of a project's permissions as the server sends them: the
// table properties ("Tables"), the field properties ("Fields"), the
// transition rules ("TransitionsRules") and the modules ("Modules"), each
// from rows a test or the sample project gives. Every row carries every
// column of its section, so that readers taking values by position and
// readers taking them by name both find them.
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/customization/customization_server.h"

namespace qv::gateway {

// Column name -> value; columns a row leaves out are sent empty.
using PermissionRow = std::vector<std::pair<std::u16string, std::u16string>>;

struct PermissionSections {
  std::vector<PermissionRow> tables;  // TB_... columns
  std::vector<PermissionRow> fields;  // SF_... columns
  std::vector<PermissionRow> rules;   // TR_TABLE_NAME, TR_FIELD_NAME, TR_GROUP_ID, TR_RULES
  std::vector<PermissionRow> modules; // MD_... columns
};

// The columns each section is sent with.
const std::vector<std::u16string>& TableColumns();
const std::vector<std::u16string>& PermissionFieldColumns();
const std::vector<std::u16string>& RuleColumns();
const std::vector<std::u16string>& ModuleColumns();

// DATA texts of the sections.
std::u16string TablesData(const std::vector<PermissionRow>& rows);
std::u16string PermissionFieldsData(const std::vector<PermissionRow>& rows);
std::u16string RulesData(const std::vector<PermissionRow>& rows);
std::u16string ModulesData(const std::vector<PermissionRow>& rows);

// Puts the sections that have rows on the server, each under a digest
// made from its text.
void ServePermissionSections(CustomizationServer& server, const PermissionSections& sections);

}  // namespace qv::gateway

/*
 * Compares the parameters found in a step's earlier and present texts and writes the difference as
 * one record text. Both sides go through the same parser set-up, so their entries can be matched
 * by name, and the names that differ are gathered into lists that become nested records.
 */
#include "client/entities/test_plan/design_steps/params_change.h"

#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_plan/step_params/param_parser.h"
#include "platform/text/case.h"

namespace qv::test_plan {
namespace {

// The id's decimal text is handed to the parser as prefix. Both sides must be parsed with the same
// id and settings, or equal parameters would look different.
std::vector<ParamEntry> ParamsOf(const StepTexts& texts, long testId) {
  CParamParser parser;
  ParserSettings settings;
  settings.startMarker = std::u16string(kHtmlStart);
  settings.endMarker = std::u16string(kHtmlEnd);
  settings.typeSeparator = u"?";
  settings.defaultType = u"Text";
  parser.Configure(settings);
  const std::u16string prefix(CBstr(static_cast<LONG>(testId)).View());
  parser.ParseText(texts.description, texts.expected, true, prefix);
  return parser.Entries();
}

bool Holds(const std::vector<ParamEntry>& entries, const std::u16string& name, const ParamEntry** found) {
  for (const ParamEntry& entry : entries) {
    if (qv::text::EqualsNoCase(entry.name, name)) {
      // The pointer leads into the caller's vector and holds only while that vector lives
      // unchanged.
      if (found) *found = &entry;
      return true;
    }
  }
  return false;
}

// NAME_0, NAME_1 ... of the names, as one record's text; empty for none.
CBstr NamesRecord(const std::vector<std::u16string>& names) {
  if (names.empty()) return CBstr();
  CFrec record;
  for (std::size_t i = 0; i < names.size(); ++i) {
    record.Add(CBstr(u"NAME_" + std::u16string(CBstr(static_cast<LONG>(i)).View())), CBstr(names[i]));
  }
  return record.WriteText();
}

}  // namespace

std::u16string ParamsChangeRecord(const StepTexts& before, const StepTexts& now, long testId) {
  const std::vector<ParamEntry> old = ParamsOf(before, testId);
  const std::vector<ParamEntry> current = ParamsOf(now, testId);
  std::vector<std::u16string> retyped, removed, added;
  // Old a:Text, b:Text against current A:Number, c:Text gives TYPE a, DEL b and ADD c, since case
  // is ignored. IS_PARAM stays out because neither side is empty.
  for (const ParamEntry& entry : old) {
    const ParamEntry* same = nullptr;
    if (!Holds(current, entry.name, &same)) {
      removed.push_back(entry.name);
    } else if (!qv::text::EqualsNoCase(same->type, entry.type)) {
      retyped.push_back(entry.name);
    }
  }
  for (const ParamEntry& entry : current) {
    if (!Holds(old, entry.name, nullptr)) added.push_back(entry.name);
  }
  CFrec change;
  if (!retyped.empty()) change.Add(u"TYPE", NamesRecord(retyped));
  if (!removed.empty()) change.Add(u"DEL", NamesRecord(removed));
  if (!added.empty()) change.Add(u"ADD", NamesRecord(added));
  if (old.empty() != current.empty()) change.Add(u"IS_PARAM", current.empty() ? u"N" : u"Y");
  if (retyped.empty() && removed.empty() && added.empty() && old.empty() == current.empty()) return {};
  return std::u16string(change.WriteText().View());
}

}  // namespace qv::test_plan

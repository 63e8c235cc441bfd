/*
 * Chooses the table name sent with a text search, swapping a factory's table for its step table
 * when the options ask for steps.
 */
#include "client/framework/factory_search/search_table.h"

#include <string_view>

#include "client/framework/filter_objects/search_options.h"
#include "platform/text/case.h"

namespace {

struct StepTable {
  std::u16string_view table;
  std::u16string_view steps;
};
constexpr StepTable kStepTables[] = {{u"TEST", u"DESSTEPS"}, {u"COMPONENT", u"COMPONENT_STEP"}};

}  // namespace

CBstr GetSearchTableName(const CBstr& factoryTable, IDispatch* options) {
  bool inSteps = false;
  if (!options || FAILED(IsSearchInSteps(options, &inSteps)) || !inSteps) return factoryTable;
  for (const StepTable& row : kStepTables) {
    // Case is ignored, so "test" also becomes DESSTEPS; a table without a row, such as REQ, stays
    // as it is.
    if (qv::text::EqualsNoCase(factoryTable.View(), row.table)) return CBstr(row.steps);
  }
  return factoryTable;
}

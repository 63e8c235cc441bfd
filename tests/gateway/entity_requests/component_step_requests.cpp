/*
 * Adapts requests about the steps of a component's facets to the general handling of tables. One
 * function renames the facet's id to the owner's id in a list request; the other completes a new
 * step's values before it is stored, so those values must already name the facet.
 */
#include "tests/gateway/entity_requests/component_step_requests.h"

#include <algorithm>
#include <string>

#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr long long kLastPosition = -4;

// Reads an optional minus and the digits after it, and stops at any other character: "12a" gives
// 12, and empty text gives 0.
long long NumberOf(const std::u16string& text) {
  long long number = 0;
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && text[0] == u'-') {
    negative = true;
    i = 1;
  }
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) number = number * 10 + (text[i] - u'0');
  return negative ? -number : number;
}

}  // namespace

CFrec ComponentStepListRequest(const CFrec& asked) {
  CFrec list(asked);
  if (asked.Exists(u"CS_FACET_ID")) {
    list.Set(u"OWNER_ID", asked.Get(u"CS_FACET_ID"));
    list.Remove(u"CS_FACET_ID");
  }
  return list;
}

void PlaceNewComponentStep(ProjectStore& store, const CFrec& asked, Values& values) {
  const std::u16string facet = ValueIn(values, u"CS_FACET_ID");
  long long last = 0;
  for (const ListRow& row : AllRows(store, u"COMPONENT_STEP", u"CS_FACET_ID,CS_STEP_ORDER")) {
    if (ValueOf(row, u"CS_FACET_ID") == facet) last = std::max(last, NumberOf(ValueOf(row, u"CS_STEP_ORDER")));
  }
  const long long order = asked.Exists(u"ORDER") ? NumberOf(asked.Get(u"ORDER").Str()) : kLastPosition;
  // With steps at 1 and 3, an ORDER that is absent, -4 or 0 gives 4. An ORDER of 2 is used as it
  // is, and the other steps are not moved.
  Assign(values, u"CS_STEP_ORDER", Decimal(order == kLastPosition || order <= 0 ? last + 1 : order));
  if (!store.HasColumn(u"FACETS", u"FCT_COMPONENT_ID")) return;
  for (const ListRow& row : AllRows(store, u"FACETS", u"FCT_COMPONENT_ID")) {
    if (Decimal(row.id) == facet) Assign(values, u"CS_COMPONENT_ID", ValueOf(row, u"FCT_COMPONENT_ID"));
  }
}

}  // namespace qv::gateway

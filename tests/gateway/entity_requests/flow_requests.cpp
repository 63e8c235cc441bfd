// The server's rules for moving the rows of a business-process flow and for
// the flow parameters that precede a row, over BPTEST_TO_COMPONENTS and
// BP_PARAM as the test declares them.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/text/case.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

constexpr char16_t kRows[] = u"BPTEST_TO_COMPONENTS";
constexpr char16_t kParams[] = u"BP_PARAM";

struct FlowRow {
  long long id = 0;
  long long test = 0;
  long long order = 0;
  long long parent = 0;
  std::u16string parentType;
};

long long NumberOf(const std::u16string& text) {
  if (text.empty()) return 0;
  return OwnerIdOf(CBstr(text));
}

std::u16string FieldOf(const ListRow& row, const char16_t* column) {
  for (const auto& [name, value] : row.fields) {
    if (name == column) return value;
  }
  return {};
}

std::vector<FlowRow> AllRows(ProjectStore& store) {
  ListRequest request;
  request.table = kRows;
  request.fields = u"BC_FLC_ID,BC_ORDER,BC_PARENT_ID,BC_PARENT_TYPE";
  std::vector<FlowRow> rows;
  for (const ListRow& row : store.List(request).rows) {
    rows.push_back({row.id, NumberOf(FieldOf(row, u"BC_FLC_ID")), NumberOf(FieldOf(row, u"BC_ORDER")),
                    NumberOf(FieldOf(row, u"BC_PARENT_ID")), FieldOf(row, u"BC_PARENT_TYPE")});
  }
  return rows;
}

// The rows of a test in the order the flow runs them: the test's own rows
// by order, each group's rows at the group's place, to any depth. A row
// met again (a group placed inside itself) is not walked twice.
void WalkFlow(const std::vector<FlowRow>& rows, long long parent, bool underTest, std::vector<long long>& walked) {
  std::vector<const FlowRow*> children;
  for (const FlowRow& row : rows) {
    const bool ofTest = text::EqualsNoCase(row.parentType, u"TEST");
    const bool ofGroup = text::EqualsNoCase(row.parentType, kRows);
    if (row.parent == parent && (underTest ? ofTest : ofGroup)) children.push_back(&row);
  }
  std::sort(children.begin(), children.end(), [](const FlowRow* a, const FlowRow* b) {
    return a->order != b->order ? a->order < b->order : a->id < b->id;
  });
  for (const FlowRow* child : children) {
    if (std::find(walked.begin(), walked.end(), child->id) != walked.end()) continue;
    walked.push_back(child->id);
    WalkFlow(rows, child->id, false, walked);
  }
}

}  // namespace

void EntityRequests::ServeFlowRules(Gateway& gateway) {
  gateway.Handle(u"MoveBpToComponents", [this](const GatewayRequest& r) { return MoveFlowRows(r); });
  gateway.Handle(u"GetPrecedingBPParams", [this](const GatewayRequest& r) { return PrecedingFlowParams(r); });
}

// The rows of IDS go below OWNER_ID of OWNER_TYPE, in the order named,
// taking STARTING_ORDER and the orders after it. The answer names every
// moved row's new order, and CHANGED_PARENT when a row changed its parent.
Reply EntityRequests::MoveFlowRows(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no rows to move");
    const long long starting = OwnerIdOf(asked.Get(u"STARTING_ORDER"));
    const long long owner = OwnerIdOf(asked.Get(u"OWNER_ID"));
    const std::u16string ownerType = asked.Get(u"OWNER_TYPE").Str();
    const bool toTest = text::EqualsNoCase(ownerType, u"TEST");
    if (!toTest && !text::EqualsNoCase(ownerType, kRows)) throw BadRequest("rows go below a test or a group");
    // Every row is checked before any moves, so a refused move changes
    // nothing.
    const std::vector<FlowRow> rows = AllRows(store_);
    std::vector<const FlowRow*> moving;
    for (const std::u16string& id : ids) {
      const long long wanted = IdOf(CBstr(id));
      const auto found =
          std::find_if(rows.begin(), rows.end(), [&](const FlowRow& row) { return row.id == wanted; });
      if (found == rows.end()) throw NotFound("no such row");
      moving.push_back(&*found);
    }
    if (!toTest && !store_.HasRow(kRows, owner)) throw NotFound("no such group");
    CFrec orders;
    bool changedParent = false;
    long long order = starting;
    for (const FlowRow* row : moving) {
      store_.Update(kRows, row->id, u"BC_ORDER", Decimal(order));
      if (row->parent != owner || !text::EqualsNoCase(row->parentType, ownerType)) {
        changedParent = true;
        store_.Update(kRows, row->id, u"BC_PARENT_ID", Decimal(owner));
        store_.Update(kRows, row->id, u"BC_PARENT_TYPE", toTest ? u"TEST" : kRows);
      }
      orders.Add(Decimal(row->id), Decimal(order));
      ++order;
    }
    CFrec answer;
    answer.Add(u"MOVED_BPCOMPS", orders.WriteText());
    if (changedParent) answer.Add(u"CHANGED_PARENT", u"Y");
    return Answer().Text(answer.WriteText().Str());
  });
}

// The output flow parameters (BPP_IS_OUT "Y" in any case) of the rows that
// run before the row of ID in its test's flow, as ids joined by ",".
Reply EntityRequests::PrecedingFlowParams(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    const std::vector<FlowRow> rows = AllRows(store_);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const FlowRow& r) { return r.id == id; });
    if (row == rows.end()) throw NotFound("no such row");
    std::vector<long long> walked;
    WalkFlow(rows, row->test, true, walked);
    const auto at = std::find(walked.begin(), walked.end(), id);
    const std::vector<long long> before(walked.begin(), at);

    ListRequest params;
    params.table = kParams;
    params.fields = u"BPP_BPC_ID,BPP_IS_OUT";
    std::map<long long, std::vector<long long>> outputsOfRow;
    for (const ListRow& param : store_.List(params).rows) {
      if (!CBstr(FieldOf(param, u"BPP_IS_OUT")).IsYes()) continue;
      outputsOfRow[NumberOf(FieldOf(param, u"BPP_BPC_ID"))].push_back(param.id);
    }
    std::u16string answer;
    for (const long long earlier : before) {
      for (const long long param : outputsOfRow[earlier]) answer += (answer.empty() ? u"" : u",") + Decimal(param);
    }
    return Answer().Text(answer);
  });
}

}  // namespace qv::gateway

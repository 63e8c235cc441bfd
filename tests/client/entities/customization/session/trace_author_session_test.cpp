// Removing a trace where the project lets only owners remove traces: a
// trace has no owner field, so the authors of the two requirements it
// joins may remove it, and nobody else outside the granted groups.
#include <gtest/gtest.h>

#include <string>

#include "client/idl/factory_base.h"
#include "client/idl/requirement_faces.h"
#include "tests/client/entities/customization/session/session_fixture.h"
#include "tests/gateway/customization/customization_server.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::testing {
namespace {

std::u16string Decimal(long long number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

class TraceAuthorSession : public CustomizationSession {
 protected:
  TraceAuthorSession() {
    // The sample account as it is (alice, group 3, no administrator);
    // traces may be removed by group 0, and by group 3 on its own items.
    project_.SetAccountGroupMask(u"1");
    gateway::PermissionSections sections;
    for (gateway::PermissionRow row : gateway::SamplePermissions().tables) {
      bool traces = false;
      for (const auto& [column, value] : row) traces = traces || (column == u"TB_TABLE_NAME" && value == u"REQ_TRACE");
      if (traces) {
        for (auto& [column, value] : row) {
          if (column == u"TB_GRANT_DELETE") value = u"8";
        }
        row.emplace_back(u"TB_OWNER_SENSIBLE_DELETE", u"1");
      }
      sections.tables.push_back(std::move(row));
    }
    gateway::ServePermissionSections(project_.Customization(), sections);
    // The requirements' authors are among their fields.
    std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
    fields.push_back(gateway::SampleFieldRow(u"REQ", u"RQ_REQ_AUTHOR", u"Author", u"char", u"60"));
    gateway::ServeSampleFields(project_.Customization(), fields, u"a7e1f0");
    // Requirement 2 is the account's (written in another letter case), 3
    // is bob's and 5 carol's.
    entities_.Update([](gateway::ProjectStore& store) {
      store.Update(u"REQ", 2, u"RQ_REQ_AUTHOR", u"ALICE");
      store.Update(u"REQ", 3, u"RQ_REQ_AUTHOR", u"bob");
      store.Update(u"REQ", 5, u"RQ_REQ_AUTHOR", u"carol");
    });
  }

  // The trace factory of a requirement in the direction "traced to".
  CComPtr<IBaseFactory> TracesFrom(LONG requirement) {
    CComPtr<IBaseFactory> traces;
    CComPtr<IDispatch> object;
    EXPECT_EQ(Connection()->get_ReqFactory(&object), S_OK);
    CComPtr<IBaseFactory> requirements;
    if (object) object->QueryInterface(IID_IBaseFactory, reinterpret_cast<void**>(&requirements));
    if (!requirements) return traces;
    CComPtr<IDispatch> item;
    EXPECT_EQ(requirements->get_Item(VariantArg(requirement), &item), S_OK);
    CComPtr<IReq2> req;
    if (item) item->QueryInterface(IID_IReq2, reinterpret_cast<void**>(&req));
    if (!req) return traces;
    CComPtr<IDispatch> factory;
    EXPECT_EQ(req->get_ReqTraceFactory(1, &factory), S_OK);
    if (factory) factory->QueryInterface(IID_IBaseFactory, reinterpret_cast<void**>(&traces));
    return traces;
  }

  bool Stored(long long trace) {
    bool stored = false;
    entities_.Update([&](gateway::ProjectStore& store) { stored = store.HasRow(u"REQ_TRACE", trace); });
    return stored;
  }

  gateway::SampleDefects entities_{gateway_};
};

TEST_F(TraceAuthorSession, ATraceIsRemovedByTheAuthorOfEitherRequirementAndByNobodyElse) {
  const struct {
    long long trace;
    LONG from;
    LONG to;
    bool removed;
    const char* why;
  } cases[] = {
      {1, 2, 3, true, "the account wrote the requirement it starts from"},
      {2, 3, 2, true, "the account wrote the requirement it leads to"},
      {3, 3, 5, false, "bob and carol wrote its requirements"},
  };
  entities_.Update([&](gateway::ProjectStore& store) {
    for (const auto& c : cases) {
      store.Insert(u"REQ_TRACE", c.trace,
                   {{u"RT_FROM_REQ_ID", Decimal(c.from)}, {u"RT_TO_REQ_ID", Decimal(c.to)}});
    }
  });
  ASSERT_TRUE(Customization());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CComPtr<IBaseFactory> traces = TracesFrom(c.from);
    ASSERT_TRUE(traces);
    const auto [code, why] = ProductFailure(traces->RemoveItem(VariantArg(static_cast<LONG>(c.trace))));
    if (c.removed) {
      EXPECT_EQ(code, 0u) << std::string(why.begin(), why.end());
    } else {
      EXPECT_EQ(code, 1422u);
      EXPECT_EQ(why, u"You do not have the required permissions to execute this action.");
    }
    EXPECT_EQ(Stored(c.trace), !c.removed);
  }
}

}  // namespace
}  // namespace qv::testing

// What a facet hears of its steps at the loopback gateway (the removal
// count after steps go; how its steps are reached now, when its step
// factory is asked for again), and the limits a step list carries to the
// server.
#include <memory>
#include <string>
#include <vector>

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "platform/text/utf.h"
#include "client/entities/business_components/facets/facet.h"
#include "tests/client/entities/business_components/facets/facets_fixture.h"
#include "tests/client/support/entity_ids.h"

namespace qv::testing {
namespace {

// Records the events it is told.
class Listener final : public ISubscriber {
 public:
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    heard.push_back(CBstr(eventValue).Str() + u" " + text.Str());
    return S_OK;
  }
  std::vector<std::u16string> heard;
};

class FacetEvents : public FacetsAtTheGateway {
 protected:
  RefPtr<CProjectData> Project() {
    RefPtr<CProjectData> project;
    FindProjectDataOfSession(connectionObject_->Link(), project);
    return project;
  }
  static CQvBaseFacet* EntityOf(IFacet* facet) {
    auto* wrapper = dynamic_cast<CFacet*>(facet);
    return wrapper ? wrapper->InnerEntity() : nullptr;
  }
};

TEST_F(FacetEvents, TheFacetHearsHowManyStepsWentAway) {
  CComPtr<IFacet> facet = ItemOf<IFacet>(FacetsOf(7).get(), 50);
  ASSERT_TRUE(facet);
  CComPtr<IDispatch> made;
  ASSERT_EQ(facet->get_StepsFactory(&made), S_OK);
  CComPtr<IBaseFactory> steps = As<IBaseFactory>(made.get());
  ASSERT_TRUE(steps);
  // The listener stands in the facet's place in the registry, where its
  // steps' factory reaches its owner.
  CQvBaseFacet* entity = EntityOf(facet.get());
  ASSERT_NE(entity, nullptr);
  const CKeyedText key = entity->SubscriptionKey();
  ASSERT_NE(key.kind, -1);
  RefPtr<CProjectData> project = Project();
  ASSERT_TRUE(project);
  auto listener = std::make_shared<Listener>();
  project->Unsubscribe(entity, key);
  project->Subscribe(listener, key, entity->SubscriptionParentKey());

  VARIANT keys = ArrayOf({Number(61), Number(62), Number(63)});
  ASSERT_EQ(steps->RemoveItem(keys), S_OK);
  VariantClear(&keys);
  EXPECT_EQ(listener->heard, std::vector<std::u16string>{u"2 EMP_COMPSTEP3"});
  project->Unsubscribe(listener.get(), key);
}

TEST_F(FacetEvents, AskedAgainTheFacetTellsItsStepsHowTheyAreReached) {
  CComPtr<IFacet> facet = ItemOf<IFacet>(FacetsOf(7).get(), 50);
  ASSERT_TRUE(facet);
  CQvBaseFacet* entity = EntityOf(facet.get());
  ASSERT_NE(entity, nullptr);
  RefPtr<CProjectData> project = Project();
  ASSERT_TRUE(project);
  // A listener registered below the facet, as its steps are.
  auto listener = std::make_shared<Listener>();
  const CKeyedText below{29, CBstr(u"listener below facet 50")};
  project->Subscribe(listener, below, entity->SubscriptionKey());

  CComPtr<IDispatch> first, again, direct;
  ASSERT_EQ(facet->GetStepsFactory(VARIANT_FALSE, &first), S_OK);
  EXPECT_TRUE(listener->heard.empty());  // nothing was made before it
  ASSERT_EQ(facet->GetStepsFactory(VARIANT_FALSE, &again), S_OK);
  ASSERT_EQ(facet->GetStepsFactory(VARIANT_TRUE, &direct), S_OK);
  EXPECT_EQ(listener->heard, (std::vector<std::u16string>{u"24 0", u"24 1"}));
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(first.get(), direct.get());
  project->Unsubscribe(listener.get(), below);
}

// A step list's "[Filter]" text may end in a limit record: it goes to the
// server as LIMIT or FETCH_LIMIT beside the facet, and the list keeps the
// server's TOTAL_RESULTS_COUNT (all matches under a plain limit; no more
// than the fetch limit under that one).
TEST_F(FacetEvents, AStepListCarriesItsLimitsToTheServer) {
  CComPtr<IBaseFactory> steps = StepsOfManualFacet();
  ASSERT_TRUE(steps);
  const std::u16string byFacet = u"[Filter]{\r\nColumnName:CS_FACET_ID,\r\nLogicalFilter:50\r\n}";
  const struct {
    std::u16string filter;
    const char16_t* entry;  // the limit entry sent
    LONG total;
  } cases[] = {
      {byFacet + u"\r\n{\r\nLIMIT:2\r\n}\r\n", u"LIMIT", 3},
      {byFacet + u"\r\n{\r\nFETCH_LIMIT:2\r\n}\r\n", u"FETCH_LIMIT", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.entry));
    ForgetSent();
    CComPtr<IList> list;
    BSTR text = qv::AllocBstr(c.filter);
    ASSERT_EQ(steps->NewList(text, &list), S_OK);
    SysFreeString(text);
    EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{61, 62}));
    CComPtr<ISupportTotalCount> counted;
    ASSERT_EQ(list->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&counted)), S_OK);
    LONG total = 0;
    ASSERT_EQ(counted->get_TotalCount(&total), S_OK);
    EXPECT_EQ(total, c.total);
    const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
    ASSERT_EQ(lists.size(), 1u);
    const auto value = [&lists](const std::u16string& name) {
      for (const auto& entry : lists.front()) {
        if (entry.first == name) return entry.second;
      }
      return std::u16string(u"(none)");
    };
    EXPECT_EQ(value(u"CS_FACET_ID"), u"50");
    EXPECT_EQ(value(c.entry), u"2");
  }
}

}  // namespace
}  // namespace qv::testing

// The trace factory of a requirement over a project opened through the
// real transport at the loopback gateway, whose project store holds the
// requirements and their traces: the list of each direction, new traces
// with the owner on its side, and the removal with the trace counts it
// gives requirements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/framework/link_factories/link_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

class TraceFactory : public LinksAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LinksAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.Insert(u"REQ_TRACE", 1, {{u"RT_FROM_REQ_ID", u"2"}, {u"RT_TO_REQ_ID", u"3"}});
      store.Insert(u"REQ_TRACE", 2, {{u"RT_FROM_REQ_ID", u"4"}, {u"RT_TO_REQ_ID", u"2"}});
      store.Insert(u"REQ_TRACE", 3, {{u"RT_FROM_REQ_ID", u"2"}, {u"RT_TO_REQ_ID", u"4"}});
    });
  }

  // The trace factory of a requirement in a direction, as the requirement
  // makes it.
  CComPtr<IBaseFactory> Traces(LONG owner, LONG direction, const char16_t* keySuffix = u"") {
    VARIANT key = TextKey(KeyOf(u"REQ", owner) + keySuffix);
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateReqTraceFactory(7, key, false, direction, Link(), &made), S_OK);
    VariantClear(&key);
    CComPtr<IReqTraceFactory> traces;
    if (made) made->QueryInterface(IReqTraceFactory::kIid, reinterpret_cast<void**>(&traces));
    return CComPtr<IBaseFactory>(traces.get());
  }
};

VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

TEST_F(TraceFactory, EachDirectionListsTheTracesWithTheRequirementOnItsSide) {
  struct Case {
    LONG direction;
    const char16_t* keySuffix;
    const char16_t* sentDirection;
    const char16_t* baseline;
    std::vector<LONG> listed;
  };
  const Case cases[] = {
      {1, u"", u"TRACED_TO", u"", {1, 3}},
      {5, u"", u"TRACED_TO", u"", {1, 3}},
      {0, u"", u"TRACED_FROM", u"", {2}},
      // The traces of the requirement as a baseline holds it.
      {0, u"~BASELINE:4", u"TRACED_FROM", u"4", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    CComPtr<IBaseFactory> traces = Traces(2, c.direction, c.keySuffix);
    ASSERT_TRUE(traces);
    CComPtr<IList> list;
    ASSERT_EQ(traces->NewList(CBstr(u""), &list), S_OK);
    const std::u16string sent = Sent(u"GetTraceValue").back();
    EXPECT_EQ(EntryOf(sent, u"REQ_ID"), u"2");
    EXPECT_EQ(EntryOf(sent, u"TRACE_DIRECTION"), c.sentDirection);
    EXPECT_EQ(EntryOf(sent, u"BASELINE_ID"), c.baseline);
    EXPECT_EQ(IdsOf(list.get()), c.listed);
  }
}

// A requirement may name itself by its number: its two directions are
// still two lists, never one answered for the other from the list cache.
TEST_F(TraceFactory, TheDirectionsOfARequirementGivenByNumberAreListedApart) {
  struct Case {
    LONG direction;
    std::vector<LONG> listed;
  };
  for (const Case& c : {Case{1, {1, 3}}, Case{0, {2}}, Case{1, {1, 3}}}) {
    SCOPED_TRACE(c.direction);
    CComPtr<IDispatch> made;
    ASSERT_EQ(CreateReqTraceFactory(7, Number(2), false, c.direction, Link(), &made), S_OK);
    CComPtr<IReqTraceFactory> traces;
    ASSERT_EQ(made->QueryInterface(IReqTraceFactory::kIid, reinterpret_cast<void**>(&traces)), S_OK);
    CComPtr<IList> list;
    ASSERT_EQ(traces->NewList(CBstr(u""), &list), S_OK);
    EXPECT_EQ(IdsOf(list.get()), c.listed);
  }
}

TEST_F(TraceFactory, ANewTraceIsPostedWithTheOwnerOnTheSideOfItsDirection) {
  struct Case {
    LONG direction;
    const char16_t* from;
    const char16_t* to;
  };
  for (const Case c : {Case{1, u"2", u"3"}, Case{0, u"3", u"2"}}) {
    SCOPED_TRACE(c.direction);
    CComPtr<IBaseFactory> traces = Traces(2, c.direction);
    ASSERT_TRUE(traces);
    CComPtr<IDispatch> made;
    ASSERT_EQ(traces->AddItem(Number(3), &made), S_OK);
    CFrec values;
    CFrec sent{CBstr(Sent(u"PostTrace").back())};
    sent.ReadRecord();
    sent.GetRecord(u"NEW_VALUES", values);
    values.ReadRecord();
    EXPECT_EQ(values.Get(u"RT_FROM_REQ_ID").Str(), c.from);
    EXPECT_EQ(values.Get(u"RT_TO_REQ_ID").Str(), c.to);
    EXPECT_EQ(FieldOf(made.get(), u"RT_FROM_REQ_ID"), c.from);
    EXPECT_EQ(FieldOf(made.get(), u"RT_TO_REQ_ID"), c.to);
  }
  EXPECT_EQ(AddEvents(), (std::vector<DISPID>{kAddItem, kAddItem}));

  // A requirement object names the traced requirement by its id.
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  CComPtr<IDispatch> four;
  ASSERT_EQ(requirements->get_Item(Key(4), &four), S_OK);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = four.get();
  CComPtr<IBaseFactory> traces = Traces(3, 1);
  CComPtr<IDispatch> made;
  ASSERT_EQ(traces->AddItem(object, &made), S_OK);
  EXPECT_EQ(FieldOf(made.get(), u"RT_TO_REQ_ID"), u"4");

  // The root requirement cannot be traced, nor can a defect.
  const auto sentBefore = Sent(u"PostTrace").size();
  IDispatch* refused = nullptr;
  EXPECT_EQ(traces->AddItem(Number(0), &refused), static_cast<HRESULT>(0x80040000u + 1421));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You cannot trace requirements from\\to the root requirement.");
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  CComPtr<IDispatch> defect;
  ASSERT_EQ(bugs->get_Item(Key(4), &defect), S_OK);
  object.pdispVal = defect.get();
  EXPECT_EQ(traces->AddItem(object, &refused), static_cast<HRESULT>(0x80040000u + 5100));
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(Sent(u"PostTrace").size(), sentBefore);

  // A server that answers no trace: it was not made.
  gateway_.Handle(u"PostTrace", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"{\r\nID:0\r\n}\r\n");
  });
  EXPECT_EQ(traces->AddItem(Number(2), &refused), static_cast<HRESULT>(0x80040000u + 1421));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Server failed to create requested object");
  EXPECT_EQ(refused, nullptr);
}

TEST_F(TraceFactory, RemovingATraceTellsBothRequirementsTheirTraceCount) {
  const auto two = WatchRequirement(2);
  const auto three = WatchRequirement(3);
  const auto four = WatchRequirement(4);
  CComPtr<IBaseFactory> traces = Traces(2, 1);
  ASSERT_TRUE(traces);
  ASSERT_EQ(traces->RemoveItem(Number(1)), S_OK);
  ASSERT_EQ(Sent(u"DeleteTrace").size(), 1u);
  EXPECT_EQ(EntryOf(Sent(u"DeleteTrace")[0], u"IDS"), u"1");
  // Each is told the side that changed: 2 still traces to 4, 3 is traced
  // from none.
  EXPECT_EQ(two->told, (std::vector<std::pair<LONG, std::u16string>>{{29, u"HAS_TRACED_TO,1"}}));
  EXPECT_EQ(three->told, (std::vector<std::pair<LONG, std::u16string>>{{29, u"HAS_TRACED_FROM,0"}}));
  EXPECT_TRUE(four->told.empty());
}

}  // namespace
}  // namespace qv::testing

// The defect factory at the gateway: adding defects (virtual or made on the
// server), what its lists ask for, the removal and the change sets it
// tells, defects similar to a text, the graphs and the link factories'
// field lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/framework/link_factories/link_targets.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/entities/defects/bugs/bugs_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

using BugFactory = BugsAtTheGateway;

// Each row hands AddItem one kind of VARIANT and checks three things: the result, the PostBug
// request the gateway heard, and the object that came back. The rows share one store and one
// request log, so their order matters for the id read after the loop.
TEST_F(BugFactory, AddingADefect) {
  CComPtr<IBugFactory2> bugs = DefectFactory();
  ASSERT_TRUE(bugs);
  struct Case {
    const char* name;
    std::function<VARIANT()> data;
    HRESULT result;
    // The PostBug request sent, or none.
    const char16_t* posted;
  };
  const Case cases[] = {
      {"null: a virtual defect, nothing sent", [] { return Null(); }, S_OK, nullptr},
      {"empty: refused", [] { return Empty(); }, E_INVALIDARG, nullptr},
      {"a text: its summary", [] { return Text(u"Crash on save"); }, S_OK, u"BG_SUMMARY=Crash on save"},
      {"a number: the server's defaults", [] { return Number(5); }, S_OK, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows over the whole test, so each row compares with the count taken just before its
    // own call.
    const std::size_t before = Sent(u"PostBug").size();
    VARIANT data = c.data();
    CComPtr<IDispatch> made;
    EXPECT_EQ(bugs->AddItem(data, &made), c.result);
    VariantClear(&data);
    const std::vector<std::u16string> posts = Sent(u"PostBug");
    if (!c.posted) {
      EXPECT_EQ(posts.size(), before);
      // A row that sends nothing still has to differ in its object: null gives a defect that
      // exists in the client alone, while the refused empty value leaves the slot null.
      EXPECT_EQ(made.get() != nullptr, c.result == S_OK);
      continue;
    }
    // This has to be an ASSERT, because the next line reads the last request and there would be
    // none to read if nothing was sent.
    ASSERT_EQ(posts.size(), before + 1);
    CFrec sent{CBstr(posts.back())};
    sent.ReadRecord();
    std::u16string entries;
    // All entries of the record are joined into one text, so an additional field in the request
    // fails the row too. For the number the expected text is empty, which means that the record
    // holds no entry at all and the 5 itself is not sent.
    for (int i = 0; i < sent.GetCount(); ++i) entries += sent.GetNameAt(i).Str() + u"=" + sent.GetValueAt(i).Str();
    EXPECT_EQ(entries, c.posted);
    // The stored defect, as the server made it.
    ASSERT_TRUE(made);
    // The client sent no status in either row, so the value New can only have come back from the
    // server.
    EXPECT_EQ(Read(As<IBaseField>(made.get()).get(), u"BG_STATUS"), u"New");
  }
  // The store's highest defect id is 12, so the first one created gets 13. That is the row with
  // the text; the row with the number comes after it and cannot be the one read here.
  EXPECT_EQ(Read(As<IBaseField>(EntityOf(u"CBugFactory", 13).get()).get(), u"BG_SUMMARY"), u"Crash on save");
}

TEST_F(BugFactory, AddingIsRefusedBySinks) {
  CComPtr<IBugFactory2> bugs = DefectFactory();
  ASSERT_TRUE(bugs);
  sink.Veto(kAddingItem);
  // Null takes the path without a request and the text the path with one, so both are shown to ask
  // the event sink first.
  for (VARIANT data : {Null(), Text(u"Vetoed")}) {
    SCOPED_TRACE(data.vt);
    CComPtr<IDispatch> made;
    EXPECT_EQ(Refusal(bugs->AddItem(data, &made)),
              std::make_pair(1800L, std::u16string(u"This method is disabled by event handler.")));
    EXPECT_FALSE(made);
    VariantClear(&data);
  }
  // The count is taken over both rounds: the veto has to stop the text's defect before the request
  // goes out, not after the server has stored it.
  EXPECT_EQ(Sent(u"PostBug").size(), 0u);
}

TEST_F(BugFactory, AServerThatMadeNoDefectIsAFailure) {
  // Zero and a negative number both stand for no defect made. The id in the server's answer
  // decides here, so an answer that arrives without an error can still end in a failure, and the
  // out slot has to stay null.
  for (const long long answered : {0LL, -1LL}) {
    requests_->SetCreatedBugId(answered);
    CComPtr<IDispatch> made;
    VARIANT data = Text(u"Lost");
    EXPECT_EQ(Refusal(DefectFactory()->AddItem(data, &made)),
              std::make_pair(1421L, std::u16string(u"Server failed to create requested object")));
    VariantClear(&data);
    EXPECT_FALSE(made);
  }
}

TEST_F(BugFactory, ListsAskForTheLinkFlagsAndTheRelatedData) {
  CComPtr<IList> list;
  ASSERT_EQ(DefectFactory()->NewList(CBstr(u""), &list), S_OK);
  const std::u16string request = Sent(u"GetBugValue").back();
  for (const char16_t* asked : {u"HAS_LINKAGE", u"HAS_OTHERS_LINKAGE", u"INCLUDE_RELATED_DATA"}) {
    CFrec record{CBstr(request)};
    record.ReadRecord();
    EXPECT_TRUE(record.Exists(asked));
    // The flags travel with an empty value, so it is their presence in the record that asks for
    // the data. Exists therefore has to be checked as well as the value.
    EXPECT_EQ(record.Get(asked).Str(), u"");
  }
  // The alerts come with the defects.
  CFrec record{CBstr(request)};
  record.ReadRecord();
  EXPECT_NE(record.Get(u"FIELDS").Str().find(u"ALERT_DATA"), std::u16string::npos);
}

TEST_F(BugFactory, RemovingADefectTellsTheOpenChangeSetsThatLinkedIt) {
  requests_->Update([](gateway::ProjectStore& store) {
    // Change 4 links two defects, so the test can tell a removed entry from an emptied field:
    // after defect 3 is gone, 9,3 has to become 9.
    store.Insert(u"CHANGE", 4, {{u"CH_DESCRIPTION", u"Fix"}, {u"CH_BUG_LINKS", u"9,3"}});
    store.Insert(u"CHANGE", 9, {{u"CH_DESCRIPTION", u"Other"}, {u"CH_BUG_LINKS", u"3"}});
  });
  // Change 4 is open; change 9 is not, and is skipped without error.
  CComPtr<IChange> change = As<IChange>(EntityOf(u"CChangeFactory", 4).get());
  ASSERT_TRUE(change);
  // The pointer is held across the removal and the same object is read again afterwards, so the
  // shorter list shows that the open object itself was told.
  EXPECT_EQ(Read(As<IBaseField>(change.get()).get(), u"CH_BUG_LINKS"), u"9,3");
  ASSERT_EQ(DefectFactory()->RemoveItem(Number(3)), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"DeleteBug").back(), u"IDS"), u"3");
  EXPECT_EQ(Read(As<IBaseField>(change.get()).get(), u"CH_BUG_LINKS"), u"9");
  // The last check looks into the gateway's store instead of the client's objects, so the defect
  // is known to be gone on the server's side too.
  EXPECT_EQ(requests_->Stored(u"BUG", 3, u"BG_STATUS"), u"(no row)");
}

TEST_F(BugFactory, SimilarDefectsOfAText) {
  CComPtr<IBugFactory2> bugs = DefectFactory();
  CComPtr<IList> list;
  // A ratio or text that cannot be used is refused: 101 here, while 50 and 10 are accepted below,
  // then an empty text and a null one.
  EXPECT_EQ(bugs->FindSimilarBugs(CBstr(u"login"), 101, &list), E_INVALIDARG);
  EXPECT_EQ(bugs->FindSimilarBugs(CBstr(u""), 10, &list), E_INVALIDARG);
  EXPECT_EQ(bugs->FindSimilarBugs(nullptr, 10, &list), E_INVALIDARG);
  // No call was heard, so the arguments are checked before the server is asked.
  EXPECT_EQ(Calls(u"GetSimilarBugsByText"), 0u);

  ASSERT_EQ(bugs->FindSimilarBugs(CBstr(u"login page password"), 50, &list), S_OK);
  EXPECT_EQ(IdsOfList(list.get()), (std::vector<LONG>{7, 12}));
  // The ratios stand in the order of the ids. Of the three words asked for, the summary of defect
  // 7 holds all, which gives 100; that of defect 12 holds login and page but not password, and two
  // of three gives 66 with the fraction dropped.
  EXPECT_EQ(RatiosOf(list.get()), (std::vector<LONG>{100, 66}));
  // The pointer is emptied before it is used as an out slot again, so whatever it holds afterwards
  // comes from the next call.
  list.Release();
  ASSERT_EQ(bugs->FindSimilarBugs(CBstr(u"nothing alike"), 10, &list), S_OK);
  ASSERT_TRUE(list);
  // Finding nothing is a success with an empty list. The list is checked for null first, because
  // IdsOfList gives an empty vector for a null list as well.
  EXPECT_EQ(IdsOfList(list.get()), (std::vector<LONG>{}));

  // An answer record without a defect's id spoils the whole answer.
  gateway_.Handle(u"GetSimilarBugsByText", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(u"{BG_BUG_ID:7,Ratio:90}{Ratio:80}");
  });
  list.Release();
  EXPECT_EQ(Refusal(bugs->FindSimilarBugs(CBstr(u"login"), 10, &list)),
            std::make_pair(1011L, std::u16string(u"Invalid key value.")));
  // The first record, with id 7 and ratio 90, was complete, yet no shortened list is handed out.
  EXPECT_FALSE(list);
}

// A graph builder whose definitions write down what they are given.
class GraphBuilderAtHand {
 public:
  // The creator and the nested functions capture this object and write into its log, so it has to
  // live as long as a builder or definition made by it can still be called.
  GraphBuilderAtHand() {
    RegisterConnectionObjectCreator(u"CGraphBuilder", [this](const CConnectionObjectArgs&, IDispatch** made) {
      auto* builder = new ScriptedObject();
      builder->members[u"CreateGraphDefinition"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
        // Both arguments are turned into text, which lets the expected log be written as plain
        // strings such as "definition 0 1".
        log.push_back(u"definition " + CBstr::FromVariant(args.at(0)) + u" " + CBstr::FromVariant(args.at(1)));
        auto* definition = new ScriptedObject();
        definition->members[u"Property"] = [this](const std::vector<VARIANT>& put, VARIANT*) {
          log.push_back(u"property " + CBstr::FromVariant(put.at(0)) + u" = " + CBstr::FromVariant(put.at(1)));
          return S_OK;
        };
        // Only the fact that a filter was put is written down, not which one, so the log cannot
        // tell two filters apart.
        definition->members[u"Filter"] = [this](const std::vector<VARIANT>&, VARIANT*) {
          log.push_back(u"filter");
          return S_OK;
        };
        // The result owns one reference, which is taken here before the raw pointer is stored in
        // the VARIANT.
        definition->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = definition;
        return S_OK;
      };
      builder->members[u"BuildGraph"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
        log.push_back(u"build");
        auto* graph = new ScriptedObject();
        graph->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = graph;
        return S_OK;
      };
      builder->AddRef();
      *made = builder;
      return S_OK;
    });
  }
  // The registration is taken back here, because the registered function points into this object
  // and would be called on a dead one by the next graph built in the process.
  ~GraphBuilderAtHand() { RegisterConnectionObjectCreator(u"CGraphBuilder", nullptr); }
  std::vector<std::u16string> log;
};

// Each row calls one graph method and compares the complete log of the scripted builder. Since the
// vectors must be equal, the order of the property puts, the filter before the build, and the
// absence of further puts are checked together.
TEST_F(BugFactory, GraphsAreBuiltByTheGraphBuilderWithTheDefectModule) {
  GraphBuilderAtHand builder;
  CComPtr<IBugFactory2> bugs = DefectFactory();
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(bugs->get_Filter(&filterObject), S_OK);
  VARIANT filter;
  VariantInit(&filter);
  // The VARIANT borrows the pointer without a reference of its own, so filterObject has to outlive
  // it and it must not be cleared. The date below owns its string and is cleared after the loop.
  filter.vt = VT_DISPATCH;
  filter.pdispVal = filterObject.get();
  VARIANT date = Text(u"2026-01-01");
  struct Case {
    const char* name;
    std::function<HRESULT(IDispatch**)> build;
    std::vector<std::u16string> log;
  };
  // In each log the definition starts with 0, the module that all four graphs share, and then the
  // kind of graph, 0 to 3. Property 12 carries the project list, which is empty except in the row
  // that passes P1;P2.
  const Case cases[] = {
      {"summary: the projects before the full path of a cycle",
       [&](IDispatch** g) {
         // The last flag is what adds "property 8 = -1": VARIANT_TRUE is -1, and it is written as
         // text. The other rows pass VARIANT_FALSE there and put no property 8 at all.
         return bugs->BuildSummaryGraph(CBstr(u"CY_CYCLE"), CBstr(u"BG_STATUS"), CBstr(u""), 0, filter, VARIANT_FALSE,
                                        VARIANT_TRUE, g);
       },
       {u"definition 0 0", u"property 0 = CY_CYCLE", u"property 1 = BG_STATUS", u"property 2 = ", u"property 12 = ",
        u"property 8 = -1", u"filter", u"build"}},
      {"age across projects",
       [&](IDispatch** g) {
         // The 30 and the zero after it leave no line in this log, so a change in how they are
         // handled would not be noticed here.
         return bugs->BuildMultiProjectAgeGraph(CBstr(u"BG_STATUS"), CBstr(u""), CBstr(u"P1;P2"), 30, 0, filter,
                                                VARIANT_FALSE, VARIANT_FALSE, g);
       },
       {u"definition 0 1", u"property 1 = BG_STATUS", u"property 2 = ", u"property 12 = P1;P2", u"filter",
        u"build"}},
      {"progress",
       [&](IDispatch** g) {
         // The date becomes property 3 and is put ahead of property 2, both here and in the trend
         // row.
         return bugs->BuildProgressGraph(CBstr(u"BG_STATUS"), CBstr(u""), VARIANT_TRUE, 0, 1, 0, filter, date,
                                         VARIANT_FALSE, VARIANT_FALSE, g);
       },
       {u"definition 0 2", u"property 1 = BG_STATUS", u"property 3 = 2026-01-01", u"property 2 = ",
        u"property 12 = ", u"filter", u"build"}},
      {"trend",
       [&](IDispatch** g) {
         return bugs->BuildTrendGraph(CBstr(u"BG_STATUS"), CBstr(u""), 0, filter, date, VARIANT_FALSE, VARIANT_FALSE,
                                      g);
       },
       {u"definition 0 3", u"property 1 = BG_STATUS", u"property 3 = 2026-01-01", u"property 2 = ",
        u"property 12 = ", u"filter", u"build"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder is shared by all rows, so its log has to start empty for each.
    builder.log.clear();
    CComPtr<IDispatch> graph;
    ASSERT_EQ(c.build(&graph), S_OK);
    EXPECT_TRUE(graph);
    EXPECT_EQ(builder.log, c.log);
  }
  VariantClear(&date);

  // A filter that is no object is refused before anything is built.
  builder.log.clear();
  CComPtr<IDispatch> graph;
  VARIANT text = Text(u"[Filter]");
  EXPECT_EQ(bugs->BuildSummaryGraph(CBstr(u""), CBstr(u"BG_STATUS"), CBstr(u""), 0, text, VARIANT_FALSE, VARIANT_FALSE,
                                    &graph),
            E_INVALIDARG);
  VariantClear(&text);
  EXPECT_FALSE(graph);
  // Only builds are counted, so a definition started before the filter is refused would not fail
  // the check.
  EXPECT_EQ(std::count(builder.log.begin(), builder.log.end(), std::u16string(u"build")), 0);
  // The performance graph builds nothing and says so with success, its
  // slot emptied.
  IDispatch* slot = bugs.get();  // not handed over: an out slot is written, never released
  EXPECT_EQ(bugs->BuildPerfGraph(CBstr(u""), CBstr(u""), 0, filter, filter, VARIANT_FALSE, VARIANT_FALSE, &slot),
            S_OK);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(BugFactory, TheDefectLinkFactoryListsTheLinkedDefectsColumns) {
  struct Case {
    const char16_t* className;
    const char16_t* suffix;
    std::vector<const char16_t*> in;
    std::vector<const char16_t*> out;
  };
  const Case cases[] = {
      {u"CAll2BugLinkFactory", u"~~BUG2BUGLINK", {u"BG_STATUS", u"BG_USER_01", u"BG_SUMMARY"},
       {u"BG_ATTACHMENT", u"BG_BUG_VER_STAMP", u"BG_USER_02"}},
      {u"CBug2OthersLinkFactory", u"~~BUG2OTHERLINK", {}, {u"BG_STATUS", u"BG_USER_01"}},
  };
  for (const Case& c : cases) {
    CComPtr<ILinkFactory> links = Links(c.className, 2, u"BUG", 12, c.suffix);
    // The two questions asked below are put to the class itself, so the interface pointer is cast
    // down to it; the cast adds no reference, and links keeps the object alive.
    auto* factory = dynamic_cast<CLinkFactory*>(links.get());
    ASSERT_TRUE(factory);
    for (const char16_t* column : c.in) {
      // The group starts at -1, so the 0 checked afterwards must have been written by the call.
      short group = -1;
      EXPECT_EQ(factory->GetFieldGroupOfField(column, &group), S_OK);
      EXPECT_EQ(group, 0);
    }
    for (const char16_t* column : c.out) {
      short group = -1;
      // A column that is not listed is answered with S_FALSE. SUCCEEDED would count that as
      // success, so a caller has to compare with S_OK.
      EXPECT_EQ(factory->GetFieldGroupOfField(column, &group), S_FALSE);
    }
    // Both know the defects' virtual fields.
    const std::vector<CBstr> virtuals = factory->VirtualFieldNames();
    EXPECT_NE(std::find(virtuals.begin(), virtuals.end(), CBstr(u"BG_LINKED")), virtuals.end());
  }
}

TEST_F(BugFactory, ADefectIsToldByItsOwnFace) {
  struct Case {
    const char* name;
    CComPtr<IDispatch> object;
    bool defect;
  };
  const Case cases[] = {
      {"a defect", EntityOf(u"CBugFactory", 7), true},
      {"a requirement", EntityOf(u"CReqFactory", 2), false},
      {"a change set", EntityOf(u"CChangeFactory", 1), false},
      {"a link", CComPtr<IDispatch>(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // IsDefect is also given a null pointer, in the last row, and has to answer false for it.
    EXPECT_EQ(IsDefect(c.object.get()), c.defect);
  }
  // A defect object makes the one link to it.
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  VARIANT target;
  VariantInit(&target);
  // The target only borrows the defect's pointer from the first row, which stays alive to the end
  // of the test, so it is not cleared.
  target.vt = VT_DISPATCH;
  target.pdispVal = cases[0].object.get();
  CComPtr<IDispatch> made;
  ASSERT_EQ(links->AddItem(target, &made), S_OK);
  EXPECT_EQ(FieldOf(made.get(), u"LN_BUG_ID"), u"7");
}

}  // namespace
}  // namespace qv::testing

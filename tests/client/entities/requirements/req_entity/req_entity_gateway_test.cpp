// The requirement entity at the gateway: what the root and a stored
// requirement refuse, what a new requirement posts, the status a type
// change brings, its paragraph and path (and a cycle of fathers), target
// releases and cycles in step, change events, and its link and trace
// factories.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/requirements/req_entity/req_types.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"

namespace qv::testing {
namespace {

using Requirements = RequirementsAtTheGateway;

TEST_F(Requirements, TheRootAndAStoredRequirementRefuseWhatOnlyANewOneMayChange) {
  CComPtr<IBaseField> root = Item(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(PutText(root.get(), u"RQ_REQ_NAME", u"Top"), ReqError(1304));
  EXPECT_EQ(PutText(root.get(), u"RQ_TYPE_ID", u"Functional"), ReqError(1304));
  EXPECT_EQ(Read(root.get(), u"RQ_REQ_NAME"), u"Requirements");
  CComPtr<IBaseField> stored = Item(2);
  ASSERT_TRUE(stored);
  EXPECT_EQ(PutText(stored.get(), u"RQ_FATHER_ID", u"4"), ReqError(1304));
  EXPECT_EQ(PutText(stored.get(), u"RQ_ISTEMPLATE", u"Y"), ReqError(1304));
  EXPECT_EQ(Read(stored.get(), u"RQ_FATHER_ID"), u"1");
  // The name is kept trimmed.
  EXPECT_EQ(PutText(stored.get(), u"RQ_REQ_NAME", u"  Sign in  "), S_OK);
  EXPECT_EQ(Read(stored.get(), u"RQ_REQ_NAME"), u"Sign in");
}

TEST_F(Requirements, ANewRequirementPostsItsPlaceAndAStatusByItsType) {
  const struct {
    const char16_t* type;  // null: the undefined type a new one starts with
    const char16_t* status;
  } cases[] = {{nullptr, u"Not Covered"}, {u"Folder", u"N/A"}, {u"Functional", u"Not Covered"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type ? qv::text::Utf16ToUtf8(c.type) : std::string("undefined"));
    const std::size_t before = Sent(u"PostReq").size();
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> added;
    ASSERT_EQ(factory_->AddItem(none, &added), S_OK);
    CComPtr<IBaseField> item;
    ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&item)), S_OK);
    EXPECT_EQ(PutText(item.get(), u"RQ_REQ_NAME", u"New one"), S_OK);
    if (c.type) {
      EXPECT_EQ(PutText(item.get(), u"RQ_TYPE_ID", c.type), S_OK);
    }
    ASSERT_EQ(item->Post(), S_OK);
    const std::vector<std::u16string> posts = Sent(u"PostReq");
    ASSERT_EQ(posts.size(), before + 1);
    EXPECT_EQ(EntryOf(posts.back(), u"METHOD"), u"CREATE");
    EXPECT_EQ(EntryOf(posts.back(), u"FATHERID"), u"0");
    EXPECT_EQ(EntryOf(posts.back(), u"ORDER"), u"-4");
    const std::u16string values = EntryOf(posts.back(), u"NEW_VALUES");
    EXPECT_EQ(EntryOf(values, u"RQ_REQ_STATUS"), c.status);
    // The place goes as ORDER and FATHERID, not as changed fields.
    EXPECT_EQ(EntryOf(values, u"RQ_ORDER_ID"), u"(none)");
    EXPECT_EQ(Read(item.get(), u"RQ_REQ_STATUS"), c.status);
  }
}

TEST_F(Requirements, ATypeChangeNeedsCoverageToFitAndLeavesNoSystemType) {
  CComPtr<IBaseField> covered = Item(2);
  ASSERT_TRUE(covered);
  // Told it is covered: a type without direct coverage is refused.
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  LONG event = requirements::kCoverCountChanged;
  CBstr count(u"2");
  entity->OnNotify(event, count, nullptr);
  EXPECT_EQ(entity->CoverCount(), 2);
  EXPECT_EQ(PutText(covered.get(), u"RQ_TYPE_ID", u"Folder"), ReqError(1304));
  EXPECT_EQ(Read(covered.get(), u"RQ_TYPE_ID"), u"3");
  // Neither into nor out of the system's own type, and the status stays.
  EXPECT_EQ(PutText(covered.get(), u"RQ_TYPE_ID", u"Business Model"), ReqError(1304));
  EXPECT_EQ(Read(covered.get(), u"RQ_REQ_STATUS"), u"Failed");
  // Not covered, a folder may be taken, and the status becomes N/A.
  CComPtr<IBaseField> free = Item(4);
  ASSERT_TRUE(free);
  EXPECT_EQ(PutText(free.get(), u"RQ_TYPE_ID", u"Folder"), S_OK);
  EXPECT_EQ(Read(free.get(), u"RQ_REQ_STATUS"), u"N/A");
  // Back to a covered type: Not Covered.
  EXPECT_EQ(PutText(free.get(), u"RQ_TYPE_ID", u"Functional"), S_OK);
  EXPECT_EQ(Read(free.get(), u"RQ_REQ_STATUS"), u"Not Covered");
}

TEST_F(Requirements, ParagraphAndPathWalkUpToTheRoot) {
  requirements::CQvBaseReq* deep = Requirement(3);
  ASSERT_TRUE(deep);
  CBstr text;
  ASSERT_EQ(deep->get_Paragraph(text), S_OK);
  EXPECT_EQ(text.Str(), u"1.2.4.1");
  ASSERT_EQ(deep->get_Path(text), S_OK);
  EXPECT_EQ(text.Str(), u"Requirements\\Folder A\\Login\\Password");
  requirements::CQvBaseReq* root = Requirement(0);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->get_Paragraph(text), S_OK);
  EXPECT_EQ(text.Str(), u"1");
  bool folder = false;
  ASSERT_EQ(Requirement(1)->get_IsFolder(folder), S_OK);
  EXPECT_FALSE(folder);  // the stored type is the number, not the name
}

TEST_F(Requirements, AFatherCycleInTheServersDataEndsTheWalkWithAnError) {
  // 1 below 3, which is below 2, which is below 1.
  store_.Update(u"REQ", 1, u"RQ_FATHER_ID", u"3");
  requirements::CQvBaseReq* deep = Requirement(3);
  ASSERT_TRUE(deep);
  CBstr text(u"left");
  EXPECT_EQ(deep->get_Paragraph(text), ReqError(5000));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(deep->get_Path(text), ReqError(5000));
}

// Reading a requirement again tells the open requirements below it, which
// read themselves again and tell theirs: one call refreshes the loaded
// subtree, each requirement once. A father cycle in the server's data
// brings the cascade back to one it already read, which ends it.
TEST_F(Requirements, ARefreshReadsTheOpenSubtreeAgainOnceEvenAroundAFatherCycle) {
  const struct {
    const char* name;
    bool afterChildUpdate;
    bool cycle;
  } cases[] = {{"with children", false, false},
               {"after a child update", true, false},
               {"around a cycle", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CComPtr<IBaseField>> open;
    for (const LONG id : {1, 2, 3, 4}) {
      open.push_back(Item(id));
      ASSERT_TRUE(open.back());
      // Loaded before the server changes the row.
      ASSERT_NE(Read(open.back().get(), u"RQ_REQ_NAME"), u"(failed)");
    }
    const std::u16string suffix = c.afterChildUpdate ? u" (u)" : c.cycle ? u" (c)" : u" (w)";
    requests_->Update([&](gateway::ProjectStore& store) {
      for (const long long id : {1, 2, 3, 4}) {
        store.Update(u"REQ", id, u"RQ_REQ_NAME", u"Name " + std::u16string(CBstr(static_cast<LONG>(id)).Str()) + suffix);
      }
      if (c.cycle) store.Update(u"REQ", 1, u"RQ_FATHER_ID", u"3");
    });
    gateway_.Log().Clear();
    requirements::CQvBaseReq* top = Requirement(1);
    ASSERT_TRUE(top);
    EXPECT_EQ(c.afterChildUpdate ? top->RefreshAfterChildUpdate() : top->RefreshWithChildren(), S_OK);
    EXPECT_EQ(Sent(u"GetReqValue").size(), 4u);
    for (std::size_t i = 0; i < open.size(); ++i) {
      EXPECT_EQ(Read(open[i].get(), u"RQ_REQ_NAME"),
                u"Name " + std::u16string(CBstr(static_cast<LONG>(i + 1)).Str()) + suffix);
    }
    // Requirement 0 is no father of the subtree: it was not read.
    if (c.cycle) {
      requests_->Update([](gateway::ProjectStore& store) { store.Update(u"REQ", 1, u"RQ_FATHER_ID", u"0"); });
    }
  }
}

TEST_F(Requirements, TargetReleasesAndCyclesStayInStep) {
  cycles_->releaseOf = {{11, 3}, {12, 5}, {13, 7}, {14, 9}};
  store_.Update(u"REQ", 2, u"RQ_TARGET_RCYC", u"11;12;13;14");
  CComPtr<IBaseField> item = Item(2);
  ASSERT_TRUE(item);
  // Cycles of releases no longer targeted go.
  EXPECT_EQ(PutText(item.get(), u"RQ_TARGET_REL", u"3;5"), S_OK);
  EXPECT_EQ(Read(item.get(), u"RQ_TARGET_RCYC"), u"11;12");
  // A cycle brings its release along.
  EXPECT_EQ(PutText(item.get(), u"RQ_TARGET_RCYC", u"12;13"), S_OK);
  EXPECT_EQ(Read(item.get(), u"RQ_TARGET_REL"), u"3;5;7");
  // A cycle no release is known of fails the match.
  EXPECT_EQ(PutText(item.get(), u"RQ_TARGET_RCYC", u"99"), E_INVALIDARG);
  // Without the releases' service a change that needs it fails.
  SetReqCycleReleases(nullptr);
  EXPECT_EQ(PutText(item.get(), u"RQ_TARGET_REL", u"3"), E_NOTIMPL);
}

TEST_F(Requirements, ChangeEventsKeepTheOpenRequirementCurrent) {
  requirements::CQvBaseReq* entity = Requirement(1);
  ASSERT_TRUE(entity);
  CComPtr<IBaseField> item = Item(1);
  ASSERT_TRUE(item);
  EXPECT_EQ(Read(item.get(), u"RQ_NO_OF_SONS"), u"2");
  const struct {
    LONG event;
    const char16_t* text;
    const char16_t* field;
    const char16_t* value;
  } cases[] = {
      {requirements::kSonAdded, u"3", u"RQ_NO_OF_SONS", u"5"},
      {requirements::kSonRemoved, u"1", u"RQ_NO_OF_SONS", u"4"},
      {requirements::kOrderChanged, u"7", u"RQ_ORDER_ID", u"7"},
      {requirements::kRichContentAdded, u"", u"RQ_HAS_RICH_CONTENT", u"Y"},
      {requirements::kTraceCountChanged, u"HAS_TRACED_TO,2", u"HAS_TRACED_TO", u"Y"},
      {requirements::kTraceCountChanged, u"HAS_TRACED_TO,0", u"HAS_TRACED_TO", u"N"},
      // Another name before the comma, or none, changes nothing.
      {requirements::kTraceCountChanged, u"RQ_REQ_NAME,1", u"RQ_REQ_NAME", u"Folder A"},
      {requirements::kTraceCountChanged, u",1", u"HAS_TRACED_TO", u"N"},
      {requirements::kLinkCountChanged, u"4", u"RQ_HAS_LINKAGE", u"Y"},
      // A link factory's removal tells the count as 7, a link's post as 30.
      {requirements::kLinkCountRemoved, u"0", u"RQ_HAS_LINKAGE", u"N"},
      {requirements::kLinkCountChanged, u"1", u"RQ_HAS_LINKAGE", u"Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.text));
    LONG event = c.event;
    CBstr text(c.text);
    entity->OnNotify(event, text, nullptr);
    EXPECT_EQ(Read(item.get(), c.field), c.value);
  }
  // A count not known stays unknown.
  CComPtr<IBaseField> other = Item(4);
  requirements::CQvBaseReq* unknown = Requirement(4);
  ASSERT_TRUE(other && unknown);
  unknown->SetLoadedFieldValue(CBstr(u"RQ_NO_OF_SONS"), CBstr(u"-1"));
  LONG event = requirements::kSonAdded;
  CBstr one(u"1");
  unknown->OnNotify(event, one, nullptr);
  EXPECT_EQ(Read(other.get(), u"RQ_NO_OF_SONS"), u"-1");
}

TEST_F(Requirements, ThePostOfANewRequirementTellsItsFatherOfOneMoreSon) {
  requirements::CQvBaseReq* father = Requirement(1);
  ASSERT_TRUE(father);
  CComPtr<IBaseField> fatherItem = Item(1);
  EXPECT_EQ(Read(fatherItem.get(), u"RQ_NO_OF_SONS"), u"2");
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> added;
  ASSERT_EQ(factory_->AddItem(none, &added), S_OK);
  CComPtr<IBaseField> item;
  ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&item)), S_OK);
  EXPECT_EQ(PutText(item.get(), u"RQ_FATHER_ID", u"1"), S_OK);
  EXPECT_EQ(PutText(item.get(), u"RQ_REQ_NAME", u"Below A"), S_OK);
  ASSERT_EQ(item->Post(), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"PostReq").back(), u"FATHERID"), u"1");
  EXPECT_EQ(Read(fatherItem.get(), u"RQ_NO_OF_SONS"), u"3");
  // Once stored, its father is fixed.
  EXPECT_EQ(PutText(item.get(), u"RQ_FATHER_ID", u"2"), ReqError(1304));
}

TEST_F(Requirements, TheDefectLinkFactoryIsKeptAndTraceFactoriesAreNew) {
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(entity->get_BugLinkFactory(&first), S_OK);
  ASSERT_EQ(entity->get_BugLinkFactory(&second), S_OK);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  CComPtr<IDispatch> to;
  CComPtr<IDispatch> again;
  ASSERT_EQ(entity->get_ReqTraceFactory(1, &to), S_OK);
  ASSERT_EQ(entity->get_ReqTraceFactory(1, &again), S_OK);
  ASSERT_TRUE(to && again);
  EXPECT_NE(to.get(), again.get());
  EXPECT_EQ(entity->get_BugLinkFactory(nullptr), E_POINTER);
}

TEST_F(Requirements, AMoveTellsBothFathersAndTheRequirementsItReorders) {
  // The server's answer of a move of 3 from below 2 to below 4.
  CFrec moved;
  moved.Add(u"3", u"1");
  moved.Add(u"4", u"5");
  CFrec fields;
  fields.Add(u"RQ_FATHER_ID", u"4");
  fields.Add(u"RQ_ORDER_ID", u"1");
  CFrec answer;
  answer.Add(u"OLD_FATHER", u"2");
  answer.Add(u"FIELDS", fields.WriteText());
  answer.Add(u"MOVED_REQ", moved.WriteText());
  const std::u16string reply = answer.WriteText().Str();
  gateway_.Handle(u"PostReq",
                  [reply](const gateway::GatewayRequest&) -> gateway::Reply { return gateway::Answer().Text(reply); });
  CComPtr<IBaseField> oldFather = Item(2);
  CComPtr<IBaseField> newFather = Item(4);
  ASSERT_TRUE(oldFather && newFather);
  EXPECT_EQ(Read(oldFather.get(), u"RQ_NO_OF_SONS"), u"1");
  requirements::CQvBaseReq* moving = Requirement(3);
  ASSERT_TRUE(moving);
  ASSERT_EQ(moving->Move(4, requirements::kPositionLast), S_OK);
  const std::u16string sent = Sent(u"PostReq").back();
  EXPECT_EQ(EntryOf(sent, u"METHOD"), u"MOVE");
  EXPECT_EQ(EntryOf(sent, u"ID"), u"3");
  EXPECT_EQ(EntryOf(sent, u"NEW_FATHER"), u"4");
  EXPECT_EQ(EntryOf(sent, u"NEW_ORDER"), u"-4");
  // Not holding its lock, it asks for no release.
  EXPECT_EQ(EntryOf(sent, u"UNLOCK"), u"(none)");
  CComPtr<IBaseField> item = Item(3);
  EXPECT_EQ(Read(item.get(), u"RQ_FATHER_ID"), u"4");
  EXPECT_EQ(Read(newFather.get(), u"RQ_NO_OF_SONS"), u"1");
  EXPECT_EQ(Read(oldFather.get(), u"RQ_NO_OF_SONS"), u"0");
  EXPECT_EQ(Read(newFather.get(), u"RQ_ORDER_ID"), u"5");
}

TEST_F(Requirements, AValueGivenToTheChildrenIsAskedOfTheServerByNameAndField) {
  gateway_.Handle(u"PopulateReqReleaseValue",
                  [](const gateway::GatewayRequest&) -> gateway::Reply { return gateway::Answer().Text(u""); });
  requirements::CQvBaseReq* folder = Requirement(1);
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->PopulateValueToChildren(CBstr(u"RQ_TARGET_REL")), S_OK);
  const std::vector<std::u16string> sent = Sent(u"PopulateReqReleaseValue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntryOf(sent[0], u"ID"), u"1");
  EXPECT_EQ(EntryOf(sent[0], u"FIELD_NAME"), u"RQ_TARGET_REL");
  // The server's refusal is the caller's.
  gateway_.Handle(u"PopulateReqReleaseValue", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer::Error(1421, u"refused");
  });
  EXPECT_TRUE(FAILED(folder->PopulateValueToChildren(CBstr(u"RQ_TARGET_RCYC"))));
}

}  // namespace
}  // namespace qv::testing

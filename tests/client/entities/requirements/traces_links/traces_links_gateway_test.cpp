// Traces between requirements and links between defects and other
// entities, through the automation objects their factories hand out, over
// a project opened at the loopback gateway.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/client/entities/requirements/traces_links/items_fixture.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

using Told = std::vector<std::pair<LONG, std::u16string>>;

// A post's answer: the new item 9 and, in MORE_INFO, each requirement's
// new count.
std::u16string CountersAnswer(const char16_t* counter,
                              std::vector<std::pair<const char16_t*, const char16_t*>> counts) {
  // The counts form a record list of their own, whose text becomes a single value of the outer
  // answer. For LINK_COUNT with {2, 1} the inner list holds one record, REQID 2 and LINK_COUNT 1.
  // EndRecord closes each pair, so several requirements stay apart.
  CFrec counters;
  for (const auto& [requirement, count] : counts) {
    counters.Add(u"REQID", requirement);
    counters.Add(counter, count);
    counters.EndRecord();
  }
  CFrec answer;
  answer.Add(u"ID", u"9");
  answer.Add(u"MORE_INFO", counters.GetText());
  return answer.WriteText().Str();
}

// The one stored trace runs from requirement 2 to requirement 3. It is reached from 2 with
// direction 1 and from 3 with direction 0.
class Traces : public ItemsAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ItemsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.Insert(u"REQ_TRACE", 1, {{u"RT_FROM_REQ_ID", u"2"}, {u"RT_TO_REQ_ID", u"3"}});
    });
  }
  // Direction 1 gives the traces that lead from the owner and 0 those that lead to it, which the
  // requests spell as TRACED_TO and TRACED_FROM. The 7 is the type number that goes with REQ, as
  // for the requirement's links further down. The key owns its text and is cleared once the
  // factory is made.
  CComPtr<IBaseFactory> TraceFactory(LONG owner, LONG direction) {
    VARIANT key = TextKey(KeyOf(u"REQ", owner));
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateReqTraceFactory(7, key, false, direction, Link(), &made), S_OK);
    VariantClear(&key);
    return As<IBaseFactory>(made.get());
  }
  CComPtr<ITrace> TraceItem(IBaseFactory* factory, VARIANT key) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(key, &item), S_OK);
    return As<ITrace>(item.get());
  }
};

TEST_F(Traces, AStoredTraceNamesItsRequirementsAndKeepsThem) {
  // The factory is a temporary that is released at the end of this statement, so the trace has to
  // work without the test holding its factory.
  CComPtr<ITrace> trace = TraceItem(TraceFactory(2, 1).get(), Number(1));
  ASSERT_TRUE(trace);
  CComPtr<IDispatch> from, to;
  ASSERT_EQ(trace->get_FromReq(&from), S_OK);
  ASSERT_EQ(trace->get_ToReq(&to), S_OK);
  EXPECT_EQ(IdOf(from.get()), 2);
  EXPECT_EQ(IdOf(to.get()), 3);

  // The traced side is fixed once stored, and the joined requirement's
  // columns are never the trace's to change.
  EXPECT_EQ(Refusal(trace->put_TracedReq(to.get())),
            std::make_pair(5210L, std::u16string(u"Only virtual trace entity can be assigned with traced requirement")));
  VARIANT name = Text(u"Renamed");
  // The column belongs to the joined requirement. It is refused in this lower-case spelling too.
  EXPECT_EQ(Refusal(trace->put_Field(CBstr(u"rq_req_name"), name)),
            std::make_pair(1304L, std::u16string(u"Can't modify read-only property.")));
  VariantClear(&name);

}

// One row seen from its two requirements is two objects, each knowing the
// requirement it was reached from; their fetches name each one's side.
TEST_F(Traces, TheTwoEndsOfATraceAreObjectsOfTheirOwn) {
  CComPtr<ITrace> fromTwo = TraceItem(TraceFactory(2, 1).get(), Number(1));
  CComPtr<ITrace> fromThree = TraceItem(TraceFactory(3, 0).get(), Number(1));
  ASSERT_TRUE(fromTwo && fromThree);
  // Compared as IUnknown because COM promises a single pointer per object for that interface only.
  // Two ITrace pointers could differ and still belong to one object.
  EXPECT_NE(As<IUnknown>(fromTwo.get()).get(), As<IUnknown>(fromThree.get()).get());
  struct Case {
    ITrace* trace;
    const char16_t* owner;
    const char16_t* direction;
  };
  for (const Case& c : {Case{fromTwo.get(), u"2", u"TRACED_TO"}, Case{fromThree.get(), u"3", u"TRACED_FROM"}}) {
    // Takes the first character only, which is enough for the one-digit owners used here.
    SCOPED_TRACE(std::string(c.owner, c.owner + 1));
    // Reading the field is what makes the object fetch its row, so the last GetTraceValue request
    // belongs to this case. Reading both objects first would leave only the second one's request
    // at the end.
    EXPECT_EQ(FieldOf(c.trace, u"RT_TO_REQ_ID"), u"3");
    const std::u16string fetch = Sent(u"GetTraceValue").back();
    EXPECT_EQ(EntryOf(fetch, u"REQ_ID"), c.owner);
    EXPECT_EQ(EntryOf(fetch, u"TRACE_DIRECTION"), c.direction);
  }
}

TEST_F(Traces, ANewTraceTakesItsTracedRequirementAndTellsTheCountsOfItsPost) {
  CComPtr<IBaseFactory> traces = TraceFactory(2, 1);
  CComPtr<IDispatch> made;
  ASSERT_EQ(traces->AddItem(Null(), &made), S_OK);
  CComPtr<ITrace> trace = As<ITrace>(made.get());
  ASSERT_TRUE(trace);
  // It starts with its owner on the owner's side, and is not on the
  // server to be locked.
  EXPECT_EQ(FieldOf(trace.get(), u"RT_FROM_REQ_ID"), u"2");
  // Starts as true, so the false seen after LockObject must have been written by the call, even
  // though it answers S_FALSE.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(trace->LockObject(&flag), S_FALSE);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(trace->get_IsLocked(&flag), S_FALSE);

  // Only a requirement can be traced.
  CComPtr<IDispatch> defect = EntityOf(u"CBugFactory", 7);
  EXPECT_EQ(Refusal(trace->put_TracedReq(defect.get())),
            std::make_pair(5100L, std::u16string(u"Invalid object has been passed.")));
  CComPtr<IDispatch> four = EntityOf(u"CReqFactory", 4);
  // The earlier refusal left the trace usable: it still accepts a proper requirement afterwards.
  ASSERT_EQ(trace->put_TracedReq(four.get()), S_OK);
  EXPECT_EQ(FieldOf(trace.get(), u"RT_TO_REQ_ID"), u"4");

  // The server's answer names the requirements whose counts changed, each
  // as its flag and count: 2 now traces to 3 and 4, 4 is traced from 2.
  const auto two = WatchRequirement(2);
  const auto four_ = WatchRequirement(4);
  ASSERT_EQ(trace->Post(), S_OK);
  const std::u16string post = Sent(u"PostTrace").back();
  EXPECT_EQ(EntryOf(post, u"METHOD"), u"CREATE");
  CFrec values;
  CFrec sent{CBstr(post)};
  sent.ReadRecord();
  // NEW_VALUES is a record nested in the request. It is taken out into a CFrec of its own and has
  // to be read like the outer one before its fields can be looked up.
  sent.GetRecord(u"NEW_VALUES", values);
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"RT_FROM_REQ_ID").Str(), u"2");
  EXPECT_EQ(values.Get(u"RT_TO_REQ_ID").Str(), u"4");
  EXPECT_EQ(two->told, (Told{{29, u"HAS_TRACED_TO,2"}}));
  EXPECT_EQ(four_->told, (Told{{29, u"HAS_TRACED_FROM,1"}}));

  // Its removal tells the counts left, the last trace of 4 as 0.
  VARIANT id;
  VariantInit(&id);
  // The trace has an id to remove it by only now that the post has stored it.
  ASSERT_EQ(trace->get_ID(&id), S_OK);
  ASSERT_EQ(traces->RemoveItem(id), S_OK);
  VariantClear(&id);
  // What a subscriber was told adds up, so the expected lists begin with the post's events. The
  // removal then adds 1 for requirement 2, whose trace to 3 remains, and 0 for requirement 4.
  EXPECT_EQ(two->told, (Told{{29, u"HAS_TRACED_TO,2"}, {29, u"HAS_TRACED_TO,1"}}));
  EXPECT_EQ(four_->told, (Told{{29, u"HAS_TRACED_FROM,1"}, {29, u"HAS_TRACED_FROM,0"}}));
}

// Each link has a defect in LN_BUG_ID and its other end in LN_ENTITY_TYPE and LN_ENTITY_ID. Link 1
// has a defect at both ends, so which one is the target depends on the owner; link 2 has a defect
// at one end only.
class LinkItems : public ItemsAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ItemsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      // Defect 3 linked to defect 8; test 5 linked to defect 7.
      store.Insert(u"LINK", 1, {{u"LN_BUG_ID", u"8"}, {u"LN_ENTITY_TYPE", u"BUG"}, {u"LN_ENTITY_ID", u"3"}});
      store.Insert(u"LINK", 2, {{u"LN_BUG_ID", u"7"}, {u"LN_ENTITY_TYPE", u"TEST"}, {u"LN_ENTITY_ID", u"5"}});
    });
  }
  CComPtr<ILink> LinkItem(ILinkFactory* factory, LONG id) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Number(id), &item), S_OK);
    return As<ILink>(item.get());
  }
};

TEST_F(LinkItems, TheTargetIsTheOtherEndSeenFromTheOwner) {
  struct Case {
    const char16_t* ownerTable;
    LONG ownerType;
    LONG owner;
    LONG link;
    LONG target;
  };
  // The first two cases read the same link 1 from its two ends: owner 3 sees 8 as the target, and
  // owner 8 sees 3. A fixed choice of column would pass one of them and fail the other.
  const Case cases[] = {
      {u"BUG", 2, 3, 1, 8},
      {u"BUG", 2, 8, 1, 3},
      // An owner that is no defect always leads to the link's defect.
      {u"TEST", 10, 5, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    // Type 2 is a defect. Its key carries this suffix when it owns links to other defects, while
    // the test owner's key is used plain.
    const char16_t* suffix = c.ownerType == 2 ? u"~~BUG2BUGLINK" : u"";
    CComPtr<ILink> link = LinkItem(Links(u"CAll2BugLinkFactory", c.ownerType, c.ownerTable, c.owner, suffix).get(), c.link);
    ASSERT_TRUE(link);
    CComPtr<IDispatch> target, source;
    ASSERT_EQ(link->get_TargetEntity(&target), S_OK);
    EXPECT_EQ(IdOf(target.get()), c.target);
    // The source is read for defect owners only, where it must be the owner itself: 3 in the first
    // case and 8 in the second.
    if (c.ownerType == 2) {
      ASSERT_EQ(link->get_SourceEntity(&source), S_OK);
      EXPECT_EQ(IdOf(source.get()), c.owner);
    }
  }
}

TEST_F(LinkItems, AStoredLinkKeepsItsTargetAndTheDefectsColumnsAreReadOnly) {
  CComPtr<ILink> link = LinkItem(Links(u"CAll2BugLinkFactory", 2, u"BUG", 3, u"~~BUG2BUGLINK").get(), 1);
  ASSERT_TRUE(link);
  CComPtr<IDispatch> other = EntityOf(u"CBugFactory", 7);
  // The call reports success but changes nothing: LN_BUG_ID stays 8 and the link stays unmodified.
  // A caller cannot tell this from the result, unlike the stored trace, which refuses a new
  // requirement with 5210.
  EXPECT_EQ(link->put_TargetEntity(other.get()), S_OK);
  EXPECT_EQ(FieldOf(link.get(), u"LN_BUG_ID"), u"8");
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(link->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  VARIANT status = Text(u"Closed");
  // BG_STATUS is a column of the linked defect that is read along with the link, so it can be
  // changed only on the defect.
  EXPECT_EQ(Refusal(link->put_Field(CBstr(u"BG_STATUS"), status)),
            std::make_pair(1304L, std::u16string(u"Can't modify read-only property.")));
  VariantClear(&status);
  // Its fetch named the owner and the kind of target.
  const std::u16string fetch = Sent(u"GetLinkValue").back();
  // Link 1 was reached from defect 3, so 3 is the source here, although the row holds it in
  // LN_ENTITY_ID and not in LN_BUG_ID.
  EXPECT_EQ(EntryOf(fetch, u"SOURCE_ID"), u"3");
  EXPECT_EQ(EntryOf(fetch, u"SOURCE_TYPE"), u"BUG");
  EXPECT_EQ(EntryOf(fetch, u"TARGET_TYPE"), u"BUG");
}

TEST_F(LinkItems, ANewLinkOfARequirementTakesADefectAndTellsTheLinkCountOfItsPost) {
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  CComPtr<IDispatch> made;
  ASSERT_EQ(links->AddItem(Null(), &made), S_OK);
  CComPtr<ILink> link = As<ILink>(made.get());
  ASSERT_TRUE(link);
  VARIANT_BOOL flag = VARIANT_TRUE;
  // The new link has no row at the server yet, so there is nothing to lock and the answer is
  // S_FALSE, as for a new trace.
  EXPECT_EQ(link->LockObject(&flag), S_FALSE);
  // Only a defect can be the target.
  CComPtr<IDispatch> requirement = EntityOf(u"CReqFactory", 4);
  EXPECT_EQ(Refusal(link->put_TargetEntity(requirement.get())),
            std::make_pair(5100L, std::u16string(u"Invalid object has been passed.")));
  CComPtr<IDispatch> defect = EntityOf(u"CBugFactory", 7);
  ASSERT_EQ(link->put_TargetEntity(defect.get()), S_OK);
  CComPtr<IDispatch> linkedBy;
  // The requirement that owns the factory is known before the post, without having been set by the
  // test.
  ASSERT_EQ(link->get_LinkedByEntity(&linkedBy), S_OK);
  EXPECT_EQ(IdOf(linkedBy.get()), 2);

  const auto two = WatchRequirement(2);
  const std::u16string answer = CountersAnswer(u"LINK_COUNT", {{u"2", u"1"}});
  // Takes the place of the gateway's own answer to PostLink, so the count told below comes from
  // this text and not from the store. The answer is captured by copy, and the handler does not
  // depend on the local variable.
  gateway_.Handle(u"PostLink", [answer](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(answer);
  });
  ASSERT_EQ(link->Post(), S_OK);
  CFrec values;
  CFrec sent{CBstr(Sent(u"PostLink").back())};
  sent.ReadRecord();
  sent.GetRecord(u"NEW_VALUES", values);
  values.ReadRecord();
  // The defect goes into LN_BUG_ID and the owner into the entity columns: the test set only the
  // target, and the rest came from the factory's owner.
  EXPECT_EQ(values.Get(u"LN_BUG_ID").Str(), u"7");
  EXPECT_EQ(values.Get(u"LN_ENTITY_TYPE").Str(), u"REQ");
  EXPECT_EQ(values.Get(u"LN_ENTITY_ID").Str(), u"2");
  // Event 30 carries the bare count, unlike event 29 for traces, which puts the name of a flag
  // before it.
  EXPECT_EQ(two->told, (Told{{30, u"1"}}));
}

// The wrappers answer for their own faces only (every generic face is
// theirs), and trace the generic members under their own names.
TEST_F(LinkItems, TheWrappersAnswerErrorInfoForTheirOwnFacesAndTraceTheirMembers) {
  // Only the link is a stored row. The trace, the change and the entry are made new with a null
  // key and never posted, which is enough to ask about their interfaces and to trace their calls.
  CComPtr<ILink> link = LinkItem(Links(u"CAll2BugLinkFactory", 2, u"BUG", 3, u"~~BUG2BUGLINK").get(), 1);
  CComPtr<ITrace> trace;
  {
    VARIANT key = TextKey(KeyOf(u"REQ", 2));
    CComPtr<IDispatch> made;
    ASSERT_EQ(CreateReqTraceFactory(7, key, false, 1, Link(), &made), S_OK);
    VariantClear(&key);
    CComPtr<IDispatch> item;
    ASSERT_EQ(As<IBaseFactory>(made.get())->AddItem(Null(), &item), S_OK);
    trace = As<ITrace>(item.get());
  }
  CComPtr<IChange> change;
  CComPtr<IChangeEntry> entry;
  {
    CComPtr<IDispatch> item;
    ASSERT_EQ(Bound(u"CChangeFactory")->AddItem(Null(), &item), S_OK);
    change = As<IChange>(item.get());
    ASSERT_TRUE(change);
    CComPtr<IDispatch> entries;
    ASSERT_EQ(change->get_ChangeEntryFactory(&entries), S_OK);
    CComPtr<IDispatch> made;
    ASSERT_EQ(As<IBaseFactory>(entries.get())->AddItem(Null(), &made), S_OK);
    entry = As<IChangeEntry>(made.get());
  }
  ASSERT_TRUE(link && trace && entry);
  struct Object {
    IUnknown* object;
    const IID* own;
    const IID* other;
    // The answer expected for IBaseFieldEx: S_OK for the change and its entry, S_FALSE for the
    // link and the trace.
    HRESULT withHistory;
  };
  // The foreign face in each row is the own face of the next row, and the last row takes the first
  // one's. Each object is thus asked about a face that another wrapper really answers for.
  const Object objects[] = {
      {link.get(), &ILink::kIid, &ITrace::kIid, S_FALSE},
      {trace.get(), &ITrace::kIid, &IChange::kIid, S_FALSE},
      {change.get(), &IChange::kIid, &IChangeEntry::kIid, S_OK},
      {entry.get(), &IChangeEntry::kIid, &ILink::kIid, S_OK},
  };
  for (const Object& o : objects) {
    // The position in the table tells which object a failure belongs to.
    SCOPED_TRACE(static_cast<int>(&o - objects));
    CComPtr<ISupportErrorInfo> info = As<ISupportErrorInfo>(o.object);
    ASSERT_TRUE(info);
    for (const IID* face : {o.own, &IBaseField::kIid, &IObjectLockingSupport::kIid, &IObjectLockingSupport2::kIid,
                            &IID__IBaseField, &IBaseField2::kIid, &IBaseField3::kIid, &IBaseField4::kIid}) {
      EXPECT_EQ(info->InterfaceSupportsErrorInfo(*face), S_OK);
    }
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IBaseFieldEx::kIid), o.withHistory);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(*o.other), S_FALSE);

    // The lock members under their names with the leading underscore.
    CComPtr<IObjectLockingSupport> locking = As<IObjectLockingSupport>(o.object);
    ASSERT_TRUE(locking);
    // The results of the three calls are ignored, since objects that are not stored cannot be
    // locked. Only the names the calls leave in the trace are compared.
    const std::vector<std::u16string> traced = TracedMethods([&] {
      VARIANT_BOOL flag = VARIANT_FALSE;
      locking->get_IsLocked(&flag);
      locking->LockObject(&flag);
      locking->UnLockObject();
    });
    // Names without the underscore are left out, so other methods traced along the way do not
    // disturb the comparison. The order and the number of the remaining names still count.
    std::vector<std::u16string> own;
    for (const std::u16string& name : traced) {
      if (!name.empty() && name.front() == u'_') own.push_back(name);
    }
    EXPECT_EQ(own, (std::vector<std::u16string>{u"_get_IsLocked", u"_LockObject", u"_UnLockObject"}));
  }
}

// A link's Refresh only reads it again: what was changed here gives way
// to what is stored.
TEST_F(LinkItems, ALinksRefreshReadsItAgain) {
  CComPtr<ILink> link = LinkItem(Links(u"CAll2BugLinkFactory", 2, u"BUG", 3, u"~~BUG2BUGLINK").get(), 1);
  ASSERT_TRUE(link);
  VARIANT other = Text(u"12");
  // Writing the column directly does take effect on a stored link, whereas put_TargetEntity leaves
  // it as it was. The 12 is held only in this object until a post, so Refresh can replace it with
  // the stored 8.
  ASSERT_EQ(link->put_Field(CBstr(u"LN_BUG_ID"), other), S_OK);
  VariantClear(&other);
  EXPECT_EQ(FieldOf(link.get(), u"LN_BUG_ID"), u"12");
  ASSERT_TRUE(SUCCEEDED(link->Refresh()));
  EXPECT_EQ(FieldOf(link.get(), u"LN_BUG_ID"), u"8");
  VARIANT_BOOL modified = VARIANT_TRUE;
  // The refreshed link also counts as unmodified, so the dropped 12 is not waiting for a later
  // post.
  ASSERT_EQ(link->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
}

}  // namespace
}  // namespace qv::testing

// The defect entity and its automation object at the gateway: a new
// defect's defaults, release and cycle kept in step, similar defects,
// change links, subject, link factories, the lock rule of a system
// session, the events it follows and its alerts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/link/login_info.h"
#include "client/core/link/user_session.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/entities/defects/bugs/bugs_fixture.h"

namespace qv::testing {
namespace {

using Defects = BugsAtTheGateway;

TEST_F(Defects, ANewDefectIsNewAndFoundByTheUserWithoutBeingChanged) {
  CComPtr<IBugFactory2> bugs = DefectFactory();
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> made;
  ASSERT_EQ(bugs->AddItem(Null(), &made), S_OK);
  CComPtr<IBug2> bug = As<IBug2>(made.get());
  ASSERT_TRUE(bug);
  const auto session = UserSessionOf(Link());
  ASSERT_TRUE(session);
  EXPECT_EQ(Read(bug.get(), u"BG_STATUS"), u"New");
  EXPECT_EQ(Read(bug.get(), u"BG_DETECTED_BY"), session->UserName().Str());
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(bug->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  // Its link factories are made only when first asked for.
  qv::defects::CQvBaseBug* entity = EntityOfBug(bug.get());
  ASSERT_TRUE(entity);
  EXPECT_FALSE(entity->HasLinkFactories());
}

TEST_F(Defects, ReleaseAndCycleFollowEachOther) {
  CComPtr<IBug2> bug = Bug(7);
  ASSERT_TRUE(bug);
  // A cycle of another release moves the release; a release the cycle is
  // not of empties the cycle.
  ASSERT_EQ(Put(bug.get(), u"BG_TARGET_RCYC", Number(31)), S_OK);
  EXPECT_EQ(Read(bug.get(), u"BG_TARGET_REL"), u"3");
  ASSERT_EQ(Put(bug.get(), u"BG_TARGET_REL", Number(4)), S_OK);
  EXPECT_EQ(Read(bug.get(), u"BG_TARGET_RCYC"), u"");
  ASSERT_EQ(Put(bug.get(), u"BG_TARGET_RCYC", Number(41)), S_OK);
  EXPECT_EQ(Read(bug.get(), u"BG_TARGET_REL"), u"4");
  // The release of the cycle already: the cycle stays.
  ASSERT_EQ(Put(bug.get(), u"BG_TARGET_REL", Number(4)), S_OK);
  EXPECT_EQ(Read(bug.get(), u"BG_TARGET_RCYC"), u"41");

  // An empty cycle leaves the release alone.
  ASSERT_EQ(Put(bug.get(), u"BG_DETECTED_IN_REL", Number(3)), S_OK);
  VARIANT empty = Text(u"");
  ASSERT_EQ(Put(bug.get(), u"BG_DETECTED_IN_RCYC", empty), S_OK);
  VariantClear(&empty);
  EXPECT_EQ(Read(bug.get(), u"BG_DETECTED_IN_REL"), u"3");

  // An object given to a release field stands for its ID.
  CComPtr<IDispatch> five = EntityOf(u"CBugFactory", 5);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = five.get();
  ASSERT_EQ(Put(bug.get(), u"BG_DETECTED_IN_REL", object), S_OK);
  EXPECT_EQ(Read(bug.get(), u"BG_DETECTED_IN_REL"), u"5");
}

TEST_F(Defects, WithoutTheCyclesServiceACycleCannotBeMatched) {
  RegisterFactoryCreator(u"CCycleFactory", [](const EntityTypeInfo*, IUnknown** made) {
    // A cycle factory that cannot say which release a cycle is of.
    struct Silent final : FactoryObject {
      HRESULT InitializeFactoryEx(VARIANT) override { return S_OK; }
    };
    auto* factory = new Silent();
    factory->AddRef();
    *made = static_cast<IBaseFactory3*>(factory);
    return S_OK;
  });
  CComPtr<IBug2> bug = Bug(12);
  ASSERT_TRUE(bug);
  // The factory does not bind, or binds and cannot say: either way no
  // release is made up.
  EXPECT_TRUE(FAILED(Put(bug.get(), u"BG_TARGET_RCYC", Number(31))));
  EXPECT_EQ(Read(bug.get(), u"BG_TARGET_REL"), u"");
}

TEST_F(Defects, SimilarDefectsOfADefect) {
  CComPtr<IBug2> bug = Bug(7);
  ASSERT_TRUE(bug);
  CComPtr<IList> list;
  EXPECT_EQ(bug->FindSimilarBugs(101, &list), E_INVALIDARG);
  EXPECT_EQ(bug->FindSimilarBugs(-1, &list), E_INVALIDARG);
  EXPECT_EQ(Calls(u"GetSimilarBugsById"), 0u);
  ASSERT_EQ(bug->FindSimilarBugs(40, &list), S_OK);
  EXPECT_EQ(IdsOfList(list.get()), (std::vector<LONG>{12}));
  EXPECT_EQ(RatiosOf(list.get()), (std::vector<LONG>{40}));
  list.Release();
  // Nothing similar enough: an empty list.
  ASSERT_EQ(bug->FindSimilarBugs(100, &list), S_OK);
  ASSERT_TRUE(list);
  EXPECT_EQ(IdsOfList(list.get()), (std::vector<LONG>{}));

  // A defect not posted yet has none, and nothing is asked.
  CComPtr<IDispatch> made;
  ASSERT_EQ(DefectFactory()->AddItem(Null(), &made), S_OK);
  list.Release();
  const std::size_t asked = Calls(u"GetSimilarBugsById");
  EXPECT_EQ(As<IBug2>(made.get())->FindSimilarBugs(10, &list), S_OK);
  EXPECT_FALSE(list);
  EXPECT_EQ(Calls(u"GetSimilarBugsById"), asked);
}

TEST_F(Defects, ChangeLinksAreTheChangeSetsThatLinkTheDefect) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"CHANGE", 4, {{u"CH_DESCRIPTION", u"Fix"}, {u"CH_BUG_LINKS", u"7,12"}});
    store.Insert(u"CHANGE", 9, {{u"CH_DESCRIPTION", u"Other"}, {u"CH_BUG_LINKS", u"3"}});
  });
  CComPtr<IBug2> bug = Bug(7);
  ASSERT_TRUE(bug);
  CComPtr<IList> changes;
  ASSERT_EQ(bug->get_ChangeLinks(&changes), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"GetChangeValue").back(), u"IDS"), u"[BUGLINKS]7");
  std::vector<LONG> ids = IdsOfList(changes.get());
  EXPECT_EQ(ids, (std::vector<LONG>{4}));
}

TEST_F(Defects, TheSubjectIdIsWrittenOnEveryRoad) {
  struct Case {
    LONG bug;
    LONG expected;
  };
  for (const Case c : {Case{7, 14}, Case{12, 0}}) {
    SCOPED_TRACE(c.bug);
    CComPtr<IBug2> bug = Bug(c.bug);
    ASSERT_TRUE(bug);
    // Loaded first: the subject is answered from what the defect holds.
    Read(bug.get(), u"BG_SUBJECT");
    LONG subject = 99;
    ASSERT_EQ(bug->get_SubjectId(&subject), S_OK);
    EXPECT_EQ(subject, c.expected);
  }
}

TEST_F(Defects, EachLinkFactoryIsMadeOnceAndBoundToTheDefectsKey) {
  CComPtr<IBug2> bug = Bug(12);
  CComPtr<ILinkable> linkable = As<ILinkable>(bug.get());
  ASSERT_TRUE(linkable);
  CComPtr<IDispatch> first, second, others;
  ASSERT_EQ(linkable->get_BugLinkFactory(&first), S_OK);
  ASSERT_EQ(linkable->get_BugLinkFactory(&second), S_OK);
  EXPECT_EQ(first.get(), second.get());
  ASSERT_EQ(linkable->get_LinkFactory(&others), S_OK);
  EXPECT_NE(first.get(), others.get());
  struct Case {
    IDispatch* factory;
    std::u16string owner;
    const char16_t* target;
  };
  for (const Case& c : {Case{first.get(), KeyOf(u"BUG", 12).Str() + u"~~BUG2BUGLINK", u"BUG"},
                        Case{others.get(), KeyOf(u"BUG", 12).Str() + u"~~BUG2OTHERLINK", u"OTHERS"}}) {
    SCOPED_TRACE(c.owner.size());
    auto* links = dynamic_cast<CLinkFactory*>(As<ILinkFactory>(c.factory).get());
    ASSERT_TRUE(links);
    CBstr owner;
    links->GetOwnerKeyText(owner);
    EXPECT_EQ(owner.Str(), c.owner);
    EXPECT_EQ(links->TargetType().Str(), c.target);
    CComPtr<IList> list;
    ASSERT_EQ(As<ILinkFactory>(c.factory)->NewList(CBstr(u""), &list), S_OK);
    EXPECT_EQ(EntryOf(Sent(u"GetLinkValue").back(), u"SOURCE_ID"), u"12");
  }
  VARIANT_BOOL linked = VARIANT_FALSE;
  ASSERT_EQ(linkable->get_HasOthersLinkage(&linked), S_OK);
  EXPECT_EQ(linked, VARIANT_TRUE);
  EXPECT_EQ(linkable->get_HasLinkage(nullptr), E_POINTER);
}

TEST_F(Defects, ASystemSessionsMailRecipientsNeverLockTheDefect) {
  const auto session = UserSessionOf(Link());
  ASSERT_TRUE(session && session->LoginInfo());
  struct Case {
    const char* name;
    BYTE system;
    std::vector<const char16_t*> puts;
    std::size_t locks;
  };
  const Case cases[] = {
      {"system: the recipients alone", 1, {u"BG_TO_MAIL"}, 0},
      {"system: recipients, then another field", 1, {u"BG_TO_MAIL", u"BG_SUMMARY"}, 1},
      {"system: another field, then the recipients", 1, {u"BG_SUMMARY", u"BG_TO_MAIL"}, 1},
      {"not system: the recipients lock as any field", 0, {u"BG_TO_MAIL"}, 1},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->LoginInfo()->PrivilegedFlag() = c.system;
    CComPtr<IBug2> bug = Bug(id++);
    ASSERT_TRUE(bug);
    const std::size_t before = Sent(u"ObjectLock").size();
    for (const char16_t* column : c.puts) {
      VARIANT value = Text(u"changed");
      ASSERT_EQ(Put(bug.get(), column, value), S_OK);
      VariantClear(&value);
    }
    EXPECT_EQ(Sent(u"ObjectLock").size() - before, c.locks);
    bug->Undo();
    bug->UnLockObject();
  }
  session->LoginInfo()->PrivilegedFlag() = 0;
}

TEST_F(Defects, EventsOfChangeSetsAndAlertsReachTheDefect) {
  CComPtr<IBug2> bug = Bug(12);
  ASSERT_TRUE(bug);
  EXPECT_EQ(Read(bug.get(), u"BG_HAS_CHANGE"), u"N");
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"BUG", 12, u"BG_HAS_CHANGE", u"Y"); });
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(Link(), project), S_OK);
  // A change set linked it: the flag is read again.
  LONG event = 1;
  CBstr text(u"CHANGE");
  project->QuerySubscriberOf(CKeyedText{2, KeyOf(u"BUG", 12)}, event, text, nullptr);
  EXPECT_EQ(Read(bug.get(), u"BG_HAS_CHANGE"), u"Y");
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(bug->get_HasChange(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(bug->get_HasChange(nullptr), E_POINTER);
  // Event 8 is answered with an empty text.
  event = 8;
  text = CBstr(u"asked");
  project->QuerySubscriberOf(CKeyedText{2, KeyOf(u"BUG", 12)}, event, text, nullptr);
  EXPECT_EQ(text.Str(), u"");
}

TEST_F(Defects, ARefreshReadsTheAlertsAgain) {
  CComPtr<IBug2> bug = Bug(12);
  CComPtr<IAlertable2Dispatch> alerts = As<IAlertable2Dispatch>(bug.get());
  ASSERT_TRUE(alerts);
  EXPECT_EQ(Read(bug.get(), u"ALERT_DATA"), u"{AT_ID:1,AT_DESCRIPTION:first}");
  CComPtr<IList> list;
  ASSERT_EQ(alerts->GetAlertList(VARIANT_FALSE, &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 1);
  requests_->Update([](gateway::ProjectStore& store) {
    store.Update(u"BUG", 12, u"ALERT_DATA", u"{AT_ID:1,AT_DESCRIPTION:first}{AT_ID:2,AT_DESCRIPTION:second}");
  });
  list.Release();
  ASSERT_EQ(alerts->GetAlertList(VARIANT_FALSE, &list), S_OK);
  list->get_Count(&count);
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(SUCCEEDED(bug->Refresh()));
  list.Release();
  ASSERT_EQ(alerts->GetAlertList(VARIANT_FALSE, &list), S_OK);
  list->get_Count(&count);
  EXPECT_EQ(count, 2);
}

TEST_F(Defects, LateBoundMembersResolveThroughTheDefectsOwnFaceFirst) {
  CComPtr<IBug2> bug = Bug(7);
  ASSERT_TRUE(bug);
  VARIANT status;
  VariantInit(&status);
  ASSERT_EQ(qv::com::GetProperty(bug.get(), u"Status", &status), S_OK);
  EXPECT_EQ(CBstr::FromVariant(status), u"Open");
  VariantClear(&status);
  VARIANT subject;
  VariantInit(&subject);
  ASSERT_EQ(qv::com::GetProperty(bug.get(), u"SubjectId", &subject), S_OK);
  EXPECT_EQ(CBstr::FromVariant(subject), u"14");
  // Every face a script may ask about carries error information, but the
  // locking face of the fourth field face.
  CComPtr<ISupportErrorInfo> errors = As<ISupportErrorInfo>(bug.get());
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IBug2::kIid), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IBaseField4::kIid), S_FALSE);
}

}  // namespace
}  // namespace qv::testing

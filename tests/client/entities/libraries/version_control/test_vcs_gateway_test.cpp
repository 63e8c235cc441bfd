// The test's own version control at the gateway: the checks that refuse a
// call before any request, the requests as sent, the state the answers
// leave, the versions list and its cache, and the server's errors.
#include <gtest/gtest.h>

#include <functional>

#include "client/core/project/project_data.h"
#include "tests/client/entities/libraries/version_control/version_control_fixture.h"

namespace qv::testing {
namespace {

using VcsCall = std::function<HRESULT(IVCS2&)>;

// Drives the IVCS2 object of single tests against the loopback gateway and compares three things:
// the code and error text a call returns, the requests the gateway received, and the state read
// back afterwards. VcsOf refreshes the test before it hands out the object, so whatever is put in
// the store beforehand is the state the object starts from. A change made after VcsOf leaves the
// object behind the server, which the last two tests rely on.
class TestVcs : public VersionControlAtTheGateway {};

std::u16string VersionOf(IVCS2& vcs) {
  BSTR text = nullptr;
  EXPECT_EQ(vcs.get_Version(&text), S_OK);
  return Taken(text);
}

std::u16string LockedByOf(IVCS2& vcs) {
  BSTR text = nullptr;
  EXPECT_EQ(vcs.get_LockedBy(&text), S_OK);
  return Taken(text);
}

bool IsLocked(IVCS2& vcs) {
  VARIANT_BOOL locked = VARIANT_FALSE;
  EXPECT_EQ(vcs.get_IsLocked(&locked), S_OK);
  // VARIANT_TRUE is -1, so a getter that answered with 1 would count as not locked here.
  return locked == VARIANT_TRUE;
}

// Keeps the order of the list, so callers compare sequence as well as content. A null list or a
// failed count gives an empty vector.
std::vector<std::u16string> Names(IList* list) {
  std::vector<std::u16string> names;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return names;
  // Positions run from 1 to the count inclusive: for two versions, items 1 and 2.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    names.push_back(CBstr::FromVariant(item));
    VariantClear(&item);
  }
  return names;
}

// Three outcomes are told apart: an object, S_OK with a null object for a test that is not in
// version control, and an error when the whole project has none.
TEST_F(TestVcs, TheTestHandsOutItsVersionControlOnlyWhileItIsUnderVersionControl) {
  CComPtr<ITest3> test = TestOf(Tests(-1).get(), 1);
  ASSERT_TRUE(test);
  CComPtr<IDispatch> object;
  ASSERT_EQ(test->get_VCS(&object), S_OK);
  EXPECT_TRUE(object);

  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 2, u"TEST_VCS_INFO", u"{EXISTINVCS:NO}"); });
  CComPtr<IDispatch> none;
  EXPECT_EQ(TestOf(Tests(-1).get(), 2)->get_VCS(&none), S_OK);
  EXPECT_FALSE(none);

  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  // This is the project data on which SetUp set VCS to true, shared by the connection, so the
  // switch reaches the test fetched next.
  project->VCS = false;
  // A project without version control has no such object to give.
  CComPtr<IDispatch> without;
  // 0x800403EA equals 0x80040000 + 1002, since 1002 is 0x3EA; the tests below write the same code
  // as a sum.
  EXPECT_EQ(TestOf(Tests(-1).get(), 3)->get_VCS(&without), static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(ErrorText(), u"Project is not under version control can'not get VCS object");
  EXPECT_FALSE(without);
}

// Each refusal comes from the state alone: the server is not asked.
TEST_F(TestVcs, RefusalsByStateMakeNoRequest) {
  struct Case {
    const char* name;
    const char16_t* holder;  // who holds the test's check-out
    VcsCall call;
    const char16_t* refused;  // the request that must not go
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"check out what is checked out here", u"alice",
       [](IVCS2& v) { return v.CheckOut(Text(u""), Text(u"again"), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE); },
       u"CheckOut", u"The object is already in read only or in checkout mode by current user"},
      {"check out what bob locked", u"bob",
       [](IVCS2& v) { return v.CheckOut(Text(u""), Text(u"mine"), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE); },
       u"CheckOut", u"The Object is locked by : bob"},
      {"check in what is not checked out", u"",
       [](IVCS2& v) { return v.CheckIn(Text(u""), Text(u"done"), VARIANT_TRUE, VARIANT_TRUE); }, u"CheckIn",
       u"The object is not checked out by current user"},
      {"undo what nobody checked out", u"", [](IVCS2& v) { return v.UndoCheckout(VARIANT_TRUE); }, u"UndoCheckout",
       u"Can't undo object that was not in read only or checkout mode first"},
      {"undo bob's check-out without the right", u"bob", [](IVCS2& v) { return v.UndoCheckout(VARIANT_TRUE); },
       u"ForceUndoCheckout", u"Can't undo object that is checked out by other user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The holder must be in the store before VcsOf reads the state; the other way round the object
    // would start from the previous row's holder and a different check would answer.
    requests_->SetCheckedOutBy(u"TEST", 1, c.holder);
    CComPtr<IVCS2> vcs = VcsOf(1);
    ASSERT_TRUE(vcs);
    // UndoCheckout is added for every row so that the force undo row also proves that no plain
    // undo went out instead. Where the refused request is UndoCheckout itself, it is counted twice
    // both before and after, which leaves the comparison intact.
    const std::size_t before = SentCount(c.refused) + SentCount(u"UndoCheckout");
    EXPECT_EQ(c.call(*vcs), static_cast<HRESULT>(0x80040000 + 1002));
    EXPECT_EQ(ErrorText(), c.text);
    EXPECT_EQ(SentCount(c.refused) + SentCount(u"UndoCheckout"), before);
  }
}

// One object goes through two full rounds, and its version moves with the check-ins alone: 1 at
// the start, 2 after the first, 3 after the second. No Refresh is called in between, so the calls
// themselves have to bring the state up to date.
TEST_F(TestVcs, CheckOutAndInSendTheirRequestsAndTakeTheStateFromTheAnswers) {
  CComPtr<IVCS2> vcs = VcsOf(1);
  ASSERT_TRUE(vcs);
  EXPECT_EQ(VersionOf(*vcs), u"1");
  EXPECT_FALSE(IsLocked(*vcs));

  ASSERT_EQ(vcs->CheckOut(Text(u""), Text(u"edit"), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK);
  const CFrec out = LastSent(u"CheckOut");
  std::vector<std::u16string> names;
  // Collecting the names by position fixes the order of the fields and catches an extra one, which
  // lookups by name would miss.
  for (int i = 0; i < out.GetCount(); ++i) names.push_back(out.GetNameAt(i).Str());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"OBJKEY", u"OBJTYPE", u"TABLE_NAME", u"VERSION", u"COMMENTS",
                                                 u"LOCK", u"READONLY"}));
  EXPECT_EQ(out.Get(u"OBJKEY").Str(), u"1");
  EXPECT_EQ(out.Get(u"OBJTYPE").Str(), u"10");
  EXPECT_EQ(out.Get(u"TABLE_NAME").Str(), u"TEST");
  EXPECT_EQ(out.Get(u"COMMENTS").Str(), u"edit");
  // Flags travel as VARIANT_BOOL numbers, -1 for true and 0 for false. LOCK is -1 here although
  // the third argument was VARIANT_FALSE.
  EXPECT_EQ(out.Get(u"LOCK").Str(), u"-1");
  EXPECT_EQ(out.Get(u"READONLY").Str(), u"0");
  EXPECT_TRUE(IsLocked(*vcs));
  EXPECT_EQ(LockedByOf(*vcs), u"alice");
  VARIANT_BOOL checkedOut = VARIANT_FALSE;
  ASSERT_EQ(vcs->get_IsCheckedOut(&checkedOut), S_OK);
  EXPECT_EQ(checkedOut, VARIANT_TRUE);

  ASSERT_EQ(vcs->CheckIn(Text(u""), Text(u"renamed"), VARIANT_TRUE, VARIANT_TRUE), S_OK);
  EXPECT_EQ(LastSent(u"CheckIn").Get(u"FORCECI").Str(), u"-1");
  EXPECT_EQ(LastSent(u"CheckIn").Get(u"COMMENTS").Str(), u"renamed");
  EXPECT_FALSE(IsLocked(*vcs));
  EXPECT_EQ(VersionOf(*vcs), u"2");
  ASSERT_EQ(vcs->get_IsCheckedOut(&checkedOut), S_OK);
  EXPECT_EQ(checkedOut, VARIANT_FALSE);

  // The extended check-in is not forced unless asked.
  ASSERT_EQ(vcs->CheckOut(Text(u""), Text(u""), VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE), S_OK);
  EXPECT_EQ(LastSent(u"CheckOut").Get(u"READONLY").Str(), u"-1");
  ASSERT_EQ(vcs->CheckInEx(Text(u""), Text(u"third"), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, 0), S_OK);
  EXPECT_EQ(LastSent(u"CheckIn").Get(u"FORCECI").Str(), u"0");
  EXPECT_EQ(VersionOf(*vcs), u"3");
  BSTR current = nullptr;
  ASSERT_EQ(vcs->get_CurrentVersion(&current), S_OK);
  EXPECT_EQ(Taken(current), u"3");
}

TEST_F(TestVcs, AnotherUsersCheckOutIsUndoneByForceOnlyWithTheRight) {
  requests_->SetCheckedOutBy(u"TEST", 1, u"bob");
  // The right has two halves: the customization lets the client send the force request, and the
  // gateway's own flag lets it be carried out.
  GrantForceUndo();
  CComPtr<IVCS2> vcs = VcsOf(1);
  ASSERT_TRUE(vcs);
  EXPECT_TRUE(IsLocked(*vcs));
  ASSERT_EQ(vcs->UndoCheckout(VARIANT_TRUE), S_OK);
  const CFrec sent = LastSent(u"ForceUndoCheckout");
  EXPECT_EQ(sent.Get(u"CHECKOUT_USER").Str(), u"bob");
  EXPECT_EQ(sent.Get(u"OBJKEY").Str(), u"1");
  EXPECT_TRUE(Sent(u"UndoCheckout").empty());
  EXPECT_FALSE(IsLocked(*vcs));
  EXPECT_EQ(requests_->Stored(u"TEST", 1, u"TS_VC_CHECKOUT_USER_NAME"), u"");

  // The user's own check-out is undone the plain way.
  ASSERT_EQ(vcs->CheckOut(Text(u""), Text(u""), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK);
  ASSERT_EQ(vcs->UndoCheckout(VARIANT_TRUE), S_OK);
  // The single request belongs to this second undo, since the list was still empty after the
  // forced one.
  EXPECT_EQ(Sent(u"UndoCheckout").size(), 1u);
  // An undo creates no version, so the number is still the first one after both.
  EXPECT_EQ(VersionOf(*vcs), u"1");
}

// The request counts trace the cache: two reads cost one GetVersions, the check-out and check-in
// make the kept list stale, and the third read costs the second request and shows version 2.
TEST_F(TestVcs, VersionsAreAskedOnceUntilTheStateChanges) {
  CComPtr<IVCS2> vcs = VcsOf(1);
  ASSERT_TRUE(vcs);
  CComPtr<IList> first;
  ASSERT_EQ(vcs->get_Versions(&first), S_OK);
  CComPtr<IList> second;
  ASSERT_EQ(vcs->get_Versions(&second), S_OK);
  EXPECT_EQ(Names(second.get()), (std::vector<std::u16string>{u"1"}));
  ASSERT_EQ(Sent(u"GetVersions").size(), 1u);
  EXPECT_EQ(LastSent(u"GetVersions").Get(u"VERSIONFILTER").Str(), u"*");

  ASSERT_EQ(vcs->CheckOut(Text(u""), Text(u""), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK);
  ASSERT_EQ(vcs->CheckIn(Text(u""), Text(u"second"), VARIANT_TRUE, VARIANT_TRUE), S_OK);
  CComPtr<IList> after;
  ASSERT_EQ(vcs->get_Versions(&after), S_OK);
  EXPECT_EQ(Sent(u"GetVersions").size(), 2u);
  EXPECT_EQ(Names(after.get()), (std::vector<std::u16string>{u"1", u"2"}));

  // The items describe each version as the server keeps it.
  CComPtr<IList> items;
  ASSERT_EQ(vcs->get_VersionsEx(&items), S_OK);
  LONG count = 0;
  ASSERT_EQ(items->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(items->get_Item(2, &item), S_OK);
  CComPtr<IVersionItem2> version;
  ASSERT_EQ(item.pdispVal->QueryInterface(IVersionItem2::kIid, reinterpret_cast<void**>(&version)), S_OK);
  // QueryInterface gave the version pointer its own reference, so clearing the item does not end
  // the object.
  VariantClear(&item);
  BSTR text = nullptr;
  ASSERT_EQ(version->get_Version(&text), S_OK);
  EXPECT_EQ(Taken(text), u"2");
  ASSERT_EQ(version->get_Comments(&text), S_OK);
  EXPECT_EQ(Taken(text), u"second");
  ASSERT_EQ(version->get_User(&text), S_OK);
  EXPECT_EQ(Taken(text), u"alice");
  CComPtr<IList> baselines;
  ASSERT_EQ(version->get_Baselines(&baselines), S_OK);
  ASSERT_EQ(baselines->get_Count(&count), S_OK);
  // A version in no baseline gives an empty list, not a null one.
  EXPECT_EQ(count, 0);

  CComPtr<IDispatch> info;
  ASSERT_EQ(vcs->get_VersionInfo(Text(u"1"), &info), S_OK);
  CComPtr<IVersionItem> first_version;
  ASSERT_EQ(info->QueryInterface(IVersionItem::kIid, reinterpret_cast<void**>(&first_version)), S_OK);
  ASSERT_EQ(first_version->get_Comments(&text), S_OK);
  // This is the comment SetUp gave version 1, so the lookup followed the requested number and not
  // the current version, 2.
  EXPECT_EQ(Taken(text), u"Created");
  EXPECT_EQ(LastSent(u"GetCheckoutOrVersionInfo").Get(u"INFOTYPE").Str(), u"VERSION");
}

TEST_F(TestVcs, AnObjectDeletedOnTheServerIsReportedAsSuch) {
  CComPtr<IVCS2> vcs = VcsOf(2);
  ASSERT_TRUE(vcs);
  requests_->Update([](gateway::ProjectStore& store) { store.Delete(u"TEST", 2); });
  const std::vector<std::pair<const char*, VcsCall>> calls = {
      {"Refresh", [](IVCS2& v) { return v.Refresh(); }},
      {"CurrentVersion",
       [](IVCS2& v) {
         BSTR text = nullptr;
         const HRESULT hr = v.get_CurrentVersion(&text);
         // Freed whether or not the call succeeded; SysFreeString accepts null.
         SysFreeString(text);
         return hr;
       }},
      {"Versions",
       [](IVCS2& v) {
         CComPtr<IList> list;
         return v.get_Versions(&list);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // 10750 is 0x29FE, so the code is 0x800429FE. The calls share one object, so a failed call
    // must leave it able to report the deletion again.
    EXPECT_EQ(call(*vcs), static_cast<HRESULT>(0x80040000 + 10750));
    EXPECT_EQ(ErrorText(), u"The object was deleted by another user.");
  }
}

TEST_F(TestVcs, ARefusedCallKeepsTheServersDescription) {
  CComPtr<IVCS2> vcs = VcsOf(1);
  ASSERT_TRUE(vcs);
  // Bob took the check-out after this object read the state.
  requests_->SetCheckedOutBy(u"TEST", 1, u"bob");
  // The object still believes that nobody holds the test, so the local check that names bob as the
  // holder does not stop the call and the gateway has to refuse it. The code is 1002 either way;
  // only the text tells the two refusals apart.
  EXPECT_EQ(vcs->CheckOut(Text(u""), Text(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE),
            static_cast<HRESULT>(0x80040000 + 1002));
  EXPECT_EQ(ErrorText(), u"The object is not in a state for the operation.");
}

}  // namespace
}  // namespace qv::testing

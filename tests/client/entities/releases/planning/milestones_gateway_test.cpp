// Milestones, scope items and milestone scope items at the loopback
// gateway: dates kept inside the release, what a creation sends, the
// counts the release and the milestone keep from their children's
// notifications (a real post and a real removal each time), the rights
// scope items and their links need, and the move of a milestone's period.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/text/utf.h"
#include "tests/client/entities/releases/planning/planning_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Gives a count column as a number. A read that failed and an empty column both give -1, so a test
// that expects 0 can't pass on a count that was never set. Copying the char16_t text into a char
// string is enough because a count holds plain digits; text that doesn't start with a number makes
// std::stol throw.
LONG CountOf(IBaseField* item, const char16_t* column) {
  const std::u16string text = FieldText(item, column);
  return text == u"(failed)" || text.empty() ? -1 : std::stol(std::string(text.begin(), text.end()));
}

// The March 2024 dates in these tests fit release 2, which the fixture dates from 2024-03-01 to
// 2024-03-31; a date outside that month is there to be refused.
class Milestones : public PlanningAtTheGateway {
 protected:
  // A milestone of release 2 named and dated as given, posted.
  CComPtr<IMilestone> PostedMilestone(IRelease2* release, const char16_t* name, DATE start, DATE due) {
    // The release is whichever one the caller passes; the last test passes one it made itself.
    // FactoryOf returns a temporary smart pointer that lives until the end of the full expression,
    // so the raw pointer from get() stays valid throughout the call to Added.
    CComPtr<IMilestone> milestone = Added<IMilestone>(FactoryOf(release, &IRelease2::get_MilestoneFactory).get());
    // An empty pointer tells the caller that no item was made. The EXPECT checks below don't end
    // the helper, so a milestone whose Post failed is still returned, with the failure already
    // recorded.
    if (!milestone) return {};
    EXPECT_EQ(milestone->put_Name(Arg(name)), S_OK);
    EXPECT_EQ(milestone->put_StartDate(start), S_OK);
    EXPECT_EQ(milestone->put_DueDate(due), S_OK);
    EXPECT_EQ(milestone->Post(), S_OK);
    return milestone;
  }
};

// Takes one unposted milestone through refused and accepted dates, then posts it and compares the
// request. Exactly one post may have been sent by then, so the setters must not send anything of
// that kind themselves.
TEST_F(Milestones, DatesStayInsideTheReleaseAndACreationSendsItsFieldsFirst) {
  CComPtr<IRelease2> release = Release(2);
  ASSERT_TRUE(release);
  CComPtr<IMilestone> milestone = Added<IMilestone>(FactoryOf(release.get(), &IRelease2::get_MilestoneFactory).get());
  ASSERT_TRUE(milestone);
  // Release 2 runs from 2024-03-01 to 2024-03-31, so April 1 and February 29 (2024 is a leap year)
  // each lie one day outside it, while March 31 itself is accepted: the last day belongs to the
  // release. The year 1800 fails with code 5100, not with the 8507 of the release check. The
  // accepted date comes last, so it is the one read back after the loop.
  const struct {
    DATE date;
    HRESULT expected;
    const char16_t* text;
  } dues[] = {
      {Date(2024, 4, 1), Product(8507), u"Date cannot be later than the release's end date"},
      {Date(2024, 2, 29), Product(8507), u"Date cannot be earlier than the release's start date"},
      {Date(1800, 3, 5), Product(5100), nullptr},
      {Date(2024, 3, 31), S_OK, nullptr},
  };
  for (const auto& due : dues) {
    SCOPED_TRACE(due.date);
    EXPECT_EQ(milestone->put_DueDate(due.date), due.expected);
    // The row for 1800 has no text: its code is checked and its description left alone.
    if (due.text) {
      EXPECT_EQ(TakeThreadErrorDescription(), due.text);
    }
  }
  DATE kept = 0;
  ASSERT_EQ(milestone->get_DueDate(&kept), S_OK);
  EXPECT_EQ(kept, Date(2024, 3, 31));
  EXPECT_EQ(milestone->put_StartDate(Date(2024, 3, 1)), S_OK);
  // The spaces are there to be trimmed: both the request and get_Name must give "Beta".
  EXPECT_EQ(milestone->put_Name(Arg(u"  Beta  ")), S_OK);
  ASSERT_EQ(milestone->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // Head cuts the record to six entries, so their content and order are fixed while later entries
  // don't matter. The order isn't that of the setters, where the due date came first. Dates go out
  // without leading zeros (2024-3-31), and OWNER_ID repeats the release id of MS_RELEASE_ID.
  EXPECT_EQ(Head(posts[0], 6),
            (std::vector<std::u16string>{u"TABLE_NAME=KDW_MILESTONES", u"MS_NAME=Beta", u"MS_DUE_DATE=2024-3-31",
                                         u"MS_RELEASE_ID=2", u"MS_START_DATE=2024-3-1", u"OWNER_ID=2"}));
  BSTR name = nullptr;
  ASSERT_EQ(milestone->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Beta");

  // Its parent is the release; a release without dates takes no milestone
  // dates at all.
  CComPtr<IDispatch> parent;
  ASSERT_EQ(milestone->get_Parent(&parent), S_OK);
  CComPtr<IBaseField> parentFields;
  ASSERT_EQ(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&parentFields)), S_OK);
  EXPECT_EQ(IdOf(parentFields.get()), 2);
  // Release 7 has neither a start nor an end date. March 5 would suit release 2, so the refusal
  // below can only come from the missing dates.
  CComPtr<IMilestone> undated = Added<IMilestone>(FactoryOf(Release(7).get(), &IRelease2::get_MilestoneFactory).get());
  ASSERT_TRUE(undated);
  EXPECT_EQ(undated->put_DueDate(Date(2024, 3, 5)), Product(8507));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Release's start and end dates cannot be empty");
}

// Follows the count from 0 over 1 and 2 back to 0 on a single release object. The test never calls
// Refresh on it, so the object has to take in each change as the children are posted and removed.
TEST_F(Milestones, TheReleaseCountsMilestonesAddedAndRemoved) {
  CComPtr<IRelease2> release = Release(2);
  ASSERT_TRUE(release);
  // get_HasMilestones gives just true or false; the exact number has to be read as a field through
  // IBaseField.
  CComPtr<IBaseField> releaseFields;
  ASSERT_EQ(release->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&releaseFields)), S_OK);
  // Set to the opposite of the expected answer, so a getter that writes nothing fails the check.
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(release->get_HasMilestones(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);

  CComPtr<IMilestone> first = PostedMilestone(release.get(), u"M1", Date(2024, 3, 1), Date(2024, 3, 10));
  ASSERT_TRUE(first);
  EXPECT_EQ(CountOf(releaseFields.get(), u"REL_MILESTONES_COUNT"), 1);
  CComPtr<IMilestone> second = PostedMilestone(release.get(), u"M2", Date(2024, 3, 11), Date(2024, 3, 20));
  ASSERT_TRUE(second);
  EXPECT_EQ(CountOf(releaseFields.get(), u"REL_MILESTONES_COUNT"), 2);
  ASSERT_EQ(release->get_HasMilestones(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);

  // Both removed in one request: the release hears of two.
  const LONG ids[] = {IdOf(first.get()), IdOf(second.get())};
  // IdOf gives -1 for an id it can't read; such a value must not get into the removal.
  ASSERT_GT(ids[0], 0);
  ASSERT_GT(ids[1], 0);
  // The element count comes first and the lower bound second: two elements, with indices 0 and 1.
  SAFEARRAYBOUND bound{2, 0};
  VARIANT both;
  VariantInit(&both);
  both.vt = VT_ARRAY | VT_VARIANT;
  both.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG i = 0; i < 2; ++i) {
    // SafeArrayPutElement stores a copy of the element, and a VT_I4 owns no memory, so the local
    // variant needs no clearing.
    VARIANT id = Number(ids[i]);
    SafeArrayPutElement(both.parray, &i, &id);
  }
  ForgetSent();
  EXPECT_EQ(FactoryOf(release.get(), &IRelease2::get_MilestoneFactory)->RemoveItem(both), S_OK);
  // Destroys the array held by the variant together with its elements.
  VariantClear(&both);
  const std::vector<Entries> removals = Sent(u"DeleteSimpleKeyEntity");
  // One delete request carries both ids, yet the count must fall from 2 to 0: it follows the
  // removed rows, not the number of requests.
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(CountOf(releaseFields.get(), u"REL_MILESTONES_COUNT"), 0);
  ASSERT_EQ(release->get_HasMilestones(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
}

// The scope item needs ac_manage_release_si and the link to it ac_manage_milestone_si. The
// milestone itself needs no grant, as the count test above shows by posting two without one.
TEST_F(Milestones, TheMilestoneCountsItsScopeItemLinks) {
  Grant({u"ac_manage_milestone_si", u"ac_manage_release_si"});
  CComPtr<IRelease2> release = Release(2);
  ASSERT_TRUE(release);
  CComPtr<IMilestone> milestone = PostedMilestone(release.get(), u"M1", Date(2024, 3, 1), Date(2024, 3, 10));
  ASSERT_TRUE(milestone);
  CComPtr<IScopeItem> scope = Added<IScopeItem>(FactoryOf(release.get(), &IRelease2::get_ScopeItemFactory).get());
  ASSERT_TRUE(scope);
  ASSERT_EQ(scope->put_Name(Arg(u"Login")), S_OK);
  ASSERT_EQ(scope->Post(), S_OK);

  // A new milestone's counts are empty: false, read without failure.
  VARIANT_BOOL has = VARIANT_TRUE;
  // Checked with SUCCEEDED because an empty count may come back with a success code other than
  // S_OK. Once a link has been counted, the same getter must return exactly S_OK.
  EXPECT_TRUE(SUCCEEDED(milestone->get_HasMilestoneScopeItems(&has)));
  EXPECT_EQ(has, VARIANT_FALSE);
  // Kept for the whole test: the same factory adds the link and removes it at the end.
  CComPtr<IBaseFactory> links = FactoryOf(milestone.get(), &IMilestone::get_MilestoneScopeItemFactory);
  CComPtr<IMilestoneScopeItem> link = Added<IMilestoneScopeItem>(links.get());
  ASSERT_TRUE(link);
  // Only the scope item is given. The milestone id found in the request below comes from the
  // factory that made the link.
  ASSERT_EQ(link->put_ScopeItemID(IdOf(scope.get())), S_OK);
  // Drops the posts of the milestone and the scope item, so the link's post is the single one
  // counted.
  ForgetSent();
  ASSERT_EQ(link->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // OWNER_ID equals MSI_MILESTONE_ID: a link is owned by its milestone, not by its scope item. The
  // ids are given out during the test, so the expected texts are built from the two items.
  EXPECT_EQ(Head(posts[0], 4),
            (std::vector<std::u16string>{u"TABLE_NAME=KDW_MILESTONE_SCOPEITEM",
                                         u"MSI_SCOPE_ITEM_ID=" + std::u16string(FieldText(scope.get(), u"SCI_ID")),
                                         u"MSI_MILESTONE_ID=" + std::u16string(FieldText(milestone.get(), u"MS_ID")),
                                         u"OWNER_ID=" + std::u16string(FieldText(milestone.get(), u"MS_ID"))}));
  EXPECT_EQ(milestone->get_HasMilestoneScopeItems(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  // A link raises just its own count. The KPI count is still empty, hence SUCCEEDED again.
  EXPECT_TRUE(SUCCEEDED(milestone->get_HasKPIs(&has)));
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(milestone->get_HasKPIs(nullptr), E_POINTER);

  // A link keeps no history and no attachments.
  CComPtr<IDispatch> none;
  EXPECT_EQ(link->get_History(&none), E_NOTIMPL);
  EXPECT_EQ(link->get_Attachments(&none), E_NOTIMPL);
  EXPECT_FALSE(none);

  EXPECT_EQ(links->RemoveItem(Number(IdOf(link.get()))), S_OK);
  EXPECT_EQ(milestone->get_HasMilestoneScopeItems(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  // The count ends at 0 and doesn't go back to empty, for which CountOf would give -1.
  EXPECT_EQ(CountOf(milestone.get(), u"MS_MILESTONE_SCOPEITEM_COUNT"), 0);
}

// Each stage of this test has its own code: without the action, adding gives 1421, changing a
// field 1300 and removing 1422. Grant sets the whole list of granted actions, so an empty list
// takes them all away.
TEST_F(Milestones, ScopeItemsAndTheirLinksNeedTheirActions) {
  CComPtr<IRelease2> release = Release(2);
  ASSERT_TRUE(release);
  CComPtr<IBaseField> releaseFields;
  ASSERT_EQ(release->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&releaseFields)), S_OK);
  CComPtr<IBaseFactory> scopes = FactoryOf(release.get(), &IRelease2::get_ScopeItemFactory);
  HRESULT added = S_OK;
  // Added hands out AddItem's result through its second argument; the empty pointer alone couldn't
  // tell a refusal from an item that lacks the interface.
  EXPECT_FALSE(Added<IScopeItem>(scopes.get(), &added));
  EXPECT_EQ(added, Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission);

  Grant({u"ac_manage_release_si"});
  // The factory was made before the grant, so the right is looked up when an item is added and not
  // when its factory is made.
  CComPtr<IScopeItem> scope = Added<IScopeItem>(scopes.get());
  ASSERT_TRUE(scope);
  ASSERT_EQ(scope->put_Name(Arg(u"  Login ")), S_OK);
  ASSERT_EQ(scope->put_Priority(Arg(u"High")), S_OK);
  ASSERT_EQ(scope->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  // The refused attempt above sent no post, or there would be two.
  ASSERT_EQ(posts.size(), 1u);
  // Here OWNER_ID stands before the name, unlike in a milestone's record. The priority isn't among
  // the three entries compared.
  EXPECT_EQ(Head(posts[0], 3),
            (std::vector<std::u16string>{u"TABLE_NAME=KDW_SCOPE_ITEM", u"OWNER_ID=2", u"SCI_NAME=Login"}));
  EXPECT_EQ(CountOf(releaseFields.get(), u"REL_SCOPE_ITEMS_COUNT"), 1);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(scope->get_Parent(&parent), S_OK);
  CComPtr<IBaseField> parentFields;
  ASSERT_EQ(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&parentFields)), S_OK);
  EXPECT_EQ(IdOf(parentFields.get()), 2);

  // Without the action a posted scope item neither changes nor goes.
  Grant({});
  ForgetSent();
  // The setter itself refuses; no Post is needed to find out.
  EXPECT_EQ(scope->put_Priority(Arg(u"Low")), Product(1300));
  EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission);
  EXPECT_EQ(scopes->RemoveItem(Number(IdOf(scope.get()))), Product(1422));
  EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission);
  // Both refusals are the client's own: neither the change nor the removal reached the gateway.
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  // Links of a milestone to scope items need their own action.
  Grant({u"ac_manage_release_si"});
  CComPtr<IMilestone> milestone = PostedMilestone(release.get(), u"M1", Date(2024, 3, 1), Date(2024, 3, 10));
  ASSERT_TRUE(milestone);
  CComPtr<IBaseFactory> links = FactoryOf(milestone.get(), &IMilestone::get_MilestoneScopeItemFactory);
  // The action for scope items is granted at this point but doesn't cover links.
  EXPECT_FALSE(Added<IMilestoneScopeItem>(links.get(), &added));
  EXPECT_EQ(added, Product(1421));

  // The removal refused above now goes through, and the count falls from 1 to 0.
  ASSERT_EQ(scopes->RemoveItem(Number(IdOf(scope.get()))), S_OK);
  EXPECT_EQ(CountOf(releaseFields.get(), u"REL_SCOPE_ITEMS_COUNT"), 0);
}

// An action taken away after a new row was made: the client sends the
// row's creation and the server refuses it; the row stays new and unsent.
TEST_F(Milestones, TheServerRefusesANewRowWhoseActionWasTakenAway) {
  // The client won't add a row without its action, so a case needs the rights when its row is made
  // and loses them only afterwards.
  const auto all = [this] { Grant({u"ac_manage_release_si", u"ac_manage_milestone_si", u"ac_manage_kpi"}); };
  all();
  CComPtr<IRelease2> release = Release(2);
  ASSERT_TRUE(release);
  CComPtr<IMilestone> milestone = PostedMilestone(release.get(), u"M1", Date(2024, 3, 1), Date(2024, 3, 10));
  ASSERT_TRUE(milestone);
  CComPtr<IBaseFactory> scopes = FactoryOf(release.get(), &IRelease2::get_ScopeItemFactory);
  CComPtr<IScopeItem> scope = Added<IScopeItem>(scopes.get());
  ASSERT_TRUE(scope);
  ASSERT_EQ(scope->put_Name(Arg(u"Login")), S_OK);
  ASSERT_EQ(scope->Post(), S_OK);
  // Gives the three kinds of item one common face, so the loop can handle them alike. The
  // reference it returns keeps the item alive after the typed pointer is gone.
  const auto fields = [](IUnknown* item) {
    CComPtr<IBaseField> face;
    if (item) item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&face));
    return face;
  };
  // The rows are made by functions because each has to be created inside the loop, after the
  // rights are back.
  const struct {
    const char16_t* table;
    std::function<CComPtr<IBaseField>()> made;  // a new row, its fields given
  } cases[] = {
      {u"KDW_SCOPE_ITEM",
       [&] {
         CComPtr<IScopeItem> item = Added<IScopeItem>(scopes.get());
         EXPECT_TRUE(item && item->put_Name(Arg(u"Pay")) == S_OK);
         return fields(item.get());
       }},
      {u"KDW_MILESTONE_SCOPEITEM",
       [&] {
         CComPtr<IMilestoneScopeItem> item =
             Added<IMilestoneScopeItem>(FactoryOf(milestone.get(), &IMilestone::get_MilestoneScopeItemFactory).get());
         EXPECT_TRUE(item && item->put_ScopeItemID(IdOf(scope.get())) == S_OK);
         return fields(item.get());
       }},
      {u"KDW_KPIS",
       [&] {
         CComPtr<IKPI> item = Added<IKPI>(FactoryOf(milestone.get(), &IMilestone::get_KPIFactory).get());
         // 3 is the KPI definition that the fixture inserts.
         EXPECT_TRUE(item && item->put_KPIDefinitionId(3) == S_OK && item->put_Name(Arg(u"Closed")) == S_OK);
         return fields(item.get());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.table));
    all();
    CComPtr<IBaseField> item = c.made();
    ASSERT_TRUE(item);
    // The scope item table already holds the posted "Login", so the number of rows is compared
    // before and after instead of with zero.
    const size_t rows = store_.RunStatement(u"SELECT * FROM " + std::u16string(c.table)).rows.size();
    Grant({});
    ForgetSent();
    EXPECT_EQ(item->Post(), Product(1421));
    EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission);
    // Unlike the refusals in the test before, this one is the server's: the post is sent once and
    // comes back refused.
    EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), 1u);
    EXPECT_EQ(store_.RunStatement(u"SELECT * FROM " + std::u16string(c.table)).rows.size(), rows);
    VARIANT_BOOL isNew = VARIANT_FALSE;
    EXPECT_EQ(item->get_Virtual(&isNew), S_OK);
    EXPECT_EQ(isNew, VARIANT_TRUE);
  }
  VARIANT_BOOL hasKpis = VARIANT_TRUE;
  // The refused KPI must not have been counted by the milestone.
  EXPECT_TRUE(SUCCEEDED(milestone->get_HasKPIs(&hasKpis)));
  EXPECT_EQ(hasKpis, VARIANT_FALSE);
}

TEST_F(Milestones, ReschedulingChecksTheReleaseBeforeSending) {
  CComPtr<IRelease2> release = Release(2);
  ASSERT_TRUE(release);
  CComPtr<IMilestone> fresh = Added<IMilestone>(FactoryOf(release.get(), &IRelease2::get_MilestoneFactory).get());
  ASSERT_TRUE(fresh);
  // Both dates suit release 2, so the refusal is due to the milestone not being posted yet.
  EXPECT_EQ(fresh->RescheduleTimePeriod(Date(2024, 3, 2), Date(2024, 3, 5)), Product(6020));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The action is not allowed for virtual entities.");

  CComPtr<IMilestone> milestone = PostedMilestone(release.get(), u"M1", Date(2024, 3, 1), Date(2024, 3, 10));
  ASSERT_TRUE(milestone);
  const LONG id = IdOf(milestone.get());
  // Answers with a record that names the moved row and its new dates. It leaves the store as it is
  // and its dates are fixed, so it fits only the one successful move below.
  gateway_.Handle(u"RescheduleTimePeriod", [id](const gateway::GatewayRequest&) {
    CFrec fields;
    fields.Add(u"MS_START_DATE", CBstr(u"2024-03-05"));
    fields.Add(u"MS_DUE_DATE", CBstr(u"2024-03-15"));
    CFrec moved;
    moved.Add(u"TABLE_NAME", CBstr(u"KDW_MILESTONES"));
    moved.AddLong(u"ID", id);
    moved.Add(u"FIELDS", fields.WriteText());
    return gateway::Answer().Text(moved.WriteText().Str());
  });
  ForgetSent();
  // None of the three may send a request, although the first succeeds because it repeats the
  // current dates. The second ends after March 31. The third starts and ends on March 12: equal
  // dates already count as the wrong order.
  const struct {
    DATE start;
    DATE end;
    HRESULT expected;
    const char16_t* text;
  } refused[] = {
      {Date(2024, 3, 1), Date(2024, 3, 10), S_OK, nullptr},  // no move: nothing to send
      {Date(2024, 3, 1), Date(2024, 4, 2), Product(8507), u"Date cannot be later than the release's end date"},
      {Date(2024, 3, 12), Date(2024, 3, 12), Product(5100), u"The start date must be before end date."},
  };
  for (const auto& move : refused) {
    SCOPED_TRACE(move.end);
    EXPECT_EQ(milestone->RescheduleTimePeriod(move.start, move.end), move.expected);
    if (move.text) {
      EXPECT_EQ(TakeThreadErrorDescription(), move.text);
    }
  }
  EXPECT_TRUE(Sent(u"RescheduleTimePeriod").empty());

  ASSERT_EQ(milestone->RescheduleTimePeriod(Date(2024, 3, 5), Date(2024, 3, 15)), S_OK);
  // The dates are padded here (2024-03-05), unlike in a creation (2024-3-1). Comparing the whole
  // list also shows that one request was sent.
  EXPECT_EQ(Sent(u"RescheduleTimePeriod"),
            (std::vector<Entries>{{{u"TYPE", u"KDW_MILESTONES"}, {u"KEY", std::u16string(FieldText(milestone.get(), u"MS_ID"))},
                                   {u"NEW_START_DATE", u"2024-03-05"}, {u"NEW_END_DATE", u"2024-03-15"}}}));
  DATE due = 0;
  // The milestone shows its new date without a Refresh from the test.
  ASSERT_EQ(milestone->get_DueDate(&due), S_OK);
  EXPECT_EQ(due, Date(2024, 3, 15));
}

// A release made in the session has no count yet: its first milestone
// makes it 1.
TEST_F(Milestones, AReleaseMadeInTheSessionCountsItsMilestones) {
  CComPtr<IBaseFactory> inFolder = OwnedFactory(u"CReleaseFactory", 36, 1);
  ASSERT_TRUE(inFolder);
  CComPtr<IRelease2> made = Added<IRelease2>(inFolder.get());
  ASSERT_TRUE(made);
  ASSERT_EQ(made->put_Name(Arg(u"R9")), S_OK);
  ASSERT_EQ(made->put_StartDate(Date(2024, 3, 1)), S_OK);
  ASSERT_EQ(made->put_EndDate(Date(2024, 3, 31)), S_OK);
  ASSERT_EQ(made->Post(), S_OK);
  const LONG id = IdOf(made.get());
  // Both pointers are dropped before the release is fetched by its id, so the test keeps no object
  // from the creation.
  made.Release();
  inFolder.Release();
  CComPtr<IRelease2> release = Release(id);
  ASSERT_TRUE(release);
  CComPtr<IMilestone> milestone = PostedMilestone(release.get(), u"M1", Date(2024, 3, 1), Date(2024, 3, 10));
  ASSERT_TRUE(milestone);
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_TRUE(SUCCEEDED(release->get_HasMilestones(&has)));
  EXPECT_EQ(has, VARIANT_TRUE);
}

}  // namespace
}  // namespace qv::testing

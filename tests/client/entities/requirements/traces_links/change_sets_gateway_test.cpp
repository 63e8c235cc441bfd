// Change sets and their file entries through their automation objects and
// factories, over a project opened at the loopback gateway: the pending
// defect links a post sends, the defects it tells, and the entries of a
// change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/entities/requirements/traces_links/items_fixture.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

using Told = std::vector<std::pair<LONG, std::u16string>>;

// Change 1 names defect 7 twice in its stored links, 7,12,7, so the tests can see whether each
// mention is handled. Entry 2 belongs to change 2 and must stay out of whatever is listed for
// change 1.
class ChangeSets : public ItemsAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ItemsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.Insert(u"CHANGE", 1, {{u"CH_DESCRIPTION", u"Fix"}, {u"CH_BUG_LINKS", u"7,12,7"}});
      store.Insert(u"CHANGE_ENTRY", 1, {{u"CE_CHANGE_ID", u"1"}, {u"CE_FILE_NAME", u"a.cpp"}});
      store.Insert(u"CHANGE_ENTRY", 2, {{u"CE_CHANGE_ID", u"2"}, {u"CE_FILE_NAME", u"b.cpp"}});
    });
  }
  CComPtr<IChange> Change(LONG id) {
    // The factory is kept in the fixture so that it stays alive while the test works with the
    // change. A second call binds a new one and drops this reference.
    changes_ = Bound(u"CChangeFactory");
    CComPtr<IDispatch> item;
    EXPECT_EQ(changes_->get_Item(Number(id), &item), S_OK);
    return As<IChange>(item.get());
  }
  // A subscriber under a defect's key, as a cached defect is.
  std::shared_ptr<RecordingSubscriber> WatchDefect(LONG id) {
    auto subscriber = std::make_shared<RecordingSubscriber>();
    RefPtr<CProjectData> project;
    EXPECT_EQ(FindProjectDataOfSession(Link(), project), S_OK);
    if (project) project->Subscribe(subscriber, CKeyedText{2, KeyOf(u"BUG", id)}, CKeyedText{-1, CBstr()});
    // The fixture holds the subscriber as well, so it lives as long as the test does, whatever
    // becomes of the returned pointer.
    defects_.push_back(subscriber);
    return subscriber;
  }
  // Reads any text property through a pointer to its getter. The text is copied before the BSTR is
  // freed, and a null BSTR reads as empty text.
  static std::u16string Read(IChange* change, HRESULT (IChange::*getter)(BSTR*)) {
    BSTR text = nullptr;
    EXPECT_EQ((change->*getter)(&text), S_OK);
    const std::u16string read = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return read;
  }

  CComPtr<IBaseFactory3> changes_;
  std::vector<std::shared_ptr<RecordingSubscriber>> defects_;
};

TEST_F(ChangeSets, PendingLinksCancelOutAndPostAsOneSortedListEach) {
  CComPtr<IChange> change = Change(1);
  ASSERT_TRUE(change);
  // Defect 9 is not among the stored links, so adding and then removing it leaves nothing pending:
  // the change counts as unmodified and Post answers S_FALSE without sending a request. Adding 9 a
  // second time is S_FALSE as well, since it is already pending.
  EXPECT_EQ(change->AddBugLink(9), S_OK);
  EXPECT_EQ(change->AddBugLink(9), S_FALSE);
  EXPECT_EQ(change->RemoveBugLink(9), S_OK);
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(change->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  EXPECT_EQ(change->Post(), S_FALSE);
  EXPECT_TRUE(Sent(u"PostChange").empty());

  // The watchers subscribe after the cancelled round and before the real one, so what they are
  // told comes from the calls below.
  const auto three = WatchDefect(3);
  const auto nine = WatchDefect(9);
  const auto twelve = WatchDefect(12);
  ASSERT_EQ(change->AddBugLink(9), S_OK);
  ASSERT_EQ(change->AddBugLink(3), S_OK);
  ASSERT_EQ(change->RemoveBugLink(12), S_OK);
  EXPECT_EQ(change->RemoveBugLink(12), S_FALSE);
  ASSERT_EQ(change->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  ASSERT_EQ(change->Post(), S_OK);
  const std::u16string post = Sent(u"PostChange").back();
  // The additions were made as 9 and then 3 but go out as 3,9: the list is sorted and does not
  // follow the order of the calls.
  EXPECT_EQ(EntryOf(post, u"ADD_LINK"), u"3,9");
  EXPECT_EQ(EntryOf(post, u"DEL_LINK"), u"12");
  // An added defect is told event 1 and a removed one event 2. The text 15 is the same number that
  // stands before the change's key where the removal test addresses its subscriber.
  EXPECT_EQ(three->told, (Told{{1, u"15"}}));
  EXPECT_EQ(nine->told, (Told{{1, u"15"}}));
  EXPECT_EQ(twelve->told, (Told{{2, u"15"}}));
  // The links are the server's again, read anew after the post.
  EXPECT_EQ(Read(change.get(), &IChange::get_Links), u"7,3,9");

  // Only additions: no DEL_LINK.
  ASSERT_EQ(change->AddBugLink(12), S_OK);
  ASSERT_EQ(change->Post(), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"PostChange").back(), u"ADD_LINK"), u"12");
  EXPECT_FALSE(CFrec(CBstr(Sent(u"PostChange").back())).GetText().IsEmpty());
  CFrec last{CBstr(Sent(u"PostChange").back())};
  last.ReadRecord();
  // Asks whether the entry exists, not what it holds, so a DEL_LINK sent with an empty value would
  // fail here too.
  EXPECT_FALSE(last.Exists(u"DEL_LINK"));
}

TEST_F(ChangeSets, LinksChangeOnlyThroughTheChangeAndARefreshDropsWhatIsPending) {
  CComPtr<IChange> change = Change(1);
  ASSERT_TRUE(change);
  VARIANT links = Text(u"3");
  // The column is named in lower case and is still recognised as the read-only one, so the
  // spelling gives no way round AddBugLink and RemoveBugLink.
  EXPECT_EQ(Refusal(change->put_Field(CBstr(u"ch_bug_links"), links)),
            std::make_pair(1304L, std::u16string(u"Can't modify read-only property.")));
  VariantClear(&links);
  ASSERT_EQ(change->AddBugLink(3), S_OK);
  // Any success code will do here. What matters is that the pending 3 is gone afterwards, which
  // leaves Post with nothing to send.
  ASSERT_TRUE(SUCCEEDED(change->Refresh()));
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(change->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  EXPECT_EQ(change->Post(), S_FALSE);
  EXPECT_TRUE(Sent(u"PostChange").empty());
}

// A defect's removal reaches the change as event 2 "[BUG]" and its id: the
// id leaves the loaded list (every time it is named) and the pending sets.
TEST_F(ChangeSets, ARemovedDefectLeavesTheChangesLinks) {
  CComPtr<IChange> change = Change(1);
  ASSERT_TRUE(change);
  EXPECT_EQ(Read(change.get(), &IChange::get_Links), u"7,12,7");
  // Puts 7 among the pending removals, so the event has to clear it there as well as in the loaded
  // list. If it stayed pending, Modified would still answer true below.
  ASSERT_EQ(change->RemoveBugLink(7), S_OK);
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(Link(), project), S_OK);
  LONG event = 2;
  CBstr text(u"[BUG]7");
  // The event is handed straight to the change's subscriber, found by 15 and the key of CHANGE 1.
  // No defect is deleted at the gateway, so the list goes from 7,12,7 to 12 through the event
  // alone.
  project->QuerySubscriberOf(CKeyedText{15, KeyOf(u"CHANGE", 1)}, event, text, nullptr);
  EXPECT_EQ(Read(change.get(), &IChange::get_Links), u"12");
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(change->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);

  // The linked defects as the defect factory hands them out.
  CComPtr<IList> defects;
  // The list follows the links as the change now holds them, without 7, although nothing has been
  // posted.
  ASSERT_EQ(change->GetBugLinks(&defects), S_OK);
  EXPECT_EQ(IdsOf(defects.get()), (std::vector<LONG>{12}));
}

TEST_F(ChangeSets, AChangesEntriesNameTheirChange) {
  CComPtr<IChange> change = Change(1);
  ASSERT_TRUE(change);
  CComPtr<IDispatch> made;
  ASSERT_EQ(change->get_ChangeEntryFactory(&made), S_OK);
  CComPtr<IBaseFactory> entries = As<IBaseFactory>(made.get());
  ASSERT_TRUE(entries);
  CComPtr<IList> list;
  ASSERT_EQ(entries->NewList(CBstr(u""), &list), S_OK);
  // Entry 2 names change 2 and is left out. The request carries the owning change's id, which is
  // what narrows the list.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1}));
  EXPECT_EQ(EntryOf(Sent(u"GetChangeEntryValue").back(), u"OWNER_ID"), u"1");

  // Only a null key makes an entry.
  IDispatch* refused = nullptr;
  EXPECT_EQ(entries->AddItem(Number(3), &refused), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  CComPtr<IDispatch> item;
  ASSERT_EQ(entries->AddItem(Null(), &item), S_OK);
  CComPtr<IChangeEntry> entry = As<IChangeEntry>(item.get());
  ASSERT_TRUE(entry);
  // The new entry already names its change before any post, because the factory it came from
  // belongs to change 1.
  EXPECT_EQ(FieldOf(entry.get(), u"CE_CHANGE_ID"), u"1");
  BSTR version = SysAllocString(u"1.2");
  ASSERT_EQ(entry->put_WorkingVersion(version), S_OK);
  SysFreeString(version);
  ASSERT_EQ(entry->Post(), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"PostChangeEntry").back(), u"CHANGE_ID"), u"1");
  // The pointer is emptied before it is used again: NewList writes through its address, and the
  // first list's reference would otherwise be lost.
  list.Release();
  ASSERT_EQ(entries->NewList(CBstr(u""), &list), S_OK);
  // The posted entry gets id 3, after the two stored rows, and appears in the list because it was
  // posted with CHANGE_ID 1.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 3}));

  // Removing an entry names its change.
  ASSERT_EQ(entries->RemoveItem(Number(1)), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"DeleteChangeEntry").back(), u"CHANGE_ID"), u"1");
}

TEST_F(ChangeSets, RemovingAChangeTellsItsDefects) {
  const auto seven = WatchDefect(7);
  const auto twelve = WatchDefect(12);
  CComPtr<IBaseFactory3> changes = Bound(u"CChangeFactory");
  ASSERT_EQ(changes->RemoveItem(Number(1)), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"DeleteChange").back(), u"IDS"), u"1");
  // Defect 7 is told twice because 7,12,7 names it twice, while 12 is told once. The event is the
  // same 2 as for a removed link, but its text is empty.
  EXPECT_EQ(seven->told, (Told{{2, u""}, {2, u""}}));
  EXPECT_EQ(twelve->told, (Told{{2, u""}}));
}

// A project whose customization does not describe the linked defects'
// column: the change factory's lists ask for it all the same.
class ChangeSetsWithoutALinksField : public ChangeSets {
 protected:
  // Takes away only the description of the column. The gateway's table still has CH_BUG_LINKS and
  // its value, so the test can tell a list that does not ask for the column from a change that has
  // no links.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = ChangeSets::FieldRows();
    const int column = qv::fields::SystemFieldColumnPosition(CBstr(u"SF_COLUMN_NAME"));
    std::erase_if(rows, [column](const std::vector<CBstr>& row) { return row.at(column) == CBstr(u"CH_BUG_LINKS"); });
    return rows;
  }
};

TEST_F(ChangeSetsWithoutALinksField, ListsAskForTheLinkedDefects) {
  CComPtr<IBaseFactory3> changes = Bound(u"CChangeFactory");
  ASSERT_TRUE(changes);
  CComPtr<IList> list;
  ASSERT_EQ(changes->NewList(CBstr(u""), &list), S_OK);
  // The list of fields is split before the search, so a longer column name that merely contains
  // the one sought does not count as a match.
  const std::vector<std::u16string> fields = gateway::Split(EntryOf(Sent(u"GetChangeValue").back(), u"FIELDS"));
  EXPECT_NE(std::find(fields.begin(), fields.end(), u"CH_BUG_LINKS"), fields.end());
  EXPECT_NE(std::find(fields.begin(), fields.end(), u"CH_DESCRIPTION"), fields.end());
  CComPtr<IChange> change = Change(1);
  ASSERT_TRUE(change);
  EXPECT_EQ(Read(change.get(), &IChange::get_Links), u"7,12,7");
}

}  // namespace
}  // namespace qv::testing

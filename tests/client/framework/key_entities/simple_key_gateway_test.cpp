// The simple-key requests of key-shape entities against the gateway: a
// create sends the owner and name columns as plain entries beside
// NEW_VALUES, a fetch and a change name the table, and the store holds
// what was sent.
#include <gtest/gtest.h>

#include <thread>

#include "tests/client/support/zeph_events_sink.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"
#include "client/core/link/server_call_text.h"
#include "client/core/permissions/group_gates.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

class SimpleKeyRequests : public KeyEntitiesAtTheGateway {
 protected:
  // One column of a row in the store.
  std::u16string Stored(const std::u16string& table, long long id, const std::u16string& column) {
    // Reads the gateway's side, so a check sees what the server kept and not the entity's own copy
    // of the value.
    return requests_->Stored(table, id, column);
  }
};

TEST_F(SimpleKeyRequests, DependentCreateSendsOwnerTypeAndIdOutsideTheNewValues) {
  CComPtr<IBaseFactory> notes = Factory(kNoteType, 7);
  ASSERT_TRUE(notes);
  const std::shared_ptr<CQvBaseField> note = Entity(notes.get(), 0);
  ASSERT_TRUE(note);
  ASSERT_EQ(note->PutFieldString(u"NT_TEXT", u"second"), S_OK);
  ASSERT_EQ(note->Post(), S_OK);

  const std::vector<std::u16string> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(EntryOf(posts[0], u"METHOD"), u"CREATE");
  EXPECT_EQ(EntryOf(posts[0], u"TABLE_NAME"), u"NOTES");
  // The test sets only NT_TEXT; the 7 comes from the owner the factory was bound under.
  EXPECT_EQ(EntryOf(posts[0], u"OWNER_ID"), u"7");
  EXPECT_EQ(EntryOf(posts[0], u"OWNER_TYPE"), u"BUG");
  // NEW_VALUES is a record inside the record, so its entries are read by a second EntryOf; a
  // missing entry reads as "(none)".
  const std::u16string newValues = EntryOf(posts[0], u"NEW_VALUES");
  EXPECT_EQ(EntryOf(newValues, u"NT_TEXT"), u"second");
  EXPECT_EQ(EntryOf(newValues, u"NT_OWNER_ID"), u"(none)");
  EXPECT_EQ(EntryOf(newValues, u"NT_OWNER_TYPE"), u"(none)");

  // The server's id, and the row as sent.
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(note->get_ID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_I4);
  // The store began with note 1, so the created one is 2, and the entity has taken that id over
  // from the answer.
  EXPECT_EQ(id.lVal, 2);
  EXPECT_EQ(Stored(u"NOTES", 2, u"NT_OWNER_ID"), u"7");
  EXPECT_EQ(Stored(u"NOTES", 2, u"NT_OWNER_TYPE"), u"BUG");
  EXPECT_EQ(Stored(u"NOTES", 2, u"NT_TEXT"), u"second");
}

TEST_F(SimpleKeyRequests, ChildCreateSendsItsNameAndParent) {
  CComPtr<IBaseFactory> items = Factory(kItemType, 2);
  ASSERT_TRUE(items);
  CComPtr<ISysTreeNode2> node = Node(items.get(), 0);
  ASSERT_TRUE(node);
  ASSERT_EQ(EntityOf(node.get())->PutFieldString(u"IT_NAME", u"d"), S_OK);
  ASSERT_EQ(node->Post(), S_OK);

  const std::vector<std::u16string> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The name is found beside OWNER_ID at the top level, not inside the new values.
  EXPECT_EQ(EntryOf(posts[0], u"IT_NAME"), u"d");
  EXPECT_EQ(EntryOf(posts[0], u"OWNER_ID"), u"2");
  // Nothing else changed: no new values at all.
  EXPECT_EQ(EntryOf(posts[0], u"NEW_VALUES"), u"(none)");
  EXPECT_EQ(Stored(u"ITEMS", 4, u"IT_FOLDER_ID"), u"2");
  BSTR path = nullptr;
  // The path is built through the owners: item d lies in folder 2, Child, whose parent is folder
  // 1, Root.
  ASSERT_EQ(node->get_Path(&path), S_OK);
  EXPECT_EQ(qv::BstrView(path), u"Root\\Child\\d");
  SysFreeString(path);
}

TEST_F(SimpleKeyRequests, FetchAndChangeNameTheTable) {
  CComPtr<IBaseFactory> folders = Factory(kFolderType);
  CComPtr<ISysTreeNode2> second = Node(folders.get(), 4);
  ASSERT_TRUE(second);
  BSTR name = nullptr;
  // Getting the node reads nothing that must exist yet; asking for the name needs the row, so the
  // fetch is looked for after this.
  ASSERT_EQ(second->get_Name(&name), S_OK);
  EXPECT_EQ(qv::BstrView(name), u"Second");
  SysFreeString(name);
  const std::vector<std::u16string> fetches = Sent(u"GetSimpleKeyEntity");
  // Other fetches may have gone out earlier, so only the latest request is examined.
  ASSERT_FALSE(fetches.empty());
  EXPECT_EQ(EntryOf(fetches.back(), u"TABLE_NAME"), u"FOLDERS");
  EXPECT_EQ(EntryOf(fetches.back(), u"IDS"), u"4");

  // Changed as the map holds it: a client's put of a posted entity also
  // asks the customization's field permission, which is not what is tried
  // here.
  EntityOf(second.get())->SetFieldValueKeepOriginal(u"FL_NAME", u"Renamed");
  ASSERT_EQ(second->Post(), S_OK);
  const std::vector<std::u16string> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // An entity that already has a row goes out as POST where a new one goes as CREATE, and a change
  // of the name alone does not send the parent again.
  EXPECT_EQ(EntryOf(posts[0], u"METHOD"), u"POST");
  EXPECT_EQ(EntryOf(posts[0], u"TABLE_NAME"), u"FOLDERS");
  EXPECT_EQ(EntryOf(posts[0], u"OWNER_ID"), u"(none)");
  EXPECT_EQ(Stored(u"FOLDERS", 4, u"FL_NAME"), u"Renamed");
}

// A sink asked whether a posted item may be posted looks, from another
// thread as a sink's helper would, whether the item's lock is free.
class LockWatchingSink final : public ZephEventsSink {
 public:
  explicit LockWatchingSink(qv::locks::CriticalSection& lock) : lock_(lock) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    // Other events are let through uncounted, so asked counts only the question about the update.
    if (id != kUpdatingItem) return S_OK;
    ++asked;
    // A critical section lets the thread that holds it enter again, so a try from this thread
    // would succeed even with the lock held. Only another thread can tell whether it is free.
    std::thread helper([this] {
      if (lock_.TryEnter()) {
        lock_.Leave();
        free = true;
      }
    });
    // Waiting here means the flag is settled before the test reads it, and the helper is finished
    // with the lock before the post goes on.
    helper.join();
    return S_OK;
  }
  static constexpr DISPID kUpdatingItem = 17;
  int asked = 0;
  bool free = false;

 private:
  qv::locks::CriticalSection& lock_;
};

// The sink is on the stack and is handed out by address, so it has to be unadvised before the test
// ends.
TEST_F(SimpleKeyRequests, APostedItemsPostAsksTheSinksWithItsLockFree) {
  CComPtr<IBaseFactory> folders = Factory(kFolderType);
  CComPtr<ISysTreeNode2> node = Node(folders.get(), 4);
  ASSERT_TRUE(node);
  const std::shared_ptr<CQvBaseField> entity = EntityOf(node.get());
  entity->SetFieldValueKeepOriginal(u"FL_NAME", u"Renamed");
  LockWatchingSink sink(entity->EntityLock());
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(connection_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DIZephEvents, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  CBstr record;
  // Called directly and not through Post, so that the record it fills can be checked as well.
  EXPECT_EQ(entity->_BeforePost_(CBstr(), record, node.get(), 0), S_OK);
  point->Unadvise(cookie);
  // Exactly one question is expected; free starts as false, so a sink that was not asked could not
  // pass the next check either.
  EXPECT_EQ(sink.asked, 1);
  EXPECT_TRUE(sink.free);
  EXPECT_EQ(EntryOf(record.Str(), u"TABLE_NAME"), u"FOLDERS");
}

TEST_F(SimpleKeyRequests, FetchOfARowTheServerLacksFails) {
  // The row goes before the client has read it, so no earlier fetch can supply the name.
  requests_->Update([](gateway::ProjectStore& store) { store.Delete(u"FOLDERS", 4); });
  CComPtr<IBaseFactory> folders = Factory(kFolderType);
  CComPtr<ISysTreeNode2> gone = Node(folders.get(), 4);
  // Getting the node still succeeds for a missing row; the failure appears only when a field is
  // read.
  ASSERT_TRUE(gone);
  BSTR name = nullptr;
  EXPECT_TRUE(FAILED(gone->get_Name(&name)));
  // The name may still be null here, which SysFreeString accepts.
  SysFreeString(name);
}

TEST_F(SimpleKeyRequests, DeleteRemovesTheRowsListedOrNone) {
  struct Case {
    const char16_t* request;
    bool removed;
  };
  const Case cases[] = {
      {u"{TABLE_NAME:ITEMS,IDS:\"9,1\"}", false},  // one id it lacks: nothing goes
      {u"{TABLE_NAME:BUG,IDS:1}", false},            // not a simple-key table
      {u"{TABLE_NAME:ITEMS,IDS:\"1,3\"}", true},
  };
  // The cases share one store and run in order, so the one that removes rows must stay last: the
  // first two check that item 1 is still there. In the first, id 9 does not exist, and item 1 must
  // survive although it was listed too.
  for (const Case& c : cases) {
    CRemApiLinkXPtr link = Link();
    const qv::core::InText name(CBstr(u"DeleteSimpleKeyEntity"));
    const qv::core::InText sent{CBstr(c.request)};
    qv::core::OutText answer;
    // The request goes straight over the link with no entity involved, so the result is the
    // server's own answer.
    const HRESULT hr = link->GenericFRecCall(name, sent, answer.Out());
    EXPECT_EQ(SUCCEEDED(hr), c.removed) << qv::text::Utf16ToUtf8(c.request);
    EXPECT_EQ(Stored(u"ITEMS", 1, u"IT_NAME"), c.removed ? u"(no row)" : u"a");
  }
  // Item 2 was in none of the lists and must remain, while 3 went together with 1.
  EXPECT_EQ(Stored(u"ITEMS", 2, u"IT_NAME"), u"b");
  EXPECT_EQ(Stored(u"ITEMS", 3, u"IT_NAME"), u"(no row)");
}

TEST_F(SimpleKeyRequests, AnEntityServerWithoutAFetchRefusesIt) {
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(Link(), project), S_OK);
  // The null is the fetch member, the same value KeyFactory::FetchCall returns; such a server must
  // refuse by throwing E_NOTIMPL.
  CProjectEntityServer server(project, Link(), nullptr);
  CBstr answer;
  try {
    server.Fetch(CBstr(u"{IDS:1}"), answer);
    // Reached only if nothing was thrown, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "fetched without a fetch call";
  } catch (const qv::ComError& error) {
    EXPECT_EQ(error.Error(), E_NOTIMPL);
  }
  // The refusal has to come before any request leaves the client.
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
}

}  // namespace
}  // namespace qv::testing

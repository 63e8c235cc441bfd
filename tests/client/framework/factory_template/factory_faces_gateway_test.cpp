// A factory class's mail, clipboard, list-cache and batch-lock faces over a
// project opened through the real transport at the loopback gateway: each
// face of the automation object reaches the work behind it, late-bound
// calls through the dispatch position the class's face order gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/core/records/frec.h"
#include "client/framework/entity_object/entity_batch_lock.h"
#include "client/framework/factory_search/search_limits.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/factory_faces.h"
#include "client/idl/factory_lists.h"
#include "client/idl/factory_mail.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/record_entries.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

// A VARIANT owning its text.
struct TextArg {
  // The variant holds its own copy of the text until the destructor clears it. The tests copy
  // `value` bitwise into argument arrays that clear nothing, so a TextArg has to outlive each call
  // that uses it.
  explicit TextArg(const char16_t* text) {
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
  }
  ~TextArg() { VariantClear(&value); }
  VARIANT value;
};

// Adds the paste and text-search answers to the base fixture, and keeps a place for a second set
// of answers that the batch-lock test fills.
class FactoryFacesAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure in the base returns only from the base's own SetUp. The macro makes this one
    // return too, before it uses members the base may not have made.
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    requests_->ServePaste(gateway_);
    requests_->ServeTextSearch(gateway_);
  }
  void TearDown() override {
    // The base goes down while `tests_` still exists; the reset then does nothing in tests that
    // never made it.
    FactoryClassAtTheGateway::TearDown();
    tests_.reset();
  }
  // The tests' version stamp is one of their fields, as on a server.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    rows.push_back(
        Field(u"TS_TEST_VER_STAMP", u"TEST", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    return rows;
  }

  // A refused face is a non-fatal failure and gives an empty pointer, so callers check the pointer
  // with ASSERT_TRUE before they use it.
  template <class I>
  static CComPtr<I> Face(IUnknown* object) {
    CComPtr<I> face;
    EXPECT_EQ(object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face)), S_OK);
    return face;
  }
  static CComPtr<IDispatch> Dispatch(IUnknown* object) {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    return dispatch;
  }
  // The face position is the high word of the dispatch id: 0x50001 gives 5. -1 stands for an
  // unknown name, which no shifted id can equal.
  static int FaceOfName(IDispatch* dispatch, std::u16string_view name) {
    DISPID id = 0;
    if (qv::com::GetDispId(dispatch, name, &id) != S_OK) return -1;
    return static_cast<int>(static_cast<unsigned>(id) >> 16);
  }
  // The number of rows a list of the whole table holds.
  static LONG CountOfAll(IBaseFactory* factory) {
    // The count starts at -1 so that a list that never came is not taken for an empty table. As
    // the filter text is the same each time, a higher count after a paste also shows that no list
    // from before the paste was handed out.
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(CBstr(u""), &list), S_OK);
    LONG count = -1;
    if (list) list->get_Count(&count);
    return count;
  }

  // The answers of the tests' table, where a test adds it.
  std::unique_ptr<gateway::EntityRequests> tests_;
};

// Four mails go out by different routes, and `sent` holds them in call order: late-bound Mail,
// late-bound MailEx, the mail face's Mail, and Mail of the instance factory.
TEST_F(FactoryFacesAtTheGateway, MailAndMailExOfEveryFaceReachTheServersMail) {
  const std::u16string open = gateway::testing::FilterOf(u"BG_STATUS", u"Open");
  TextArg items(open.c_str());
  TextArg bob(u"bob");
  TextArg carol(u"carol");
  TextArg dave(u"dave");

  // The defect factory's own face answers Mail; MailEx is the mail face's
  // (position 5, after search), with the normal priority by default.
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> dispatch = Dispatch(bugs.get());
  EXPECT_EQ(FaceOfName(dispatch.get(), u"Mail"), 0);
  EXPECT_EQ(FaceOfName(dispatch.get(), u"MailEx"), 5);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"Mail", {{items.value, bob.value}}, &result), S_OK);
  // In call order: the items, then To, Cc and Bcc. The array only borrows the texts of the TextArg
  // objects.
  const VARIANT exArgs[] = {items.value, bob.value, carol.value, dave.value};
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"MailEx", exArgs, &result), S_OK);
  // The mail face's own Mail runs the same body.
  CComPtr<IMailableFactory> mailable = Face<IMailableFactory>(bugs.get());
  ASSERT_TRUE(mailable);
  ASSERT_EQ(mailable->Mail(items.value, bob.value.bstrVal, nullptr, QvMAIL_HISTORY, nullptr, nullptr), S_OK);

  // A class whose own face has no Mail leaves it to the mail face.
  CComPtr<IBaseFactory3> instances = Bound(u"CTSTestFactory");
  ASSERT_TRUE(instances);
  CComPtr<IDispatch> instanceDispatch = Dispatch(instances.get());
  EXPECT_EQ(FaceOfName(instanceDispatch.get(), u"Mail"), 4);
  ASSERT_EQ(qv::com::CallMethod(instanceDispatch.get(), u"Mail", {{items.value, bob.value}}, &result), S_OK);

  const std::vector<std::u16string> sent = Sent(u"MailEntity");
  ASSERT_EQ(sent.size(), 4u);
  // Entries are compared with their order. What the caller leaves out still travels: Cc, subject
  // and comment go as empty texts, and the items filter arrives unchanged under FILTER.
  const Entries plain{{u"Type", u"BUG"},  {u"SendTo", u"bob"}, {u"SendCc", u""},          {u"FILTER", open},
                      {u"Subject", u""}, {u"Comment", u""},   {u"SingleMail", u"Y"}, {u"ASYNC_MAIL_ENABLED", u"N"}};
  EXPECT_EQ(EntriesOf(sent[0]), plain);
  Entries ex = plain;
  // Index 2 is SendCc in the order above, so a change to that order must be followed here. MailEx
  // adds its two further entries after the ones Mail sends.
  ex[2].second = u"carol";
  ex.emplace_back(u"SendBcc", u"dave");
  ex.emplace_back(u"priority", u"3");
  EXPECT_EQ(EntriesOf(sent[1]), ex);
  const Entries withHistory = EntriesOf(sent[2]);
  const std::pair<std::u16string, std::u16string> history{u"History", u"Y"};
  // Just the presence of the history flag is checked, wherever it stands in the request.
  EXPECT_NE(std::find(withHistory.begin(), withHistory.end(), history), withHistory.end());
  Entries instancesMail = plain;
  // The same call on another class differs in the type entry alone, which carries that class's
  // table.
  instancesMail[0].second = u"TESTCYCL";
  EXPECT_EQ(EntriesOf(sent[3]), instancesMail);
}

TEST_F(FactoryFacesAtTheGateway, ACopyPastedThroughTheClipboardFacesCopiesTheRowsAtTheGateway) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  // Six rows to begin with, so the rows pasted below get the ids 7 and 8.
  EXPECT_EQ(CountOfAll(bugs.get()), 6);

  // The copy late-bound: a member of the clipboard face (position 3).
  CComPtr<IDispatch> dispatch = Dispatch(bugs.get());
  EXPECT_EQ(FaceOfName(dispatch.get(), u"CopyToClipBoard"), 3);
  TextArg ids(u"2,4");
  VARIANT copied;
  VariantInit(&copied);
  // The braces give a pointer and a count: one argument.
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"CopyToClipBoard", {&ids.value, 1}, &copied), S_OK);
  ASSERT_EQ(copied.vt, VT_BSTR);
  // The text is used long after the variant is cleared, which frees the variant's string, so it
  // must be a copy of its own.
  const CBstr text(copied.bstrVal);
  VariantClear(&copied);
  // `at` throws when the copied text has fewer than two entries, where an index would read past
  // the end.
  EXPECT_EQ(EntriesOf(text.Str()).at(1), (std::pair<std::u16string, std::u16string>{u"IDS", u"2,4"}));

  // The paste through the dual face, then again through the plain one.
  CComPtr<ISupportCopyPaste4> dual = Face<ISupportCopyPaste4>(bugs.get());
  ASSERT_TRUE(dual);
  VARIANT_BOOL same = VARIANT_FALSE;
  ASSERT_EQ(dual->get_PasteToCurrentProject(text, &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  Arg answer;
  ASSERT_EQ(dual->PasteFromClipBoardEx(text, CBstr(u"7"), 0, 0, answer.Out()), S_OK);
  const std::vector<Entries> pasted = RecordsOf(answer.Str());
  // One record comes back for each copied row, in the order of the copied ids: 2 became 7 and 4
  // became 8.
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(pasted[0], (Entries{{u"ID", u"7"}, {u"SOURCE_ID", u"2"}}));
  EXPECT_EQ(pasted[1], (Entries{{u"ID", u"8"}, {u"SOURCE_ID", u"4"}}));
  EXPECT_EQ(CountOfAll(bugs.get()), 8);

  CComPtr<ISupportCopyPaste> plain = Face<ISupportCopyPaste>(bugs.get());
  ASSERT_TRUE(plain);
  // This face hands no answer back, so the paste is seen by its effects: a second request, and 8 +
  // 2 = 10 rows. The same clipboard text serves both pastes.
  ASSERT_EQ(plain->PasteFromClipBoard(text, CBstr(u"9"), 0, 0), S_OK);
  EXPECT_EQ(Sent(u"PasteData").size(), 2u);
  EXPECT_EQ(CountOfAll(bugs.get()), 10);
}

TEST_F(FactoryFacesAtTheGateway, TheListCacheFaceFindsTheListNewListCached) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  const CBstr open(gateway::testing::FilterOf(u"BG_STATUS", u"Open"));
  CComPtr<IList> made;
  ASSERT_EQ(bugs->NewList(open, &made), S_OK);
  // Making the list costs one request. This is the base for the count of two at the end.
  ASSERT_EQ(Sent(u"GetBugValue").size(), 1u);

  CComPtr<_IBaseFactory> cache = Face<_IBaseFactory>(bugs.get());
  ASSERT_TRUE(cache);
  CComPtr<IList> found;
  ASSERT_EQ(cache->GetCachedList(open, &found), S_OK);
  ASSERT_TRUE(found);
  // The same object is expected, not an equal list built anew.
  EXPECT_EQ(found.get(), made.get());
  CComPtr<IList> other;
  // A miss is S_FALSE, which is a success code, so SUCCEEDED could not tell it from a hit; the out
  // pointer stays empty.
  EXPECT_EQ(cache->GetCachedList(CBstr(u"[Filter]"), &other), S_FALSE);
  EXPECT_FALSE(other);

  // Once dropped through the face, the factory asks the server again.
  ASSERT_EQ(cache->RemoveCachedList(open), S_OK);
  // `made` still holds the old list here, so the miss that follows comes from the removal and not
  // from the list's end.
  found.Release();
  EXPECT_EQ(cache->GetCachedList(open, &found), S_FALSE);
  CComPtr<IList> again;
  ASSERT_EQ(bugs->NewList(open, &again), S_OK);
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
}

TEST_F(FactoryFacesAtTheGateway, TheBatchLockFaceLocksAListOfTheFactorysItemsInOneRequest) {
  // Tests, whose type names their version stamp column, listed through
  // their own list call; the built-in types as the module installs them.
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable({u"TEST",
                    u"TS_TEST_ID",
                    {{u"TS_NAME", gateway::ColumnType::kText},
                     {u"TS_STATUS", gateway::ColumnType::kText},
                     {u"TS_TEST_VER_STAMP", gateway::ColumnType::kText}},
                    u"",
                    u"TS_TEST_VER_STAMP"});
    const char16_t* names[] = {u"login", u"logout", u"search"};
    // Ids count from 1 and the names from 0. The stamp "1" stored here is the VERSION expected in
    // the lock request.
    for (long id = 1; id <= 3; ++id) {
      store.Insert(u"TEST", id, {{u"TS_NAME", names[id - 1]}, {u"TS_STATUS", u"Ready"}, {u"TS_TEST_VER_STAMP", u"1"}});
    }
  });
  // A second set of answers on the same gateway and store. Its row lock names the user that the
  // stored locks are checked for below.
  tests_ = std::make_unique<gateway::EntityRequests>(
      gateway_, store_, std::vector<gateway::FetchFunction>{{u"GetTestValue", u"TEST"}},
      gateway::RowLock{u"alice", u"alice-pc"});
  IObjectTypeTable* const previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  // Puts the previous table back on each way out, also when a failed ASSERT returns early.
  // Declared before the factory and list pointers, it is destroyed after them, so they are
  // released while the installed table is still in place.
  struct Restore {
    IObjectTypeTable* previous;
    ~Restore() { SetObjectTypeTable(previous); }
  } restore{previous};

  CComPtr<IBaseFactory3> tests = Bound(u"CTestFactory");
  ASSERT_TRUE(tests);
  CComPtr<IList> ready;
  ASSERT_EQ(tests->NewList(CBstr(u""), &ready), S_OK);
  LONG count = 0;
  ASSERT_EQ(ready->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);

  CComPtr<_IFactorySupportBatchLock> batch = Face<_IFactorySupportBatchLock>(tests.get());
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->LockList(ready.get()), S_OK);

  const std::vector<std::u16string> sent = Sent(u"ObjectLock");
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<Entries> records = RecordsOf(sent[0]);
  ASSERT_EQ(records.size(), 4u);  // the header, then one record per item
  ASSERT_FALSE(records[0].empty());
  EXPECT_EQ(records[0][0], (std::pair<std::u16string, std::u16string>{u"TYPE", u"TEST"}));
  const char16_t* keys[] = {u"1", u"2", u"3"};
  // Record 0 is the header, so record i belongs to key i - 1: record 1 carries KEY "1".
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(records[i], (Entries{{u"KEY", keys[i - 1]}, {u"VERSION", u"1"}}));
  }
  // Update serves here to read the store. A failed ASSERT leaves only this lambda, and the test
  // goes on after it.
  requests_->Update([](gateway::ProjectStore& store) {
    for (long id : {1L, 2L, 3L}) {
      const auto lock = store.LockOf(u"TEST", id);
      ASSERT_TRUE(lock.has_value()) << id;
      EXPECT_EQ(lock->user, u"alice");
    }
  });
  // Each item read its own answer: its lock is held, so it asks for none.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(ready->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<_IEntitySupportBatchLock> part;
    // The result is kept and the variant cleared before the check, so that a failed ASSERT does
    // not leak the item. `part` holds its own reference.
    const HRESULT hr = item.pdispVal->QueryInterface(_IEntitySupportBatchLock::kIid, reinterpret_cast<void**>(&part));
    VariantClear(&item);
    ASSERT_EQ(hr, S_OK);
    Arg request;
    EXPECT_EQ(part->GetBatchLockRequest(request.Out()), S_FALSE);
  }
  // With each lock already held there is nothing to ask for: S_FALSE, and the number of requests
  // stays at one.
  ASSERT_EQ(batch->LockList(ready.get()), S_FALSE);
  EXPECT_EQ(Sent(u"ObjectLock").size(), 1u);
}

TEST_F(FactoryFacesAtTheGateway, TheSearchFaceSearchesWithTheClassesLimit) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> dispatch = Dispatch(bugs.get());
  EXPECT_EQ(FaceOfName(dispatch.get(), u"Search"), 4);
  TextArg query(u"fixed");
  VARIANT noOptions;
  VariantInit(&noOptions);
  // The options are passed as an object argument that is null, not as an empty variant. There is
  // nothing in it to clear.
  noOptions.vt = VT_DISPATCH;
  noOptions.pdispVal = nullptr;
  const VARIANT args[] = {query.value, noOptions};
  VARIANT found;
  VariantInit(&found);
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"Search", args, &found), S_OK);
  ASSERT_EQ(found.vt, VT_DISPATCH);
  CComPtr<IList> list;
  // The list takes its own reference before `found` is cleared, which releases the one the call
  // returned.
  ASSERT_EQ(found.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)), S_OK);
  VariantClear(&found);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  const std::vector<std::u16string> sent = Sent(u"TextSearch");
  ASSERT_EQ(sent.size(), 1u);
  const Entries request = EntriesOf(sent[0]);
  // Four entries are required, of which the third is not compared.
  ASSERT_EQ(request.size(), 4u);
  EXPECT_EQ(request[0], (std::pair<std::u16string, std::u16string>{u"TableName", u"BUG"}));
  EXPECT_EQ(request[1], (std::pair<std::u16string, std::u16string>{u"PATTERN", u"fixed"}));
  // The limit is asked of the same lookup by class name, so the test holds when the number
  // changes. Digits are ASCII and can be widened one by one.
  const std::string limit = std::to_string(SearchLimitOf(u"CBugFactory"));
  EXPECT_EQ(request[3], (std::pair<std::u16string, std::u16string>{u"LIMIT", std::u16string(limit.begin(), limit.end())}));

  // A class without the search face does not answer it.
  CComPtr<IBaseFactory3> instances = Bound(u"CTSTestFactory");
  ASSERT_TRUE(instances);
  CComPtr<ISearchableFactory> none;
  EXPECT_EQ(instances->QueryInterface(ISearchableFactory::kIid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

}  // namespace
}  // namespace qv::testing

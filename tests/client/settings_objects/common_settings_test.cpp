// The settings object over a server that keeps settings in memory: what
// each member reads and writes, what reaches the server and when, and how
// objects that share a cache see each other's changes.
#include "client/core/settings/common_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/settings/settings_caches.h"
#include "client/core/text/string_table.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/settings_objects/settings_server_fake.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::SettingsServer;
using qv::testing::TakeThreadErrorDescription;

using qv::testing::kNotConnected;

// Owns one BSTR for the length of a call or a scope. As a temporary argument it lives until the
// full expression ends, so the callee may read it but must copy what it wants to keep.
class Str {
 public:
  Str() = default;
  explicit Str(std::u16string_view text) : b_(qv::AllocBstr(text)) {}
  ~Str() { SysFreeString(b_); }
  // A copy would hold the same pointer and free it a second time.
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  operator BSTR() const { return b_; }  // NOLINT
  // For out parameters: the callee overwrites the pointer without freeing it, so the old string
  // has to be released first. That makes one Str reusable for several reads.
  BSTR* Out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  // Tells a null string from an empty one, which Text cannot do; a null result is how get_Value
  // reports a missing name.
  bool IsNull() const { return b_ == nullptr; }
  std::u16string Text() const { return std::u16string(qv::BstrView(b_)); }

 private:
  BSTR b_ = nullptr;
};

class SettingsTest : public ::testing::Test {
 protected:
  // A user name selects that user's private settings and an empty name the common ones. The cache
  // may be null, in which case the object is on its own.
  CComPtr<ISettings2> Make(const char16_t* user, std::shared_ptr<CSettingsCache> cache) {
    CComPtr<ISettings2> settings;
    EXPECT_EQ(CQvCommonSettings::Create(link, CBstr(user), std::move(cache), &settings), S_OK);
    return settings;
  }
  CComPtr<ISettings2> User() { return Make(u"alice", caches.Private()); }
  CComPtr<ISettings2> Common() { return Make(u"", caches.Public()); }

  // A missing value comes back as the text "<null>", so tests can tell it from an empty value in
  // one comparison. The name in the failure message is narrowed character by character, which
  // suits ASCII names.
  static std::u16string Get(ISettings2* s, std::u16string_view name, HRESULT expected = S_OK) {
    Str value;
    EXPECT_EQ(s->get_Value(Str(name), value.Out()), expected) << std::string(name.begin(), name.end());
    return value.IsNull() ? u"<null>" : value.Text();
  }
  static HRESULT Put(ISettings2* s, std::u16string_view name, std::u16string_view value) {
    return s->put_Value(Str(name), Str(value));
  }

  // The link is made from the server, so the server must be declared first; it then also outlives
  // the link and the caches.
  SettingsServer server;
  CRemApiLinkXPtr link = server.Link();
  CSettingsCaches caches;
};

TEST_F(SettingsTest, UserSettingsObjectsShareOneCacheAndWriteOnceWhenTheProjectCloses) {
  // An item on the fake server is its value, its built-in mark and whether a load sends the value
  // along with the name.
  server.Private()[u"Views"][u"Layout"] = {u"grid", u"", true};
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  ASSERT_EQ(server.gets.size(), 2u);  // common, then private

  CComPtr<ISettings2> first = User();
  CComPtr<ISettings2> second = User();
  ASSERT_EQ(first->Open(Str(u"Views")), S_OK);
  EXPECT_EQ(Put(first.get(), u"Layout", u"tree"), S_OK);
  EXPECT_EQ(Put(first.get(), u"Zoom", u"2"), S_OK);
  EXPECT_EQ(first->Close(), S_OK);
  ASSERT_EQ(first->Open(Str(u"Other")), S_OK);
  EXPECT_EQ(Put(first.get(), u"Flag", u"Y"), S_OK);
  EXPECT_EQ(first->Close(), S_OK);
  EXPECT_TRUE(server.posts.empty()) << "a user's changes wait for the project to close";

  // Names of categories and values match without regard to case: "VIEWS" and "layout" find what
  // the first object wrote as "Views" and "Layout".
  ASSERT_EQ(second->Open(Str(u"VIEWS")), S_OK);
  EXPECT_EQ(Get(second.get(), u"layout"), u"tree");
  EXPECT_EQ(Get(second.get(), u"Zoom"), u"2");
  EXPECT_EQ(server.gets.size(), 2u) << "reads come from the shared cache";

  ASSERT_EQ(caches.PutCategories(link), S_OK);
  ASSERT_EQ(server.posts.size(), 1u) << "both categories go in one batch";
  const auto records = SettingsServer::Records(server.posts[0]);
  // Layout and Zoom from "Views" and Flag from "Other": one record per changed value, not per
  // category.
  ASSERT_EQ(records.size(), 3u);
  for (const auto& record : records) EXPECT_EQ(record.at(u"Private"), u"Y");
  EXPECT_EQ(server.Private()[u"Views"][u"Layout"].value, u"tree");
  EXPECT_EQ(server.Private()[u"Views"][u"Zoom"].value, u"2");
  EXPECT_EQ(server.Private()[u"Other"][u"Flag"].value, u"Y");
  // A successful write empties the private cache, so the EnsureSettingsCaches call below has to
  // fill it again before the second write can show that nothing is pending.
  EXPECT_TRUE(caches.PrivateEmpty());

  // Nothing changed since: nothing is sent.
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  ASSERT_EQ(caches.PutCategories(link), S_OK);
  EXPECT_EQ(server.posts.size(), 1u);
}

TEST_F(SettingsTest, NamesAreCheckedWithTheMessageOfTheOperation) {
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  const std::u16string eighty(80, u'n');
  EXPECT_EQ(Put(s.get(), eighty, u"v"), S_OK);
  // 84 characters with the blanks, 80 without: trimming comes before the length check. Both writes
  // reach the same item, so the read below gives "w".
  EXPECT_EQ(Put(s.get(), u"  " + eighty + u"  ", u"w"), S_OK) << "blanks around a name do not count";
  EXPECT_EQ(Get(s.get(), eighty), u"w");

  struct Case {
    const char* what;
    std::u16string name;
    // Lambdas without captures convert to this pointer, which lets one table drive members with
    // different signatures.
    HRESULT (*call)(ISettings2*, BSTR);
    UINT message;
  };
  const auto get = [](ISettings2* x, BSTR n) {
    Str v;
    return x->get_Value(n, v.Out());
  };
  const auto put = [](ISettings2* x, BSTR n) { return x->put_Value(n, Str(u"v")); };
  const auto del = [](ISettings2* x, BSTR n) { return x->DeleteValue(n); };
  const auto delCategory = [](ISettings2* x, BSTR n) { return x->DeleteCategory(n); };
  const auto open = [](ISettings2* x, BSTR n) { return x->Open(n); };
  const auto refresh = [](ISettings2* x, BSTR n) { return x->Refresh(n); };
  const std::u16string eightyOne(81, u'n');
  // The message depends on the operation, not on what is wrong with the name: 384 for deleting,
  // 386 for opening and refreshing, 387 for reading, 388 for writing. There is no row that reads
  // "*", since that is a valid request for the whole category.
  const Case cases[] = {
      {"read 81", eightyOne, get, 387},     {"write 81", eightyOne, put, 388},
      {"delete 81", eightyOne, del, 384},   {"delete category 81", eightyOne, delCategory, 384},
      {"open 81", eightyOne, open, 386},    {"refresh 81", eightyOne, refresh, 386},
      {"dot", u".", put, 388},              {"dots", u" .. ", get, 387},
      {"write star", u"*", put, 388},       {"open star", u"*", open, 386},
      {"slash", u"a/b", put, 388},          {"backslash", u"a\\b", get, 387},
      {"question", u"a?", put, 388},        {"star inside", u"a*", get, 387},
      {"equals", u"a=b", put, 388},         {"less", u"a<b", put, 388},
      {"greater", u"a>b", put, 388},        {"bar", u"a|b", put, 388},
      {"colon", u"a:b", del, 384},          {"quote", u"a\"b", open, 386},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(s.get(), Str(c.name)), E_INVALIDARG) << c.what;
    EXPECT_EQ(TakeThreadErrorDescription(), qv::core::LoadStringResource(c.message)) << c.what;
  }
  // Names are refused before a request is made. The two accepted writes are still only in the
  // cache, as this object is never closed.
  EXPECT_TRUE(server.gets.empty() && server.posts.empty() && server.deletes.empty());
}

TEST_F(SettingsTest, ReadingTheWholeCategoryMakesMissingNamesKnownToBeMissing) {
  server.Common()[u"C"] = {{u"a", {u"1", u"", true}}, {u"b", {u"2", u"", true}}};
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  // "*" loads the category and returns no value of its own. The request carries it as "*.*".
  EXPECT_EQ(Get(s.get(), u"*"), u"<null>");
  ASSERT_EQ(server.gets.size(), 1u);
  EXPECT_EQ(SettingsServer::Records(server.gets[0])[0].at(u"Value"), u"*.*");
  EXPECT_EQ(Get(s.get(), u"b"), u"2");
  EXPECT_EQ(Get(s.get(), u"missing"), u"<null>");
  EXPECT_EQ(server.gets.size(), 1u) << "no server call for what the category lacks";

  // An incomplete category asks the server for a name it does not hold.
  ASSERT_EQ(s->Open(Str(u"D")), S_OK);
  EXPECT_EQ(Get(s.get(), u"x"), u"<null>");
  // A miss in an incomplete category is not remembered, so the same name is asked for twice: one
  // request for "C" and two for "x" make three.
  EXPECT_EQ(Get(s.get(), u"x"), u"<null>");
  EXPECT_EQ(server.gets.size(), 3u);
}

TEST_F(SettingsTest, ValuesTheServerOnlyNamedAreReadOneByOne) {
  server.Common()[u"C"] = {{u"known", {u"k", u"", true}}, {u"lazy", {u"later", u"y", false}}};
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  // Baseline after the initial load, so the checks below count only the requests that single reads
  // cause.
  const std::size_t loads = server.gets.size();
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  EXPECT_EQ(Get(s.get(), u"known"), u"k");
  EXPECT_EQ(server.gets.size(), loads);
  // The load brought only this name, so the first read fetches the value with one request for
  // "lazy"; the second read is answered from the cache.
  EXPECT_EQ(Get(s.get(), u"lazy"), u"later");
  ASSERT_EQ(server.gets.size(), loads + 1);
  EXPECT_EQ(SettingsServer::Records(server.gets.back())[0].at(u"Value"), u"lazy");
  EXPECT_EQ(Get(s.get(), u"lazy"), u"later");
  EXPECT_EQ(server.gets.size(), loads + 1);
}

TEST_F(SettingsTest, IsSystemReadsTheBuiltInMark) {
  server.Common()[u"C"] = {{u"builtin", {u"1", u"y", true}}, {u"own", {u"2", u"", true}}};
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(s->get_IsSystem(Str(u"builtin"), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(s->get_IsSystem(Str(u"own"), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // A name that does not exist is not an error here; it just is not built in.
  EXPECT_EQ(s->get_IsSystem(Str(u"none"), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(s->get_IsSystem(Str(u"own"), nullptr), E_POINTER);
}

TEST_F(SettingsTest, ACommonCloseWritesChangesIncludingOnesOfLetterCaseOnly) {
  server.Common()[u"C"] = {{u"name", {u"Value", u"", true}}, {u"same", {u"x", u"", true}}};
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  // Writing the value already held does not mark the item as changed, so this Close has nothing to
  // send.
  EXPECT_EQ(Put(s.get(), u"same", u"x"), S_OK);
  EXPECT_EQ(s->Close(), S_OK);
  EXPECT_TRUE(server.posts.empty()) << "an unchanged value is not written";

  // Close writes the category but leaves it usable: the object takes further changes without
  // another Open. "VALUE" replaces "Value", so the comparison that detects a change must respect
  // case.
  EXPECT_EQ(Put(s.get(), u"name", u"VALUE"), S_OK);
  EXPECT_EQ(Put(s.get(), u"fresh", u"f"), S_OK);
  EXPECT_EQ(s->Close(), S_OK);
  ASSERT_EQ(server.posts.size(), 1u);
  const auto records = SettingsServer::Records(server.posts[0]);
  // Attr tells the server what to do with the item: "2" adds the new name "fresh", "3" changes
  // "name", which the load had found there.
  ASSERT_EQ(records.size(), 2u);
  // Map order of the names; the short form carries no "Private".
  EXPECT_EQ(records[0], (std::map<std::u16string, std::u16string>{
                            {u"Category", u"C"}, {u"Name", u"fresh"}, {u"Attr", u"2"}, {u"Value", u"f"}}));
  EXPECT_EQ(records[1], (std::map<std::u16string, std::u16string>{
                            {u"Category", u"C"}, {u"Name", u"name"}, {u"Attr", u"3"}, {u"Value", u"VALUE"}}));
  EXPECT_EQ(server.Common()[u"C"][u"name"].value, u"VALUE");

  EXPECT_EQ(s->Close(), S_OK);
  EXPECT_EQ(server.posts.size(), 1u) << "written items are unchanged afterwards";
}

TEST_F(SettingsTest, DeletedValuesStayDeleted) {
  server.Common()[u"C"] = {{u"old", {u"o", u"", true}}, {u"keep", {u"k", u"", true}}};
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  // S_FALSE says that the cache did not hold the name, yet the deletion is recorded. The server
  // still has "o", but the next read gives null instead of fetching it.
  EXPECT_EQ(s->DeleteValue(Str(u"old")), S_FALSE) << "the name was not read yet";
  EXPECT_EQ(Get(s.get(), u"old"), u"<null>");
  EXPECT_EQ(Get(s.get(), u"keep"), u"k");
  EXPECT_EQ(s->DeleteValue(Str(u"keep")), S_OK);

  CComPtr<IList> names;
  ASSERT_EQ(s->get_EnumItems(&names), S_OK);
  LONG count = -1;
  names->get_Count(&count);
  EXPECT_EQ(count, 0) << "deleted items are not listed";

  EXPECT_EQ(s->Close(), S_OK);
  // Both deletions travel in one batch. Attr "1" marks a deletion, and such a record carries no
  // value.
  ASSERT_EQ(server.posts.size(), 1u);
  for (const auto& record : SettingsServer::Records(server.posts[0])) {
    EXPECT_EQ(record.at(u"Attr"), u"1");
    EXPECT_EQ(record.count(u"Value"), 0u);
  }
  EXPECT_TRUE(server.Common()[u"C"].empty());
  EXPECT_EQ(Get(s.get(), u"old"), u"<null>") << "a value deleted and written does not come back";
  EXPECT_EQ(Get(s.get(), u"keep"), u"<null>");
}

// Post is the way to write a user's settings at once, without waiting for PutCategories. Its
// records name "Private" even though a common Close leaves that key out.
TEST_F(SettingsTest, PostWritesTheFullFormAndLeavesTheCategoryUnchanged) {
  CComPtr<ISettings2> s = User();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  EXPECT_EQ(Put(s.get(), u"a", u"1"), S_OK);
  EXPECT_EQ(s->Post(), S_OK);
  ASSERT_EQ(server.posts.size(), 1u);
  EXPECT_EQ(SettingsServer::Records(server.posts[0])[0],
            (std::map<std::u16string, std::u16string>{
                {u"Category", u"C"}, {u"Name", u"a"}, {u"Attr", u"2"}, {u"Value", u"1"}, {u"Private", u"Y"}}));
  EXPECT_EQ(server.Private()[u"C"][u"a"].value, u"1");
  ASSERT_EQ(caches.PutCategories(link), S_OK);
  EXPECT_EQ(server.posts.size(), 1u) << "a posted category is not written again";
}

TEST_F(SettingsTest, AFailedPostOrCloseIsNeverSentAgainLater) {
  // The change was reported failed: no later member writes it under a new
  // request, which the server would carry out although its caller was told
  // it had failed.
  struct Case {
    const char* name;
    std::u16string category;
    bool user;
    HRESULT (*fail)(ISettings2*);
  };
  const Case cases[] = {
      {"common Post, then Post and Close", u"F1", false, [](ISettings2* s) { return s->Post(); }},
      {"user Post, then the project closes", u"F2", true, [](ISettings2* s) { return s->Post(); }},
      {"common Close, then Close", u"F3", false, [](ISettings2* s) { return s->Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caches live through all three cases, so each uses its own category and starts with an
    // empty list of posts; the count at the end then covers one case only.
    server.posts.clear();
    CComPtr<ISettings2> s = c.user ? User() : Common();
    ASSERT_EQ(s->Open(Str(c.category)), S_OK);
    EXPECT_EQ(Put(s.get(), u"a", u"1"), S_OK);
    // Refuses just the next request. Later ones would succeed, so a change that was still pending
    // would reach the server and be noticed.
    server.failNext = E_ACCESSDENIED;
    EXPECT_EQ(c.fail(s.get()), E_ACCESSDENIED);
    EXPECT_EQ(TakeThreadErrorDescription(), u"server refused");
    // Succeeds because nothing is left to write: the failed call dropped the change instead of
    // keeping it for a retry.
    EXPECT_EQ(s->Post(), S_OK);
    EXPECT_EQ(s->Close(), S_OK);
    ASSERT_EQ(caches.PutCategories(link), S_OK);
    // The fake records a refused request too, so the count is one and not zero.
    EXPECT_EQ(server.posts.size(), 1u) << "only the write that failed";
    EXPECT_EQ((c.user ? server.Private() : server.Common())[c.category].count(u"a"), 0u) << "carried out zero times";
  }
}

// The opposite rule to a failed Post or Close: when PutCategories fails, the private cache stays
// filled and a second call writes the same changes.
TEST_F(SettingsTest, AFailedWriteOfTheUsersCategoriesKeepsThem) {
  CComPtr<ISettings2> u = User();
  ASSERT_EQ(u->Open(Str(u"P")), S_OK);
  EXPECT_EQ(Put(u.get(), u"b", u"2"), S_OK);
  EXPECT_EQ(u->Close(), S_OK);
  server.failNext = E_ACCESSDENIED;
  EXPECT_EQ(caches.PutCategories(link), E_ACCESSDENIED);
  EXPECT_FALSE(caches.PrivateEmpty());
  EXPECT_EQ(caches.PutCategories(link), S_OK);
  EXPECT_EQ(server.Private()[u"P"][u"b"].value, u"2");
}

TEST_F(SettingsTest, DeletingCategories) {
  server.Common()[u"Now"] = {{u"a", {u"1", u"", true}}};
  server.Common()[u"Later"] = {{u"b", {u"2", u"", true}}};
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"Later")), S_OK);

  // Another category goes at once, and out of the cache.
  EXPECT_EQ(s->DeleteCategory(Str(u"now")), S_OK);
  ASSERT_EQ(server.deletes.size(), 1u);
  EXPECT_EQ(server.Common().count(u"Now"), 0u);
  CComPtr<ISettings2> other = Common();
  ASSERT_EQ(other->Open(Str(u"Now")), S_OK);
  EXPECT_EQ(Get(other.get(), u"a"), u"<null>");

  // The current one goes with Close.
  EXPECT_EQ(s->DeleteCategory(Str(u"LATER")), S_OK);
  EXPECT_EQ(server.deletes.size(), 1u);
  EXPECT_EQ(s->Close(), S_OK);
  ASSERT_EQ(server.deletes.size(), 2u);
  EXPECT_EQ(server.Common().count(u"Later"), 0u);

  // Written again afterwards, the category is not deleted a second time.
  ASSERT_EQ(s->Open(Str(u"Later")), S_OK);
  // The deleted value must not come back from the cache when the category is opened again.
  EXPECT_EQ(Get(s.get(), u"b"), u"<null>");
  EXPECT_EQ(Put(s.get(), u"c", u"3"), S_OK);
  EXPECT_EQ(s->Close(), S_OK);
  // The Close that sent the deletion also used it up. If the note remained, this Close would
  // delete the category again and could take the new value "c" with it.
  EXPECT_EQ(server.deletes.size(), 2u);
  EXPECT_EQ(server.Common()[u"Later"][u"c"].value, u"3");
}

TEST_F(SettingsTest, RefreshReadsValuesAgainButKeepsUnwrittenChanges) {
  server.Common()[u"C"] = {{u"a", {u"1", u"", true}}, {u"b", {u"2", u"", true}}};
  CComPtr<ISettings2> s = Common();
  ASSERT_EQ(s->Open(Str(u"C")), S_OK);
  EXPECT_EQ(Get(s.get(), u"a"), u"1");
  EXPECT_EQ(Put(s.get(), u"b", u"mine"), S_OK);
  // Changed on the server behind the cache's back. Without Refresh the object would go on
  // answering "1" for "a".
  server.Common()[u"C"][u"a"].value = u"changed";
  server.Common()[u"C"][u"b"].value = u"theirs";

  ASSERT_EQ(s->Refresh(Str(u"C")), S_OK);
  EXPECT_EQ(Get(s.get(), u"a"), u"changed");
  // The unwritten "mine" wins over the server's "theirs" in the read, and Close then writes it
  // over the server's value.
  EXPECT_EQ(Get(s.get(), u"b"), u"mine");
  EXPECT_EQ(s->Close(), S_OK);
  EXPECT_EQ(server.Common()[u"C"][u"b"].value, u"mine");
}

TEST_F(SettingsTest, AnObjectWithoutASharedCacheReadsItsOwnCategories) {
  server.Private()[u"ClearCase"] = {{u"View", {u"v1", u"", true}}};
  // With no shared cache the object loads on demand, and the user name alone makes the request a
  // private one.
  CComPtr<ISettings2> s = Make(u"alice", nullptr);
  ASSERT_EQ(s->Open(Str(u"ClearCase")), S_OK);
  EXPECT_EQ(Get(s.get(), u"View"), u"v1");
  ASSERT_EQ(server.gets.size(), 1u);
  EXPECT_EQ(SettingsServer::Records(server.gets[0])[0].at(u"Private"), u"Y");
}

TEST_F(SettingsTest, MembersNeedAnOpenCategoryAndAProject) {
  CComPtr<ISettings2> s = Common();
  Str value;
  // No category has been opened yet, so reading, writing, closing and posting all fail. The null
  // pointer checks below hold even in this state.
  EXPECT_TRUE(FAILED(s->get_Value(Str(u"a"), value.Out())));
  EXPECT_TRUE(FAILED(Put(s.get(), u"a", u"1")));
  EXPECT_TRUE(FAILED(s->Close()));
  EXPECT_TRUE(FAILED(s->Post()));
  EXPECT_EQ(s->get_Value(Str(u"a"), nullptr), E_POINTER);
  EXPECT_EQ(s->get_EnumItems(nullptr), E_POINTER);

  // Has a server and a context but no login. Open still succeeds, because it needs no connection;
  // the error appears at the first read, before any request is made.
  CRemApiLinkXPtr closed;
  closed.SetServer(&server.api);
  closed.NewContext();
  CComPtr<ISettings2> orphan;
  ASSERT_EQ(CQvCommonSettings::Create(closed, CBstr(), caches.Public(), &orphan), S_OK);
  ASSERT_EQ(orphan->Open(Str(u"C")), S_OK);
  EXPECT_EQ(orphan->get_Value(Str(u"a"), value.Out()), kNotConnected);
  EXPECT_TRUE(server.gets.empty());
}

TEST_F(SettingsTest, ScriptsReachTheValuesByName) {
  CComPtr<ISettings2> s = Common();
  IDispatch* object = s.get();
  VARIANT category;
  VariantInit(&category);
  category.vt = VT_BSTR;
  category.bstrVal = qv::AllocBstr(u"C");
  // Arguments are passed as a pointer and a count, here a single one.
  ASSERT_EQ(qv::com::CallMethod(object, u"Open", {&category, 1}, nullptr), S_OK);
  // The copy briefly shares the category's string. It must get a string of its own on the next
  // line, or the clearing at the end would free the same one twice.
  VARIANT name = category;
  name.bstrVal = qv::AllocBstr(u"key");
  VARIANT text = category;
  text.bstrVal = qv::AllocBstr(u"value");
  // The new value comes first, then the index arguments, so this corresponds to put_Value("key",
  // "value").
  ASSERT_EQ(qv::com::PutProperty(object, u"Value", text, {&name, 1}), S_OK);
  VARIANT read;
  VariantInit(&read);
  ASSERT_EQ(qv::com::GetProperty(object, u"Value", &read, {&name, 1}), S_OK);
  ASSERT_EQ(read.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(read.bstrVal), u"value");
  // Each variant owns a separate string by now, including the one GetProperty returned, so each is
  // cleared once.
  for (VARIANT* v : {&category, &name, &text, &read}) VariantClear(v);
}

}  // namespace

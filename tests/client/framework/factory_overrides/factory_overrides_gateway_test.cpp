// The overrides the classes of the keyed factory templates share, against
// the loopback gateway: the owner entries and fetch size of their list
// requests, the removal of their rows, the owner's grant that guards
// dependent classes, the name order of child and tree lists, and the
// search options and searchability members.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "client/core/link/server_call_text.h"
#include "client/core/module/module_settings.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/filter.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory_overrides/overrides_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::u16string, std::u16string>;

// The number the test below makes the customization fail with. A refused removal is reported under
// a code of its own, one higher.
constexpr HRESULT kListCacheRefused = static_cast<HRESULT>(0x8004058D);
constexpr HRESULT kRemovalRefused = static_cast<HRESULT>(0x8004058E);
constexpr char16_t kNoPermission[] = u"You do not have the required permissions to execute this action.";

// A VARIANT owning its value.
struct KeyArg {
  explicit KeyArg(LONG id) {
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = id;
  }
  // The variant holds its own string, which the destructor frees through VariantClear.
  explicit KeyArg(const char16_t* text) {
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
  }
  ~KeyArg() { VariantClear(&value); }
  VARIANT value;
};

class FactoryOverrides : public OverridesAtTheGateway {
 protected:
  // The owner entries and LIMIT of the last list request of a table.
  std::vector<Entry> OwnerEntriesOfLastList() {
    // Sent lists the requests of this name so far, so the last element belongs to the latest list.
    // With no request the result is empty, which matches no case that expects a LIMIT.
    const std::vector<std::u16string> sent = Sent(u"GetSimpleKeyEntity");
    std::vector<Entry> owner;
    if (sent.empty()) return owner;
    for (const Entry& entry : Entries(sent.back())) {
      // Entries are kept in the order sent, so comparing the result also checks their order. Other
      // entries of the request are ignored.
      if (entry.first == u"OWNER_TYPE" || entry.first == u"OWNER_ID" || entry.first == u"BASELINE_ID" ||
          entry.first == u"VERSION_NUMBER" || entry.first == u"LIMIT") {
        owner.push_back(entry);
      }
    }
    return owner;
  }
  // Answers (none) both when no list was requested and when the entry is absent, which keeps an
  // absent entry distinct from one sent with an empty value.
  std::u16string EntryOfLastList(const char16_t* name) {
    const std::vector<std::u16string> sent = Sent(u"GetSimpleKeyEntity");
    if (sent.empty()) return u"(none)";
    for (const Entry& entry : Entries(sent.back())) {
      if (entry.first == name) return entry.second;
    }
    return u"(none)";
  }
};

// Shows which owner entries each template sends. A dependent class names its owner by table and
// id; an owned class sends the id alone, preceded by the baseline or version found in the owner's
// key.
TEST_F(FactoryOverrides, ListRequestsCarryTheOwnerEntriesOfTheClassesTemplateAndItsFetchSize) {
  // Unregistered types take the FetchRange setting; registered ones their
  // type's fetch size.
  const LONG fetchRange = qv::core::Settings().fetchRange;
  // 45 differs from the 60 the registered types send, so LIMIT shows which source was used.
  // CAnalysisSegmentFactory is the case that gets 45, its table having no record in the fixture's
  // type table.
  qv::core::Settings().fetchRange = 45;
  struct Case {
    const char* what;
    const char16_t* factoryClass;
    LONG ownerType;  // -1: bound without owner
    // Either a plain number or a key text of NAME:value parts.
    const char16_t* ownerKey;
    std::vector<Entry> expected;  // in the order sent
  };
  // The ID part becomes OWNER_ID 4 and the BASELINE part BASELINE_ID 7; in the next key VERSION:3
  // becomes VERSION_NUMBER 3.
  const char16_t* const baselined = u"DOMAIN:D~PROJECT:P~TYPE:BPM_MODELS~ID:4~BASELINE:7";
  const char16_t* const versioned = u"DOMAIN:D~PROJECT:P~TYPE:BPM_MODELS~ID:4~VERSION:3";
  const Case cases[] = {
      {"dependent under owner 5", u"CMilestoneFactory", 37, u"5",
       {{u"LIMIT", u"60"}, {u"OWNER_TYPE", u"RELEASES"}, {u"OWNER_ID", u"5"}}},
      {"dependent without owner", u"CMilestoneFactory", -1, nullptr, {{u"LIMIT", u"60"}}},
      {"dependent under an owner of no known type", u"CMilestoneFactory", 4711, u"DOMAIN:D~PROJECT:P~TYPE:X~ID:5",
       {{u"LIMIT", u"60"}, {u"OWNER_ID", u"5"}}},
      {"owned in a baseline", u"CBPMLinkFactory", 73, baselined,
       {{u"LIMIT", u"60"}, {u"BASELINE_ID", u"7"}, {u"OWNER_ID", u"4"}}},
      {"owned in a version", u"CBPMLinkFactory", 73, versioned,
       {{u"LIMIT", u"60"}, {u"VERSION_NUMBER", u"3"}, {u"OWNER_ID", u"4"}}},
      {"simple-key of an unregistered type", u"CAnalysisSegmentFactory", -1, nullptr, {{u"LIMIT", u"45"}}},
  };
  // Owner type 4711 has no type record, so there is no table name to send as OWNER_TYPE; the id 5
  // is still taken from the key text.
  for (const Case& c : cases) {
    CComPtr<IBaseFactory3> factory;
    if (c.ownerType == -1) {
      factory = Bound(c.factoryClass);
    } else {
      const std::u16string key = c.ownerKey;
      // Key texts contain a colon and plain ids do not. Ids are passed as VT_I4 and key texts as
      // strings, so both forms of owner key are covered.
      const bool number = key.find(u':') == std::u16string::npos;
      // The conditional yields a temporary that becomes owner in place, without a copy. That
      // matters because KeyArg clears its value: two bitwise copies of a text would free the same
      // string twice.
      const KeyArg owner = number ? KeyArg(std::stol(qv::text::Utf16ToUtf8(key))) : KeyArg(c.ownerKey);
      factory = Owned(c.factoryClass, c.ownerType, owner.value);
    }
    ASSERT_TRUE(factory) << c.what;
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(nullptr, &list), S_OK) << c.what;
    EXPECT_EQ(OwnerEntriesOfLastList(), c.expected) << c.what;
  }
  // The settings object is shared, so the former value goes back for the tests that follow.
  qv::core::Settings().fetchRange = fetchRange;
}

// A dependent table holds the rows of owners of several types: a factory
// under an owner lists that owner's rows only, those of its type and id.
TEST_F(FactoryOverrides, ADependentFactoryListsOnlyTheRowsOfItsOwnersTypeAndId) {
  // Row 2 differs from rows 1 and 4 in the owner's type alone, and row 3 in the owner's id alone.
  // A list that matched on only one of the two would therefore return a wrong row.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"KDW_MILESTONES", 1, {{u"MS_OWNER_ID", u"5"}, {u"MS_OWNER_TYPE", u"RELEASES"}, {u"MS_NAME", u"a"}});
    store.Insert(u"KDW_MILESTONES", 2, {{u"MS_OWNER_ID", u"5"}, {u"MS_OWNER_TYPE", u"RESULTS"}, {u"MS_NAME", u"b"}});
    store.Insert(u"KDW_MILESTONES", 3, {{u"MS_OWNER_ID", u"6"}, {u"MS_OWNER_TYPE", u"RELEASES"}, {u"MS_NAME", u"c"}});
    store.Insert(u"KDW_MILESTONES", 4, {{u"MS_OWNER_ID", u"5"}, {u"MS_OWNER_TYPE", u"RELEASES"}, {u"MS_NAME", u"d"}});
  });
  // The owners' key texts, as an owner entity hands its own over.
  struct Case {
    LONG ownerType;
    const char16_t* ownerKey;
    std::vector<LONG> listed;
  };
  // Types 37 and 76 are RELEASES and RESULTS in the fixture's type table. Release 7 owns nothing,
  // and its list must come back empty with S_OK.
  const Case cases[] = {
      {37, u"DOMAIN:D~PROJECT:P~TYPE:RELEASES~ID:5", {1, 4}},
      {76, u"DOMAIN:D~PROJECT:P~TYPE:RESULTS~ID:5", {2}},
      {37, u"DOMAIN:D~PROJECT:P~TYPE:RELEASES~ID:6", {3}},
      {37, u"DOMAIN:D~PROJECT:P~TYPE:RELEASES~ID:7", {}},
  };
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.ownerKey);
    const KeyArg owner(c.ownerKey);
    CComPtr<IBaseFactory3> factory = Owned(u"CMilestoneFactory", c.ownerType, owner.value);
    ASSERT_TRUE(factory) << what;
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(nullptr, &list), S_OK) << what;
    EXPECT_EQ(IdsOf(list.get()), c.listed) << what;
  }
}

// The guard depends on the dependent type, not on the owner. Results ask for the grant on RELEASES
// before their list cache or rows are touched; milestones have the same owner but never ask, so a
// refusal has no effect on them.
TEST_F(FactoryOverrides, ADependentFactoryWithoutItsOwnersGrantKeepsItsListsAndItems) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"RESULTS", 1, {{u"RES_OWNER_ID", u"5"}, {u"RES_OWNER_TYPE", u"RELEASES"}, {u"RES_NAME", u"first"}});
    store.Insert(u"RESULTS", 2, {{u"RES_OWNER_ID", u"5"}, {u"RES_OWNER_TYPE", u"RELEASES"}, {u"RES_NAME", u"second"}});
    store.Insert(u"KDW_MILESTONES", 1, {{u"MS_OWNER_ID", u"5"}, {u"MS_OWNER_TYPE", u"RELEASES"}, {u"MS_NAME", u"m"}});
  });
  struct Case {
    const char* what;
    const char16_t* factoryClass;
    const char16_t* table;
    const char16_t* nameColumn;
    const char16_t* firstName;
    bool granted;
    HRESULT invalidated;  // the list cache's answer
    HRESULT removed;      // RemoveItem's answer
    bool ownerAsked;      // the grant on the owner's table was asked
  };
  const Case cases[] = {
      {"results, grant refused", u"CResultFactory", u"RESULTS", u"RES_NAME", u"first", false, kListCacheRefused,
       kRemovalRefused, true},
      {"results, grant held", u"CResultFactory", u"RESULTS", u"RES_NAME", u"first", true, S_OK, S_OK, true},
      // The milestones' type does not ask for the owner's grant.
      {"milestones, grant refused", u"CMilestoneFactory", u"KDW_MILESTONES", u"MS_NAME", u"m", false, S_OK, S_OK,
       false},
  };
  for (const Case& c : cases) {
    // The fake records the tables it was asked about, so the record is emptied to keep one case's
    // questions out of the next.
    customization_->grantTables.clear();
    // A refusal is staged by naming CheckCanModifyItem as the call that fails, with failOn as its
    // answer.
    customization_->failing = c.granted ? "" : "CheckCanModifyItem";
    customization_->failOn = static_cast<HRESULT>(0x8004058D);
    const KeyArg owner(5);
    CComPtr<IBaseFactory3> factory = Owned(c.factoryClass, 37, owner.value);
    ASSERT_TRUE(factory) << c.what;
    CFactoryTemplateCore& core = CoreOf(factory.get());

    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(nullptr, &list), S_OK) << c.what;
    // Counted after the first list, so a later rise would mean that the list was fetched again.
    const std::size_t fetches = Sent(u"GetSimpleKeyEntity").size();
    // Drops any description left on the thread, so the text read below can only come from the call
    // under test.
    TakeThreadErrorDescription();
    EXPECT_EQ(core.InvalidateListCache(), c.invalidated) << c.what;
    if (FAILED(c.invalidated)) {
      EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission) << c.what;
      // The list is still the cached one.
      CComPtr<IList> again;
      // The refused invalidation must leave the cache intact: the same list object comes back and
      // no further request goes out.
      ASSERT_EQ(factory->NewList(nullptr, &again), S_OK) << c.what;
      EXPECT_EQ(again.get(), list.get()) << c.what;
      EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), fetches) << c.what;
    }

    const KeyArg first(1);
    // The removal is guarded apart from the cache: a refusal gives its own code with the same
    // text, and row 1 must still be stored.
    EXPECT_EQ(factory->RemoveItem(first.value), c.removed) << c.what;
    if (FAILED(c.removed)) {
      EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission) << c.what;
      EXPECT_EQ(Stored(c.table, 1, c.nameColumn), c.firstName) << c.what;
    } else {
      EXPECT_EQ(Stored(c.table, 1, c.nameColumn), u"(no row)") << c.what;
    }
    const auto& asked = customization_->grantTables;
    // Looks at whether the owner's table was asked about at all, granted or not. This separates a
    // milestone that skips the check from a result that passes it.
    EXPECT_EQ(std::find(asked.begin(), asked.end(), u"RELEASES") != asked.end(), c.ownerAsked) << c.what;
  }
}

TEST_F(FactoryOverrides, RemovingItemsOfAKeyedClassDeletesTheirRowsOnTheServer) {
  requests_->Update([](gateway::ProjectStore& store) {
    for (long long id = 1; id <= 4; ++id) store.Insert(u"ANALYSIS_SEGMENTS", id, {{u"AS_NAME", u"s"}});
  });
  CComPtr<IBaseFactory3> segments = Bound(u"CAnalysisSegmentFactory");
  ASSERT_TRUE(segments);
  CComPtr<IList> list;
  ASSERT_EQ(segments->NewList(nullptr, &list), S_OK);
  // Confirms the four rows are visible first, so a row found gone later was really removed.
  ASSERT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 2, 3, 4}));

  const KeyArg second(2);
  ASSERT_EQ(segments->RemoveItem(second.value), S_OK);
  const std::vector<std::u16string> sent = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(sent.size(), 1u);
  // The whole request is compared: the table and the ids, nothing else.
  EXPECT_EQ(Entries(sent[0]), (std::vector<Entry>{{u"TABLE_NAME", u"ANALYSIS_SEGMENTS"}, {u"IDS", u"2"}}));
  EXPECT_EQ(Stored(u"ANALYSIS_SEGMENTS", 2, u"AS_NAME"), u"(no row)");

  // The removal itself hands back the ids the server removed; a refused
  // one is the factory's error with the server's text, and nothing goes.
  CFactoryTemplateCore& core = CoreOf(segments.get());
  struct Case {
    const char16_t* ids;
    bool removed;
  };
  // The refused list runs first, while row 1 still exists. Id 9 was never stored, so 1,9 is
  // refused as a whole and row 1 stays; 1,3 then succeeds and removes it.
  for (const Case& c : {Case{u"1,9", false}, Case{u"1,3", true}}) {
    // Starts with a value neither outcome expects, so a call that left the output untouched would
    // be noticed.
    CBstr removed(u"stale");
    CFrec answer;
    const HRESULT hr = DeleteSimpleKeyEntity(core, CBstr(c.ids), removed, answer);
    EXPECT_EQ(SUCCEEDED(hr), c.removed) << qv::text::Utf16ToUtf8(c.ids);
    EXPECT_EQ(removed, c.removed ? c.ids : u"") << qv::text::Utf16ToUtf8(c.ids);
    EXPECT_EQ(Stored(u"ANALYSIS_SEGMENTS", 1, u"AS_NAME"), c.removed ? u"(no row)" : u"s");
  }
  // No call named id 4, so its row outlives all the removals.
  EXPECT_EQ(Stored(u"ANALYSIS_SEGMENTS", 4, u"AS_NAME"), u"s");
}

// The classes of other templates whose rows the server removes too: one
// request naming the table and the ids, and the row is gone.
TEST_F(FactoryOverrides, RemovingItemsOfTheLibraryReleaseAndAssetClassesDeletesTheirRowsOnTheServer) {
  struct Case {
    const char16_t* factoryClass;
    const char16_t* table;
    const char16_t* nameColumn;
  };
  const Case cases[] = {
      {u"CLibraryFactory", u"LIBRARIES", u"LIB_NAME"},
      {u"CLibraryFolderFactory", u"LIBRARY_FOLDERS", u"LIBFOL_NAME"},
      {u"CBaselineRootFactory", u"BASELINE_ROOTS", u"BLR_NAME"},
      {u"CReleaseFactory", u"RELEASES", u"REL_NAME"},
      {u"CReleaseFolderFactory", u"RELEASE_FOLDERS", u"RF_NAME"},
      {u"CCycleFactory", u"RELEASE_CYCLES", u"RCYC_NAME"},
      {u"CAssetRelationFactory", u"ASSET_RELATIONS", u"ASR_NAME"},
      {u"CUserAssetFactory", u"USER_ASSETS", u"UAS_NAME"},
      {u"CAssetRepositoryItemFactory", u"ASSET_REPOSITORY_ITEMS", u"ARI_NAME"},
  };
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass);
    // Two rows per table: 4 is removed, and 3 shows that the request took only the id it named.
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Insert(c.table, 3, {{c.nameColumn, u"kept"}});
      store.Insert(c.table, 4, {{c.nameColumn, u"removed"}});
    });
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << what;
    // Requests add up over the cases, so the check is for exactly one more than before.
    const std::size_t before = Sent(u"DeleteSimpleKeyEntity").size();
    const KeyArg fourth(4);
    ASSERT_EQ(factory->RemoveItem(fourth.value), S_OK) << what;
    const std::vector<std::u16string> sent = Sent(u"DeleteSimpleKeyEntity");
    ASSERT_EQ(sent.size(), before + 1) << what;
    EXPECT_EQ(Entries(sent.back()), (std::vector<Entry>{{u"TABLE_NAME", c.table}, {u"IDS", u"4"}})) << what;
    EXPECT_EQ(Stored(c.table, 4, c.nameColumn), u"(no row)") << what;
    EXPECT_EQ(Stored(c.table, 3, c.nameColumn), u"kept") << what;
  }
}

// A tree class adds an order by its name column only when the filter has none of its own; the
// baseline class adds none and keeps the id order.
TEST_F(FactoryOverrides, ChildAndTreeListsAreSortedByTheirNameColumnUnlessTheFilterSorts) {
  requests_->Update([](gateway::ProjectStore& store) {
    // Ids 1, 2, 3 carry the names b, c, a, so name order is 3, 1, 2 and cannot be mistaken for id
    // order.
    const char16_t* names[] = {u"b", u"c", u"a"};
    for (long long id = 1; id <= 3; ++id) {
      store.Insert(u"DASHBOARD_FOLDERS", id, {{u"DF_PARENT_ID", u"0"}, {u"DF_NAME", names[id - 1]}});
      store.Insert(u"BASELINES", id, {{u"BL_LIBRARY_ID", u"0"}, {u"BL_NAME", names[id - 1]}});
    }
  });
  struct Case {
    const char* what;
    const char16_t* factoryClass;
    const char16_t* sortColumn;  // a sort of the filter's own; null: none
    std::vector<LONG> expected;
  };
  const Case cases[] = {
      {"tree class: by name", u"CDashboardFolderFactory", nullptr, {3, 1, 2}},
      {"tree class, the filter sorts by id", u"CDashboardFolderFactory", u"DF_ID", {1, 2, 3}},
      {"child class without a name order", u"CBaselineFactory", nullptr, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << c.what;
    CComPtr<IDispatch> filterObject;
    ASSERT_EQ(factory->get_Filter(&filterObject), S_OK) << c.what;
    CComPtr<IQvFilter> filter;
    ASSERT_EQ(filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)), S_OK);
    const std::u16string table = CoreOf(factory.get()).TableName().Str();
    const qv::core::InText keyColumn{CBstr(table == u"BASELINES" ? u"BL_ID" : u"DF_ID")};
    // Every stored id is above 0, so the condition drops no row and any difference between the
    // lists comes from sorting.
    const qv::core::InText condition{CBstr(u">0")};
    ASSERT_EQ(filter->put_Filter(keyColumn, condition), S_OK) << c.what;
    if (c.sortColumn) {
      const qv::core::InText sortColumn{CBstr(c.sortColumn)};
      ASSERT_EQ(filter->put_Order(sortColumn, 1), S_OK) << c.what;
    }
    CBstr text;
    ASSERT_EQ(filter->get_Text(text.BstrOut()), S_OK) << c.what;
    text.CommitBstrOut();

    CComPtr<IList> list;
    // The list is requested with the filter's text, so a sort set by put_Order reaches the factory
    // only as part of that text.
    const qv::core::InText sent(text);
    ASSERT_EQ(factory->NewList(sent, &list), S_OK) << c.what;
    EXPECT_EQ(IdsOf(list.get()), c.expected) << c.what;
    // For the class without a name order the text must arrive in IDS exactly as the filter gave
    // it, which shows that no sort was added on the way.
    if (!c.sortColumn && table == u"BASELINES") {
      EXPECT_EQ(EntryOfLastList(u"IDS"), text.Str()) << c.what;
    }
  }
}

TEST_F(FactoryOverrides, AFolderEntityMakesFactoriesOwnedByItself) {
  // Folder 2 lies inside folder 1, while folder 3 lies beside it under parent 0. A factory owned
  // by folder 1 must therefore list 2 alone.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"DASHBOARD_FOLDERS", 1, {{u"DF_PARENT_ID", u"0"}, {u"DF_NAME", u"root"}});
    store.Insert(u"DASHBOARD_FOLDERS", 2, {{u"DF_PARENT_ID", u"1"}, {u"DF_NAME", u"inner"}});
    store.Insert(u"DASHBOARD_FOLDERS", 3, {{u"DF_PARENT_ID", u"0"}, {u"DF_NAME", u"other"}});
  });
  const CBstr folder(u"DOMAIN:D~PROJECT:P~TYPE:DASHBOARD_FOLDERS~ID:1");
  CComPtr<IDispatch> made;
  ASSERT_EQ(CreateOwnedChildFactory(u"CDashboardFolderFactory", 59, folder, false, connectionObject_->Link(), &made),
            S_OK);
  CComPtr<IBaseFactory3> children;
  ASSERT_EQ(made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&children)), S_OK);
  // 59 is the type code of DASHBOARD_FOLDERS: the children's owner is a folder like themselves.
  EXPECT_EQ(CoreOf(children.get()).GetOwnerTypeCode(), 59);
  CComPtr<IList> list;
  ASSERT_EQ(children->NewList(nullptr, &list), S_OK);
  EXPECT_EQ(IdsOf(list.get()), std::vector<LONG>{2});
  // The owner's id comes from the ID part of the key text passed above.
  EXPECT_EQ(EntryOfLastList(u"OWNER_ID"), u"1");

  struct Case {
    const char* what;
    const char16_t* factoryClass;
    bool withLink;
    bool out;
    HRESULT expected;
  };
  const Case refused[] = {
      {"no place for the factory", u"CDashboardPageFactory", true, false, E_POINTER},
      {"no such class", u"CNoSuchFactory", true, true, E_INVALIDARG},
      {"a link without a project", u"CDashboardPageFactory", false, true, static_cast<HRESULT>(0x800403FD)},
  };
  for (const Case& c : refused) {
    CComPtr<IDispatch> none;
    // A link constructed without arguments belongs to no project, which the call must refuse with
    // 0x800403FD.
    const CRemApiLinkXPtr unbound;
    const HRESULT hr = CreateOwnedChildFactory(c.factoryClass, 59, folder, false,
                                               c.withLink ? connectionObject_->Link() : unbound,
                                               c.out ? &none : nullptr);
    EXPECT_EQ(hr, c.expected) << c.what;
    // A refused call must not leave a factory behind in the output.
    EXPECT_FALSE(none) << c.what;
  }
}

// Both classes offer ISearchableFactory, so having the interface does not mean the server searches
// the type; get_IsSearchable has to be asked.
TEST_F(FactoryOverrides, SearchableFactoriesMakeSearchOptionsAndKnowWhetherTheServerSearchesThem) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  CComPtr<IBaseFactory3> comparisons = Bound(u"CComparisonFactory");
  ASSERT_TRUE(bugs && comparisons);
  CComPtr<ISearchableFactory> searchableBugs;
  CComPtr<ISearchableFactory> searchableComparisons;
  ASSERT_EQ(bugs->QueryInterface(ISearchableFactory::kIid, reinterpret_cast<void**>(&searchableBugs)), S_OK);
  ASSERT_EQ(comparisons->QueryInterface(ISearchableFactory::kIid, reinterpret_cast<void**>(&searchableComparisons)),
            S_OK);

  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(searchableBugs->CreateSearchOptions(&first), S_OK);
  ASSERT_EQ(searchableBugs->CreateSearchOptions(&second), S_OK);
  // Every call makes a new object. Both are still held here, so different addresses really mean
  // different objects.
  EXPECT_NE(first.get(), second.get());
  CComPtr<ISearchOptions> options;
  ASSERT_EQ(first->QueryInterface(IID_ISearchOptions, reinterpret_cast<void**>(&options)), S_OK);
  EXPECT_EQ(searchableBugs->CreateSearchOptions(nullptr), E_POINTER);

  // The sample project's session searches defects and requirements.
  VARIANT_BOOL searchable = VARIANT_FALSE;
  EXPECT_EQ(searchableBugs->get_IsSearchable(&searchable), S_OK);
  EXPECT_EQ(searchable, VARIANT_TRUE);
  // Preset to the opposite of the expected answer, as in the check before, so a call that wrote
  // nothing would fail.
  searchable = VARIANT_TRUE;
  EXPECT_EQ(searchableComparisons->get_IsSearchable(&searchable), S_OK);
  EXPECT_EQ(searchable, VARIANT_FALSE);
  EXPECT_EQ(searchableBugs->get_IsSearchable(nullptr), E_POINTER);
}

}  // namespace
}  // namespace qv::testing

// The factory base over a connected user's project without a server: its
// binding, field groups, list requests and the reading of scripted
// answers, items, caches and removal.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/framework/factory/entity_subsystems.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/entity_subtypes.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

class FactoryBaseTest : public ::testing::Test {
 protected:
  FactoryBaseTest() {
    customization->rows = BugFieldRows();
    session.maker->customization = customization;
    // As a connection's link names the user its project was opened for.
    session.link.Context()->projectUser = u"ann";
    previousTypes = SetObjectTypeTable(&CObjectTypeManager::Instance());
  }
  ~FactoryBaseTest() override {
    // The factories the link keeps hold the link themselves.
    session.link.ReleaseFactoryCache();
    SetObjectTypeTable(previousTypes);
  }

  // A BUG factory of the connection (owner: id -1 of its own table).
  std::unique_ptr<TableFactory> Bound(const CBstr& table = u"BUG") {
    auto factory = std::make_unique<TableFactory>(2, table);
    EXPECT_EQ(factory->InitializeFactory(2, Key(-1), false, session.link), S_OK);
    return factory;
  }
  std::u16string KeyText(LONG id, const char16_t* table = u"BUG") {
    return u"DOMAIN:D~PROJECT:FIELDS~TYPE:" + std::u16string(table) + u"~ID:" + CBstr(id).Str();
  }
  std::u16string Cached(const std::u16string& key, const char16_t* table = u"BUG") {
    CBstr text;
    session.project->TakeDataCacheEntry(table, CBstr(key), text);
    return text.Str();
  }
  static std::pair<unsigned, std::u16string> Error(HRESULT hr) {
    return {HRESULT_CODE(hr), TakeThreadErrorDescription()};
  }

  FieldsSession session;
  std::shared_ptr<FactoryCustomization> customization = std::make_shared<FactoryCustomization>();
  IObjectTypeTable* previousTypes = nullptr;
};

TEST_F(FactoryBaseTest, BindingNeedsAConnectedProject) {
  TableFactory factory(2, u"BUG");
  const CRemApiLinkXPtr notConnected;
  EXPECT_EQ(Error(factory.InitializeFactory(2, Key(-1), false, notConnected)),
            std::make_pair(1021u, std::u16string(u"Project is not connected.")));
  CBstr owner;
  factory.GetOwnerKeyText(owner);
  EXPECT_EQ(owner.Str(), u"");
  // The same factory binds once a project is open; a number owner becomes
  // the key text of that id in the factory's table.
  ASSERT_EQ(factory.InitializeFactory(2, Key(-1), false, session.link), S_OK);
  factory.GetOwnerKeyText(owner);
  EXPECT_EQ(owner.Str(), KeyText(-1));
}

// Factories of one table bound to owners of different types under the
// same id: each owner key names its owner's table, so their cached lists
// and notifications stay apart.
TEST_F(FactoryBaseTest, ANumberOwnerIsKeyedInItsOwnTypesTable) {
  struct Case {
    LONG ownerType;
    const char16_t* keyTable;
  } const cases[] = {
      {7, u"REQ"},
      {10, u"TEST"},
      {26, u"BP_ITERATION"},  // the factory's own type
      {-1, u"BP_ITERATION"},  // no owner type
      {9999, u"BP_ITERATION"},  // a type nobody registered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownerType);
    TableFactory factory(26, u"BP_ITERATION");
    ASSERT_EQ(factory.InitializeFactory(c.ownerType, Key(5), false, session.link), S_OK);
    CBstr owner;
    factory.GetOwnerKeyText(owner);
    EXPECT_EQ(owner.Str(), KeyText(5, c.keyTable));
    EXPECT_EQ(factory.GetIdentityText().Str(), KeyText(5, c.keyTable));
    EXPECT_EQ(CExtensibleID::GetIdFromText(owner), 5);
  }
}

TEST_F(FactoryBaseTest, FieldGroupsComeFromTheFieldMetadata) {
  auto factory = Bound();
  struct Case {
    const char16_t* name;
    short group;
    HRESULT result;
  };
  const Case cases[] = {
      {u"BG_STATUS", 0, S_OK}, {u"bg_user_01", 0, S_OK}, {u"BG_USER_02", 1, S_OK},
      // Virtual fields are in group 3, which this lookup does not see.
      {u"BG_LINKED", -1, S_FALSE}, {u"TS_NAME", -1, S_FALSE},
  };
  for (const Case& c : cases) {
    short group = 7;
    EXPECT_EQ(factory->GetFieldGroupOfField(c.name, &group), c.result) << CBstr(c.name).Str().size();
    EXPECT_EQ(group, c.group);
  }
  short group = 0;
  EXPECT_EQ(factory->GetFieldGroupOfField(u"", &group), E_INVALIDARG);
  EXPECT_EQ(factory->GetFieldGroupOfField(u"BG_STATUS", nullptr), E_POINTER);
  // A list fetches group 0 without the virtual fields.
  EXPECT_EQ(factory->GetDefaultFieldsText().Str(), u"BG_BUG_ID,BG_STATUS,BG_SUMMARY,BG_USER_01");
}

TEST_F(FactoryBaseTest, MovingAFieldBetweenGroups) {
  auto factory = Bound();
  EXPECT_EQ(factory->SetFieldGroupOfField(u"BG_SUMMARY", 3), E_INVALIDARG);
  EXPECT_EQ(factory->SetFieldGroupOfField(u"", 1), E_INVALIDARG);
  EXPECT_EQ(factory->SetFieldGroupOfField(u"BG_SUMMARY", -1), E_INVALIDARG);
  ASSERT_EQ(factory->SetFieldGroupOfField(u"bg_summary", 2), S_OK);
  short group = 0;
  factory->GetFieldGroupOfField(u"BG_SUMMARY", &group);
  EXPECT_EQ(group, 2);
  EXPECT_EQ(factory->GetDefaultFieldsText().Str(), u"BG_BUG_ID,BG_STATUS,BG_USER_01");

  // An item made now holds group 2's name; moving a name to the group it
  // is in changes nothing the items see.
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory->GetItem(Key(5), &item), S_OK);
  EXPECT_EQ(item->GetFieldGroupNames(2).Str(), u"bg_summary");
  ASSERT_EQ(factory->SetFieldGroupOfField(u"BG_SUMMARY", 2), S_OK);
  ASSERT_EQ(factory->SetFieldGroupOfField(u"BG_STATUS", 1), S_OK);
  CQvBaseField* again = nullptr;
  ASSERT_EQ(factory->GetItem(Key(5), &again), S_OK);
  EXPECT_EQ(again, item);
  EXPECT_EQ(again->GetFieldGroupNames(1).Str(), u"BG_STATUS,BG_USER_02");
}

TEST_F(FactoryBaseTest, GroupingIsSupportedOutsideTheListedTables) {
  const std::pair<const char16_t*, VARIANT_BOOL> cases[] = {
      {u"BUG", VARIANT_TRUE}, {u"RELEASES", VARIANT_FALSE}, {u"EVENT_LOG", VARIANT_FALSE},
      {u"HOST_GROUP", VARIANT_FALSE}, {u"releases", VARIANT_TRUE}, {u"TEST", VARIANT_TRUE},
      {u"RELEASEX", VARIANT_TRUE}, {u"KDW_KPI_MILESTONE_SCOPEITEM", VARIANT_FALSE},
      {u"A_TABLE_NAME_LONGER_THAN_ANY_OF_THE_LISTED_ONES_SIXTY_FOUR_UNITS_OR_MORE", VARIANT_TRUE}};
  for (const auto& [table, expected] : cases) {
    TableFactory factory(1, table);
    VARIANT_BOOL supported = 0;
    ASSERT_EQ(factory.GetGroupingSupported(&supported), S_OK);
    EXPECT_EQ(supported, expected) << CBstr(table).Str().size();
  }
  TableFactory factory(1, u"BUG");
  EXPECT_EQ(factory.GetGroupingSupported(nullptr), E_POINTER);
}

TEST_F(FactoryBaseTest, TheListRequestOfAFilter) {
  const std::u16string grouping = u"{\r\nFIELD:A\r\n}\r\n{\r\nFIELD:B\r\n}\r\n";
  CFrec wrapper;
  wrapper.Add(u"FILTER", u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}");
  wrapper.Add(u"GROUPING", grouping);
  const std::u16string grouped = u"GROUPING" + wrapper.WriteText().Str();
  CFrec lacking;
  lacking.Add(u"FILTER", u"x");
  const std::u16string column = u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}";
  struct Case {
    std::u16string filter;
    std::u16string fields;
    std::u16string ids, limit, fetchLimit, groupingEntry;
    std::vector<std::u16string> levels;
  };
  const Case cases[] = {
      {u"", u"", u"", u"(none)", u"(none)", u"(none)", {}},
      {u"1,2,3", u"", u"1,2,3", u"(none)", u"(none)", u"(none)", {}},
      {u"1,2,3", u"BG_STATUS", u"1,2,3", u"60", u"(none)", u"(none)", {}},
      {column, u"BG_STATUS", column, u"60", u"(none)", u"(none)", {}},
      {column + u"\r\n{\r\nLIMIT:5\r\n}\r\n", u"BG_STATUS", column + u"\r\n\r\n", u"5", u"(none)", u"(none)", {}},
      {column + u"\r\n{\r\nFETCH_LIMIT:7\r\n}\r\n", u"BG_STATUS", column + u"\r\n\r\n", u"60", u"7", u"(none)", {}},
      // The limit record is cut only behind "[Filter]" spelled so.
      {u"[FILTER]{\r\nLIMIT:5\r\n}", u"BG_STATUS", u"[FILTER]{\r\nLIMIT:5\r\n}", u"60", u"(none)", u"(none)", {}},
      {grouped, u"BG_STATUS", column, u"60", u"(none)", grouping, {u"A", u"B"}},
      {u"grouping" + lacking.WriteText().Str(), u"BG_STATUS", u"", u"60", u"(none)", u"(none)", {}},
  };
  TableFactory factory(2, u"BUG");
  for (const Case& c : cases) {
    CFrec request;
    std::map<LONG, CBstr> levels;
    const bool isGrouped = factory.BuildListRequest(CBstr(c.filter), CBstr(c.fields), 60, request, levels);
    const std::u16string text = request.WriteText().Str();
    SCOPED_TRACE(std::string(c.filter.begin(), c.filter.end()));
    EXPECT_EQ(EntryOf(text, u"IDS"), c.ids);
    EXPECT_EQ(EntryOf(text, u"LIMIT"), c.limit);
    EXPECT_EQ(EntryOf(text, u"FIELDS"), c.fields.empty() ? u"(none)" : c.fields);
    EXPECT_EQ(EntryOf(text, u"FETCH_LIMIT"), c.fetchLimit);
    EXPECT_EQ(EntryOf(text, u"GROUPING"), c.groupingEntry);
    EXPECT_EQ(isGrouped, !c.levels.empty());
    std::vector<std::u16string> got;
    for (const auto& [level, field] : levels) got.push_back(field.Str());
    EXPECT_EQ(got, c.levels);
  }
}

TEST_F(FactoryBaseTest, ReadingAListAnswer) {
  auto factory = Bound();
  factory->answers.push_back(
      u"{ID:3,FIELDS:\"{BG_STATUS:Open}\",TOTAL_RESULTS_COUNT:40}"
      u"{ID:1,NOT_IN_FILTER:N,TOTAL_RESULTS_COUNT:99}"
      u"{ID:2,NOT_IN_FILTER:,FIELDS:\"{BG_STATUS:Fixed}\"}"
      u"{ID:8,TABLE_NAME:bug}");
  FetchListParams params(u"[Filter]", factory->GetDefaultFieldsText());
  ASSERT_EQ(factory->FetchList(params), S_OK);
  std::vector<LONG> ids;
  for (const VARIANT& key : params.keys) {
    EXPECT_EQ(key.vt, VT_I4);
    ids.push_back(key.lVal);
  }
  EXPECT_EQ(ids, (std::vector<LONG>{3, 1, 2, 8}));
  EXPECT_EQ(params.inFilter, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(params.total, 40);
  // The fields wait in the data cache under the items' key texts.
  EXPECT_EQ(Cached(KeyText(3)), u"{BG_STATUS:Open}");
  EXPECT_EQ(Cached(KeyText(2)), u"{BG_STATUS:Fixed}");
  EXPECT_EQ(Cached(KeyText(1)), u"");

  // The first own record without a total leaves it at -1, whatever comes
  // later; an unreadable answer is an error, not a shorter list.
  factory->answers = {u"{ID:4}{ID:5,TOTAL_RESULTS_COUNT:2}", u"{ID:6}{ID:7,FIELDS:\"{"};
  FetchListParams second(u"", u"");
  ASSERT_EQ(factory->FetchList(second), S_OK);
  EXPECT_EQ(second.total, -1);
  FetchListParams broken(u"", u"");
  EXPECT_EQ(Error(factory->FetchList(broken)).first, 5000u);
}

// The related data a list answer carries for its items is kept under the
// items' key texts, where their entities read it.
TEST_F(FactoryBaseTest, TheRelatedDataOfAListsItemsIsKeptForThem) {
  auto factory = Bound();
  CFrec related;
  related.Add(u"CODE", u"17");
  related.Add(u"DATA", u"{BG_NOPE:4}");
  related.EndRecord();
  CFrec answer;
  answer.Add(u"ID", u"3");
  answer.Add(u"RELATED_DATA", related.GetText());
  answer.EndRecord();
  answer.Add(u"ID", u"5");
  answer.Add(u"FIELDS", u"{BG_STATUS:Open}");
  answer.EndRecord();
  factory->answers.push_back(answer.GetText().Str());
  FetchListParams params(u"", u"");
  ASSERT_EQ(factory->FetchList(params), S_OK);
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory->GetItem(Key(3), &item), S_OK);
  CBstr text;
  ASSERT_EQ(item->GetFieldStringOrRelated(u"BG_NOPE", text), S_OK);
  EXPECT_EQ(text.Str(), u"4");
  ASSERT_EQ(factory->GetItem(Key(5), &item), S_OK);
  EXPECT_EQ(item->GetRelatedData(17, text), E_NOTIMPL);
}

TEST_F(FactoryBaseTest, RecordsOfAnotherTableReachItsFactory) {
  TestFactoryIntake intake;
  auto factory = Bound();
  factory->answers.push_back(
      u"{ID:1,FIELDS:\"{BG_STATUS:Open}\"}"
      u"{ID:77,TABLE_NAME:TEST,FIELDS:\"{TS_NAME:Login}\"}"
      u"{ID:2}");
  FetchListParams params(u"", factory->GetDefaultFieldsText());
  ASSERT_EQ(factory->FetchList(params), S_OK);
  EXPECT_EQ(params.keys.size(), 2u);
  ASSERT_NE(intake.last, nullptr);
  EXPECT_EQ(intake.last->taken, 1);
  EXPECT_EQ(Cached(KeyText(77, u"TEST"), u"TEST"), u"{TS_NAME:Login}");
  EXPECT_EQ(Cached(KeyText(77)), u"");
}

// Reads each group as its first record alone, naming the item by COUNT.
class CountingGroups : public IGroupingItemReader {
 public:
  HRESULT ReadGroup(CFrec& answer, const std::map<LONG, CBstr>& fields, IDispatch** item, bool& more) override {
    seen.push_back(answer.Get(fields.at(0)).Str() + u"=" + answer.Get(u"COUNT").Str());
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    *item = static_cast<IDispatch*>(made.Detach());
    more = answer.ReadRecord() == 1;
    return S_OK;
  }
  std::vector<std::u16string> seen;
};

TEST_F(FactoryBaseTest, AGroupedAnswerLeavesItsGroupsInTheListCache) {
  auto factory = Bound();
  CFrec wrapper;
  wrapper.Add(u"FILTER", u"");
  wrapper.Add(u"GROUPING", u"{FIELD:BG_STATUS}");
  const std::u16string filter = u"GROUPING" + wrapper.WriteText().Str();
  factory->answers.push_back(u"{BG_STATUS:Fixed,COUNT:1}{BG_STATUS:Open,COUNT:2}{ID:2}{ID:1}{ID:3}");
  CountingGroups groups;
  FetchListParams params(CBstr(filter), u"BG_STATUS");
  params.grouping = &groups;
  ASSERT_EQ(factory->FetchList(params), S_OK);
  EXPECT_EQ(groups.seen, (std::vector<std::u16string>{u"Fixed=1", u"Open=2"}));
  EXPECT_EQ(params.keys.size(), 3u);
  CComPtr<IList> cached;
  ASSERT_EQ(factory->GetCachedList(u"GROUPING" + filter, &cached), S_OK);
  LONG count = 0;
  cached->get_Count(&count);
  EXPECT_EQ(count, 2);

  // Without a reader for them the groups cannot be read.
  factory->answers.push_back(u"{BG_STATUS:Open,COUNT:2}{ID:1}");
  FetchListParams unread(CBstr(filter), u"BG_STATUS");
  EXPECT_EQ(factory->FetchList(unread), E_NOINTERFACE);
}

TEST_F(FactoryBaseTest, ItemsAreMadeOnceAndVirtualItemsEveryTime) {
  auto factory = Bound();
  CQvBaseField* first = nullptr;
  CQvBaseField* second = nullptr;
  ASSERT_EQ(factory->GetItem(Key(5), &first), S_OK);
  ASSERT_EQ(factory->GetItem(Key(5), &second), S_OK);
  EXPECT_EQ(first, second);
  // A text of the number is the same key; the item is keyed by its key text.
  VARIANT text;
  VariantInit(&text);
  CBstr(u"5").CopyToVariant(&text);
  ASSERT_EQ(factory->GetItem(text, &second), S_OK);
  VariantClear(&text);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetKeyText().Str(), KeyText(5));

  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CQvBaseField* fresh = nullptr;
  CQvBaseField* another = nullptr;
  RefPtr<ICachedEntity> keepFresh, keepAnother;
  ASSERT_EQ(factory->GetItem(none, &fresh, &keepFresh), S_OK);
  ASSERT_EQ(factory->GetItem(none, &another, &keepAnother), S_OK);
  EXPECT_NE(fresh, another);
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  fresh->get_Virtual(&isVirtual);
  EXPECT_EQ(isVirtual, VARIANT_TRUE);

  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(factory->GetItem(empty, &fresh), E_INVALIDARG);
  EXPECT_EQ(factory->GetItem(Key(5), nullptr), E_POINTER);
  CBstr keyText;
  factory->KeyToText(none, keyText);
  EXPECT_EQ(keyText.Str(), u"");
}

TEST_F(FactoryBaseTest, KeysOfTheFactorysProjectBecomeItsKeyTexts) {
  auto factory = Bound();
  struct Case {
    std::u16string key;
    HRESULT result;
    std::u16string keyText;
  };
  const Case cases[] = {
      {u"12", S_OK, KeyText(12)},
      // A key text of another project is the key as given.
      {u"DOMAIN:X~PROJECT:Y~TYPE:BUG~ID:12", S_OK, u"DOMAIN:X~PROJECT:Y~TYPE:BUG~ID:12"},
      // The table's items are keyed by numbers.
      {u"12a", DISP_E_TYPEMISMATCH, u""},
  };
  for (const Case& c : cases) {
    VARIANT key;
    VariantInit(&key);
    CBstr(c.key).CopyToVariant(&key);
    CQvBaseField* item = nullptr;
    EXPECT_EQ(factory->GetItem(key, &item), c.result);
    VariantClear(&key);
    EXPECT_EQ(item ? item->GetKeyText().Str() : u"", c.keyText);
  }
}

TEST_F(FactoryBaseTest, AnItemReadsWhatTheListLeftWithoutFetching) {
  auto factory = Bound();
  factory->answers.push_back(u"{ID:4,FIELDS:\"{BG_BUG_ID:4,BG_STATUS:Open,BG_SUMMARY:Crash,BG_USER_01:x}\"}");
  FetchListParams params(u"", factory->GetDefaultFieldsText());
  ASSERT_EQ(factory->FetchList(params), S_OK);
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory->GetItem(params.keys[0], &item), S_OK);
  // What the list left counts as loaded before any read.
  EXPECT_TRUE(item->IsFieldLoaded(u"BG_STATUS"));
  EXPECT_FALSE(item->IsFieldLoaded(u"BG_USER_02"));
  CBstr status;
  // The link has no server: a fetch would fail.
  ASSERT_EQ(item->GetFieldString(u"BG_SUMMARY", status), S_OK);
  EXPECT_EQ(status.Str(), u"Crash");
}

TEST_F(FactoryBaseTest, RemovingItemsWithoutServerIds) {
  auto factory = Bound();
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  factory->PutCachedList(u"[Filter]", list.get());
  ASSERT_EQ(session.project->CachedListCount(session.link.LinkId(), u"BUG"), 1u);

  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(factory->get_Item(none, &first), S_OK);
  ASSERT_EQ(factory->get_Item(none, &second), S_OK);
  SAFEARRAY* items = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG at = 0;
  VARIANT element;
  element.vt = VT_DISPATCH;
  element.pdispVal = first.get();
  SafeArrayPutElement(items, &at, &element);
  at = 1;
  element.pdispVal = second.get();
  SafeArrayPutElement(items, &at, &element);
  VARIANT keys;
  VariantInit(&keys);
  keys.vt = VT_ARRAY | VT_VARIANT;
  keys.parray = items;
  EXPECT_EQ(factory->RemoveItems(keys, false), S_OK);
  VariantClear(&keys);
  EXPECT_TRUE(factory->removed.empty());
  EXPECT_EQ(session.project->CachedListCount(session.link.LinkId(), u"BUG"), 0u);

  EXPECT_EQ(factory->RemoveItems(none, false), E_INVALIDARG);
  // Posted items go to the server's removal, and from the object cache.
  CQvBaseField* seven = nullptr;
  ASSERT_EQ(factory->GetItem(Key(7), &seven), S_OK);
  ASSERT_EQ(factory->RemoveItems(Key(7), false), S_OK);
  EXPECT_EQ(factory->removed, (std::vector<std::u16string>{u"7"}));
  RefPtr<ICachedEntity> cached;
  EXPECT_EQ(factory->FindCachedItem(Key(7), cached), S_FALSE);
}

// The keys of a removal may come as a list of plain ids; the items of a
// type keyed by text go to the server's removal by their texts and leave
// the object cache under them.
TEST_F(FactoryBaseTest, RemovingAListOfIdsAndItemsKeyedByText) {
  auto factory = Bound();
  CComPtr<IList> ids;
  CVariantList::CreateList(&ids);
  ASSERT_EQ(ids->Add(Key(7)), S_OK);
  ASSERT_EQ(ids->Add(Key(8)), S_OK);
  VARIANT list;
  list.vt = VT_DISPATCH;
  list.pdispVal = ids.get();
  EXPECT_EQ(factory->RemoveItems(list, false), S_OK);
  EXPECT_EQ(factory->removed, (std::vector<std::u16string>{u"7,8"}));

  EntityTypeInfo named;
  named.typeNumber = 4711;
  named.tableName = u"NAMED_ROWS";
  named.keyType = VT_BSTR;
  TableFactory texts(4711, u"NAMED_ROWS");
  texts.SetFieldType(&named);
  ASSERT_EQ(texts.InitializeFactory(4711, Key(-1), false, session.link), S_OK);
  VARIANT alpha;
  VariantInit(&alpha);
  CBstr(u"alpha").CopyToVariant(&alpha);
  CComPtr<IDispatch> item;
  ASSERT_EQ(texts.get_Item(alpha, &item), S_OK);
  RefPtr<ICachedEntity> cached;
  ASSERT_EQ(texts.FindCachedItem(alpha, cached), S_OK);
  cached = RefPtr<ICachedEntity>();
  EXPECT_EQ(texts.RemoveItems(alpha, false), S_OK);
  EXPECT_EQ(texts.removed, (std::vector<std::u16string>{u"alpha"}));
  EXPECT_EQ(texts.FindCachedItem(alpha, cached), S_FALSE);
  VariantClear(&alpha);
}

TEST_F(FactoryBaseTest, RemovalChecksThePermissionPerItem) {
  auto factory = Bound();
  customization->failing = "CheckCanRemoveItem";
  customization->failOn = static_cast<HRESULT>(0x80040000u + 1422);
  EXPECT_EQ(factory->RemoveItems(Key(7), true), customization->failOn);
  EXPECT_TRUE(factory->removed.empty());
  EXPECT_EQ(factory->RemoveItems(Key(7), false), S_OK);
  EXPECT_EQ(factory->removed, (std::vector<std::u16string>{u"7"}));
  // The permissions judge the item itself (an owner may delete their own).
  customization->failing.clear();
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(Key(8), &item), S_OK);
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = item.get();
  ASSERT_EQ(factory->RemoveItems(object, true), S_OK);
  ASSERT_FALSE(customization->removedItems.empty());
  EXPECT_EQ(customization->removedItems.back(), item.get());
}

// The project asks an item whether one of its fields may change (event
// 18): the permissions judge the change from the field's text as loaded to
// the item's own; a refusal is the item's error.
TEST_F(FactoryBaseTest, TheProjectsQuestionWhetherAFieldMayChangeReachesThePermissions) {
  auto factory = Bound();
  factory->answers.push_back(u"{ID:4,FIELDS:\"{BG_BUG_ID:4,BG_STATUS:Open,BG_SUMMARY:Crash,BG_USER_01:x}\"}");
  FetchListParams params(u"", factory->GetDefaultFieldsText());
  ASSERT_EQ(factory->FetchList(params), S_OK);
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory->GetItem(params.keys[0], &item), S_OK);
  IEntityServices& services = *factory->ItemBinding()->services;
  CBstr answer;
  ASSERT_EQ(services.NotifyEntity(*item, 18, u"BG_STATUS", answer), S_OK);
  customization->failing = "CheckCanModifyField";
  customization->failOn = static_cast<HRESULT>(0x80040000u + 1306);
  EXPECT_EQ(Error(services.NotifyEntity(*item, 18, u"BG_SUMMARY", answer)),
            std::make_pair(1306u, std::u16string(u"You do not have the required permissions to execute this action.")));
  EXPECT_EQ(customization->fieldChanges, (std::vector<FakeFieldChange>{
                                             {nullptr, u"BUG", u"BG_STATUS", u"Open", u"Open", false},
                                             {nullptr, u"BUG", u"BG_SUMMARY", u"Crash", u"Crash", false},
                                         }));
}

TEST_F(FactoryBaseTest, InvalidatingTheListsNeedsTheAddPermission) {
  struct Case {
    const char16_t* table;
    HRESULT permission;
    HRESULT result;
    std::size_t listsLeft;
  };
  const HRESULT refused = static_cast<HRESULT>(0x80040000u + 1421);
  const Case cases[] = {
      {u"BUG", S_OK, S_OK, 0},
      {u"BUG", S_FALSE, S_FALSE, 0},
      {u"BUG", refused, refused, 1},
      // These tables are not asked.
      {u"CROS_REF", refused, S_OK, 0},
      {u"COMPARISONS", refused, S_OK, 0},
  };
  for (const Case& c : cases) {
    auto factory = Bound(c.table);
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    factory->PutCachedList(u"[Filter]", list.get());
    customization->failing = c.permission == S_OK ? "" : "CheckCanAddItem";
    customization->failOn = c.permission;
    EXPECT_EQ(factory->InvalidateListCache(), c.result);
    EXPECT_EQ(session.project->CachedListCount(session.link.LinkId(), c.table), c.listsLeft);
    factory->RemoveCachedList(u"[empty]");
  }
}

// A factory of versioned tests.
class VersionedTests : public TableFactory {
 public:
  VersionedTests() : TableFactory(10, u"TEST") {}
  HRESULT GetColumnPrefix(CBstr& prefix) override {
    prefix = CBstr(u"TS_");
    return S_OK;
  }
};

TEST_F(FactoryBaseTest, FetchedFieldsOfVersionedItemsWaitUnderBothKeys) {
  VersionedTests factory;
  ASSERT_EQ(factory.InitializeFactory(10, Key(-1), false, session.link), S_OK);
  ASSERT_EQ(factory.StoreFetchedFields(u"{ID:5,FIELDS:\"{TS_NAME:Login,TS_VC_VERSION_NUMBER:3}\"}{ID:6}"), S_OK);
  const std::u16string fields = u"{TS_NAME:Login,TS_VC_VERSION_NUMBER:3}";
  EXPECT_EQ(Cached(KeyText(5, u"TEST") + u"~VERSION:3", u"TEST"), fields);
  EXPECT_EQ(Cached(KeyText(5, u"TEST"), u"TEST"), fields);
  EXPECT_EQ(Cached(KeyText(6, u"TEST"), u"TEST"), u"");
}

TEST_F(FactoryBaseTest, TheDefaultSubtypeComesFromTheCustomization) {
  auto factory = Bound(u"TEST");
  CBstr id(u"x");
  // A customization without Types lacks the face.
  EXPECT_EQ(factory->GetDefaultSubtypeId(id), E_POINTER);
  EXPECT_EQ(id.Str(), u"");
  customization->defaultSubtypes = {{u"TEST", u"MANUAL"}};
  ASSERT_EQ(factory->GetDefaultSubtypeId(id), S_OK);
  EXPECT_EQ(id.Str(), u"MANUAL");
  // The items' services ask the same.
  CBstr fromServices;
  ASSERT_EQ(factory->ItemBinding()->services->DefaultSubtype(u"TEST", fromServices), S_OK);
  EXPECT_EQ(fromServices.Str(), u"MANUAL");
  EXPECT_EQ(factory->ItemBinding()->services->DefaultSubtype(u"REQ", fromServices), E_INVALIDARG);
}

// An entity subtype object with a name and the fields it lists.
class FakeEntitySubtype final : public CountedObject<IEntitySubtype> {
 public:
  FakeEntitySubtype(std::u16string name, std::set<std::u16string> fields)
      : name_(std::move(name)), fields_(std::move(fields)) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_ID(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_Name(BSTR* pVal) override {
    *pVal = CBstr(name_).AllocSysString();
    return S_OK;
  }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT IsFieldRelevantToSubtype(BSTR FieldName, VARIANT_BOOL* pVal) override {
    *pVal = fields_.count(CBstr(FieldName).Str()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetAttributeValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  std::u16string name_;
  std::set<std::u16string> fields_;
};

// What an item's subtype rules ask is answered by the entity subtype object
// the project's subtypes give for the subtype column's value; what its
// permission members ask, by the customization's permissions.
TEST_F(FactoryBaseTest, TheItemsServicesAskTheSubtypeObjectAndThePermissions) {
  auto factory = Bound(u"TEST");
  const CComPtr<IDispatch> manual(new FakeEntitySubtype(u"Manual test", {u"TS_NAME"}));
  const CComPtr<IDispatch> notASubtype(NewPropertyObject(u"ID", VARIANT{}));
  notASubtype->Release();
  customization->subtypes[u"TEST"] = {{u"MANUAL", manual}, {u"ODD", notASubtype}};
  IEntityServices& services = *factory->ItemBinding()->services;
  const struct {
    const char16_t* subtype;
    const char16_t* field;
    HRESULT result;
    bool relevant;
    const char16_t* name;
  } cases[] = {
      {u"MANUAL", u"TS_NAME", S_OK, true, u"Manual test"},
      {u"manual", u"TS_STEPS", S_OK, false, u"Manual test"},
      {u"ODD", u"TS_NAME", E_NOINTERFACE, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CBstr(c.subtype).Str().size());
    bool relevant = !c.relevant;
    EXPECT_EQ(services.IsFieldRelevantToSubtype(u"TEST", c.subtype, c.field, relevant), c.result);
    EXPECT_EQ(relevant, c.relevant);
    CBstr name(u"left over");
    EXPECT_EQ(services.SubtypeName(u"TEST", c.subtype, name), c.result);
    EXPECT_EQ(name.Str(), c.name);
  }
  // A subtype the project does not have is the project's error.
  bool relevant = true;
  EXPECT_EQ(Error(services.IsFieldRelevantToSubtype(u"TEST", u"AUTO", u"TS_NAME", relevant)),
            std::make_pair(5100u, std::u16string(u"The specified subtype does not exist.")));
  EXPECT_FALSE(relevant);

  CComPtr<IDispatch> item(NewPropertyObject(u"ID", VARIANT{}));
  item->Release();
  customization->owners[item.get()] = u"anne";
  CBstr owner;
  ASSERT_EQ(services.EntityOwner(item.get(), owner), S_OK);
  EXPECT_EQ(owner.Str(), u"anne");
  EXPECT_EQ(services.VerifyRemoveItem(item.get(), u"TEST"), S_OK);
  customization->failing = "CheckCanRemoveItem";
  customization->failOn = E_ACCESSDENIED;
  EXPECT_EQ(services.VerifyRemoveItem(item.get(), u"TEST"), E_ACCESSDENIED);
  EXPECT_EQ(customization->grantTables, (std::vector<std::u16string>{u"TEST", u"TEST"}));
  EXPECT_EQ(customization->removedItems, (std::vector<IDispatch*>{item.get(), item.get()}));

  // A field's change: the item, texts and workflow mark reach the permissions.
  customization->failing.clear();
  EXPECT_EQ(services.CheckCanModifyField(item.get(), u"TEST", u"TS_NAME", u"Old", u"New", true), S_OK);
  EXPECT_EQ(services.CheckCanModifyField(nullptr, u"TEST", u"TS_NAME", u"", u"", false), S_OK);
  EXPECT_EQ(customization->fieldChanges, (std::vector<FakeFieldChange>{
                                             {item.get(), u"TEST", u"TS_NAME", u"Old", u"New", true},
                                             {nullptr, u"TEST", u"TS_NAME", u"", u"", false},
                                         }));
}

// The history, related data and workflow mode of the subsystems above the
// framework, as a test scripts them, installed while it lives.
class FakeSubsystems : public IEntitySubsystems {
 public:
  FakeSubsystems() = default;
  FakeSubsystems(const FakeSubsystems&) = delete;
  FakeSubsystems& operator=(const FakeSubsystems&) = delete;

  struct HistoryAsked {
    std::u16string table, keyText;
    ULONG linkId;
    bool operator==(const HistoryAsked&) const = default;
  };
  std::vector<HistoryAsked> histories;
  std::map<std::pair<std::u16string, LONG>, std::u16string> related;  // by key text and code
  bool workflow = false;
  std::vector<ULONG> workflowLinks;

  HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                        IDispatch** history) override {
    histories.push_back({table.Str(), keyText.Str(), link.LinkId()});
    VARIANT name;
    VariantInit(&name);
    table.CopyToVariant(&name);
    *history = NewPropertyObject(u"Table", name);
    VariantClear(&name);
    return S_OK;
  }
  HRESULT RelatedData(CProjectData&, const CBstr& keyText, LONG code, CBstr& text) override {
    const auto found = related.find({keyText.Str(), code});
    text = found == related.end() ? CBstr() : CBstr(found->second);
    return found == related.end() ? S_FALSE : S_OK;
  }
  bool WorkflowMode(const CRemApiLinkXPtr& link) override {
    workflowLinks.push_back(link.LinkId());
    return workflow;
  }
  HRESULT RelatedDataAt(CProjectData&, const CBstr& keyText, LONG code, LONG index, CBstr& text) override {
    const auto found = relatedAt.find({keyText.Str(), code, index});
    text = found == relatedAt.end() ? CBstr() : CBstr(found->second);
    return found == relatedAt.end() ? S_FALSE : S_OK;
  }
  std::map<std::tuple<std::u16string, LONG, LONG>, std::u16string> relatedAt;  // by key text, code and index
};

class SubsystemsInstalled {
 public:
  explicit SubsystemsInstalled(std::shared_ptr<IEntitySubsystems> subsystems) {
    InstallEntitySubsystems(std::move(subsystems));
  }
  ~SubsystemsInstalled() { InstallEntitySubsystems(nullptr); }
  SubsystemsInstalled(const SubsystemsInstalled&) = delete;
  SubsystemsInstalled& operator=(const SubsystemsInstalled&) = delete;
};

TEST_F(FactoryBaseTest, TheTablesHistoryIsTheHistorySubsystems) {
  auto factory = Bound();
  CComPtr<IDispatch> history;
  EXPECT_EQ(factory->GetHistory(nullptr), E_POINTER);
  // Nothing installed: no history, and no object handed out.
  EXPECT_EQ(factory->GetHistory(&history), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(history);

  auto subsystems = std::make_shared<FakeSubsystems>();
  const SubsystemsInstalled installed(subsystems);
  ASSERT_EQ(factory->GetHistory(&history), S_OK);
  EXPECT_TRUE(history);
  EXPECT_EQ(subsystems->histories,
            (std::vector<FakeSubsystems::HistoryAsked>{{u"BUG", u"", session.link.LinkId()}}));
}

// An object whose NodeById answers one node and keeps the ids asked.
struct TreeNodes {
  CComPtr<IDispatch> node{new ScriptedObject()};
  std::vector<LONG> asked;
};

TEST_F(FactoryBaseTest, TheItemsSessionAnswersComeFromTheSessionTheTreeAndTheSubsystems) {
  auto factory = Bound();
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory->GetItem(Key(5), &item), S_OK);
  IEntityServices& services = *factory->ItemBinding()->services;

  // Memos travel as HTML while the session asks for plain text.
  for (const BYTE ignoreHtml : {BYTE{1}, BYTE{0}}) {
    session.link.Context()->userSession.Get()->IgnoreHtml() = ignoreHtml;
    EXPECT_EQ(services.HtmlMemo(), ignoreHtml != 0);
  }

  // Nothing installed: no workflow runs and the item has no related data.
  EXPECT_FALSE(services.WorkflowMode());
  CBstr text;
  EXPECT_EQ(item->GetFieldStringOrRelated(u"BG_NOPE", text), E_NOTIMPL);
  auto subsystems = std::make_shared<FakeSubsystems>();
  const SubsystemsInstalled installed(subsystems);
  for (const bool workflow : {true, false}) {
    subsystems->workflow = workflow;
    EXPECT_EQ(services.WorkflowMode(), workflow);
  }
  EXPECT_EQ(subsystems->workflowLinks, (std::vector<ULONG>(2, session.link.LinkId())));
  // A workflow script's untrusted put outside workflow mode is refused.
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(HRESULT_CODE(item->_put_Field(u"BG_STATUS", value, nullptr, false)), 1300u);
  TakeThreadErrorDescription();
  // Related data is kept under the item's key text.
  subsystems->related[{KeyText(5), 17}] = u"{BG_NOPE:linked}";
  subsystems->related[{KeyText(6), 17}] = u"{BG_NOPE:other}";
  ASSERT_EQ(item->GetFieldStringOrRelated(u"BG_NOPE", text), S_OK);
  EXPECT_EQ(text.Str(), u"linked");
  // So is its indexed related data, one index or all of them.
  subsystems->relatedAt[{KeyText(5), 9, 1}] = u"{LN_BUG_ID:3}";
  subsystems->relatedAt[{KeyText(6), 9, 1}] = u"{LN_BUG_ID:4}";
  subsystems->relatedAt[{KeyText(5), 9, -1}] = u"{LN_BUG_ID:2}{LN_BUG_ID:3}";
  ASSERT_EQ(item->GetRelatedDataAt(9, 1, text), S_OK);
  EXPECT_EQ(text.Str(), u"{LN_BUG_ID:3}");
  ASSERT_EQ(item->GetRelatedDataAll(9, text), S_OK);
  EXPECT_EQ(text.Str(), u"{LN_BUG_ID:2}{LN_BUG_ID:3}");
  EXPECT_EQ(item->GetRelatedDataAt(9, 0, text), S_FALSE);

  // A tree node is the subject tree manager's of the link.
  auto nodes = std::make_shared<TreeNodes>();
  RegisterTreeManagerCreator(u"CTreeManager", [nodes](IDispatch*, const CRemApiLinkXPtr&, IDispatch** made) {
    auto* manager = new ScriptedObject();
    manager->members[u"NodeById"] = [nodes](const std::vector<VARIANT>& args, VARIANT* result) {
      for (const VARIANT& arg : args) nodes->asked.push_back(arg.lVal);
      result->vt = VT_DISPATCH;
      result->pdispVal = nodes->node.get();
      nodes->node->AddRef();
      return S_OK;
    };
    manager->AddRef();
    *made = manager;
    return S_OK;
  });
  struct Unregister {
    ~Unregister() { RegisterTreeManagerCreator(u"CTreeManager", {}); }
  } unregister;
  CComPtr<IDispatch> node;
  ASSERT_EQ(services.TreeNode(12, &node), S_OK);
  EXPECT_EQ(node.get(), nodes->node.get());
  EXPECT_EQ(nodes->asked, std::vector<LONG>{12});
  EXPECT_EQ(services.TreeNode(12, nullptr), E_POINTER);
}

TEST_F(FactoryBaseTest, FetchItemArrayOfEmptySendsNothing) {
  auto factory = Bound();
  VARIANT keys;
  VariantInit(&keys);
  EXPECT_EQ(factory->FetchItemArray(u"[empty]", &keys), S_FALSE);
  EXPECT_TRUE(factory->requests.empty());
  EXPECT_EQ(keys.vt, VT_EMPTY);
  EXPECT_EQ(factory->FetchItemArray(u"[empty]", nullptr), E_POINTER);

  // "[Filter]" alone asks for everything; the keys come back as an array.
  factory->answers.push_back(u"{ID:9}{ID:4}");
  ASSERT_EQ(factory->FetchItemArray(u"[filter]", &keys), S_OK);
  ASSERT_EQ(factory->requests.size(), 1u);
  EXPECT_EQ(EntryOf(factory->requests[0], u"IDS"), u"");
  ASSERT_EQ(keys.vt, VT_ARRAY | VT_VARIANT);
  LONG high = -1;
  SafeArrayGetUBound(keys.parray, 1, &high);
  EXPECT_EQ(high, 1);
  VariantClear(&keys);
}

TEST_F(FactoryBaseTest, NotificationsOfTheOwnerAndRefresh) {
  auto factory = Bound();
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  factory->PutCachedList(u"x", list.get());
  LONG code = 13;
  CBstr text(u"0");
  factory->OnNotify(code, text, nullptr);
  EXPECT_EQ(session.project->CachedListCount(session.link.LinkId(), u"BUG"), 0u);

  code = 9;
  text = CBstr(KeyText(12));
  factory->OnNotify(code, text, nullptr);
  CBstr owner;
  factory->GetOwnerKeyText(owner);
  EXPECT_EQ(owner.Str(), KeyText(12));
  CBstr itemKey;
  factory->KeyToText(Key(3), itemKey);
  EXPECT_EQ(itemKey.Str(), KeyText(3));
}

// What a factory's lists keep alive of it, telling when it goes.
class KeeperWitness final : public IUnknown {
 public:
  explicit KeeperWitness(std::function<void()> onGone) : onGone_(std::move(onGone)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      if (onGone_) onGone_();
      delete this;
    }
    return left;
  }

 private:
  std::function<void()> onGone_;
  ULONG references_ = 0;
};

class KeepingFactory : public TableFactory {
 public:
  using TableFactory::TableFactory;
  IUnknown* ListKeeper() override { return keeper.get(); }
  // Whether some thread holds the factory's lock, asked from another one
  // (the lock is re-entrant for the thread that holds it).
  bool LockedElsewhere() {
    return std::async(std::launch::async, [this] {
             if (!lock_.TryEnter()) return true;
             lock_.Leave();
             return false;
           }).get();
  }
  CComPtr<IUnknown> keeper;
};

// The permissions may read the item they judge (its owner), and a read
// that names its item reaches the connection's sinks, which must not find
// the factory's lock held: a removal asks them with the lock let go.
TEST_F(FactoryBaseTest, ARemovalAsksThePermissionsWithTheFactorysLockLetGo) {
  auto factory = std::make_unique<KeepingFactory>(2, u"BUG");
  ASSERT_EQ(factory->InitializeFactory(2, Key(-1), false, session.link), S_OK);
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(Key(8), &item), S_OK);
  std::vector<bool> lockedWhenAsked;
  customization->onRemoveCheck = [&] { lockedWhenAsked.push_back(factory->LockedElsewhere()); };
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = item.get();
  EXPECT_EQ(factory->RemoveItems(object, true), S_OK);
  customization->onRemoveCheck = nullptr;
  EXPECT_EQ(lockedWhenAsked, std::vector<bool>{false});
  EXPECT_EQ(factory->removed, (std::vector<std::u16string>{u"8"}));
}

// A cached list handed out by a second factory lets its first factory's
// object go; that object's end may take other factories' and sources'
// locks, so it must not run under the lock of the factory handing out.
TEST_F(FactoryBaseTest, ACachedListLetsItsFormerFactoryGoOutsideTheNewOnesLock) {
  auto second = std::make_unique<KeepingFactory>(2, u"BUG");
  ASSERT_EQ(second->InitializeFactory(2, Key(-1), false, session.link), S_OK);
  second->keeper = CComPtr<IUnknown>(new KeeperWitness(nullptr));
  bool gone = false;
  bool lockedWhenGone = false;
  auto first = std::make_unique<KeepingFactory>(2, u"BUG");
  ASSERT_EQ(first->InitializeFactory(2, Key(-1), false, session.link), S_OK);
  first->keeper = CComPtr<IUnknown>(new KeeperWitness([&] {
    gone = true;
    lockedWhenGone = second->LockedElsewhere();
  }));
  first->answers.push_back(u"{ID:1}{ID:2}");
  CComPtr<IList> list;
  ASSERT_EQ(first->NewList(u"", &list), S_OK);
  // Only the list keeps the first factory's object now.
  first->keeper = CComPtr<IUnknown>();

  CComPtr<IList> again;
  ASSERT_EQ(second->NewList(u"", &again), S_OK);
  EXPECT_EQ(again.get(), list.get());
  EXPECT_TRUE(first->answers.empty());
  EXPECT_TRUE(gone);
  EXPECT_FALSE(lockedWhenGone);
}

}  // namespace
}  // namespace qv::testing

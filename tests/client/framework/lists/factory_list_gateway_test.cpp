// A factory's lists through the real transport, against the gateway's
// project store: the members' bounds, items made by the factory when read
// and kept by their ID, the server's total and the id list, refresh, and
// the post of every changed item in one request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/field_object/qv_field.h"
#include "client/framework/lists/factory_list.h"
#include "tests/client/framework/lists/post_item.h"
#include "client/core/factories/object_type_table.h"
#include "client/idl/entity_base.h"
#include "client/idl/list.h"
#include "platform/automation/bstr.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"
#include "client/core/module/module_settings.h"
#include "client/framework/fields/system_fields_service.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/thread_error.h"
#include "platform/text/utf.h"

namespace qv::testing {
namespace {

using gateway::testing::FilterOf;

constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x80070585);

VARIANT Text(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  CBstr(text).CopyToVariant(&value);
  return value;
}

VARIANT Object(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  return value;
}

// An object that takes part in a list's post as an entity would but cannot
// say its id: what a list meets when an item stops answering as an entity.
class SilentPostItem final : public PostItem {
 public:
  using PostItem::PostItem;

  HRESULT _DoPost_(BSTR, BSTR*, LONG) override { return E_UNEXPECTED; }
  HRESULT _AfterPost_(BSTR answer, IDispatch*, LONG) override {
    answers.push_back(std::u16string(qv::BstrView(answer)));
    return S_OK;
  }

  std::vector<std::u16string> answers;
};

// The defect's type as the tests' store holds it: numbered keys in
// BG_BUG_ID and a version stamp, so that its entities can be locked.
class BugTypeTable final : public IObjectTypeTable {
 public:
  BugTypeTable() {
    bug_.typeNumber = 2;
    bug_.typeName = u"Bug";
    bug_.tableName = u"BUG";
    bug_.keyColumn = u"BG_BUG_ID";
    bug_.versionStampColumn = u"BG_BUG_VER_STAMP";
  }
  const EntityTypeInfo* FindByNumber(LONG typeNumber) const override { return typeNumber == 2 ? &bug_ : nullptr; }
  const EntityTypeInfo* FindByTable(const CBstr& tableName) const override {
    return tableName == u"BUG" ? &bug_ : nullptr;
  }
  const EntityTypeInfo* FindByGuid(REFGUID) const override { return nullptr; }

 private:
  EntityTypeInfo bug_;
};

// Six defects (1, 3 and 5 Open; 2 and 6 Fixed; 4 Closed) in a project
// opened through the transport, and the connection's defect factory.
class FactoryListAtTheGateway : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    previousTypes_ = SetObjectTypeTable(&types_);
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    customization_->rows = BugFieldRows();
    customization_->rows.push_back(
        Field(u"BG_BUG_VER_STAMP", u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    maker_->customization = customization_;
    InstallProjectServiceMaker(maker_);
    InstallSystemFields();
    // The module installs the maker of the field objects at load.
    InstallFieldObjectCreator();

    using gateway::ColumnType;
    store_.AddTable({u"BUG",
                     u"BG_BUG_ID",
                     {{u"BG_STATUS", ColumnType::kText},
                      {u"BG_SUMMARY", ColumnType::kText},
                      {u"BG_USER_01", ColumnType::kText},
                      {u"BG_USER_02", ColumnType::kText},
                      {u"BG_BUG_VER_STAMP", ColumnType::kNumber}},
                     u"",
                     u""});
    const char16_t* statuses[] = {u"Open", u"Fixed", u"Open", u"Closed", u"Open", u"Fixed"};
    for (LONG id = 1; id <= 6; ++id) {
      const std::u16string n = CBstr(id).Str();
      store_.Insert(u"BUG", id, {{u"BG_STATUS", statuses[id - 1]}, {u"BG_SUMMARY", u"Defect " + n},
                                 {u"BG_USER_01", u"u" + n}, {u"BG_USER_02", u"w" + n}, {u"BG_BUG_VER_STAMP", u"1"}});
    }
    project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                        std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
    requests_ = std::make_unique<gateway::EntityRequests>(
        gateway_, store_, std::vector<gateway::FetchFunction>{{u"GetBugValue", u"BUG"}},
        gateway::RowLock{u"alice", u"alice-pc"});
    requests_->ServePosts(gateway_, {{u"PostBug", u"BUG", u"BG_BUG_VER_STAMP", {}}});
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
    factory_ = std::make_unique<TableFactory>(2, u"BUG");
    ASSERT_EQ(factory_->InitializeFactory(2, Key(-1), false, connectionObject_->Link()), S_OK);
  }
  void TearDown() override {
    FactoryAtTheGateway::TearDown();
    SetObjectTypeTable(previousTypes_);
  }

  CComPtr<IFactoryList> NewList(const std::u16string& filter) {
    CComPtr<IList> list;
    EXPECT_EQ(factory_->NewList(CBstr(filter), &list), S_OK);
    CComPtr<IFactoryList> factoryList;
    if (list) list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&factoryList));
    return factoryList;
  }

  static LONG Count(IList* list) {
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    return count;
  }

  static CComPtr<IBaseField> Item(IList* list, LONG index) {
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(list->get_Item(index, &item), S_OK);
    CComPtr<IBaseField> entity;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    }
    VariantClear(&item);
    return entity;
  }

  static std::vector<LONG> Ids(IList* list) {
    std::vector<LONG> ids;
    for (LONG i = 1; i <= Count(list); ++i) {
      CComPtr<IBaseField> entity = Item(list, i);
      VARIANT id;
      VariantInit(&id);
      if (entity) entity->get_ID(&id);
      ids.push_back(id.vt == VT_I4 ? id.lVal : -1);
      VariantClear(&id);
    }
    return ids;
  }

  // The factory's own object of an id; a new entity for none.
  CComPtr<IBaseField> FactoryItem(LONG id) {
    VARIANT key;
    VariantInit(&key);
    if (id > 0) {
      key = Key(id);
    } else {
      key.vt = VT_NULL;
    }
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory_->get_Item(key, &made), S_OK);
    CComPtr<IBaseField> entity;
    if (made) made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    return entity;
  }

  static std::u16string Read(IBaseField* entity, const char16_t* name) {
    VARIANT value;
    VariantInit(&value);
    entity->get_Field(CBstr(name), &value);
    std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }

  static void Put(IBaseField* entity, const char16_t* name, const char16_t* text) {
    VARIANT value = Text(text);
    EXPECT_EQ(entity->put_Field(CBstr(name), value), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    VariantClear(&value);
  }

  // A column of a row, as the store holds it now.
  std::u16string Stored(long long id, const std::u16string& column) {
    std::u16string value = u"(no row)";
    requests_->Update([&](gateway::ProjectStore& store) {
      gateway::ListRequest row;
      row.table = u"BUG";
      row.ids = CBstr(static_cast<LONG>(id)).Str();
      row.fields = column;
      const gateway::ListAnswer found = store.List(row);
      if (!found.rows.empty() && !found.rows[0].fields.empty()) value = found.rows[0].fields[0].second;
    });
    return value;
  }

  // A change of a posted item, as a field rule of the entity's own class
  // makes it (a client's put asks the customization's permissions).
  void Change(LONG id, const char16_t* name, const char16_t* text) {
    CQvBaseField* item = nullptr;
    ASSERT_EQ(factory_->GetItem(Key(id), &item), S_OK);
    item->SetFieldValueKeepOriginal(CBstr(name), CBstr(text));
  }

  bool LockedInStore(long long id) {
    bool locked = false;
    requests_->Update([&](gateway::ProjectStore& store) { locked = store.LockOf(u"BUG", id).has_value(); });
    return locked;
  }

  BugTypeTable types_;
  IObjectTypeTable* previousTypes_ = nullptr;
};

TEST_F(FactoryListAtTheGateway, BadPositionsAndItemsChangeNothing) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Fixed"));
  ASSERT_TRUE(list);
  ASSERT_EQ(Count(list.get()), 2);
  CComPtr<IList2> list2;
  ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
  CComPtr<IBaseField> entity = FactoryItem(3);
  VARIANT object = Object(entity.get());
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 2;
  VARIANT text = Text(u"2");
  VARIANT empty;
  VariantInit(&empty);

  struct Case {
    const char* what;
    HRESULT expected;
    HRESULT got;
  };
  VARIANT out;
  VariantInit(&out);
  const Case cases[] = {
      {"get_Item(0)", kInvalidIndex, list->get_Item(0, &out)},
      {"get_Item(Count+1)", kInvalidIndex, list->get_Item(3, &out)},
      {"put_Item(0)", kInvalidIndex, list2->put_Item(0, object)},
      {"put_Item(1, number)", E_INVALIDARG, list2->put_Item(1, number)},
      {"Remove(0)", E_INVALIDARG, list->Remove(0)},
      {"Remove(Count+1)", E_INVALIDARG, list->Remove(3)},
      {"Insert(Count+1)", E_INVALIDARG, list->Insert(3, object)},
      {"Insert(1, text)", E_INVALIDARG, list->Insert(1, text)},
      {"Swap(0, 1)", E_INVALIDARG, list->Swap(0, 1)},
      {"Swap(1, Count+1)", E_INVALIDARG, list->Swap(1, 3)},
      {"Add(number)", E_INVALIDARG, list->Add(number)},
      {"Add(text)", E_INVALIDARG, list->Add(text)},
      {"Add(empty)", E_INVALIDARG, list->Add(empty)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{2, 6}));

  // An absent item is no error; the list has no ratios.
  LONG index = 0;
  EXPECT_EQ(list->IndexOfItem(object, &index), S_OK);
  EXPECT_EQ(index, -1);
  LONG ratio = 7;
  EXPECT_EQ(list->get_Ratio(1, &ratio), S_FALSE);
  EXPECT_EQ(ratio, 0);
  EXPECT_EQ(list->get_Ratio(0, &ratio), E_INVALIDARG);
  VariantClear(&text);
}

TEST_F(FactoryListAtTheGateway, ItemsAreMadeWhenReadAndHeldByTheirId) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Open"));
  ASSERT_TRUE(list);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{1, 3, 5}));
  // The items read what the list brought: one request for all of it.
  EXPECT_EQ(Read(Item(list.get(), 2).get(), u"BG_SUMMARY"), u"Defect 3");
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);

  // Another object of an item in the list is the same item.
  CComPtr<IBaseField> five = FactoryItem(5);
  VARIANT fiveItem = Object(five.get());
  LONG index = 0;
  EXPECT_EQ(list->IndexOfItem(fiveItem, &index), S_OK);
  EXPECT_EQ(index, 3);

  CComPtr<IBaseField> two = FactoryItem(2);
  ASSERT_EQ(list->Insert(1, Object(two.get())), S_OK);
  ASSERT_EQ(list->Add(fiveItem), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{2, 1, 3, 5, 5}));
  // The first of two equal items.
  EXPECT_EQ(list->IndexOfItem(fiveItem, &index), S_OK);
  EXPECT_EQ(index, 4);
  ASSERT_EQ(list->Swap(1, 4), S_OK);
  ASSERT_EQ(list->Remove(5), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{5, 1, 3, 2}));
  EXPECT_EQ(list->Swap(2, 2), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{5, 1, 3, 2}));

  // The enumerator walks the items' objects.
  CComPtr<IUnknown> walker;
  ASSERT_EQ(list->get__NewEnum(&walker), S_OK);
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(walker->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  VARIANT first[4];
  for (VARIANT& v : first) VariantInit(&v);
  ULONG fetched = 0;
  ASSERT_EQ(items->Next(4, first, &fetched), S_OK);
  ASSERT_EQ(fetched, 4u);
  EXPECT_EQ(first[0].vt, VT_DISPATCH);
  for (VARIANT& v : first) VariantClear(&v);

  // The ids of the list: its keys, and the server's total, which counted
  // every match.
  VARIANT_BOOL supported = VARIANT_FALSE;
  CComPtr<_IListEx> ex;
  ASSERT_EQ(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
  EXPECT_EQ(ex->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  CComPtr<IList> ids;
  ASSERT_EQ(ex->GetIdList(&ids), S_OK);
  std::vector<LONG> numbers;
  for (LONG i = 1; i <= Count(ids.get()); ++i) {
    VARIANT id;
    VariantInit(&id);
    ids->get_Item(i, &id);
    numbers.push_back(id.lVal);
  }
  EXPECT_EQ(numbers, (std::vector<LONG>{5, 1, 3, 2}));

  // Scripts reach the list's members by name.
  CComPtr<IDispatch> late;
  ASSERT_EQ(list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  for (const char16_t* name : {u"Count", u"Item", u"Add", u"Fields", u"Refresh", u"Post", u"IndexOfItem"}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(late->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << qv::text::Utf16ToUtf8(name);
  }
  LPOLESTR count[] = {const_cast<LPOLESTR>(u"Count")};
  DISPID countId = 0;
  ASSERT_EQ(late->GetIDsOfNames(IID_NULL, count, 1, 0, &countId), S_OK);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(late->Invoke(countId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(CBstr::FromVariant(result), u"4");
  VariantClear(&result);
}

TEST_F(FactoryListAtTheGateway, CopyFromAndPutReplaceTheItems) {
  CComPtr<IFactoryList> source = NewList(FilterOf(u"BG_STATUS", u"Open"));
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Fixed"));
  ASSERT_TRUE(source && list);
  CComPtr<IList2> list2;
  ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
  const auto walker = [&source]() {
    CComPtr<IUnknown> made;
    EXPECT_EQ(source->get__NewEnum(&made), S_OK);
    CComPtr<IEnumVARIANT> items;
    if (made) made->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
    return items;
  };

  // The count bounds the copy; a source that runs dry ends it.
  ASSERT_EQ(list2->CopyFrom(walker().get(), 2), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{1, 3}));
  ASSERT_EQ(list2->CopyFrom(walker().get(), 50), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{1, 3, 5}));
  CComPtr<IBaseField> four = FactoryItem(4);
  ASSERT_EQ(list2->put_Item(2, Object(four.get())), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{1, 4, 5}));
  ASSERT_EQ(list2->CopyFrom(walker().get(), 0), S_OK);
  EXPECT_EQ(Count(list.get()), 0);

  // A source of values other than entities stops at the first of them.
  CComPtr<IList> values;
  ASSERT_EQ(CVariantList::CreateList(&values), S_OK);
  values->Add(Object(four.get()));
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 3;
  values->Add(number);
  CComPtr<IUnknown> made;
  ASSERT_EQ(values->get__NewEnum(&made), S_OK);
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(made->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  EXPECT_EQ(list2->CopyFrom(items.get(), 2), E_INVALIDARG);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{4}));
  ASSERT_EQ(list2->Clear(), S_OK);
  EXPECT_EQ(Count(list.get()), 0);
}

TEST_F(FactoryListAtTheGateway, AnItemReadFromTheListFetchesWithItsNeighbours) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Open"));
  ASSERT_TRUE(list);
  // A field the list did not bring: the first item's fetch asks for the
  // list's page, and the next item reads what came with it.
  EXPECT_EQ(Read(Item(list.get(), 1).get(), u"BG_USER_02"), u"w1");
  EXPECT_EQ(Read(Item(list.get(), 3).get(), u"BG_USER_02"), u"w5");
  const std::vector<std::u16string> sent = Sent(u"GetBugValue");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(EntryOf(sent[1], u"IDS"), u"1,3,5");
}

TEST_F(FactoryListAtTheGateway, TotalCountIsTheServersOrTheItemsHeld) {
  factory_->limit = 2;
  CComPtr<IFactoryList> limited = NewList(FilterOf(u"BG_STATUS", u"Open"));
  ASSERT_TRUE(limited);
  CComPtr<ISupportTotalCount> total;
  ASSERT_EQ(limited->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&total)), S_OK);
  LONG count = 0;
  EXPECT_EQ(total->get_TotalCount(&count), S_OK);
  EXPECT_EQ(Count(limited.get()), 2);
  EXPECT_EQ(count, 3);

  // A list the caller fills has no total of the server: its items count.
  CComPtr<IFactoryList> filled = NewList(u"[empty]");
  ASSERT_TRUE(filled);
  CComPtr<ISupportTotalCount> filledTotal;
  ASSERT_EQ(filled->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&filledTotal)), S_OK);
  EXPECT_EQ(filledTotal->get_TotalCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  CComPtr<_IListEx> ex;
  ASSERT_EQ(filled->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
  CComPtr<IList> ids;
  ASSERT_EQ(ex->GetIdList(&ids), S_OK);
  EXPECT_EQ(Count(ids.get()), 0);
  CComPtr<ISupportTotalCount> idsTotal;
  ASSERT_EQ(ids->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&idsTotal)), S_OK);
  EXPECT_EQ(idsTotal->get_TotalCount(&count), S_OK);
  EXPECT_EQ(count, 0);

  CComPtr<IBaseField> four = FactoryItem(4);
  ASSERT_EQ(filled->Add(Object(four.get())), S_OK);
  EXPECT_EQ(filledTotal->get_TotalCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(FactoryListAtTheGateway, RefreshReadsTheKeysOfItsFilterAgain) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Fixed"));
  ASSERT_TRUE(list);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{2, 6}));
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"BUG", 4, u"BG_STATUS", u"Fixed"); });
  ASSERT_EQ(list->Refresh(), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{2, 4, 6}));
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
}

TEST_F(FactoryListAtTheGateway, AListKeptAfterItsFactoryWentFailsCleanly) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Fixed"));
  ASSERT_TRUE(list);
  CComPtr<IList> fields;
  EXPECT_EQ(list->get_Fields(&fields), S_OK);
  EXPECT_TRUE(fields);
  factory_.reset();
  VARIANT item;
  VariantInit(&item);
  EXPECT_EQ(list->get_Item(1, &item), E_UNEXPECTED);
  EXPECT_EQ(Count(list.get()), 2);
  EXPECT_EQ(list->Refresh(), E_UNEXPECTED);
}

TEST_F(FactoryListAtTheGateway, NothingChangedAndNothingLockedSendsNothing) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Open"));
  ASSERT_TRUE(list);
  Read(Item(list.get(), 1).get(), u"BG_SUMMARY");
  EXPECT_EQ(list->Post(), S_FALSE);
  CComPtr<IFactoryList> empty = NewList(u"[empty]");
  EXPECT_EQ(empty->Post(), S_FALSE);
  EXPECT_TRUE(Sent(u"PostBug").empty());
  EXPECT_TRUE(Sent(u"ObjectUnlock").empty());
}

TEST_F(FactoryListAtTheGateway, AMixedListPostsInOneRequestAndUnlocksTogether) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Open"));
  ASSERT_TRUE(list);
  ASSERT_EQ(Ids(list.get()), (std::vector<LONG>{1, 3, 5}));
  // 1 changed, 3 locked and unchanged, 5 untouched, and a new item.
  CComPtr<IBaseField> one = Item(list.get(), 1);
  ASSERT_EQ(Read(one.get(), u"BG_STATUS"), u"Open");
  Change(1, u"BG_STATUS", u"Fixed");
  CComPtr<IBaseField> three = Item(list.get(), 2);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(three->LockObject(&changed), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  ASSERT_TRUE(LockedInStore(3));
  CComPtr<IBaseField> made = FactoryItem(0);
  ASSERT_TRUE(made);
  Put(made.get(), u"BG_SUMMARY", u"Made in a list");
  ASSERT_EQ(list->Add(Object(made.get())), S_OK);
  const std::size_t listRequests = Sent(u"GetBugValue").size();

  ASSERT_EQ(list->Post(), S_OK);

  // One post of two records in list order, each naming its table.
  const std::vector<std::u16string> posts = Sent(u"PostBug");
  ASSERT_EQ(posts.size(), 1u);
  CFrec sent{CBstr(posts[0])};
  ASSERT_EQ(sent.ReadRecord(), 1);
  EXPECT_EQ(sent.Get(u"TYPE").Str(), u"BUG");
  EXPECT_EQ(sent.Get(u"METHOD").Str(), u"POST");
  EXPECT_EQ(sent.Get(u"ID").Str(), u"1");
  EXPECT_EQ(EntryOf(sent.Get(u"NEW_VALUES").Str(), u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(EntryOf(sent.Get(u"OLD_VALUES").Str(), u"BG_STATUS"), u"Open");
  ASSERT_EQ(sent.ReadRecord(), 1);
  EXPECT_EQ(sent.Get(u"TYPE").Str(), u"BUG");
  EXPECT_EQ(sent.Get(u"METHOD").Str(), u"CREATE");
  EXPECT_EQ(EntryOf(sent.Get(u"NEW_VALUES").Str(), u"BG_SUMMARY"), u"Made in a list");
  // A new entity's record holds neither its key column nor virtual fields.
  EXPECT_EQ(EntryOf(sent.Get(u"NEW_VALUES").Str(), u"BG_BUG_ID"), u"(none)");
  EXPECT_EQ(EntryOf(sent.Get(u"NEW_VALUES").Str(), u"BG_LINKED"), u"(none)");
  EXPECT_EQ(sent.ReadRecord(), 0);

  // The locked item was released in its own request, before the post.
  const std::vector<std::u16string> unlocks = Sent(u"ObjectUnlock");
  ASSERT_EQ(unlocks.size(), 1u);
  EXPECT_EQ(EntryOf(unlocks[0], u"KEY"), u"3");
  EXPECT_FALSE(LockedInStore(3));
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(three->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);

  // The server has both; the new item has its id, also in the list.
  EXPECT_EQ(Stored(1, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(Stored(7, u"BG_SUMMARY"), u"Made in a list");
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  EXPECT_EQ(made->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(one->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  EXPECT_EQ(Ids(list.get()), (std::vector<LONG>{1, 3, 5, 7}));
  CComPtr<_IListEx> ex;
  ASSERT_EQ(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
  CComPtr<IList> ids;
  ASSERT_EQ(ex->GetIdList(&ids), S_OK);
  VARIANT last;
  VariantInit(&last);
  ASSERT_EQ(ids->get_Item(4, &last), S_OK);
  EXPECT_EQ(CBstr::FromVariant(last), u"7");

  // The factory's cached lists went with the post.
  NewList(FilterOf(u"BG_STATUS", u"Open"));
  EXPECT_EQ(Sent(u"GetBugValue").size(), listRequests + 1);
}

TEST_F(FactoryListAtTheGateway, ARefusedPostChangesNothing) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Fixed"));
  ASSERT_TRUE(list);
  CComPtr<IBaseField> two = Item(list.get(), 1);
  CComPtr<IBaseField> six = Item(list.get(), 2);
  Change(2, u"BG_SUMMARY", u"Changed two");
  Change(6, u"BG_SUMMARY", u"Changed six");
  // Another session holds the second row.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Lock(u"BUG", 6, gateway::RowLock{u"bob", u"bob-pc"}, std::nullopt, {});
  });

  EXPECT_TRUE(FAILED(list->Post()));
  EXPECT_EQ(Sent(u"PostBug").size(), 1u);
  EXPECT_EQ(Stored(2, u"BG_SUMMARY"), u"Defect 2");
  EXPECT_EQ(Stored(6, u"BG_SUMMARY"), u"Defect 6");
  // The changes stay for another try.
  VARIANT_BOOL modified = VARIANT_FALSE;
  EXPECT_EQ(two->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
}

// A list's post is sent by its first item, but every item it posted lets
// go of the record a later list left waiting for it: the server's row is
// newer, and each item reads what it posted.
TEST_F(FactoryListAtTheGateway, EveryPostedItemDropsTheRecordWaitingForIt) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Fixed"));
  ASSERT_TRUE(list);
  CComPtr<IBaseField> two = Item(list.get(), 1);
  CComPtr<IBaseField> six = Item(list.get(), 2);
  Change(2, u"BG_SUMMARY", u"Changed two");
  Change(6, u"BG_SUMMARY", u"Changed six");
  FetchListParams again(u"", factory_->GetDefaultFieldsText());
  ASSERT_EQ(List(FilterOf(u"BG_STATUS", u"Fixed"), again), S_OK);

  ASSERT_EQ(list->Post(), S_OK);
  EXPECT_EQ(Sent(u"PostBug").size(), 1u);
  EXPECT_EQ(Stored(6, u"BG_SUMMARY"), u"Changed six");
  EXPECT_EQ(Read(two.get(), u"BG_SUMMARY"), u"Changed two");
  EXPECT_EQ(Read(six.get(), u"BG_SUMMARY"), u"Changed six");
}

TEST_F(FactoryListAtTheGateway, AnItemThatCannotSayItsIdMakesThePostAFailureButTheOthersApply) {
  CComPtr<IFactoryList> list = NewList(FilterOf(u"BG_STATUS", u"Closed"));
  ASSERT_TRUE(list);
  CComPtr<IBaseField> made = FactoryItem(0);
  Put(made.get(), u"BG_SUMMARY", u"Made in a list");
  ASSERT_EQ(list->Add(Object(made.get())), S_OK);
  auto* silent = new SilentPostItem(u"{TYPE:BUG,ID:4,METHOD:POST,NEW_VALUES:\"{BG_SUMMARY:Silent}\"}");
  CComPtr<IDispatch> silentItem(static_cast<IDispatch*>(silent));
  ASSERT_EQ(list->Add(Object(silentItem.get())), S_OK);

  // The server applied both records and the answers reached both items:
  // the post is partly applied on the client, a failure, never "nothing
  // to post".
  EXPECT_EQ(list->Post(), E_NOINTERFACE);
  EXPECT_EQ(Stored(7, u"BG_SUMMARY"), u"Made in a list");
  EXPECT_EQ(Stored(4, u"BG_SUMMARY"), u"Silent");
  ASSERT_EQ(silent->answers.size(), 1u);
  EXPECT_EQ(EntryOf(silent->answers[0], u"ID"), u"4");
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  EXPECT_EQ(made->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
  CComPtr<IBaseField> second = Item(list.get(), 2);
  ASSERT_TRUE(second);
  VARIANT id;
  VariantInit(&id);
  EXPECT_EQ(second->get_ID(&id), S_OK);
  EXPECT_EQ(CBstr::FromVariant(id), u"7");
}

}  // namespace
}  // namespace qv::testing

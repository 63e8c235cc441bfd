// A factory's list filled from a record stream: a key per record (a
// defect's number, a host's id text), the ratios of the records that carry
// one, and an answer that names no item refused whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/lists/create_list.h"
#include "client/framework/lists/factory_list_core.h"
#include "client/idl/list.h"
#include "tests/client/framework/lists/list_fakes.h"
#include "platform/text/utf.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using RecordKey = CFactoryListCore::RecordKey;

// A flat list of keys whose objects the owner makes, with two items
// already in it, so that a fill is seen to replace them.
CComPtr<IList> FilledList(const char16_t* table) {
  std::vector<VARIANT> keys = {NumberArg(91), NumberArg(92)};
  CComPtr<IList> list;
  EXPECT_EQ(CreateList(FactoryListSite{{}, table}, CBstr(), FactoryListOwner{std::make_shared<RecordingItemSource>()},
                       keys, {}, false, true, &list, -1),
            S_OK);
  for (VARIANT& key : keys) VariantClear(&key);
  return list;
}

// The keys the list holds as text: numbers plain, texts quoted.
std::vector<std::u16string> Items(IList* list) {
  std::vector<std::u16string> items;
  CComPtr<_IListEx> ex;
  CComPtr<IList> ids;
  if (FAILED(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex))) || FAILED(ex->GetIdList(&ids))) {
    ADD_FAILURE() << "no id list";
    return items;
  }
  for (LONG i = 1; i <= CountOf(ids.get()); ++i) {
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(ids->get_Item(i, &item), S_OK);
    if (item.vt == VT_I4) items.push_back(qv::text::Utf8ToUtf16(std::to_string(item.lVal)));
    if (item.vt == VT_BSTR) items.push_back(u"'" + std::u16string(qv::BstrView(item.bstrVal)) + u"'");
    VariantClear(&item);
  }
  return items;
}

TEST(ListFromRecords, EachRecordGivesItsKeyAndTheRatiosComeFromTheRecordsThatHaveOne) {
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* records;
    const char16_t* keyField;
    RecordKey shape;
    std::vector<std::u16string> items;
    std::vector<LONG> ratios;
  };
  const Case cases[] = {
      {"defects, the second with a ratio", u"BUG",
       u"{BG_BUG_ID:4,BG_SUMMARY:a}{BG_BUG_ID:7,Ratio:80}{BG_BUG_ID:12}", u"BG_BUG_ID", RecordKey::kNumber,
       {u"4", u"7", u"12"}, {80}},
      {"hosts: the id as text, a missing id as an empty text", u"HOSTS", u"{ID:host-1,Ratio:5}{NAME:x}{ID:9}", u"ID",
       RecordKey::kText, {u"'host-1'", u"''", u"'9'"}, {5}},
      {"an empty stream empties the list", u"BUG", u"", u"BG_BUG_ID", RecordKey::kNumber, {}, {}},
  };
  for (const Case& c : cases) {
    CComPtr<IList> list = FilledList(c.table);
    ASSERT_TRUE(list) << c.what;
    auto* core = dynamic_cast<CFactoryListCore*>(list.get());
    ASSERT_NE(core, nullptr) << c.what;
    EXPECT_EQ(core->SetItemsFromRecords(CBstr(c.records), CBstr(c.keyField), c.shape), S_OK) << c.what;
    EXPECT_EQ(Items(list.get()), c.items) << c.what;
    EXPECT_EQ(core->Ratios(), c.ratios) << c.what;
  }
}

TEST(ListFromRecords, ARatioForEveryItemIsAnsweredByPosition) {
  CComPtr<IList> list = FilledList(u"BUG");
  auto* core = dynamic_cast<CFactoryListCore*>(list.get());
  ASSERT_EQ(core->SetItemsFromRecords(CBstr(u"{BG_BUG_ID:1,Ratio:30}{BG_BUG_ID:2,Ratio:70}"), CBstr(u"BG_BUG_ID"),
                                      RecordKey::kNumber),
            S_OK);
  CComPtr<IFactoryList> factoryList;
  ASSERT_EQ(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&factoryList)), S_OK);
  LONG ratio = 0;
  EXPECT_EQ(factoryList->get_Ratio(2, &ratio), S_OK);
  EXPECT_EQ(ratio, 70);
}

// The ratios stay with their items as a client moves, removes, adds,
// inserts or replaces items; an item a client put in has none, so while
// it is in the list the list has no ratio to answer.
TEST(ListFromRecords, RatiosFollowTheirItems) {
  CComPtr<IList> list = FilledList(u"BUG");
  auto* core = dynamic_cast<CFactoryListCore*>(list.get());
  ASSERT_EQ(core->SetItemsFromRecords(CBstr(u"{BG_BUG_ID:1,Ratio:10}{BG_BUG_ID:2,Ratio:20}{BG_BUG_ID:3,Ratio:30}"),
                                      CBstr(u"BG_BUG_ID"), RecordKey::kNumber),
            S_OK);
  CComPtr<IFactoryList> factoryList;
  ASSERT_EQ(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&factoryList)), S_OK);
  CComPtr<IList2> list2;
  ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
  CComPtr<IDispatch> added(new ListedItem());
  CComPtr<IDispatch> put(new ListedItem());
  // Each item's ratio by position; an empty row: the list answers none.
  const auto ratios = [&]() {
    std::vector<LONG> seen;
    for (LONG i = 1; i <= CountOf(list.get()); ++i) {
      LONG ratio = -1;
      const HRESULT hr = factoryList->get_Ratio(i, &ratio);
      if (hr == S_FALSE) {
        EXPECT_EQ(ratio, 0);
        return std::vector<LONG>{};
      }
      EXPECT_EQ(hr, S_OK);
      seen.push_back(ratio);
    }
    return seen;
  };
  struct Step {
    const char* what;
    std::function<HRESULT()> run;
    std::vector<LONG> answered;  // by Ratio, position by position
    std::vector<LONG> held;      // the ratios the items hold, in order
  };
  const Step steps[] = {
      {"swap the first and the last", [&] { return list->Swap(1, 3); }, {30, 20, 10}, {30, 20, 10}},
      {"remove the middle", [&] { return list->Remove(2); }, {30, 10}, {30, 10}},
      {"add an item of the client's", [&] { return list->Add(ObjectValue(added.get())); }, {}, {30, 10}},
      {"move it to the front", [&] { return list->Swap(3, 1); }, {}, {10, 30}},
      {"remove it again", [&] { return list->Remove(1); }, {10, 30}, {10, 30}},
      {"insert one before the first", [&] { return list->Insert(1, ObjectValue(added.get())); }, {}, {10, 30}},
      {"remove that one", [&] { return list->Remove(1); }, {10, 30}, {10, 30}},
      {"replace the first", [&] { return list2->put_Item(1, ObjectValue(put.get())); }, {}, {30}},
      {"a bad swap changes nothing", [&] { return SUCCEEDED(list->Swap(1, 9)) ? E_FAIL : S_OK; }, {}, {30}},
      {"clear", [&] { return list2->Clear(); }, {}, {}},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(step.run(), S_OK) << step.what;
    EXPECT_EQ(ratios(), step.answered) << step.what;
    EXPECT_EQ(core->Ratios(), step.held) << step.what;
  }
}

// A defect record without its number, or text that breaks off inside a
// record, names no item: the answer is refused and nothing of it, nor of
// what the list held, stays.
TEST(ListFromRecords, AnAnswerThatNamesNoItemIsRefusedAndLeavesTheListEmpty) {
  const char16_t* broken[] = {u"{BG_BUG_ID:4,Ratio:10}{BG_SUMMARY:no key}{BG_BUG_ID:5}", u"{BG_BUG_ID:4}{BG_BUG_ID:\"5"};
  for (const char16_t* records : broken) {
    CComPtr<IList> list = FilledList(u"BUG");
    auto* core = dynamic_cast<CFactoryListCore*>(list.get());
    const HRESULT hr = core->SetItemsFromRecords(CBstr(records), CBstr(u"BG_BUG_ID"), RecordKey::kNumber);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(ProductErrorOf(hr), (std::pair<unsigned, std::u16string>{1011, u"Invalid key value."}));
    EXPECT_EQ(CountOf(list.get()), 0);
    EXPECT_TRUE(core->Ratios().empty());
  }
}

}  // namespace
}  // namespace qv::testing

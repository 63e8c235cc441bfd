// A list that gets shorter while one of its walks is under way: another
// thread may remove an item between the walk taking the keys and reading
// the item. Here the change is made from inside the walk (by the owner
// making an object, or by an item's post step), so that it lands in that
// window every time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/framework/lists/create_list.h"
#include "tests/client/framework/lists/post_item.h"
#include "tests/client/support/variant_args.h"
#include "client/idl/entity_base.h"
#include "platform/automation/bstr.h"

namespace qv::testing {
namespace {

// An item that takes part in a list's post; it runs a hook while the list
// asks it for its record.
class HookedPostItem final : public PostItem {
 public:
  using PostItem::PostItem;

  HRESULT _DoPost_(BSTR request, BSTR* answer, LONG) override {
    sent.push_back(std::u16string(qv::BstrView(request)));
    *answer = SysAllocString(u"{ID:1}\n{ID:2}\n");
    return S_OK;
  }
  HRESULT _AfterPost_(BSTR, IDispatch*, LONG) override {
    ++applied;
    return S_OK;
  }

  std::vector<std::u16string> sent;
  int applied = 0;
};

// An owner whose making of an object runs a hook first.
class HookedSource final : public IFactoryListItemSource {
 public:
  HRESULT FetchIds(const CBstr&, VARIANT* ids) override {
    VariantInit(ids);
    return S_OK;
  }
  HRESULT FetchItem(const VARIANT&, IDispatch** item) override {
    if (beforeFetch) std::exchange(beforeFetch, nullptr)();
    auto* made = new HookedPostItem(u"");
    made->AddRef();
    *item = made;
    return S_OK;
  }
  void PlaceItem(IDispatch*, IListKeys&, std::size_t) override {}
  HRESULT Post(const CBstr&) override { return S_OK; }
  HRESULT GetFields(IList**) override { return E_NOTIMPL; }

  std::function<void()> beforeFetch;
};

TEST(FactoryListShrinking, AWalkOverTheItemsEndsWhereTheListNowEnds) {
  auto source = std::make_shared<HookedSource>();
  const std::vector<VARIANT> keys = {NumberArg(1), NumberArg(2), NumberArg(3)};
  CComPtr<IList> list;
  ASSERT_EQ(CreateList(FactoryListSite{{}, u"BUG"}, CBstr(), FactoryListOwner{source, nullptr}, keys, {}, false, true,
                       &list, -1),
            S_OK);
  // Made as the first item is read: the walk has taken three keys by then.
  source->beforeFetch = [&] { EXPECT_EQ(list->Remove(3), S_OK); };

  CComPtr<IUnknown> walker;
  ASSERT_EQ(list->get__NewEnum(&walker), S_OK);
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(walker->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  VARIANT got[3];
  for (VARIANT& v : got) VariantInit(&v);
  ULONG fetched = 0;
  items->Next(3, got, &fetched);
  EXPECT_EQ(fetched, 2u);
  for (VARIANT& v : got) VariantClear(&v);
}

TEST(FactoryListShrinking, APostSendsTheItemsLeft) {
  CComPtr<IList> list;
  ASSERT_EQ(CreateList(FactoryListSite{{}, u"BUG"}, CBstr(), FactoryListOwner{}, {}, {}, false, false, &list, -1),
            S_OK);
  std::vector<CComPtr<HookedPostItem>> held;
  for (const char16_t* record : {u"{ID:1}", u"{ID:2}", u"{ID:3}"}) {
    held.emplace_back(new HookedPostItem(record));
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = held.back().get();
    ASSERT_EQ(list->Add(item), S_OK);
  }
  // While the first item's record is asked for, the last one goes.
  held[0]->beforePost = [&] { EXPECT_EQ(list->Remove(3), S_OK); };

  CComPtr<IFactoryList> factoryList;
  ASSERT_EQ(list->QueryInterface(IID_IFactoryList, reinterpret_cast<void**>(&factoryList)), S_OK);
  EXPECT_EQ(factoryList->Post(), S_OK);
  ASSERT_EQ(held[0]->sent.size(), 1u);
  // Each item's record, with what its own post record adds (METHOD).
  EXPECT_EQ(held[0]->sent[0], u"{\r\nID:1,\r\nMETHOD:POST\r\n}\r\n{\r\nID:2,\r\nMETHOD:POST\r\n}\r\n");
  EXPECT_EQ(held[0]->applied, 1);
  EXPECT_EQ(held[1]->applied, 1);
  EXPECT_EQ(held[2]->applied, 0);
}

}  // namespace
}  // namespace qv::testing

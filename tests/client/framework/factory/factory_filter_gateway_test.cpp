// A factory's filter objects through the real transport: the filter's list
// is the factory's list of the filter's text, fetched past the factory's
// list cache while the filter asks for a forced refresh; the filter's
// refresh reads the items again, its fields are the table's, and a filter
// kept after its factory went fails instead of reaching it.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/idl/entity_base.h"
#include "client/idl/fields.h"
#include "client/idl/filter.h"
#include "client/framework/field_object/qv_field.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

class FilterAtTheGateway : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    FactoryAtTheGateway::SetUp();
    // The module installs the maker of the field objects at load.
    InstallFieldObjectCreator();
  }

  CComPtr<IQvFilter> NewFilter() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory_->NewFilter(&made), S_OK);
    CComPtr<IQvFilter> filter;
    if (made) made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter));
    return filter;
  }

  static HRESULT SetForceRefresh(IQvFilter* filter, bool force) {
    CComPtr<_ISupportForceRefresh> face;
    const HRESULT hr = filter->QueryInterface(_ISupportForceRefresh::kIid, reinterpret_cast<void**>(&face));
    if (FAILED(hr)) return hr;
    return face->put_ForceRefresh(force ? VARIANT_TRUE : VARIANT_FALSE);
  }

  // A field of every item of a list, in order.
  static std::vector<std::u16string> FieldOfItems(IList* list, const std::u16string& field) {
    std::vector<std::u16string> values;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<IBaseField> entity;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
      }
      VariantClear(&item);
      VARIANT value;
      VariantInit(&value);
      if (entity) entity->get_Field(CBstr(field), &value);
      values.push_back(CBstr::FromVariant(value));
      VariantClear(&value);
    }
    return values;
  }
};

TEST_F(FilterAtTheGateway, TheFiltersListIsTheFactorysListOfItsText) {
  CComPtr<IQvFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->put_Filter(CBstr(u"BG_STATUS"), CBstr(u"Fixed")), S_OK);

  // A new filter forces its first list past the factory's cache.
  CComPtr<IList> first;
  ASSERT_EQ(filter->NewList(&first), S_OK);
  EXPECT_EQ(FieldOfItems(first.get(), u"BG_SUMMARY"), (std::vector<std::u16string>{u"Defect 2", u"Defect 6"}));
  // One request, whose filter is the filter's; the items read what the
  // list brought.
  auto sent = Sent(u"GetBugValue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(EntryOf(sent[0], u"IDS").find(u"Fixed"), std::u16string::npos);

  // Without forcing, the same text is the factory's cached list: nothing
  // is sent and the very list comes back.
  ASSERT_EQ(SetForceRefresh(filter.get(), false), S_OK);
  ASSERT_EQ(filter->put_Filter(CBstr(u"BG_STATUS"), CBstr(u"Fixed")), S_OK);
  CComPtr<IList> cached;
  ASSERT_EQ(filter->NewList(&cached), S_OK);
  EXPECT_EQ(cached.get(), first.get());
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);

  // Forcing again asks the server for a new list of the same text.
  store_.Update(u"BUG", 6, u"BG_STATUS", u"Closed");
  ASSERT_EQ(SetForceRefresh(filter.get(), true), S_OK);
  ASSERT_EQ(filter->put_Filter(CBstr(u"BG_STATUS"), CBstr(u"Fixed")), S_OK);
  CComPtr<IList> forced;
  ASSERT_EQ(filter->NewList(&forced), S_OK);
  EXPECT_NE(forced.get(), first.get());
  EXPECT_EQ(FieldOfItems(forced.get(), u"BG_SUMMARY"), (std::vector<std::u16string>{u"Defect 2"}));
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
}

TEST_F(FilterAtTheGateway, AFailedListRequestIsTheFiltersFailure) {
  CComPtr<IQvFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  factory_->answers.push_back(u"{\r\nnot a list answer");
  CComPtr<IList> list;
  EXPECT_TRUE(FAILED(filter->NewList(&list)));
  EXPECT_FALSE(list);
}

TEST_F(FilterAtTheGateway, RefreshReadsTheListsItemsAgain) {
  CComPtr<IQvFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->put_Filter(CBstr(u"BG_STATUS"), CBstr(u"Fixed")), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(filter->NewList(&list), S_OK);
  ASSERT_EQ(FieldOfItems(list.get(), u"BG_SUMMARY"), (std::vector<std::u16string>{u"Defect 2", u"Defect 6"}));

  store_.Update(u"BUG", 6, u"BG_SUMMARY", u"Reworded");
  ASSERT_EQ(filter->Refresh(), S_OK);
  EXPECT_EQ(FieldOfItems(list.get(), u"BG_SUMMARY"), (std::vector<std::u16string>{u"Defect 2", u"Reworded"}));
}

TEST_F(FilterAtTheGateway, TheFiltersFieldsAreTheTablesAndItHasNoSubtypeAnswers) {
  CComPtr<IQvFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  CComPtr<IList> fields;
  ASSERT_EQ(filter->get_Fields(&fields), S_OK);
  std::vector<std::u16string> names;
  LONG count = 0;
  ASSERT_EQ(fields->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(fields->get_Item(i, &item), S_OK);
    CComPtr<IQvField> field;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IQvField::kIid, reinterpret_cast<void**>(&field));
    }
    VariantClear(&item);
    ASSERT_TRUE(field);
    BSTR name = nullptr;
    ASSERT_EQ(field->get_Name(&name), S_OK);
    names.push_back(CBstr(name).Str());
    SysFreeString(name);
  }
  for (const char16_t* expected : {u"BG_BUG_ID", u"BG_STATUS", u"BG_SUMMARY"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end());
  }

  CComPtr<ISupportEntityTypes> types;
  ASSERT_EQ(filter->QueryInterface(ISupportEntityTypes::kIid, reinterpret_cast<void**>(&types)), S_OK);
  CComPtr<IList> typed;
  EXPECT_EQ(types->GetTypedFields(CBstr(u"1"), &typed), E_NOTIMPL);
}

TEST_F(FilterAtTheGateway, AFilterKeptAfterItsFactoryWentFails) {
  CComPtr<IQvFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  factory_.reset();
  CComPtr<IList> list;
  EXPECT_EQ(filter->NewList(&list), E_UNEXPECTED);
  EXPECT_EQ(filter->get_Fields(&list), E_UNEXPECTED);
  EXPECT_TRUE(Sent(u"GetBugValue").empty());
}

TEST_F(FilterAtTheGateway, AnEmptyListIsMadeWithoutAsking) {
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CBstr(u"[empty]"), &list), S_OK);
  LONG count = -1;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Sent(u"GetBugValue").empty());
}

}  // namespace
}  // namespace qv::testing

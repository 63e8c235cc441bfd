// A multi-value field as a list of values: read into a new object, put
// back through the checked put, refused for a field that holds one value.
#include <gtest/gtest.h>

#include "client/core/helpers/multi_value.h"
#include "client/framework/entity_object/base_field_object.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/com_ptr.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

class MultiValueField : public EntityTest {
 protected:
  // BG_USER_01 holds three values joined by semicolons in the record of group 1. Its flag is a
  // lower-case "y", so the test also shows that the flag counts in that case; BG_SUMMARY is marked
  // "N" to stand for a field of one value.
  MultiValueField() {
    services.groupRecords[1] = u"{BG_USER_01:a;b;c}";
    services.properties[u"BG_USER_01"][u"SF_IS_MULTIVALUE"] = u"y";
    services.properties[u"BG_SUMMARY"][u"SF_IS_MULTIVALUE"] = u"N";
  }
  // The list counts from 1, so the loop runs up to and including the count. A value whose list
  // can't be had gives an empty result, which no expectation here matches.
  static std::vector<std::u16string> Values(IMultiValue* value) {
    std::vector<std::u16string> texts;
    CComPtr<IList> list;
    if (FAILED(value->get_List(&list))) return texts;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      texts.push_back(CBstr::FromVariant(item));
      VariantClear(&item);
    }
    return texts;
  }
};

TEST_F(MultiValueField, ReadsTheValuesAndPutsBackAList) {
  auto entity = Make();
  CComPtr<IMultiValue> value;
  ASSERT_EQ(entity->get_FieldMultiValue(u"BG_USER_01", &value), S_OK);
  EXPECT_EQ(Values(value.get()), (std::vector<std::u16string>{u"a", u"b", u"c"}));

  // A list of the first two, in an object of its own.
  CComPtr<IList> firstTwo;
  ASSERT_EQ(CVariantList::CreateList(&firstTwo), S_OK);
  for (const char16_t* text : {u"a", u"b"}) {
    VARIANT item;
    VariantInit(&item);
    CBstr(text).CopyToVariant(&item);
    firstTwo->Add(item);
    VariantClear(&item);
  }
  CComPtr<IMultiValue> put;
  // The put uses a new object instead of the one read above, so the stored text can only come from
  // the list given to it.
  ASSERT_EQ(CMultiValue::CreateInstance(nullptr, IMultiValue::kIid, reinterpret_cast<void**>(&put)), S_OK);
  ASSERT_EQ(put->put_List(firstTwo.get()), S_OK);
  // The count is taken right before the put, so checks made earlier don't enter into the
  // difference of one.
  const size_t checksBefore = services.prepared.size();
  ASSERT_EQ(entity->put_FieldMultiValue(u"BG_USER_01", put.get()), S_OK);
  // The values are joined again with the separator of the record: a and b become "a;b".
  EXPECT_EQ(Text(*entity, u"BG_USER_01"), u"a;b");
  EXPECT_TRUE(entity->IsFieldModified(u"BG_USER_01"));
  // The put went through the field's checks.
  EXPECT_EQ(services.prepared.size(), checksBefore + 1);
}

TEST_F(MultiValueField, AFieldOfOneValueIsRefused) {
  auto entity = Make();
  CComPtr<IMultiValue> value;
  EXPECT_EQ(Error(entity->get_FieldMultiValue(u"BG_SUMMARY", &value)),
            std::make_pair(5210u, std::u16string(u"Field 'BG_SUMMARY' is not of MultiValue type")));
  // A refused read leaves the caller's pointer empty.
  EXPECT_FALSE(value);
  CComPtr<IMultiValue> other;
  // This value is a good one, read from a multi-value field, so the refusal of the put below is
  // due to the field and not to the value.
  ASSERT_EQ(entity->get_FieldMultiValue(u"BG_USER_01", &other), S_OK);
  EXPECT_EQ(Error(entity->put_FieldMultiValue(u"BG_SUMMARY", other.get())),
            std::make_pair(5210u, std::u16string(u"Field 'BG_SUMMARY' is not of MultiValue type")));
  EXPECT_EQ(Text(*entity, u"BG_SUMMARY"), u"Crash");
  // The two null cases differ: a missing value to put is a bad argument, while a missing place for
  // the result is a bad pointer.
  EXPECT_EQ(entity->put_FieldMultiValue(u"BG_USER_01", nullptr), E_INVALIDARG);
  EXPECT_EQ(entity->get_FieldMultiValue(u"BG_USER_01", nullptr), E_POINTER);
}

TEST_F(MultiValueField, TheAutomationObjectAnswersByName) {
  std::shared_ptr<CQvBaseField> entity = Make();
  CComPtr<IDispatch> object;
  ASSERT_EQ(CBaseFieldObject::Create(entity, &object), S_OK);
  VARIANT name;
  VariantInit(&name);
  CBstr(u"BG_USER_01").CopyToVariant(&name);
  VARIANT result;
  VariantInit(&result);
  // The field name travels as the single argument of the property, as a script would pass it.
  ASSERT_EQ(qv::com::GetProperty(object.get(), u"FieldMultiValue", &result, {&name, 1}), S_OK);
  // The type is asserted before the pointer is used, since the next steps call through it.
  ASSERT_TRUE(result.vt == VT_DISPATCH && result.pdispVal);
  CComPtr<IMultiValue> value;
  ASSERT_EQ(result.pdispVal->QueryInterface(IMultiValue::kIid, reinterpret_cast<void**>(&value)), S_OK);
  EXPECT_EQ(Values(value.get()), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // This releases only the result's reference; the interface queried above holds its own.
  VariantClear(&result);
  VariantClear(&name);
}

// A put through the item's automation object is told to the connection's
// sinks as every put of a field is; a sink's refusal stores nothing.
TEST_F(MultiValueField, APutThroughTheItemRaisesTheItemEvents) {
  std::shared_ptr<CQvBaseField> entity = Make();
  CComPtr<IDispatch> object;
  ASSERT_EQ(CBaseFieldObject::Create(entity, &object), S_OK);
  CComPtr<IBaseField2> field;
  // The put goes through the object's own interface, with no item passed by hand, yet the events
  // below are raised.
  ASSERT_EQ(object->QueryInterface(IBaseField2::kIid, reinterpret_cast<void**>(&field)), S_OK);
  CComPtr<IList> one;
  ASSERT_EQ(CVariantList::CreateList(&one), S_OK);
  VARIANT item;
  VariantInit(&item);
  CBstr(u"b").CopyToVariant(&item);
  one->Add(item);
  VariantClear(&item);
  CComPtr<IMultiValue> value;
  ASSERT_EQ(CMultiValue::CreateInstance(nullptr, IMultiValue::kIid, reinterpret_cast<void**>(&value)), S_OK);
  ASSERT_EQ(value->put_List(one.get()), S_OK);
  // Events noted so far are dropped, so the list compared holds those of this put alone.
  services.events.clear();
  ASSERT_EQ(field->put_FieldMultiValue(CBstr(u"BG_USER_01"), value.get()), S_OK);
  EXPECT_EQ(services.events, (std::vector<std::u16string>{u"setting BG_USER_01", u"set BG_USER_01=b"}));

  services.vetoSet = true;
  services.events.clear();
  CComPtr<IMultiValue> other;
  ASSERT_EQ(CMultiValue::CreateInstance(nullptr, IMultiValue::kIid, reinterpret_cast<void**>(&other)), S_OK);
  EXPECT_TRUE(FAILED(field->put_FieldMultiValue(CBstr(u"BG_USER_01"), other.get())));
  // The refused put gets as far as the asking event, and no "set" follows.
  EXPECT_EQ(services.events, (std::vector<std::u16string>{u"setting BG_USER_01"}));
  // The "b" is still the value of the first put, so the refused one changed nothing.
  EXPECT_EQ(Text(*entity, u"BG_USER_01"), u"b");
}

}  // namespace
}  // namespace qv::testing

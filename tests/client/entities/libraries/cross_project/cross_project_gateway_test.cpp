// The connection's cross-project object: the request it sends, the named
// lists it makes of the answer, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/cross_project/cross_project_api.h"
#include "client/idl/helpers.h"
#include "client/idl/libraries.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/lib/answer.h"

namespace qv::testing {
namespace {

// An empty vector gives an empty list, not a null pointer. The tests rely on the difference: an
// empty list is sent as an empty value, while a null list is answered with E_POINTER.
CComPtr<IList> TextList(std::vector<std::u16string> texts) {
  CComPtr<IList> list;
  EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
  for (const std::u16string& text : texts) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = qv::AllocBstr(text);
    list->Add(item);
    VariantClear(&item);
  }
  return list;
}

// Each named list as its name and its values.
std::vector<std::pair<std::u16string, std::vector<std::u16string>>> Named(IList* list) {
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> named;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return named;
  // List positions run from 1 to count. An item that is no object, or lacks the named-list face,
  // is left out, so it shows up as a missing entry when the result is compared.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<INamedListValue> value;
    // QueryInterface takes a reference of its own, so value stays usable after VariantClear has
    // released the one held by the item.
    if (item.vt == VT_DISPATCH) item.pdispVal->QueryInterface(INamedListValue::kIid, reinterpret_cast<void**>(&value));
    VariantClear(&item);
    if (!value) continue;
    BSTR name = nullptr;
    value->get_Name(&name);
    CComPtr<IList> values;
    value->get_Values(&values);
    std::vector<std::u16string> texts;
    // Stays 0 when there is no value list, so such a type is reported with no fields, just like
    // one whose list is empty.
    LONG n = 0;
    if (values) values->get_Count(&n);
    for (LONG k = 1; k <= n; ++k) {
      VARIANT text;
      VariantInit(&text);
      values->get_Item(k, &text);
      texts.emplace_back(CBstr(text).View());
      VariantClear(&text);
    }
    named.emplace_back(Taken(name), texts);
  }
  return named;
}

// Serves one gateway function with whatever answer_ holds, so a test shapes the server's reply by
// assigning answer_ before it calls the API.
class CrossProject : public LibrariesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    // The handler captures the fixture and reads answer_ at each request, which lets a test
    // replace the answer after SetUp has run.
    gateway_.Handle(u"GetEntitiesFieldIntersection", [this](const gateway::GatewayRequest&) -> gateway::Reply {
      return answer_;
    });
  }
  CComPtr<ICrossProjectAPI> Api() {
    CComPtr<IDispatch> object;
    EXPECT_EQ(connection_->get_CrossProjectAPI(&object), S_OK);
    CComPtr<ICrossProjectAPI> api;
    if (object) object->QueryInterface(ICrossProjectAPI::kIid, reinterpret_cast<void**>(&api));
    return api;
  }
  // Builds a record within a record: each entity type is an entry whose value is the text of a
  // nested record, and that record's FIELDS entry holds the names joined by commas. For TEST the
  // nested FIELDS is "TS_NAME,TS_STATUS,TS_USER_01", which the client must split into three
  // values.
  static std::u16string AnswerOf(const std::vector<std::pair<std::u16string, std::u16string>>& fields) {
    CFrec answer;
    for (const auto& [type, names] : fields) {
      CFrec nested;
      nested.Add(u"FIELDS", names);
      answer.Add(type, nested.WriteText());
    }
    return answer.WriteText().Str();
  }

  // The default is an empty text, thus no record at all; the test with empty lists depends on it
  // to get S_FALSE.
  gateway::Reply answer_ = gateway::Answer().Text(u"");
};

TEST_F(CrossProject, SendsTheJoinedListsAndTheStrategyAndNamesOneListPerTypeAsked) {
  answer_ = gateway::Answer().Text(AnswerOf({{u"TEST", u"TS_NAME,TS_STATUS,TS_USER_01"}}));
  const CComPtr<ICrossProjectAPI> api = Api();
  ASSERT_TRUE(api);
  CComPtr<IList> result;
  ASSERT_EQ(api->GetEntitiesFieldIntersection(TextList({u"P1", u"P2"}).get(), TextList({u"TEST", u"BUG"}).get(), 2,
                                              &result),
            S_OK);
  EXPECT_EQ(Sent(u"GetEntitiesFieldIntersection"),
            (std::vector<Entries>{{{u"PROJECTS_UIDS", u"P1,P2"},
                                   {u"ENTITIES", u"TEST,BUG"},
                                   {u"ENTITY_FIELD_COMPARISON_STRATEGY", u"2"}}}));
  // A type the answer lacks still has its list, without fields.
  EXPECT_EQ(Named(result.get()), (std::vector<std::pair<std::u16string, std::vector<std::u16string>>>{
                                     {u"TEST", {u"TS_NAME", u"TS_STATUS", u"TS_USER_01"}}, {u"BUG", {}}}));
}

TEST_F(CrossProject, EmptyListsSendEmptyValuesAndAnAnswerWithoutARecordGivesNoList) {
  const CComPtr<ICrossProjectAPI> api = Api();
  ASSERT_TRUE(api);
  // A raw pointer that is not null and owns no reference. It is never dereferenced; it shows that
  // the call overwrites the slot with null.
  IList* result = reinterpret_cast<IList*>(api.get());  // what the slot held before
  // S_FALSE counts as success for SUCCEEDED(), so a caller has to look at the pointer as well
  // before using the list.
  EXPECT_EQ(api->GetEntitiesFieldIntersection(TextList({}).get(), TextList({}).get(), 0, &result), S_FALSE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(Sent(u"GetEntitiesFieldIntersection"),
            (std::vector<Entries>{
                {{u"PROJECTS_UIDS", u""}, {u"ENTITIES", u""}, {u"ENTITY_FIELD_COMPARISON_STRATEGY", u"0"}}}));
}

TEST_F(CrossProject, FailuresKeepTheServersErrorAndNothingIsSentForBadArguments) {
  const CComPtr<ICrossProjectAPI> api = Api();
  ASSERT_TRUE(api);
  // The inner cast makes the code a negative HRESULT, and widening keeps the sign: 0x80040000 +
  // 24002 is 0x80045DC2, passed on as -2147197502 and not as a large positive number.
  answer_ = gateway::Answer::Error(static_cast<long long>(static_cast<HRESULT>(0x80040000u + 24002)),
                                   u"Some of the projects are missing.");
  IList* result = reinterpret_cast<IList*>(api.get());
  EXPECT_EQ(api->GetEntitiesFieldIntersection(TextList({u"P9"}).get(), TextList({u"BUG"}).get(), 1, &result),
            static_cast<HRESULT>(0x80040000u + 24002));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(qv::text::Utf16ToUtf8(TakeThreadErrorDescription()), "Some of the projects are missing.");
  // The failed call above did reach the gateway. Its request is dropped here so that the final
  // check covers the bad arguments alone.
  ForgetSent();

  EXPECT_EQ(api->GetEntitiesFieldIntersection(TextList({u"P1"}).get(), TextList({u"BUG"}).get(), 1, nullptr),
            E_POINTER);
  // Filled again because the call before the null-pointer check left null in it, which would hide
  // a method that returns early without clearing the slot.
  result = reinterpret_cast<IList*>(api.get());
  EXPECT_EQ(api->GetEntitiesFieldIntersection(nullptr, TextList({u"BUG"}).get(), 1, &result), E_POINTER);
  EXPECT_EQ(result, nullptr);
  // An item that is no text cannot be read as one.
  CComPtr<IList> odd;
  ASSERT_EQ(CVariantList::CreateList(&odd), S_OK);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  // The variant borrows the pointer without adding a reference. It must therefore not be passed to
  // VariantClear, which would release one that api still counts on.
  object.pdispVal = api.get();
  ASSERT_EQ(odd->Add(object), S_OK);
  EXPECT_TRUE(FAILED(api->GetEntitiesFieldIntersection(TextList({u"P1"}).get(), odd.get(), 1, &result)));
  EXPECT_EQ(result, nullptr);
  EXPECT_TRUE(Sent(u"GetEntitiesFieldIntersection").empty());
}

// The connection hands out a new object each time, and none while the
// class is not installed.
TEST_F(CrossProject, TheConnectionMakesANewObjectEachTimeOnceInstalled) {
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(connection_->get_CrossProjectAPI(&first), S_OK);
  ASSERT_EQ(connection_->get_CrossProjectAPI(&second), S_OK);
  EXPECT_NE(first.get(), second.get());
  RemoveCrossProjectAPI();
  CComPtr<IDispatch> none;
  // EXPECT and not ASSERT from here on: a fatal failure would leave the test before the class is
  // installed again, and later tests would not find it.
  EXPECT_EQ(connection_->get_CrossProjectAPI(&none), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(none);
  InstallCrossProjectAPI();
}

}  // namespace
}  // namespace qv::testing

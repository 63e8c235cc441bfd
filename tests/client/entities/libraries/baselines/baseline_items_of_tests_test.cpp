// The baselines that hold a test, asked by the baseline factory: a test
// shown at an older version (view-only) is asked for at that version, a
// test as it is now by its table and id alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/object_type_table.h"
#include "client/entities/libraries/baselines/baseline_factory.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/libraries.h"
#include "client/idl/entity_shared_faces.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "platform/text/utf.h"

namespace qv::testing {
namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Keeps two baselines in the store that hold nothing at first; each test states their content
// itself. The fixture also swaps the process's object type table for the real type manager while a
// test runs.
class BaselineItemsOfTests : public TestsAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    // The earlier table is remembered so that TearDown can put it back for the tests that follow.
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable({u"BASELINES",
                      u"BL_ID",
                      {{u"BL_NAME", gateway::ColumnType::kText},
                       {u"BL_CAPTURE_STATE", gateway::ColumnType::kNumber},
                       {u"BL_LIB_ID", gateway::ColumnType::kNumber}},
                      u"BL_LIB_ID",
                      u""});
      // The two baselines share library and capture state, so what tells them apart in an answer
      // is the content a test gives them.
      store.Insert(u"BASELINES", 7, {{u"BL_NAME", u"Sprint"}, {u"BL_CAPTURE_STATE", u"3"}, {u"BL_LIB_ID", u"4"}});
      store.Insert(u"BASELINES", 8, {{u"BL_NAME", u"Release"}, {u"BL_CAPTURE_STATE", u"3"}, {u"BL_LIB_ID", u"4"}});
    });
    requests_->ServeBaselines(gateway_);
    RegisterBaselineFactory();
  }
  // Undoes SetUp in reverse order, with the base fixture last.
  void TearDown() override {
    UnregisterBaselineFactory();
    SetObjectTypeTable(previousTypes_);
    TestsAtTheGateway::TearDown();
  }

  // Goes through the connection, as a client would. A failure is recorded without ending the test,
  // and the factory is then empty, which the caller has to check.
  CComPtr<IBaselineFactory> Baselines() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(connection_->get_BaselineFactory(&made), S_OK);
    CComPtr<IBaselineFactory> factory;
    if (made) made->QueryInterface(IBaselineFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // The entries of the last "GetBaselineIds" request, in order.
  Entries LastAsked() {
    // Keeping the order sent lets a test compare the whole request, so an unexpected extra entry
    // fails the comparison.
    const CFrec asked = LastSent(u"GetBaselineIds");
    Entries entries;
    for (int i = 0; i < asked.GetCount(); ++i) entries.emplace_back(asked.GetNameAt(i).Str(), asked.GetValueAt(i).Str());
    return entries;
  }
  // Follows each item to its baseline and collects the baseline's id. Items that cannot be
  // followed are skipped, so the result can be shorter than the list, and a null list gives an
  // empty result.
  static std::vector<LONG> BaselineIds(IList* items) {
    std::vector<LONG> ids;
    LONG count = 0;
    if (!items || FAILED(items->get_Count(&count))) return ids;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT entry;
      VariantInit(&entry);
      if (FAILED(items->get_Item(i, &entry)) || entry.vt != VT_DISPATCH) continue;
      CComPtr<IBaselineItem> item;
      entry.pdispVal->QueryInterface(IBaselineItem::kIid, reinterpret_cast<void**>(&item));
      // The typed pointer holds its own reference by now, so the variant can be cleared before the
      // item is used.
      VariantClear(&entry);
      CComPtr<IBaseline> baseline;
      if (!item || FAILED(item->get_Baseline(&baseline)) || !baseline) continue;
      VARIANT id;
      VariantInit(&id);
      baseline->get_ID(&id);
      ids.push_back(id.lVal);
    }
    return ids;
  }

  IObjectTypeTable* previousTypes_ = nullptr;
};

// Asks twice about test 1, once through an object fixed at version 3 and once through the current
// one. The object passed in decides whether the request carries a version.
TEST_F(BaselineItemsOfTests, AViewOnlyTestIsAskedAtTheVersionItShows) {
  const CComPtr<IBaselineFactory> baselines = Baselines();
  ASSERT_TRUE(baselines);
  // Baseline 7 holds version 3 of test 1, baseline 8 version 5.
  requests_->AddBaselineContent(7, u"TEST", 1, 3);
  // The differing versions let the server's answer show whether the version was taken into
  // account.
  requests_->AddBaselineContent(8, u"TEST", 1, 5);

  CComPtr<ITestFactory2> tests = Tests(-1);
  ASSERT_TRUE(tests);
  // The key names domain, project, id 1, table TEST and version 3 in one text, and looking the
  // item up by it yields the test at that version.
  VARIANT key = TextValue(CVersionedID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject),
                                       1, CBstr(u"TEST"), 3)
                              .ToString()
                              .View());
  CComPtr<IDispatch> item;
  ASSERT_EQ(tests->get_Item(key, &item), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  VariantClear(&key);
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(item->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
  VARIANT_BOOL viewOnly = VARIANT_FALSE;
  ASSERT_EQ(versioned->get_IsViewOnly(&viewOnly), S_OK);
  // This is the condition the rest depends on: if the object were not view-only, the request below
  // would not be the case under test.
  ASSERT_EQ(viewOnly, VARIANT_TRUE);
  CComPtr<IBaseField> atVersion;
  ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&atVersion)), S_OK);

  CComPtr<IList> items;
  ASSERT_EQ(baselines->BaselineItems(atVersion.get(), &items), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(LastAsked(), (Entries{{u"TABLE_NAME", u"TEST"}, {u"ID", u"1"}, {u"VERSION_NUMBER", u"3"}}));
  // Baseline 8 holds version 5 and drops out, which leaves 7.
  EXPECT_EQ(BaselineIds(items.get()), std::vector<LONG>{7});

  // The test as it is now: its table and id only, every baseline holding it.
  CComPtr<ITest3> now = TestOf(tests.get(), 1);
  ASSERT_TRUE(now);
  CComPtr<IList> all;
  ASSERT_EQ(baselines->BaselineItems(now.get(), &all), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  // There is no VERSION_NUMBER entry this time, so versions 3 and 5 both match and both baselines
  // come back.
  EXPECT_EQ(LastAsked(), (Entries{{u"TABLE_NAME", u"TEST"}, {u"ID", u"1"}}));
  EXPECT_EQ(BaselineIds(all.get()), (std::vector<LONG>{7, 8}));
}

}  // namespace
}  // namespace qv::testing

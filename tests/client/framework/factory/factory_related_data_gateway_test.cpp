// The related data the server sends with an entity's records: a defect
// fetched from the gateway answers what its answer carried, by code, index
// or all indexes, and a name that is no field from it; a defect sent with
// none has none.
#include <gtest/gtest.h>

#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

// Adds a table of related data to the store before each test: defect 2 has rows of two codes,
// defect 4 has one row, and defect 3 has none. The tests tell these cases apart by the result
// code.
class RelatedDataAtTheGateway : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::RelatedDataSchema(u"BUG_RELATED"));
      store.Insert(u"BUG_RELATED", 1, {{u"RD_ENTITY_ID", u"2"}, {u"RD_CODE", u"17"}, {u"RD_DATA", u"{BG_NOPE:4}"}});
      // Code 9 has two rows, stored with index 1 before index 0. Reading by index, or all at once,
      // must therefore follow RD_INDEX and not the order of insertion.
      store.Insert(u"BUG_RELATED", 2,
                   {{u"RD_ENTITY_ID", u"2"}, {u"RD_CODE", u"9"}, {u"RD_INDEX", u"1"}, {u"RD_DATA", u"{LN_BUG_ID:5}"}});
      store.Insert(u"BUG_RELATED", 3,
                   {{u"RD_ENTITY_ID", u"2"}, {u"RD_CODE", u"9"}, {u"RD_INDEX", u"0"}, {u"RD_DATA", u"{LN_BUG_ID:3}"}});
      store.Insert(u"BUG_RELATED", 4, {{u"RD_ENTITY_ID", u"4"}, {u"RD_CODE", u"17"}, {u"RD_DATA", u"{BG_NOPE:9}"}});
    });
    requests_->ServeRelatedData({{u"BUG", u"BUG_RELATED"}});
  }

  // Reads the summary right after GetItem, so the record has been requested from the server before
  // a test counts requests or looks at related data. Failures here do not stop the caller, so each
  // test asserts the pointer before using it.
  CQvBaseField* Fetched(LONG id) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CQvBaseField* item = nullptr;
    EXPECT_EQ(factory_->GetItem(key, &item), S_OK);
    CBstr summary;
    if (item) {
      EXPECT_EQ(item->GetFieldString(u"BG_SUMMARY", summary), S_OK);
    }
    return item;
  }
};

TEST_F(RelatedDataAtTheGateway, AFetchedDefectAnswersTheRelatedDataItsAnswerCarried) {
  CQvBaseField* item = Fetched(2);
  ASSERT_TRUE(item);
  const auto sent = Sent(u"GetBugValue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntryOf(sent[0], u"INCLUDE_RELATED_DATA"), u"");

  // The index matters for kAt alone; the other two reads ignore that column. A code without a row
  // and an index past the last one both give S_FALSE with empty text, which is not a failure.
  enum Read { kByCode, kAt, kAll };
  struct Case {
    Read read;
    LONG code, index;
    HRESULT result;
    const char16_t* text;
  } const cases[] = {
      {kByCode, 17, 0, S_OK, u"{BG_NOPE:4}"},
      {kByCode, 4, 0, S_FALSE, u""},
      {kAt, 9, 0, S_OK, u"{LN_BUG_ID:3}"},
      {kAt, 9, 1, S_OK, u"{LN_BUG_ID:5}"},
      {kAt, 9, 2, S_FALSE, u""},
      {kAll, 9, 0, S_OK, u"{LN_BUG_ID:3}{LN_BUG_ID:5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "read " << c.read << " code " << c.code << " index " << c.index);
    CBstr text;
    const HRESULT hr = c.read == kByCode ? item->GetRelatedData(c.code, text)
                       : c.read == kAt   ? item->GetRelatedDataAt(c.code, c.index, text)
                                         : item->GetRelatedDataAll(c.code, text);
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(text.Str(), c.text);
  }
  // A name that is no field is read from the related data of code 17.
  CBstr linked;
  // The stored text is itself a record: in {BG_NOPE:4} the name finds the entry and its value 4 is
  // the answer.
  EXPECT_EQ(item->GetFieldStringOrRelated(u"BG_NOPE", linked), S_OK);
  EXPECT_EQ(linked.Str(), u"4");
}

// E_NOTIMPL means that the defect came with no related data whatever. This differs from the
// S_FALSE that defect 2 gives for a code it lacks.
TEST_F(RelatedDataAtTheGateway, ADefectSentWithoutRelatedDataHasNone) {
  CQvBaseField* item = Fetched(3);
  ASSERT_TRUE(item);
  CBstr text;
  EXPECT_EQ(item->GetRelatedData(17, text), E_NOTIMPL);
  EXPECT_EQ(item->GetRelatedDataAll(9, text), E_NOTIMPL);
  EXPECT_EQ(item->GetFieldStringOrRelated(u"BG_NOPE", text), E_NOTIMPL);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(RelatedDataAtTheGateway, AFetchThatNoLongerCarriesItDropsWhatWasKept) {
  CQvBaseField* item = Fetched(4);
  ASSERT_TRUE(item);
  CBstr text;
  ASSERT_EQ(item->GetRelatedData(17, text), S_OK);
  // The row goes from the server while the item still holds its text, so the later E_NOTIMPL can
  // only come from the refresh replacing what was kept. The count of two requests confirms that
  // the record was really fetched again.
  requests_->Update([](gateway::ProjectStore& store) { store.Delete(u"BUG_RELATED", 4); });
  ASSERT_TRUE(SUCCEEDED(item->Refresh()));
  ASSERT_EQ(item->GetFieldString(u"BG_SUMMARY", text), S_OK);
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
  EXPECT_EQ(item->GetRelatedData(17, text), E_NOTIMPL);
}

}  // namespace
}  // namespace qv::testing

// The field history of a defect and of the defect table, read from the
// audit trail the gateway writes on every post of a change.
#include <gtest/gtest.h>

#include "client/core/module/module_settings.h"
#include "client/entities/defects/audit/history_record.h"
#include "platform/text/utf.h"
#include "tests/client/entities/defects/audit/audit_fixture.h"

namespace qv::testing {
namespace {

class HistoryAtTheGateway : public AuditAtTheGateway {};

using Entries = AuditAtTheGateway::Entries;

TEST_F(HistoryAtTheGateway, AnEntitysHistoryListsItsChangesNewestFirst) {
  CComPtr<IBug2> bug = Bug(12);
  ASSERT_TRUE(bug);
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(bug.get(), u"Fixed"));
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(bug.get(), u"Closed"));
  CComPtr<IHistory2> history = HistoryOf(As<IBaseFieldEx>(bug.get()).get());
  ASSERT_TRUE(history);
  CComPtr<IList> list;
  ASSERT_EQ(history->NewList(CBstr(u""), &list), S_OK);
  const std::vector<Entries> sent = Requests(u"GetAuditPropertyInfo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Entries{{u"ENTITY_TYPE", u"BUG"},
                              {u"ENTITY_IDS", u"12"},
                              {u"AUDIT_ORDER_FIELD", u"AU_TIME"},
                              {u"AUDIT_ORDER_DIRECTION", u"DESC"},
                              {u"FIELDS", u"*"},
                              {u"LIMIT", u"1000"},
                              {u"OFFSET", u"0"}}));
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  // Newest first: Fixed to Closed, then the fixture's Open to Fixed.
  const std::pair<const char16_t*, const char16_t*> expected[] = {{u"Fixed", u"Closed"}, {u"Open", u"Fixed"}};
  for (LONG i = 1; i <= 2; ++i) {
    CComPtr<IHistoryRecord2> record = As<IHistoryRecord2>(ItemAt(list.get(), i).get());
    ASSERT_TRUE(record);
    VARIANT oldValue;
    VARIANT newValue;
    VariantInit(&oldValue);
    VariantInit(&newValue);
    EXPECT_EQ(record->get_OldValue(&oldValue), S_OK);
    EXPECT_EQ(record->get_NewValue(&newValue), S_OK);
    EXPECT_EQ(ReadText([&](BSTR* text) { return record->get_FieldName(text); }), u"BG_STATUS");
    EXPECT_EQ(ReadText([&](BSTR* text) { return record->get_Changer(text); }), u"alice");
    EXPECT_EQ(TextOf(oldValue), expected[i - 1].first);
    EXPECT_EQ(TextOf(newValue), expected[i - 1].second);
    DATE when = 0;
    EXPECT_EQ(record->get_ChangeDate(&when), S_OK);
    EXPECT_GT(when, 46000.0);
    VARIANT key;
    VariantInit(&key);
    EXPECT_EQ(record->get_ItemKey(&key), E_NOTIMPL);
    VariantClear(&oldValue);
    VariantClear(&newValue);
  }
}

TEST_F(HistoryAtTheGateway, AVersionIsReadByItsOwnOperation) {
  CComPtr<IHistory2> history = HistoryOf(As<IBaseFieldEx>(Bug(12).get()).get());
  ASSERT_TRUE(history);
  CComPtr<IList> list;
  ASSERT_EQ(history->NewListEx(CBstr(u"[fieldname]BG_STATUS"), CBstr(u"3"), &list), S_OK);
  EXPECT_TRUE(Requests(u"GetAuditPropertyInfo").empty());
  EXPECT_EQ(Requests(u"GetHistAuditPropertyInfo"),
            (std::vector<Entries>{{{u"ENTITY_TYPE", u"BUG"},
                                   {u"ENTITY_IDS", u"12"},
                                   {u"FIELD_NAME", u"[fieldname]BG_STATUS"},
                                   {u"AUDIT_ORDER_FIELD", u"AU_TIME"},
                                   {u"AUDIT_ORDER_DIRECTION", u"DESC"},
                                   {u"FIELDS", u"*"},
                                   {u"VERSION_NUMBER", u"3"},
                                   {u"LIMIT", u"1000"},
                                   {u"OFFSET", u"0"}}}));
}

// A filter's text goes into the server's condition: what is neither a
// list of ids nor a known column is refused before anything is sent.
TEST_F(HistoryAtTheGateway, FiltersThatAreNoIdsOrKnownColumnsAreRefusedUnsent) {
  CComPtr<IHistory2> history = HistoryOf(As<IBaseFieldEx>(Bug(12).get()).get());
  ASSERT_TRUE(history);
  for (const char16_t* filter : {u"12 or 1=1", u"12;DELETE FROM BUG", u"[FieldName]BG_STATUS' OR '1'='1",
                                 u"[FieldName]NO_SUCH_COLUMN", u"12,,13", u"-1"}) {
    CComPtr<IList> list;
    EXPECT_EQ(history->NewList(CBstr(filter), &list), E_INVALIDARG) << std::string(filter, filter + 4);
    EXPECT_FALSE(list);
  }
  EXPECT_TRUE(Requests(u"GetAuditPropertyInfo").empty());
  CComPtr<IList> list;
  ASSERT_EQ(history->NewList(CBstr(u" 12,7 "), &list), S_OK);
  ASSERT_EQ(Requests(u"GetAuditPropertyInfo").size(), 1u);
  EXPECT_EQ(Requests(u"GetAuditPropertyInfo")[0][1], (std::pair<std::u16string, std::u16string>{u"ENTITY_IDS", u"12,7"}));
}

TEST_F(HistoryAtTheGateway, AFactorysHistoryCoversTheTable) {
  CComPtr<IBugFactory2> bugs = DefectFactory();
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> made;
  ASSERT_EQ(bugs->get_History(&made), S_OK);
  CComPtr<IHistory2> history = As<IHistory2>(made.get());
  ASSERT_TRUE(history);
  CComPtr<IList> list;
  ASSERT_EQ(history->NewList(CBstr(u""), &list), S_OK);
  ASSERT_EQ(Requests(u"GetAuditPropertyInfo").size(), 1u);
  EXPECT_EQ(Requests(u"GetAuditPropertyInfo")[0][1], (std::pair<std::u16string, std::u16string>{u"ENTITY_IDS", u"-1"}));
  // The factory base's own history answerer binds the same kind of object.
  CComPtr<IDispatch> fromBase;
  ASSERT_EQ(EntitySubsystems()->CreateHistory(CRemApiLinkXPtr(), CBstr(u"BUG"), CBstr(), &fromBase), S_OK);
  EXPECT_TRUE(As<IHistory2>(fromBase.get()));
}

TEST_F(HistoryAtTheGateway, ANewEntityHasNoHistory) {
  CComPtr<IBugFactory2> bugs = DefectFactory();
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> item;
  ASSERT_EQ(bugs->AddItem(Null(), &item), S_OK);
  CComPtr<IDispatch> history;
  EXPECT_EQ(As<IBaseFieldEx>(item.get())->get_History(&history), E_FAIL);
  EXPECT_FALSE(history);
}

TEST_F(HistoryAtTheGateway, ListsAreReadPageByPage) {
  const LONG kept = qv::core::Settings().fetchAllRange;
  qv::core::Settings().fetchAllRange = 2;
  CComPtr<IBug2> bug = Bug(12);
  ASSERT_TRUE(bug);
  for (const char16_t* status : {u"A", u"B", u"C", u"D", u"E"}) ASSERT_NO_FATAL_FAILURE(ChangeStatus(bug.get(), status));
  CComPtr<IList> list;
  const HRESULT hr = HistoryOf(As<IBaseFieldEx>(bug.get()).get())->NewList(CBstr(u"[FieldName]BG_STATUS"), &list);
  qv::core::Settings().fetchAllRange = kept;
  ASSERT_EQ(hr, S_OK);
  const std::vector<Entries> sent = Requests(u"GetAuditPropertyInfo");
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].back(), (std::pair<std::u16string, std::u16string>{u"OFFSET", DecimalText(static_cast<long long>(i * 2))}));
  }
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 5);
  std::u16string order;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT value;
    VariantInit(&value);
    As<IHistoryRecord2>(ItemAt(list.get(), i).get())->get_NewValue(&value);
    order += TextOf(value);
    VariantClear(&value);
  }
  EXPECT_EQ(order, u"EDCBA");
}

TEST_F(HistoryAtTheGateway, ClearingNeedsTheActionAndAKnownShape) {
  CComPtr<IHistory2> history = HistoryOf(As<IBaseFieldEx>(Bug(12).get()).get());
  ASSERT_TRUE(history);
  customization_->actions[u"ac_clear_history"].permitted = {};
  EXPECT_EQ(history->ClearHistory(CBstr(u"BG_STATUS")), static_cast<HRESULT>(0x80040000 + 1422));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  customization_->actions[u"ac_clear_history"].permitted = {kAlicesGroup};
  EXPECT_EQ(history->ClearHistory(CBstr(u"BG_STATUS")), E_NOTIMPL);
  EXPECT_TRUE(Requests(u"ClearHistory").empty());
}

TEST_F(HistoryAtTheGateway, ClearingByTimeErasesTheChangesOfThatTime) {
  CComPtr<IBug2> bug = Bug(12);
  ASSERT_TRUE(bug);
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(bug.get(), u"Fixed"));
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(bug.get(), u"Closed"));
  customization_->actions[u"ac_clear_history"].permitted = {kAlicesGroup};
  CComPtr<IHistory2> history = HistoryOf(As<IBaseFieldEx>(bug.get()).get());
  // The first action was written at 00:00:01, the second at 00:00:02.
  const CBstr filter(u"[Filter]{TableName:AUDIT_LOG,ColumnName:au_time,LogicalFilter:\"<= 2026-01-01 00:00:01\"}");
  ASSERT_EQ(history->ClearHistory(filter), S_OK);
  const std::vector<Entries> sent = Requests(u"ClearHistory");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 3u);
  EXPECT_EQ(sent[0][0], (std::pair<std::u16string, std::u16string>{u"ENTITY_TYPE", u"BUG"}));
  EXPECT_EQ(sent[0][2], (std::pair<std::u16string, std::u16string>{u"AUDIT_PROPERTIES", u"[Filter]"}));
  CFrec log{CBstr(sent[0][1].second.substr(8))};
  ASSERT_EQ(log.ReadRecord(), 1);
  EXPECT_EQ(log.Get(u"ColumnName").Str(), u"AU_TIME");
  EXPECT_EQ(log.Get(u"LogicalFilter").Str(), u"<= 2026-01-01 00:00:01");
  CComPtr<IList> list;
  ASSERT_EQ(history->NewList(CBstr(u""), &list), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
}

// Through one defect's history a clear by time is that defect's: another
// defect's changes of the same time stay.
TEST_F(HistoryAtTheGateway, ClearingByTimeThroughOneDefectLeavesTheOthersHistory) {
  CComPtr<IBug2> twelve = Bug(12);
  CComPtr<IBug2> seven = Bug(7);
  ASSERT_TRUE(twelve && seven);
  // Written at 00:00:01, 00:00:02 and 00:00:03.
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(twelve.get(), u"Fixed"));
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(seven.get(), u"Fixed"));
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(twelve.get(), u"Closed"));
  customization_->actions[u"ac_clear_history"].permitted = {kAlicesGroup};
  const CBstr filter(u"[Filter]{TableName:AUDIT_LOG,ColumnName:AU_TIME,LogicalFilter:\"<= 2026-01-01 00:00:02\"}");
  ASSERT_EQ(HistoryOf(As<IBaseFieldEx>(twelve.get()).get())->ClearHistory(filter), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const auto changes = [&](IBug2* bug) {
    CComPtr<IList> list;
    LONG count = -1;
    if (SUCCEEDED(HistoryOf(As<IBaseFieldEx>(bug).get())->NewList(CBstr(u""), &list)) && list) list->get_Count(&count);
    return count;
  };
  EXPECT_EQ(changes(twelve.get()), 1);
  EXPECT_EQ(changes(seven.get()), 1);
}

TEST(HistoryValues, AChangeValueIsTakenFromTheFirstColumnThatHoldsOne) {
  struct Case {
    const char16_t* text;
    const char16_t* number;
    const char16_t* date;
    VARTYPE type;
    const char16_t* shown;
  };
  const Case cases[] = {
      {u" Open ", u"3", u"", VT_BSTR, u"Open"},
      {u"", u"17", u"2026-01-02 03:04:05", VT_BSTR, u"17"},
      {u"  ", u"", u"2026-01-02 03:04:05", VT_DATE, nullptr},
      {u"", u"", u"", VT_BSTR, u""},
  };
  for (const Case& c : cases) {
    VARIANT value;
    audit::PickChangeValue(CBstr(c.text), CBstr(c.number), CBstr(c.date), &value);
    EXPECT_EQ(value.vt, c.type);
    if (c.shown) {
      EXPECT_EQ(std::u16string(value.bstrVal ? value.bstrVal : u""), c.shown);
    }
    if (c.type == VT_DATE) {
      EXPECT_NEAR(value.date, 46024.128, 0.001);
    }
    VariantClear(&value);
  }
  DATE date = 1;
  EXPECT_FALSE(audit::ChangeTimeToDate(CBstr(u"not a time"), &date));
  EXPECT_EQ(date, 0);
  EXPECT_TRUE(audit::ChangeTimeToDate(CBstr(u"2026-01-02 03:04:05"), &date));
  EXPECT_NEAR(date, 46024.128, 0.001);
}

}  // namespace
}  // namespace qv::testing

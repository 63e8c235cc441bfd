// The connection's alert manager against the gateway: the user's alerts,
// the read flag, deletions in manager mode and deletion by filter, and
// the project keeping one manager until a change drops it.
#include <gtest/gtest.h>

#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/defects/alerts/alerts_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

class AlertManager : public AlertsAtTheGateway {
 protected:
  void SetUp() override {
    AlertsAtTheGateway::SetUp();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  CComPtr<IAlertManager2> Manager() {
    return Object<IAlertManager2>(&IQvConnection13::get_AlertManager, IID_IAlertManager2);
  }
  std::vector<long> Listed(IAlertManager2* manager, std::u16string_view type = u"", VARIANT_BOOL refresh = 0) {
    CComPtr<IList> list;
    BSTR asked = qv::AllocBstr(type);
    EXPECT_EQ(manager->get_AlertList(asked, refresh, &list), S_OK);
    SysFreeString(asked);
    return AlertIds(list.get());
  }
  CComPtr<IAlert> AlertOf(IAlertManager2* manager, long id) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(manager->get_Alert(id, &found), S_OK);
    CComPtr<IAlert> alert;
    if (found) found->QueryInterface(IID_IAlert, reinterpret_cast<void**>(&alert));
    return alert;
  }
};

TEST_F(AlertManager, ListsTheUsersAlertsOfEveryEntityNewestFirst) {
  auto manager = Manager();
  ASSERT_TRUE(manager);
  // Bob's alert 5 and the follow-up 2 are not listed.
  EXPECT_EQ(Listed(manager.get()), (std::vector<long>{6, 4, 3, 1}));
  EXPECT_EQ(Sent(u"GetAlertValueByUser"), (std::vector<Entries>{{{u"AT_USER", u"alice"}}}));
  // Loaded: the list stays until asked to refresh, of one type.
  EXPECT_EQ(Listed(manager.get(), u"REQ"), (std::vector<long>{6, 4, 3, 1}));
  EXPECT_EQ(Listed(manager.get(), u"REQ", VARIANT_TRUE), (std::vector<long>{4}));
  EXPECT_EQ(Sent(u"GetAlertValueByUser").back(), (Entries{{u"AT_ENTITY_TYPE", u"REQ"}, {u"AT_USER", u"alice"}}));
  // The project keeps the one manager.
  EXPECT_EQ(Manager().get(), manager.get());

  auto common = AlertOf(manager.get(), 4);
  ASSERT_TRUE(common);
  BSTR text = nullptr;
  EXPECT_EQ(common->get_Description(&text), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(text)), u"Look again");
  SysFreeString(text);
  EXPECT_EQ(common->get_Subject(&text), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(text)), u"Review");
  SysFreeString(text);
  EXPECT_EQ(common->get_ParentEntityURL(&text), E_NOTIMPL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Listed(manager.get(), u"ALL", VARIANT_TRUE), (std::vector<long>{6, 4, 3, 1}));
  auto traceability = AlertOf(manager.get(), 1);
  ASSERT_TRUE(traceability);
  EXPECT_EQ(traceability->get_Subject(&text), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(text)), u"Tracebility Alert");
  SysFreeString(text);
}

TEST_F(AlertManager, MarkingAnAlertReadPostsItsStatusAndDropsTheKeptManager) {
  auto manager = Manager();
  auto alert = AlertOf(manager.get(), 1);
  ASSERT_TRUE(alert);
  VARIANT_BOOL unread = VARIANT_FALSE;
  EXPECT_EQ(alert->get_Unread(&unread), S_OK);
  EXPECT_EQ(unread, VARIANT_TRUE);
  ForgetSent();
  // Nobody holds the defect open: S_FALSE after the post.
  EXPECT_EQ(alert->put_Unread(VARIANT_FALSE), S_FALSE);
  const auto posts = Sent(u"PostAlert");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], (Entries{{u"METHOD", u"POST"}, {u"ID", u"1"}, {u"NEW_VALUES", posts[0][2].second},
                               {u"NEW_VALUES.AT_ALERT_STATUS", u"1"}}));
  EXPECT_EQ(alerts_->Stored(u"ALERT", 1, u"AT_ALERT_STATUS"), u"1");
  EXPECT_EQ(alert->get_Unread(&unread), S_OK);
  EXPECT_EQ(unread, VARIANT_FALSE);
  // Any true a caller passes marks it unread again, not only VARIANT_TRUE.
  EXPECT_EQ(alert->put_Unread(static_cast<VARIANT_BOOL>(1)), S_FALSE);
  EXPECT_EQ(alerts_->Stored(u"ALERT", 1, u"AT_ALERT_STATUS"), u"0");
  // The next request makes a new manager, which loads afresh.
  auto fresh = Manager();
  EXPECT_NE(fresh.get(), manager.get());

  // The read flag of an alert whose entity cannot be told is refused
  // before anything is sent.
  auto model = AlertOf(fresh.get(), 6);
  ASSERT_TRUE(model);
  ForgetSent();
  EXPECT_EQ(model->put_Unread(VARIANT_FALSE), E_INVALIDARG);
  EXPECT_TRUE(Sent(u"PostAlert").empty());
}

TEST_F(AlertManager, DeletesTheUsersAlertsByIdTypeOrAll) {
  auto manager = Manager();
  VARIANT ids;
  VariantInit(&ids);
  ids.vt = VT_I4;
  ids.lVal = 3;
  // A first use loads the user's alerts, then 3 goes.
  EXPECT_EQ(manager->DeleteAlert(ids), S_OK);
  EXPECT_EQ(Sent(u"GetAlertValueByUser").size(), 1u);
  EXPECT_EQ(Sent(u"DeleteAlert"), (std::vector<Entries>{{{u"IDS", u"3"}}}));
  EXPECT_NE(Manager().get(), manager.get());
  // All: the traceability alerts 6 and 1 go, the common alert 4 and the
  // follow-up 2 stay.
  ForgetSent();
  EXPECT_EQ(HRESULT_CODE(manager->CleanAllAlerts()), 1691);
  EXPECT_EQ(Sent(u"DeleteAlert"), (std::vector<Entries>{{{u"IDS", u"6,1"}}}));
  EXPECT_EQ(alerts_->Ids(u"ALERT"), (std::vector<long long>{2, 4, 5}));
}

TEST_F(AlertManager, DeletesCommonAlertsByFilter) {
  auto manager = Manager();
  BSTR filter = nullptr;
  ASSERT_EQ(manager->GetFilterText(&filter), S_OK);
  const std::u16string text(qv::BstrView(filter));
  SysFreeString(filter);
  EXPECT_EQ(text, u"[Filter]{\r\nTableName:ALERT,\r\nColumnName:AT_ALERT_TYPE,\r\nLogicalFilter:2,\r\n"
                  u"VisualFilter:2,\r\nNO_CASE:\r\n}\r\n");
  BSTR type = qv::AllocBstr(u"RUN");
  BSTR sent = qv::AllocBstr(text);
  EXPECT_EQ(ProductErrorOf(manager->DeleteAlertsByFilter(type, sent)),
            (std::pair<unsigned, std::u16string>{5101, u"Invalid entity type."}));
  SysFreeString(type);
  type = qv::AllocBstr(u"REQ");
  EXPECT_EQ(manager->DeleteAlertsByFilter(type, sent), S_OK);
  EXPECT_EQ(alerts_->Ids(u"ALERT"), (std::vector<long long>{1, 2, 3, 5, 6}));
  const auto requests = Sent(u"DeleteAlertsByFilter");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (Entries{{u"IDS", text}, {u"AT_ENTITY_TYPE", u"REQ"}, {u"AT_USER", u"alice"}}));
  // Nothing left to delete.
  EXPECT_EQ(ProductErrorOf(manager->DeleteAlertsByFilter(type, sent)),
            (std::pair<unsigned, std::u16string>{1690, u"None of the Alerts could be cleared."}));
  SysFreeString(type);
  SysFreeString(sent);
}

}  // namespace
}  // namespace qv::testing

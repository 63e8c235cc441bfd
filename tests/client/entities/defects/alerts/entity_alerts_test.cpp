// The alert part of an alertable entity against the gateway: the list
// newest first and without follow-ups, deletions and their warnings, the
// follow-up's life, and common alerts.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "client/entities/defects/alerts/alert_item.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "platform/automation/oledate.h"
#include "tests/client/entities/defects/alerts/alerts_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// The part as the defect 5 carries it: its load hook reads the defect's
// alerts (here as the server lists them for the entity).
class DefectAlerts final : public alerts::CBaseAlertAndFollowUpManager {
 public:
  // Counts calls of the load hook, which tells a first load from a refresh that asks the server
  // directly.
  int loads = 0;

 protected:
  // The base class calls this on first use and again after ResetAlerts, but not for a refresh.
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override {
    ++loads;
    CFrec request;
    request.Add(u"AT_ENTITY_TYPE", u"BUG");
    request.AddLong(u"AT_KEY1", 5);
    const CBstr data = alerts::AlertCall(link, &IQvServerApi4::GetAlertValue, request.WriteText());
    // The entity and keys given here are the ones later requests carry: BUG, 5, and -1 for the two
    // keys a defect does not use.
    return LoadAlerts(CBstr(u"BUG"), 5, -1, -1, data);
  }
};

// Each test gets a new part_, with nothing loaded and loads at 0.
class EntityAlerts : public AlertsAtTheGateway {
 protected:
  void SetUp() override {
    AlertsAtTheGateway::SetUp();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  std::vector<long> Listed(bool refresh = false) {
    CComPtr<IList> list;
    // A failed call is reported but does not stop the test; the list then stays null and reads as
    // empty.
    EXPECT_EQ(part_.GetAlertList(refresh, &list, Link()), S_OK);
    return AlertIds(list.get());
  }
  // The caller owns the string inside and has to pass the result to VariantClear.
  VARIANT Ids(std::u16string_view text) {
    VARIANT ids;
    VariantInit(&ids);
    ids.vt = VT_BSTR;
    ids.bstrVal = qv::AllocBstr(text);
    return ids;
  }
  // The text may be a comma-separated list of ids or a selection in brackets, such as [bug] or
  // [ALL].
  HRESULT Delete(std::u16string_view text) {
    VARIANT ids = Ids(text);
    const HRESULT hr = part_.DeleteAlert(ids, Link(), 0);
    VariantClear(&ids);
    return hr;
  }
  DefectAlerts part_;
};

TEST_F(EntityAlerts, ListsNewestFirstWithoutFollowUpsAndFindsThemById) {
  // The server answers 1, 2, 3: listed 3, 1 (2 is the follow-up).
  EXPECT_EQ(Listed(), (std::vector<long>{3, 1}));
  // The list hides the follow-up, yet a lookup by id still finds it.
  CComPtr<IDispatch> found;
  ASSERT_EQ(part_.GetAlert(2, &found, Link()), S_OK);
  CComPtr<IAlert> followUp;
  ASSERT_EQ(found->QueryInterface(IID_IAlert, reinterpret_cast<void**>(&followUp)), S_OK);
  LONG type = -1;
  EXPECT_EQ(followUp->get_AlertType(&type), S_OK);
  EXPECT_EQ(type, 1);
  CComPtr<IDispatch> none;
  // An unknown id gives S_FALSE, which is a success code, so callers must check the pointer too.
  EXPECT_EQ(part_.GetAlert(99, &none, Link()), S_FALSE);
  EXPECT_EQ(none.get(), nullptr);
  bool has = false;
  EXPECT_EQ(part_.HasAlerts(&has, Link()), S_OK);
  EXPECT_TRUE(has);
  EXPECT_EQ(part_.HasNewAlerts(&has, Link()), S_OK);
  EXPECT_TRUE(has);  // alert 1 is unread
  EXPECT_EQ(part_.HasFollowUp(&has, Link()), S_OK);
  EXPECT_TRUE(has);
  // Loaded once; a refresh asks the server for the entity's alerts again.
  EXPECT_EQ(part_.loads, 1);
  // Drops the request the load hook sent, so the one counted below is the refresh.
  ForgetSent();
  EXPECT_EQ(Listed(true), (std::vector<long>{3, 1}));
  const auto asked = Sent(u"GetAlertValue");
  ASSERT_EQ(asked.size(), 1u);
  // The refresh is built by the base class and names all three keys, whereas the hook above sends
  // the first key alone.
  EXPECT_EQ(asked[0], (Entries{{u"AT_ENTITY_TYPE", u"BUG"}, {u"AT_KEY1", u"5"}, {u"AT_KEY2", u"-1"},
                               {u"AT_KEY3", u"-1"}}));
  EXPECT_EQ(part_.loads, 1);
}

// Three outcomes are told apart: 1691 when some alerts went and others stayed, 1692 when the
// single one selected stayed, and S_OK when the selection matched nothing.
TEST_F(EntityAlerts, DeletionsRemoveTraceabilityAlertsOnlyAndSayWhatStayed) {
  // Alert 1 and the follow-up 2: 1 goes, 2 stays, and the warning says so.
  EXPECT_EQ(ProductErrorOf(Delete(u" 1,2 ")),
            (std::pair<unsigned, std::u16string>{1691, u"Some of the Alerts could not be cleared."}));
  // The follow-up is taken out before the request is written: of 1 and 2, just 1 reaches the
  // server.
  const auto deleted = Sent(u"DeleteAlert");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0], (Entries{{u"IDS", u"1"}}));
  EXPECT_EQ(alerts_->Stored(u"ALERT", 1, u"AT_ID"), u"(no row)");
  EXPECT_EQ(Listed(), (std::vector<long>{3}));
  CComPtr<IDispatch> followUp;
  EXPECT_EQ(part_.GetAlert(2, &followUp, Link()), S_OK);

  // An id the list does not hold: nothing to do, nothing sent.
  ForgetSent();
  EXPECT_EQ(Delete(u"42"), S_OK);
  // A type in any case selects the entity's alerts: 3 goes, the
  // follow-up stays.
  EXPECT_EQ(HRESULT_CODE(Delete(u"[bug]")), 1691);
  // Nothing was forgotten since the deletion of 42, so a single request here also proves that 42
  // sent none.
  EXPECT_EQ(Sent(u"DeleteAlert"), (std::vector<Entries>{{{u"IDS", u"3"}}}));
  // Only the follow-up is left: clearing all of them leaves one.
  EXPECT_EQ(ProductErrorOf(part_.CleanAllAlerts(Link())),
            (std::pair<unsigned, std::u16string>{1692, u"The Alert could not be cleared."}));
}

TEST_F(EntityAlerts, AFailedDeletionKeepsTheAlertsItSelected) {
  // Loads the list first, so the failure below meets alerts that are already held.
  EXPECT_EQ(Listed(), (std::vector<long>{3, 1}));
  // The status is 0x800403EA: its low 16 bits are 1002, the code the test expects back. Just the
  // next DeleteAlert fails, so the later clearing goes through.
  alerts_->FailNext(u"DeleteAlert", static_cast<int>(0x80040000u + 1002), u"The alerts are busy.");
  EXPECT_EQ(ProductErrorOf(Delete(u"[ALL]")), (std::pair<unsigned, std::u16string>{1002, u"The alerts are busy."}));
  // Alerts leave the local list once the server has accepted the deletion, not before.
  EXPECT_EQ(Listed(), (std::vector<long>{3, 1}));
  // Cleared for good once the server takes it.
  EXPECT_EQ(ProductErrorOf(part_.CleanAllAlerts(Link())),
            (std::pair<unsigned, std::u16string>{1691, u"Some of the Alerts could not be cleared."}));
  EXPECT_EQ(Listed(), std::vector<long>{});
  // The list is empty though the follow-up 2 remains on the server. Alerts 4 and 6 belong to other
  // entities and 5 to another user, so clearing this defect leaves them.
  EXPECT_EQ(alerts_->Ids(u"ALERT"), (std::vector<long long>{2, 4, 5, 6}));
}

TEST_F(EntityAlerts, AFollowUpIsCreatedThenPostedThenCancelled) {
  // Nothing is loaded at this point, so CancelFollowUp has to load the alerts itself to find the
  // id 2.
  part_.ResetAlerts();
  // A defect without a follow-up: the one of the fixture is cancelled first.
  ASSERT_EQ(part_.CancelFollowUp(Link()), S_OK);
  EXPECT_EQ(Sent(u"DeleteAlert"), (std::vector<Entries>{{{u"IDS", u"2"}}}));
  bool has = true;
  EXPECT_EQ(part_.HasFollowUp(&has, Link()), S_OK);
  EXPECT_FALSE(has);

  DATE due = 0;
  SYSTEMTIME time{2026, 12, 0, 18, 14, 30, 0, 0};
  ASSERT_TRUE(SystemTimeToVariantTime(&time, &due));
  ForgetSent();
  ASSERT_EQ(part_.SetFollowUp(due, CBstr(u"Retest"), Link()), S_OK);
  // A DATE counts days, so adding 1 moves the follow-up from 18 to 19 December at the same hour.
  ASSERT_EQ(part_.SetFollowUp(due + 1, CBstr(u"Retest again"), Link()), S_OK);
  const auto posts = Sent(u"PostAlert");
  ASSERT_EQ(posts.size(), 2u);
  // With no follow-up present the first call creates one and names the entity. The second finds it
  // and posts its id with just the text and date.
  EXPECT_EQ(posts[0], (Entries{{u"METHOD", u"CREATE"}, {u"NEW_VALUES", posts[0][1].second},
                               {u"NEW_VALUES.AT_ALERT_TYPE", u"1"}, {u"NEW_VALUES.AT_ENTITY_TYPE", u"BUG"},
                               {u"NEW_VALUES.AT_KEY1", u"5"}, {u"NEW_VALUES.AT_KEY2", u"-1"},
                               {u"NEW_VALUES.AT_KEY3", u"-1"}, {u"NEW_VALUES.AT_DESCRIPTION", u"Retest"},
                               {u"NEW_VALUES.AT_DATE", u"2026-12-18 14:30:00"}}));
  // The follow-up the server made is the alert 7.
  EXPECT_EQ(posts[1], (Entries{{u"METHOD", u"POST"}, {u"ID", u"7"}, {u"NEW_VALUES", posts[1][2].second},
                               {u"NEW_VALUES.AT_DESCRIPTION", u"Retest again"},
                               {u"NEW_VALUES.AT_DATE", u"2026-12-19 14:30:00"}}));
  EXPECT_EQ(alerts_->Stored(u"ALERT", 7, u"AT_DESCRIPTION"), u"Retest again");

  DATE date = 0;
  CBstr text;
  EXPECT_EQ(part_.GetFollowUp(&date, text, Link()), S_OK);
  EXPECT_EQ(text.Str(), u"Retest again");
  // The date survives being sent as text because text keeps whole seconds and this time has none
  // left over.
  EXPECT_DOUBLE_EQ(date, due + 1);
  // A date that is no time is refused before anything is sent.
  ForgetSent();
  EXPECT_EQ(part_.SetFollowUp(kOleDateUpperLimit + 10, CBstr(u"never"), Link()), E_INVALIDARG);
  EXPECT_TRUE(Sent(u"PostAlert").empty());
}

TEST_F(EntityAlerts, AFollowUpDueAtTheServersTimeIsOverdue) {
  // Due dates are judged by the server's clock, so the test starts from that clock and not from
  // the local one.
  DATE serverNow = 0;
  ASSERT_EQ(Link().GetServerTime(&serverNow), S_OK);
  ASSERT_EQ(part_.CancelFollowUp(Link()), S_OK);
  ASSERT_EQ(part_.SetFollowUp(serverNow, CBstr(u"now"), Link()), S_OK);
  bool overdue = false;
  EXPECT_EQ(part_.IsFollowUpOverdue(&overdue, Link()), S_OK);
  EXPECT_TRUE(overdue);
  // Two days ahead leaves a wide margin, however long the test takes. It also shows that moving
  // the date clears the overdue state.
  ASSERT_EQ(part_.SetFollowUp(serverNow + 2, CBstr(u"later"), Link()), S_OK);
  EXPECT_EQ(part_.IsFollowUpOverdue(&overdue, Link()), S_OK);
  EXPECT_FALSE(overdue);
}

TEST_F(EntityAlerts, ACommonAlertNamesTheChangedEntity) {
  CComPtr<IDispatch> made;
  EXPECT_EQ(ProductErrorOf(part_.AddAlert(CBstr(u"RUN"), 4, CBstr(u"s"), CBstr(u"d"), &made, Link())),
            (std::pair<unsigned, std::u16string>{5101, u"Invalid entity type."}));
  // The client refuses the type itself, before a request is made.
  EXPECT_TRUE(Sent(u"PostAlert").empty());

  // The type is accepted in lower case and travels as typed: ALERT_CHANGED below is req, not REQ.
  ASSERT_EQ(part_.AddAlert(CBstr(u"req"), 7, CBstr(u"Review"), CBstr(u"Look at 7"), &made, Link()), S_OK);
  const auto posts = Sent(u"PostAlert");
  ASSERT_EQ(posts.size(), 1u);
  Entries nested;
  // Keeps the nested entries and leaves out the date, which the test does not fix in advance.
  for (const auto& entry : posts[0])
    if (entry.first.starts_with(u"NEW_VALUES.") && entry.first != u"NEW_VALUES.AT_DATE") nested.push_back(entry);
  // The entity fields name the defect that carries the alert, BUG 5; the ALERT_CHANGED fields name
  // the requirement it is about.
  EXPECT_EQ(nested, (Entries{{u"NEW_VALUES.AT_ALERT_TYPE", u"2"}, {u"NEW_VALUES.AT_ENTITY_TYPE", u"BUG"},
                             {u"NEW_VALUES.AT_KEY1", u"5"}, {u"NEW_VALUES.AT_KEY2", u"-1"},
                             {u"NEW_VALUES.AT_KEY3", u"-1"}, {u"NEW_VALUES.ALERT_SUBJECT", u"Review"},
                             {u"NEW_VALUES.ALERT_CHANGED", u"req"}, {u"NEW_VALUES.ALERT_CHANGED_ID", u"7"},
                             {u"NEW_VALUES.AT_DESCRIPTION", u"Look at 7"}}));
  CComPtr<IAlert> alert;
  ASSERT_EQ(made->QueryInterface(IID_IAlert, reinterpret_cast<void**>(&alert)), S_OK);
  BSTR subject = nullptr;
  BSTR description = nullptr;
  EXPECT_EQ(alert->get_Subject(&subject), S_OK);
  EXPECT_EQ(alert->get_Description(&description), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(subject)), u"Review");
  EXPECT_EQ(std::u16string(qv::BstrView(description)), u"Look at 7");
  SysFreeString(subject);
  SysFreeString(description);
  // This 7 is the id of the new alert, the next after the six seeded ones, and not the
  // requirement's number.
  EXPECT_EQ(Listed().front(), 7);
}

TEST_F(EntityAlerts, AnEntitysNotificationReplacesOneAlertAndARefreshUnloads) {
  EXPECT_EQ(Listed(), (std::vector<long>{3, 1}));
  CFrec record;
  record.AddLong(u"AT_ID", 1);
  record.AddLong(u"AT_ALERT_STATUS", 1);
  record.Add(u"AT_DESCRIPTION", u"Requirement 7 changed again");
  record.Add(u"AT_DATE", u"2026-12-14 09:00:00");
  record.AddLong(u"AT_ALERT_TYPE", 0);
  // The new date, 14 December, is later than the 11 December of alert 3, so putting alert 1 first
  // keeps the newest-first order.
  EXPECT_EQ(part_.RefreshAlert(record.WriteText(), Link()), S_OK);
  // The replaced alert comes first, read; an id the list lacks changes
  // nothing.
  EXPECT_EQ(Listed(), (std::vector<long>{1, 3}));
  bool unread = true;
  EXPECT_EQ(part_.HasNewAlerts(&unread, Link()), S_OK);
  // Alert 3 was seeded as read and alert 1 has just become read, so no unread one is left.
  EXPECT_FALSE(unread);
  record.Set(u"AT_ID", u"99");
  EXPECT_EQ(part_.RefreshAlert(record.WriteText(), Link()), S_OK);
  EXPECT_EQ(Listed(), (std::vector<long>{1, 3}));
  // A notification changes the local list alone. The server's row keeps its old date, which is why
  // the load after the reset lists 3 before 1 again.
  EXPECT_TRUE(Sent(u"PostAlert").empty());
  // After a reset the next use loads from the server again.
  part_.ResetAlerts();
  EXPECT_EQ(Listed(), (std::vector<long>{3, 1}));
  EXPECT_EQ(part_.loads, 2);
}

// These helpers work on plain values, so the test needs no gateway or connection.
TEST(AlertTexts, DatesSubjectsAndKeys) {
  SYSTEMTIME time{2026, 3, 0, 4, 5, 6, 7, 0};
  EXPECT_EQ(alerts::FormatAlertDate(time).Str(), u"2026-03-04 05:06:07");
  DATE date = 0;
  // The text has no milliseconds: the 7 set above are dropped in formatting and would spoil the
  // comparison below.
  time.wMilliseconds = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&time, &date));
  EXPECT_DOUBLE_EQ(alerts::AlertDateToDate(CBstr(u"2026-03-04 05:06:07")), date);
  // Text that is no date gives 0.0 and not an error, so a caller has to treat zero as no date.
  EXPECT_EQ(alerts::AlertDateToDate(CBstr(u"garbage")), 0.0);
  // Text that is not in the braced form has no subject of its own and gets this fixed one,
  // compared letter for letter.
  EXPECT_EQ(alerts::AlertSubjectText(CBstr(u"plain")).Str(), u"Tracebility Alert");
  // The braced form without a DESCRIPTION gives an empty text, not the raw record.
  EXPECT_EQ(alerts::AlertDescriptionText(CBstr(u"{\r\nSUBJECT:s\r\n}\r\n")).Str(), u"");
  alerts::AlertItem item;
  item.key1 = 4;
  // Keys that were not set are left out, so one, two or three keys give 4, 4~5 and 4~5~6.
  EXPECT_EQ(alerts::AlertEntityKey(item).Str(), u"4");
  item.key2 = 5;
  EXPECT_EQ(alerts::AlertEntityKey(item).Str(), u"4~5");
  item.key3 = 6;
  EXPECT_EQ(alerts::AlertEntityKey(item).Str(), u"4~5~6");
}

}  // namespace
}  // namespace qv::testing

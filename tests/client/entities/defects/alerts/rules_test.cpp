// The connection's rules against the gateway: the rules in id order, what
// a post sends, the reverse NeedRefresh, and the modify grant of RULES as
// the project's real permissions give it.
#include <gtest/gtest.h>

#include "tests/client/entities/defects/alerts/alerts_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Manager() fetches the connection's rule manager, Rule() takes one rule from it and Ids() reads a
// whole list. What was sent and stored is then checked on the gateway's side.
class Rules : public AlertsAtTheGateway {
 protected:
  CComPtr<IRuleManager> Manager() { return Object<IRuleManager>(&IQvConnection13::get_Rules, IID_IRuleManager); }
  // Expects S_OK, so it suits ids that exist; an unknown id gives S_FALSE and is tested with a
  // direct call.
  CComPtr<IRule2> Rule(IRuleManager* manager, long id) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(manager->GetRule(id, &found), S_OK);
    CComPtr<IRule2> rule;
    if (found) found->QueryInterface(IID_IRule2, reinterpret_cast<void**>(&rule));
    return rule;
  }
  // Despite the name refresh, VARIANT_TRUE keeps the rules already loaded and VARIANT_FALSE asks
  // the server again, as the requests counted in the first test show.
  std::vector<long> Ids(IRuleManager* manager, VARIANT_BOOL refresh) {
    CComPtr<IList> list;
    EXPECT_EQ(manager->get_Rules(refresh, &list), S_OK);
    std::vector<long> ids;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<IRule> rule;
      LONG id = 0;
      // An item that is no rule is recorded as id 0, so the result keeps the length of the list
      // and the comparison fails.
      if (item.vt == VT_DISPATCH && SUCCEEDED(item.pdispVal->QueryInterface(IID_IRule, reinterpret_cast<void**>(&rule))))
        rule->get_ID(&id);
      ids.push_back(id);
      VariantClear(&item);
    }
    return ids;
  }
};

TEST_F(Rules, ListsInIdOrderAndReloadsUnlessTheFlagKeepsThem) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto manager = Manager();
  ASSERT_TRUE(manager);
  // The server answers 3, 2, 1.
  EXPECT_EQ(Ids(manager.get(), VARIANT_FALSE), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(Ids(manager.get(), VARIANT_FALSE), (std::vector<long>{1, 2, 3}));
  // The parentheses choose the vector constructor that takes a count: two equal requests, one for
  // each listing, with an empty IDS.
  EXPECT_EQ(Sent(u"GetRuleValue"), (std::vector<Entries>(2, Entries{{u"IDS", u""}})));
  ForgetSent();
  EXPECT_EQ(Ids(manager.get(), VARIANT_TRUE), (std::vector<long>{1, 2, 3}));
  EXPECT_TRUE(Sent(u"GetRuleValue").empty());

  CComPtr<IDispatch> none;
  // S_FALSE passes SUCCEEDED, so a caller has to look at the pointer to learn that there is no
  // such rule.
  EXPECT_EQ(manager->GetRule(9, &none), S_FALSE);
  EXPECT_EQ(none.get(), nullptr);
  auto rule = Rule(manager.get(), 3);
  ASSERT_TRUE(rule);
  BSTR text = nullptr;
  EXPECT_EQ(rule->get_Recipient(&text), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(text)), u"alice");
  SysFreeString(text);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(rule->get_ToMail(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST_F(Rules, APostSendsTheFlagsOnlyAfterAChange) {
  ASSERT_NO_FATAL_FAILURE(Open(u"8"));
  // The manager is a temporary that is released at the end of this statement; the rule stays
  // usable without the test holding it.
  auto rule = Rule(Manager().get(), 3);
  ASSERT_TRUE(rule);
  // Posting an unchanged rule succeeds without a request.
  EXPECT_EQ(rule->Post(), S_OK);
  EXPECT_TRUE(Sent(u"PostRule").empty());
  EXPECT_EQ(rule->put_IsActive(VARIANT_FALSE), S_OK);
  EXPECT_EQ(rule->Post(), S_OK);
  // Both flags are sent although just one was changed: RL_TO_MAIL goes along with its current
  // value Y.
  EXPECT_EQ(Sent(u"PostRule"),
            (std::vector<Entries>{{{u"RL_ID", u"3"}, {u"RL_IS_ACTIVE", u"N"}, {u"RL_TO_MAIL", u"Y"}}}));
  EXPECT_EQ(alerts_->Stored(u"RULES", 3, u"RL_IS_ACTIVE"), u"N");
  // Still changed: the next post sends again.
  ForgetSent();
  // A successful post does not reset the changed state, so a second post without a new edit sends
  // the same again.
  EXPECT_EQ(rule->Post(), S_OK);
  EXPECT_EQ(Sent(u"PostRule").size(), 1u);
}

TEST_F(Rules, WithoutTheModifyGrantNothingChangesOrIsSent) {
  // Group 3 may not change rules (administrators may).
  ASSERT_NO_FATAL_FAILURE(Open(u"1"));
  auto rule = Rule(Manager().get(), 2);
  ASSERT_TRUE(rule);
  const std::pair<unsigned, std::u16string> refused{
      1300, u"You do not have the required permissions to execute this action."};
  EXPECT_EQ(ProductErrorOf(rule->put_IsActive(VARIANT_FALSE)), refused);
  EXPECT_EQ(ProductErrorOf(rule->put_ToMail(VARIANT_TRUE)), refused);
  // Post is refused as well, although nothing was changed; with the grant, an unchanged rule
  // answers S_OK.
  EXPECT_EQ(ProductErrorOf(rule->Post()), refused);
  VARIANT_BOOL flag = VARIANT_FALSE;
  // Reading needs no modify grant. The flag starts as false, so true shows that the refused
  // put_IsActive left the rule as it was.
  EXPECT_EQ(rule->get_IsActive(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_TRUE(Sent(u"PostRule").empty());
}

}  // namespace
}  // namespace qv::testing

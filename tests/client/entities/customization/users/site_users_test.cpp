// The users collection's site-wide calls: the requests they send, what
// they make of the answers and how a server failure comes back.
#include <gtest/gtest.h>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "tests/client/entities/customization/users/users_fixture.h"
#include "tests/gateway/customization/site_users.h"

namespace {

using qv::testing::Arg;
using qv::testing::ProductErrorOf;
using Record = std::vector<std::pair<std::u16string, std::u16string>>;

// Checks the site-wide calls of the users collection from both ends. In most tests Answer installs
// fakes that log each request in calls_ and reply with answer_; the test makes a call, compares
// the result, and uses TakeCall to compare the request and empty the log. The failure test
// installs fakes that return an error instead, and the last test connects the same three server
// functions to the gateway's own site users, so that requests and answers are checked against each
// other. Load has to come first, as it creates users_.
class SiteUsers : public qv::testing::UsersAndGroups {
 protected:
  // Records every call's operation and request, and answers `answer`.
  void Answer(std::u16string answer) {
    answer_ = std::move(answer);
    // Reads answer_ when the fake is called, not when it is installed, and allocates a new BSTR
    // each time for the caller to free.
    const auto reply = [this](BSTR* out) {
      *out = qv::AllocBstr(answer_);
      return S_OK;
    };
    QV_FAKE_SERVER_ON(fake_, GetDomainUsers, [this, reply](BSTR request, BSTR* out) {
      calls_.push_back({u"GetDomainUsers", std::u16string(qv::BstrView(request))});
      return reply(out);
    });
    QV_FAKE_SERVER_ON(fake_, AddSiteUser, [this, reply](BSTR request, BSTR* out) {
      calls_.push_back({u"AddSiteUser", std::u16string(qv::BstrView(request))});
      return reply(out);
    });
    // Generic calls are logged under the function name they carry, so a test sees
    // GetUsersIdsInSite rather than GenericFRecCall.
    QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [this, reply](BSTR name, BSTR request, BSTR* out) {
      calls_.push_back({std::u16string(qv::BstrView(name)), std::u16string(qv::BstrView(request))});
      return reply(out);
    });
  }
  // The one call made since the last look, as its operation and entries.
  std::pair<std::u16string, Record> TakeCall() {
    EXPECT_EQ(calls_.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty log has to be caught here before back() reads
    // from it.
    if (calls_.empty()) return {};
    auto [operation, request] = calls_.back();
    // Emptied so that the next look counts from zero; a test that makes two calls has to take the
    // first before making the second.
    calls_.clear();
    const auto records = Records(CBstr(request));
    return {operation, records.empty() ? Record{} : records.front()};
  }

  std::u16string answer_;
  std::vector<std::pair<std::u16string, std::u16string>> calls_;
};

TEST_F(SiteUsers, UserIdsInSiteAskWithTheNameFilterAndTheExclusion) {
  ASSERT_NO_FATAL_FAILURE(Load());
  Answer(u"{\r\nUSER_ID:\"1,2\"\r\n}\r\n");
  struct Case {
    const char16_t* nameLike;
    VARIANT_BOOL exclude;
    Record sent;
  };
  // An empty filter leaves NAMELIKE out altogether. The exclusion is asked for with VARIANT_TRUE,
  // which is -1: the plain 1 of the second case goes out as N.
  const Case cases[] = {
      {u"ab", VARIANT_TRUE,
       {{u"FORMAT", u"List"}, {u"FIELDS", u"USER_ID"}, {u"NAMELIKE", u"ab"},
        {u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT", u"Y"}}},
      {u"", static_cast<VARIANT_BOOL>(1),
       {{u"FORMAT", u"List"}, {u"FIELDS", u"USER_ID"}, {u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT", u"N"}}},
  };
  for (const Case& c : cases) {
    Arg response;
    ASSERT_EQ(users_->GetUsersIdsInSite(Arg(c.nameLike), c.exclude, response.Out()), S_OK);
    EXPECT_EQ(response.Str(), answer_);
    EXPECT_EQ(TakeCall(), std::make_pair(std::u16string(u"GetUsersIdsInSite"), c.sent));
  }
}

TEST_F(SiteUsers, UserPropertiesJoinTheListsAndRefuseOtherArguments) {
  ASSERT_NO_FATAL_FAILURE(Load());
  Answer(u"answer");
  const auto list = [](std::vector<VARIANT> items) {
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    for (VARIANT& item : items) {
      made->Add(item);
      VariantClear(&item);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    // Detach hands the list's reference to the VARIANT, so the VariantClear at the end of the test
    // releases the list.
    value.pdispVal = made.Detach();
    return value;
  };
  const auto text = [](const char16_t* t) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = qv::AllocBstr(t);
    return v;
  };
  VARIANT fields = list({text(u"USER_NAME"), text(u"EMAIL")});
  // IDs may be text or numbers, and both end up in one comma list: text 7 and number 8 become
  // "7,8".
  VARIANT ids = list({text(u"7"), qv::testing::LongVariant(8)});
  Arg response;
  ASSERT_EQ(users_->GetUsersPropertiesInSite(fields, ids, response.Out()), S_OK);
  EXPECT_EQ(response.Str(), u"answer");
  EXPECT_EQ(TakeCall(), std::make_pair(std::u16string(u"GetUsersPropertiesInSite"),
                                       Record{{u"FIELDS", u"USER_NAME,EMAIL"}, {u"USER_ID", u"7,8"}}));
  // Field names have to be text and the IDs have to come as a list object: a number among the
  // fields or a bare text for the IDs is refused.
  VARIANT numberFields = list({qv::testing::LongVariant(1)});
  VARIANT notAList = text(u"7");
  EXPECT_EQ(users_->GetUsersPropertiesInSite(numberFields, ids, response.Out()), E_INVALIDARG);
  EXPECT_EQ(users_->GetUsersPropertiesInSite(fields, notAList, response.Out()), E_INVALIDARG);
  // response held the first call's answer, so null shows that a refused call leaves no old result
  // behind.
  EXPECT_TRUE(response.IsNull());
  EXPECT_TRUE(calls_.empty());
  for (VARIANT* v : {&fields, &ids, &numberFields, &notAList}) VariantClear(v);
}

TEST_F(SiteUsers, DomainUsersAskForTheSessionsDomainAndProject) {
  ASSERT_NO_FATAL_FAILURE(Load());
  // Two domain users the project lacks, one it has, and one whose name
  // differs from a project user's only in case.
  Answer(u"{\r\nUSER_NAME:zed\r\n}\r\n{\r\nUSER_NAME:bob\r\n}\r\n{\r\nUSER_NAME:Alice\r\n}\r\n"
         u"{\r\nUSER_NAME:dan\r\n}\r\n");
  // Domain and project are the ones the fixture's Session puts into the user session, DEMO and
  // Sample.
  const Record sent{{u"DOMAIN_NAME", u"DEMO"}, {u"CONNECT_AS", u"2"}, {u"PROJECT_NAME", u"Sample"}, {u"SHORT", u"Y"}};
  Arg text;
  ASSERT_EQ(users_->get_DomainUsers(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), answer_);
  EXPECT_EQ(TakeCall(), std::make_pair(std::u16string(u"GetDomainUsers"), sent));
  ASSERT_EQ(users_->get_DomainUsersWithoutProjectUsers(text.Out()), S_OK);
  // bob is dropped as a project user, while Alice stays because the comparison with alice minds
  // the case. The names come back sorted, not in the answer's order, and a comma follows each one,
  // the last included.
  EXPECT_EQ(text.Str(), u"Alice,dan,zed,");
  EXPECT_EQ(TakeCall(), std::make_pair(std::u16string(u"GetDomainUsers"), sent));
  Answer(u"{\r\nUSER_NAME:bob\r\n}\r\n");
  ASSERT_EQ(users_->get_DomainUsersWithoutProjectUsers(text.Out()), S_OK);
  // With nobody left the call still succeeds and gives an empty text.
  EXPECT_EQ(text.Str(), u"");
  calls_.clear();
}

TEST_F(SiteUsers, SiteUsersAreCreatedWithEveryEntryInOrderAndLeaveTheCollectionAlone) {
  ASSERT_NO_FATAL_FAILURE(Load());
  Answer(u"");
  // The empty e-mail is sent as an empty entry, not left out, and the group number 3 goes out as
  // text.
  ASSERT_EQ(users_->AddSiteUser(Arg(u"erin"), Arg(u"Erin Eve"), Arg(u""), Arg(u"d"), Arg(u"5"),
                                qv::testing::LongVariant(3)),
            S_OK);
  EXPECT_EQ(TakeCall(), std::make_pair(std::u16string(u"AddSiteUser"),
                                       Record{{u"username", u"erin"}, {u"fullname", u"Erin Eve"}, {u"Email", u""},
                                              {u"Description", u"d"}, {u"Phone", u"5"}, {u"Group", u"3"}}));
  // The VARIANT passed for the group borrows the text of a temporary TextVariant, which lives
  // until the whole statement ends and so outlasts the call.
  ASSERT_EQ(users_->AddSiteAuthenticatedUser(Arg(u"fay"), Arg(u""), Arg(u""), Arg(u""), Arg(u""), Arg(u"CORP\\fay"),
                                             qv::testing::TextVariant(u"Viewer")),
            S_OK);
  EXPECT_EQ(TakeCall().second.back(), std::make_pair(std::u16string(u"US_DOM_AUTH"), std::u16string(u"CORP\\fay")));
  CComPtr<IDispatch> none;
  // The site call succeeded, yet the project's collection does not know erin: a site user is not
  // added to the project.
  EXPECT_EQ(users_->get_User(Arg(u"erin"), &none), qv::testing::ProductError(1320));
}

TEST_F(SiteUsers, UserExistsReadsTheAnswersFlag) {
  ASSERT_NO_FATAL_FAILURE(Load());
  struct Case {
    const char16_t* answer;
    VARIANT_BOOL exists;
  };
  // The flag is read without regard to case, as the lower-case y shows, and an answer with no
  // records means that the user does not exist.
  const Case cases[] = {{u"{\r\nASSERT_USER_EXIST:y\r\n}\r\n", VARIANT_TRUE},
                        {u"{\r\nASSERT_USER_EXIST:N\r\n}\r\n", VARIANT_FALSE},
                        {u"", VARIANT_FALSE}};
  for (const Case& c : cases) {
    Answer(c.answer);
    // Starts as true, so the two cases that expect false fail if the call writes nothing.
    VARIANT_BOOL exists = VARIANT_TRUE;
    ASSERT_EQ(users_->UserExistsInSite(Arg(u"zed"), &exists), S_OK);
    EXPECT_EQ(exists, c.exists);
    EXPECT_EQ(TakeCall(), std::make_pair(std::u16string(u"UserExistsInSite"), Record{{u"USER_NAME", u"zed"}}));
  }
}

TEST_F(SiteUsers, AServerFailureComesBackWithItsOwnCodeAndDescription) {
  ASSERT_NO_FATAL_FAILURE(Load());
  const auto failure = [] {
    // Built inside the fake at the time of the call, so each failing call below gets an error of
    // its own.
    return Global::MakeQvError(1002, u"The site is read-only.", IID_NULL, IID_NULL);
  };
  QV_FAKE_SERVER_ON(fake_, AddSiteUser, [failure](BSTR, BSTR*) { return failure(); });
  QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [failure](BSTR, BSTR, BSTR*) { return failure(); });
  QV_FAKE_SERVER_ON(fake_, GetDomainUsers, [failure](BSTR, BSTR*) { return failure(); });
  const auto expected = std::make_pair(1002u, std::u16string(u"The site is read-only."));
  EXPECT_EQ(ProductErrorOf(users_->AddSiteUser(Arg(u"x"), Arg(u""), Arg(u""), Arg(u""), Arg(u""),
                                               qv::testing::LongVariant(1))),
            expected);
  Arg text;
  // The request for the domain users fails inside this call; its error is passed on unchanged and
  // no text is handed out.
  EXPECT_EQ(ProductErrorOf(users_->get_DomainUsersWithoutProjectUsers(text.Out())), expected);
  EXPECT_TRUE(text.IsNull());
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(ProductErrorOf(users_->UserExistsInSite(Arg(u"x"), &exists)), expected);
  // Went in as true: a failed call still writes false, so a caller that ignores the result does
  // not read a stale yes.
  EXPECT_EQ(exists, VARIANT_FALSE);
}

// The collection's calls as the gateway's site users answer them.
TEST_F(SiteUsers, TheGatewaysSiteUsersAnswerTheCollectionsCalls) {
  ASSERT_NO_FATAL_FAILURE(Load());
  // alice is the one user marked true, and the exclusion below leaves her out: the filter "a" fits
  // alice and abby, and just ID 2 comes back.
  qv::gateway::SiteUsers site({{1, u"alice", u"Alice Archer", u"a@x", true},
                               {2, u"abby", u"Abby Ash", u"b@x", false},
                               {3, u"zed", u"Zed Zane", u"", false}});
  const auto answer = [&site](const char16_t* function, BSTR request, BSTR* out) {
    const qv::gateway::SiteAnswer a = site.Answer(function, std::u16string(qv::BstrView(request)));
    // An error returns before out is written, so the caller has no text to free in that case.
    if (a.error != 0) return Global::MakeQvError(static_cast<LONG>(a.error), a.text.c_str(), IID_NULL, IID_NULL);
    *out = qv::AllocBstr(a.text);
    return S_OK;
  };
  QV_FAKE_SERVER_ON(fake_, GetDomainUsers, [answer](BSTR r, BSTR* o) { return answer(u"GetDomainUsers", r, o); });
  QV_FAKE_SERVER_ON(fake_, AddSiteUser, [answer](BSTR r, BSTR* o) { return answer(u"AddSiteUser", r, o); });
  QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [answer](BSTR name, BSTR r, BSTR* o) {
    // Kept in a named string, since the pointer from c_str() must stay valid until answer returns.
    const std::u16string function(qv::BstrView(name));
    return answer(function.c_str(), r, o);
  });
  Arg text;
  ASSERT_EQ(users_->GetUsersIdsInSite(Arg(u"a"), VARIANT_TRUE, text.Out()), S_OK);
  EXPECT_EQ(Records(CBstr(text.Str())), (std::vector<Record>{{{u"USER_ID", u"2"}}}));
  ASSERT_EQ(users_->GetUsersIdsInSite(Arg(u""), VARIANT_FALSE, text.Out()), S_OK);
  EXPECT_EQ(Records(CBstr(text.Str())), (std::vector<Record>{{{u"USER_ID", u"1,2,3"}}}));
  ASSERT_EQ(users_->get_DomainUsersWithoutProjectUsers(text.Out()), S_OK);
  // Of the site's three users, alice is already in the project under the same spelling and drops
  // out.
  EXPECT_EQ(text.Str(), u"abby,zed,");
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_EQ(users_->UserExistsInSite(Arg(u"erin"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // erin becomes the fourth site user and gets ID 4, which the properties call at the end asks
  // for.
  ASSERT_EQ(users_->AddSiteUser(Arg(u"erin"), Arg(u"Erin Eve"), Arg(u"e@x"), Arg(u""), Arg(u""),
                                qv::testing::LongVariant(1)),
            S_OK);
  // The site finds erin under ERIN, whereas the comparison with project users keeps Alice and
  // alice apart.
  ASSERT_EQ(users_->UserExistsInSite(Arg(u"ERIN"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(ProductErrorOf(users_->AddSiteUser(Arg(u"erin"), Arg(u""), Arg(u""), Arg(u""), Arg(u""),
                                               qv::testing::LongVariant(1))),
            std::make_pair(1321u, std::u16string(u"User with the specified name already exists.")));
  CComPtr<IList> fields, ids;
  CVariantList::CreateList(&fields);
  CVariantList::CreateList(&ids);
  for (const char16_t* field : {u"USER_NAME", u"EMAIL"}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = qv::AllocBstr(field);
    fields->Add(v);
    VariantClear(&v);
  }
  ids->Add(qv::testing::LongVariant(4));
  VARIANT fieldsArg, idsArg;
  VariantInit(&fieldsArg);
  VariantInit(&idsArg);
  fieldsArg.vt = idsArg.vt = VT_DISPATCH;
  // Plain pointers without an added reference: fields and ids still own the lists, so these two
  // VARIANTs must not be cleared, unlike those that own their list in the properties test above.
  fieldsArg.pdispVal = fields.get();
  idsArg.pdispVal = ids.get();
  ASSERT_EQ(users_->GetUsersPropertiesInSite(fieldsArg, idsArg, text.Out()), S_OK);
  // USER_ID leads the record although the field list does not name it.
  EXPECT_EQ(Records(CBstr(text.Str())),
            (std::vector<Record>{{{u"USER_ID", u"4"}, {u"USER_NAME", u"erin"}, {u"EMAIL", u"e@x"}}}));
}

}  // namespace

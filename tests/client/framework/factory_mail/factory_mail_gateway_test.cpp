// A factory's mail and clipboard through the real transport, answered by
// the gateway: the request MailEntity receives, the clipboard text and
// what its paste sends, the rows the server copies, and the table's lists
// dropped once the server has pasted.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/core/link/user_session.h"
#include "client/framework/factory_mail/copy_paste_members.h"
#include "client/framework/factory_mail/factory_mail.h"
#include "client/idl/factory_mail.h"
#include "platform/automation/bstr.h"
#include "platform/clipboard/clipboard.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/record_entries.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Counts the entries of one name, so that a name sent twice is noticed; looking up a single value
// would not show it.
int CountOf(const Entries& entries, std::u16string_view name) {
  int count = 0;
  for (const auto& entry : entries) count += entry.first == name ? 1 : 0;
  return count;
}

class ProbedFactory : public TableFactory {
 public:
  using TableFactory::TableFactory;
  // Another thread finds the factory's lock held.
  bool LockHeldElsewhere() {
    // The attempt runs on its own thread because a re-entrant lock would let the thread that
    // already holds it enter again, and a lock left held would look free. Joining before the
    // result is read makes the shared flag safe to use.
    bool free = false;
    std::thread probe([&] {
      free = lock_.TryEnter();
      // A successful attempt is undone at once, so probing leaves the lock as it was found.
      if (free) lock_.Leave();
    });
    probe.join();
    return !free;
  }
};

// Swaps the base fixture's factory for one whose lock can be probed, bound to the same connection,
// and puts a clipboard object on top of it. Requests are then examined through Sent, which keeps
// growing during a test: later checks take the last entry or compare sizes before and after.
class MailAndClipboard : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryAtTheGateway::SetUp());
    requests_->ServePaste(gateway_);
    // The replacement must be a ProbedFactory, since Probed() casts to that type without a check.
    // The clipboard is built after it because it is given a reference to this very object.
    factory_ = std::make_unique<ProbedFactory>(2, u"BUG");
    ASSERT_EQ(factory_->InitializeFactory(2, Key(-1), false, connectionObject_->Link()), S_OK);
    clipboard_ = std::make_unique<CFactoryClipboard>(*factory_);
  }
  // The clipboard goes first, as it was made from a reference to the factory that the base fixture
  // still has to tear down.
  void TearDown() override {
    clipboard_.reset();
    FactoryAtTheGateway::TearDown();
  }

  ProbedFactory& Probed() { return static_cast<ProbedFactory&>(*factory_); }
  CQvUserSession& Session() { return *connectionObject_->Link().Context()->userSession.Get(); }

  // Gives back the record text for a comma-separated list of ids, such as 1,3. The tests paste it
  // as it is, or parse it and change entries to forge a claim.
  std::u16string Copy(const char16_t* ids) {
    Arg text;
    EXPECT_EQ(copy_paste::CopyToClipBoard(*clipboard_, Arg(ids), 0, Arg(u""), text.Out()), S_OK);
    return text.Str();
  }
  // The number of items a list of the whole table holds.
  LONG ListCount() {
    // A count of -1 means that no list came back, which cannot be mistaken for an empty table.
    // Repeated calls may be answered from the factory's cache, and several tests use this to see
    // whether a paste dropped it.
    CComPtr<IList> list;
    EXPECT_EQ(factory_->NewList(CBstr(u""), &list), S_OK);
    LONG count = -1;
    if (list) list->get_Count(&count);
    return count;
  }

  std::unique_ptr<CFactoryClipboard> clipboard_;
};

TEST_F(MailAndClipboard, MailSendsTheFactorysRequestAndMailExAddsBlindCopiesAndThePriority) {
  VARIANT filter;
  VariantInit(&filter);
  filter.vt = VT_BSTR;
  filter.bstrVal = SysAllocString(u"[Filter]{\r\nBG_STATUS:Open\r\n}");
  ASSERT_EQ(FactoryMail(*factory_, filter, Arg(u"bob"), Arg(nullptr), QvMAIL_HISTORY, Arg(u"Look"), Arg(nullptr)),
            S_OK);
  auto sent = Sent(u"MailEntity");
  ASSERT_EQ(sent.size(), 1u);
  // The whole record is compared, so the order of the entries counts as well as their values. A
  // missing copy recipient or comment is still sent, as empty text.
  EXPECT_EQ(EntriesOf(sent[0]), (Entries{{u"Type", u"BUG"},
                                         {u"SendTo", u"bob"},
                                         {u"SendCc", u""},
                                         {u"FILTER", u"[Filter]{\r\nBG_STATUS:Open\r\n}"},
                                         {u"Subject", u"Look"},
                                         {u"Comment", u""},
                                         {u"History", u"Y"},
                                         {u"SingleMail", u"Y"},
                                         {u"ASYNC_MAIL_ENABLED", u"N"}}));

  // The blind copies and the priority come last, also when left out (the
  // face's defaults: no text and the normal priority).
  ASSERT_EQ(connection_->put_AsyncMailEnabled(VARIANT_TRUE), S_OK);
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(FactoryMailEx(*factory_, none, Arg(u"bob"), Arg(u"carol"), Arg(nullptr), 0, Arg(nullptr),
                          MAIL_PRIORITY_NORMAL, Arg(nullptr)),
            S_OK);
  sent = Sent(u"MailEntity");
  ASSERT_EQ(sent.size(), 2u);
  // With an empty VARIANT for the filter and no flags, FILTER and History are absent from the
  // request altogether, unlike the subject and comment, which are sent empty. The normal priority
  // goes out as 3 and the high one, below, as 1.
  EXPECT_EQ(EntriesOf(sent[1]), (Entries{{u"Type", u"BUG"},
                                         {u"SendTo", u"bob"},
                                         {u"SendCc", u"carol"},
                                         {u"Subject", u""},
                                         {u"Comment", u""},
                                         {u"SingleMail", u"Y"},
                                         {u"ASYNC_MAIL_ENABLED", u"Y"},
                                         {u"SendBcc", u""},
                                         {u"priority", u"3"}}));
  ASSERT_EQ(FactoryMailEx(*factory_, none, Arg(u"bob"), Arg(nullptr), Arg(u"dave"), 0, Arg(nullptr),
                          MAIL_PRIORITY_HIGH, Arg(nullptr)),
            S_OK);
  const Entries last = EntriesOf(Sent(u"MailEntity").back());
  EXPECT_EQ(last[last.size() - 2], (std::pair<std::u16string, std::u16string>{u"SendBcc", u"dave"}));
  EXPECT_EQ(last.back(), (std::pair<std::u16string, std::u16string>{u"priority", u"1"}));
  VariantClear(&filter);
}

// Mail goes for a factory of any table, each with its own option words:
// no error is raised for a table other than the defects, requirements and
// tests, and none is left on the thread.
TEST_F(MailAndClipboard, EveryTableMailsItsItemsWithoutAnErrorRaised) {
  const struct {
    LONG typeCode;
    const char16_t* table;
  } cases[] = {{2, u"BUG"}, {7, u"REQ"}, {10, u"TEST"}, {11, u"CYCLE"}, {19, u"COMPONENT"}, {73, u"BPM_MODELS"}};
  VARIANT none;
  VariantInit(&none);
  for (const auto& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.table);
    ProbedFactory factory(c.typeCode, c.table);
    ASSERT_EQ(factory.InitializeFactory(c.typeCode, Key(-1), false, connectionObject_->Link()), S_OK) << what;
    // Clears what earlier calls may have left on the thread, so a description found after the mail
    // can only have been set by this round.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(FactoryMail(factory, none, Arg(u"bob"), Arg(nullptr), QvMAIL_ACTIVITIES, Arg(nullptr), Arg(nullptr)), S_OK)
        << what;
    EXPECT_EQ(TakeThreadErrorDescription(), u"") << what;
    const auto sent = Sent(u"MailEntity");
    ASSERT_FALSE(sent.empty()) << what;
    EXPECT_EQ(EntryOf(sent.back(), u"Type"), c.table) << what;
    EXPECT_EQ(EntryOf(sent.back(), u"Activities"), u"Y") << what;
  }
}

TEST_F(MailAndClipboard, AnyTrueAsyncMailChoiceIsSentAsYes) {
  // The connection keeps the choice as a caller gave it: a script's true
  // need not be VARIANT_TRUE.
  const struct {
    // The value 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE. Comparing the choice
    // with VARIANT_TRUE would send N for it.
    VARIANT_BOOL choice;
    const char16_t* sent;
  } cases[] = {{VARIANT_TRUE, u"Y"}, {1, u"Y"}, {VARIANT_FALSE, u"N"}};
  VARIANT none;
  VariantInit(&none);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    ASSERT_EQ(connection_->put_AsyncMailEnabled(c.choice), S_OK);
    ASSERT_EQ(FactoryMail(*factory_, none, Arg(u"bob"), Arg(nullptr), 0, Arg(nullptr), Arg(nullptr)), S_OK);
    EXPECT_EQ(EntryOf(Sent(u"MailEntity").back(), u"ASYNC_MAIL_ENABLED"), c.sent);
  }
}

TEST_F(MailAndClipboard, AMailTheServerRefusesIsTheFactorysErrorAndLeavesTheFactoryFree) {
  // The sum is 0x8004041B, which as an int is negative. Widening it to long long keeps the sign,
  // so the cast back to HRESULT below gives the same code.
  const long long refused = static_cast<int>(0x80040000u + 1051);
  // This handler takes over MailEntity for the rest of the test, so both forms of the call in the
  // loop meet the same refusal.
  gateway_.Handle(u"MailEntity", [refused](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer::Error(refused, u"The mail server cannot be reached.");
  });
  VARIANT none;
  VariantInit(&none);
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    const HRESULT hr = extended ? FactoryMailEx(*factory_, none, Arg(u"bob"), Arg(nullptr), Arg(nullptr), 0,
                                                Arg(nullptr), MAIL_PRIORITY_LOW, Arg(nullptr))
                                : FactoryMail(*factory_, none, Arg(u"bob"), Arg(nullptr), 0, Arg(nullptr),
                                              Arg(nullptr));
    EXPECT_EQ(hr, static_cast<HRESULT>(refused));
    EXPECT_NE(TakeThreadErrorDescription().find(u"The mail server cannot be reached."), std::u16string::npos);
    // A lock kept after the error would block the next thread to use the factory, though this
    // thread might not notice.
    EXPECT_FALSE(Probed().LockHeldElsewhere());
  }
}

TEST_F(MailAndClipboard, AFactoryWithoutAProjectNeitherMailsNorCopiesNorPastes) {
  // The factory is constructed but InitializeFactory is not called, so it has no connection to
  // work through.
  ProbedFactory unbound(2, u"BUG");
  VARIANT none;
  VariantInit(&none);
  const HRESULT hr = FactoryMail(unbound, none, Arg(u"bob"), Arg(nullptr), 0, Arg(nullptr), Arg(nullptr));
  EXPECT_TRUE(FAILED(hr));
  EXPECT_TRUE(Sent(u"MailEntity").empty());
  EXPECT_FALSE(unbound.LockHeldElsewhere());

  // The text comes from the fixture's own bound factory and is a proper record. What fails below
  // is therefore due to the unbound factory and not to the text.
  const std::u16string copied = Copy(u"1");
  CFactoryClipboard clipboard(unbound);
  Arg text;
  EXPECT_EQ(ProductErrorOf(copy_paste::CopyToClipBoard(clipboard, Arg(u"1"), 0, Arg(u""), text.Out())).first,
            1021u);
  EXPECT_TRUE(text.IsNull());
  // Starts as true so that the false checked below must have been written by the call. Asking
  // about the project succeeds even without one; the paste itself fails before anything is sent.
  VARIANT_BOOL same = VARIANT_TRUE;
  EXPECT_EQ(copy_paste::get_PasteToCurrentProject(clipboard, Arg(copied), &same), S_OK);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_TRUE(FAILED(copy_paste::PasteFromClipBoard(clipboard, Arg(copied), Arg(u""), 0, 0)));
  EXPECT_TRUE(Sent(u"PasteData").empty());
}

TEST_F(MailAndClipboard, ACopyNamesItsSourceButNeverTheSessionsKey) {
  const std::u16string text = Copy(u"1,3");
  const Entries entries = EntriesOf(text);
  EXPECT_EQ(entries, (Entries{{u"TYPE", u"BUG"},
                              {u"IDS", u"1,3"},
                              {u"DB", Session().DbName().Str()},
                              {u"USER", Session().UserName().Str()},
                              {u"SERV", Session().ServerHost().Str()},
                              {u"DOM1", u"DEMO"},
                              {u"SRC_PS_ID", Session().ProjectSessionId().Str()},
                              {u"SRC_LS_ID", Session().LoginSessionId().Str()}}));
  // An empty key would be found at position 0 of any text, so the search below says something only
  // when the session really has a key.
  ASSERT_FALSE(Session().LoginSessionKey().IsEmpty());
  EXPECT_EQ(text.find(Session().LoginSessionKey().Str()), std::u16string::npos);
  // The system clipboard holds it under the defects' format.
  EXPECT_EQ(qv::clip::GetClipboardText(qv::clip::RegisterClipboardFormat(u"CF_QvBug")), text);

  EXPECT_EQ(copy_paste::CopyToClipBoard(*clipboard_, Arg(u"1"), 0, Arg(u""), nullptr), E_POINTER);
}

TEST_F(MailAndClipboard, APasteKnowsTheProjectTheTextWasCopiedFrom) {
  const std::u16string copied = Copy(u"2");
  // Parses the copied record, changes one entry and writes it back. ReadRecord has to come before
  // Set, which works on the parsed entries.
  const auto otherDomain = [&] {
    CFrec record{CBstr(copied)};
    record.ReadRecord();
    record.Set(u"DOM1", u"OTHER");
    return record.WriteText().Str();
  }();
  const auto caseOnly = [&] {
    CFrec record{CBstr(copied)};
    record.ReadRecord();
    record.Set(u"DB", qv::text::ToUpper(record.Get(u"DB").View()));
    return record.WriteText().Str();
  }();
  const struct {
    const char* what;
    std::u16string text;
    VARIANT_BOOL same;
  } cases[] = {{"copied here", copied, VARIANT_TRUE},
               {"the database in other case", caseOnly, VARIANT_TRUE},
               {"another domain", otherDomain, VARIANT_FALSE},
               {"no record", u"not a record", VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The value 7 is neither of the two answers, so a call that left the result untouched would
    // show.
    VARIANT_BOOL same = 7;
    EXPECT_EQ(copy_paste::get_PasteToCurrentProject(*clipboard_, Arg(c.text), &same), S_OK);
    EXPECT_EQ(same, c.same);
  }
  VARIANT_BOOL same = VARIANT_TRUE;
  // A null text gives S_FALSE, while text that is no record gives S_OK above. The result is set to
  // false in both cases, so callers need not tell them apart to read it.
  EXPECT_EQ(copy_paste::get_PasteToCurrentProject(*clipboard_, Arg(nullptr), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_EQ(copy_paste::get_PasteToCurrentProject(*clipboard_, Arg(copied), nullptr), E_POINTER);
}

TEST_F(MailAndClipboard, APasteCopiesTheRowsAndDropsTheTablesLists) {
  EXPECT_EQ(ListCount(), 6);
  EXPECT_EQ(ListCount(), 6);
  ASSERT_EQ(Sent(u"GetBugValue").size(), 1u);  // the second came from the cache

  Arg answer;
  // Two rows are pasted, so the count goes from 6 to 8. That can be seen only if the cached list
  // was dropped, which the second GetBugValue confirms. Mode 8 reaches the server as 1.
  ASSERT_EQ(copy_paste::PasteFromClipBoardEx(*clipboard_, Arg(Copy(u"2,4")), Arg(u"7"), 8, 99, answer.Out()), S_OK);
  const auto sent = Sent(u"PasteData");
  ASSERT_EQ(sent.size(), 1u);
  const Entries request = EntriesOf(sent[0]);
  // The paste puts its own four entries after those of the copied text, so they are read from the
  // end.
  const Entries tail(request.end() - 4, request.end());
  EXPECT_EQ(tail, (Entries{{u"TARGET", u"7"},
                           {u"SERV2", Session().ServerHost().Str()},
                           {u"ISSAME", u"Y"},
                           {u"COPY_PASTE_MODE", u"1"}}));
  EXPECT_EQ(EntriesOf(answer.Str()), (Entries{{u"ID", u"7"}, {u"SOURCE_ID", u"2"}}));

  EXPECT_EQ(ListCount(), 8);
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
}

// The server reads the source project from the record itself: a request
// that claims ISSAME for another project's items is refused for want of
// rights there, and nothing is copied; this project's items are pasted.
TEST_F(MailAndClipboard, TheServerChecksTheRightsOnThePastesSourceProject) {
  // Tells the gateway which project its items belong to, so that it can compare this with the
  // source named in the pasted record.
  requests_->SetPasteProject(Session().DomainName().Str(), Session().DbName().Str());
  const LONG before = ListCount();
  Arg answer;
  ASSERT_EQ(copy_paste::PasteFromClipBoardEx(*clipboard_, Arg(Copy(u"2")), Arg(u""), 0, 99, answer.Out()), S_OK);
  EXPECT_EQ(ListCount(), before + 1);

  // The forged record goes straight to the link, because the factory's paste would replace a false
  // ISSAME with its own finding before sending.
  CFrec forged{CBstr(Copy(u"2"))};
  forged.ReadRecord();
  forged.Set(u"DOM1", u"OTHER");
  forged.Add(u"TARGET", u"");
  forged.Add(u"ISSAME", u"Y");
  forged.Add(u"COPY_PASTE_MODE", u"0");
  BSTR request = forged.WriteText().AllocSysString();
  BSTR out = nullptr;
  const HRESULT hr = connectionObject_->Link()->PasteData(request, &out);
  // Both strings belong to this test once the call is back. SysFreeString accepts null, so the
  // answer can be freed even when the refusal left it unset.
  SysFreeString(request);
  SysFreeString(out);
  EXPECT_EQ(ProductErrorOf(hr).first, 1591u);
  EXPECT_EQ(ListCount(), before + 1);
}

TEST_F(MailAndClipboard, OnlyTheKnownModesAreSentAndTheOrderPlaysNoPart) {
  const std::u16string copied = Copy(u"1");
  // Each mode has two accepted values: 0 and 4 send 0, 1 and 8 send 1, 2 and 16 send 2. They are
  // not flags to be combined, so 3 and 5 are refused, as are -1 and 32.
  const struct {
    LONG mode;
    const char16_t* sent;  // null: refused before sending
  } cases[] = {{0, u"0"},        {4, u"0"},        {1, u"1"},        {8, u"1"},     {2, u"2"},
               {16, u"2"},       {3, nullptr},     {-1, nullptr},    {32, nullptr}, {5, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::size_t before = Sent(u"PasteData").size();
    const HRESULT hr = copy_paste::PasteFromClipBoard(*clipboard_, Arg(copied), Arg(u""), c.mode, 0);
    const auto sent = Sent(u"PasteData");
    if (c.sent) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(EntryOf(sent.back(), u"COPY_PASTE_MODE"), c.sent);
    } else {
      EXPECT_EQ(ProductErrorOf(hr), (std::pair<unsigned, std::u16string>{
                                        5105, u"The parameter value is not in the predefined value set."}));
      // A refused mode must stop the call before it reaches the server and must also leave the
      // factory's lock free.
      EXPECT_EQ(sent.size(), before);
      EXPECT_FALSE(Probed().LockHeldElsewhere());
    }
  }
  // Two pastes that differ only in the last argument, 0 and 12, must produce identical requests,
  // which are compared as whole texts.
  ASSERT_EQ(copy_paste::PasteFromClipBoard(*clipboard_, Arg(copied), Arg(u"3"), 1, 0), S_OK);
  ASSERT_EQ(copy_paste::PasteFromClipBoard(*clipboard_, Arg(copied), Arg(u"3"), 1, 12), S_OK);
  const auto sent = Sent(u"PasteData");
  EXPECT_EQ(sent[sent.size() - 1], sent[sent.size() - 2]);
}

TEST_F(MailAndClipboard, APasteNeedsTheRightToAddItemsOfTheTable) {
  const std::u16string copied = Copy(u"1");
  // The refusal is returned unchanged, and the request count shows that the permission is asked
  // before anything goes to the server.
  customization_->failing = "CheckCanAddItem";
  customization_->failOn = static_cast<HRESULT>(0x80040000 + 6100);
  EXPECT_EQ(copy_paste::PasteFromClipBoard(*clipboard_, Arg(copied), Arg(u""), 0, 0), customization_->failOn);
  EXPECT_TRUE(Sent(u"PasteData").empty());
  EXPECT_EQ(customization_->grantTables.back(), u"BUG");

  // A table without an add mask is pasted into, and says so.
  customization_->failOn = S_FALSE;
  EXPECT_EQ(copy_paste::PasteFromClipBoard(*clipboard_, Arg(copied), Arg(u""), 0, 0), S_FALSE);
  EXPECT_EQ(Sent(u"PasteData").size(), 1u);

  // No text: nothing is asked or sent.
  const std::size_t asked = customization_->grantTables.size();
  // A null text also gives S_FALSE, so the result alone cannot tell this from the paste above. The
  // unchanged counts of permission questions and requests do.
  EXPECT_EQ(copy_paste::PasteFromClipBoard(*clipboard_, Arg(nullptr), Arg(u""), 0, 0), S_FALSE);
  EXPECT_EQ(customization_->grantTables.size(), asked);
  EXPECT_EQ(Sent(u"PasteData").size(), 1u);
}

TEST_F(MailAndClipboard, AServerFailureDropsTheListsOnlyWhenItemsMayHaveBeenPasted) {
  const std::u16string copied = Copy(u"1");
  // The first two errors can come after some rows were already copied, so the cached lists can no
  // longer be relied on. The third leaves them valid, and dropping them would cost a needless
  // fetch.
  const struct {
    const char* what;
    unsigned code;
    bool dropped;
  } cases[] = {{"an item that exists", 1055, true}, {"a file system error", 1069, true}, {"no such object", 10750, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long long hr = static_cast<int>(0x80040000u + c.code);
    gateway_.Handle(u"PasteData", [hr](const gateway::GatewayRequest&) -> gateway::Reply {
      return gateway::Answer::Error(hr, u"Refused by the server.");
    });
    // Fills the cache before the failing paste. Listing again afterwards then costs one more
    // GetBugValue if the lists were dropped and none if they were kept.
    ListCount();
    const std::size_t lists = Sent(u"GetBugValue").size();
    EXPECT_EQ(ProductErrorOf(copy_paste::PasteFromClipBoard(*clipboard_, Arg(copied), Arg(u""), 0, 0)),
              (std::pair<unsigned, std::u16string>{c.code, u"Refused by the server."}));
    EXPECT_FALSE(Probed().LockHeldElsewhere());
    ListCount();
    EXPECT_EQ(Sent(u"GetBugValue").size(), lists + (c.dropped ? 1 : 0));
  }
}

TEST_F(MailAndClipboard, WhatThePastedTextClaimsOfThisSessionIsReplaced) {
  // The forged text names another domain yet claims to be from this project, with a foreign server
  // and mode 2. The paste is called with mode 0, so every replaced value differs from the one
  // claimed.
  CFrec forged{CBstr(Copy(u"1"))};
  forged.ReadRecord();
  forged.Set(u"DOM1", u"OTHER");
  forged.Add(u"ISSAME", u"Y");
  forged.Add(u"SERV2", u"elsewhere");
  forged.Add(u"COPY_PASTE_MODE", u"2");
  // A claim made twice is no harder to replace.
  forged.Add(u"ISSAME", u"Y");
  // The gateway holds one project and refuses another's items.
  EXPECT_TRUE(FAILED(copy_paste::PasteFromClipBoard(*clipboard_, Arg(forged.WriteText().Str()), Arg(u""), 0, 0)));
  const Entries sent = EntriesOf(Sent(u"PasteData").back());
  // Adding the right values without removing the claimed ones would leave two entries of a name,
  // and the server might read the wrong one.
  for (const char16_t* name : {u"ISSAME", u"SERV2", u"COPY_PASTE_MODE", u"TARGET"}) EXPECT_EQ(CountOf(sent, name), 1);
  EXPECT_EQ(EntryOf(Sent(u"PasteData").back(), u"ISSAME"), u"N");
  EXPECT_EQ(EntryOf(Sent(u"PasteData").back(), u"SERV2"), Session().ServerHost().Str());
  EXPECT_EQ(EntryOf(Sent(u"PasteData").back(), u"COPY_PASTE_MODE"), u"0");
  // The text's own entries keep their order, and this session's follow them.
  ASSERT_GE(sent.size(), 4u);
  const Entries tail(sent.end() - 4, sent.end());
  EXPECT_EQ(tail, (Entries{{u"TARGET", u""},
                           {u"SERV2", Session().ServerHost().Str()},
                           {u"ISSAME", u"N"},
                           {u"COPY_PASTE_MODE", u"0"}}));
  Entries head = EntriesOf(forged.WriteText().Str());
  // The copy wrote eight entries, from TYPE to SRC_LS_ID, and the forged claims were added after
  // them. Cutting to eight leaves the part that must arrive unchanged, DOM1 included, as the paste
  // does not correct the source the text names.
  head.resize(8);  // the copy's own entries, DOM1 forged
  EXPECT_EQ(Entries(sent.begin(), sent.end() - 4), head);
}

}  // namespace
}  // namespace qv::testing

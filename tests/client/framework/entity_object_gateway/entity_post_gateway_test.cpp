// Posts and mail of entities through the real transport: what the record
// carries, what the server's answer changes in the entity, a refused post
// and what it leaves behind, and the mail request's options.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/framework/entity_server/entity_post_and_mail.h"
#include "client/framework/factory/base_factory.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "tests/client/framework/entity_object/hiding_customization.h"
#include "tests/client/framework/entity_object_gateway/entity_gateway_fixture.h"
#include "platform/text/utf.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Post and mail for real beside the fetch and locks of the fixture.
class PostingServices : public ServerBackedServices {
 public:
  // The fetch-and-lock object is kept a second time because the base class holds its own reference
  // privately. Both arguments are borrowed and must outlive this object.
  PostingServices(CEntityFetchAndLock& fetchAndLock, CEntityPostAndMail& post)
      : ServerBackedServices(fetchAndLock), fetchAndLock_(fetchAndLock), post_(post) {}
  HRESULT LockEntityReportingChange(CQvBaseField& entity, bool& changed) override {
    return fetchAndLock_.LockEntityReportingChange(entity, changed);
  }
  HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) override {
    return post_.SendPost(entity, record, answer);
  }
  HRESULT SendMail(CQvBaseField& entity, const CBstr& request) override { return post_.SendMail(entity, request); }
  CBstr UserGroup() override { return post_.UserGroup(); }
  HRESULT AsyncMailEnabled(bool& enabled) override { return post_.AsyncMailEnabled(enabled); }

 private:
  CEntityFetchAndLock& fetchAndLock_;
  CEntityPostAndMail& post_;
};

using Values = std::map<std::u16string, std::u16string>;

// The name:value pairs of a nested record of the request.
Values NestedOf(const std::u16string& request, std::u16string_view name) {
  // Parsing takes two steps: the value of the outer item is itself a record. An OLD_VALUES item
  // holding BG_STATUS:Fixed gives the single pair BG_STATUS and "Fixed"; of a repeated name the
  // last value stays.
  CFrec outer{CBstr(request)};
  outer.ReadRecord();
  CFrec inner(outer.Get(name));
  inner.ReadRecord();
  Values values;
  for (int i = 0; i < inner.GetCount(); ++i) values[inner.GetNameAt(i).Str()] = inner.GetValueAt(i).Str();
  return values;
}

// Adds posting to the open session by replacing the client objects of the base fixture, and offers
// views of both sides: Row and LockOf ask the store, while Modified, IsVirtual and IdOf ask the
// entity.
class EntityPost : public EntityAtTheGateway {
 protected:
  void SetUp() override {
    EntityAtTheGateway::SetUp();
    // A fatal failure in the base only leaves the base's SetUp, so without this check the code
    // below would use a connection that may be null.
    if (HasFatalFailure()) return;
    // Defect 6 has no custom field yet.
    store_.Insert(u"BUG", 6, {{u"BG_STATUS", u"New"}, {u"BG_SUMMARY", u"Defect 6"}, {u"BG_VTS", u"1"}});
    // Rows created through PostBug get the status "New" and have their version kept in BG_VTS.
    requests_->ServePosts(gateway_, {{u"PostBug", u"BUG", u"BG_VTS", {{u"BG_STATUS", u"New"}}}});
    const CRemApiLinkXPtr& link = static_cast<CQvConnection*>(connection_.get())->Link();
    RefPtr<CProjectData> project;
    ASSERT_EQ(FindProjectDataOfSession(link, project), S_OK);
    // The old services and fetch-and-lock object go before server_ is replaced, since they were
    // built on the old one.
    services_.reset();
    fetchAndLock_.reset();
    // The base fixture names only the fetch call; posting needs the second one too.
    server_ = std::make_unique<CProjectEntityServer>(project, link, &IQvServerApi::GetBugValue,
                                                     &IQvServerApi::PostBug);
    fetchAndLock_ = std::make_unique<CEntityFetchAndLock>(*server_);
    post_ = std::make_unique<CEntityPostAndMail>(*server_);
    services_ = std::make_unique<PostingServices>(*fetchAndLock_, *post_);
  }
  void TearDown() override {
    // The services refer to *post_, and post_ was made from *server_, so both go before the base
    // destroys the server. The base's own reset of services_ then does nothing.
    services_.reset();
    post_.reset();
    EntityAtTheGateway::TearDown();
  }

  std::u16string LastPost() {
    const auto calls = CallsOf(u"PostBug");
    // Empty text means that no post has been logged, which also holds right after the log is
    // cleared.
    return calls.empty() ? std::u16string() : calls.back().TextInput(0);
  }
  std::u16string Row(long id, const std::u16string& column) {
    std::u16string value;
    // The row is read from the store itself, so it adds no request to the counts. A failed
    // assertion leaves only the lambda, and the caller then gets empty text.
    requests_->Update([&](gateway::ProjectStore& store) {
      gateway::ListRequest row;
      row.table = u"BUG";
      row.ids = qv::text::Utf8ToUtf16(std::to_string(id));
      row.fields = column;
      const gateway::ListAnswer found = store.List(row);
      ASSERT_EQ(found.rows.size(), 1u);
      value = found.rows[0].fields.at(0).second;
    });
    return value;
  }
  std::optional<gateway::RowLock> LockOf(long id) {
    // This is the lock as the server sees it; entity->LockState() is the client's belief, and the
    // two can differ.
    std::optional<gateway::RowLock> held;
    requests_->Update([&](gateway::ProjectStore& store) { held = store.LockOf(u"BUG", id); });
    return held;
  }
  static bool Modified(CQvBaseField& entity) {
    // The result of the getter is dropped, so a failing one reads as unmodified.
    VARIANT_BOOL modified = VARIANT_FALSE;
    entity.get_Modified(&modified);
    return modified == VARIANT_TRUE;
  }
  static bool IsVirtual(CQvBaseField& entity) {
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    entity.get_Virtual(&isVirtual);
    return isVirtual == VARIANT_TRUE;
  }
  static std::u16string IdOf(CQvBaseField& entity) {
    VARIANT id;
    VariantInit(&id);
    entity.get_ID(&id);
    // The conversion to text lets ids be compared without regard to the variant type they come in.
    const CBstr text(id);
    VariantClear(&id);
    return text.Str();
  }

  std::unique_ptr<CEntityPostAndMail> post_;
};

TEST_F(EntityPost, AnUnchangedEntitySendsNothingOrOnlyItsUnlock) {
  auto entity = Bug(1);
  ASSERT_EQ(Read(*entity, u"BG_STATUS"), u"Open");
  // With neither a change nor a lock there is nothing to tell the server, and S_FALSE says so.
  EXPECT_EQ(entity->Post(), S_FALSE);
  EXPECT_EQ(Count(u"PostBug"), 0u);
  EXPECT_EQ(Count(u"ObjectUnlock"), 0u);

  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(entity->LockObject(&changed), S_OK);
  ASSERT_TRUE(LockOf(1).has_value());
  // A list posting its entities together sends this entity's unlock.
  CBstr record;
  // This call only hands out the unlock record and sends nothing, so the lock is still held and
  // the Post below has an unlock of its own to send.
  EXPECT_EQ(entity->_BeforePost_(CBstr(), record, nullptr, 0), S_FALSE);
  EXPECT_EQ(record, LockRequestOf(u"BUG", u"1"));
  EXPECT_EQ(entity->Post(), S_OK);
  EXPECT_EQ(Count(u"PostBug"), 0u);
  EXPECT_EQ(Count(u"ObjectUnlock"), 1u);
  EXPECT_FALSE(LockOf(1).has_value());
  EXPECT_FALSE(entity->LockState().Locked());

  // The list's answer that it unlocked its entities leaves nothing else
  // changed.
  auto listed = Bug(2);
  ASSERT_EQ(listed->LockObject(&changed), S_OK);
  // A pending change is needed here: it shows that the answer clears the lock without passing for
  // a successful post.
  ASSERT_EQ(Put(*listed, u"BG_STATUS", u"Reopen"), S_OK);
  EXPECT_EQ(listed->_AfterPost_(u"UNLOCK_LIST_ENTITIES", nullptr, 0), S_OK);
  EXPECT_FALSE(listed->LockState().Locked());
  EXPECT_TRUE(Modified(*listed));
}

// Each case follows one changed field through the lock, the record sent, the stored row and the
// state the entity is left in.
TEST_F(EntityPost, APostSendsTheChangesWithTheirOriginalsAndReleasesTheLock) {
  struct Case {
    long id;
    const char16_t* field;
    const char16_t* value;
    Values oldValues;  // none: "*"
  };
  // An original that was empty is not sent; with none left the server is
  // told so by "*".
  const Case cases[] = {{6, u"BG_USER_01", u"x", {}}, {2, u"BG_STATUS", u"Reopen", {{u"BG_STATUS", u"Fixed"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto entity = Bug(c.id);
    // Put takes the lock itself, which is why no test step asks for one.
    ASSERT_EQ(Put(*entity, c.field, c.value), S_OK);
    ASSERT_TRUE(LockOf(c.id).has_value());
    ASSERT_EQ(entity->Post(), S_OK);
    const std::u16string sent = LastPost();
    EXPECT_EQ(ItemOf(sent, u"METHOD"), u"POST");
    EXPECT_EQ(ItemOf(sent, u"ID"), qv::text::Utf8ToUtf16(std::to_string(c.id)));
    // The maps are compared whole, so a field sent without having been changed, such as BG_VTS,
    // would fail here.
    EXPECT_EQ(NestedOf(sent, u"NEW_VALUES"), (Values{{c.field, c.value}}));
    if (c.oldValues.empty()) {
      EXPECT_EQ(ItemOf(sent, u"OLD_VALUES"), u"*");
    } else {
      EXPECT_EQ(NestedOf(sent, u"OLD_VALUES"), c.oldValues);
    }
    // The unlock travels inside the post record, so the lock is gone after one request.
    EXPECT_EQ(ItemOf(sent, u"UNLOCK"), u"1");
    EXPECT_EQ(Row(c.id, c.field), c.value);
    EXPECT_FALSE(LockOf(c.id).has_value());
    EXPECT_FALSE(Modified(*entity));
    // The answer carries no values: the stamp moves on by the client's count,
    // as the server's did.
    EXPECT_EQ(Read(*entity, u"BG_VTS"), u"2");
    EXPECT_EQ(Row(c.id, u"BG_VTS"), u"2");
  }
}

TEST_F(EntityPost, WithoutAutoUnlockThePostKeepsTheLock) {
  auto entity = Bug(3);
  // This has to come before the post, as the UNLOCK item is part of the record the post sends.
  entity->put_AutoUnlock(VARIANT_FALSE);
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Still broken"), S_OK);
  ASSERT_EQ(entity->Post(), S_OK);
  EXPECT_EQ(ItemOf(LastPost(), u"UNLOCK"), u"");
  // Both sides are checked: the server still holds the lock and the client still knows of it.
  EXPECT_TRUE(LockOf(3).has_value());
  EXPECT_TRUE(entity->LockState().Locked());
}

TEST_F(EntityPost, ACreateGetsTheServersIdAndKeepsWhatTheClientSet) {
  // Unlike an unchanged existing entity, a new one is posted even with no field set, because the
  // post is what creates the row.
  auto empty = NewBug();
  ASSERT_EQ(empty->Post(), S_OK);
  EXPECT_EQ(ItemOf(LastPost(), u"METHOD"), u"CREATE");
  EXPECT_EQ(ItemOf(LastPost(), u"NEW_VALUES"), u"");
  // ItemOf can't tell an empty item from a missing one, so this line shows that NEW_VALUES is left
  // out altogether.
  EXPECT_FALSE(Has(LastPost(), u"NEW_VALUES"));
  // The store holds ids 1 to 6 at this point, five from the base fixture and one from this SetUp,
  // so the creates get 7 and 8.
  EXPECT_EQ(IdOf(*empty), u"7");
  EXPECT_FALSE(IsVirtual(*empty));

  // The server makes every new defect "New"; the client's own value stays
  // what it shows.
  auto entity = NewBug();
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Crash on save"), S_OK);
  ASSERT_EQ(entity->Post(), S_OK);
  EXPECT_EQ(NestedOf(LastPost(), u"NEW_VALUES"), (Values{{u"BG_STATUS", u"Open"}, {u"BG_SUMMARY", u"Crash on save"}}));
  EXPECT_EQ(IdOf(*entity), u"8");
  // The two sides now differ: the row holds the server's "New" while the entity goes on showing
  // the "Open" it sent.
  EXPECT_EQ(Row(8, u"BG_STATUS"), u"New");
  EXPECT_EQ(Read(*entity, u"BG_STATUS"), u"Open");
  EXPECT_EQ(Read(*entity, u"BG_SUMMARY"), u"Crash on save");
  EXPECT_EQ(Read(*entity, u"BG_VTS"), u"0");
  EXPECT_FALSE(Modified(*entity));
  // A new entity has no row to lock yet, so its puts and its post ask for no lock.
  EXPECT_EQ(Count(u"ObjectLock"), 0u);
}

TEST_F(EntityPost, ACreateAnsweredWithoutAnIdFails) {
  // This handler takes the place of the one SetUp installed. It answers well-formed text whose id
  // is "0", which the client takes as no id at all.
  gateway_.Handle(u"PostBug", [](const gateway::GatewayRequest&) -> gateway::Reply {
    CFrec answer;
    answer.Add(u"ID", u"0");
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  auto entity = NewBug();
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Lost"), S_OK);
  EXPECT_EQ(ProductErrorOf(entity->Post()), std::make_pair(1421u, std::u16string(u"Server failed to create requested object")));
  // The entity stays virtual, so it doesn't pass for a defect that exists on the server.
  EXPECT_TRUE(IsVirtual(*entity));
}

TEST_F(EntityPost, WhatTheClientRefusesIsNeverSent) {
  VARIANT none;
  VariantInit(&none);
  // Built by hand because NewBug passes false for the third flag, the one that marks the father as
  // virtual.
  auto child = std::make_unique<CQvBaseField>(type_, *services_);
  child->InitializeState(true, true, true, none, false);
  child->SetFieldGroup(&group0_, 1, 0);
  EXPECT_EQ(ProductErrorOf(child->Post()),
            std::make_pair(6010u, std::u16string(u"No post allowed for object that has virtual father.")));

  // The field properties come from the fake metadata of the services, so a test can make a field
  // required without the server knowing. The message names the field by its label, "Summary".
  services_->properties[u"BG_SUMMARY"][u"SF_IS_REQUIRED"] = u"Y";
  services_->properties[u"BG_SUMMARY"][u"SF_USER_LABEL"] = u"Summary";
  auto entity = NewBug();
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(ProductErrorOf(entity->Post()),
            std::make_pair(1307u, std::u16string(u"Required field <Summary> can not be empty or SPACE filled.")));
  // Two blanks count as no value, so the second attempt fails with the same code as the missing
  // field.
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"  "), S_OK);
  EXPECT_EQ(HRESULT_CODE(entity->Post()), 1307u);
  // Only the code was compared above, so the description is taken off the thread here to keep it
  // out of later checks.
  TakeThreadErrorDescription();
  EXPECT_EQ(Count(u"PostBug"), 0u);
  // Once the field is filled the same entity posts successfully, so the earlier refusals left
  // nothing behind that blocks it.
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Named"), S_OK);
  EXPECT_EQ(entity->Post(), S_OK);
}

// Post and PostEx with these arguments meet the same refusal; they differ in what happens to the
// entity afterwards.
TEST_F(EntityPost, ARefusedPostRevertsOrKeepsTheChanges) {
  struct Case {
    bool undo;
    const char16_t* status;
    bool modified;
    std::size_t unlocks;
  };
  // Reverted, the entity is as it was, and the lock the record would have
  // released goes too.
  const Case cases[] = {{true, u"Fixed", false, 1}, {false, u"Reopen", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undo);
    // The counts start again for each case. Without this, the unlock sent by the first case would
    // break the zero expected of the second.
    gateway_.Log().Clear();
    auto entity = Bug(2);
    ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Reopen"), S_OK);
    // The lock ran out and another user took the row.
    requests_->Update([](gateway::ProjectStore& store) {
      // The change is made in the store alone, so the client still believes it holds the lock and
      // sends the post for the server to refuse.
      store.Unlock(u"BUG", 2, u"alice");
      ASSERT_TRUE(store.Lock(u"BUG", 2, {u"bob", u"bob-pc"}, std::nullopt, {}).locked);
    });
    const HRESULT hr = c.undo ? entity->Post() : entity->PostEx(nullptr, false, 0);
    const auto [code, text] = ProductErrorOf(hr);
    EXPECT_EQ(code, 10720u);
    EXPECT_NE(text.find(u"bob"), std::u16string::npos) << qv::text::Utf16ToUtf8(text);
    EXPECT_EQ(Read(*entity, u"BG_STATUS"), c.status);
    EXPECT_EQ(Modified(*entity), c.modified);
    EXPECT_EQ(Count(u"ObjectUnlock"), c.unlocks);
    // The refused value must not have reached the row, whichever way the entity itself went.
    EXPECT_EQ(Row(2, u"BG_STATUS"), u"Fixed");
    // Bob's lock would make the Put of the next case fail, as both cases use row 2.
    requests_->Update([](gateway::ProjectStore& store) { store.Unlock(u"BUG", 2, u"bob"); });
  }
}

std::vector<std::u16string> OptionWords(const std::u16string& request) {
  CFrec record{CBstr(request)};
  record.ReadRecord();
  std::vector<std::u16string> words;
  for (int i = 0; i < record.GetCount(); ++i) {
    // An option shows as an item whose value is "Y", so any item with that value counts, and
    // subject or comment texts must not be a bare "Y". The asynchronous flag takes the same form
    // but isn't one of the options, and is checked by itself.
    if (record.GetValueAt(i) == u"Y" && record.GetNameAt(i) != u"ASYNC_MAIL_ENABLED") {
      words.push_back(record.GetNameAt(i).Str());
    }
  }
  return words;
}

TEST_F(EntityPost, TheMailRequestNamesTheItemAndTheChosenOptions) {
  struct Case {
    LONG options;
    std::vector<std::u16string> words;
  };
  // The words are compared in the order they have in the record. SingleMail is there even with no
  // bits set, and the three bits of the last case add only one word to it.
  const Case cases[] = {{0, {u"SingleMail"}},
                        {0x8001, {u"Attachment", u"Attachment_Des_Step", u"SingleMail"}},
                        {0x20 | 0x100 | 0x4000, {u"SingleMail", u"SEND_TO_OWNER_ON_ASYNC_FAIL"}}};
  auto entity = Bug(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(entity->Mail(u"bob", u"carol", c.options, u"Look", u"See this"), S_OK);
    const auto calls = CallsOf(u"MailEntity");
    // If no request was sent, back() on the empty vector would be undefined, so the test stops
    // here.
    ASSERT_FALSE(calls.empty());
    const std::u16string request = calls.back().TextInput(0);
    EXPECT_EQ(OptionWords(request), c.words);
    EXPECT_EQ(ItemOf(request, u"TYPE"), u"BUG");
    EXPECT_EQ(ItemOf(request, u"SendTo"), u"bob");
    EXPECT_EQ(ItemOf(request, u"SendCc"), u"carol");
    // The item is named by its id in FILTER, with the table in TYPE.
    EXPECT_EQ(ItemOf(request, u"FILTER"), u"4");
    EXPECT_EQ(ItemOf(request, u"Subject"), u"Look");
    EXPECT_EQ(ItemOf(request, u"Comment"), u"See this");
    EXPECT_EQ(ItemOf(request, u"ASYNC_MAIL_ENABLED"), u"N");
  }
  // The entity already exists when the flag changes, so the "Y" below shows that the connection's
  // setting is looked up for each request.
  ASSERT_EQ(connection_->put_AsyncMailEnabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(entity->MailEx(u"bob", u"", u"dave", 0, u"Look", 2, u""), S_OK);
  const std::u16string request = CallsOf(u"MailEntity").back().TextInput(0);
  EXPECT_EQ(ItemOf(request, u"ASYNC_MAIL_ENABLED"), u"Y");
  EXPECT_EQ(ItemOf(request, u"SendBcc"), u"dave");
  EXPECT_EQ(ItemOf(request, u"priority"), u"2");
}

// Entities bound to the session's project, whose store has the framework's
// registry, hear what the project tells their keys.
class EntityNotices : public EntityPost {
 protected:
  // The maker is installed before the base opens the project, so that the project's store is made
  // with it and gets the registry.
  void SetUp() override {
    earlierMaker_ = ProjectServiceMaker();
    maker_->customization = std::make_shared<HidingCustomization>();
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    InstallProjectServiceMaker(maker_);
    EntityPost::SetUp();
    if (HasFatalFailure()) return;
    // Events are told through this project object, which has to be the one the session uses, as
    // the entities bind to it through the same link.
    ASSERT_EQ(FindProjectDataOfSession(Link(), project_data_), S_OK);
  }
  void TearDown() override {
    // The reference is dropped before the base ends the session. The earlier maker comes back
    // last, since the installed one is shared beyond this fixture and would otherwise leak into
    // later tests.
    project_data_ = RefPtr<CProjectData>();
    EntityPost::TearDown();
    InstallProjectServiceMaker(earlierMaker_);
  }

  const CRemApiLinkXPtr& Link() { return static_cast<CQvConnection*>(connection_.get())->Link(); }
  // A defect bound to the project, registered nowhere.
  std::shared_ptr<CQvBaseField> Bound(long id, bool isVirtual = false) {
    auto entity = std::make_shared<CQvBaseField>(type_, *services_);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    // InitializeEntity takes the link and so ties the entity to the project, which the
    // InitializeState used by Bug does not.
    EXPECT_EQ(entity->InitializeEntity(Link(), isVirtual, isVirtual, false, key), S_OK);
    entity->SetFieldGroup(&group0_, 1, 0);
    entity->SetFieldGroup(&group1_, 1, 1);
    // The key text is kept as a pattern for KeyOf, which puts another id into it. Bound or
    // Subscribed therefore has to run before KeyOf or Tell.
    keyText_ = entity->GetKeyText();
    table_ = entity->TableName();
    return entity;
  }
  // The same, registered under its key.
  std::shared_ptr<CQvBaseField> Subscribed(long id, bool isVirtual = false) {
    auto entity = Bound(id, isVirtual);
    EXPECT_EQ(entity->Subscribe(CKeyedText{-1, CBstr()}), S_OK);
    return entity;
  }
  // The key text the project knows the defect of this id by.
  CBstr KeyOf(const CBstr& id) { return SetIdInText(keyText_, table_, StrToLong(id)); }
  // What the project's subscribers of the defect answer to an event.
  std::u16string Tell(const CBstr& id, LONG event, const char16_t* parameter) {
    CBstr text(parameter);
    // The same text carries the question in and the answer out. When nobody is registered under
    // the key it comes back unchanged, and tests use that as the sign that no one listened.
    const LONG answer = project_data_->QuerySubscriber(type_.typeNumber, KeyOf(id), event, text, nullptr);
    return answer < 0 ? u"failed" : text.Str();
  }
  CBstr keyText_;
  CBstr table_;

  RefPtr<CProjectData> project_data_;

 private:
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  std::shared_ptr<IProjectServiceMaker> earlierMaker_;
};

// A list that fetches its items again tells each cached item to refresh
// (event 13): a defect another object posted meanwhile shows the posted
// value on its next read, fetched from the server.
TEST_F(EntityNotices, ARefreshToldByTheProjectShowsAnotherObjectsPost) {
  auto shown = Subscribed(1);
  EXPECT_EQ(Read(*shown, u"BG_STATUS"), u"Open");
  // The editor comes from Bug and isn't registered with the project, so the two objects don't hear
  // of each other's changes.
  auto editor = Bug(1);
  ASSERT_EQ(Put(*editor, u"BG_STATUS", u"Fixed"), S_OK);
  ASSERT_EQ(editor->Post(), S_OK);
  // Counted after the post, so that the fetches of the editor don't disturb the comparison below.
  const std::size_t fetches = Count(u"GetBugValue");
  // The loaded value is still shown although the row already holds "Fixed".
  EXPECT_EQ(Read(*shown, u"BG_STATUS"), u"Open");

  Tell(u"1", 13, u"0");
  EXPECT_EQ(Read(*shown, u"BG_STATUS"), u"Fixed");
  // Telling alone doesn't fetch; the one extra request belongs to the read that follows.
  EXPECT_EQ(Count(u"GetBugValue"), fetches + 1);

  // New values come with the event; a question is answered from the
  // entity's fields.
  Tell(u"1", 12, u"{BG_SUMMARY:Renamed}");
  EXPECT_EQ(Read(*shown, u"BG_SUMMARY"), u"Renamed");
  EXPECT_EQ(Tell(u"1", 17, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(Count(u"GetBugValue"), fetches + 1);

  // Gone: nobody is told any more.
  shown.reset();
  // The question comes back as it was asked, so the destroyed entity no longer answers.
  EXPECT_EQ(Tell(u"1", 17, u"BG_STATUS"), u"BG_STATUS");
}

TEST_F(EntityNotices, ANewDefectIsHeardUnderTheIdTheServerGaveIt) {
  auto created = Subscribed(0, true);
  // Before the post the entity is registered under a temporary id, which is kept to show
  // afterwards that nobody answers to it.
  const std::u16string temporary = IdOf(*created);
  ASSERT_EQ(Put(*created, u"BG_SUMMARY", u"Crash on save"), S_OK);
  ASSERT_EQ(created->Post(), S_OK);
  const std::u16string id = IdOf(*created);
  EXPECT_NE(id, temporary);
  // The post moved the registration to the server's id. If the old entry had stayed, the last line
  // would get "Crash on save" back.
  EXPECT_EQ(created->SubscriptionKey(), (CKeyedText{type_.typeNumber, KeyOf(CBstr(id))}));
  EXPECT_EQ(Tell(CBstr(id), 17, u"BG_SUMMARY"), u"Crash on save");
  EXPECT_EQ(Tell(CBstr(temporary), 17, u"BG_SUMMARY"), u"BG_SUMMARY");
}

// A factory of the items below one owner, as far as binding goes.
class OwnedItemsFactory final : public CBaseFactory {
 public:
  // Only the binding to the owner is exercised, so listing and making items answer E_NOTIMPL.
  OwnedItemsFactory() : CBaseFactory(4, u"STEP") {}
  HRESULT FetchList(FetchListParams&) override { return E_NOTIMPL; }
  HRESULT CreateItemObject(RefPtr<ICachedEntity>&) override { return E_NOTIMPL; }
  HRESULT get_Item(const VARIANT&, IDispatch**) override { return E_NOTIMPL; }
  CProjectEntityServer::FetchMember FetchCall() const override { return &IQvServerApi::GetBugValue; }
};

// A factory bound by hand to the temporary key of a new defect that never
// registered itself: the defect's first post still gives the factory the
// defect's id, or the factory would go on making items of an owner that
// is not posted.
TEST_F(EntityNotices, AFactoryBoundByHandToANewOwnerTakesTheIdOfItsPost) {
  // Bound instead of Subscribed: the defect has no registration of its own, so the new id has to
  // reach the factory without one.
  auto created = Bound(0, true);
  OwnedItemsFactory factory;
  VARIANT owner;
  VariantInit(&owner);
  created->GetKeyText().CopyToVariant(&owner);
  // The true says that the owner is still virtual, which the post below has to turn around.
  ASSERT_EQ(factory.InitializeFactory(type_.typeNumber, owner, true, Link()), S_OK);
  VariantClear(&owner);
  ASSERT_EQ(Put(*created, u"BG_SUMMARY", u"Crash on save"), S_OK);
  ASSERT_EQ(created->Post(), S_OK);
  const std::u16string id = IdOf(*created);

  CBstr ownerText;
  ASSERT_EQ(factory.GetOwnerKeyText(ownerText), S_OK);
  // The key text is compared as well as the flag, because a factory that only cleared the flag
  // would still point at the temporary id.
  EXPECT_EQ(ownerText.Str(), KeyOf(CBstr(id)).Str());
  EXPECT_FALSE(factory.OwnerIsVirtual());
}

}  // namespace
}  // namespace qv::testing

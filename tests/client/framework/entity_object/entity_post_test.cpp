// What an entity's post and mail decide before anything reaches the
// server, over fake services: the required-field rules of a new entity,
// warnings the server leaves, and which items can be mailed.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "client/core/errors/warning_info.h"
#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

using EntityPost = EntityTest;

TEST_F(EntityPost, ANewEntitysRequiredFieldsByGroupAndSubtype) {
  struct Case {
    const char16_t* name;
    const char16_t* userGroup;
    const char16_t* visibleForGroups;  // null: not set
    const char16_t* subtypeColumn;     // null: the type has none
    const char16_t* crossSubtype;      // null: not set
    bool refused;
  };
  const Case cases[] = {
      {u"a blank field", u"1", nullptr, nullptr, nullptr, true},
      {u"no group and no group mask", u"0", nullptr, nullptr, nullptr, false},
      {u"no group but a group mask", u"0", u"4", nullptr, nullptr, true},
      {u"no subtype yet, field of one subtype", u"1", nullptr, u"BG_STATUS", nullptr, false},
      {u"no subtype yet, field of every subtype", u"1", nullptr, u"BG_STATUS", u"Y", true},
  };
  services.groupRecords.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.name));
    services.properties.clear();
    services.properties[u"BG_SUMMARY"][u"SF_IS_REQUIRED"] = u"Y";
    services.properties[u"BG_SUMMARY"][u"SF_USER_LABEL"] = u"Summary";
    if (c.visibleForGroups) services.properties[u"BG_SUMMARY"][u"SF_IS_VISIBLE_FOR_GROUPS"] = c.visibleForGroups;
    if (c.crossSubtype) services.properties[u"BG_SUMMARY"][u"SF_IS_CROSS_SUBTYPE"] = c.crossSubtype;
    services.userGroup = c.userGroup;
    type.subtypeColumn = c.subtypeColumn ? c.subtypeColumn : u"";
    CFrec answer;
    answer.Add(u"ID", u"5");
    services.postAnswer = answer.WriteText().Str();
    services.posts = 0;
    auto entity = Make(true);
    const HRESULT hr = entity->Post();
    if (c.refused) {
      EXPECT_EQ(Error(hr),
                std::make_pair(1307u, std::u16string(u"Required field <Summary> can not be empty or SPACE filled.")));
      EXPECT_EQ(services.posts, 0);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(services.posts, 1);
    }
  }
}

TEST_F(EntityPost, TheCallersKeysComeFirstInTheRecord) {
  auto entity = Make();
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  CFrec keys;
  keys.Add(u"OWNER", u"12");
  CBstr record;
  ASSERT_EQ(entity->_BeforePost_(keys.WriteText(), record, nullptr, 0), S_OK);
  CFrec sent(record);
  sent.ReadRecord();
  ASSERT_GE(sent.GetCount(), 2);
  EXPECT_EQ(sent.GetNameAt(0), u"OWNER");
  EXPECT_EQ(sent.GetNameAt(1), u"METHOD");
}

// The value of a name in a record text; "(none)" when it has none.
std::u16string EntryIn(const CBstr& text, std::u16string_view name) {
  CFrec record(text);
  record.ReadRecord();
  return record.Exists(name) ? record.Get(name).Str() : u"(none)";
}

TEST_F(EntityPost, AListsRecordsNameTheirEntitiesAndFollowEachOther) {
  type.keyColumn = u"BG_SMALL";
  auto posted = Make();
  CFrec records;
  EXPECT_EQ(posted->BuildPostRecord(records), S_FALSE);
  EXPECT_TRUE(records.GetText().IsEmpty());

  ASSERT_EQ(Text(*posted, u"BG_STATUS"), u"New");
  ASSERT_EQ(Put(*posted, u"BG_STATUS", u"Open"), S_OK);
  auto created = Make(true);
  ASSERT_EQ(Put(*created, u"BG_SUMMARY", u"Made"), S_OK);
  ASSERT_EQ(posted->BuildPostRecord(records), S_OK);
  ASSERT_EQ(created->BuildPostRecord(records), S_OK);

  CFrec sent(records.GetText());
  ASSERT_EQ(sent.ReadRecord(), 1);
  EXPECT_EQ(sent.Get(u"TYPE"), u"BUG");
  EXPECT_EQ(sent.Get(u"ID"), u"7");
  EXPECT_EQ(sent.Get(u"METHOD"), u"POST");
  EXPECT_EQ(EntryIn(sent.Get(u"NEW_VALUES"), u"BG_STATUS"), u"Open");
  EXPECT_EQ(EntryIn(sent.Get(u"OLD_VALUES"), u"BG_STATUS"), u"New");
  EXPECT_EQ(sent.Get(u"UNLOCK"), u"1");
  ASSERT_EQ(sent.ReadRecord(), 1);
  EXPECT_EQ(sent.Get(u"TYPE"), u"BUG");
  EXPECT_EQ(sent.Get(u"METHOD"), u"CREATE");
  // A new entity is sent whole, but for its key column.
  const CBstr values = sent.Get(u"NEW_VALUES");
  EXPECT_EQ(EntryIn(values, u"BG_SUMMARY"), u"Made");
  EXPECT_EQ(EntryIn(values, u"BG_STATUS"), u"");
  EXPECT_EQ(EntryIn(values, u"BG_SMALL"), u"(none)");
  EXPECT_EQ(sent.ReadRecord(), 0);
}

TEST_F(EntityPost, AListsRecordChecksEveryRequiredField) {
  // A field of one subtype, on a new entity with no subtype yet: the
  // entity's own post skips it, a list's record does not.
  services.properties[u"BG_SUMMARY"][u"SF_IS_REQUIRED"] = u"Y";
  services.properties[u"BG_SUMMARY"][u"SF_USER_LABEL"] = u"Summary";
  services.userGroup = u"1";
  type.subtypeColumn = u"BG_STATUS";
  auto entity = Make(true);
  CBstr record;
  EXPECT_EQ(entity->_BeforePost_(CBstr(), record, nullptr, 0), S_OK);
  CFrec records;
  EXPECT_EQ(Error(entity->BuildPostRecord(records)),
            std::make_pair(1307u, std::u16string(u"Required field <Summary> can not be empty or SPACE filled.")));
  EXPECT_TRUE(records.GetText().IsEmpty());
}

// A server that warns while it posts.
class WarningServices : public FakeEntityServices {
 public:
  HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) override {
    BSTR text = qv::AllocBstr(u"Saved, but mail failed");
    Warnings()->SetWarning(4711, text, nullptr);
    SysFreeString(text);
    return FakeEntityServices::SendPost(entity, record, answer);
  }
  static CComPtr<IWarningInfo> Warnings() {
    CComPtr<IWarningInfo> warnings;
    EXPECT_EQ(CWarningInfo::CreateInstance(nullptr, IID_IWarningInfo, reinterpret_cast<void**>(&warnings)), S_OK);
    return warnings;
  }
};

TEST_F(EntityPost, AWarningOfThisPostIsItsResultAndAnOlderOneIsNot) {
  WarningServices warning;
  warning.groupRecords = services.groupRecords;
  auto entity = std::make_unique<CQvBaseField>(type, warning);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 7;
  entity->InitializeState(false, false, false, id, false);
  entity->SetFieldGroup(&group0, 1, 0);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(Error(entity->Post()), std::make_pair(4711u, std::u16string(u"Saved, but mail failed")));
  EXPECT_FALSE(entity->IsFieldModified(u"BG_STATUS"));

  // Left over from the post before: this one has nothing to send.
  EXPECT_EQ(entity->Post(), S_FALSE);
}

// An entity class whose server made the item under another name: the post
// went through, and the entity says so once, as the post's result.
class RenamingEntity : public CQvBaseField {
 public:
  using CQvBaseField::CQvBaseField;
  bool renamed = true;
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override {
    const HRESULT hr = CQvBaseField::_DoPost_(record, answer, flag);
    if (SUCCEEDED(hr) && renamed) SetDelayedError(2055, u"Created under the name Crash (2).");
    return hr;
  }
};

TEST_F(EntityPost, ADelayedErrorOfThePostIsItsResultOnce) {
  RenamingEntity entity(type, services);
  VARIANT none;
  VariantInit(&none);
  entity.InitializeState(true, true, false, none, false);
  entity.SetFieldGroup(&group0, 1, 0);
  services.postAnswer = u"{ID:5}";
  ASSERT_EQ(Put(entity, u"BG_SUMMARY", u"Crash"), S_OK);
  EXPECT_EQ(Error(entity.Post()), std::make_pair(2055u, std::u16string(u"Created under the name Crash (2).")));
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  entity.get_Virtual(&isVirtual);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
  EXPECT_FALSE(entity.IsFieldModified(u"BG_SUMMARY"));

  // Reported and cleared: the next post is plain.
  entity.renamed = false;
  ASSERT_EQ(Put(entity, u"BG_SUMMARY", u"Crash again"), S_OK);
  EXPECT_EQ(entity.Post(), S_OK);
}

// An entity class reads what else the server answered a CREATE, with the
// new id in place; its failure is the post's.
class OrderedEntity : public CQvBaseField {
 public:
  using CQvBaseField::CQvBaseField;
  HRESULT created = S_OK;
  std::u16string order;
  std::u16string idSeen;

 protected:
  HRESULT OnAfterCreate(const CFrec& answer) override {
    order = answer.Get(u"ORDER").Str();
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    idSeen = CBstr::FromVariant(id);
    VariantClear(&id);
    return created;
  }
};

TEST_F(EntityPost, AnEntityClassReadsTheCreatesAnswer) {
  for (const HRESULT created : {S_OK, E_ACCESSDENIED}) {
    OrderedEntity entity(type, services);
    VARIANT none;
    VariantInit(&none);
    entity.InitializeState(true, true, false, none, false);
    entity.SetFieldGroup(&group0, 1, 0);
    entity.created = created;
    services.postAnswer = u"{ID:5,ORDER:3}";
    EXPECT_EQ(entity.Post(), created);
    EXPECT_EQ(entity.order, u"3");
    EXPECT_EQ(entity.idSeen, u"5");
  }
}

// A workflow's put that posts by itself may leave a required field blank;
// a client's may not.
TEST_F(EntityPost, AWorkflowsAutoPostPassesBlankRequiredFields) {
  services.properties[u"BG_SUMMARY"][u"SF_IS_REQUIRED"] = u"Y";
  services.properties[u"BG_SUMMARY"][u"SF_USER_LABEL"] = u"Summary";
  services.postAnswer = u"{ID:5}";
  struct Case {
    PutOrigin origin;
    bool posted;
  } cases[] = {{PutOrigin::kClient, false},
               {PutOrigin::kWorkflowAssignment, true},
               {PutOrigin::kPermittedWorkflowAssignment, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.origin));
    services.posts = 0;
    auto entity = Make(true);
    entity->put_AutoPost(VARIANT_TRUE);
    const HRESULT hr = Put(*entity, u"BG_STATUS", u"Open", nullptr, c.origin);
    if (c.posted) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(services.posts, 1);
    } else {
      EXPECT_EQ(Error(hr),
                std::make_pair(1307u, std::u16string(u"Required field <Summary> can not be empty or SPACE filled.")));
      EXPECT_EQ(services.posts, 0);
    }
  }
  // The exemption goes with the put's own post: a later post checks.
  auto entity = Make(true);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open", nullptr, PutOrigin::kWorkflowAssignment), S_OK);
  EXPECT_EQ(HRESULT_CODE(entity->Post()), 1307u);
}

// The mail of an item seen in a baseline names the baseline after the id.
TEST_F(EntityPost, TheMailNamesTheKeysBaseline) {
  CQvBaseField entity(type, services);
  VARIANT key;
  VariantInit(&key);
  CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:7~BASELINE:5").CopyToVariant(&key);
  entity.InitializeState(false, false, false, key, false);
  VariantClear(&key);
  ASSERT_EQ(entity.Mail(u"bob", u"", 0, u"Look", u""), S_OK);
  ASSERT_EQ(services.sentMails.size(), 1u);
  CFrec request{CBstr(services.sentMails[0])};
  request.ReadRecord();
  ASSERT_GE(request.GetCount(), 6);
  const std::vector<std::u16string> first = {request.GetNameAt(3).Str(), request.GetNameAt(4).Str(),
                                             request.GetNameAt(5).Str()};
  EXPECT_EQ(first, (std::vector<std::u16string>{u"FILTER", u"BASELINE_ID", u"Subject"}));
  EXPECT_EQ(request.Get(u"FILTER"), u"7");
  EXPECT_EQ(request.Get(u"BASELINE_ID"), u"5");
  EXPECT_FALSE(request.Exists(u"VERSION_NUMBER"));
}

// The connection's object lock comes before an entity's: both mails read
// the connection's async choice with the entity's lock let go, and a choice
// that cannot be read stops the mail unsent.
TEST_F(EntityPost, TheMailReadsTheConnectionsChoiceOutsideTheEntitysLock) {
  auto entity = Make();
  const std::function<HRESULT()> mails[] = {
      [&] { return entity->Mail(u"bob", u"", 0, u"Look", u""); },
      [&] { return entity->MailEx(u"bob", u"", u"", 0, u"Look", 1, u""); },
  };
  for (const auto& mail : mails) {
    bool free = false;
    services.onAsyncMail = [&] {
      // Another thread can have the entity's lock only if this one holds
      // none of it.
      std::thread other([&] {
        free = entity->EntityLock().TryEnter();
        if (free) entity->EntityLock().Leave();
      });
      other.join();
    };
    services.asyncMail = true;
    ASSERT_EQ(mail(), S_OK);
    EXPECT_TRUE(free);
    CFrec request{CBstr(services.sentMails.back())};
    request.ReadRecord();
    EXPECT_EQ(request.Get(u"ASYNC_MAIL_ENABLED"), u"Y");
  }
  services.onAsyncMail = nullptr;
  services.asyncMailResult = E_ACCESSDENIED;
  const std::size_t sent = services.sentMails.size();
  EXPECT_EQ(entity->Mail(u"bob", u"", 0, u"Look", u""), E_ACCESSDENIED);
  EXPECT_EQ(services.sentMails.size(), sent);
}

TEST_F(EntityPost, MailOfTablesWithoutServerMailIsRefused) {
  type.tableName = u"CYCLE";
  auto cycle = Make();
  const auto [code, text] = Error(cycle->Mail(u"bob", u"", 0, u"Look", u""));
  EXPECT_EQ(code, 1081u);
  EXPECT_NE(text.find(u"CYCLE"), std::u16string::npos);
  EXPECT_TRUE(services.sentMails.empty());

  type.tableName = u"BUG";
  auto entity = Make(true);
  ASSERT_EQ(entity->Mail(u"bob", u"", 0, u"Look", u""), S_OK);
  ASSERT_EQ(services.sentMails.size(), 1u);
  CFrec request{CBstr(services.sentMails[0])};
  request.ReadRecord();
  VARIANT id;
  VariantInit(&id);
  entity->get_ID(&id);
  EXPECT_LT(id.lVal, 0);
  EXPECT_EQ(request.Get(u"FILTER"), CBstr(id.lVal));

  services.serverResult = E_FAIL;
  EXPECT_EQ(entity->Mail(u"bob", u"", 0, u"Look", u""), E_FAIL);
}

}  // namespace
}  // namespace qv::testing

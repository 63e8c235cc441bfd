// The subtype rules of an entity whose type has a subtype column: which
// fields may be set, when the subtype may change, and the fields a new
// subtype drops.
#include <gtest/gtest.h>

#include <functional>

#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

class SubtypeTest : public EntityTest {
 protected:
  SubtypeTest() {
    type.tableName = u"REQ";
    type.subtypeColumn = u"RQ_TYPE_ID";
    group0 = {u"RQ_TYPE_ID", u"RQ_NAME", u"RQ_PRIORITY", u"RQ_COMMON", u"RQ_FOREIGN"};
    services.groupRecords[0] = u"{RQ_TYPE_ID:,RQ_NAME:a,RQ_PRIORITY:1,RQ_COMMON:c,RQ_FOREIGN:f}";
    for (const char16_t* field : {u"RQ_NAME", u"RQ_PRIORITY", u"RQ_COMMON"}) {
      services.properties[field][u"SF_TABLE_NAME"] = u"REQ";
    }
    services.properties[u"RQ_COMMON"][u"SF_IS_CROSS_SUBTYPE"] = u"Y";
    services.properties[u"RQ_FOREIGN"][u"SF_TABLE_NAME"] = u"OTHER";
    services.subtypeFields[u"1"] = {u"RQ_NAME", u"RQ_PRIORITY"};
    services.subtypeFields[u"2"] = {u"RQ_NAME"};
    services.subtypeNames[u"2"] = u"Folder";
  }
};

TEST_F(SubtypeTest, WhichFieldsMayBeSet) {
  struct Case {
    const char16_t* subtype;  // nullptr: none set
    const char16_t* field;
    PutOrigin origin;
    unsigned code;
    const char16_t* message;
  };
  const Case cases[] = {
      {u"1", u"RQ_PRIORITY", PutOrigin::kClient, 0, u""},
      {u"2", u"RQ_PRIORITY", PutOrigin::kClient, 1308, u"The field < RQ_PRIORITY > cannot be used with type < Folder >."},
      {u"2", u"RQ_PRIORITY", PutOrigin::kWorkflowAssignment, 0, u""},
      {nullptr, u"RQ_COMMON", PutOrigin::kClient, 0, u""},
      {nullptr, u"RQ_PRIORITY", PutOrigin::kClient, 1308,
       u"The field RQ_PRIORITY cannot be modified without setting a subtype, select a subtype first"},
      // Fields of another table, and the subtype column itself, are not the subtype's to judge.
      {nullptr, u"RQ_FOREIGN", PutOrigin::kClient, 0, u""},
      {nullptr, u"RQ_TYPE_ID", PutOrigin::kClient, 0, u""},
  };
  for (const Case& c : cases) {
    auto entity = Make(true);
    if (c.subtype) entity->SetLoadedFieldValue(u"RQ_TYPE_ID", c.subtype);
    const HRESULT hr = Put(*entity, c.field, u"9", nullptr, c.origin);
    const auto [code, message] = Error(hr);
    EXPECT_EQ(code, c.code) << CBstr(c.field).Str().size();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(entity->IsFieldModified(c.field), c.code == 0);
  }
}

TEST_F(SubtypeTest, TheSubtypeOfAnEntityOnTheServerIsFixedUnlessTheTypeAllowsIt) {
  auto onServer = Make();
  EXPECT_EQ(Error(Put(*onServer, u"RQ_TYPE_ID", u"2")),
            std::make_pair(1072u, std::u16string(u"You cannot change the subtype of this entity once it's no longer virtual.")));
  EXPECT_EQ(services.locks, 0);
  type.subtypeChangeable = true;
  auto changeable = Make();
  EXPECT_EQ(Put(*changeable, u"RQ_TYPE_ID", u"2"), S_OK);
  type.subtypeChangeable = false;
  auto created = Make(true);
  EXPECT_EQ(Put(*created, u"RQ_TYPE_ID", u"2"), S_OK);
}

TEST_F(SubtypeTest, ChoosingAnotherSubtypeDropsTheFieldsItLacks) {
  auto entity = Make(true);
  ASSERT_EQ(Put(*entity, u"RQ_TYPE_ID", u"1"), S_OK);
  ASSERT_EQ(Put(*entity, u"RQ_NAME", u"n"), S_OK);
  ASSERT_EQ(Put(*entity, u"RQ_PRIORITY", u"3"), S_OK);
  ASSERT_EQ(Put(*entity, u"RQ_TYPE_ID", u"2"), S_OK);
  EXPECT_TRUE(entity->IsFieldModified(u"RQ_NAME"));
  EXPECT_FALSE(entity->IsFieldModified(u"RQ_PRIORITY"));
  EXPECT_EQ(Text(*entity, u"RQ_PRIORITY").Str(), u"");
}

TEST_F(SubtypeTest, ANewEntityStartsWithTheDefaultSubtype) {
  services.defaultSubtype = u"2";
  auto created = Make(true);
  ASSERT_EQ(created->InitDefaultSubtype(), S_OK);
  EXPECT_EQ(Text(*created, u"RQ_TYPE_ID").Str(), u"2");
  EXPECT_EQ(Error(Put(*created, u"RQ_PRIORITY", u"3")).first, 1308u);
  // Undo keeps it.
  created->_UndoField(u"RQ_TYPE_ID");
  EXPECT_EQ(Text(*created, u"RQ_TYPE_ID").Str(), u"2");
  auto onServer = Make();
  ASSERT_EQ(onServer->InitDefaultSubtype(), S_OK);
  EXPECT_EQ(Text(*onServer, u"RQ_TYPE_ID").Str(), u"");
}

// A subtype object's first answer builds its fields under its table
// factory's lock, which comes before the entity's: no question may be asked
// while the asking thread holds the entity's lock, whichever road asks it.
TEST_F(SubtypeTest, TheSubtypeIsAskedWithTheEntitysLockLetGo) {
  services.properties[u"RQ_PRIORITY"][u"SF_IS_REQUIRED"] = u"Y";
  services.subtypeFields[u"3"] = {u"RQ_NAME", u"RQ_PRIORITY"};
  services.postAnswer = u"{ID:5}";
  struct Case {
    const char* road;
    std::function<HRESULT(CQvBaseField&)> run;
    unsigned code;  // of the result
    const char16_t* message;
  };
  const Case cases[] = {
      {"a new subtype drops the fields it lacks",
       [](CQvBaseField& e) {
         EXPECT_EQ(Put(e, u"RQ_TYPE_ID", u"3"), S_OK);
         EXPECT_EQ(Put(e, u"RQ_PRIORITY", u"3"), S_OK);
         const HRESULT hr = Put(e, u"RQ_TYPE_ID", u"2");
         EXPECT_FALSE(e.IsFieldModified(u"RQ_PRIORITY"));
         return hr;
       },
       0, u""},
      {"a post judges the required fields by the subtype",
       [](CQvBaseField& e) { return e.Post(); }, 1307, u"Required field <> can not be empty or SPACE filled."},
      {"a verification judges the field by the subtype",
       [](CQvBaseField& e) {
         VARIANT value;
         VariantInit(&value);
         value.vt = VT_I4;
         value.lVal = 3;
         LONG ok = -1;
         return e._VerifyPutFieldWithErrorOnFail(u"RQ_PRIORITY", value, nullptr, &ok);
       },
       0, u""},
      {"an AutoPost posts the new entity",
       [](CQvBaseField& e) {
         e.put_AutoPost(VARIANT_TRUE);
         return Put(e, u"RQ_PRIORITY", u"3");
       },
       0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    auto entity = Make(true);
    entity->SetLoadedFieldValue(u"RQ_TYPE_ID", u"1");
    int asked = 0;
    int underLock = 0;
    services.onSubtypeQuestion = [&] {
      ++asked;
      if (entity->EntityLock().HeldByThisThread()) ++underLock;
    };
    EXPECT_EQ(Error(c.run(*entity)), std::make_pair(c.code, std::u16string(c.message)));
    EXPECT_GT(asked, 0);
    EXPECT_EQ(underLock, 0);
    services.onSubtypeQuestion = nullptr;
  }
}

// The answers asked before the lock are about the subtype the entity had
// then; when another thread gives it another one meanwhile, the post asks
// again with the lock let go rather than judge by the wrong subtype.
TEST_F(SubtypeTest, APostAsksAgainWhenTheSubtypeChangedBeforeItsLock) {
  services.properties[u"RQ_PRIORITY"][u"SF_IS_REQUIRED"] = u"Y";
  services.postAnswer = u"{ID:5}";
  auto entity = Make(true);
  entity->SetLoadedFieldValue(u"RQ_TYPE_ID", u"1");
  bool changed = false;
  int underLock = 0;
  services.onSubtypeQuestion = [&] {
    if (entity->EntityLock().HeldByThisThread()) ++underLock;
    // Stands for the other thread's put, between the asking and the lock.
    if (!changed) entity->SetLoadedFieldValue(u"RQ_TYPE_ID", u"2");
    changed = true;
  };
  // Subtype 2 does not list the required RQ_PRIORITY: the post goes out.
  EXPECT_EQ(entity->Post(), S_OK);
  EXPECT_EQ(services.posts, 1);
  EXPECT_EQ(underLock, 0);
  services.onSubtypeQuestion = nullptr;
}

TEST_F(SubtypeTest, EntitySubtype) {
  IDispatch* subtype = reinterpret_cast<IDispatch*>(0x1);
  auto entity = Make(true);
  EXPECT_EQ(entity->get_EntitySubtype(&subtype), S_OK);
  EXPECT_EQ(subtype, nullptr);
  EXPECT_EQ(entity->get_EntitySubtype(nullptr), E_POINTER);
  type.subtypeColumn = u"";
  EXPECT_EQ(Make(true)->get_EntitySubtype(&subtype), E_NOTIMPL);
}

}  // namespace
}  // namespace qv::testing

// Reading and putting an entity's fields: names in any case, the modified
// mark, typed access, the checks of a put and what it asks of the server.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "client/core/errors/global_errors.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

IDispatch* const kItem = reinterpret_cast<IDispatch*>(0x10);

TEST_F(EntityTest, NamesIgnoreCaseAndPuttingBackTheOriginalClearsModified) {
  auto entity = Make();
  EXPECT_EQ(Text(*entity, u"bg_status").Str(), u"New");
  EXPECT_EQ(services.loadedGroups, std::vector<int>{0});
  ASSERT_EQ(Put(*entity, u"Bg_Status", u"Open"), S_OK);
  VARIANT_BOOL modified = VARIANT_FALSE;
  entity->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_TRUE);
  // Read as loaded, a modified field still gives the server's text.
  VARIANT loaded;
  ASSERT_EQ(entity->GetFieldValue(u"BG_STATUS", &loaded, nullptr, false), S_OK);
  EXPECT_EQ(CBstr::FromVariant(loaded), u"New");
  VariantClear(&loaded);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"New"), S_OK);
  entity->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_FALSE);
}

TEST_F(EntityTest, UnknownFieldsAndEventVetoesAreRefused) {
  auto entity = Make();
  VARIANT value;
  EXPECT_EQ(Error(entity->get_Field(u"BG_NONE", &value, nullptr)),
            std::make_pair(1308u, std::u16string(u"Invalid field name < BG_NONE >.")));
  EXPECT_EQ(Error(Put(*entity, u"BG_NONE", u"x")).first, 1308u);

  services.vetoGet = true;
  EXPECT_EQ(Error(entity->get_Field(u"BG_STATUS", &value, kItem)),
            std::make_pair(1800u, std::u16string(u"This method is disabled by event handler.")));
  // Without the item there is no event to veto.
  EXPECT_EQ(entity->get_Field(u"BG_STATUS", &value, nullptr), S_OK);
  VariantClear(&value);

  services.vetoGet = false;
  services.vetoSet = true;
  EXPECT_EQ(Error(Put(*entity, u"BG_STATUS", u"Open", kItem)),
            std::make_pair(1800u, std::u16string(u"This method is disabled by event handler.")));
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"New");
  EXPECT_EQ(services.locks, 0);
}

TEST_F(EntityTest, ItemEventsSurroundAReadAndAStore) {
  auto entity = Make();
  VARIANT value;
  ASSERT_EQ(entity->get_Field(u"BG_STATUS", &value, kItem), S_OK);
  VariantClear(&value);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open", kItem), S_OK);
  EXPECT_EQ(services.events, (std::vector<std::u16string>{u"getting BG_STATUS", u"get BG_STATUS",
                                                          u"setting BG_STATUS", u"set BG_STATUS=Open"}));
}

TEST_F(EntityTest, GetFieldLongRefusesA64BitValue) {
  auto entity = Make();
  LONG small = 0;
  EXPECT_EQ(entity->GetFieldLong(u"BG_SMALL", &small), S_OK);
  EXPECT_EQ(small, 42);
  LONG big = 0;
  EXPECT_EQ(Error(entity->GetFieldLong(u"BG_ESTIMATE", &big)),
            std::make_pair(1305u, std::u16string(u"'5000000000' is not a valid integer value.")));
  EXPECT_EQ(big, -1);
  LONGLONG wide = 0;
  EXPECT_EQ(entity->GetFieldLongLong(u"BG_ESTIMATE", &wide), S_OK);
  EXPECT_EQ(wide, 5000000000LL);
  // Text that is no number reads as -1 without an error.
  LONG unreadable = 0;
  EXPECT_EQ(entity->GetFieldLong(u"BG_STATUS", &unreadable), S_FALSE);
  EXPECT_EQ(unreadable, -1);
}

TEST_F(EntityTest, GetFieldBoolIsTrueForYInEitherCaseOnly) {
  struct Case {
    const char16_t* text;
    bool expected;
  };
  for (const Case& c : {Case{u"Y", true}, Case{u"y", true}, Case{u"Yes", false}, Case{u"N", false},
                        Case{u"", false}, Case{u"1", false}}) {
    auto entity = Make(true);
    ASSERT_EQ(Put(*entity, u"BG_SUMMARY", c.text), S_OK);
    bool value = !c.expected;
    EXPECT_EQ(entity->GetFieldBool(u"BG_SUMMARY", &value), S_OK);
    EXPECT_EQ(value, c.expected) << CBstr(c.text).Str().size();
  }
  auto entity = Make(true);
  ASSERT_EQ(entity->PutFieldBool(u"BG_SUMMARY", true), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"Y");
}

TEST_F(EntityTest, TrailingBlanksAreTrimmedAndANoOpPutNeitherLocksNorPosts) {
  auto entity = Make();
  entity->put_AutoPost(VARIANT_TRUE);
  // The field already holds this text once the blanks are gone.
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"New  \t"), S_OK);
  EXPECT_EQ(services.locks, 0);
  EXPECT_EQ(services.posts, 0);
  EXPECT_FALSE(entity->IsFieldModified(u"BG_STATUS"));

  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open "), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"Open");
  EXPECT_EQ(services.locks, 1);
  EXPECT_EQ(services.posts, 1);
  // Only the first change locks; a post ends the change, so the next put
  // is a first change again.
  entity->put_AutoPost(VARIANT_FALSE);
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Hang"), S_OK);
  EXPECT_EQ(services.locks, 2);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Fixed"), S_OK);
  EXPECT_EQ(services.locks, 2);
}

TEST_F(EntityTest, NumbersAndDatesPutAndReadBack) {
  auto entity = Make(true);
  ASSERT_EQ(entity->PutFieldDouble(u"BG_SUMMARY", 2.5), S_OK);
  double number = 0;
  EXPECT_EQ(entity->GetFieldDouble(u"BG_SUMMARY", &number), S_OK);
  EXPECT_EQ(number, 2.5);
  ASSERT_EQ(entity->PutFieldLong(u"BG_SMALL", -7), S_OK);
  LONG small = 0;
  EXPECT_EQ(entity->GetFieldLong(u"BG_SMALL", &small), S_OK);
  EXPECT_EQ(small, -7);
  ASSERT_EQ(entity->PutFieldString(u"BG_STATUS", u"not a date"), S_OK);
  DATE date = 1;
  EXPECT_EQ(entity->GetFieldDate(u"BG_STATUS", &date), S_FALSE);
  EXPECT_EQ(date, 0);
  EXPECT_EQ(entity->GetFieldDouble(u"BG_STATUS", &number), S_FALSE);
  EXPECT_EQ(number, -1.0);
}

TEST_F(EntityTest, IsFieldModifiedGivesTheValueAsLoadedAndUndoRestoresIt) {
  auto entity = Make();
  VARIANT_BOOL modified = VARIANT_TRUE;
  VARIANT loaded;
  VariantInit(&loaded);
  ASSERT_EQ(entity->_IsFieldModified(u"BG_STATUS", &modified, &loaded), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  EXPECT_EQ(loaded.vt, VT_EMPTY);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  ASSERT_EQ(entity->_IsFieldModified(u"BG_STATUS", &modified, &loaded), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  EXPECT_EQ(CBstr::FromVariant(loaded), u"New");
  VariantClear(&loaded);
  ASSERT_EQ(entity->_UndoField(u"BG_STATUS"), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"New");
  EXPECT_FALSE(entity->AnyModified());
}

TEST_F(EntityTest, VirtualEntitiesAreNeitherFetchedNorLocked) {
  auto entity = Make(true);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"");
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(services.loads, 0);
  EXPECT_EQ(services.locks, 0);
}

TEST_F(EntityTest, VirtualIdsCountDownPerType) {
  type.typeNumber = 9001;
  std::vector<LONG> ids;
  for (int i = 0; i < 3; ++i) {
    VARIANT id;
    ASSERT_EQ(Make(true)->get_ID(&id), S_OK);
    ids.push_back(id.lVal);
  }
  type.typeNumber = 9002;
  VARIANT other;
  Make(true)->get_ID(&other);
  EXPECT_EQ(ids, (std::vector<LONG>{-10, -11, -12}));
  EXPECT_EQ(other.lVal, -10);
  VARIANT kept;
  Make(false)->get_ID(&kept);
  EXPECT_EQ(kept.lVal, 7);
}

// Sinks are outside code and are told with the entity's lock let go: a
// sink that hands the item to another thread and waits for it must not
// wait for ever. The sink here looks from another thread whether the lock
// is free, and that thread reads the item when it is.
TEST_F(EntityTest, APutAndItsCheckAskTheSettingSinkWithTheEntitysLockFree) {
  struct Round {
    const char* name;
    std::function<HRESULT(CQvBaseField&, const VARIANT&)> put;
    const char16_t* stored;
  } rounds[] = {
      {"a put", [](CQvBaseField& e, const VARIANT& v) { return e.put_Field(u"BG_STATUS", v, kItem); }, u"Open"},
      {"a check", [](CQvBaseField& e, const VARIANT& v) {
         LONG ok = 0;
         const HRESULT hr = e._VerifyPutFieldWithErrorOnFail(u"BG_STATUS", v, kItem, &ok);
         EXPECT_EQ(ok, 1);
         return hr;
       },
       u"New"},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    auto entity = Make();
    int asked = 0;
    bool free = false;
    CBstr readThere;
    services.whileSetting = [&] {
      ++asked;
      std::thread other([&] {
        free = entity->EntityLock().TryEnter();
        if (!free) return;
        entity->EntityLock().Leave();
        entity->GetFieldString(u"BG_STATUS", readThere);
      });
      other.join();
    };
    VARIANT value;
    VariantInit(&value);
    CBstr(u"Open").CopyToVariant(&value);
    EXPECT_EQ(round.put(*entity, value), S_OK);
    VariantClear(&value);
    services.whileSetting = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(free);
    EXPECT_EQ(readThere.Str(), u"New");
    EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), round.stored);
  }
}

// A field shown by code reads as its folder node and a put of a folder
// looks the folder up: the folder tree makes its nodes through the folder
// factory, whose lock ranks before the entity's. The conversions take a
// lock of the factory's rank here, as that road does, so the checked build
// stops a conversion made under the entity's lock; another thread also
// looks whether the lock is free, for the builds without the check. A put
// whose field another thread changed while it converted is checked again
// against that value before it stores.
TEST_F(EntityTest, ValuesAreConvertedWithTheEntitysLockFree) {
  struct Round {
    const char* name;
    std::function<HRESULT(CQvBaseField&)> run;
    const char16_t* stored;
  } rounds[] = {
      {"a read",
       [](CQvBaseField& e) {
         CBstr text;
         return e.GetFieldString(u"BG_STATUS", text);
       },
       u"New"},
      {"a put", [](CQvBaseField& e) { return Put(e, u"BG_STATUS", u"Open", kItem); }, u"Open"},
      {"a check",
       [](CQvBaseField& e) {
         VARIANT value;
         VariantInit(&value);
         CBstr(u"Open").CopyToVariant(&value);
         LONG ok = 0;
         const HRESULT hr = e._VerifyPutFieldWithErrorOnFail(u"BG_STATUS", value, nullptr, &ok);
         VariantClear(&value);
         return hr;
       },
       u"New"},
  };
  qv::locks::CriticalSection folderFactory{qv::locks::Rank::kFactory, "folder factory"};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    auto entity = Make();
    int converted = 0;
    int heldAt = 0;
    services.whileConverting = [&] {
      ++converted;
      const qv::sys::CriticalSectionLock factory(folderFactory);
      bool free = false;
      std::thread other([&] {
        free = entity->EntityLock().TryEnter();
        if (free) entity->EntityLock().Leave();
      });
      other.join();
      if (!free) ++heldAt;
    };
    EXPECT_EQ(round.run(*entity), S_OK);
    services.whileConverting = nullptr;
    EXPECT_GT(converted, 0);
    EXPECT_EQ(heldAt, 0);
    EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), round.stored);
  }

  // Another thread's put lands while this put prepares its value.
  auto entity = Make();
  int prepares = 0;
  services.whileConverting = [&] {
    if (services.prepared.size() != 1 || prepares++ != 0) return;
    std::thread other([&] { EXPECT_EQ(Put(*entity, u"BG_STATUS", u"Closed"), S_OK); });
    other.join();
  };
  services.prepared.clear();
  EXPECT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  services.whileConverting = nullptr;
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"Open");
  // Prepared again after the other put: once for the other, twice here.
  EXPECT_EQ(services.prepared.size(), 3u);
}

TEST_F(EntityTest, VerifyOnlyRunsTheChecksAndStoresNothing) {
  auto entity = Make();
  VARIANT value;
  VariantInit(&value);
  CBstr(u"Open").CopyToVariant(&value);
  LONG ok = 0;
  EXPECT_EQ(entity->_VerifyPutFieldWithErrorOnFail(u"BG_STATUS", value, nullptr, &ok), S_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"New");
  EXPECT_FALSE(entity->IsFieldModified(u"BG_STATUS"));
  services.managed.insert(u"BG_STATUS");
  EXPECT_EQ(Error(entity->_VerifyPutFieldWithErrorOnFail(u"BG_STATUS", value, nullptr, &ok)).first, 1304u);
  EXPECT_EQ(ok, 0);
  VariantClear(&value);
  // A later put stores again.
  services.managed.clear();
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"Open");
}

TEST_F(EntityTest, FieldsTheUserMayNotSetAreRefusedAndLeftUnchanged) {
  auto entity = Make();
  services.managed.insert(u"BG_SUMMARY");
  EXPECT_EQ(Error(Put(*entity, u"BG_SUMMARY", u"x")),
            std::make_pair(1304u, std::u16string(u"This field cannot be changed directly by user")));
  EXPECT_EQ(Error(Put(*entity, u"bg_attachment", u"Y")).first, 1304u);

  services.modifyRefusal = qv::core::ProductHResult(1300);
  EXPECT_EQ(Error(Put(*entity, u"BG_STATUS", u"Closed")),
            std::make_pair(1300u, std::u16string(u"You do not have the required permissions to execute this action.")));
  EXPECT_EQ(services.unlocks, 1);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"New");
  EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"Crash");
}

TEST_F(EntityTest, AWorkflowAssignmentSkipsTheUserRulesButNotTheValueCheck) {
  services.properties[u"BG_SUMMARY"][u"SF_IS_REQUIRED"] = u"Y";
  services.managed.insert(u"BG_SUMMARY");
  auto entity = Make();
  EXPECT_EQ(Error(Put(*entity, u"BG_SUMMARY", u"")).first, 1304u);
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"", nullptr, PutOrigin::kWorkflowAssignment), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"");
  ASSERT_FALSE(services.prepared.empty());
  EXPECT_TRUE(services.prepared.back().required);
  EXPECT_TRUE(services.prepared.back().blankAllowed);
  // The assignment's mark went with that put only.
  services.managed.clear();
  EXPECT_EQ(Put(*entity, u"BG_SUMMARY", u"x"), S_OK);
  EXPECT_EQ(Put(*entity, u"BG_SUMMARY", u" "), E_INVALIDARG);
  EXPECT_FALSE(services.prepared.back().blankAllowed);
  // Nor does an assignment pass the user's permissions by.
  services.modifyRefusal = qv::core::ProductHResult(1300);
  EXPECT_EQ(Error(Put(*entity, u"BG_SUMMARY", u"y", nullptr, PutOrigin::kWorkflowAssignment)).first, 1300u);
  EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"x");
}

TEST_F(EntityTest, RequiredOverridesStartFromTheMetadata) {
  services.properties[u"BG_STATUS"][u"SF_IS_REQUIRED"] = u"Y";
  auto entity = Make();
  VARIANT_BOOL required = VARIANT_FALSE;
  entity->_GetRequired_(u"bg_status", &required);
  EXPECT_EQ(required, VARIANT_TRUE);
  entity->_GetRequired_(u"BG_SUMMARY", &required);
  EXPECT_EQ(required, VARIANT_FALSE);
  entity->_SetRequired_(u"BG_STATUS", VARIANT_FALSE);
  EXPECT_EQ(Put(*entity, u"BG_STATUS", u""), S_OK);
  entity->_RestoreRequired_(u"BG_STATUS");
  EXPECT_EQ(Put(*entity, u"BG_STATUS", u" x"), S_OK);
  EXPECT_EQ(Put(*entity, u"BG_STATUS", u""), E_INVALIDARG);
}

TEST_F(EntityTest, HiddenFieldsReadAsEmptyText) {
  services.hidden.insert(u"BG_SUMMARY");
  auto entity = Make();
  EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"");
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"New");
}

TEST_F(EntityTest, ExtensionsMayTakeOverOrReplaceAPut) {
  auto entity = Make();
  services.extensionResult = S_OK;
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"New");
  services.extensionResult = S_FALSE;
  services.extensionReplacement = u"Fixed";
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"Fixed");
}

TEST_F(EntityTest, FieldGroupsAndTheirNames) {
  std::vector<CBstr> virtualNames{u"BG_SUMMARY", u"BG_VC_VERSION"};
  auto entity = Make();
  EXPECT_EQ(entity->GetFieldGroupNames(3).Str(), u"BG_STATUS,BG_SUMMARY,BG_ESTIMATE,BG_SMALL,BG_ATTACHMENT");
  ASSERT_EQ(entity->SetFieldGroup(&virtualNames, 1, 3), S_OK);
  EXPECT_EQ(entity->GetFieldGroupNames(3).Str(), u"BG_STATUS,BG_ESTIMATE,BG_SMALL,BG_ATTACHMENT");
  EXPECT_EQ(entity->GetFieldGroupNames(1).Str(), u"BG_USER_01");
  // A name of a group handed over later becomes known, and is fetched
  // with that group.
  group1.push_back(u"BG_USER_02");
  EXPECT_EQ(Error(Put(*entity, u"BG_USER_02", u"x")).first, 1308u);
  ASSERT_EQ(entity->SetFieldGroup(&group1, 2, 1), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_USER_02").Str(), u"");
  EXPECT_EQ(services.loadedGroups.back(), 1);
  EXPECT_EQ(entity->SetFieldGroup(&group1, 2, 4), E_INVALIDARG);
}

TEST_F(EntityTest, TheNeighbourhoodIsThePageOfTheIndex) {
  const std::vector<CBstr> ids{u"1", u"2", u"3", u"4", u"5"};
  struct Case {
    LONG chunk;
    LONG index;
    std::vector<CBstr> expected;
  };
  for (const Case& c : {Case{2, 0, {u"1", u"2"}}, Case{2, 3, {u"3", u"4"}}, Case{2, 4, {u"5"}},
                        Case{60, 4, ids},
                        // A type without a usable page size keeps the whole list.
                        Case{0, 3, ids}, Case{-1, 3, ids}}) {
    type.fetchChunkSize = c.chunk;
    auto entity = Make();
    ASSERT_EQ(entity->SetNeighborhood(&ids, c.index), S_OK);
    EXPECT_EQ(entity->Neighborhood(), c.expected) << c.chunk << " " << c.index;
  }
  auto entity = Make(true);
  EXPECT_EQ(entity->SetNeighborhood(&ids, 1), S_OK);
  EXPECT_TRUE(entity->Neighborhood().empty());
  EXPECT_EQ(entity->SetNeighborhood(&ids, -1), E_INVALIDARG);
  EXPECT_EQ(entity->SetNeighborhood(nullptr, 0), E_POINTER);
}

}  // namespace
}  // namespace qv::testing

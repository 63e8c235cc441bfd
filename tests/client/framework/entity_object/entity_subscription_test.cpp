// An entity among its project's subscribers: what the project tells its
// key reaches the entity's services, it leaves when it goes, and a CREATE
// moves its registrations and its cached object to the server's key and
// tells what was registered under it, with the entity's lock let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/core/project/project_map.h"
#include "client/core/text/value_text.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "tests/client/framework/entity_object/entity_fixture.h"
#include "tests/client/framework/entity_object/hiding_customization.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {
namespace entity_subscription {

const CKeyedText kNoParent{-1, CBstr()};
const CKeyedText kFolder{10, CBstr(u"1")};

// Something registered under an entity's key: a list of its children, say.
class Child : public ISubscriber {
 public:
  explicit Child(CQvBaseField* parent = nullptr) : parent_(parent) {}
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    told.push_back(std::to_string(eventValue) + ":" + std::string(text.View().begin(), text.View().end()));
    if (parent_) {
      // Another thread can have the parent's lock only if the telling
      // thread let go of it.
      std::thread other([this] {
        parentFree = parent_->EntityLock().TryEnter();
        if (parentFree) parent_->EntityLock().Leave();
      });
      other.join();
    }
    if (!reply.empty()) text = CBstr(reply);
    return answer;
  }
  std::vector<std::string> told;
  bool parentFree = false;
  LONG answer = 0;
  std::u16string reply;  // empty: the text stays

 private:
  CQvBaseField* parent_;
};

class CachedItem : public ICachedEntity {
 public:
  bool IsAnyFieldModified() const override { return false; }
};

class EntitySubscription : public EntityTest {
 protected:
  EntitySubscription() {
    session.maker->customization = customization;
    // The store the session made has no registry: it is made again with
    // the framework's.
    session.project = RefPtr<CProjectData>();
    DetachProjectData(FieldsSession::kKey, CBstr(u"ann"), 0);
    session.maker->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    session.project = AttachProjectData(FieldsSession::kKey, CBstr(u"ann"), CBstr());
  }

  // An entity bound to the session's project: id 7, or a new one.
  std::shared_ptr<CQvBaseField> Bind(bool isVirtual = false) {
    auto entity = std::make_shared<CQvBaseField>(type, services);
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 7;
    EXPECT_EQ(entity->InitializeEntity(session.link, isVirtual, isVirtual, false, id), S_OK);
    entity->SetFieldGroup(&group0, 1, 0);
    return entity;
  }
  // The answer of the key's subscribers to an event, and the text back.
  std::pair<LONG, std::u16string> Ask(const CKeyedText& key, LONG event, const char16_t* parameter) {
    CBstr text(parameter);
    const LONG answer = session.project->QuerySubscriberOf(key, event, text, nullptr);
    return {answer, text.Str()};
  }

  FieldsSession session;
  std::shared_ptr<HidingCustomization> customization = std::make_shared<HidingCustomization>();
};

TEST_F(EntitySubscription, AnEntityHearsItsKeyUntilItGoes) {
  auto entity = Bind();
  ASSERT_EQ(entity->Subscribe(kFolder), S_OK);
  // Registered under its key text, the one the project's caches use.
  const CKeyedText key{1, entity->GetKeyText()};
  EXPECT_EQ(key.text, SetIdInText(key.text, entity->TableName(), 7));
  EXPECT_NE(key.text, CBstr(u"7"));
  EXPECT_EQ(entity->SubscriptionKey(), key);

  services.notifyAnswer = u"Fixed";
  EXPECT_EQ(Ask(key, 17, u"BG_STATUS"), std::make_pair(LONG{0}, std::u16string(u"Fixed")));
  CBstr text(u"0");
  EXPECT_EQ(session.project->NotifyAll(kFolder, 13, text, nullptr), 1);
  using Told = std::vector<std::pair<LONG, std::u16string>>;
  EXPECT_EQ(services.notified, (Told{{17, u"BG_STATUS"}, {13, u"0"}}));

  // A refusal is the answer.
  services.notifyResult = E_ACCESSDENIED;
  EXPECT_EQ(Ask(key, 18, u"BG_STATUS").first, E_ACCESSDENIED);

  // Registering again moves it below the new parent.
  ASSERT_EQ(entity->Subscribe(CKeyedText{10, CBstr(u"2")}), S_OK);
  services.notified.clear();
  EXPECT_EQ(session.project->NotifyAll(kFolder, 13, text, nullptr), 1);
  EXPECT_TRUE(services.notified.empty());

  // Given another id, it is heard under its new key, below its parent.
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 9;
  entity->InitializeState(false, false, false, id, false);
  const CKeyedText moved{1, SetIdInText(key.text, entity->TableName(), 9)};
  EXPECT_EQ(entity->SubscriptionKey(), moved);
  EXPECT_EQ(Ask(key, 13, u"0").first, 1);
  services.notifyResult = S_OK;
  EXPECT_EQ(Ask(moved, 13, u"0").first, 0);
  services.notified.clear();
  EXPECT_EQ(session.project->NotifyAll(CKeyedText{10, CBstr(u"2")}, 13, text, nullptr), 1);
  EXPECT_EQ(services.notified.size(), 1u);

  entity.reset();
  EXPECT_EQ(Ask(moved, 13, u"0").first, 1);
}

TEST_F(EntitySubscription, OnlyABoundEntityHeldBySharedPointerSubscribes) {
  auto unbound = std::make_shared<CQvBaseField>(type, services);
  EXPECT_EQ(unbound->Subscribe(kNoParent), E_UNEXPECTED);
  CQvBaseField unshared(type, services);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 8;
  ASSERT_EQ(unshared.InitializeEntity(session.link, false, false, false, id), S_OK);
  EXPECT_EQ(unshared.Subscribe(kNoParent), E_UNEXPECTED);
  EXPECT_EQ(unshared.SubscriptionKey().kind, -1);
  EXPECT_EQ(Ask(CKeyedText{1, CBstr(u"8")}, 13, u"0").first, 1);
}

TEST_F(EntitySubscription, ACreateMovesTheEntityToItsNewKeyAndTellsWhatIsUnderIt) {
  auto entity = Bind(true);
  const CBstr temporary = entity->GetKeyText();
  VARIANT temporaryId;
  VariantInit(&temporaryId);
  ASSERT_EQ(entity->get_ID(&temporaryId), S_OK);
  ASSERT_EQ(temporaryId.vt, VT_I4);
  ASSERT_LT(temporaryId.lVal, 0);
  ASSERT_EQ(temporary, SetIdInText(temporary, entity->TableName(), temporaryId.lVal));
  const CKeyedText oldKey{1, temporary};
  ASSERT_EQ(entity->Subscribe(kFolder), S_OK);
  // A list of the new entity's children, registered below it.
  const auto children = std::make_shared<Child>(entity.get());
  const CKeyedText childrenKey{4 | CKeyedText::kPatternBit, temporary};
  session.project->Subscribe(children, childrenKey, oldKey);
  {
    const auto lock = session.project->Lock();
    session.project->GetObjectCacheForTable(u"BUG").Insert(temporary, RefPtr<ICachedEntity>(new CachedItem()));
  }

  services.postAnswer = u"{ID:42}";
  ASSERT_EQ(entity->Post(), S_OK);
  const CBstr created = SetIdInText(temporary, entity->TableName(), 42);
  const CKeyedText newKey{1, created};
  EXPECT_EQ(entity->SubscriptionKey(), newKey);
  services.notifyAnswer = u"here";
  EXPECT_EQ(Ask(newKey, 17, u"BG_STATUS"), std::make_pair(LONG{0}, std::u16string(u"here")));
  EXPECT_EQ(Ask(oldKey, 17, u"BG_STATUS").first, 1);

  EXPECT_EQ(children->told,
            (std::vector<std::string>{"9:" + std::string(created.View().begin(), created.View().end())}));
  EXPECT_TRUE(children->parentFree);
  CBstr text(u"0");
  session.project->NotifyAll(newKey, 13, text, nullptr);
  EXPECT_EQ(children->told.size(), 2u);

  {
    const auto lock = session.project->Lock();
    CDispCache& objects = session.project->GetObjectCacheForTable(u"BUG");
    EXPECT_TRUE(objects.Contains(created));
    EXPECT_FALSE(objects.Contains(temporary));
  }
  // A post of an existing entity tells nobody.
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  services.postAnswer = u"";
  ASSERT_EQ(entity->Post(), S_OK);
  EXPECT_EQ(children->told.size(), 2u);
  session.project->Unsubscribe(children.get(), childrenKey);
}

// A put with AutoPost that creates the entity tells what is registered
// under it as a post does: once the entity's lock is let go.
TEST_F(EntitySubscription, AnAutoPostThatCreatesTellsWhatIsUnderItWithTheLockLetGo) {
  auto entity = Bind(true);
  const CBstr temporary = entity->GetKeyText();
  ASSERT_EQ(entity->Subscribe(kFolder), S_OK);
  const auto children = std::make_shared<Child>(entity.get());
  const CKeyedText childrenKey{4 | CKeyedText::kPatternBit, temporary};
  session.project->Subscribe(children, childrenKey, CKeyedText{1, temporary});

  services.postAnswer = u"{ID:43}";
  ASSERT_EQ(entity->put_AutoPost(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(services.posts, 1);
  const CBstr created = SetIdInText(temporary, entity->TableName(), 43);
  EXPECT_EQ(children->told,
            (std::vector<std::string>{"9:" + std::string(created.View().begin(), created.View().end())}));
  EXPECT_TRUE(children->parentFree);
  session.project->Unsubscribe(children.get(), childrenKey);
}

// A dependent entity tells its owner (what it was registered below) an
// event and gets the owner's answer; an owner tells the objects registered
// below it, all of them or those of one type.
TEST_F(EntitySubscription, OwnerAndDependentsHearTheEntitysEvents) {
  auto entity = Bind();
  CBstr text(u"ADD_DES1");
  // Not registered, or registered without an owner: nobody to tell.
  EXPECT_EQ(entity->SendOwnerEvent(14, text), S_FALSE);
  ASSERT_EQ(entity->Subscribe(kNoParent), S_OK);
  EXPECT_EQ(entity->SendOwnerEvent(14, text), S_FALSE);
  // An owner that is not loaded is not told either.
  ASSERT_EQ(entity->Subscribe(kFolder), S_OK);
  EXPECT_EQ(entity->SendOwnerEvent(14, text), S_FALSE);

  const auto owner = std::make_shared<Child>();
  session.project->Subscribe(owner, kFolder, kNoParent);
  owner->reply = u"3";
  text = CBstr(u"");
  EXPECT_EQ(entity->SendOwnerEvent(7, text), S_OK);
  EXPECT_EQ(text.Str(), u"3");  // the owner answers in the text
  owner->reply.clear();
  owner->answer = E_ACCESSDENIED;
  text = CBstr(u"ADD_DES1");
  EXPECT_EQ(entity->SendOwnerEvent(14, text), E_ACCESSDENIED);
  EXPECT_EQ(owner->told, (std::vector<std::string>{"7:", "14:ADD_DES1"}));

  // The entity's dependents: a design step (type 12) and another kind.
  const CKeyedText key = entity->SubscriptionKey();
  const auto step = std::make_shared<Child>();
  const auto other = std::make_shared<Child>();
  session.project->Subscribe(step, CKeyedText{12, CBstr(u"S1")}, key);
  session.project->Subscribe(other, CKeyedText{7, CBstr(u"R1")}, key);
  text = CBstr(u"{TS_NAME:Login}");
  EXPECT_EQ(entity->NotifyDependents(12, text, 12), S_OK);
  EXPECT_EQ(step->told, (std::vector<std::string>{"12:{TS_NAME:Login}"}));
  EXPECT_TRUE(other->told.empty());
  text = CBstr(u"0");
  EXPECT_EQ(entity->NotifyDependents(13, text), S_OK);
  EXPECT_EQ(step->told.size(), 2u);
  EXPECT_EQ(other->told, (std::vector<std::string>{"13:0"}));
  // A list of the entity's items (registered as a pattern) that fails is
  // the result.
  const auto list = std::make_shared<Child>();
  list->answer = E_FAIL;
  const CKeyedText listKey{12 | CKeyedText::kPatternBit, key.text};
  session.project->Subscribe(list, listKey, key);
  EXPECT_EQ(entity->NotifyDependents(13, text), E_FAIL);
  session.project->Unsubscribe(list.get(), listKey);

  session.project->Unsubscribe(owner.get(), kFolder);
  session.project->Unsubscribe(step.get(), CKeyedText{12, CBstr(u"S1")});
  session.project->Unsubscribe(other.get(), CKeyedText{7, CBstr(u"R1")});
}

}  // namespace entity_subscription
}  // namespace qv::testing

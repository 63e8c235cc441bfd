// The small routines entity classes share with the factory overrides: the
// entity reference of an entity living inside a COM object, and the reader
// of a condition list's answer.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "client/framework/factory/factory_entity.h"
#include "client/framework/factory_overrides/com_entity_ref.h"
#include "client/framework/factory_overrides/condition_list_reader.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// A COM object with an entity part: counted by its IUnknown, gone at 0.
class EntityObject final : public IUnknown {
 public:
  // The flag is the caller's and must outlive the object, since Release sets it just before the
  // deletion.
  explicit EntityObject(bool& gone) : gone_(gone) {
    auto binding = std::make_shared<CItemBinding>();
    binding->services = std::make_shared<FakeEntityServices>();
    entity = std::make_unique<CFactoryEntity>(binding);
  }
  // No interface is ever handed out, so MakeComEntityRef has to manage with AddRef and Release.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The count is copied first because the object may be deleted below, after which count_ can no
    // longer be read.
    const ULONG left = --count_;
    if (left == 0) {
      gone_ = true;
      delete this;
    }
    return left;
  }
  ULONG Count() const { return count_; }
  std::unique_ptr<CFactoryEntity> entity;

 private:
  bool& gone_;
  // Starts at the creator's own reference, which the tests give back with Release.
  ULONG count_ = 1;
};

TEST(ComEntityRef, TheObjectLivesAsLongAsTheLastReferenceToItsEntity) {
  bool gone = false;
  auto* object = new EntityObject(gone);
  // One COM reference is taken for the whole group of shared pointers: the count goes from 1 to 2
  // here and stays at 2 when second is copied from first. Only the last pointer to go releases it.
  std::shared_ptr<CQvBaseField> first = MakeComEntityRef(object, object->entity.get());
  ASSERT_EQ(first.get(), object->entity.get());
  EXPECT_EQ(object->Count(), 2u);
  std::shared_ptr<CQvBaseField> second = first;
  EXPECT_EQ(object->Count(), 2u);

  object->Release();  // the creator's reference
  EXPECT_FALSE(gone);
  first.reset();
  EXPECT_FALSE(gone);
  second.reset();
  EXPECT_TRUE(gone);

  // Nothing to refer to: nothing is taken.
  bool unused = false;
  auto* other = new EntityObject(unused);
  // With either argument null the result is null and AddRef is not called, so the count stays 1
  // and the test still has to release the object itself.
  EXPECT_EQ(MakeComEntityRef(other, nullptr), nullptr);
  EXPECT_EQ(MakeComEntityRef(nullptr, other->entity.get()), nullptr);
  EXPECT_EQ(other->Count(), 1u);
  other->Release();
}

// Items are replaced, ratios are appended to. The ids 1 and 2 give way to the answer's keys, while
// 9 stays in front. A record without Ratio appends nothing, so two conditions may add one ratio.
TEST(ConditionListReader, TheAnswersKeysBecomeTheItemsAndABadRecordEmptiesThem) {
  constexpr HRESULT kInvalidKey = static_cast<HRESULT>(0x800403F3);
  struct Case {
    const char* what;
    const char16_t* answer;
    HRESULT expected;
    std::vector<LONG> items;
    std::vector<LONG> ratios;  // after the one held before
  };
  const Case cases[] = {
      {"two conditions", u"{CN_COND_ID:3,Ratio:50}{CN_COND_ID:5}", S_OK, {3, 5}, {9, 50}},
      {"no records", u"", S_OK, {}, {9}},
      {"the second without a key", u"{CN_COND_ID:3,Ratio:50}{Ratio:20}{CN_COND_ID:6}", kInvalidKey, {}, {9, 50, 20}},
  };
  // In the last case the second record's ratio 20 is appended before its missing key is noticed.
  // Reading stops there, so key 6 is never taken; the items end up empty, but the ratios already
  // added remain.
  for (const Case& c : cases) {
    qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "condition list"};
    std::vector<LONG> items{1, 2};
    std::vector<LONG> ratios{9};
    TakeThreadErrorDescription();
    EXPECT_EQ(ReadConditionList({lock, items, ratios}, CBstr(c.answer), GUID{}), c.expected) << c.what;
    EXPECT_EQ(items, c.items) << c.what;
    EXPECT_EQ(ratios, c.ratios) << c.what;
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"Invalid key value.") << c.what;
    }
  }
}

}  // namespace
}  // namespace qv::testing

/*
 * Tests the part of a trace entity that knows its owner requirement and its direction, builds its
 * key text and leaves the subscription registry on destruction. FakeBase plays the object the
 * trace is bound to and supplies the key text, the store and the subscriber. FakeStore holds a
 * real CProjectData whose registry is replaced by one that records each Unsubscribe. A test lets a
 * trace go out of scope and then reads the recorded calls, so base and store have to outlive the
 * trace.
 */
#include "client/core/entities/base_trace_entity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/factories/table_names.h"
#include "client/core/project/project_data.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::NumberArg;

struct Unsubscription {
  // Kept only to compare identity; nothing is called through it.
  const ISubscriber* subscriber;
  LONG kind;
  std::u16string key;
};

// The store's registry, as far as leaving it goes.
class RecordingRegistry : public ISubscriptionRegistry {
 public:
  // Writes into a list owned by FakeStore, so the records can still be read whatever becomes of
  // the registry.
  explicit RecordingRegistry(std::vector<Unsubscription>& calls) : calls_(calls) {}
  void Subscribe(const std::shared_ptr<ISubscriber>&, const CKeyedText&, const CKeyedText&) override {}
  void Unsubscribe(const ISubscriber* subscriber, const CKeyedText& key) override {
    calls_.push_back({subscriber, key.kind, key.text.Str()});
  }
  void MoveSubscriptions(const CKeyedText&, const CKeyedText&) override {}
  LONG Query(const CKeyedText&, LONG&, CBstr&, void*, ISubscriberTeller&) override { return 1; }
  LONG Notify(const CKeyedText&, LONG, LONG, CBstr&, void*, ISubscriberTeller&) override { return 0; }
  void RemoveSubscription(const CKeyedText&, const ISubscriber*) override {}
  void Clear() override {}

 private:
  std::vector<Unsubscription>& calls_;
};

// A project store whose registry records who leaves it.
class FakeStore {
 public:
  FakeStore() {
    maker_->makeRegistry = [this] { return std::make_unique<RecordingRegistry>(calls); };
    // The maker is installed only for the length of this constructor, so the project store has to
    // be built inside it.
    qv::testing::InstalledServices installed(maker_);
    store = std::make_unique<CProjectData>(CBstr());
  }
  // Shuts the store down while calls and the maker are still alive.
  ~FakeStore() { store->Shutdown(); }

  // Declared before store and therefore destroyed after it, because the registry keeps a reference
  // to this list.
  std::vector<Unsubscription> calls;
  std::unique_ptr<CProjectData> store;

 private:
  std::shared_ptr<qv::testing::FakeServiceMaker> maker_ = std::make_shared<qv::testing::FakeServiceMaker>();
};

class FakeBase : public ITraceEntityBase, public ISubscriber {
 public:
  CBstr BaseKeyText(const CBstr& suffix) const override { return CBstr(u"REQ_TRACE:42") + suffix; }
  bool IsVirtual() const override { return isVirtual; }
  CProjectData* ProjectStore() const override { return store; }
  // The interface asks for a modifiable subscriber from a const method, hence the cast.
  ISubscriber* Subscriber() const override { return const_cast<FakeBase*>(this); }
  LONG OnNotify(LONG&, CBstr&, void*) override { return 0; }

  bool isVirtual = false;
  CProjectData* store = nullptr;
};

TEST(BaseTraceEntity, ANewTraceBelongsToNoRequirementAndPointsTowardsIt) {
  CQvBaseTraceEntity trace;
  EXPECT_EQ(trace.OwnerRequirementId().vt, VT_I4);
  EXPECT_EQ(trace.OwnerRequirementId().lVal, -1);
  EXPECT_EQ(trace.Direction(), 0);
  EXPECT_EQ(trace.TypeEntry().typeNumber, 35);
  EXPECT_EQ(trace.TypeEntry().tableName.Str(), std::u16string(REQ_TRACE_TABLE));
  // Compares addresses: the trace refers to the one shared type entry and does not hold a copy.
  EXPECT_EQ(&trace.TypeEntry(), &TraceTypeEntry());
}

TEST(BaseTraceEntity, TheDirectionChoosesTheOwnersSideAndTheRequestText) {
  // The value -2 shows that any direction other than 0 is meant to take the same side as 1.
  const struct {
    LONG direction;
    const char16_t* field;
    const char16_t* text;
  } cases[] = {{0, u"RT_TO_REQ_ID", u"TRACED_FROM"}, {1, u"RT_FROM_REQ_ID", u"TRACED_TO"},
               {-2, u"RT_FROM_REQ_ID", u"TRACED_TO"}};
  for (const auto& c : cases) {
    CQvBaseTraceEntity trace;
    ASSERT_EQ(trace.Initialize(NumberArg(7), c.direction), S_OK);
    EXPECT_EQ(std::u16string(trace.OwnerField()), c.field) << c.direction;
    EXPECT_EQ(std::u16string(trace.DirectionText()), c.text) << c.direction;
  }
}

TEST(BaseTraceEntity, AStoredTraceLeavesTheRegistryUnderItsOwnKey) {
  const struct {
    bool initialize;
    bool isVirtual;
    // The expected key is the base's text, the owner and the direction, joined by bars. Owner 7
    // with direction 1 gives REQ_TRACE:42|7|1; an uninitialized trace uses -1 and 0; a virtual
    // base leads to no call.
    std::vector<std::u16string> keys;
  } cases[] = {
      {false, false, {u"REQ_TRACE:42|-1|0"}},
      {true, false, {u"REQ_TRACE:42|7|1"}},
      {true, true, {}},
  };
  for (const auto& c : cases) {
    FakeStore store;
    FakeBase base;
    base.store = store.store.get();
    base.isVirtual = c.isVirtual;
    {
      // The inner scope ends the trace's life while base and store still exist; its destructor is
      // what makes the recorded call.
      CQvBaseTraceEntity trace;
      trace.BindBase(&base);
      if (c.initialize) {
        ASSERT_EQ(trace.Initialize(NumberArg(7), 1), S_OK);
      }
    }
    // Stops the test on a wrong count, as the loop below indexes the recorded calls.
    ASSERT_EQ(store.calls.size(), c.keys.size());
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(store.calls[i].subscriber, static_cast<ISubscriber*>(&base));
      EXPECT_EQ(store.calls[i].kind, 35);
      EXPECT_EQ(store.calls[i].key, c.keys[i]);
    }
  }
}

TEST(BaseTraceEntity, AnUnboundTraceGoesQuietlyAndFreesATextOwner) {
  FakeBase unbound;  // bound to a base without a store
  auto trace = std::make_unique<CQvBaseTraceEntity>();
  VARIANT owner;
  VariantInit(&owner);
  owner.vt = VT_BSTR;
  owner.bstrVal = qv::AllocBstr(u"REQ-9");
  ASSERT_EQ(trace->Initialize(owner, 0), S_OK);
  VariantClear(&owner);  // the trace holds a copy of its own
  // Without a base the key has no leading text and starts at the first bar.
  EXPECT_EQ(trace->KeyText(CBstr()).Str(), u"|REQ-9|0");
  trace->BindBase(&unbound);
  // The suffix belongs to the base's part of the key, so it comes before the owner and not at the
  // end.
  EXPECT_EQ(trace->KeyText(CBstr(u"#s")).Str(), u"REQ_TRACE:42#s|REQ-9|0");
  trace.reset();  // the sanitizer reports a text the trace failed to free
  // Built and destroyed without a base or an owner, the barest case the destructor has to handle.
  CQvBaseTraceEntity never;
}

}  // namespace

#include "client/core/base_trace_entity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/table_names.h"
#include "platform/automation/bstr.h"

namespace {

struct Unsubscription {
  const void* subscriber;
  LONG kind;
  std::u16string key;
};

class FakeStore : public ISubscriptionStore {
 public:
  void Unsubscribe(const void* subscriber, const CKeyedText& key) override {
    calls.push_back({subscriber, key.kind, key.text.Str()});
  }
  std::vector<Unsubscription> calls;
};

class FakeBase : public ITraceEntityBase {
 public:
  CBstr BaseKeyText(const CBstr& suffix) const override { return CBstr(u"REQ_TRACE:42") + suffix; }
  bool IsVirtual() const override { return isVirtual; }
  ISubscriptionStore* ProjectStore() const override { return store; }

  bool isVirtual = false;
  ISubscriptionStore* store = nullptr;
};

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

TEST(BaseTraceEntity, ANewTraceBelongsToNoRequirementAndPointsTowardsIt) {
  CQvBaseTraceEntity trace;
  EXPECT_EQ(trace.OwnerRequirementId().vt, VT_I4);
  EXPECT_EQ(trace.OwnerRequirementId().lVal, -1);
  EXPECT_EQ(trace.Direction(), 0);
  EXPECT_EQ(trace.TypeEntry().typeNumber, 35);
  EXPECT_EQ(trace.TypeEntry().tableName.Str(), std::u16string(REQ_TRACE_TABLE));
  EXPECT_EQ(&trace.TypeEntry(), &TraceTypeEntry());
}

TEST(BaseTraceEntity, TheDirectionChoosesTheOwnersSideAndTheRequestText) {
  const struct {
    LONG direction;
    const char16_t* field;
    const char16_t* text;
  } cases[] = {{0, u"RT_TO_REQ_ID", u"TRACED_FROM"}, {1, u"RT_FROM_REQ_ID", u"TRACED_TO"},
               {-2, u"RT_FROM_REQ_ID", u"TRACED_TO"}};
  for (const auto& c : cases) {
    CQvBaseTraceEntity trace;
    ASSERT_EQ(trace.Initialize(Long(7), c.direction), S_OK);
    EXPECT_EQ(std::u16string(trace.OwnerField()), c.field) << c.direction;
    EXPECT_EQ(std::u16string(trace.DirectionText()), c.text) << c.direction;
  }
}

TEST(BaseTraceEntity, AStoredTraceLeavesTheRegistryUnderItsOwnKey) {
  const struct {
    bool initialize;
    bool isVirtual;
    std::vector<std::u16string> keys;
  } cases[] = {
      {false, false, {u"REQ_TRACE:42|-1|0"}},
      {true, false, {u"REQ_TRACE:42|7|1"}},
      {true, true, {}},
  };
  for (const auto& c : cases) {
    FakeStore store;
    FakeBase base;
    base.store = &store;
    base.isVirtual = c.isVirtual;
    const void* address = nullptr;
    {
      CQvBaseTraceEntity trace;
      address = &trace;
      trace.BindBase(&base);
      if (c.initialize) {
        ASSERT_EQ(trace.Initialize(Long(7), 1), S_OK);
      }
    }
    ASSERT_EQ(store.calls.size(), c.keys.size());
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(store.calls[i].subscriber, address);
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
  EXPECT_EQ(trace->KeyText(CBstr()).Str(), u"|REQ-9|0");
  trace->BindBase(&unbound);
  EXPECT_EQ(trace->KeyText(CBstr(u"#s")).Str(), u"REQ_TRACE:42#s|REQ-9|0");
  trace.reset();  // the sanitizer reports a text the trace failed to free
  CQvBaseTraceEntity never;
}

}  // namespace

#pragma once
// The order in which an object's QueryInterface looks for interfaces, read
// from its class's interface map without making the object: chained base
// maps are walked in place, and an interface listed twice counts where it
// is first found (a later entry is never reached).
#include <algorithm>
#include <vector>

#include "platform/com/object.h"

namespace qv::testing {

// nullptr stands for a blind aggregate, which may answer anything.
inline void AppendInterfaceOrder(const qv::com::InterfaceEntry* map, std::vector<const IID*>& order) {
  using Kind = qv::com::InterfaceEntry::Kind;
  for (const qv::com::InterfaceEntry* e = map; e->kind != Kind::kEnd; ++e) {
    switch (e->kind) {
      case Kind::kInterface:
      case Kind::kAggregate:
        if (std::none_of(order.begin(), order.end(), [&](const IID* seen) { return seen && *seen == *e->iid; })) {
          order.push_back(e->iid);
        }
        break;
      case Kind::kChain: AppendInterfaceOrder(e->base_map(), order); break;
      case Kind::kAggregateBlind: order.push_back(nullptr); break;
      case Kind::kEnd: break;
    }
  }
}

inline std::vector<const IID*> InterfaceOrder(const qv::com::InterfaceEntry* map) {
  std::vector<const IID*> order;
  AppendInterfaceOrder(map, order);
  return order;
}

}  // namespace qv::testing

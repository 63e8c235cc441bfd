#include "client/framework/link_factories/item_classes.h"

#include <atomic>

namespace {

// Installed once when the module loads, read by every factory on any
// thread.
std::atomic<const LinkItemClass*> links{nullptr};
std::atomic<const LinkItemClass*> traces{nullptr};

}  // namespace

void SetLinkItemClass(const LinkItemClass* installed) { links.store(installed); }
void SetTraceItemClass(const LinkItemClass* installed) { traces.store(installed); }
const LinkItemClass* LinkItems() { return links.load(); }
const LinkItemClass* TraceItems() { return traces.load(); }

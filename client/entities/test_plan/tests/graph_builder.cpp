#include "client/entities/test_plan/tests/graph_builder.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "graph builder maker"};
  GraphBuilderMaker maker;
};

// Function-local: a module's load-time constructors may install a maker
// before namespace-scope objects are built.
Installed& Slot() {
  static Installed* const slot = new Installed;
  return *slot;
}

}  // namespace

void SetGraphBuilderMaker(GraphBuilderMaker maker) {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.maker = std::move(maker);
}

HRESULT MakeGraphBuilder(const CRemApiLinkXPtr& link, std::shared_ptr<ITestGraphBuilder>& builder) {
  builder.reset();
  GraphBuilderMaker maker;
  {
    Installed& slot = Slot();
    const std::lock_guard guard(slot.lock);
    maker = slot.maker;
  }
  // Called with the slot's lock let go: the maker may call the server.
  if (!maker) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = maker(link, builder);
  if (SUCCEEDED(hr) && !builder) return REGDB_E_CLASSNOTREG;
  return hr;
}

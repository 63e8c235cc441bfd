/*
 * Keeps the process's open project stores in one map behind a single lock and hands out counted
 * references to them. Attaching finds or makes a store, looking up changes no connection count,
 * and detaching counts a connection out. That count, not the references still held, decides when a
 * store is shut down, so each counted attach needs one detach with the same key and user.
 */
#include "client/core/project/project_map.h"

#include <map>
#include <mutex>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "platform/text/case.h"
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kInvalidProjectData = 5010;
constexpr UINT kInvalidProjectDataMessage = 219;

using MapKey = std::pair<CBstr, CBstr>;

struct MapKeyLess {
  // Case is ignored, so "Demo" with "ann" and "DEMO" with "Ann" share a store.
  bool operator()(const MapKey& a, const MapKey& b) const {
    const auto first = qv::text::CompareNoCase(a.first.View(), b.first.View());
    if (first != 0) return first < 0;
    return qv::text::CompareNoCase(a.second.View(), b.second.View()) < 0;
  }
};

struct ProjectMap {
  qv::locks::Mutex lock{qv::locks::Rank::kProjectMap, "project map"};
  std::map<MapKey, RefPtr<CProjectData>, MapKeyLess> entries;
};

ProjectMap& Map() {
  static ProjectMap map;
  return map;
}

}  // namespace

RefPtr<CProjectData> AttachProjectData(const CBstr& projectKey, const CBstr& userName, const CBstr& sessionRecord,
                                       bool reconnect) {
  ProjectMap& map = Map();
  const std::lock_guard lock(map.lock);
  auto [entry, created] = map.entries.try_emplace(MapKey(projectKey, userName));
  if (created) {
    entry->second = RefPtr<CProjectData>(new CProjectData(sessionRecord));
  } else if (!reconnect) {
    // A new store already starts at 1, so a second connection makes it 2.
    ++entry->second->connectionCount;
  }
  return entry->second;
}

void DetachProjectData(const CBstr& projectKey, const CBstr& userName, ULONG linkId) {
  // Keeps the store alive after the erase drops the map's reference, until Shutdown has run
  // outside the lock.
  RefPtr<CProjectData> last(static_cast<CProjectData*>(nullptr));
  {
    ProjectMap& map = Map();
    const std::lock_guard lock(map.lock);
    const auto entry = map.entries.find(MapKey(projectKey, userName));
    if (entry == map.entries.end()) return;
    if (--entry->second->connectionCount > 0) {
      entry->second->RemoveLinkLists(linkId);
      return;
    }
    last = entry->second;
    map.entries.erase(entry);
  }
  last->Shutdown();
}

HRESULT FindProjectData(const CBstr& projectKey, const CBstr& userName, RefPtr<CProjectData>& data) {
  ProjectMap& map = Map();
  const std::lock_guard lock(map.lock);
  const auto entry = map.entries.find(MapKey(projectKey, userName));
  if (entry == map.entries.end()) {
    return Global::MakeQvError(kInvalidProjectData, kInvalidProjectDataMessage, IID_NULL, IID_NULL);
  }
  data = entry->second;
  return S_OK;
}

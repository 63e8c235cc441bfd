#pragma once
// The server's side of an entity's own requests, answered from a project
// store: the fetch of a page of entities (a table's "Get...Value" function
// with IDS and FIELDS) and the locks (ObjectLock, ObjectUnlock,
// IsObjectLocked). Every request is served as the one session user the
// handlers are made for; another user's lock is put into the store by the
// test.
//
// The handlers run on the gateway's threads; they and Update take one lock
// around the store.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct FetchFunction {
  std::u16string function;  // e.g. GetBugValue
  std::u16string table;     // e.g. BUG
};

// A table's post function (e.g. PostBug): METHOD CREATE inserts a row
// under a new id, METHOD POST updates the row of ID, moving its version
// stamp on. forcedOnCreate: values the server gives a new row whatever the
// client sent (its own rules), echoed in the answer's FIELDS. A list's post
// sends one record per entity, each with TYPE, and is answered with one
// record per entity (ID, and FIELDS for a new row); a list's ObjectUnlock
// sends one record per entity.
struct PostFunction {
  std::u16string function;
  std::u16string table;
  std::u16string versionColumn;
  std::vector<std::pair<std::u16string, std::u16string>> forcedOnCreate;
};

// A tree table whose rows name their parent in a column (0 or empty at a
// root), for GetAncestors.
struct AncestorTable {
  std::u16string table;
  std::u16string parentColumn;
};

class EntityRequests {
 public:
  // Installs the handlers; store and gateway outlive this object.
  EntityRequests(Gateway& gateway, ProjectStore& store, std::vector<FetchFunction> fetches, RowLock sessionUser,
                 long lockTimeOutHours = 1);

  // Also answers the posts of these tables and MailEntity (which the
  // gateway's log keeps; the answer is empty).
  void ServePosts(Gateway& gateway, std::vector<PostFunction> posts);

  // Also answers GetAncestors (TABLE_NAME, ID, FIELDS) for these tables:
  // one record per ancestor of the row, the root first, with the fields
  // asked for; none for a root or a row the store does not hold.
  void ServeAncestors(Gateway& gateway, std::vector<AncestorTable> tables);

  // Changes the store between requests.
  void Update(const std::function<void(ProjectStore&)>& change);

 private:
  // A table's "Get...Value" serves an entity's fetch (it sends NEW) and a
  // factory's list request (everything else).
  Reply Fetch(const std::u16string& table, const GatewayRequest& request);
  Reply List(const std::u16string& table, const CFrec& asked);
  Reply Ancestors(const std::vector<AncestorTable>& tables, const GatewayRequest& request);
  Reply AncestorsOf(const std::vector<AncestorTable>& tables, const GatewayRequest& request);
  Reply Lock(const GatewayRequest& request);
  Reply Unlock(const GatewayRequest& request);
  Reply LockState(const GatewayRequest& request);
  Reply Post(const PostFunction& post, const GatewayRequest& request);

  ProjectStore& store_;
  const RowLock user_;
  const long lockTimeOut_;
  std::mutex lock_;
};

// The server's errors for a request it cannot read and for an object it
// does not hold, as the client receives them.
inline constexpr long long kBadRequestError = static_cast<long long>(static_cast<int>(0x80040000u + 1002));
inline constexpr long long kLockedByOtherError = static_cast<long long>(static_cast<int>(0x80040000u + 10720));
inline constexpr long long kNoSuchObjectError = static_cast<long long>(static_cast<int>(0x80040000u + 10750));

}  // namespace qv::gateway

/*
 * Carries an entity's requests to the server and its cached records to and from the project. Fetch
 * and lock requests both end in Call, which runs one member of the server interface: the one given
 * at construction for a fetch, one of three for a lock. Failures leave Call as exceptions, so a
 * caller that gets past it has an answer to read.
 */
#include "client/framework/entity_object/project_entity_server.h"

#include <utility>

#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "platform/errors/com_error.h"

CProjectEntityServer::CProjectEntityServer(RefPtr<CProjectData> project, CRemApiLinkXPtr link, FetchMember fetch)
    : project_(std::move(project)), link_(std::move(link)), fetch_(fetch) {}

bool CProjectEntityServer::TakeCachedRecord(const CBstr& table, const CBstr& key, CBstr& record) {
  return project_->TakeDataCacheEntry(table, key, record) == 0;
}

void CProjectEntityServer::StoreCachedRecord(const CBstr& table, const CBstr& key, const CBstr& record) {
  project_->PutDataCacheEntry(table, key, record);
}

void CProjectEntityServer::DropCachedRecord(const CBstr& table, const CBstr& key, LONG maxAge) {
  project_->InvalidateDataCache(table, key, maxAge);
}

void CProjectEntityServer::Call(FetchMember member, const CBstr& request, CBstr& answer) {
  // The guarded access: a link without an open project throws here.
  IQvServerApi* server = link_.operator->();
  // Both texts are locals that outlive the server call. The answer is moved out only once the
  // result has passed, so a failed call leaves the caller's text as it was.
  const qv::core::InText sent(request);
  qv::core::OutText received;
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  received.MoveTo(answer);
}

void CProjectEntityServer::Fetch(const CBstr& request, CBstr& answer) { Call(fetch_, request, answer); }

void CProjectEntityServer::Lock(LockCall call, const CBstr& request, CBstr& answer) {
  switch (call) {
    case LockCall::kLock:
      return Call(&IQvServerApi::ObjectLock, request, answer);
    case LockCall::kUnlock:
      return Call(&IQvServerApi::ObjectUnlock, request, answer);
    case LockCall::kLockState:
      return Call(&IQvServerApi::IsObjectLocked, request, answer);
  }
}

CBstr CProjectEntityServer::UserName() {
  const CRemApiContext* context = link_.Context();
  // A link can lack a context, and a context a user session; either way this throws rather than
  // answer with an empty name.
  if (!context || !context->userSession) throw qv::ComError(static_cast<HRESULT>(0x800403FD));
  return context->userSession->UserName();
}

/*
 * Carries out an entity's server requests over a project's data cache and its server link. Cache
 * calls go straight to the project. Fetch and Post use either a member of the server interface or
 * a call sent by name, depending on the constructor used, while Lock and Mail have fixed members.
 * Failed server calls are thrown as ComError, not returned, so callers must be ready to catch
 * them.
 */
#include "client/framework/entity_server/project_entity_server.h"

#include <utility>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/idl/connection.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

CProjectEntityServer::CProjectEntityServer(RefPtr<CProjectData> project, CRemApiLinkXPtr link, FetchMember fetch,
                                           FetchMember post)
    : project_(std::move(project)), link_(std::move(link)), fetch_(fetch), post_(post) {}

// The null fetch_ and post_ are what make Fetch and Post turn to the names in named_.
CProjectEntityServer::CProjectEntityServer(RefPtr<CProjectData> project, CRemApiLinkXPtr link, NamedCalls calls)
    : project_(std::move(project)), link_(std::move(link)), fetch_(nullptr), post_(nullptr), named_(std::move(calls)) {}

bool CProjectEntityServer::TakeCachedRecord(const CBstr& table, const CBstr& key, CBstr& record) {
  // The project answers 0 when it handed over a record; other codes count as nothing cached, and
  // FetchEntity then asks the server.
  return project_->TakeDataCacheEntry(table, key, record) == 0;
}

void CProjectEntityServer::StoreCachedRecord(const CBstr& table, const CBstr& key, const CBstr& record) {
  project_->PutDataCacheEntry(table, key, record);
}

void CProjectEntityServer::DropCachedRecord(const CBstr& table, const CBstr& key, LONG maxAge) {
  project_->InvalidateDataCache(table, key, maxAge);
}

void CProjectEntityServer::StoreRelatedData(const CBstr& key, const CBstr& related) {
  project_->PutRelatedData(key, related);
}

void CProjectEntityServer::Call(FetchMember member, const CBstr& request, CBstr& answer) {
  // The guarded access: a link without an open project throws here.
  IQvServerApi* server = link_.operator->();
  const qv::core::InText sent(request);
  qv::core::OutText received;
  // The throw comes before MoveTo, so a failed call leaves the caller's answer as it was.
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  received.MoveTo(answer);
}

void CProjectEntityServer::CallNamed(const CBstr& function, const CBstr& request, CBstr& answer) {
  IQvServerApi* server = link_.operator->();
  const qv::core::InText name(function);
  const qv::core::InText sent(request);
  qv::core::OutText received;
  qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
  received.MoveTo(answer);
}

void CProjectEntityServer::Fetch(const CBstr& request, CBstr& answer) {
  if (fetch_) return Call(fetch_, request, answer);
  // A table whose entities are only listed has no fetch of its own.
  if (named_.fetch.IsEmpty()) throw qv::ComError(E_NOTIMPL);
  CFrec named(request);
  // A named call is told its table inside the record, so the request is read, given TABLE_NAME and
  // written out again. A request with IDS "5,6" keeps them and gains the table.
  named.ReadRecord();
  named.Set(u"TABLE_NAME", named_.table);
  CallNamed(named_.fetch, named.WriteText(), answer);
}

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

void CProjectEntityServer::Post(const CBstr& request, CBstr& answer) {
  // The interface member wins when there is one, then the named call, which gets the record
  // unaltered, unlike in Fetch. With neither, the post is refused with E_NOTIMPL.
  if (!post_ && !named_.post.IsEmpty()) return CallNamed(named_.post, request, answer);
  if (!post_) throw qv::ComError(E_NOTIMPL);
  Call(post_, request, answer);
}

void CProjectEntityServer::Mail(const CBstr& request, CBstr& answer) { Call(&IQvServerApi::MailEntity, request, answer); }

namespace {

// Throws instead of returning null, so UserName and Group can be called on the result directly.
// The shared pointer keeps the session alive until that call is done.
std::shared_ptr<CQvUserSession> SessionOf(const CRemApiLinkXPtr& link) {
  auto session = UserSessionOf(link);
  if (!session) throw qv::ComError(qv::core::ProductHResult(QvOLE_DBNOTCONNECTED));
  return session;
}

}  // namespace

CBstr CProjectEntityServer::UserName() { return SessionOf(link_)->UserName(); }

CBstr CProjectEntityServer::UserGroup() { return SessionOf(link_)->Group(); }

bool CProjectEntityServer::AsyncMailEnabled() {
  const CRemApiContext* context = link_.Context();
  // A link without a context and a context without an owner both end as the same "not connected"
  // error.
  IOwnerConnection* owner = context ? context->Owner() : nullptr;
  if (!owner) throw qv::ComError(qv::core::ProductHResult(QvOLE_DBNOTCONNECTED));
  CComPtr<IDispatch> object;
  qv::ThrowIfFailed(owner->GetConnectionObject(&object));
  CComPtr<IQvConnection7> connection;
  // The setting is read through IQvConnection7; a connection object that does not offer this
  // interface makes the call throw rather than answer false.
  qv::ThrowIfFailed(object->QueryInterface(IID_IQvConnection7, reinterpret_cast<void**>(&connection)));
  VARIANT_BOOL enabled = VARIANT_FALSE;
  qv::ThrowIfFailed(connection->get_AsyncMailEnabled(&enabled));
  // The connection keeps the value as its caller gave it; any non-zero one
  // is a yes, as the connection's own mail reads it.
  return enabled != VARIANT_FALSE;
}

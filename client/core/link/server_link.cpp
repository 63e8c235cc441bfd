/*
 * Carries calls to the server: texts are copied for the call, a failed result is thrown as a COM
 * error, and the answer reaches the caller's text only on success. operator-> demands a user
 * session with a user name, while the named server calls go through Direct, which needs just a
 * server pointer. Server time and parameter names come from the stored login information without a
 * server call. Downloads also set the owner's progress total while they run.
 */
#include "client/core/link/server_link.h"

#include <atomic>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/system/clock.h"

namespace {

using qv::core::InText;
using qv::core::OutText;

// Turns milliseconds into the day fractions of a DATE: 43200000 ms is 0.5 day.
constexpr double kMillisecondsPerDay = 86400000.0;

// Ids start at 1 and are shared by all links of the process; the atomic counter keeps two threads
// from drawing the same one. When it wraps to 0, the second increment gives 1.
ULONG NextLinkId() {
  static std::atomic<ULONG> last{0};
  ULONG id = ++last;
  if (id == 0) id = ++last;  // 0 stays "no link"
  return id;
}

// The owner's progress total for the length of one transfer; back to 0
// afterwards, also when the call throws.
class ProgressTotal {
 public:
  // The context is not counted here, so the link that holds it must outlive this object.
  ProgressTotal(CRemApiContext* context, LONG total) : context_(context) { Set(total); }
  ProgressTotal(const ProgressTotal&) = delete;
  ProgressTotal& operator=(const ProgressTotal&) = delete;
  ~ProgressTotal() { Set(0); }

 private:
  void Set(LONG total) {
    // The owner is asked for each time, because the connection may go during the transfer; then
    // nothing is set.
    if (IOwnerConnection* owner = context_ ? context_->Owner() : nullptr) owner->SetProgressTotal(total);
  }
  CRemApiContext* context_;
};

}  // namespace

// The answer holds only for the moment of the call, since the connection may drop the session
// right after. To use the session, take UserSessionOf and test that.
bool HasUserSession(const CRemApiLinkXPtr& link) {
  const CRemApiContext* context = link.Context();
  return context && context->userSession;
}

// The returned pointer keeps the session alive even if the connection replaces it meanwhile. It is
// null without a context or a session.
std::shared_ptr<CQvUserSession> UserSessionOf(const CRemApiLinkXPtr& link) {
  const CRemApiContext* context = link.Context();
  return context ? context->userSession.Get() : nullptr;
}

// Each non-null server gets a fresh id, even when it is the same pointer as before.
void CRemApiLinkXPtr::SetServer(IQvServerApi4* server) {
  server_ = server;
  linkId_ = server ? NextLinkId() : 0;
}

// The session is tested before the server pointer, so a link lacking both reports "not connected"
// rather than E_POINTER. The result is borrowed from the link, not counted for the caller.
IQvServerApi4* CRemApiLinkXPtr::operator->() const {
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(*this);
  if (!session || session->UserName().IsEmpty()) {
    throw qv::ComError(qv::core::ProductHResult(QvOLE_DBNOTCONNECTED));
  }
  if (!server_) throw qv::ComError(E_POINTER);
  return server_.get();
}

// Create hands over a count of 1, the assignment makes it 2, and Release brings it back to 1, held
// by this link. Links copied earlier keep the old context.
void CRemApiLinkXPtr::NewContext() {
  CRemApiContext* context = CRemApiContext::Create();
  context_ = context;  // takes its own reference
  context->Release();
}

// Adds the time passed on the local tick counter to the server time stored at login, so later
// changes to the local clock do not matter. Without login information the error is returned, not
// thrown.
HRESULT CRemApiLinkXPtr::GetServerTime(DATE* serverTime) const {
  if (!serverTime) return E_POINTER;
  const std::shared_ptr<CLoginInfo> login = context_ ? context_->loginInfo.Get() : nullptr;
  if (!login) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL);
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704 gives
  // 1000 ms. This holds for spans shorter than about 49.7 days.
  const DWORD elapsed = GetTickCount() - login->CreationTick();
  *serverTime = login->ServerTime() + elapsed / kMillisecondsPerDay;
  return S_OK;
}

HRESULT CRemApiLinkXPtr::GetParamNames(IList** names) const {
  if (!names) return E_POINTER;
  *names = nullptr;
  const std::shared_ptr<CLoginInfo> login = context_ ? context_->loginInfo.Get() : nullptr;
  if (!login) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL);
  return login->GetParamNames(names);
}

// Makes no session check, so calls such as listing domains or connecting as administrator work
// before a project is open.
IQvServerApi4* CRemApiLinkXPtr::Direct() const {
  if (!server_) throw qv::ComError(E_POINTER);
  return server_.get();
}

void CRemApiLinkXPtr::GetProjectList(const CBstr& domain, CBstr& projects) const {
  IQvServerApi4* server = Direct();
  OutText answer;
  // The InText temporary lives to the end of the full statement, so the server can read it during
  // the whole call. On failure the throw skips MoveTo and projects keeps its former value.
  qv::ThrowIfFailed(server->GetProjectList(InText(domain), 0, answer.Out()));
  answer.MoveTo(projects);
}

void CRemApiLinkXPtr::GetDomainList(CBstr& domains) const {
  IQvServerApi4* server = Direct();
  OutText answer;
  qv::ThrowIfFailed(server->GetDomainList(answer.Out()));
  answer.MoveTo(domains);
}

void CRemApiLinkXPtr::ConnectAsAdmin(const CBstr& adminPassword) const {
  IQvServerApi4* server = Direct();
  qv::ThrowIfFailed(server->ConnectAsAdmin(InText(adminPassword)));
}

void CRemApiLinkXPtr::ChangeAdminPassword(const CBstr& newPassword) const {
  IQvServerApi4* server = Direct();
  qv::ThrowIfFailed(server->ChangeAdminPassword(InText(newPassword)));
}

void CRemApiLinkXPtr::RemoveDatabase(const CBstr& domain, const CBstr& database, const CBstr& adminUser,
                                     const CBstr& adminPassword) const {
  IQvServerApi4* server = Direct();
  // If one of the copies cannot be made, those already made are freed and the server is not
  // called.
  qv::ThrowIfFailed(
      server->RemoveDatabase(InText(domain), InText(database), InText(adminUser), InText(adminPassword)));
}

void CRemApiLinkXPtr::CreateDatabase(const CBstr& domain, LONG databaseType, const CBstr& database,
                                     const CBstr& creationParams, const CBstr& adminUser,
                                     const CBstr& adminPassword) const {
  IQvServerApi4* server = Direct();
  qv::ThrowIfFailed(server->CreateDatabase(InText(domain), databaseType, InText(database), InText(creationParams),
                                           InText(adminUser), InText(adminPassword)));
}

void CRemApiLinkXPtr::GetQvParam(const CBstr& request, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->GetQvParam(InText(request), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::DownloadRepositoryFiles(const CBstr& request, const CBstr& fileName, CBstr& answer,
                                              LONG expectedTotal) const {
  IQvServerApi4* server = Direct();
  // Stands before the call so that it is in force during the transfer and is undone by unwinding
  // too. A total of 0 leaves the percentage to the transport's own total.
  const ProgressTotal total(context_.get(), expectedTotal);
  OutText out;
  qv::ThrowIfFailed(server->DownloadRepositoryFiles(InText(request), InText(fileName), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::UploadRepositoryFiles(const CBstr& request, const CBstr& fileName, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->UploadRepositoryFiles(InText(request), InText(fileName), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::GetQueryResultByStream(const CBstr& request, const CBstr& fileName, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  const ProgressTotal total(context_.get(), 0);
  OutText out;
  qv::ThrowIfFailed(server->GetQueryResultByStream(InText(request), InText(fileName), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::GenericStreamDownloadCall(const CBstr& function, const CBstr& request, const CBstr& fileName,
                                                CBstr& answer) const {
  IQvServerApi4* server = Direct();
  const ProgressTotal total(context_.get(), 0);
  OutText out;
  qv::ThrowIfFailed(server->GenericStreamDownloadCall(InText(function), InText(request), InText(fileName), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::GenericStreamDownloadCallWithAlternativeTimeout(const CBstr& function, const CBstr& request,
                                                                      const CBstr& fileName, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  const ProgressTotal total(context_.get(), 0);
  OutText out;
  // Differs from GenericStreamDownloadCall by one more argument, which passes the timeout as a
  // fixed name, not as a number.
  qv::ThrowIfFailed(server->GenericStreamDownloadCallWithAlternativeTimeout(
      InText(function), InText(request), InText(fileName), InText(CBstr(u"EXCEL_REPORT_CONNECTION_TIMEOUT")),
      out.Out()));
  out.MoveTo(answer);
}

// Only tells the server; the link's context, login information and id stay as they are.
void CRemApiLinkXPtr::Logout() const {
  IQvServerApi4* server = Direct();
  qv::ThrowIfFailed(server->Logout());
}

void CRemApiLinkXPtr::GetVisibleDomains(CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->GetVisibleDomains(out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::GetVisibleProjects(const CBstr& domain, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->GetVisibleProjects(InText(domain), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::UpdateClientPerformanceData(const CBstr& data, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->UpdateClientPerformanceData(InText(data), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::GetEntitiesFieldIntersection(const CBstr& request, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->GetEntitiesFieldIntersection(InText(request), out.Out()));
  out.MoveTo(answer);
}

void CRemApiLinkXPtr::GetPuidsOfLinkedProjects(const CBstr& request, CBstr& answer) const {
  IQvServerApi4* server = Direct();
  OutText out;
  // Goes through Direct, unlike NamedServerCall, so it needs no user session.
  qv::ThrowIfFailed(server->GenericFRecCall(InText(CBstr(u"GetPuidsOfLinkedProjects")), InText(request), out.Out()));
  out.MoveTo(answer);
}

CBstr ServerHostOf(const CBstr& serverUrl) {
  std::u16string_view host = serverUrl.View();
  const std::size_t slash = host.find(u'/');
  if (slash != std::u16string_view::npos) {
    // Skips both slashes after the scheme. The min keeps substr from throwing when the text ends
    // at the first slash, as in "http:/", which gives an empty host.
    host = host.substr(std::min(host.size(), slash + 2));
    host = host.substr(0, host.find(u'/'));
    host = host.substr(0, host.find(u':'));
  }
  return CBstr(host);
}

CBstr MakeProjectKey(const CBstr& serverUrl, const CBstr& domain, const CBstr& project) {
  return ServerHostOf(serverUrl) + u"@@" + domain + u"@@" + project;
}

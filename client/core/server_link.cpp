/*
 * Hands out the server interface of a connection and keeps the session state that decides whether
 * it may be used. SetServer stores and numbers the interface, and operator-> looks for a named
 * user in the context before returning it. NewContext swaps in a context without session or login,
 * so guarded calls and GetServerTime fail until these are filled in.
 */
#include "client/core/server_link.h"

#include <atomic>

#include "client/core/global_errors.h"
#include "platform/errors/com_error.h"
#include "platform/system/clock.h"

namespace {

constexpr LONG kProjectNotConnected = 1021;
constexpr double kMillisecondsPerDay = 86400000.0;

ULONG NextLinkId() {
  static std::atomic<ULONG> last{0};
  ULONG id = ++last;
  if (id == 0) id = ++last;  // 0 stays "no link"
  return id;
}

}  // namespace

// Copies made earlier keep their old interface and id.
void CRemApiLinkXPtr::SetServer(IQvServerApi4* server) {
  server_ = server;
  linkId_ = server ? NextLinkId() : 0;
}

IQvServerApi4* CRemApiLinkXPtr::operator->() const {
  if (!bypass) {
    CQvUserSession* session = context_ ? context_->userSession.get() : nullptr;
    if (!session || session->UserName().IsEmpty()) {
      throw qv::ComError(qv::core::ProductHResult(kProjectNotConnected));
    }
  }
  if (!server_) throw qv::ComError(E_POINTER);
  return server_.get();
}

void CRemApiLinkXPtr::NewContext() {
  CRemApiContext* context = CRemApiContext::Create();
  context_ = context;  // takes its own reference
  // Create starts the count at 1 and the assignment makes it 2; without this Release the context
  // would never be freed.
  context->Release();
}

HRESULT CRemApiLinkXPtr::GetServerTime(DATE* serverTime) const {
  if (!serverTime) return E_POINTER;
  const CLoginInfo* login = context_ ? context_->loginInfo.get() : nullptr;
  if (!login) return Global::MakeQvError(kProjectNotConnected, IID_NULL, IID_NULL);
  // Unsigned subtraction survives one wrap of the tick counter: from 4294967290 to 4 is 10 ms.
  const DWORD elapsed = GetTickCount() - login->CreationTick();
  *serverTime = login->ServerTime() + elapsed / kMillisecondsPerDay;
  return S_OK;
}

CBstr MakeProjectKey(const CBstr& serverUrl, const CBstr& domain, const CBstr& project) {
  std::u16string_view host = serverUrl.View();
  const std::size_t slash = host.find(u'/');
  if (slash != std::u16string_view::npos) {
    host = host.substr(std::min(host.size(), slash + 2));
    host = host.substr(0, host.find(u'/'));
    host = host.substr(0, host.find(u':'));
  }
  return CBstr(host) + u"@@" + domain + u"@@" + project;
}

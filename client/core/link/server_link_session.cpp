// The session operations of the server link: API session, logins,
// project connect and disconnect, and the releases of the context's parts.
#include <string>

#include "client/core/text/date_text.h"
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/text/message_format.h"
#include "client/core/module/password_scramble.h"
#include "client/core/project/project_map.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/server_link.h"
#include "client/core/text/string_table.h"
#include "client/core/link/version_items.h"
#include "platform/system/wait.h"
#include "platform/text/case.h"

namespace {

using qv::core::InText;
using qv::core::OutText;

constexpr LONG kNotLoggedIn = 30001;
constexpr LONG kNotInitialized = 1001;
constexpr LONG kVersionNotCompatible = 30005;
constexpr UINT kEmptyArgumentMessage = 222;
constexpr UINT kLoginRequiredMessage = 450;
constexpr UINT kVersionMessage = 676;
constexpr DWORD kTaskWaitMs = 20000;

// E_INVALIDARG with "Empty <argument> is not allowed".
HRESULT EmptyArgument(const char16_t* argument) {
  const std::u16string text =
      qv::core::FormatMessageText(qv::core::LoadStringResource(kEmptyArgumentMessage), {argument});
  return Global::MakeError(E_INVALIDARG, text.c_str(), IID_NULL, IID_NULL);
}

std::u16string Decimal(LONG n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void CRemApiLinkXPtr::QvapiInitEx(const CBstr& clientInfo, CBstr& answer, IOwnerConnection* owner) {
  NewContext();
  if (owner) context_->owner = owner->OwnerHandle();
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->QvapiInitEx(InText(clientInfo), out.Out()));
  out.MoveTo(answer);
}

HRESULT CRemApiLinkXPtr::SendLogin(CFrec& record, CBstr& answer, const CBstr& serverUrl) {
  // A login belongs to an API session: it has nowhere to go before one.
  if (!context_) return Global::MakeQvError(kNotInitialized, IID_NULL, IID_NULL);
  IOwnerConnection* owner = context_ ? context_->Owner() : nullptr;
  const ProductVersionQuery query = [owner](LONG* major, LONG* minor, LONG* sub, LONG* build) -> HRESULT {
    // Without a connection there are no version numbers to send.
    if (!owner) return E_UNEXPECTED;
    return owner->GetProductVersion(major, minor, sub, build);
  };
  LONG major = 0, minor = 0, sub = 0, build = 0;
  const HRESULT versions = AppendVersionItems(record, query, &major, &minor, &sub, &build);
  if (FAILED(versions)) return versions;

  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->Login(InText(record.WriteText()), out.Out()));
  CBstr text;
  out.MoveTo(text);

  CFrec reply(text);
  reply.ReadRecord();
  if (reply.Exists(u"ZEPH_VERSION_ERROR")) {
    // Whatever the server opened for this login ends here: nothing may go
    // on keeping it alive or speaking for it.
    (void)server->Logout();
    const std::u16string message = qv::core::FormatMessageText(
        qv::core::LoadStringResource(kVersionMessage),
        {serverUrl.View(), Decimal(major), Decimal(minor), Decimal(sub), Decimal(build),
         reply.Get(u"SITE_VERSION").View(), reply.Get(u"SITE_BUILD_NUMBER").View()});
    return Global::MakeQvError(kVersionNotCompatible, message.c_str(), IID_NULL, IID_NULL);
  }
  answer = text;
  return S_OK;
}

void CRemApiLinkXPtr::ApplyLoginAnswer(const CBstr& serverUrl, const CBstr& password, const CBstr& answer) {
  CFrec reply(answer);
  reply.ReadRecord();
  const LONG userKind = qv::text::CompareNoCase(reply.Get(u"IS_SYSTEM").View(), u"Y") == 0 ? kSystemUserKind : 0;
  const DATE serverTime = ParseDateTimeText(reply.Get(u"ServerCurrentTime").c_str());
  auto login = std::make_unique<CLoginInfo>(serverUrl, reply.Get(u"USER_NAME"), password, userKind, serverTime,
                                            reply.Get(u"QvParams"), reply.Get(u"LOGIN_SESSION_ID"),
                                            reply.Get(u"LOGIN_SESSION_KEY"), reply.Get(u"LAST_LOGIN_INFO"));
  // Replaced in one step: other threads see the old login or the new one.
  ForgetLoginInfo(context_->loginInfo.Exchange(std::move(login)));
}

HRESULT CRemApiLinkXPtr::CompleteLogin(CFrec& record, const CBstr& serverUrl, const CBstr& password,
                                       bool retrieveAdditionalInfo, CBstr* answer) {
  if (retrieveAdditionalInfo) record.Add(u"RETRIEVE_ADDITIONAL_INFO", CBstr());
  CBstr reply;
  const HRESULT hr = SendLogin(record, reply, serverUrl);
  if (FAILED(hr)) return hr;
  ApplyLoginAnswer(serverUrl, password, reply);
  if (answer) *answer = reply;
  return hr;
}

HRESULT CRemApiLinkXPtr::Login(const CBstr& serverUrl, const CBstr& userName, const CBstr& password, CBstr& answer,
                               bool retrieveAdditionalInfo) {
  if (userName.IsEmpty()) return EmptyArgument(u"User Name");
  CBstr scrambled;
  ObfuscatePassword(password, scrambled, !password.IsEmpty());
  CFrec record;
  record.Add(u"USER_NAME", userName);
  record.Add(u"PASSWORD", scrambled);
  return CompleteLogin(record, serverUrl, password, retrieveAdditionalInfo, &answer);
}

HRESULT CRemApiLinkXPtr::LoginWithToken(const CBstr& serverUrl, const CBstr& token) {
  if (token.IsEmpty()) return EmptyArgument(u"Authentication Token");
  CFrec record;
  record.Add(u"AUTHENTICATION_TOKEN", token);
  return CompleteLogin(record, serverUrl, CBstr(), false, nullptr);
}

HRESULT CRemApiLinkXPtr::LoginWithApiKey(const CBstr& serverUrl, const CBstr& clientId, const CBstr& secret,
                                         CBstr& answer, bool retrieveAdditionalInfo) {
  if (clientId.IsEmpty() || secret.IsEmpty()) return EmptyArgument(u"ApiKey");
  CBstr scrambled;
  ObfuscatePassword(secret, scrambled, true);
  CFrec record;
  record.Add(u"APIKEY_CLIENT", clientId);
  record.Add(u"PASSWORD", scrambled);
  return CompleteLogin(record, serverUrl, CBstr(), retrieveAdditionalInfo, &answer);
}

HRESULT CRemApiLinkXPtr::ConnectProject(const CBstr& domain, const CBstr& project, CFrec& warnings, CBstr& answer,
                                        bool reconnect) {
  const std::shared_ptr<CLoginInfo> login = context_ ? context_->loginInfo.Get() : nullptr;
  if (!login) return Global::MakeQvError(kNotLoggedIn, kLoginRequiredMessage, IID_NULL, IID_NULL);
  if (domain.IsEmpty()) return EmptyArgument(u"Domain Name");
  if (project.IsEmpty()) return EmptyArgument(u"Project Name");

  const CBstr serverUrl = login->ServerUrl();
  CFrec request;
  request.Add(u"DOMAIN_NAME", domain);
  request.Add(u"PROJECT_NAME", project);
  IQvServerApi4* server = Direct();
  OutText out;
  qv::ThrowIfFailed(server->ConnectProject(InText(request.WriteText()), out.Out()));
  CBstr text;
  out.MoveTo(text);
  answer = text;

  CFrec reply(text);
  reply.ReadRecord();
  CFrec user;
  reply.GetRecord(u"User", user);
  user.ReadRecord();
  CFrec role;
  reply.GetRecord(u"UsersReportRole", role);
  const CBstr reportRole = role.ReadRecord() == 1 ? role.Get(u"US_REPORT_ROLE") : CBstr();
  const CBstr host = ServerHostOf(serverUrl);

  auto opened = std::make_shared<CQvUserSession>(
      login, reply.Get(u"PROJECT_SESSION_ID"), host, domain, project, reply.Get(u"DBName"), user.Get(u"Group"),
      reportRole, reply.GetBool(u"SearchSupported") ? 1 : 0, reply.Get(u"SearchableTables"));

  CFrec session;
  reply.GetRecord(u"SESSION", session);
  session.ReadRecord();
  CFrec constants;
  session.GetRecord(u"DATACONST", constants);
  opened->SetProjectConstants(constants.GetText());
  constants.ReadRecord();
  if (qv::text::CompareNoCase(constants.Get(u"ALLOW_LEGACY_INTEGRATION_MODE").View(), u"N") == 0) {
    login->PrivilegedFlag() = 0;
  }
  warnings.SetText(reply.Get(u"Warnings"));

  const CBstr projectUser = login->UserName();
  context_->projectUser = projectUser;
  AttachProjectData(opened->ProjectKey(), projectUser, reply.Get(u"Session"), reconnect);
  // Factories made from here on bind to the new session; the cache is
  // emptied only once it is published, so a factory another thread bound
  // to the old one is never kept (the cache keeps nothing made across its
  // emptying). The old session lives on for whoever still holds it.
  context_->userSession = std::move(opened);
  if (!reconnect) ReleaseFactoryCache();
  return S_OK;
}

void CRemApiLinkXPtr::DisconnectProject(bool tellServer) {
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(*this);
  if (session && session->Task()) {
    WaitForSingleObject(session->Task(), kTaskWaitMs);
    session->CloseEvent();
  }
  if (tellServer) DisconnectProjectOnServer();

  HRESULT hr = S_OK;
  if (!session) {
    hr = Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL);
  } else {
    DetachProjectData(session->ProjectKey(), context_->projectUser, LinkId());
  }
  ReleaseFactoryCache();
  if (CExtensionRegistry* extensions = context_ ? context_->Extensions() : nullptr) extensions->Clear();
  extensionServices_.Release();
  if (FAILED(hr)) qv::ThrowIfFailed(hr);
}

void CRemApiLinkXPtr::DisconnectProjectOnServer() noexcept {
  try {
    if (server_) (void)server_->DisconnectProject();
  } catch (...) {
    // The project is closed on this side whatever the server says.
  }
}

void CRemApiLinkXPtr::ReleaseUserSession() {
  if (!context_ || !context_->userSession.Exchange(nullptr)) return;
  // A factory another thread made while the session was still there (after
  // DisconnectProject emptied the cache) would stay bound to it.
  ReleaseFactoryCache();
}

void CRemApiLinkXPtr::ReleaseLoginInfo() {
  if (context_) ForgetLoginInfo(context_->loginInfo.Exchange(nullptr));
}

void CRemApiLinkXPtr::ForgetLoginInfo(const std::shared_ptr<CLoginInfo>& previous) {
  // A user session still open must not answer for a login that is over;
  // whoever still reads the information keeps it unchanged.
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(*this);
  if (previous && session && session->LoginInfo() == previous.get()) session->DropLoginInfo();
}

void CRemApiLinkXPtr::ReleaseFactoryCache() {
  if (context_) context_->factoryCache.Release();
}


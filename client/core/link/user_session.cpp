/*
 * Derives a project session's key, folder name and searchable tables at construction, and passes
 * questions about the user on to the login information. Once that is dropped, or if none was
 * given, an empty CLoginInfo held by the session answers instead, so callers need no null check.
 * While a token source is attached the password comes from it, even after the drop.
 */
#include "client/core/link/user_session.h"

#include <cstdio>

#include "client/core/text/digests.h"
#include "client/core/records/frec.h"

CBstr ProjectFolderName(const CBstr& projectKey) {
  const std::u16string_view key = projectKey.View();
  std::u16string input(key);
  const std::size_t dot = key.find(u'.');
  // A dot at index 0 cuts nothing. In "a.b@@D@@P" the dot is at 1 and the next "@@" at 3, so
  // "a@@D@@P" is hashed.
  if (dot != std::u16string_view::npos && dot != 0) {
    const std::size_t at = key.find(u"@@", dot);
    input = std::u16string(key.substr(0, dot)) + std::u16string(at == std::u16string_view::npos ? key : key.substr(at));
  }
  DWORD crc = 0;
  // When the checksum fails, the key itself serves as the folder name.
  if (FAILED(Crc32WideLowBytes(input.c_str(), &crc))) return projectKey;
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  CBstr name;
  name = text;
  return name;
}

namespace {

constexpr LONG kNoUserKind = 0;

}  // namespace

CQvUserSession::CQvUserSession(std::shared_ptr<ILoginInfo> loginInfo, const CBstr& projectSessionId, const CBstr& serverHost,
                               const CBstr& domain, const CBstr& project, const CBstr& dbName, const CBstr& group,
                               const CBstr& reportRole, BYTE searchSupported, const CBstr& searchableTables)
    : loginInfo_(std::move(loginInfo)),
      projectSessionId_(projectSessionId),
      projectKey_(serverHost + u"@@" + domain + u"@@" + project),
      projectName_(project),
      domain_(domain),
      dbName_(dbName),
      group_(group),
      reportRole_(reportRole),
      serverHost_(serverHost),
      searchSupported_(searchSupported),
      dropped_(CBstr(), CBstr(), CBstr(), kNoUserKind, 0, CBstr(), CBstr(), CBstr(), CBstr()) {
  projectFolder_ = ProjectFolderName(projectKey_);
  CFrec tables(searchableTables);
  while (tables.ReadRecord() == 1) searchable_.insert(tables.Get(u"Table"));
}

ILoginInfo& CQvUserSession::Login() {
  // Asked once: a drop between two calls could turn a pointer already tested into null.
  ILoginInfo* login = LoginInfo();
  return login ? *login : dropped_;
}

const CBstr& CQvUserSession::Password() {
  IAuthTokenSource* source = tokenSource_.load();
  if (!source) return Login().Password();
  // Tokens are renewed during the session, so the text is fetched each time.
  token_ = source->CurrentToken();
  return token_;
}

bool CQvUserSession::IsParamYes(const CBstr& name) const {
  const auto* login = dynamic_cast<const CLoginInfo*>(LoginInfo());
  // Casting a dropped, null login gives null too, so one test covers both cases.
  if (!login) return false;
  CBstr value;
  login->GetParam(name, value);
  return value.EqualsNoCase(CBstr(u"Y"));
}

void CQvUserSession::Reset() {
  DropLoginInfo();
  projectKey_ = CBstr();
  projectName_ = CBstr();
  domain_ = CBstr();
  group_ = CBstr();
  dbName_ = CBstr();
  reportRole_ = CBstr();
  projectFolder_ = CBstr();
}

void CQvUserSession::SetTask(HANDLE task) {
  // The old handle is closed first, so passing the handle already held would store a closed one.
  CloseEvent();
  task_ = task;
}

void CQvUserSession::CloseEvent() {
  if (task_) CloseHandle(task_);
  // Lets a second call, such as the destructor's, do nothing.
  task_ = nullptr;
}

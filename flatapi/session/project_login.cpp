/*
 * Brings the held connection to the wanted project, using a Wanted record that gathers domain,
 * project and user from the arguments and from ProcessState. LogIntoProject stores the session
 * texts first, then needs Connected to be true before it asks about an open project, and
 * OpenProjectMatches decides between keeping and switching. Errors raised while opening travel to
 * the caller; those of the download rules go to the log, and those of the path steps become the
 * last error text.
 */
#include "flatapi/session/project_login.h"

#include <exception>
#include <string>

#include "flatapi/call_log/call_log.h"
#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/paths/server_params.h"
#include "flatapi/session/download_rules.h"
#include "flatapi/state/process_state.h"
#include "platform/text/case.h"

namespace qv::flatapi {
namespace {

constexpr int kDomainVersion = 750;
constexpr int kKeepConnectionVersion = 800;

struct Wanted {
  std::string domain;
  std::string project;
  std::string user;
  bool withDomain = false;
};

std::string Text(IDispatch* connection, std::u16string_view name) { return GetProperty(connection, name).AsText(); }

// An empty domain counts as "DEFAULT" on both sides of the comparison, so an unnamed domain
// matches an open project of "default".
std::string DomainOrDefault(std::string domain) { return domain.empty() ? std::string("DEFAULT") : domain; }

bool OpenProjectMatches(IDispatch* connection, const Wanted& wanted) {
  using qv::text::EqualsNoCase;
  // Below 750 no domain was asked for, so only project and user decide.
  if (wanted.withDomain &&
      !EqualsNoCase(DomainOrDefault(Text(connection, u"DomainName")), DomainOrDefault(wanted.domain)))
    return false;
  return EqualsNoCase(Text(connection, u"ProjectName"), wanted.project) &&
         EqualsNoCase(Text(connection, u"UserName"), wanted.user);
}

void OpenProject(IDispatch* connection, const Wanted& wanted, std::string_view password) {
  // The two methods take different argument lists: the domain goes first, and only to
  // ConnectProjectEx.
  if (wanted.withDomain) {
    CallWithPassword(connection, u"ConnectProjectEx", {wanted.domain, wanted.project, wanted.user}, password);
  } else {
    CallWithPassword(connection, u"ConnectProject", {wanted.project, wanted.user}, password);
  }
}

// Failures here leave the session open: the host may work without them.
void AfterOpening(IDispatch* connection) {
  try {
    EnsureDownloadRules(connection);
  } catch (const std::exception& failure) {
    CallLog().Log(std::string("Download rules not made sure of: ") + failure.what());
  } catch (...) {
  }
}

}  // namespace

std::int32_t LogIntoProject(std::string_view project_text, std::string_view user, std::string_view password,
                            const SessionSwitch& before_switch) {
  ProcessState& state = ProcessState::Instance();
  state.ClearLastErrorText();
  const CComPtr<IDispatch> connection = state.HeldConnection();
  if (!connection) {
    SetTranslatedError("No ZephClient connection");
    return kResultNoConnection;
  }
  const int version = state.ServerVersion();
  Wanted wanted;
  wanted.withDomain = version >= kDomainVersion;
  wanted.project = std::string(project_text);
  state.SetSessionProject(project_text);
  if (wanted.withDomain) {
    // Only the first full stop splits: "SALES.Web.UI" gives domain "SALES" and project "Web.UI".
    const std::size_t dot = project_text.find('.');
    if (dot != std::string_view::npos) {
      state.SetSessionDomain(project_text.substr(0, dot));
      state.SetSessionProject(project_text.substr(dot + 1));
      wanted.project = std::string(project_text.substr(dot + 1));
    }
    // A text without a full stop leaves the stored domain alone, so the domain kept from earlier
    // in the session is used.
    wanted.domain = state.SessionDomain();
  }
  wanted.user = std::string(user);
  state.SetSessionUser(user);
  state.SetSessionPassword(password);

  // The session texts are already stored at this point and stay stored when the answer is 2.
  if (!GetProperty(connection.get(), u"Connected").AsBool()) {
    SetTranslatedError("Connection not initialized");
    return kResultFailed;
  }
  std::string switch_failure;
  if (GetProperty(connection.get(), u"ProjectConnected").AsBool()) {
    if (!OpenProjectMatches(connection.get(), wanted)) {
      // The second connections, the thread's and the caches belong to the
      // old user and project: left as they are, they would go on acting
      // with the old rights, locks and ids.
      if (before_switch) switch_failure = before_switch();
      // The old project is closed only after before_switch has run, and must be closed before the
      // other is opened on the same connection.
      CallMethod(connection.get(), u"DisconnectProject");
      OpenProject(connection.get(), wanted, password);
    }
  } else {
    OpenProject(connection.get(), wanted, password);
    // These properties are set only when no project was open before, and only from 800 on.
    if (version >= kKeepConnectionVersion) {
      PutProperty(connection.get(), u"IgnoreHtmlFormat", Variant::Bool(true));
      PutProperty(connection.get(), u"KeepConnection", Variant::Bool(true));
    }
  }
  AfterOpening(connection.get());
  // The project is open: a failure from here on is kept for the host to
  // read, and the answer stays 0.
  try {
    (void)ProcessLanOnlyMode();
    CPathResolution::Instance().DetectUnixServer(ConnectionParams(connection.get()));
  } catch (const std::exception& failure) {
    state.SetLastErrorText(failure.what());
  } catch (...) {
    state.SetLastErrorText("Unknown error");
  }
  // The switch failure is reported last and only into an empty text, so a failure of the path
  // steps takes precedence.
  if (!switch_failure.empty() && state.LastErrorText().empty()) state.SetLastErrorText(switch_failure);
  return kResultOk;
}

}  // namespace qv::flatapi

// The session exports: the session's start and end, its project, the
// domain and project lists, the connection's facts, the cache clearing,
// the library's version, and the exports that only the legacy back end
// serves. Each body runs inside the frame (frame/export_frame.h).
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "flatapi/call_log/call_log.h"
#include "flatapi/caches/api_caches.h"
#include "flatapi/connect_thread/connect_thread.h"
#include "flatapi/connect_thread/ex_connection.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/legacy_calls/server_calls.h"
#include "flatapi/legacy_calls/tree_calls.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/module/new_defect_form.h"
#include "flatapi/qvclient.h"
#include "flatapi/session/current_objects_connection.h"
#include "flatapi/session/object_model_init.h"
#include "flatapi/session/project_lists.h"
#include "flatapi/session/project_login.h"
#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/text/utf.h"
#include "shared/files/file_version.h"
#include "shared/frec/file_rec.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"
#include "shared/text/version_compare.h"

using qv::flatapi::kResultFailed;
using qv::flatapi::kResultNoConnection;
using qv::flatapi::kResultOk;
using qv::flatapi::ProcessState;
using qv::flatapi::RunConnected;
using qv::flatapi::RunGuarded;
using qv::flatapi::RunLogged;
using qv::flatapi::Variant;

namespace qv::flatapi {
namespace {

// From this server version on, projects are grouped in domains. Below it the domain exports answer
// with empty lists or fall back to the plain project list.
constexpr int kDomainVersion = 750;
// The default limit of CopyOut, without the NUL: a host buffer filled under it needs room for 1023
// bytes.
constexpr std::size_t kTextBytes = 1022;

// A string_view must not be built from a null pointer, so a null argument from the host is read as
// empty text.
std::string_view In(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// At most `most` bytes and a NUL, never splitting a UTF-8 character; a null
// buffer is skipped.
void CopyOut(char* buffer, std::string_view text, std::size_t most = kTextBytes) {
  if (!buffer) return;
  // Text within the limit is copied whole. A text of 1500 bytes under the default limit is cut to
  // 1022 bytes, or slightly fewer when a character would straddle the cut.
  const std::string cut = text.size() <= most ? std::string(text) : qv::shared::LeftStrDBCS(text, most);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
}

bool IsUnexpected(HRESULT code) { return code == E_UNEXPECTED; }

// Cache clearing: the run book flushed (a failed flush raises), every cache
// dropped, the current list emptied.
void ClearCaches() {
  // When the flush raises, the next line is not reached and the current list stays; LetGoOfSession
  // empties it itself in that case.
  ClearRunBookAndCaches();
  ProcessState::Instance().SetCurrentList(nullptr);
}

// What the session kept besides the held connection's open project, let
// go as the project closes (a disconnect, or a connect to another project
// or as another user): the run book flushed, the caches dropped, the
// second connections and the connection thread's ended. Steps the server
// refuses now are lost with the session and their reason is answered (empty
// when none); the rest goes all the same, and no object of the run book
// outlives the connection it came from.
std::string LetGoOfSession() {
  // Holds the reason back instead of raising it at once, so that the releases below still run and
  // the caller chooses when to report it.
  std::string refused;
  try {
    ClearCaches();
  } catch (const std::exception& failure) {
    refused = failure.what();
    // The flush has just failed, so this drops the steps without trying to store them again. The
    // current list is emptied here too, because ClearCaches broke off before doing so.
    DiscardRunBookAndCaches();
    ProcessState::Instance().SetCurrentList(nullptr);
    CallLog().LogError(u"Run steps not stored at disconnect");
  }
  // Reached with or without a refused flush. It comes after the flush, so the steps are sent while
  // the session's connections and thread are still there.
  ExConnection::Instance().Release();
  CurrentObjectsConnection::Instance().Release();
  ConnectionThread::Instance().Stop();
  return refused;
}

// The session's end of QvAPI_Disconnect and QvAPI_UnInitQvClient: E_UNEXPECTED
// (the server side is gone already) is no failure.
template <class Work>
std::int32_t RunEnding(std::string_view export_name, Work&& work) noexcept {
  // The error text is cleared before the work, so what the host reads afterwards belongs to this
  // call. Failures other than E_UNEXPECTED pass on to RunGuarded.
  return RunGuarded(export_name, [&]() -> std::int32_t {
    ProcessState::Instance().ClearLastErrorText();
    try {
      work();
    } catch (const AutomationError& failure) {
      // The forgiven failure still ends the work at the call that raised it; what follows that
      // call in the work is not run. The text is cleared again so that a result of kResultOk
      // leaves no error behind.
      if (!IsUnexpected(failure.Code())) throw;
      ProcessState::Instance().ClearLastErrorText();
    }
    return kResultOk;
  });
}

// Tries the object model first and the legacy back end second. The one that answers 0 sets the
// legacy mode, which the other exports consult to choose their route. If both fail, the mode stays
// as it was and the legacy result is returned.
int InitInstance(std::string_view init_arg, std::string_view server, bool ex_form, int seconds) {
  ProcessState& state = ProcessState::Instance();
  state.ClearLastErrorText();
  std::string session_server(server);
  // Outside the double-byte code pages a backslash is no trail byte.
  if (!qv::shared::IsDBCSSystem()) std::replace(session_server.begin(), session_server.end(), '\\', '/');
  state.SetSessionServer(session_server);
  if (ObjectModelInit(session_server) == 0) {
    state.SetLegacyMode(false);
    return 0;
  }
  LegacyBackEnd& legacy = LegacyBackEnd::Instance();
  // The two forms differ in what they hand over: the extended one passes the seconds, the classic
  // one the init argument.
  const int result = ex_form ? legacy.InitInstanceEx(server, seconds) : legacy.InitInstance(init_arg, server);
  if (result == 0) {
    state.SetLegacyMode(true);
    return 0;
  }
  // The legacy stack is appended to the text already recorded, not put in its place, so the host
  // can read both reasons in one message.
  if (!ex_form) {
    char stack[1024] = {};
    legacy_calls::GetStackErrorString(stack);
    // Ends the text even if the call filled the buffer to its last byte.
    stack[sizeof stack - 1] = '\0';
    state.SetLastErrorText(state.LastErrorText() + "\r\n\r\nQv6.*: " + stack);
  }
  return result;
}

// The answer of a legacy-only export while the object model serves: a readable error text for the
// host and kResultFailed, without touching the export's out parameters.
std::int32_t NotSupported(std::string_view export_name) {
  return RunGuarded(export_name, [export_name]() -> std::int32_t {
    SetTranslatedError(std::string(export_name) + " is not supported");
    return kResultFailed;
  });
}

bool Legacy() { return ProcessState::Instance().LegacyMode(); }
// The number GetQvVersion answers: the legacy back end's while it serves.
int Version() { return Legacy() ? kLegacyVersion : ProcessState::Instance().ServerVersion(); }

// Serves a host that asks for the size first. For a text of 300 bytes, a null buffer just sets
// *size to 301; a second call with 301 bytes gets the whole text. With a null size nothing is
// delivered.
std::int32_t ProjectListEx(std::string_view domain, std::int32_t* size, char* buffer) {
  return RunConnected("QvAPI_CreateQvDatabasesListEx", [&](IDispatch* connection) -> std::int32_t {
    const Variant list = Version() >= kDomainVersion
                             ? GetObjectProperty(connection, u"ProjectsListEx", {Variant::Text(domain)})
                             : GetObjectProperty(connection, u"ProjectsList");
    const std::string text = ProjectRecords(list.AsObject());
    if (size) {
      // *size is the buffer's capacity here and is overwritten by the next line, so the copy must
      // come first. One byte is set aside for the NUL: a capacity of 100 takes at most 99 bytes of
      // text.
      if (buffer && *size > 0) CopyOut(buffer, text, static_cast<std::size_t>(*size - 1));
      *size = static_cast<std::int32_t>(std::min<std::size_t>(text.size() + 1, INT32_MAX));
    }
    return kResultOk;
  });
}

// Domains and projects are both read from the one current list, so a position refers to whichever
// list is current, not to a list of the export's own. Without a connection or an item the buffer
// is left untouched.
std::int32_t ItemOfCurrentList(std::string_view export_name, std::int32_t position, char* buffer) {
  return RunGuarded(export_name, [&]() -> std::int32_t {
    if (!ProcessState::Instance().ConnectionHeld()) return kResultNoConnection;
    std::string item;
    if (!CurrentListItem(position, item)) return kResultFailed;
    CopyOut(buffer, item);
    return kResultOk;
  });
}

// The file this code was loaded from.
std::string ThisLibraryPath() {
  Dl_info info{};
  // Looks up the module that contains this very function, which gives the library's path and not
  // that of the host program. An empty path means it could not be found.
  if (dladdr(reinterpret_cast<const void*>(&ThisLibraryPath), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace
}  // namespace qv::flatapi

using namespace qv::flatapi;

extern "C" {

// The classic form: it has no seconds to pass, and on failure the legacy stack is added to the
// error text.
int32_t QvServerInitInstance(const char* init_arg, const char* server) {
  return RunGuarded("QvServerInitInstance", [&]() -> int32_t { return InitInstance(In(init_arg), In(server), false, 0); });
}

int32_t QvServerInitInstanceEx(const char* server, int32_t seconds, int32_t reserved) {
  (void)reserved;
  // The extended form has no init argument, and a failure leaves out the legacy stack text.
  return RunGuarded("QvServerInitInstanceEx",
                    [&]() -> int32_t { return InitInstance({}, In(server), true, seconds); });
}

void QvServerRelease(void) {
  RunGuarded("QvServerRelease", []() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    state.SetSessionDomain("");
    // The legacy back end releases its own session, so none of the object model's steps below
    // apply to it.
    if (state.LegacyMode()) {
      LegacyBackEnd::Instance().ReleaseServer();
      return kResultOk;
    }
    (void)QvAPI_Disconnect();
    // The project was disconnected just above, while the connection was still held; only then is
    // the server connection released. This local pointer keeps the object alive for both calls.
    if (const CComPtr<IDispatch> connection = state.HeldConnection()) {
      try {
        if (GetProperty(connection.get(), u"Connected").AsBool()) CallMethod(connection.get(), u"ReleaseConnection");
      } catch (...) {
        // The server side may be gone; the connection is let go all the same.
      }
    }
    // Done last, whatever the server answered above, so the next session starts with neither the
    // old connection nor its password.
    state.HoldConnection(nullptr);
    state.ForgetPassword();
    return kResultOk;
  });
}

// Takes over a connection the host has already made, in place of opening one. It catches
// everything itself, since no exception may leave a C export, and answers kResultFailed unless
// each step up to the LAN-only check succeeds.
int32_t QvAPI_InitQvClient(QvVariant connection, const char* server, const char* user_name, const char* password,
                           const char* domain, const char* project, int32_t reserved) {
  (void)reserved;
  int32_t result = kResultFailed;
  try {
    LogExportStarted("QvAPI_InitQvClient");
    // Names the session's server, user, domain and project; the password is deliberately not among
    // them.
    CallLog().Log("Server: " + std::string(In(server)) + ", User: " + std::string(In(user_name)) +
                  ", Domain: " + std::string(In(domain)) + ", Project: " + std::string(In(project)));
    ProcessState& state = ProcessState::Instance();
    // A form component made for the previous session holds its connection.
    NewDefectForm::Instance().Forget();
    // Only a dispatch object counts as a connection. Any other kind of variant becomes null and is
    // refused further down.
    IDispatch* held = connection.vt == VT_DISPATCH ? static_cast<IDispatch*>(connection.value.object) : nullptr;
    // The new session replaces the old one before the check: after a refused connection the state
    // holds no connection, but already has the new server, names and password.
    state.HoldConnection(held);
    state.SetSessionServer(In(server));
    state.SetSessionDomain(In(domain));
    state.SetSessionProject(In(project));
    state.SetSessionUser(In(user_name));
    state.SetSessionPassword(In(password));
    if (!held) throw AutomationError(E_INVALIDARG, "not a connection");
    // Read before the export succeeds because Version() relies on it whenever a later call chooses
    // between domain and plain project lists.
    state.SetServerVersion(ReadServerVersion(held));
    (void)ProcessLanOnlyMode();
    result = kResultOk;
  } catch (...) {
    // Writing the log can fail as well, and a throw from inside this handler would leave the
    // export.
    try {
      CallLog().LogError(u"General error in InitQvClient");
    } catch (...) {
    }
  }
  // Guarded apart from the work, so a failure to log the end does not change the result.
  try {
    LogExportEnded("QvAPI_InitQvClient");
  } catch (...) {
  }
  return result;
}

// Stores the run book's steps first, then lets go of the objects' connection and the thread. The
// held connection and its open project are not closed here; that is the work of QvAPI_Disconnect
// and QvServerRelease.
int32_t QvAPI_UnInitQvClient(void) {
  return RunEnding("QvAPI_UnInitQvClient", [] {
    ClearCaches();
    CurrentObjectsConnection::Instance().Release();
    ConnectionThread::Instance().Stop();
  });
}

// The repository matters only to the legacy back end. On the other route LetGoOfSession is handed
// over as a function, so the old session is let go from within the login and not before it.
int32_t QvAPI_Connect(const char* project, const char* repository, const char* user_name, const char* password) {
  return RunLogged("QvAPI_Connect", [&]() -> int32_t {
    if (Legacy()) return legacy_calls::Connect(project, repository, user_name, password);
    return LogIntoProject(In(project), In(user_name), In(password), LetGoOfSession);
  });
}

int32_t QvAPI_ConnectEx(const char* domain, const char* project, const char* user_name, const char* password) {
  const int32_t set = RunGuarded("QvAPI_ConnectEx", [&]() -> int32_t {
    // The domain travels through the process state, as QvAPI_Connect has no parameter for it, and
    // so must be set before that call. For a version below 750 it is emptied, so no domain from an
    // earlier session lingers.
    ProcessState::Instance().SetSessionDomain(Version() >= kDomainVersion ? In(domain) : std::string_view());
    return kResultOk;
  });
  if (set != kResultOk) return set;
  return QvAPI_Connect(project, "", user_name, password);
}

int32_t QvAPI_Disconnect(void) {
  if (Legacy()) return RunGuarded("QvAPI_Disconnect", [] { return legacy_calls::Disconnect(); });
  // The order matters: the run book is flushed while the project is still open, then the project
  // is closed, and only then is a refusal reported.
  const int32_t result = RunEnding("QvAPI_Disconnect", [] {
    const std::string refused = LetGoOfSession();
    if (const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection()) {
      // DisconnectProject is called only when a project is open, so disconnecting twice is
      // harmless on this path.
      if (GetProperty(connection.get(), u"ProjectConnected").AsBool())
        CallMethod(connection.get(), u"DisconnectProject");
    }
    // Raised last, so the host learns that steps were lost, yet the project is closed all the
    // same.
    if (!refused.empty()) throw qv::shared::Exception(refused);
  });
  // Nothing logs in again without the host: the password goes.
  ProcessState::Instance().ForgetPassword();
  return result;
}

int32_t QvAPI_CreateDomainList(int32_t* count) {
  // A server without domains is no error: the host gets a count of 0 and success, and no
  // connection is needed for that answer.
  if (Version() < kDomainVersion) {
    if (count) *count = 0;
    return kResultOk;
  }
  return RunConnected("QvAPI_CreateDomainList", [&](IDispatch* connection) -> int32_t {
    const long n = ListDomains(connection);
    if (count) *count = static_cast<int32_t>(n);
    return kResultOk;
  });
}

int32_t QvAPI_GetDomainFromList(int32_t position, char* domain) {
  // Matches the empty list of QvAPI_CreateDomainList: an empty name and success, whatever the
  // position.
  if (Version() < kDomainVersion) {
    CopyOut(domain, "");
    return kResultOk;
  }
  return ItemOfCurrentList("QvAPI_GetDomainFromList", position, domain);
}

int32_t QvAPI_CreateQvDatabasesList(int32_t* count) {
  if (Legacy()) return RunGuarded("QvAPI_CreateQvDatabasesList", [&] { return legacy_calls::CreateQvDatabasesList(count); });
  return RunConnected("QvAPI_CreateQvDatabasesList", [&](IDispatch* connection) -> int32_t {
    // With domains, the projects of all of them are listed; an older server has just the one plain
    // list.
    const long n = Version() >= kDomainVersion ? ListAllProjects(connection) : ListProjects(connection);
    if (count) *count = static_cast<int32_t>(n);
    return kResultOk;
  });
}

int32_t QvAPI_CreateQvDatabasesListDmn(const char* domain, int32_t* count) {
  // Below version 750 the domain is ignored and the plain list is made, which also takes care of
  // its own legacy route.
  if (Version() < kDomainVersion) return QvAPI_CreateQvDatabasesList(count);
  // An empty domain names no projects: the call succeeds without a new list, and *count keeps the
  // value the caller had in it.
  if (In(domain).empty()) return kResultOk;
  return RunConnected("QvAPI_CreateQvDatabasesListDmn", [&](IDispatch* connection) -> int32_t {
    const long n = ListProjectsOf(connection, In(domain));
    if (count) *count = static_cast<int32_t>(n);
    return kResultOk;
  });
}

int32_t QvAPI_GetDatabaseNameFromList(int32_t position, char* name) {
  if (Legacy())
    return RunGuarded("QvAPI_GetDatabaseNameFromList", [&] { return legacy_calls::GetDatabaseNameFromList(position, name); });
  return ItemOfCurrentList("QvAPI_GetDatabaseNameFromList", position, name);
}

int32_t QvAPI_CreateQvDatabasesListEx(int32_t* size, char* buffer) {
  if (Legacy())
    return RunGuarded("QvAPI_CreateQvDatabasesListEx", [&] { return legacy_calls::CreateQvDatabasesListEx(size, buffer); });
  // The empty domain stands for no restriction by the caller; ProjectListEx still passes it on to
  // a server that knows domains.
  return ProjectListEx({}, size, buffer);
}

int32_t QvAPI_CreateQvDatabasesListExDmn(const char* domain, int32_t* size, char* buffer) {
  // The legacy call has no place for a domain, so the domain is dropped and the same list as
  // without one is answered.
  if (Legacy())
    return RunGuarded("QvAPI_CreateQvDatabasesListExDmn", [&] { return legacy_calls::CreateQvDatabasesListEx(size, buffer); });
  return ProjectListEx(Version() >= kDomainVersion ? In(domain) : std::string_view(), size, buffer);
}

int32_t QvAPI_GetConnectionInfo(char* server_connected, char* project_connected, char* server_name,
                                char* project_name) {
  if (Legacy())
    return RunGuarded("QvAPI_GetConnectionInfo", [&] {
      return legacy_calls::GetConnectionInfo(server_connected, project_connected, server_name, project_name);
    });
  // Fetches the held connection itself, so that a missing one can be answered with "n" and
  // success.
  return RunGuarded("QvAPI_GetConnectionInfo", [&]() -> int32_t {
    ProcessState::Instance().ClearLastErrorText();
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    if (!connection || !GetProperty(connection.get(), u"Connected").AsBool()) {
      // Only this flag is written when there is no server connection. The other three buffers keep
      // what the host had in them, so the host must look at this flag first.
      CopyOut(server_connected, "n");
      return kResultOk;
    }
    CopyOut(server_connected, "y");
    CopyOut(server_name, GetProperty(connection.get(), u"ServerName").AsText());
    if (GetProperty(connection.get(), u"ProjectConnected").AsBool()) {
      CopyOut(project_connected, "y");
      CopyOut(project_name, GetProperty(connection.get(), u"ProjectName").AsText());
    } else {
      // Without an open project the project's name is not written either.
      CopyOut(project_connected, "n");
    }
    return kResultOk;
  });
}

int32_t QvAPI_GetSessionProperties(char* properties) {
  if (Legacy()) return RunGuarded("QvAPI_GetSessionProperties", [&] { return legacy_calls::GetSessionProperties(properties); });
  return RunConnected("QvAPI_GetSessionProperties", [&](IDispatch* connection) -> int32_t {
    // Two values matter below: 1 translates the repository path, 0 adds the client's cache path.
    // With any other value neither happens.
    const int lan_only = ProcessLanOnlyMode();
    std::string repository = GetProperty(connection, u"TestRepository").AsText();
    const CPathResolution& paths = CPathResolution::Instance();
    // A Unix server reports the path as it sees it itself, so it is mapped to the one the client
    // can use.
    if (lan_only == 1 && paths.IsUnixServer()) repository = paths.ServerToClientPath(repository);
    qv::shared::TQvFileRec writer(true);
    // The writer builds the record in a string: it is opened and its attributes cleared before the
    // first is added, and WriteRecord must run before GetString is asked for the text.
    writer.OpenString("");
    writer.ClearAttrs();
    writer.AddAttr("DBName", GetProperty(connection, u"ProjectName").AsText());
    writer.AddAttr("DBType", GetProperty(connection, u"DBType").AsText());
    // The attribute stays in the record with a fixed text, so a host that looks it up by name
    // still finds it.
    writer.AddAttr("DBPath", "not supported");
    writer.AddAttr("TestRepository", repository);
    writer.AddAttr("CommonCFGPath", "not supported");
    writer.AddAttr("DefaultCFGPath", "not supported");
    if (lan_only == 0) {
      const Variant tests = GetObjectProperty(connection, u"TestFactory");
      const Variant storage = GetObjectProperty(tests.AsObject(), u"RepositoryStorage");
      writer.AddAttr("CacheTestRepository", GetProperty(storage.AsObject(), u"ClientPath").AsText());
    }
    writer.WriteRecord();
    // The default limit applies: a record longer than 1022 bytes reaches the host cut off.
    CopyOut(properties, writer.GetString());
    return kResultOk;
  });
}

// Supported means equal to this library's own file version, not merely older or newer. If the
// library's path or version cannot be found, the answer is no.
int32_t QvAPI_IsVersionSupported(const char* version) {
  const int32_t supported = RunGuarded("QvAPI_IsVersionSupported", [&]() -> int32_t {
    const std::string path = ThisLibraryPath();
    if (path.empty()) return 0;
    const std::string own = qv::shared::GetFileVersionText(path);
    if (own.empty()) return 0;
    return qv::shared::CompareVersionStrings(In(version), own, ".", false) == 0 ? 1 : 0;
  });
  // The export answers yes or no, not a result code, so a failure code from the guard is turned
  // into 0 here.
  return supported == 1 ? 1 : 0;
}

void QvAPI_CleanUpCache(void) {
  // The export returns nothing, so a run book flush that fails cannot be seen from a return value.
  RunGuarded("QvAPI_CleanUpCache", []() -> int32_t {
    ClearCaches();
    return kResultOk;
  });
}

// Has each cached test refreshed on the server's side before the cache is emptied; the ids to
// refresh come from the cache itself, so the order cannot be swapped.
void QvAPI_CleanUpTestsCache(void) {
  RunGuarded("QvAPI_CleanUpTestsCache", []() -> int32_t {
    NameValueCache& tests = ApiCaches::Instance().tests;
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    if (connection) {
      try {
        const Variant factory = GetObjectProperty(connection.get(), u"TestFactory");
        for (const auto& [path, id] : tests.Entries()) {
          (void)path;
          // The cache keeps ids as text. One that is no number makes std::stol throw, which ends
          // the walk like a failed server call.
          const Variant test = GetObjectProperty(factory.AsObject(), u"Item", {Variant::Int(std::stol(id))});
          CallMethod(test.AsObject(), u"Refresh");
        }
      } catch (...) {
        // The first failure ends the walk; the cache is emptied all the same.
      }
    }
    tests.Clear();
    return kResultOk;
  });
}

// Served only by the legacy back end.
int32_t QvAPI_RegisterCaspellAddons(const char* addons) {
  if (Legacy()) return RunGuarded("QvAPI_RegisterCaspellAddons", [&] { return legacy_calls::RegisterCaspellAddons(addons); });
  return NotSupported("QvAPI_RegisterCaspellAddons");
}
int32_t QvAPI_GetClientsOfDatabase(const char* database_name, char* clients) {
  if (Legacy())
    return RunGuarded("QvAPI_GetClientsOfDatabase", [&] { return legacy_calls::GetClientsOfDatabase(database_name, clients); });
  // The caller's buffer is not written on this path, so the result must be checked before the text
  // is read.
  return NotSupported("QvAPI_GetClientsOfDatabase");
}
int32_t QvAPI_GetConnectedDatabases(char* databases) {
  if (Legacy()) return RunGuarded("QvAPI_GetConnectedDatabases", [&] { return legacy_calls::GetConnectedDatabases(databases); });
  return NotSupported("QvAPI_GetConnectedDatabases");
}
int32_t QvAPI_SetClientHostName(const char* host_name) {
  if (Legacy()) return RunGuarded("QvAPI_SetClientHostName", [&] { return legacy_calls::SetClientHostName(host_name); });
  return NotSupported("QvAPI_SetClientHostName");
}
int32_t QvAPI_GetActiveClients(char* clients) {
  if (Legacy()) return RunGuarded("QvAPI_GetActiveClients", [&] { return legacy_calls::GetActiveClients(clients); });
  return NotSupported("QvAPI_GetActiveClients");
}
int32_t QvAPI_GetFunctionStatistics(const char* function_name, int32_t for_current_client, int32_t* min,
                                    int32_t* max, int32_t* average) {
  if (Legacy())
    return RunGuarded("QvAPI_GetFunctionStatistics", [&] {
      return legacy_calls::GetFunctionStatistics(function_name, for_current_client, min, max, average);
    });
  // The three numbers are left as the caller had them; kResultFailed is the sign that they were
  // not filled.
  return NotSupported("QvAPI_GetFunctionStatistics");
}
int32_t QvAPI_GetUserFunctionsStatistics(const char* user_name, const char* database_name, char* statistics) {
  if (Legacy())
    return RunGuarded("QvAPI_GetUserFunctionsStatistics", [&] {
      return legacy_calls::GetUserFunctionsStatistics(user_name, database_name, statistics);
    });
  return NotSupported("QvAPI_GetUserFunctionsStatistics");
}
int32_t QvAPI_Ping(void) {
  if (Legacy()) return RunGuarded("QvAPI_Ping", [] { return legacy_calls::Ping(); });
  // Outside legacy mode a failure here says only that the call is not served; it tells nothing
  // about whether the server can be reached.
  return NotSupported("QvAPI_Ping");
}
int32_t QvAPI_GetCreationTimeString(char* creation_time) {
  if (Legacy()) return RunGuarded("QvAPI_GetCreationTimeString", [&] { return legacy_calls::GetCreationTimeString(creation_time); });
  return NotSupported("QvAPI_GetCreationTimeString");
}
int32_t QvAPI_SetTreeRoot(int32_t root_id) {
  if (Legacy()) return RunGuarded("QvAPI_SetTreeRoot", [&] { return legacy_calls::SetTreeRoot(root_id); });
  // The root is not remembered for later: without the legacy back end the call changes nothing but
  // the error text.
  return NotSupported("QvAPI_SetTreeRoot");
}

}  // extern "C"

// The header record: who runs (server, domain, project, user and the
// credentials the controller signs in with), the test set and its folder,
// the scheduler's flags, the user's runner mode, the project's VM folder,
// the site's metro server, the run conditions and the test set's stored
// execution settings.
#include <string>

#include "client/core/entities/cache_paths.h"
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/settings/common_settings.h"
#include "client/entities/test_lab/scheduler_stream/header_credentials.h"
#include "client/entities/test_lab/scheduler_stream/late_calls.h"
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"
#include "client/idl/connection.h"

namespace qv::test_lab {
namespace {

using stream::LateCall;
using stream::LateGet;
using stream::TextArg;
using stream::Var;

const char16_t* YesNo(bool flag) { return flag ? u"y" : u"n"; }

// The text after the key's last at sign: the project's name.
std::u16string AfterLastAt(std::u16string_view key) {
  // "a@b@c" gives "c"; a key with no at sign is returned whole, and one ending in an at sign gives
  // an empty name.
  const std::size_t at = key.rfind(u'@');
  return std::u16string(at == std::u16string_view::npos ? key : key.substr(at + 1));
}

// Gives the connection's automation object, which the header asks by name for its tokens; a link
// without a context or an owner fails as not connected.
HRESULT ConnectionObject(const CRemApiLinkXPtr& link, CComPtr<IDispatch>& connection) {
  const CRemApiContext* context = link.Context();
  IOwnerConnection* owner = context ? context->Owner() : nullptr;
  if (!owner) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, CLSID_TSScheduler, ITSScheduler::kIid);
  return owner->GetConnectionObject(&connection);
}

// The value of one item of a category of the user's settings.
HRESULT UserSetting(const CRemApiLinkXPtr& link, const CBstr& userName, const char16_t* category,
                    const char16_t* name, CBstr& value) {
  CComPtr<ISettings2> settings;
  HRESULT hr = CQvCommonSettings::Create(link, userName, nullptr, &settings);
  if (FAILED(hr)) return hr;
  const CBstr categoryText(category);
  BSTR open = categoryText.AllocSysString();
  hr = settings->Open(open);
  SysFreeString(open);
  if (FAILED(hr)) return hr;
  const CBstr nameText(name);
  BSTR item = nameText.AllocSysString();
  BSTR read = nullptr;
  hr = settings->get_Value(item, &read);
  SysFreeString(item);
  value = CBstr(read, false);
  // Closed before the outcome of the read is looked at, so a failed read does not leave the
  // category open; hr still holds that outcome.
  settings->Close();
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

// Items go straight into the stream as they are gathered, and the record is ended only at the
// bottom. An error return on the way therefore leaves a partial record behind, so the stream is
// usable only after success.
HRESULT CSchedulerStreamBuilder::AddHeaderRecord(CTSScheduler& scheduler, CFrec& stream) {
  const CRemApiLinkXPtr& link = scheduler.Link();
  ITestSet* testSet = scheduler.TestSet();
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session || !testSet) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, CLSID_TSScheduler, ITSScheduler::kIid);
  // One copy serves the whole record, so the flags and texts written further down all come from
  // the same moment.
  const CTSScheduler::Settings settings = scheduler.CurrentSettings();
  HRESULT hr = S_OK;

  stream.Add(u"Record_Type", u"Header");
  // Left out altogether when empty, unlike items such as runner_mode or glenmarch_server, which
  // are written even with an empty value.
  if (!settings.domainName.IsEmpty()) stream.Add(u"domain_name", settings.domainName);
  stream.Add(u"database_name", AfterLastAt(session->ProjectKey().View()));
  stream.Add(u"user_name", session->UserName());

  // Credentials: a token asked for this run, never the login password.
  std::shared_ptr<CLoginInfo> login = link.Context() ? link.Context()->loginInfo.Get() : nullptr;
  CComPtr<IDispatch> connection;
  // Fetched ahead of the choice because both branches call it.
  if (FAILED(hr = ConnectionObject(link, connection))) return hr;
  if (ChooseHeaderCredentials(login.get()) == HeaderCredentials::kApprovalToken) {
    stream.Add(u"password", u"");
    Var approval;
    TextArg start(u"");
    const VARIANT args[] = {start.get()};
    // An approval that cannot be had leaves the item empty; the header goes on.
    const CBstr token = SUCCEEDED(LateCall(connection.get(), u"GetApprovalId", args, &approval)) ? CBstr(approval.Text())
                                                                                                 : CBstr();
    // Registered before the token enters the stream, so it is already masked if the stream's text
    // reaches the log.
    if (!token.IsEmpty()) scheduler.RunSecrets().Add(token.View());
    stream.Add(u"approval_token", token);
  } else {
    Var token;
    // Here a failure ends the header, unlike the approval branch: without this token there is no
    // other credential to send.
    if (FAILED(hr = LateGet(connection.get(), u"AuthenticationToken", &token))) return hr;
    const CBstr text(token.Text());
    if (!text.IsEmpty()) scheduler.RunSecrets().Add(text.View());
    stream.Add(u"password", text);
  }

  RefPtr<CProjectData> data;
  // Needed further down for the VM folder; a lookup that succeeds but yields no data is treated
  // like a failed one.
  if (FAILED(FindProjectData(session->ProjectKey(), session->UserName(), data)) || !data) {
    return Global::MakeQvError(5010, 219u, CLSID_TSScheduler, ITSScheduler::kIid);
  }
  stream.Add(u"cash_path", CBstr(GetCacheFolderForLink(link).Str() + u"\\" + session->ProjectFolder().Str()));

  Var id;
  if (FAILED(hr = testSet->get_ID(&id))) return hr;
  stream.Add(u"test_set_id", id.Text());
  // The id is -1 until one is set, so -1 and 0 write no item while 1 and above do.
  if (settings.testExecutionId >= 1) stream.AddLong(u"test_execution_id", settings.testExecutionId);
  {
    Var pinned;
    // The column name is freed right after the call and before hr is tested, so the early return
    // cannot leak it.
    BSTR column = SysAllocString(u"CY_PINNED_BASELINE");
    hr = testSet->get_Field(column, &pinned);
    SysFreeString(column);
    if (FAILED(hr)) return hr;
    // A field holding no object means no baseline is pinned: the item is omitted and the header
    // goes on.
    if (IDispatch* baseline = pinned.Object()) {
      Var baselineId;
      if (FAILED(hr = LateGet(baseline, u"ID", &baselineId))) return hr;
      stream.Add(u"pinned_baseline_id", baselineId.Text());
    }
  }
  BSTR name = nullptr;
  hr = testSet->get_Name(&name);
  const CBstr testSetName(name, false);
  if (FAILED(hr)) return hr;
  stream.Add(u"test_set", testSetName);
  Var folder;
  if (FAILED(hr = testSet->get_TestSetFolder(&folder))) return hr;
  Var folderPath;
  if (FAILED(hr = LateGet(folder.Object(), u"Path", &folderPath))) return hr;
  stream.Add(u"test_set_folder_path", folderPath.Text());

  stream.Add(u"QvAPI_host_name", session->ServerUrl());
  stream.Add(u"qv_computer_name", settings.qvHostName);
  stream.Add(u"host_connection_timeout", settings.hostTimeOut);
  stream.Add(u"create_log", YesNo(settings.logEnabled));
  stream.Add(u"change_detect", YesNo(settings.changeDetectEnabled));
  stream.Add(u"skip_non_change_detectable_components", YesNo(settings.skipNonChangeDetectableComponentsEnabled));
  stream.Add(u"offline_execution_mode", YesNo(settings.offlineExecution));

  CBstr runnerMode;
  // A setting that cannot be read fails the whole header, whereas one that reads as empty is
  // passed on empty.
  if (FAILED(hr = UserSetting(link, session->UserName(), u"CS_configuration", u"CS_configuration_run_mode",
                              runnerMode))) {
    return hr;
  }
  stream.Add(u"runner_mode", runnerMode);
  stream.Add(u"vm_server_dir", data->VMRepository);
  CBstr metro;
  // The login may be null here, since the credential choice accepts that; the item is then written
  // empty.
  if (login) login->FindParam(CBstr(u"GLENMARCH_METRO"), metro);
  stream.Add(u"glenmarch_server", metro);

  CFrec conditions;
  if (FAILED(hr = BuildConditions(testSet, conditions))) return hr;
  // The conditions form a record list of their own, nested as the text of this single item; with
  // no conditions the item is still written.
  stream.Add(u"Conditions", conditions.GetText());

  Var handle;
  BSTR column = SysAllocString(u"CY_EXEC_EVENT_HANDLE");
  hr = testSet->get_Field(column, &handle);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  // Handed on as stored, with no parsing or checking here.
  stream.Add(u"exec_events_handle", handle.Text());
  stream.EndRecord();
  return S_OK;
}

// Turns the test set's stored condition records into "run_if" records, in stored order. An empty
// field is a success that adds nothing.
HRESULT CSchedulerStreamBuilder::BuildConditions(ITestSet* testSet, CFrec& conditions) {
  Var stored;
  BSTR column = SysAllocString(u"CY_DESCRIPTION");
  const HRESULT hr = testSet->get_Field(column, &stored);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  const CBstr text(stored.Text());
  if (text.IsEmpty()) return S_OK;
  CFrec reader(text);
  // A record that cannot be read ends the list: what came before stands.
  while (reader.ReadRecord() == 1) {
    // Records of another type are skipped without ending the loop, so later ones are still read.
    if (reader.GetLong(u"CN_TYPE") != 1) continue;
    const LONG value = reader.GetLong(u"CN_VALUE");
    conditions.Add(u"type", u"run_if");
    // The target is the test to be run and the source the one it depends on; swapping them would
    // reverse the dependency. Target 12, source 7 and value 2 read as: run 12 if 7 is "Passed".
    conditions.Add(u"run_test", reader.Get(u"CN_TARGET"));
    conditions.Add(u"if_test", reader.Get(u"CN_SOURCE"));
    // Values other than 1 and 2 are kept as their number, so 3 is written as "3" and the condition
    // is not dropped.
    conditions.Add(u"test_condition", value == 1 ? CBstr(u"Finished") : value == 2 ? CBstr(u"Passed") : CBstr(value));
    conditions.EndRecord();
  }
  return S_OK;
}

}  // namespace qv::test_lab

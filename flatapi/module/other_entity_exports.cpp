// Exports outside the entity families: the new-defect form shown to the
// host's user, a test's name and its full subject path, a test set's name,
// the tests of a folder, and the steps a host adds to a run through the
// run book's page (and its flush). None has a road of the legacy back end:
// they work on the held connection whatever the session's mode.
#include <cstdint>
#include <cstdio>
#include <string>

#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/run_address.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/module/new_defect_form.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "flatapi/test_family/test_routines.h"
#include "platform/automation/safearray.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr int32_t kNoFormComponent = 71;
constexpr int kFormFrom = 800;
constexpr int kStatementRoad = 720;
constexpr std::size_t kShortText = 254;

CComPtr<IDispatch> RequireConnection() {
  CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
  if (!connection) throw AutomationError(E_POINTER, "No connection.");
  return connection;
}

// A project is open when a connection is held and says both; all three
// are read (an absent connection fails the reading).
bool ProjectOpen() {
  const CComPtr<IDispatch> connection = RequireConnection();
  const bool connected = GetProperty(connection.get(), u"Connected").AsBool();
  const bool project = GetProperty(connection.get(), u"ProjectConnected").AsBool();
  return connected && project;
}

CComPtr<IDispatch> CreateForm(const GUID& class_id) {
  CComPtr<IDispatch> form;
  const HRESULT hr =
      CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&form));
  if (FAILED(hr) || !form) {
    const HRESULT code = FAILED(hr) ? hr : E_POINTER;
    throw AutomationError(code, qv::text::Utf16ToUtf8(qv::HResultMessage(code)));
  }
  return form;
}

// The form component made and connected, once: 0 (also when no project is
// open, which makes nothing), or 71 when this server has no form component
// or it cannot be made or connected.
int32_t PrepareForm() {
  ProcessState& state = ProcessState::Instance();
  state.ClearLastErrorText();
  NewDefectForm& kept = NewDefectForm::Instance();
  if (kept.Get()) return kResultOk;
  try {
    if (!ProjectOpen()) return kResultOk;
    const int version = GetQvVersion();
    GUID class_id{};
    if (version >= kFormFrom) {
      class_id = kNewDefectFormClass;
    } else if (version == 720 || version == 750) {
      class_id = kNewDefectFormClassOld;
    } else {
      return kNoFormComponent;
    }
    const CComPtr<IDispatch> form = CreateForm(class_id);
    kept.Keep(form.get());
    PutPropertyRef(form.get(), u"Connection", Variant::Object(RequireConnection().get()));
    return kResultOk;
  } catch (const AutomationError& failure) {
    // The next call makes the component again.
    kept.Forget();
    state.SetLastErrorText(failure.what());
  } catch (const std::exception& failure) {
    state.SetLastErrorText(failure.what());
  }
  return kNoFormComponent;
}

// `call` on the form component, prepared first.
template <class Call>
int32_t OnForm(std::string_view export_name, Call&& call) noexcept {
  return RunGuarded(export_name, [&]() -> int32_t {
    const int32_t prepared = PrepareForm();
    if (prepared != kResultOk) return prepared;
    const CComPtr<IDispatch> form = NewDefectForm::Instance().Get();
    call(form.get());
    return kResultOk;
  });
}

std::string StepLine(int32_t test, int32_t run, const char* name, const char* status, const char* description,
                     const char* path, int32_t line, int32_t mode, double time) {
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%g", time);
  return "TestKey = " + std::to_string(test) + "; RunKey = " + std::to_string(run) +
         "; Step name = " + std::string(CallerText(name)) + "; Step status = " + std::string(CallerText(status)) +
         "; Desc = " + std::string(CallerText(description)) + "; Path = " + std::string(CallerText(path)) +
         "; LineNumber = " + std::to_string(line) + "; Mode = " + std::to_string(mode) + "; StepTime = " + seconds;
}

// The run a step is added to: the run book's own when it is that run, so
// steps in a row ask the server nothing.
Variant RunForNewStep(IDispatch* connection, int32_t test_key, int32_t run_key, bool& wrong_key) {
  wrong_key = false;
  Tcurr_run& current = Tcurr_run::Instance();
  if (current.RunId() == run_key) return current.Run();
  if (ProcessState::Instance().ServerVersion() == kStatementRoad) {
    const long set = RunCycleId(test_key, run_key);
    if (set < 0) {
      wrong_key = true;
      return Variant();
    }
    return RunObject(RunInTestSet(connection, set, test_key), run_key);
  }
  const Variant runs = GetObjectProperty(connection, u"RunFactory");
  return GetProperty(runs.AsObject(), u"Item", {Variant::Int(run_key)});
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_NewBugFieldValue(const char* field_name, const char* value) {
  return OnForm("QvAPI_NewBugFieldValue", [&](IDispatch* form) {
    const CComPtr<IDispatch> connection = RequireConnection();
    // The form keeps the value's formatting: the connection is told not to
    // strip it for the moment of the write. A refused value puts the flag
    // back too: left false, every later write of the session would keep
    // formatting the host never meant to send.
    const Variant ignore = GetProperty(connection.get(), u"IgnoreHtmlFormat");
    PutProperty(connection.get(), u"IgnoreHtmlFormat", Variant::Bool(false));
    try {
      PutProperty(form, u"NewBugFieldValue", Variant::Text(CallerText(value)), {Variant::Text(CallerText(field_name))});
    } catch (...) {
      try {
        PutProperty(connection.get(), u"IgnoreHtmlFormat", ignore);
      } catch (...) {
        // The refusal is the host's answer; this failure would hide it.
      }
      throw;
    }
    PutProperty(connection.get(), u"IgnoreHtmlFormat", ignore);
  });
}

int32_t QvAPI_ShowNewBugForm(void) {
  return OnForm("QvAPI_ShowNewBugForm", [](IDispatch* form) {
    // With no project open nothing was made: the call fails with its reason.
    if (!form) throw AutomationError(E_POINTER, qv::text::Utf16ToUtf8(qv::HResultMessage(E_POINTER)));
    CallMethod(form, u"ShowNewBugForm");
  });
}

int32_t QvAPI_GetTestName(int32_t test_key, char* name) {
  const char* kName = "QvAPI_GetTestName";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    CallLog().Log("TestKey = " + std::to_string(test_key));
    try {
      const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
      if (!connection) {
        LogExportEnded(kName);
        return kResultNoConnection;
      }
      const Variant tests = GetObjectProperty(connection.get(), u"TestFactory");
      const Variant test = EntityByKey(tests.AsObject(), test_key);
      // The log shows what the host was given: nothing when no test is.
      std::string given;
      if (test.IsObject() && test.AsObject()) {
        CopyToCaller(name, GetProperty(test.AsObject(), u"Name").AsText());
        given = name ? name : "";
      }
      CallLog().Log("Exception. Name = " + given);
      LogExportEnded(kName);
      return kResultOk;
    } catch (const std::exception&) {
      SetTranslatedError("Error getting test name");
      CallLog().Log("Exception. err_mess = " + ProcessState::Instance().LastErrorText());
      LogExportEnded(kName);
      return kResultFailed;
    }
  });
}

int32_t QvAPI_GetTestSubjectPathWithName(int32_t test_key, char* path) {
  return RunConnected("QvAPI_GetTestSubjectPathWithName", [&](IDispatch* connection) -> int32_t {
    const std::optional<std::string> folder = TestSubjectPath(connection, test_key);
    if (!folder) return kResultFailed;
    char whole[kTextBufferBytes + 1] = {};
    const int32_t named = QvAPI_GetTestName(test_key, whole);
    if (named != kResultOk) return named;
    char name[kShortText + 1] = {};
    CopyToCaller(name, whole, kShortText);
    CopyToCaller(path, folder->empty() ? std::string(name) : *folder + "\\" + name);
    return kResultOk;
  });
}

int32_t QvAPI_FlushRunSteps(void) {
  // The last error stays: a host asks for it after the call that failed.
  return RunGuarded("QvAPI_FlushRunSteps", []() -> int32_t {
    Tcurr_run::Instance().Flush();
    return kResultOk;
  });
}

int32_t QvAPI_GetTSName(const char* test_set, char* name) {
  return RunGuarded("QvAPI_GetTSName", [&]() -> int32_t {
    std::string found;
    Variant key;
    TestSetSpecFromRecord(CallerText(test_set), found, key);
    CopyToCaller(name, found);
    return kResultOk;
  });
}

int32_t QvAPI_GetFolderContent(int32_t folder_id, int32_t with_subfolders, QvVariant* content) {
  // An out value: what the variant held before is the host's and is not
  // released here.
  VARIANT* out = reinterpret_cast<VARIANT*>(content);
  if (out) {
    VariantInit(out);
    out->vt = VT_NULL;
  }
  return RunGuarded("QvAPI_GetFolderContent", [&]() -> int32_t {
    ProcessState::Instance().ClearLastErrorText();
    const CComPtr<IDispatch> connection = RequireConnection();
    const Variant tree = GetObjectProperty(connection.get(), u"TreeManager");
    const Variant node = GetObjectProperty(tree.AsObject(), u"NodeById", {Variant::Int(folder_id)});
    Variant list;
    if (with_subfolders == 0) {
      const Variant tests = GetObjectProperty(node.AsObject(), u"TestFactory");
      list = CallMethod(tests.AsObject(), u"NewList", {Variant::Text("")});
    } else {
      const std::string folder_path = GetProperty(node.AsObject(), u"Path").AsText();
      const Variant tests = GetObjectProperty(connection.get(), u"TestFactory");
      const Variant filter = GetObjectProperty(tests.AsObject(), u"Filter");
      PutProperty(filter.AsObject(), u"Filter", Variant::Text("^" + folder_path + "^"), {Variant::Text("TS_SUBJECT")});
      list = CallMethod(filter.AsObject(), u"NewList");
    }
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count < 0 ? 0 : count));
    if (!ids) throw AutomationError(E_OUTOFMEMORY, qv::text::Utf16ToUtf8(qv::HResultMessage(E_OUTOFMEMORY)));
    if (out) {
      out->vt = VT_ARRAY | VT_I4;
      out->parray = ids;
    }
    for (long i = 1; i <= count; ++i) {
      const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
      LONG at = i - 1;
      LONG id = GetProperty(item.AsObject(), u"ID").AsInt();
      const HRESULT hr = SafeArrayPutElement(ids, &at, &id);
      if (FAILED(hr)) throw AutomationError(hr, qv::text::Utf16ToUtf8(qv::HResultMessage(hr)));
    }
    if (!out) SafeArrayDestroy(ids);
    return kResultOk;
  });
}

int32_t QvAPI_AddStepToRunExEx(int32_t test_key, int32_t run_key, const char* step_name, const char* step_status,
                               const char* description, const char* path, int32_t line_number, int32_t mode,
                               double step_time, int32_t* step_num) {
  const char* kName = "QvAPI_AddStepToRunExEx";
  bool wrong_key = false;
  const auto ending = [&] {
    CallLog().Log("Step number = " + std::to_string(step_num ? *step_num : 0));
    LogExportEnded(kName);
  };
  const int32_t result = RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    CallLog().Log(StepLine(test_key, run_key, step_name, step_status, description, path, line_number, mode, step_time));
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    try {
      const Variant run = RunForNewStep(connection.get(), test_key, run_key, wrong_key);
      if (wrong_key) {
        state.SetLastErrorText(qv::shared::Translate("Wrong Test or Run key") + ": " + std::to_string(test_key) + " " +
                               std::to_string(run_key));
        return kResultFailed;
      }
      NewStep step;
      step.name = CallerText(step_name);
      step.status = CallerText(step_status);
      step.description = CallerText(description);
      step.path = CallerText(path);
      step.lineNumber = line_number;
      step.creationMode = mode;
      step.executionTime = step_time;
      SetOut(step_num, Tcurr_run::Instance().AddStep(run, step));
      return kResultOk;
    } catch (const std::exception& failure) {
      state.SetLastErrorText(failure.what());
      CallLog().Log("Exception inside AddStepToRun. Error message = " + state.LastErrorText());
      return kResultFailed;
    }
  });
  // A run the statement road cannot find ends the call at once.
  if (wrong_key) return result;
  try {
    ending();
  } catch (...) {
    // The log's failure is not the host's.
  }
  return result;
}

}  // extern "C"

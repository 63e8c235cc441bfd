// The load and save of a test's files, a test's attachment by its subject
// path, and the delete of a file of a test's folder. Transfers go through
// the test's extended storage, one at a time for the process (StorageSlot).
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "flatapi/caches/api_caches.h"
#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/test_calls.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/test_paths.h"
#include "flatapi/paths/run_result_folders.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/caller_path.h"
#include "flatapi/transfers/storage_calls.h"
#include "flatapi/transfers/storage_slot.h"
#include "flatapi/transfers/transfer_steps.h"
#include "platform/files/containment.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "shared/files/file_methods.h"
#include "shared/text/dbcs.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr char kLoadTest[] = "LoadTest";
constexpr char kTestFolders[] = "-x _TestInfo,_AttachRep";
// Up to this version the test's existence is asked by a statement.
constexpr int kStatementExistenceUpTo = 920;
constexpr int kSaveReportsFailuresFrom = 800;

Variant TestOf(IDispatch* connection, long test_id) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  return GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_id)});
}

// Whether the test exists. Up to 920 a statement of its own asks: the
// host's list walk (CurrentList) must not be replaced by a load. A
// statement that fails says nothing: the load goes on.
bool TestExists(IDispatch* connection, long test_id) {
  if (ProcessState::Instance().ServerVersion() > kStatementExistenceUpTo) {
    try {
      (void)GetProperty(TestOf(connection, test_id).AsObject(), u"Name");
      return true;
    } catch (...) {
      return false;
    }
  }
  try {
    const Variant command = GetObjectProperty(connection, u"Command");
    PutProperty(command.AsObject(), u"CommandText",
                Variant::Text(" SELECT TS_TEST_ID FROM TEST WHERE TS_TEST_ID = " + std::to_string(test_id)));
    const Variant records = CallMethod(command.AsObject(), u"Execute");
    return GetProperty(records.AsObject(), u"RecordCount").AsInt() >= 1;
  } catch (...) {
    return true;
  }
}

// A null filter loads everything; a given one leaves out the test's
// information and attachment folders.
std::string TestLoadFilter(const char* filter) {
  if (!filter) return {};
  const std::string given(filter);
  return given.empty() ? std::string(kTestFolders) : given + "," + kTestFolders;
}

// The refresh before a load may drop the lock the host holds on the test
// (a test that unlocks itself after a post); it is taken again, and a
// failure to do so is only logged: the load itself can go on.
void RefreshKeepingLock(const Variant& test) {
  const LockKeeper lock(test);
  CallMethod(test.AsObject(), u"Refresh");
  if (!lock.WasLocked() || GetProperty(test.AsObject(), u"IsLocked").AsBool()) return;
  try {
    lock.Restore(test);
  } catch (const std::exception& failure) {
    CallLog().Log(std::string("Failed to re-lock test after Refrest -> test is unlocked!!! err_mess = \"") +
                  failure.what() + "\"; Result = \"" + std::to_string(kResultFailed) + "\"");
  }
}

std::int32_t LoadTestFiles(IDispatch* connection, long test_id, const char* filter, std::int32_t flags,
                           std::int32_t* size, char* path, SlotClaim& claim) {
  char subject[kTextBufferBytes + 1] = "";
  if (QvAPI_GetTestSubjectPathWithName(test_id, subject) == kResultOk && subject[0] != '\0') {
    ApiCaches::Instance().tests.Store(subject, std::to_string(test_id));
  }
  const std::string wanted = TestLoadFilter(filter);
  const Variant test = TestOf(connection, test_id);
  if (HasVersionControl(test)) {
    const Variant vcs = GetObjectProperty(test.AsObject(), u"VCS");
    CallMethod(vcs.AsObject(), u"Refresh");
  }
  RefreshKeepingLock(test);
  const Variant storage = GetObjectProperty(test.AsObject(), u"ExtendedStorage");
  StorageSlot::Instance().Hold(storage.AsObject());
  const std::string given = CallerPath(path, size);
  if (!given.empty()) PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(given));
  std::string folder =
      qv::shared::RemoveTrailingBackslash(LoadFiles(storage.AsObject(), wanted, !InBackground(flags)));
  RememberTestPath(test_id, folder);
  VUserFolder(test, folder);
  CopyPathOut(folder, size, path);
  if (InBackground(flags)) claim.Keep();
  return kResultOk;
}

// A file name the legacy road may join to the test's folder on this disk:
// one name by the containment rule, so the delete stays inside it.
bool IsNameInFolder(std::string_view name) {
  return qv::sys::CheckSingleName(name) == qv::sys::PathRefusal::kNone;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_LoadTest(int32_t test_id, const char* filter, int32_t, int32_t flags, int32_t* size, char* path) {
  if (!path || !size) return kResultFailed;
  return RunGuarded("QvAPI_LoadTest", [&]() -> int32_t {
    LogExportStarted(kLoadTest);
    CallLog().Log("TestKey = " + std::to_string(test_id) + " Filter = " + std::string(CallerText(filter)) +
                  " Download is " + (InBackground(flags) ? "async" : "sync"));
    if (Legacy()) {
      const std::optional<int32_t> answered = LegacyFolder(
          [&](char* area) { return legacy_calls::GetTestFullPath(0, test_id, area); }, size, path);
      if (answered) return *answered;
    }
    if (LanOnly()) {
      char area[1024] = "";
      const int32_t result = QvAPI_GetTestFullPath(0, test_id, area);
      area[sizeof area - 1] = '\0';
      return AnswerServerFolder(result, area, size, path);
    }
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    int32_t result = kResultNoConnection;
    if (const CComPtr<IDispatch> connection = state.HeldConnection()) {
      SlotClaim claim;
      if (!claim.Claimed()) return RefuseWhileBusy(false);
      if (!TestExists(connection.get(), test_id)) {
        SetTranslatedError("Test does not exist");
        return kResultFailed;
      }
      result = RunGuarded("QvAPI_LoadTest", [&] {
        return LoadTestFiles(connection.get(), test_id, filter, flags, size, path, claim);
      });
    }
    LogExportEnded(kLoadTest);
    return result;
  });
}

int32_t QvAPI_SaveTest(int32_t test_id, const char* filter, int32_t, const char* client_folder, int32_t flags) {
  if (Legacy() || LanOnly()) return RunGuarded("QvAPI_SaveTest", [] { return NothingUploaded("SaveTest"); });
  return RunConnected("QvAPI_SaveTest", [&](IDispatch* connection) -> int32_t {
    SlotClaim claim;
    if (!claim.Claimed()) return RefuseWhileBusy(true);
    std::string wanted(CallerText(filter));
    const Variant test = TestOf(connection, test_id);
    const Variant storage = GetObjectProperty(test.AsObject(), u"ExtendedStorage");
    StorageSlot::Instance().Hold(storage.AsObject());
    std::string folder(CallerText(client_folder));
    StripVUserFolder(test, folder);
    PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(folder));
    // Run results kept beside the test's files are never its files.
    const std::string results = ListRunResultFolders(GetProperty(storage.AsObject(), u"ClientPath").AsText());
    if (!results.empty()) wanted += ",-x " + results;
    if (InBackground(flags)) {
      SaveFiles(storage.AsObject(), wanted, false);
      claim.Keep();
      return kResultOk;
    }
    if (ProcessState::Instance().ServerVersion() < kSaveReportsFailuresFrom) {
      SaveFiles(storage.AsObject(), wanted, true);
      return kResultOk;
    }
    return SaveFilesReportingFailures(storage.AsObject(), wanted) ? kResultSavedWithFailures : kResultOk;
  });
}

int32_t QvAPI_LoadTestAttachment(const char* subject_path, const char* file_name, int32_t, int32_t* size,
                                 char* path) {
  if (!path || !size) return kResultFailed;
  if (Legacy()) {
    return RunGuarded("QvAPI_LoadTestAttachment", [] {
      SetTranslatedError("QvAPI_LoadTestAttachment is not supported in Qv6.*");
      return kResultFailed;
    });
  }
  return RunConnected("QvAPI_LoadTestAttachment", [&](IDispatch* connection) -> int32_t {
    int32_t test_id = -1;
    if (QvAPI_FindTestBySubjectPath(subject_path, &test_id) != kResultOk) {
      ProcessState::Instance().SetLastErrorText(
          qv::shared::TranslateFmt("Test <%s> not found", {std::string(CallerText(subject_path))}));
      return kResultFailed;
    }
    const Variant attachments = GetObjectProperty(TestOf(connection, test_id).AsObject(), u"Attachments");
    const Variant list = CallMethod(attachments.AsObject(), u"NewList", {Variant::Text("")});
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    if (count == 0) {
      SetTranslatedError("No attachments found for this test");
      return kResultFailed;
    }
    // Without a name the first attachment is taken.
    long index = file_name ? -1 : 1;
    const std::string wanted = qv::shared::LowerCaseDBCS(CallerText(file_name));
    for (long i = 1; i <= count; ++i) {
      const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
      const std::string name = GetProperty(item.AsObject(), u"Name", {Variant::Int(1)}).AsText();
      const std::size_t cut = name.find_last_of("\\/");
      if (qv::shared::LowerCaseDBCS(cut == std::string::npos ? name : name.substr(cut + 1)) == wanted) {
        index = i;
        break;
      }
    }
    if (index <= 0) {
      CopyPathOut("", size, path);
      return kResultOk;
    }
    const Variant attachment = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(index)});
    const std::string given = CallerPath(path, size);
    if (!given.empty()) {
      const Variant storage = GetObjectProperty(attachment.AsObject(), u"AttachmentStorage");
      PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(given));
    }
    BSTR root = nullptr;
    VARIANT args[2];
    const Variant synchronize = Variant::Bool(true);
    args[0] = synchronize.Raw();
    VariantInit(&args[1]);
    args[1].vt = VT_BSTR | VT_BYREF;
    args[1].pbstrVal = &root;
    try {
      Invoke(attachment.AsObject(), u"Load", DISPATCH_METHOD, args);
    } catch (...) {
      SysFreeString(root);
      throw;
    }
    SysFreeString(root);
    CopyPathOut(GetProperty(attachment.AsObject(), u"FileName").AsText(), size, path);
    return kResultOk;
  });
}

int32_t QvAPI_DeleteTestFile(int32_t test_id, const char* file_name, int32_t mode) {
  return RunGuarded("QvAPI_DeleteTestFile", [&]() -> int32_t {
    const std::string_view name = CallerText(file_name);
    if (Legacy()) {
      if (mode != 0 || qv::shared::IsBlank(name)) return kResultOk;
      // The name comes from the host and the delete runs on this disk: a
      // name that leaves the test's folder deletes nothing.
      if (!IsNameInFolder(name)) {
        ProcessState::Instance().SetLastErrorText(
            qv::shared::TranslateFmt("<%s> is not a file of the test's folder", {std::string(name)}));
        return kResultFailed;
      }
      char area[1024] = "";
      const int32_t result = QvAPI_GetTestFullPath(0, test_id, area);
      if (result != kResultOk) return result;
      area[sizeof area - 1] = '\0';
      (void)::DeleteFileA(qv::sys::ToNativePath(qv::shared::AddTrailingBackslash(area) + std::string(name)).c_str());
      return kResultOk;
    }
    if (LanOnly() && mode == 1) return kResultOk;
    return RunConnected("QvAPI_DeleteTestFile", [&](IDispatch* connection) -> int32_t {
      if (qv::shared::IsBlank(name)) return kResultOk;
      const Variant storage = GetObjectProperty(TestOf(connection, test_id).AsObject(), u"ExtendedStorage");
      // 1 the local copy, 2 the server's, 3 both.
      const long kinds[] = {2, 1, 3};
      if (mode >= 0 && mode <= 2) {
        CallMethod(storage.AsObject(), u"Delete", {Variant::Text(name), Variant::Int(kinds[mode])});
      }
      return kResultOk;
    });
  });
}

}  // extern "C"

// The test exports: create, copy, delete, find, read and change the tests
// of the connected project's test plan, and walk a list of tests. The
// shape every entity family copies: the legacy back end's call of the same
// name in legacy mode; otherwise the last error emptied, 1 without a
// connection, the work by late binding, and 2 with the object model's
// message for whatever escapes. "Fails silently" is 2 with no text.
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "flatapi/call_log/call_log.h"
#include "flatapi/caches/api_caches.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/test_calls.h"
#include "flatapi/paths/path_tag.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/test_family/test_routines.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr char kTestPrefix[] = "TS_";
constexpr char kTestTable[] = "TEST";
// The byte limit handed to CopyToCaller for the name QvAPI_CreateUniqueTest gives back.
constexpr std::size_t kNewTestNameBytes = 20;
// Answered by QvAPI_TestExists alone, so that a host can tell "no such test" from a failed call.
constexpr int kTestNotFound = 11;
// Version 920 itself still runs QvAPI_CreateTestList; 921 and later are answered as deprecated.
constexpr int kListDeprecatedAbove = 920;

Variant Tests(IDispatch* connection) { return GetObjectProperty(connection, u"TestFactory"); }

// Shared by the create export and, through it, by the unique-name and copy exports. The path and
// key are written only after the creation has returned, so a raise leaves the caller's outputs
// untouched.
std::int32_t Create(IDispatch* connection, std::int32_t path_mode, const char* test_name, const char* test_type,
                    const char* tester_name, std::int32_t node_id, char* test_path, std::int32_t* test_key) {
  TestRequest request;
  request.pathMode = path_mode;
  request.name = CallerText(test_name);
  request.type = CallerText(test_type);
  request.tester = CallerText(tester_name);
  request.nodeId = node_id;
  // The special routine is for server version 720 exactly; versions below and above it both take
  // the general one.
  const CreatedTest created = ProcessState::Instance().ServerVersion() == 720 ? CreateTest720(connection, request)
                                                                             : CreateTest(connection, request);
  CopyToCaller(test_path, created.path);
  SetOut(test_key, created.id);
  return kResultOk;
}

// The key text of a subject path: no path tag, no trailing backslash.
std::string SubjectKey(const char* subject_path) {
  // The result is both the cache key and the path that is searched, so finding and storing agree
  // on one form: "Subject\Nightly\Login\" and "Subject\Nightly\Login" share an entry. Only one
  // trailing backslash is dropped, and letter case is left alone here.
  std::string key = StripPathTag(CallerText(subject_path));
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// Reads the cache without touching the server. The cache holds keys as text, and text that
// std::stol cannot read, or a number too large for it, counts as a miss, so the caller goes on to
// the real search.
std::optional<long> CachedKeyOf(const std::string& key) {
  try {
    if (const std::optional<std::string> found = ApiCaches::Instance().tests.Find(key)) return std::stol(*found);
  } catch (const std::exception&) {
    // An entry that is no number is not an answer.
  }
  return std::nullopt;
}

// Searches the server for a key made by SubjectKey. "Subject\Nightly\Login" is looked for as
// "Login" in "Subject\Nightly"; a bare "Login" or "[unattached]\Login" goes to the search for
// tests without a folder.
std::int32_t FindBySubjectPath(IDispatch* connection, const std::string& key, std::int32_t* test_key) {
  const std::size_t cut = key.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : key.substr(0, cut);
  const std::string name = cut == std::string::npos ? key : key.substr(cut + 1);
  CallLog().Log("tname = " + name + " spath = " + folder);
  const std::optional<long> found = folder.empty() || folder == "[unattached]"
                                        ? FindUnattachedTest(connection, name)
                                        : FindTestInFolder(connection, folder, name);
  // A miss is not cached, so a test created later at this path can still be found. The caller's
  // key is left as it was.
  if (!found) return kResultFailed;
  SetOut(test_key, *found);
  // Stored under the whole key, folder included, because QvAPI_GetTestSubjectPath later reads the
  // folder back out of it.
  ApiCaches::Instance().tests.Store(key, std::to_string(*found));
  return kResultOk;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_CreateTest(int32_t path_mode, const char* test_name, const char* test_type, const char* tester_name,
                         int32_t node_id, char* test_path, int32_t* test_key) {
  return RunEntity(
      "QvAPI_CreateTest",
      [&] {
        return legacy_calls::CreateTest(path_mode, test_name, test_type, tester_name, node_id, test_path, test_key);
      },
      [&](IDispatch* connection) {
        return Create(connection, path_mode, test_name, test_type, tester_name, node_id, test_path, test_key);
      });
}

int32_t QvAPI_CreateUniqueTest(int32_t path_mode, const char* test_name, const char* test_type,
                               const char* tester_name, int32_t node_id, char* test_path, int32_t* test_key,
                               char* new_test_name) {
  // Checked here although QvAPI_CreateTest makes the same choice: otherwise legacy mode would
  // reach the legacy CreateTest and not CreateUniqueTest.
  if (Legacy()) {
    return RunGuarded("QvAPI_CreateUniqueTest", [&] {
      return legacy_calls::CreateUniqueTest(path_mode, test_name, test_type, tester_name, node_id, test_path, test_key,
                                            new_test_name);
    });
  }
  // The creation runs through the exported call with its own frame, so its result is complete
  // before the name is copied.
  const int32_t result = QvAPI_CreateTest(path_mode, test_name, test_type, tester_name, node_id, test_path, test_key);
  // No unique name is made here: the caller's name, cut, whatever the result.
  RunGuarded("QvAPI_CreateUniqueTest", [&]() -> int32_t {
    // Copied in a frame of its own so that a failure here neither crosses the C boundary nor
    // replaces the result of the creation, which is what the caller gets.
    CopyToCaller(new_test_name, CallerText(test_name), kNewTestNameBytes);
    return kResultOk;
  });
  return result;
}

// Copies in two stages: a new test is created with the caller's name, type, tester and folder,
// then the remaining editable fields are carried over from the source one by one and posted.
int32_t QvAPI_CopyTest(int32_t path_mode, int32_t from_test_key, const char* test_name, const char* test_type,
                       const char* tester_name, int32_t node_id, char* test_path, int32_t* test_key) {
  if (Legacy()) {
    return RunGuarded("QvAPI_CopyTest", [&] {
      return legacy_calls::CopyTest(path_mode, from_test_key, test_name, test_type, tester_name, node_id, test_path,
                                    test_key);
    });
  }
  // A local key, because the second stage needs it even when the caller passes no place for one.
  std::int32_t made = 0;
  const int32_t created = QvAPI_CreateTest(path_mode, test_name, test_type, tester_name, node_id, test_path, &made);
  // The creation's own code is passed on, so a caller sees 1 for no connection here just as from
  // QvAPI_CreateTest.
  if (created != kResultOk) return created;
  // Handed over before the fields are copied: if the second stage fails, the new test stays in the
  // project and the caller already holds its key.
  SetOut(test_key, made);
  return RunConnected("QvAPI_CopyTest", [&](IDispatch* connection) -> int32_t {
    // What the new test has of its own: its key, name, folder, files and
    // the values the creation gave it.
    static constexpr const char* kOwnColumns[] = {"TS_TEST_ID", "TS_NAME",  "TS_CREATION_DATE",
                                                 "TS_PATH",    "TS_RESPONSIBLE", "TS_STEPS",
                                                 "TS_SUBJECT", "TS_TYPE",  "TS_ATTACHMENT"};
    const Variant tests = Tests(connection);
    const Variant source = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(from_test_key)});
    const Variant copy = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(made)});
    // The column list comes from the factory and not from the source test, so columns are found at
    // run time and fields a project has added are included without being named here.
    const Variant fields = GetObjectProperty(tests.AsObject(), u"Fields");
    const long count = GetProperty(fields.AsObject(), u"Count").AsInt();
    // The object model's collections count from 1, so the last index is count itself.
    for (long i = 1; i <= count; ++i) {
      const Variant field = GetObjectProperty(fields.AsObject(), u"Item", {Variant::Int(i)});
      const Variant property = GetObjectProperty(field.AsObject(), u"Property");
      const std::string column = GetProperty(property.AsObject(), u"DBColumnName").AsText();
      bool own = false;
      // The list above is in upper case, so the column name is raised before comparing; a new
      // entry must be upper case too or it will never match.
      for (const char* skipped : kOwnColumns) own = own || qv::shared::UpperCaseDBCS(column) == skipped;
      if (own) continue;
      // A column the user may not change (the server keeps it, such as a
      // version stamp) is the new test's own too: writing it would fail
      // every copy.
      if (!GetProperty(property.AsObject(), u"IsEdit").AsBool() ||
          GetProperty(property.AsObject(), u"ReadOnly").AsBool()) {
        continue;
      }
      // The value travels as the variant it was read as, with no detour through text, so numbers
      // and dates keep their type.
      const Variant value = GetProperty(source.AsObject(), u"Field", {Variant::Text(column)});
      PutProperty(copy.AsObject(), u"Field", value, {Variant::Text(column)});
    }
    // Posted once after the last field. A raise in the loop skips this, and the copied values are
    // then not posted.
    CallMethod(copy.AsObject(), u"Post");
    return kResultOk;
  });
}

int32_t QvAPI_DeleteTest(int32_t test_key) {
  return RunEntity(
      "QvAPI_DeleteTest", [&] { return legacy_calls::DeleteTest(test_key); },
      [&](IDispatch* connection) -> int32_t {
        // Whatever the server answers, nothing kept may lead to the key again.
        ApiCaches::Instance().ForgetTest(test_key);
        const Variant tests = Tests(connection);
        CallMethod(tests.AsObject(), u"RemoveItem", {Variant::Int(test_key)});
        return kResultOk;
      });
}

int32_t QvAPI_TestExists(const char* test_name, int32_t subject_id, int32_t* test_number) {
  return RunEntity(
      "QvAPI_TestExists", [&] { return legacy_calls::TestExists(test_name, subject_id, test_number); },
      [&](IDispatch* connection) -> int32_t {
        // Zeroed before anything can fail, so a caller that ignores the result reads 0 and not a
        // stale key when the test is missing or the lookup raises.
        SetOut(test_number, 0);
        const Variant tree = GetObjectProperty(connection, u"TreeManager");
        // The search works on folder paths, so the folder's id is first turned into its path by
        // the tree.
        const std::string folder =
            GetProperty(tree.AsObject(), u"NodePath", {Variant::Int(subject_id)}).AsText();
        const std::optional<long> found = FindTestInFolder(connection, folder, CallerText(test_name));
        if (!found) return kTestNotFound;
        SetOut(test_number, *found);
        return kResultOk;
      });
}

int32_t QvAPI_TestIsLegal(int32_t path_mode, int32_t test_number, const char* path) {
  return RunEntity(
      "QvAPI_TestIsLegal", [&] { return legacy_calls::TestIsLegal(path_mode, test_number, path); },
      [&](IDispatch* connection) -> int32_t {
        // The path is resolved to a key and the keys are compared. A path that leads nowhere and a
        // path that leads to another test get the same answer, kResultFailed.
        const std::optional<long> found = FindTestByFolderPath(connection, path_mode, CallerText(path));
        return found && *found == test_number ? kResultOk : kResultFailed;
      });
}

int32_t QvAPI_SetTestValue(int32_t test_key, const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetTestValue", [&] { return legacy_calls::SetTestValue(test_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        // A write may move or rename the test (its folder or name under
        // whatever name the caller gives them): the subject paths it was
        // found at are asked again.
        ApiCaches::Instance().ForgetSubjectPathsOf(test_key);
        // The order matters: the test is fetched and its lock keeper made first, the value is
        // worked out next, and only then is the field written. The keeper lives to the end of this
        // block, past the post.
        const Variant tests = Tests(connection);
        const Variant test = EntityByKey(tests.AsObject(), test_key);
        const LockKeeper lock(test);
        if (!test.IsObject() || !test.AsObject()) return kResultFailed;
        std::string name(CallerText(field_name));
        std::string text(CallerText(value));
        // Upper case serves the comparison only; any other field name goes to the write in the
        // caller's own spelling.
        const std::string upper = qv::shared::UpperCaseDBCS(name);
        if (upper == "TS_SUBJECT" || upper == "SUBJECT") {
          // The folder is given by its node id; its path is what the
          // field takes.
          try {
            const long node = std::stol(text);
            // std::stol stops at the first character that is no digit, so "12abc" would pass as
            // 12. Turning the number back into text catches this: "12" differs from "12abc". It
            // also refuses "007", "+7" and " 7", which then go on as plain text.
            if (std::to_string(node) != text) throw std::invalid_argument("not an integer");
            const Variant tree = GetObjectProperty(connection, u"TreeManager");
            const std::string folder = GetProperty(tree.AsObject(), u"NodePath", {Variant::Int(node)}).AsText();
            if (folder.empty()) throw std::invalid_argument("no such folder");
            // Both are changed only after every check has passed, so a raise on the way leaves the
            // caller's name and text whole. With field "subject" and value "35", the write gets
            // "TS_SUBJECT" and the path of node 35.
            text = folder;
            name = "TS_SUBJECT";
          } catch (const std::exception&) {
            // No integer, or no such node: name and value go as given.
          }
        }
        WriteFieldAndPost(test, name, text, lock);
        // A thread-safe find may have stored the old path while the post ran.
        ApiCaches::Instance().ForgetSubjectPathsOf(test_key);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestValue(int32_t test_key, const char* field_name, char* value) {
  const char* kLogged = "GetTestValue";
  if (Legacy()) {
    return RunGuarded("QvAPI_GetTestValue", [&] {
      LogExportStarted(kLogged);
      return legacy_calls::GetTestValue(test_key, field_name, value);
    });
  }
  // The logging is a separate ending step because the value to log is in the caller's buffer only
  // once the work has run.
  return RunWithEnding(
      "QvAPI_GetTestValue",
      [&]() -> int32_t {
        LogExportStarted(kLogged);
        return RunConnected("QvAPI_GetTestValue", [&](IDispatch* connection) -> int32_t {
          const Variant tests = Tests(connection);
          // The caller's name is turned into a column name with the "TS_" prefix as a help, and
          // the field is then read by that column.
          const std::string column = ColumnOfName(tests, CallerText(field_name), kTestPrefix);
          const Variant test = EntityByKey(tests.AsObject(), test_key);
          if (!test.IsObject() || !test.AsObject()) return kResultFailed;
          // A value longer than the buffer is cut and answered 2 with no
          // text: the caller has the first 1022 bytes.
          return CopyToCaller(value, ReadFieldText(test, column)) ? kResultOk : kResultFailed;
        });
      },
      [&] {
        // A null value pointer is logged as empty text, since a std::string cannot be built from
        // null.
        CallLog().Log("FieldName = " + std::string(CallerText(field_name)) + " Value = " +
                      std::string(value ? value : ""));
        LogExportEnded(kLogged);
      });
}

int32_t QvAPI_GetTestFieldSize(const char* field_name, int32_t* field_size) {
  return RunEntity(
      "QvAPI_GetTestFieldSize", [&] { return legacy_calls::GetTestFieldSize(field_name, field_size); },
      [&](IDispatch* connection) { return DeliverColumnSize(connection, kTestTable, field_name, field_size); });
}

int32_t QvAPI_GetTestFullPath(int32_t path_mode, int32_t test_key, char* path) {
  return RunEntity(
      "QvAPI_GetTestFullPath", [&] { return legacy_calls::GetTestFullPath(path_mode, test_key, path); },
      [&](IDispatch* connection) -> int32_t {
        // The path mode is passed through to the lookup. No folder gives kResultFailed, with no
        // error text set here and the caller's buffer left alone.
        const std::optional<std::string> folder = TestFolderPath(connection, path_mode, test_key);
        if (!folder) return kResultFailed;
        CopyToCaller(path, *folder);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestSubjectPath(int32_t test_key, char* path) {
  return RunEntity(
      "QvAPI_GetTestSubjectPath", [&] { return legacy_calls::GetTestSubjectPath(test_key, path); },
      [&](IDispatch* connection) -> int32_t {
        // A test found by its subject path earlier is answered from the
        // cache, without the server.
        const std::string wanted = std::to_string(test_key);
        // The cache runs from path to key, so the reverse question is a walk over its entries
        // comparing keys as text. The first match answers, which is why SetTestValue must drop a
        // test's old paths when it may have moved.
        for (const auto& [subject_path, key] : ApiCaches::Instance().tests.Entries()) {
          if (key != wanted) continue;
          std::string folder = subject_path;
          if (!folder.empty() && folder.back() == '\\') folder.pop_back();
          const std::size_t cut = folder.rfind('\\');
          // The entry holds the test's own name last, so it is cut off: "Subject\Nightly\Login"
          // answers "Subject\Nightly". An entry with no backslash has no folder and answers an
          // empty path with success.
          CopyToCaller(path, cut == std::string::npos ? std::string() : folder.substr(0, cut));
          return kResultOk;
        }
        std::optional<std::string> folder;
        // Only a raise gets the hint about unattached tests added to its message; a lookup that
        // returns nothing falls to the silent failure below.
        try {
          folder = TestSubjectPath(connection, test_key);
        } catch (const std::exception& failure) {
          throw qv::shared::Exception(
              qv::shared::TranslateFmt("Error getting subject path: %s<\\n>Make sure the test is not under Unattached folder.",
                                       {qv::shared::LowerCaseDBCS(failure.what())}));
        }
        if (!folder) return kResultFailed;
        CopyToCaller(path, *folder);
        return kResultOk;
      });
}

int32_t QvAPI_FindTestByPath(int32_t path_mode, const char* path, int32_t* test_key) {
  return RunEntity(
      "QvAPI_FindTestByPath", [&] { return legacy_calls::FindTestByPath(path_mode, path, test_key); },
      [&](IDispatch* connection) -> int32_t {
        // The key is written only when a test is found; on a miss the caller's variable keeps its
        // value, unlike in QvAPI_TestExists.
        const std::optional<long> found = FindTestByFolderPath(connection, path_mode, CallerText(path));
        if (!found) return kResultFailed;
        SetOut(test_key, *found);
        return kResultOk;
      });
}

// Has its own frame and not the shared entity one, because the cache is asked before the
// connection: a path found earlier is answered without a round to the server. The lookup of
// attachment owners by subject path comes through here too.
int32_t QvAPI_FindTestBySubjectPath(const char* subject_path, int32_t* test_key) {
  const char* kName = "QvAPI_FindTestBySubjectPath";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    CallLog().Log("SubjectPath = " + std::string(CallerText(subject_path)));
    if (Legacy()) return legacy_calls::FindTestBySubjectPath(subject_path, test_key);
    // RunEntity is not used here, so the old error text is emptied by hand; otherwise a silent
    // failure below could be read with the message of an earlier call.
    ProcessState::Instance().ClearLastErrorText();
    const std::string key = SubjectKey(subject_path);
    // A path that is empty, or only a single backslash, names no test and ends here before the
    // cache or the server is asked.
    if (key.empty()) return kResultFailed;
    if (const std::optional<long> cached = CachedKeyOf(key)) {
      SetOut(test_key, *cached);
      CallLog().Log("Found in cache. TestKey = " + std::to_string(*cached));
      LogExportEnded(kName);
      return kResultOk;
    }
    // The search stores what it finds, so the next call for the same path ends at the cache.
    const std::int32_t result =
        RunConnected(kName, [&](IDispatch* connection) { return FindBySubjectPath(connection, key, test_key); });
    CallLog().Log("TestKey = " + (test_key ? std::to_string(*test_key) : std::string()));
    LogExportEnded(kName);
    return result;
  });
}

// The version check comes before the choice of back end, so versions above the limit are refused
// in legacy mode as well.
int32_t QvAPI_CreateTestList(const char* sql, int32_t* list_size) {
  // The statement is the host's own, run as it is: the server decides what
  // the user may read.
  if (ApiVersion() > kListDeprecatedAbove) return Deprecated("QvAPI_CreateTestList");
  return RunEntity(
      "QvAPI_CreateTestList", [&] { return legacy_calls::CreateTestList(sql, list_size); },
      [&](IDispatch* connection) -> int32_t {
        // The size is written only when the list has opened; a statement that raises leaves the
        // caller's variable as it was.
        SetOut(list_size, OpenSqlList(connection, CallerText(sql)));
        return kResultOk;
      });
}

int32_t QvAPI_TestListMove(int32_t direction_control, int32_t* test_key) {
  return RunEntity(
      "QvAPI_TestListMove", [&] { return legacy_calls::TestListMove(direction_control, test_key); },
      [&](IDispatch*) -> int32_t {
        // The move comes first, since the key is read from the row the list then stands on. The
        // host's statement has to deliver a TS_TEST_ID column for this to work, and a move that
        // raises leaves test_key unchanged.
        MoveCurrentList(direction_control);
        SetOut(test_key, CurrentListValue("TS_TEST_ID").AsInt());
        return kResultOk;
      });
}

}  // extern "C"

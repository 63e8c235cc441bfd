/*
 * Answers questions about a run through the connection held by ProcessState, either with a SELECT
 * on the RUN table or through the object model's factories. The identifier lookups and
 * RunResultFolder catch std::exception and turn it into their "nothing found" answer, so a caller
 * cannot tell a missing run from a lost connection. For the folder, the run's path and the test's
 * path are both read from the server, the test's part is cut off, and the rest is placed below the
 * test's local storage. Nothing is cached here, so each call asks again.
 */
#include "flatapi/lookups/run_lookup.h"

#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/state/process_state.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"

namespace qv::flatapi {
namespace {

// Raises instead of returning null, so a missing connection takes the same catch path as a failed
// statement. The callers must therefore run inside a try, as ResultFolder does inside
// RunResultFolder.
CComPtr<IDispatch> Connection() {
  CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
  if (!connection) throw qv::shared::Exception("No connection.");
  return connection;
}

Variant Pair(const std::string& first, const std::string& second) {
  return Variant::Array({Variant::Text(first), Variant::Text(second)});
}

// The closing backslash makes a later prefix comparison end at a folder boundary: "S:\T\1\" is no
// prefix of "S:\T\10\", while "S:\T\1" would be one of "S:\T\10". An empty path becomes a single
// backslash.
std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// Whether the object's automation face knows the member.
bool Knows(IDispatch* object, const char16_t* member) {
  // Only the name is resolved and the member is not invoked, so asking has no effect on the
  // object.
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  return object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id) == S_OK;
}

}  // namespace

// The body of RunResultFolder, which raises.
static void ResultFolder(const Variant& run, long test, std::string& folder);

long RunCycleId(long test, long run) {
  try {
    // Both identifiers must match, so a run that exists under another test also gives -1.
    const Variant records =
        RunSql(Connection().get(), " SELECT RN_CYCLE_ID FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test) + " AND " +
                                       "RN_RUN_ID" + " = " + SqlInteger(run));
    if (RecordCount(records) < 1) return -1;
    return FieldAt(records, 0, "RN_CYCLE_ID").AsInt();
  } catch (const std::exception&) {
    return -1;
  }
}

long RunTestAndCycle(long run, long& test) {
  test = -1;
  try {
    const Variant records =
        RunSql(Connection().get(), " SELECT RN_CYCLE_ID,RN_TEST_ID FROM RUN WHERE RN_RUN_ID = " + SqlInteger(run));
    if (RecordCount(records) < 1) return -1;
    // The test is written before the cycle is read; if that second read raises, the catch sets the
    // test back to -1, so the two answers are either both found or both -1.
    test = FieldAt(records, 0, "RN_TEST_ID").AsInt();
    return FieldAt(records, 0, "RN_CYCLE_ID").AsInt();
  } catch (const std::exception&) {
    test = -1;
    return -1;
  }
}

long RunKey(long run, Variant& key, long& test) {
  key = Variant();
  test = -1;
  try {
    const CComPtr<IDispatch> connection = Connection();
    // Above 920 the run is read through RunFactory, up to 920 through a statement. Both ways give
    // the same shape of key: for test 12 and instance "1" it is ["12", "1"].
    if (ProcessState::Instance().ServerVersion() > 920) {
      const Variant runs = GetObjectProperty(connection.get(), u"RunFactory");
      const Variant item = GetObjectProperty(runs.AsObject(), u"Item", {Variant::Int(run)});
      const long run_test = GetProperty(item.AsObject(), u"TestId").AsInt();
      const std::string instance = GetProperty(item.AsObject(), u"TestInstance").AsText();
      const long set = GetProperty(item.AsObject(), u"TestSetID").AsInt();
      key = Pair(std::to_string(run_test), instance);
      test = run_test;
      return set;
    }
    const Variant records = RunSql(
        connection.get(), " SELECT RN_CYCLE_ID,RN_TEST_ID,RN_TEST_INSTANCE FROM RUN WHERE RN_RUN_ID = " + SqlInteger(run));
    if (RecordCount(records) < 1) return -1;
    const std::string run_test = FieldAt(records, 0, "RN_TEST_ID").AsText();
    const std::string instance = FieldAt(records, 0, "RN_TEST_INSTANCE").AsText();
    const long set = FieldAt(records, 0, "RN_CYCLE_ID").AsInt();
    test = FieldAt(records, 0, "RN_TEST_ID").AsInt();
    key = Pair(run_test, instance);
    return set;
  } catch (const std::exception&) {
    // A failure may come after one of the outputs was set, so both are put back to their empty
    // values here.
    key = Variant();
    test = -1;
    return -1;
  }
}

void RunResultFolder(const Variant& run, long test, std::string& folder) {
  folder.clear();
  try {
    ResultFolder(run, test, folder);
  } catch (const std::exception&) {
    // The host gets either a complete folder or an empty text, never one left over from before the
    // failure.
    folder.clear();
  }
}

static void ResultFolder(const Variant& run, long test, std::string& folder) {
  const std::string run_path =
      WithBackslash(GetProperty(run.AsObject(), u"Field", {Variant::Text("RN_PATH")}).AsText());
  const Variant tests = GetObjectProperty(Connection().get(), u"TestFactory");
  const Variant item = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test)});
  std::string test_path;
  // The version is compared first, so an older server is not asked for the member. A newer server
  // whose test object lacks it falls back to FullPath.
  if (ProcessState::Instance().ServerVersion() >= 721 && Knows(item.AsObject(), u"FullPathEx")) {
    test_path = GetProperty(item.AsObject(), u"FullPathEx", {Variant::Int(1)}).AsText();
  } else {
    test_path = GetProperty(item.AsObject(), u"FullPath").AsText();
  }
  test_path = WithBackslash(test_path);
  // The length is checked first, because a shorter run path cannot lie below the test. The
  // comparison ignores case: with test path "S:\T\7\" and run path "s:\t\7\Res1\" the first 7
  // characters agree and "Res1\" is left. On a mismatch the folder stays empty.
  if (run_path.size() < test_path.size() ||
      qv::shared::LowerCaseDBCS(run_path.substr(0, test_path.size())) != qv::shared::LowerCaseDBCS(test_path)) {
    return;
  }
  const Variant storage = GetObjectProperty(item.AsObject(), u"ExtendedStorage");
  // Closing separators are dropped so that exactly one can be added when joining. The last
  // remaining character is kept, so a bare "/" survives.
  std::string client = GetProperty(storage.AsObject(), u"ClientPath").AsText();
  while (client.size() > 1 && (client.back() == '\\' || client.back() == '/')) client.pop_back();
  std::string rest = run_path.substr(test_path.size());
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  // The run's folder is the test's folder itself, so the answer is the storage without any part
  // added.
  if (rest.empty()) {
    folder = client;
    return;
  }
  // The part below the test's folder comes from the server: it may only
  // name a place below the test's local storage. The check runs on this
  // machine's form of the storage (a link below it counts); the answer
  // keeps the storage's own form, as the host was given it.
  std::string joined;
  if (qv::sys::JoinBelow(qv::sys::ToNativePath(client), qv::text::Utf8ToUtf16(rest), joined) ==
      qv::sys::PathRefusal::kNone) {
    // One backslash in the storage path marks it as the server's form: "C:\Store\7" with "Res1"
    // gives "C:\Store\7\Res1". Otherwise the joined native path is the answer. When JoinBelow
    // refuses, the folder stays empty.
    const bool serverForm = client.find('\\') != std::string::npos;
    folder = serverForm ? client + '\\' + qv::sys::ToServerPath(rest) : joined;
  }
}

}  // namespace qv::flatapi

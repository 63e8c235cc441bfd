// The run exports: a run created for a test instance (first placing the
// test in the default test set when the named set does not exist), the
// run last created for an instance found again, runs deleted, written,
// read and walked, and where a run belongs. Which run a host created for
// which instance is kept in RunIdCache, for this process only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "flatapi/caches/api_caches.h"
#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/entity_model/run_address.h"
#include "flatapi/entity_model/test_set_address.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/run_calls.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/newline.h"
#include "shared/text/run_status.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Makes, finds, removes, reads and writes runs through late-bound server objects, or through
// legacy_calls when Legacy() holds. The two creation exports resolve a test set, see that the test
// stands in it, let AddRun post the run, and remember its ID in the RunIds cache under a context
// string. QvAPI_GetCurrentRun asks no server for the run: it rebuilds that string, so both sides
// must form it alike. The last error text, the current run in Tcurr_run and the current list are
// shared by the whole process, which is why the order of clearing, releasing and looking up
// matters.
constexpr char kRunPrefix[] = "RN_";
constexpr char kRunTable[] = "RUN";
constexpr char kNoLocation[] = "<N/A>";
// Up to this version a test stands once in a set: no instance numbers.
constexpr int kOneInstanceUpTo = 749;
// Up to this version where a run belongs is asked by statement.
constexpr int kStatementsUpTo = 920;
// The run values' buffer: 254 bytes and a NUL.
constexpr std::size_t kRunValueBytes = 254;

// Only the name is brought to capitals, so the column must be passed in capitals already:
// "rn_status" matches "RN_STATUS", but a column written in small letters would match nothing.
bool Named(std::string_view name, std::string_view column) { return qv::shared::UpperCaseDBCS(name) == column; }

NameValueCache& RunIds() { return ApiCaches::Instance().runIds; }

// Uses the test set text as the host wrote it, not a resolved ID: "Nightly" and test 12 give
// "Nightly~12". A host that names the same set by another text gets another context.
std::string LegacyContext(const char* cycle_name, long test_key) {
  return std::string(CallerText(cycle_name)) + "~" + std::to_string(test_key);
}

// The context a run is remembered under: the instance's key from a
// test-set record, else the test and its instance number.
std::string RunContext(const TestSetAddress& address, long test_key, long instance) {
  // The set ID comes first, so one test in two sets has two contexts. With no record key, set 5,
  // test 12 and instance 2 give "5~12~2"; with a key the instance argument plays no part. A run
  // stored with instance -1 is therefore found by instance 2 only when the address carries a key.
  const std::string set = std::to_string(address.id);
  if (!address.key.IsEmpty()) return set + "~" + address.key.AsText();
  return set + "~" + std::to_string(test_key) + "~" + std::to_string(instance);
}

// The test set named, or the default test set (id 0) when none is.
TestSetAddress TestSetOrDefault(const char* cycle_name, long test_key) {
  // A name that resolves to nothing and a name left out both end with a negative ID and so fall
  // back to the default set. The ID 0 set here is what QvAPI_CreateRun tests before it places the
  // test, so the two must stay in step.
  TestSetAddress address = LookUpTestSet(CallerText(cycle_name), test_key);
  if (address.id < 0) {
    address.id = 0;
    address.text = DefaultTestSetName().name;
  }
  return address;
}

// Both sides pass through the same replacement and the same change to capitals, so "<n/a>" counts
// as no location, and so does the marker in whatever form the replacement gives it.
bool NoLocation(const char* location) {
  return qv::shared::UpperCaseDBCS(qv::shared::ReplaceTitlesAndNewLines(CallerText(location))) ==
         qv::shared::UpperCaseDBCS(qv::shared::ReplaceTitlesAndNewLines(kNoLocation));
}

// A new run of the instance's run factory, named, its tester the caller's
// or the session's user, posted with the status "No Run"; its ID.
long AddRun(IDispatch* connection, const Variant& instance_key, long set, const char* run_name,
            const char* tester_name, const char* location) {
  // Works down from the set's instance factory to the instance, and from there to its run factory.
  // The instance must already stand in the set, so callers deal with placement themselves.
  const Variant instances = InstanceFactory(connection, set);
  const Variant instance = GetObjectProperty(instances.AsObject(), u"Item", {instance_key});
  const Variant runs = GetObjectProperty(instance.AsObject(), u"RunFactory");
  std::string tester(CallerText(tester_name));
  if (tester.empty()) tester = GetProperty(connection, u"UserName").AsText();
  // AddItem takes one argument, an array read by position: name, tester, then the location. With
  // no location the third element is left out altogether instead of being sent as the "<N/A>"
  // text.
  const Variant values = NoLocation(location)
                             ? Variant::Array({Variant::Text(CallerText(run_name)), Variant::Text(tester)})
                             : Variant::Array({Variant::Text(CallerText(run_name)), Variant::Text(tester),
                                               Variant::Text(CallerText(location))});
  const Variant run = CallMethod(runs.AsObject(), u"AddItem", {values});
  // Without a run object there is nothing to set or post, and 0 stands for "no ID".
  if (!run.IsObject() || !run.AsObject()) return 0;
  // The status is set before Post so that it goes to the server with the new run; the ID is read
  // after Post, once the run has been saved.
  PutProperty(run.AsObject(), u"Status", Variant::Text(qv::shared::ReplaceTitlesAndNewLines("No Run")));
  CallMethod(run.AsObject(), u"Post");
  return GetProperty(run.AsObject(), u"ID").AsInt();
}

// The start every run creation shares: the last error emptied and the
// current run's steps posted before anything else.
template <class Work>
int32_t CreationFrame(std::string_view export_name, Work&& work) noexcept {
  return RunGuarded(export_name, [&]() -> int32_t {
    // Releasing comes before the connection check, so the current run is let go even when the call
    // then ends with kResultNoConnection.
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    Tcurr_run::Instance().Release();
    // This counted pointer keeps the connection alive until the work returns; the work gets only
    // the raw pointer and must not keep it.
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    return work(connection.get());
  });
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_CreateRun(const char* cycle_name, int32_t test_key, const char* run_name, const char* tester_name,
                        const char* run_location, int32_t* run_key) {
  if (Legacy()) {
    return RunGuarded("QvAPI_CreateRun", [&]() -> int32_t {
      // The host's run key is written whatever the result, 0 unless the legacy call fills it, but
      // only a successful creation is remembered in the cache.
      int32_t made = 0;
      const int32_t result =
          legacy_calls::CreateRun(cycle_name, test_key, run_name, tester_name, run_location, &made);
      SetOut(run_key, made);
      if (result == kResultOk) RunIds().Store(LegacyContext(cycle_name, test_key), std::to_string(made));
      return result;
    });
  }
  return CreationFrame("QvAPI_CreateRun", [&](IDispatch* connection) -> int32_t {
    const TestSetAddress address = TestSetOrDefault(cycle_name, test_key);
    // The order of the tests matters: only the default set (ID 0) gets the test placed, and the
    // test is added only when it is not there yet. A named set that exists is taken as it is. A
    // failed placement leaves by an exception, before any run is made.
    if (address.id == 0 && QvAPI_TestInCycleExists(address.text.c_str(), test_key) != kResultOk &&
        QvAPI_AddTestToCycle(address.text.c_str(), test_key, tester_name) != kResultOk) {
      throw qv::shared::Exception(qv::shared::Translate("Cannot add test to 'default' TestSet"));
    }
    // The two nested exports share the last error text, so whatever they left there is dropped
    // before the run itself is made.
    ProcessState::Instance().ClearLastErrorText();
    const Variant instance_key = ClassicInstanceKey(address, test_key);
    const long made = AddRun(connection, instance_key, address.id, run_name, tester_name, run_location);
    SetOut(run_key, made);
    // This form knows no instance number, so -1 goes into the context; QvAPI_GetCurrentRun uses
    // the same -1 for servers below 750.
    RunIds().Store(RunContext(address, test_key, -1), std::to_string(made));
    return kResultOk;
  });
}

int32_t QvAPI_CreateRunEx(const char* cycle_name, int32_t test_key, int32_t instance, const char* run_name,
                          const char* tester_name, const char* run_location, int32_t* run_key) {
  // Up to 749 the instance number is dropped and the older form does all the work, including its
  // own cache entry.
  if (ApiVersion() <= kOneInstanceUpTo) {
    return QvAPI_CreateRun(cycle_name, test_key, run_name, tester_name, run_location, run_key);
  }
  return CreationFrame("QvAPI_CreateRunEx", [&](IDispatch* connection) -> int32_t {
    const TestSetAddress address = TestSetOrDefault(cycle_name, test_key);
    const Variant instance_key = RequiredInstanceKey(address, test_key, instance);
    // Unlike QvAPI_CreateRun, this places the test in whichever set was resolved, not just in the
    // default one.
    if (QvAPI_TestInCycleExists(address.text.c_str(), test_key) != kResultOk) {
      int32_t placed = -1;
      const int32_t added = QvAPI_AddTestToCycleEx(address.text.c_str(), test_key, tester_name, &placed);
      if (added != kResultOk) {
        // Replaces any text the failed placement left, while its result code goes back to the host
        // unchanged.
        ProcessState::Instance().SetLastErrorText("Test instance not found");
        return added;
      }
    }
    ProcessState::Instance().ClearLastErrorText();
    const long made = AddRun(connection, instance_key, address.id, run_name, tester_name, run_location);
    SetOut(run_key, made);
    // Remembered under the instance the host asked for, since that is the number it will pass to
    // QvAPI_GetCurrentRun.
    RunIds().Store(RunContext(address, test_key, instance), std::to_string(made));
    return kResultOk;
  });
}

int32_t QvAPI_GetCurrentRun(const char* cycle_name, int32_t test_key, int32_t instance, int32_t* run_key) {
  return RunGuarded("QvAPI_GetCurrentRun", [&]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    Tcurr_run::Instance().Release();
    // Hands a cached text to the host only when the whole of it is a number. For "12x" stol reads
    // 12 but uses 2 of 3 characters, so it is refused; text with no digits, or a number too large,
    // throws and is refused too. The host's run key is then left untouched.
    const auto deliver = [&](const std::optional<std::string>& value) -> bool {
      if (!value || value->empty()) return false;
      std::size_t used = 0;
      long number = 0;
      try {
        number = std::stol(*value, &used);
      } catch (const std::exception&) {
        return false;
      }
      if (used != value->size()) return false;
      SetOut(run_key, number);
      return true;
    };
    if (Legacy()) {
      state.SetLastErrorText("Run not found");
      return deliver(RunIds().Find(LegacyContext(cycle_name, test_key))) ? kResultOk : kResultFailed;
    }
    // Tested before the connection, so a process without this cache hears "Run not found" and not
    // that it has no connection.
    if (!RunIds().Exists()) {
      state.SetLastErrorText("Run not found");
      return kResultFailed;
    }
    state.ClearLastErrorText();
    if (!state.ConnectionHeld()) return kResultNoConnection;
    // Looked up directly and not through TestSetOrDefault: here a set that cannot be found must
    // not turn into the default set, or the run of another set could be returned.
    const TestSetAddress address = LookUpTestSet(CallerText(cycle_name), test_key);
    RequireTestSet(address, ":");
    // From server version 750 the instance is part of the context; below that -1 is used, as
    // QvAPI_CreateRun stored it.
    const long number = ProcessState::Instance().ServerVersion() >= kOneInstanceUpTo + 1 ? instance : -1;
    if (!deliver(RunIds().Find(RunContext(address, test_key, number)))) {
      SetTranslatedError("Run not found");
      return kResultFailed;
    }
    return kResultOk;
  });
}

int32_t QvAPI_DeleteRun(int32_t test_key, int32_t run_key) {
  return RunEntity(
      "QvAPI_DeleteRun", [&] { return legacy_calls::DeleteRun(test_key, run_key); },
      [&](IDispatch* connection) -> int32_t {
        // The address holds the run factory that owns the run, and the removal has to go through
        // that factory.
        const RunAddress address = FindRunOfTest(connection, test_key, run_key);
        CallMethod(address.runs.AsObject(), u"RemoveItem", {Variant::Int(run_key)});
        return kResultOk;
      });
}

int32_t QvAPI_SetRunValue(int32_t test_key, int32_t run_key, const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetRunValue", [&] { return legacy_calls::SetRunValue(test_key, run_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        std::string text(CallerText(value));
        // A status goes in the server's own words, after the current run's
        // steps, which the run's status follows.
        if (Named(CallerText(field_name), "RN_STATUS")) {
          text = qv::shared::UntranslateRunStatus(text);
          Tcurr_run::Instance().Release();
        }
        // Fetched after the release above, so that a status is written to a run object obtained
        // once the current run's steps have been posted.
        const RunAddress address = FindRunOfTest(connection, test_key, run_key);
        const Variant run = RunObject(address, run_key);
        WriteFieldAndPost(run, CallerText(field_name), text, LockKeeper(run));
        return kResultOk;
      });
}

int32_t QvAPI_GetRunValue(int32_t test_key, int32_t run_key, const char* field_name, char* value) {
  return RunEntity(
      "QvAPI_GetRunValue", [&] { return legacy_calls::GetRunValue(test_key, run_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const RunAddress address = FindRunOfTest(connection, test_key, run_key);
        std::string text;
        // RN_CYCLE is answered with the test set's name, taken from the test set object; the other
        // columns are read from the run itself.
        if (Named(CallerText(field_name), "RN_CYCLE")) {
          text = GetProperty(TestSetObject(connection, address.testSet).AsObject(), u"Name").AsText();
        } else {
          text = ReadNamedField(address.runs, RunObject(address, run_key), CallerText(field_name), kRunPrefix);
        }
        // Hosts take a cut value as the value: 0 all the same, the cut logged.
        DeliverValue("QvAPI_GetRunValue", value, text, kRunValueBytes);
        return kResultOk;
      });
}

int32_t QvAPI_GetRunFieldSize(const char* field_name, int32_t* field_size) {
  return RunEntity(
      "QvAPI_GetRunFieldSize", [&] { return legacy_calls::GetRunFieldSize(field_name, field_size); },
      [&](IDispatch* connection) { return DeliverColumnSize(connection, kRunTable, field_name, field_size); });
}

int32_t QvAPI_CreateRunList(const char* sql, int32_t* list_size) {
  if (Legacy()) return RunGuarded("QvAPI_CreateRunList", [&] { return legacy_calls::CreateRunList(sql, list_size); });
  // Runs and tests share one current list. The moves below read RN_TEST_ID and RN_RUN_ID from it,
  // and the Ex form RN_TEST_INSTANCE as well, so the host's statement has to select those columns.
  return QvAPI_CreateTestList(sql, list_size);
}

int32_t QvAPI_RunListMove(int32_t direction_control, int32_t* test_key, int32_t* run_key) {
  return RunEntity(
      "QvAPI_RunListMove", [&] { return legacy_calls::RunListMove(direction_control, test_key, run_key); },
      [&](IDispatch*) -> int32_t {
        // The move comes first: the values are read from the record it lands on.
        MoveCurrentList(direction_control);
        SetOut(test_key, CurrentListValue("RN_TEST_ID").AsInt());
        SetOut(run_key, CurrentListValue("RN_RUN_ID").AsInt());
        return kResultOk;
      });
}

int32_t QvAPI_RunListMoveEx(int32_t direction_control, int32_t* test_key, int32_t* instance, int32_t* run_key) {
  if (ApiVersion() <= kOneInstanceUpTo) {
    // Versions without instance numbers report instance 1, written before the move and so even
    // when the move fails.
    SetOut(instance, 1);
    return QvAPI_RunListMove(direction_control, test_key, run_key);
  }
  return RunConnected("QvAPI_RunListMoveEx", [&](IDispatch*) -> int32_t {
    MoveCurrentList(direction_control);
    SetOut(test_key, CurrentListValue("RN_TEST_ID").AsInt());
    SetOut(instance, CurrentListValue("RN_TEST_INSTANCE").AsInt());
    SetOut(run_key, CurrentListValue("RN_RUN_ID").AsInt());
    return kResultOk;
  });
}

int32_t QvAPI_GetRunInfo(int32_t run_key, int32_t* test_key, int32_t* test_set_id, char* test_set_name) {
  const char* kName = "QvAPI_GetRunInfo";
  // Three ways to the same answer: legacy servers refuse, versions up to 920 join RUN and CYCLE in
  // one statement, and later ones go through the run and test set objects.
  if (ApiVersion() <= kStatementsUpTo) {
    if (Legacy()) {
      return RunGuarded(kName, []() -> int32_t {
        ProcessState::Instance().SetLastErrorText("QvAPI_GetRunInfo is not supported in Qv6.*");
        return kResultFailed;
      });
    }
    return RunConnected(kName, [&](IDispatch* connection) -> int32_t {
      const Variant records =
          RunSql(connection, " SELECT RN_CYCLE_ID,RN_TEST_ID,CY_CYCLE FROM RUN,CYCLE WHERE RUN.RN_RUN_ID = " +
                                 SqlInteger(run_key) + " AND CYCLE.CY_CYCLE_ID = RUN.RN_CYCLE_ID");
      // A run that is missing, or whose test set is missing, gives no joined record; the host's
      // outputs are then left as they were.
      if (RecordCount(records) < 1) return kResultFailed;
      SetOut(test_key, FieldAt(records, 0, "RN_TEST_ID").AsInt());
      SetOut(test_set_id, FieldAt(records, 0, "RN_CYCLE_ID").AsInt());
      CopyToCaller(test_set_name, FieldAt(records, 0, "CY_CYCLE").AsText(), kRunValueBytes);
      return kResultOk;
    });
  }
  return RunConnected(kName, [&](IDispatch* connection) -> int32_t {
    // The connection's own run factory finds a run by its key alone, so the test need not be known
    // beforehand.
    const Variant runs = GetObjectProperty(connection, u"RunFactory");
    const Variant run = GetObjectProperty(runs.AsObject(), u"Item", {Variant::Int(run_key)});
    const long set = GetProperty(run.AsObject(), u"TestSetID").AsInt();
    SetOut(test_key, GetProperty(run.AsObject(), u"TestId").AsInt());
    SetOut(test_set_id, set);
    CopyToCaller(test_set_name, GetProperty(TestSetObject(connection, set).AsObject(), u"Name").AsText(),
                 kRunValueBytes);
    return kResultOk;
  });
}

}  // extern "C"

// The run-history exports: the test sets a test stands in, the runs of a
// test, its latest run, a name for a new run, and the removal of the runs
// that carry the name of a run about to be made again. Up to server
// version 920 they ask by SQL through the query exports; the statements
// are built only from formatted integers and literals with their
// apostrophes doubled.
#include <climits>
#include <cstdint>
#include <string>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/query_records.h"
#include "flatapi/entity_model/test_set_display.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/frame/messages.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/query_calls.h"
#include "flatapi/legacy_calls/server_calls.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/default_run_name.h"
#include "flatapi/state/process_state.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr int kLastFreeSqlVersion = 920;
constexpr int kDisplayPathsFrom = 800;
constexpr int kOwnQueriesVersion = 720;

// The test set a host's text names for a test: its canonical name and id
// (negative when there is none) and the instance its key holds (negative
// when none).
struct NamedTestSet {
  std::string name;
  long id = -1;
  long instance = -1;
};

NamedTestSet ResolveTestSet(const char* text, long test_id) {
  NamedTestSet set;
  Variant key;
  ParseTestSetSpec(CallerText(text), test_id, set.name, key);
  set.id = TestSetIdFromText(set.name);
  set.instance = InstanceFromKey(key);
  return set;
}

// A statement's record text into the caller's buffer of *size bytes (at
// most *size - 1 bytes and a NUL; nothing written when the size is 0 or
// less); *size becomes the text's length + 1. The list found becomes the
// process's list, as with QvAPI_RunQuery.
std::int32_t CopyQueryAnswer(const std::string& sql, char* buffer, std::int32_t* size) {
  ProcessState::Instance().ClearLastErrorText();
  std::int32_t count = INT_MAX;
  std::int32_t needed = 0;
  const std::int32_t asked = QvAPI_RunQuery(sql.c_str(), &count, 0, nullptr, nullptr, &needed, nullptr);
  if (asked != kResultOk) return asked;
  const std::int32_t room = size ? *size : 0;
  std::int32_t written = room;
  // A caller that gives no room learns the size and gets nothing written
  // (a size of 0 would otherwise read as "no limit").
  char* target = room > 0 ? buffer : nullptr;
  if (QvAPI_RunQuery(nullptr, &count, 0, nullptr, target, &written, nullptr) != kResultOk) {
    SetOut(size, 0);
    return kResultFailed;
  }
  SetOut(size, needed);
  return kResultOk;
}

std::int32_t WrongTestSet(const NamedTestSet& set) {
  ProcessState::Instance().SetLastErrorText(qv::shared::Translate("Wrong TestSet name") + ": " + set.name);
  return kResultFailed;
}

// The display texts of the test sets a test stands in, joined by ",".
std::string CyclesOfTest(IDispatch* connection, long test_id) {
  std::string text;
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  if (ApiVersion() > kLastFreeSqlVersion) {
    const Variant tests = GetObjectProperty(connection, u"TestFactory");
    const Variant test_filter = GetObjectProperty(tests.AsObject(), u"Filter");
    PutProperty(test_filter.AsObject(), u"Filter", Variant::Text(SqlInteger(test_id)), {Variant::Text("TS_TEST_ID")});
    const Variant set_filter = GetObjectProperty(sets.AsObject(), u"Filter");
    CallMethod(set_filter.AsObject(), u"SetXFilter",
               {Variant::Text("TESTSET-TEST"), Variant::Bool(true), GetProperty(test_filter.AsObject(), u"Text")});
    const Variant list = CallMethod(set_filter.AsObject(), u"NewList");
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    for (long item = 1; item <= count; ++item) {
      try {
        const Variant set = GetProperty(list.AsObject(), u"Item", {Variant::Int(item)});
        text += TestSetDisplayText(sets, GetProperty(set.AsObject(), u"ID").AsInt()) + ",";
      } catch (const AutomationError&) {
        // One test set that cannot be read is left out of the list.
      }
    }
  } else if (ApiVersion() < kDisplayPathsFrom) {
    const Variant records =
        RunSql(connection, " SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + SqlInteger(test_id) +
                               " AND TESTCYCL.TC_CYCLE_ID = CYCLE.CY_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CY_CYCLE");
    for (long position = 0; position < RecordCount(records); ++position)
      text += FieldAt(records, position, "CY_CYCLE").AsText() + ",";
  } else {
    const Variant records = RunSql(
        connection, " SELECT TC_CYCLE_ID FROM TESTCYCL WHERE TC_TEST_ID=" + SqlInteger(test_id) + " GROUP BY TC_CYCLE_ID");
    for (long position = 0; position < RecordCount(records); ++position) {
      try {
        text += TestSetDisplayText(sets, FieldAt(records, position, "TC_CYCLE_ID").AsInt()) + ",";
      } catch (const AutomationError&) {
        // As above: the record is skipped.
      }
    }
  }
  if (text.size() > 1) text.pop_back();
  return text;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_GetCyclesForTestEx(int32_t test_key, char* cycles, int32_t* size) {
  constexpr char kName[] = "QvAPI_GetCyclesForTestEx";
  if (Legacy()) return RunGuarded(kName, [&] { return legacy_calls::GetCyclesForTestEx(test_key, cycles, size); });
  return RunLogged(kName, [&]() -> int32_t {
    ProcessState::Instance().ClearLastErrorText();
    if (!cycles) {
      if (ApiVersion() > kLastFreeSqlVersion) ProcessState::Instance().SetLastErrorText(IllegalArgumentText(kName, "2"));
      return kResultFailed;
    }
    cycles[0] = '\0';
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    if (!connection) return kResultNoConnection;
    const std::string text = CyclesOfTest(connection.get(), test_key);
    const std::int32_t room = size ? *size : 0;
    const std::string written = qv::shared::LeftStrDBCS(text, room > 0 ? static_cast<std::size_t>(room) - 1 : 0);
    written.copy(cycles, written.size());
    cycles[written.size()] = '\0';
    if (size && text.size() >= static_cast<std::size_t>(room)) *size = static_cast<int32_t>(text.size() + 1);
    return kResultOk;
  });
}

int32_t QvAPI_GetCyclesForTest(int32_t test_key, char* cycles) {
  if (Legacy()) return RunGuarded("QvAPI_GetCyclesForTest", [&] { return legacy_calls::GetCyclesForTest(test_key, cycles); });
  int32_t size = static_cast<int32_t>(kTextBufferBytes);
  return QvAPI_GetCyclesForTestEx(test_key, cycles, &size);
}

int32_t QvAPI_ValidateRun(int32_t run_key, int32_t test_key, int32_t ignored, const char* path) {
  return RunEntity(
      "QvAPI_ValidateRun", [&] { return legacy_calls::ValidateRun(run_key, test_key, ignored, path); },
      [](IDispatch*) -> int32_t { return kResultOk; });
}

int32_t QvAPI_GetUniqueRunName(int32_t ignored_1, int32_t ignored_2, char* run_name) {
  return RunGuarded("QvAPI_GetUniqueRunName", [&]() -> int32_t {
    ProcessState::Instance().ClearLastErrorText();
    CopyToCaller(run_name, DefaultRunName());
    (void)ignored_1;
    (void)ignored_2;
    return kResultOk;
  });
}

int32_t QvAPI_GetDesStepValueEx(int32_t, int32_t, const char*, char*) {
  return RunGuarded("QvAPI_GetDesStepValueEx", []() -> int32_t {
    ProcessState::Instance().ClearLastErrorText();
    return kResultFailed;
  });
}

int32_t QvAPI_DeleteDuplicateRuns(int32_t test_key, const char* cycle_name, const char* run_name) {
  constexpr char kName[] = "QvAPI_DeleteDuplicateRuns";
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) return Deprecated(kName);
  return RunEntity(
      kName, [&] { return legacy_calls::DeleteDuplicateRuns(test_key, cycle_name, run_name); },
      [&](IDispatch* connection) -> int32_t {
        const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
        if (set.id < 0) return kResultOk;
        const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
        const Variant test_set = GetProperty(sets.AsObject(), u"Item", {Variant::Int(set.id)});
        const Variant instances = GetObjectProperty(test_set.AsObject(), u"TSTestFactory");
        // The name goes in as a literal: a name holding an apostrophe
        // selects only the runs of that name.
        std::string sql = " SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test_key);
        Variant instance_key = Variant::Int(test_key);
        if (ApiVersion() != kOwnQueriesVersion) {
          const long instance = set.instance >= 0 ? set.instance : FirstInstance(set.id, test_key);
          if (instance < 0) return kResultOk;
          sql += " AND RN_TEST_INSTANCE = " + SqlInteger(instance);
          instance_key = Variant::Array({Variant::Int(test_key), Variant::Int(instance)});
        }
        sql += " AND RN_CYCLE_ID = " + SqlInteger(set.id) + " AND RN_RUN_NAME = " + SqlLiteral(CallerText(run_name));
        const Variant records = RunSql(connection, sql);
        const long found = RecordCount(records);
        if (found <= 0) return kResultOk;
        const Variant instance = GetProperty(instances.AsObject(), u"Item", {instance_key});
        const Variant runs = GetObjectProperty(instance.AsObject(), u"RunFactory");
        for (long position = 0; position < found; ++position)
          CallMethod(runs.AsObject(), u"RemoveItem", {Variant::Int(FieldAt(records, position, "RN_RUN_ID").AsInt())});
        return kResultOk;
      });
}

int32_t QvAPI_GetLastRun(int32_t test_key, char* buffer, int32_t* size) {
  constexpr char kName[] = "QvAPI_GetLastRun";
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) {
    const int32_t result = RunConnected(kName, [&](IDispatch* connection) -> int32_t {
      const Variant tests = GetObjectProperty(connection, u"TestFactory");
      const Variant test = GetProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
      const Variant run = GetObjectProperty(test.AsObject(), u"LastRun");
      CopyWithLength(buffer, size,
                     NumberedRecord({GetProperty(run.AsObject(), u"ID").AsText(), GetProperty(run.AsObject(), u"Name").AsText()}));
      return kResultOk;
    });
    if (result == kResultFailed) SetOut(size, 0);
    return result;
  }
  const int32_t result = RunGuarded(kName, [&]() -> int32_t {
    if (Legacy()) return legacy_calls::GetLastRun(test_key, buffer, size);
    std::string sql = " SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_RUN_ID IN ( SELECT MAX(RN_RUN_ID) FROM RUN WHERE RN_TEST_ID = " +
                      SqlInteger(test_key);
    const long instance = Tcurr_run::Instance().RunTestInstance();
    if (ApiVersion() != kOwnQueriesVersion && instance >= 0) sql += " AND RN_TEST_INSTANCE = " + SqlInteger(instance);
    return CopyQueryAnswer(sql + " )", buffer, size);
  });
  if (result == kResultFailed && !Legacy()) SetOut(size, 0);
  return result;
}

int32_t QvAPI_BuildRunList(int32_t test_key, const char* cycle_name, const char* run_name, char* buffer, int32_t* size) {
  return RunGuarded("QvAPI_BuildRunList", [&]() -> int32_t {
    if (Legacy()) return legacy_calls::BuildRunList(test_key, cycle_name, run_name, buffer, size);
    ProcessState::Instance().ClearLastErrorText();
    if (!cycle_name || !run_name) return kResultFailed;
    const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
    if (set.id < 0) return WrongTestSet(set);
    return CopyQueryAnswer(" SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test_key) +
                               " AND RN_CYCLE_ID = " + SqlInteger(set.id) +
                               " AND RN_RUN_NAME = " + SqlLiteral(CallerText(run_name)),
                           buffer, size);
  });
}

int32_t QvAPI_GetListOfRuns(int32_t test_key, const char* cycle_name, char* buffer, int32_t* size) {
  const int32_t result = RunGuarded("QvAPI_GetListOfRuns", [&]() -> int32_t {
    if (Legacy()) return legacy_calls::GetListOfRuns(test_key, cycle_name, buffer, size);
    ProcessState::Instance().ClearLastErrorText();
    const bool one_set = !CallerText(cycle_name).empty();
    const bool own = ApiVersion() == kOwnQueriesVersion;
    std::string sql;
    if (one_set) {
      const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
      if (set.id < 0) return WrongTestSet(set);
      sql = std::string(" SELECT RN_RUN_ID,RN_RUN_NAME") + (own ? "" : ",RN_TEST_INSTANCE") +
            " FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test_key) + " AND RN_CYCLE_ID = " + SqlInteger(set.id) +
            (own ? "" : " ORDER BY RUN.RN_TEST_INSTANCE");
    } else {
      sql = std::string(" SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE") + (own ? "" : ",RN_TEST_INSTANCE,CY_CYCLE_ID") +
            " FROM CYCLE,RUN WHERE RUN.RN_TEST_ID = " + SqlInteger(test_key) +
            " AND CYCLE.CY_CYCLE_ID = RUN.RN_CYCLE_ID" + (own ? "" : " ORDER BY CYCLE.CY_CYCLE,RUN.RN_TEST_INSTANCE");
    }
    return CopyQueryAnswer(sql, buffer, size);
  });
  if (result == kResultFailed && !Legacy()) SetOut(size, 0);
  return result;
}

}  // extern "C"

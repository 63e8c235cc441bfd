// The run-history exports: the test sets a test stands in, the runs of a
// test, its latest run, a name for a new run, and the removal of the runs
// that carry the name of a run about to be made again. Up to server
// version 920 they ask by SQL through the query exports; the statements
// are built only from formatted integers and literals with their
// apostrophes doubled.
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/query_records.h"
#include "flatapi/entity_model/test_set_display.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/frame/messages.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/query_calls.h"
#include "flatapi/legacy_calls/run_calls.h"
#include "flatapi/legacy_calls/server_calls.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/run_info.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/default_run_name.h"
#include "flatapi/state/process_state.h"
#include "shared/files/file_methods.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Answers questions about a test's runs and removes runs by name, choosing the route by server
// version: legacy_calls for the oldest, SQL statements up to 920, mostly factories and filters
// above it. Test set texts go through ResolveTestSet first, and a negative ID ends the work before
// anything is asked. Statement answers pass through CopyQueryAnswer, which also replaces the
// process's current list. List exports report the needed size to the host so that it can call
// again with a larger buffer. Both routes should keep giving the same fields in the same order,
// because hosts parse the text.
constexpr int kLastFreeSqlVersion = 920;
// From this version test sets are listed by their display text; below it the plain CY_CYCLE name
// is used.
constexpr int kDisplayPathsFrom = 800;
// At exactly this version the statements leave out the instance columns, and an instance is
// addressed by the test ID alone instead of a [test, instance] pair.
constexpr int kOwnQueriesVersion = 720;
// From this version a run is named by its test instance, not its test.
constexpr int kInstanceKeysFrom = 750;

// The test set a host's text names for a test: its canonical name and id
// (negative when there is none) and the instance its key holds (negative
// when none).
struct NamedTestSet {
  std::string name;
  long id = -1;
  long instance = -1;
};

// ParseTestSetSpec fills both the name and the key, so it must run before the two lines that read
// them. Nothing is reported here: callers test for a negative ID and decide for themselves whether
// that is an error.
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
  // The query export is called twice. The first call runs the statement with no buffer and learns
  // the full size; the second passes no statement and copies the text of the list just found. With
  // 24 bytes of text and *size 10, the host gets at most 9 bytes and a NUL, and *size becomes 25.
  std::int32_t count = INT_MAX;
  std::int32_t needed = 0;
  const std::int32_t asked = QvAPI_RunQuery(sql.c_str(), &count, 0, nullptr, nullptr, &needed, nullptr);
  // The host's size is left alone on this way out; callers that promise 0 on failure set it
  // themselves.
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
  // The size of the whole text goes back, not the bytes written, so a host can tell from it that
  // its text was cut.
  SetOut(size, needed);
  return kResultOk;
}

// Returns the failure code itself, so that a caller can set the text and leave in one statement.
std::int32_t WrongTestSet(const NamedTestSet& set) {
  ProcessState::Instance().SetLastErrorText(qv::shared::Translate("Wrong TestSet name") + ": " + set.name);
  return kResultFailed;
}

// The display texts of the test sets a test stands in, joined by ",".
std::string CyclesOfTest(IDispatch* connection, long test_id) {
  std::string text;
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  // Above 920 the sets come from a filter, below 800 their names come straight from a joined
  // statement, and from 800 to 920 a statement gives the IDs and each is turned into its display
  // text.
  if (ApiVersion() > kLastFreeSqlVersion) {
    const Variant tests = GetObjectProperty(connection, u"TestFactory");
    const Variant test_filter = GetObjectProperty(tests.AsObject(), u"Filter");
    // The test filter is never listed itself: its text is handed to the test set filter as a cross
    // filter, which leaves the sets that hold this test.
    PutProperty(test_filter.AsObject(), u"Filter", Variant::Text(SqlInteger(test_id)), {Variant::Text("TS_TEST_ID")});
    const Variant set_filter = GetObjectProperty(sets.AsObject(), u"Filter");
    CallMethod(set_filter.AsObject(), u"SetXFilter",
               {Variant::Text("TESTSET-TEST"), Variant::Bool(true), GetProperty(test_filter.AsObject(), u"Text")});
    const Variant list = CallMethod(set_filter.AsObject(), u"NewList");
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    // Automation lists count from 1, while the statement records further down count from 0.
    for (long item = 1; item <= count; ++item) {
      try {
        const Variant set = GetProperty(list.AsObject(), u"Item", {Variant::Int(item)});
        // The right side is worked out in full before anything is appended, so a set that throws
        // leaves neither half a name nor a stray comma.
        text += TestSetDisplayText(sets, GetProperty(set.AsObject(), u"ID").AsInt()) + ",";
      } catch (const AutomationError&) {
        // One test set that cannot be read is left out of the list.
      }
    }
  } else if (ApiVersion() < kDisplayPathsFrom) {
    // The grouping matters: a test with two instances in one set has two TESTCYCL records, yet the
    // set must be named once.
    const Variant records =
        RunSql(connection, " SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + SqlInteger(test_id) +
                               " AND TESTCYCL.TC_CYCLE_ID = CYCLE.CY_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CY_CYCLE");
    for (long position = 0; position < RecordCount(records); ++position)
      text += FieldAt(records, position, "CY_CYCLE").AsText() + ",";
  } else {
    const Variant records = RunSql(
        connection, " SELECT TC_CYCLE_ID FROM TESTCYCL WHERE TC_TEST_ID=" + SqlInteger(test_id) + " GROUP BY TC_CYCLE_ID");
    // The exception is caught inside the loop, so one unreadable set costs only its own entry and
    // the rest still follow.
    for (long position = 0; position < RecordCount(records); ++position) {
      try {
        text += TestSetDisplayText(sets, FieldAt(records, position, "TC_CYCLE_ID").AsInt()) + ",";
      } catch (const AutomationError&) {
        // As above: the record is skipped.
      }
    }
  }
  // Each entry brought its own comma, so "A,B," becomes "A,B". The size test also keeps pop_back
  // away from an empty string when the test stands in no set.
  if (text.size() > 1) text.pop_back();
  return text;
}

// The connection's run filter, emptied of nothing: each use takes its own.
Variant RunFilter(IDispatch* connection) {
  const Variant runs = GetObjectProperty(connection, u"RunFactory");
  return GetObjectProperty(runs.AsObject(), u"Filter");
}

// The condition is in filter syntax and is passed on as it is, so callers must format it first,
// with SqlInteger for numbers and FilterValue for a host's text. Conditions on different columns
// of one filter narrow it together.
void SetFilterField(const Variant& filter, const char* column, const std::string& condition) {
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(condition), {Variant::Text(column)});
}

// Ascending by the column. The direction alone orders nothing: the column
// is made the first to sort by as well.
void OrderBy(const Variant& filter, const char* column) {
  PutProperty(filter.AsObject(), u"Order", Variant::Int(1), {Variant::Text(column)});
  PutProperty(filter.AsObject(), u"OrderDirection", Variant::Int(0), {Variant::Text(column)});
}

// The runs of `filter`'s list, each visited with its list item.
template <class Visit>
void EachListed(const Variant& filter, Visit&& visit) {
  // The count is taken once, before the first visit. An exception from a visit ends the walk, so a
  // visitor that wants to skip an item has to catch it itself.
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long item = 1; item <= count; ++item) visit(GetProperty(list.AsObject(), u"Item", {Variant::Int(item)}));
}

std::string Field(const Variant& entity, std::u16string_view name) { return GetProperty(entity.AsObject(), name).AsText(); }

// The runs of a test instance's run factory: the test set's test-instance
// factory's item for [test, instance].
Variant InstanceRuns(IDispatch* connection, long test_set, long test, long instance) {
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  const Variant test_set_object = GetProperty(sets.AsObject(), u"Item", {Variant::Int(test_set)});
  const Variant instances = GetObjectProperty(test_set_object.AsObject(), u"TSTestFactory");
  const Variant key = Variant::Array({Variant::Int(test), Variant::Int(instance)});
  const Variant test_instance = GetProperty(instances.AsObject(), u"Item", {key});
  return GetObjectProperty(test_instance.AsObject(), u"RunFactory");
}

// The instance of a test-set text: its key's, else the caller's when not
// negative, else the test's first in the set (negative: not in it).
long ChosenInstance(const NamedTestSet& set, long given, long test) {
  // Zero counts as a given instance; only negative numbers mean "none". A key holding instance 3
  // wins over a given 1, and a given -1 without a key asks FirstInstance. Callers must still test
  // the result, which is negative when the test is not in the set.
  if (set.instance >= 0) return set.instance;
  if (given >= 0) return given;
  return FirstInstance(set.id, test);
}

// The run ids of one name of a test instance, up to 920 by a statement.
std::vector<long> RunsOfNameBySql(IDispatch* connection, long test, long instance, long test_set,
                                  std::string_view run_name) {
  // All four conditions are needed, since QvAPI_DeleteDuplicateRunsEx removes every ID returned
  // here: without the instance or the set, runs of the same name elsewhere would go too.
  // SqlLiteral doubles apostrophes, so the name day's run is compared as 'day''s run'.
  const Variant records = RunSql(connection, " SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test) +
                                                 " AND RN_TEST_INSTANCE = " + SqlInteger(instance) +
                                                 " AND RN_CYCLE_ID = " + SqlInteger(test_set) +
                                                 " AND RN_RUN_NAME = " + SqlLiteral(run_name));
  std::vector<long> ids;
  for (long position = 0; position < RecordCount(records); ++position)
    ids.push_back(FieldAt(records, position, "RN_RUN_ID").AsInt());
  return ids;
}

// The same above 920 by the run filter, the name quoted as one value.
std::vector<long> RunsOfNameByFilter(IDispatch* connection, long test, long instance, long test_set,
                                     std::string_view run_name) {
  const Variant filter = RunFilter(connection);
  // These must stay the same four conditions as in the statement form, because the caller picks
  // either function and removes what it returns.
  SetFilterField(filter, "RN_TEST_ID", SqlInteger(test));
  SetFilterField(filter, "RN_TEST_INSTANCE", SqlInteger(instance));
  SetFilterField(filter, "RN_CYCLE_ID", SqlInteger(test_set));
  SetFilterField(filter, "RN_RUN_NAME", FilterValue(run_name));
  std::vector<long> ids;
  EachListed(filter, [&](const Variant& run) { ids.push_back(GetProperty(run.AsObject(), u"ID").AsInt()); });
  return ids;
}

// Above 920 the runs of every test set, grouped by test set, the sets in
// the order of their names and each group in the order of its runs'
// instances.
std::string RunsOfAllSets(IDispatch* connection, const Variant& filter) {
  // Keyed by test set ID for finding a group, not for the order of the answer, which comes from
  // the second listing below.
  std::map<long, std::vector<TRunInfo>> groups;
  std::string ids;
  EachListed(filter, [&](const Variant& run) {
    const long set = GetProperty(run.AsObject(), u"TestSetID").AsInt();
    // Runs join their group in the order the filter lists them. Nothing is sorted here, so the
    // caller must have ordered the filter by RN_TEST_INSTANCE beforehand.
    groups[set].emplace_back(GetProperty(run.AsObject(), u"ID").AsInt(), Field(run, u"Name"),
                             GetProperty(run.AsObject(), u"TestInstance").AsInt());
    // Builds the condition for the set filter. Runs in sets 5, 5 and 7 give "5 OR 5 OR 7"; a
    // repeated ID does not change which sets match.
    ids += (ids.empty() ? "" : " OR ") + SqlInteger(set);
  });
  // With no runs the condition would be empty and would no longer limit the set filter, so the
  // answer ends here.
  if (groups.empty()) return "";
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  const Variant set_filter = GetObjectProperty(sets.AsObject(), u"Filter");
  SetFilterField(set_filter, "CY_CYCLE_ID", ids);
  OrderBy(set_filter, "CY_CYCLE");
  std::string text;
  // The server's name order drives the output, and each set's runs are picked out of the map as
  // the set comes by.
  EachListed(set_filter, [&](const Variant& set) {
    const long id = GetProperty(set.AsObject(), u"ID").AsInt();
    const auto group = groups.find(id);
    if (group == groups.end()) return;
    for (const TRunInfo& info : group->second) {
      // The fields stand in the order of the statement used up to 920: run ID, run name, set name,
      // instance, set ID. Changing one without the other would give hosts two layouts.
      text += NumberedRecord({std::to_string(info.RunId()), info.RunName(), Field(set, u"Name"),
                              std::to_string(info.TestInstance()), std::to_string(id)});
    }
  });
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
    // The buffer is tested before its first byte is written below; the reason is put into the last
    // error only above 920.
    if (!cycles) {
      if (ApiVersion() > kLastFreeSqlVersion) ProcessState::Instance().SetLastErrorText(IllegalArgumentText(kName, "2"));
      return kResultFailed;
    }
    // Makes the answer an empty string should a later step fail. The buffer must therefore hold at
    // least one byte, whatever *size says.
    cycles[0] = '\0';
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    if (!connection) return kResultNoConnection;
    const std::string text = CyclesOfTest(connection.get(), test_key);
    const std::int32_t room = size ? *size : 0;
    // One byte is kept for the NUL: with room for 10, at most 9 bytes of text are taken. The DBCS
    // cut is there so that a two-byte character is not split. A null size counts as no room and
    // yields an empty string.
    const std::string written = qv::shared::LeftStrDBCS(text, room > 0 ? static_cast<std::size_t>(room) - 1 : 0);
    written.copy(cycles, written.size());
    cycles[written.size()] = '\0';
    // The size changes only when the text and its NUL do not fit: 10 bytes of text in a buffer of
    // 10 make it 11, while 9 bytes leave it at 10. This differs from CopyQueryAnswer, which sets
    // the size on every success.
    if (size && text.size() >= static_cast<std::size_t>(room)) *size = static_cast<int32_t>(text.size() + 1);
    return kResultOk;
  });
}

int32_t QvAPI_GetCyclesForTest(int32_t test_key, char* cycles) {
  if (Legacy()) return RunGuarded("QvAPI_GetCyclesForTest", [&] { return legacy_calls::GetCyclesForTest(test_key, cycles); });
  // This form has no size argument, so the host's buffer must be at least kTextBufferBytes long. A
  // longer list is cut, and the larger size stays in this local without reaching the host.
  int32_t size = static_cast<int32_t>(kTextBufferBytes);
  return QvAPI_GetCyclesForTestEx(test_key, cycles, &size);
}

int32_t QvAPI_ValidateRun(int32_t run_key, int32_t test_key, int32_t ignored, const char* path) {
  // Outside the legacy path the keys and the path are not examined; the answer is kResultOk once
  // RunEntity has a connection to work with.
  return RunEntity(
      "QvAPI_ValidateRun", [&] { return legacy_calls::ValidateRun(run_key, test_key, ignored, path); },
      [](IDispatch*) -> int32_t { return kResultOk; });
}

int32_t QvAPI_GetUniqueRunName(int32_t ignored_1, int32_t ignored_2, char* run_name) {
  return RunGuarded("QvAPI_GetUniqueRunName", [&]() -> int32_t {
    // Needs no connection and takes no legacy branch. The name comes wholly from DefaultRunName,
    // and the two numbers have no influence on it.
    ProcessState::Instance().ClearLastErrorText();
    CopyToCaller(run_name, DefaultRunName());
    (void)ignored_1;
    (void)ignored_2;
    return kResultOk;
  });
}

int32_t QvAPI_GetDesStepValueEx(int32_t, int32_t, const char*, char*) {
  return RunGuarded("QvAPI_GetDesStepValueEx", []() -> int32_t {
    // The last error is emptied, so the failure carries no text, and the host's value buffer is
    // not touched.
    ProcessState::Instance().ClearLastErrorText();
    return kResultFailed;
  });
}

int32_t QvAPI_DeleteDuplicateRuns(int32_t test_key, const char* cycle_name, const char* run_name) {
  constexpr char kName[] = "QvAPI_DeleteDuplicateRuns";
  // Above 920 this form is turned away; QvAPI_DeleteDuplicateRunsEx is the one that goes on
  // working there, by filter.
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) return Deprecated(kName);
  return RunEntity(
      kName, [&] { return legacy_calls::DeleteDuplicateRuns(test_key, cycle_name, run_name); },
      [&](IDispatch* connection) -> int32_t {
        const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
        // A set that does not exist holds no duplicates, so there is nothing to do and the host is
        // told all is well.
        if (set.id < 0) return kResultOk;
        const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
        const Variant test_set = GetProperty(sets.AsObject(), u"Item", {Variant::Int(set.id)});
        const Variant instances = GetObjectProperty(test_set.AsObject(), u"TSTestFactory");
        // The name goes in as a literal: a name holding an apostrophe
        // selects only the runs of that name.
        std::string sql = " SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test_key);
        // The key and the statement have to agree on what an instance is. At 720 the key is the
        // bare test ID and the statement has no instance condition; at the other versions the key
        // is the pair [test, instance] and the same instance is added to the statement. Changing
        // one alone would look for runs in one instance and remove them through another.
        Variant instance_key = Variant::Int(test_key);
        if (ApiVersion() != kOwnQueriesVersion) {
          const long instance = set.instance >= 0 ? set.instance : FirstInstance(set.id, test_key);
          // A negative instance means the test is not in this set, so it can have no runs to
          // remove there.
          if (instance < 0) return kResultOk;
          sql += " AND RN_TEST_INSTANCE = " + SqlInteger(instance);
          instance_key = Variant::Array({Variant::Int(test_key), Variant::Int(instance)});
        }
        sql += " AND RN_CYCLE_ID = " + SqlInteger(set.id) + " AND RN_RUN_NAME = " + SqlLiteral(CallerText(run_name));
        const Variant records = RunSql(connection, sql);
        const long found = RecordCount(records);
        // Leaves before the instance and its run factory are fetched, which are needed only for
        // removing.
        if (found <= 0) return kResultOk;
        const Variant instance = GetProperty(instances.AsObject(), u"Item", {instance_key});
        const Variant runs = GetObjectProperty(instance.AsObject(), u"RunFactory");
        // Walks the statement's records, gathered before the first removal, and takes each run out
        // of the instance's factory by ID.
        for (long position = 0; position < found; ++position)
          CallMethod(runs.AsObject(), u"RemoveItem", {Variant::Int(FieldAt(records, position, "RN_RUN_ID").AsInt())});
        return kResultOk;
      });
}

int32_t QvAPI_GetLastRun(int32_t test_key, char* buffer, int32_t* size) {
  constexpr char kName[] = "QvAPI_GetLastRun";
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) {
    // Above 920 the server's own LastRun of the test is taken, so the current run's instance plays
    // no part on this route.
    const int32_t result = RunConnected(kName, [&](IDispatch* connection) -> int32_t {
      const Variant tests = GetObjectProperty(connection, u"TestFactory");
      const Variant test = GetProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
      const Variant run = GetObjectProperty(test.AsObject(), u"LastRun");
      CopyWithLength(buffer, size,
                     NumberedRecord({GetProperty(run.AsObject(), u"ID").AsText(), GetProperty(run.AsObject(), u"Name").AsText()}));
      return kResultOk;
    });
    // Only a plain failure resets the size; when there is no connection the host's value stays as
    // it was.
    if (result == kResultFailed) SetOut(size, 0);
    return result;
  }
  const int32_t result = RunGuarded(kName, [&]() -> int32_t {
    if (Legacy()) return legacy_calls::GetLastRun(test_key, buffer, size);
    // The highest run ID counts as the latest run. The inner SELECT is left open here and closed
    // by the " )" added at the end, so that the instance condition falls inside it: outside, a
    // newer run of another instance would win the MAX and then be filtered away, leaving nothing.
    std::string sql = " SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_RUN_ID IN ( SELECT MAX(RN_RUN_ID) FROM RUN WHERE RN_TEST_ID = " +
                      SqlInteger(test_key);
    // The latest run is narrowed to the current run's instance when there is one. A negative
    // number leaves the condition out, and the latest run of the test in any instance is taken.
    const long instance = Tcurr_run::Instance().RunTestInstance();
    if (ApiVersion() != kOwnQueriesVersion && instance >= 0) sql += " AND RN_TEST_INSTANCE = " + SqlInteger(instance);
    return CopyQueryAnswer(sql + " )", buffer, size);
  });
  // On the legacy route the size is left as legacy_calls set it.
  if (result == kResultFailed && !Legacy()) SetOut(size, 0);
  return result;
}

int32_t QvAPI_BuildRunList(int32_t test_key, const char* cycle_name, const char* run_name, char* buffer, int32_t* size) {
  constexpr char kName[] = "QvAPI_BuildRunList";
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) {
    const int32_t result = RunGuarded(kName, [&]() -> int32_t {
      ProcessState::Instance().ClearLastErrorText();
      // Both texts are needed before the set can be resolved. The number in the message is the
      // argument's position; when both are null the second is the one reported.
      if (!cycle_name || !run_name) {
        ProcessState::Instance().SetLastErrorText(IllegalArgumentText(kName, cycle_name ? "3" : "2"));
        return kResultFailed;
      }
      const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
      if (!connection) return kResultNoConnection;
      const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
      if (set.id < 0) return kResultFailed;
      const Variant filter = RunFilter(connection.get());
      SetFilterField(filter, "RN_TEST_ID", SqlInteger(test_key));
      SetFilterField(filter, "RN_CYCLE_ID", SqlInteger(set.id));
      SetFilterField(filter, "RN_RUN_NAME", FilterValue(run_name));
      // The IDs are gathered first and written as one record, where QvAPI_GetListOfRuns writes a
      // record for each run. No match gives an empty text and still kResultOk.
      std::vector<std::string> ids;
      EachListed(filter, [&](const Variant& run) { ids.push_back(Field(run, u"ID")); });
      CopyWithLength(buffer, size, ids.empty() ? std::string() : NumberedRecord(ids));
      return kResultOk;
    });
    if (result == kResultFailed) SetOut(size, 0);
    return result;
  }
  return RunGuarded(kName, [&]() -> int32_t {
    if (Legacy()) return legacy_calls::BuildRunList(test_key, cycle_name, run_name, buffer, size);
    ProcessState::Instance().ClearLastErrorText();
    // Tested before the statement is built, so a missing run name is refused instead of being
    // searched for as an empty one.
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
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) {
    const int32_t result = RunConnected("QvAPI_GetListOfRuns", [&](IDispatch* connection) -> int32_t {
      const Variant filter = RunFilter(connection);
      SetFilterField(filter, "RN_TEST_ID", SqlInteger(test_key));
      // Set before the two cases part, because both rely on it: the single set lists its runs in
      // this order, and RunsOfAllSets keeps it within each group.
      OrderBy(filter, "RN_TEST_INSTANCE");
      std::string text;
      // A missing or empty name asks for the runs of all sets; a name that is given but unknown is
      // an error and does not widen the search.
      if (!CallerText(cycle_name).empty()) {
        const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
        if (set.id < 0) {
          ProcessState::Instance().SetLastErrorText(
              qv::shared::TranslateFmt("The TestSet '%s' does not exist", {set.name}));
          return kResultFailed;
        }
        // Narrows the filter that already holds the test and the order, so both stay in force.
        SetFilterField(filter, "RN_CYCLE_ID", SqlInteger(set.id));
        EachListed(filter, [&](const Variant& run) {
          // Three fields are enough here, as the host named the set itself; with all sets each
          // record also carries the set's name and ID.
          text += NumberedRecord({Field(run, u"ID"), Field(run, u"Name"), Field(run, u"TestInstance")});
        });
      } else {
        text = RunsOfAllSets(connection, filter);
      }
      CopyWithLength(buffer, size, text);
      return kResultOk;
    });
    if (result == kResultFailed) SetOut(size, 0);
    return result;
  }
  const int32_t result = RunGuarded("QvAPI_GetListOfRuns", [&]() -> int32_t {
    if (Legacy()) return legacy_calls::GetListOfRuns(test_key, cycle_name, buffer, size);
    ProcessState::Instance().ClearLastErrorText();
    const bool one_set = !CallerText(cycle_name).empty();
    // At 720 the instance column, the set ID column and the ordering are all left out, so hosts
    // get shorter records there.
    const bool own = ApiVersion() == kOwnQueriesVersion;
    std::string sql;
    if (one_set) {
      const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
      if (set.id < 0) return WrongTestSet(set);
      sql = std::string(" SELECT RN_RUN_ID,RN_RUN_NAME") + (own ? "" : ",RN_TEST_INSTANCE") +
            " FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test_key) + " AND RN_CYCLE_ID = " + SqlInteger(set.id) +
            (own ? "" : " ORDER BY RUN.RN_TEST_INSTANCE");
    } else {
      // Joined with CYCLE to get the set's name for each run. Sorting by that name and then by
      // instance gives the order that RunsOfAllSets builds above 920.
      sql = std::string(" SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE") + (own ? "" : ",RN_TEST_INSTANCE,CY_CYCLE_ID") +
            " FROM CYCLE,RUN WHERE RUN.RN_TEST_ID = " + SqlInteger(test_key) +
            " AND CYCLE.CY_CYCLE_ID = RUN.RN_CYCLE_ID" + (own ? "" : " ORDER BY CYCLE.CY_CYCLE,RUN.RN_TEST_INSTANCE");
    }
    return CopyQueryAnswer(sql, buffer, size);
  });
  if (result == kResultFailed && !Legacy()) SetOut(size, 0);
  return result;
}

int32_t QvAPI_GetListOfRunsEx(int32_t test_key, int32_t instance, const char* cycle_name, char* buffer, int32_t* size) {
  constexpr long kAskListOfRuns = -2;
  // Three cases fall back to the form without an instance: versions below 750, the number -2, and
  // a null test set. Other negative instances, such as -1, go on and let ChosenInstance pick one.
  // An empty but non-null set text goes on too and is resolved like any other.
  if (ApiVersion() < kInstanceKeysFrom || instance == kAskListOfRuns || !cycle_name)
    return QvAPI_GetListOfRuns(test_key, cycle_name, buffer, size);
  const int32_t result = RunConnected("QvAPI_GetListOfRunsEx", [&](IDispatch*) -> int32_t {
    const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
    if (set.id < 0) return WrongTestSet(set);
    const long chosen = ChosenInstance(set, instance, test_key);
    // Reached when neither the key nor the host gave an instance and the test has none in the set;
    // unlike in the deleting exports, this is a failure here.
    if (chosen < 0) {
      SetTranslatedError("Test instance not found");
      return kResultFailed;
    }
    // The instance is fixed by the condition, so it is not repeated in the records, and the runs
    // are sorted by ID instead.
    return CopyQueryAnswer(" SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_TEST_ID = " + SqlInteger(test_key) +
                               " AND RN_CYCLE_ID = " + SqlInteger(set.id) + " AND RN_TEST_INSTANCE = " +
                               SqlInteger(chosen) + " ORDER BY RUN.RN_RUN_ID",
                           buffer, size);
  });
  if (result == kResultFailed) SetOut(size, 0);
  return result;
}

int32_t QvAPI_DeleteDuplicateRunsEx(int32_t test_key, int32_t instance, const char* cycle_name, const char* run_name) {
  // Below 750 the instance is dropped and the older form picks or ignores one by its own rules.
  if (ApiVersion() < kInstanceKeysFrom) return QvAPI_DeleteDuplicateRuns(test_key, cycle_name, run_name);
  const bool by_filter = ApiVersion() > kLastFreeSqlVersion;
  return RunConnected("QvAPI_DeleteDuplicateRunsEx", [&](IDispatch* connection) -> int32_t {
    const NamedTestSet set = ResolveTestSet(cycle_name, test_key);
    // A test set that does not exist: nothing to remove, though above 920
    // the host is told it failed.
    if (set.id < 0) return by_filter ? kResultFailed : kResultOk;
    const long chosen = ChosenInstance(set, instance, test_key);
    // The test does not stand in the set, so no run of that name can be there to remove.
    if (chosen < 0) return kResultOk;
    // Both functions take the same arguments and return plain IDs, so the steps after this line do
    // not depend on the version. The whole list is gathered before the first removal, so removing
    // cannot disturb the search.
    const std::vector<long> ids = (by_filter ? RunsOfNameByFilter : RunsOfNameBySql)(connection, test_key, chosen, set.id,
                                                                                 CallerText(run_name));
    if (ids.empty()) return kResultOk;
    const Variant runs = InstanceRuns(connection, set.id, test_key, chosen);
    // Runs are removed one at a time with nothing to undo them: if a call throws, the runs already
    // removed stay removed.
    for (const long id : ids) CallMethod(runs.AsObject(), u"RemoveItem", {Variant::Int(id)});
    return kResultOk;
  });
}

int32_t QvAPI_AddStepToRunEx(int32_t test_key, int32_t run_key, const char* step_name, const char* step_status,
                             const char* description, const char* path, int32_t line_number, int32_t mode,
                             int32_t* step_num) {
  constexpr char kName[] = "QvAPI_AddStepToRunEx";
  return RunLogged(kName, [&]() -> int32_t {
    // Only the legacy route passes the step on without a time; otherwise the newer export does the
    // work and its result is returned unchanged.
    if (Legacy()) {
      return legacy_calls::AddStepToRunEx(test_key, run_key, step_name, step_status, description, path, line_number,
                                          mode, step_num);
    }
    // No step time of its own: the step is stamped as the newer form does
    // when it is given none.
    constexpr double kNoStepTime = -1.0;
    return QvAPI_AddStepToRunExEx(test_key, run_key, step_name, step_status, description, path, line_number, mode,
                                  kNoStepTime, step_num);
  });
}

int32_t QvAPI_GetResultLocation(int32_t path_mode, int32_t run_key, char* location) {
  constexpr int32_t kClientCopy = 2;
  return RunEntity(
      "QvAPI_GetResultLocation", [&] { return legacy_calls::GetResultLocation(path_mode, run_key, location); },
      [&](IDispatch* connection) -> int32_t {
        Variant instance_key;
        long test = -1;
        long set_id = -1;
        // Both lookups return the test set's ID and fill in the test; they differ in the instance
        // key. At 720 it is the bare test ID, otherwise RunKey supplies it. The key must fit the
        // version, since the instance is fetched with it below.
        if (ApiVersion() == kOwnQueriesVersion) {
          set_id = RunTestAndCycle(run_key, test);
          instance_key = Variant::Int(test);
        } else {
          set_id = RunKey(run_key, instance_key, test);
        }
        // A negative set ID means the run could not be placed, and the host's key is put into the
        // message.
        if (set_id < 0) {
          ProcessState::Instance().SetLastErrorText(qv::shared::Translate("Wrong Run key") + ": " +
                                                    std::to_string(run_key));
          return kResultFailed;
        }
        const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
        const Variant test_set = GetProperty(sets.AsObject(), u"Item", {Variant::Int(set_id)});
        const Variant instances = GetObjectProperty(test_set.AsObject(), u"TSTestFactory");
        const Variant instance = GetProperty(instances.AsObject(), u"Item", {instance_key});
        const Variant runs = GetObjectProperty(instance.AsObject(), u"RunFactory");
        const Variant run = GetProperty(runs.AsObject(), u"Item", {Variant::Int(run_key)});
        const int lan_only = ProcessLanOnlyMode();
        std::string path;
        // The server's own location is used unless the host asks for mode 2 and LAN-only mode is
        // not 1. In LAN-only mode 1 even a request for mode 2 gets the server's location.
        if (path_mode != kClientCopy || lan_only == 1) {
          // The marker ends the server's text: taken off before the
          // separator is added, or it would stay inside the folder's name.
          path = StripExpSuffix(qv::shared::RemoveTrailingBackslash(Field(run, u"ResultLocation")));
        } else {
          // Fills in the path for the client's copy; an empty path means there is no folder to
          // offer, and the call fails with the host's buffer untouched.
          RunResultFolder(run, test, path);
          if (path.empty()) return kResultFailed;
          const std::string folder = qv::shared::RemoveTrailingBackslash(path);
          const std::size_t cut = folder.find_last_of("\\/");
          // A path without a separator has no parent folder to create, so npos skips the step.
          if (cut != std::string::npos && !qv::shared::ForceDirectories(folder.substr(0, cut)))
            throw qv::shared::Exception(qv::shared::TranslateFmt("Cannot create folder %s", {folder.substr(0, cut)}));
        }
        path = StripExpSuffix(path);
        // Only a server location in LAN-only mode 1 needs translating, and only from a Unix
        // server, whose paths a client cannot open as they stand.
        if (lan_only == 1 && CPathResolution::Instance().IsUnixServer())
          path = CPathResolution::Instance().ServerToClientPath(path);
        // The separator is added last, after the marker has been taken off and the path
        // translated, so hosts can append a file name directly.
        CopyToCaller(location, qv::shared::AddTrailingBackslash(path));
        return kResultOk;
      });
}

}  // extern "C"

// The query exports: a host's own select run through the object model's
// command and handed back as record texts, one value of one column, and,
// for servers that no longer take free statements, the lock-owner
// question test tools ask before they edit a test or a component.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/idl/entity_base.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/entity_model/query_records.h"
#include "flatapi/entity_model/test_set_display.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/frame/messages.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/query_calls.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "platform/automation/bstr.h"
#include "platform/automation/unknown.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Up to this version the server runs a host's statements.
constexpr int kLastFreeSqlVersion = 920;
// From this version a test set's display text carries its folder's path
// and the cycle list carries the test set's id.
constexpr int kCycleIdsFrom = 800;

constexpr std::string_view kCycleQueryStart = "select tc_cycle from testcycl where tc_test_id =";
constexpr std::string_view kLockQueryStart = "SELECT LK_USER, LK_CLIENT_MACHINE_NAME FROM LOCKS WHERE LK_OBJECT_KEY = '";
constexpr std::string_view kComponentLockEnd = "' AND LK_OBJECT_TYPE = 'COMPONENT'";
constexpr std::string_view kTestLockEnd = "' AND LK_OBJECT_TYPE = 'TEST'";

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The statement the cycle list of a test is answered by, when the host's
// text asks for it: empty when it does not. The test id goes in only when
// it is a whole number; anything else leaves the host's own text to run.
std::string CycleQueryOf(std::string_view sql, int version) {
  const std::string lower = AsciiLower(sql);
  const std::size_t start = lower.find(kCycleQueryStart);
  const std::size_t order = lower.find("order");
  if (start == std::string::npos || order == std::string::npos || lower.find("and") != std::string::npos) return {};
  const std::size_t id_from = start + kCycleQueryStart.size();
  if (order < id_from) return {};
  const std::string_view id = Trimmed(std::string_view(sql).substr(id_from, order - id_from));
  if (!IsWholeNumber(id)) return {};
  const std::string number = std::to_string(std::stol(std::string(id)));
  if (version < kCycleIdsFrom) {
    return " SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + number +
           " AND CYCLE.CY_CYCLE_ID = TESTCYCL.TC_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CYCLE.CY_CYCLE";
  }
  return " SELECT CY_CYCLE,CY_CYCLE_ID FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = " + number +
         " AND CYCLE.CY_CYCLE_ID = TESTCYCL.TC_CYCLE_ID GROUP BY CY_CYCLE,CY_CYCLE_ID ORDER BY CYCLE.CY_CYCLE_ID";
}

// Each record's test set is named by its folder's path and its name, and
// its id column marked -1, so that a later formatting of the same list
// knows it was rewritten. A folder that cannot be read is kept as the last
// error and the record named as unattached.
void NameCyclesByPath(IDispatch* connection, IDispatch* records, long count) {
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  for (long position = 0; position < count; ++position) {
    PutProperty(records, u"Position", Variant::Int(position));
    const long id = GetProperty(records, u"FieldValue", {Variant::Int(1)}).AsInt();
    std::string path_failure;
    const std::string display = TestSetDisplayText(sets, id, &path_failure);
    if (!path_failure.empty()) {
      ProcessState::Instance().SetLastErrorText(path_failure);
      continue;
    }
    PutProperty(records, u"FieldValue", Variant::Text(display), {Variant::Int(0)});
    PutProperty(records, u"FieldValue", Variant::Text("-1"), {Variant::Int(1)});
  }
}

void EmptyAnswer(std::int32_t* rec_count, char* structure, char* data, std::int32_t* data_length,
                 std::int32_t* structure_length) {
  SetOut(rec_count, 0);
  if (structure) structure[0] = '\0';
  if (data) data[0] = '\0';
  SetOut(data_length, 0);
  SetOut(structure_length, 0);
}

std::int32_t QueryUpTo920(IDispatch* connection, const char* sql, std::int32_t* rec_count, std::int32_t full_blobs,
                          char* structure, char* data, std::int32_t* data_length, std::int32_t* structure_length) {
  std::string statement(CallerText(sql));
  bool cycle_query = false;
  if (sql) {
    const std::string rewritten = CycleQueryOf(statement, ApiVersion());
    cycle_query = !rewritten.empty() && ApiVersion() >= kCycleIdsFrom;
    if (!rewritten.empty()) statement = rewritten;
    OpenSqlList(connection, statement);
  }
  const CComPtr<IDispatch> records = ProcessState::Instance().CurrentList();
  if (!records) throw qv::shared::Exception(qv::shared::Translate("No list is open"));
  const long found = GetProperty(records.get(), u"RecordCount").AsInt();
  if (cycle_query && found > 0) NameCyclesByPath(connection, records.get(), found);
  if (found <= 0) {
    EmptyAnswer(rec_count, structure, data, data_length, structure_length);
    return kResultOk;
  }
  const long wanted = rec_count ? *rec_count : -1;
  const long written = wanted < 0 || wanted > found ? found : wanted;
  SetOut(rec_count, found);

  long columns = GetProperty(records.get(), u"ColCount").AsInt();
  if (cycle_query) {
    columns = 1;
  } else if (columns > 1 && GetProperty(records.get(), u"ColName", {Variant::Int(1)}).AsText() == "CY_CYCLE_ID") {
    // A list rewritten earlier, formatted again for a null statement.
    PutProperty(records.get(), u"Position", Variant::Int(0));
    if (GetProperty(records.get(), u"FieldValue", {Variant::Int(1)}).AsText() == "-1") columns = 1;
  }
  CopyWithLength(structure, structure_length, ColumnsText(records.get(), columns));
  CopyWithLength(data, data_length, RowsText(records.get(), columns, written, full_blobs != 0));
  return kResultOk;
}

// The object a lock-owner statement names: its key and whether it is a
// component; false for any other text.
bool ParseLockQuery(std::string_view sql, std::string& key, bool& component) {
  if (sql.substr(0, kLockQueryStart.size()) != kLockQueryStart) return false;
  const std::string_view rest = sql.substr(kLockQueryStart.size());
  for (const auto& [end, is_component] : {std::pair{kComponentLockEnd, true}, std::pair{kTestLockEnd, false}}) {
    if (rest.size() >= end.size() && rest.substr(rest.size() - end.size()) == end) {
      key = std::string(rest.substr(0, rest.size() - end.size()));
      component = is_component;
      return true;
    }
  }
  return false;
}

// Asks the object's lock services who holds it and keeps the answer for
// the process.
std::int32_t AskLockOwner(IDispatch* connection, const std::string& key, bool component) {
  const Variant factory = GetObjectProperty(connection, component ? u"ComponentFactory" : u"TestFactory");
  const Variant object = GetProperty(factory.AsObject(), u"Item", {Variant::Text(key)});
  ProcessState::LockOwner owner;
  ProcessState::Instance().SetLastLockOwner(owner);
  owner.locked = GetProperty(object.AsObject(), u"IsLocked").AsInt() != 0;
  if (owner.locked) {
    ProcessState::Instance().SetLastLockOwner(owner);
    CComPtr<IObjectLockingSupport2> locking;
    object.AsObject()->QueryInterface(IidOf<IObjectLockingSupport2>(), reinterpret_cast<void**>(&locking));
    if (!locking) {
      throw qv::shared::Exception("IObjectLockingSupport2 interface point doesn't exist");
    }
    BSTR user = nullptr;
    BSTR machine = nullptr;
    const HRESULT hr = locking->GetLockParams(&user, &machine);
    owner.user = qv::text::Utf16ToUtf8(qv::BstrView(user));
    owner.machine = qv::text::Utf16ToUtf8(qv::BstrView(machine));
    SysFreeString(user);
    SysFreeString(machine);
    if (FAILED(hr)) throw AutomationError(hr, qv::text::Utf16ToUtf8(qv::HResultMessage(hr)));
  }
  ProcessState::Instance().SetLastLockOwner(owner);
  return kResultOk;
}

std::int32_t QueryAbove920(const char* sql, std::int32_t* rec_count, char* data, std::int32_t* data_length) {
  bool failed_on_the_way = false;
  const std::int32_t result = RunGuarded("QvAPI_RunQuery", [&]() -> std::int32_t {
    if (sql) {
      ProcessState::Instance().ClearLastErrorText();
      std::string key;
      bool component = false;
      if (!ParseLockQuery(sql, key, component)) {
        ProcessState::Instance().SetLastErrorText(DeprecationText("QvAPI_RunQuery", false));
        return kResultFailed;
      }
      failed_on_the_way = true;
      const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
      if (!connection) return kResultNoConnection;
      AskLockOwner(connection.get(), key, component);
    }
    failed_on_the_way = true;
    const ProcessState::LockOwner owner = ProcessState::Instance().LastLockOwner();
    SetOut(rec_count, owner.locked ? 1 : 0);
    CopyWithLength(data, data_length, owner.locked ? NumberedRecord({owner.user, owner.machine}) : std::string());
    failed_on_the_way = false;
    return kResultOk;
  });
  if (result == kResultFailed && failed_on_the_way) SetOut(data_length, 0);
  return result;
}

// A table or column name goes into the statement only when it is a plain
// identifier: a name cannot change what the statement does.
bool IsPlainIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_RunQuery(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure, char* data,
                       int32_t* data_length, int32_t* structure_length) {
  if (Legacy()) {
    return RunGuarded("QvAPI_RunQuery", [&]() -> int32_t {
      return legacy_calls::RunQuery(sql, rec_count, full_blobs, structure, data, data_length, structure_length);
    });
  }
  if (ApiVersion() > kLastFreeSqlVersion) return QueryAbove920(sql, rec_count, data, data_length);
  const std::string log_name = "RunQuery" + std::string(CallerText(sql));
  return RunWithEnding(
      "QvAPI_RunQuery",
      [&]() -> int32_t {
        LogExportStarted(log_name);
        Tcurr_run::Instance().Flush();
        return RunConnected("QvAPI_RunQuery", [&](IDispatch* connection) -> int32_t {
          return QueryUpTo920(connection, sql, rec_count, full_blobs, structure, data, data_length, structure_length);
        });
      },
      [] { LogExportEnded("RunQuery"); });
}

int32_t QvAPI_RunQueryEx(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure, char* data,
                         int32_t* data_length, int32_t* structure_length, const char* params, int32_t* rows_affected) {
  if (Legacy()) {
    return RunGuarded("QvAPI_RunQueryEx", [&]() -> int32_t {
      return legacy_calls::RunQueryEx(sql, rec_count, full_blobs, structure, data, data_length, structure_length,
                                      params, rows_affected);
    });
  }
  if (!CallerText(params).empty()) {
    return RunGuarded("QvAPI_RunQueryEx", []() -> int32_t {
      SetTranslatedError("Parameterized query is not supported.Please use ZephClient instead.");
      return kResultFailed;
    });
  }
  SetOut(rows_affected, 0);
  return QvAPI_RunQuery(sql, rec_count, full_blobs, structure, data, data_length, structure_length);
}

int32_t QvAPI_GetBLOBField(const char* table_name, const char* field_name, const char* where_condition,
                           int32_t blob_size, char* value) {
  return RunEntity(
      "QvAPI_GetBLOBField",
      [&] { return legacy_calls::GetBLOBField(table_name, field_name, where_condition, blob_size, value); },
      [&](IDispatch* connection) -> int32_t {
        const std::string_view table = CallerText(table_name);
        const std::string_view column = CallerText(field_name);
        if (!IsPlainIdentifier(table) || !IsPlainIdentifier(column)) {
          SetTranslatedError("Illegal table or field name");
          return kResultFailed;
        }
        // The condition is the host's own SQL, as with QvAPI_RunQuery.
        const std::string sql = " SELECT " + std::string(column) + " FROM " + std::string(table) + " WHERE " +
                                std::string(CallerText(where_condition));
        const Variant records = RunSql(connection, sql);
        if (RecordCount(records) <= 0) {
          SetTranslatedError("Illegal table or field name");
          return kResultFailed;
        }
        PutProperty(records.AsObject(), u"Position", Variant::Int(0));
        const std::string text = GetProperty(records.AsObject(), u"FieldValue", {Variant::Int(0)}).AsText();
        if (value) {
          const std::string written =
              qv::shared::LeftStrDBCS(text, blob_size > 0 ? static_cast<std::size_t>(blob_size) : 0);
          written.copy(value, written.size());
          value[written.size()] = '\0';
        }
        return kResultOk;
      });
}

}  // extern "C"

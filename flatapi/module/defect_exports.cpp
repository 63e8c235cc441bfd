// The defect exports: open a defect, delete one, write and read its
// fields, walk a list of defects by the host's SQL. The reads, the field
// size and the cursor ask the object model also in legacy mode (with no
// object-model connection they answer 1).
#include <cstdint>
#include <string>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/test_calls.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr char kDefectPrefix[] = "BG_";
constexpr char kDefectTable[] = "BUG";
constexpr char kDeleteRight[] = "ac_delete_bug";
constexpr int kAccessDenied = 70;

Variant Defects(IDispatch* connection) { return GetObjectProperty(connection, u"BugFactory"); }

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_CreateBug(int32_t* bug_key) {
  return RunEntity(
      "QvAPI_CreateBug", [&] { return legacy_calls::CreateBug(bug_key); },
      [&](IDispatch* connection) -> int32_t {
        // An empty text makes the defect on the server at once; its fields
        // come with QvAPI_SetBugValue, each posted.
        const Variant defects = Defects(connection);
        const Variant defect = CallMethod(defects.AsObject(), u"AddItem", {Variant::Text("")});
        SetOut(bug_key, GetProperty(defect.AsObject(), u"ID").AsInt());
        return kResultOk;
      });
}

int32_t QvAPI_DeleteBug(int32_t bug_key) {
  if (Legacy()) return RunGuarded("QvAPI_DeleteBug", [&] { return legacy_calls::DeleteBug(bug_key); });
  // The right comes first. A refusal, a question that failed and a
  // session without a connection all leave the flag 0: access denied.
  int32_t allowed = 0;
  QvAPI_GetUserPermission(kDeleteRight, &allowed);
  if (allowed == 0) {
    return RunGuarded("QvAPI_DeleteBug", [&]() -> int32_t {
      ProcessState::Instance().SetLastErrorText("Access denied.");
      return kAccessDenied;
    });
  }
  return RunConnected("QvAPI_DeleteBug", [&](IDispatch* connection) -> int32_t {
    const Variant defects = Defects(connection);
    CallMethod(defects.AsObject(), u"RemoveItem", {Variant::Int(bug_key)});
    return kResultOk;
  });
}

int32_t QvAPI_SetBugValue(int32_t bug_key, const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetBugValue", [&] { return legacy_calls::SetBugValue(bug_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const Variant defects = Defects(connection);
        const Variant defect = EntityByKey(defects.AsObject(), bug_key);
        WriteFieldAndPost(defect, CallerText(field_name), CallerText(value), LockKeeper(defect));
        return kResultOk;
      });
}

int32_t QvAPI_GetBugValue(int32_t bug_key, const char* field_name, char* value) {
  return RunConnected("QvAPI_GetBugValue", [&](IDispatch* connection) -> int32_t {
    const Variant defects = Defects(connection);
    const std::string column = ColumnOfName(defects, CallerText(field_name), kDefectPrefix);
    const Variant defect = EntityByKey(defects.AsObject(), bug_key);
    if (!defect.IsObject() || !defect.AsObject()) return kResultFailed;
    // Too long a value: its first 1022 bytes, and 2 with no text.
    return DeliverValue("QvAPI_GetBugValue", value, ReadFieldText(defect, column)) ? kResultOk : kResultFailed;
  });
}

int32_t QvAPI_GetBugFieldSize(const char* field_name, int32_t* field_size) {
  return RunConnected("QvAPI_GetBugFieldSize", [&](IDispatch* connection) {
    return DeliverColumnSize(connection, kDefectTable, field_name, field_size);
  });
}

int32_t QvAPI_CreateBugList(const char* sql, int32_t* list_size) {
  return RunGuarded("QvAPI_CreateBugList", [&]() -> int32_t {
    ProcessState::Instance().ClearLastErrorText();
    return QvAPI_CreateTestList(sql, list_size);
  });
}

int32_t QvAPI_BugListMove(int32_t direction_control, int32_t* bug_key) {
  return RunConnected("QvAPI_BugListMove", [&](IDispatch*) -> int32_t {
    MoveCurrentList(direction_control);
    SetOut(bug_key, CurrentListValue("BG_BUG_ID").AsInt());
    return kResultOk;
  });
}

}  // extern "C"

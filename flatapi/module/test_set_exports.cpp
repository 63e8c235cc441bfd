// The test-set exports (test sets are cycles in the API's older words):
// check, create, read and change test sets, walk a list of them, and turn
// names into ids and back. The user exports of the classic API stand as
// entry points only; of that family only the permission question works,
// which the defect exports ask before a deletion.
#include <cstdint>
#include <string>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/entity_model/test_set_address.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/run_calls.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "shared/text/exception.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr char kTestSetPrefix[] = "CY_";
constexpr char kTestSetTable[] = "CYCLE";
constexpr std::size_t kListNameBytes = 254;
// From this version on a test set's name is given with its folder's path.
constexpr int kFolderPathsFrom = 800;

// A fixed text of the legacy road, as it stands (not translated).
std::int32_t NotSupportedInLegacy(const char* export_name) noexcept {
  return RunGuarded(export_name, [&]() -> std::int32_t {
    throw qv::shared::Exception(std::string(export_name) + " is not supported in Qv6.*");
  });
}

// The test set the text names, or the failure "Wrong TestSet name".
TestSetAddress ExistingTestSet(const char* cycle_name, std::string_view separator) {
  TestSetAddress address = LookUpTestSet(CallerText(cycle_name), -1);
  RequireTestSet(address, separator);
  return address;
}

// The classic user exports do nothing against the object model.
std::int32_t UserStub(const char* export_name) noexcept { return DoesNothing(export_name); }

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_CycleExists(const char* cycle_name) {
  return RunEntity(
      "QvAPI_CycleExists", [&] { return legacy_calls::CycleExists(cycle_name); },
      [&](IDispatch*) -> int32_t { return LookUpTestSet(CallerText(cycle_name), -1).id >= 0 ? kResultOk : -1; });
}

int32_t QvAPI_CreateCycle(const char* cycle_name) {
  return RunEntity(
      "QvAPI_CreateCycle", [&] { return legacy_calls::CreateCycle(cycle_name); },
      [&](IDispatch* connection) -> int32_t {
        // The connection's own factory: no folder is chosen, and whether
        // the name is taken is the object model's to answer. The factory
        // makes a test set given its name on the server at once (a test
        // set it makes empty, to be named and posted, needs a folder).
        const TestSetAddress address = LookUpTestSet(CallerText(cycle_name), -1);
        const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
        CallMethod(sets.AsObject(), u"AddItem", {Variant::Text(address.text)});
        return kResultOk;
      });
}

int32_t QvAPI_SetCycleValue(const char* cycle_name, const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetCycleValue", [&] { return legacy_calls::SetCycleValue(cycle_name, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const TestSetAddress address = ExistingTestSet(cycle_name, ": ");
        const Variant set = TestSetObject(connection, address.id);
        WriteFieldAndPost(set, CallerText(field_name), CallerText(value), LockKeeper(set));
        return kResultOk;
      });
}

int32_t QvAPI_GetCycleValue(const char* cycle_name, const char* field_name, char* value) {
  return RunEntity(
      "QvAPI_GetCycleValue", [&] { return legacy_calls::GetCycleValue(cycle_name, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const TestSetAddress address = ExistingTestSet(cycle_name, ":");
        const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
        const Variant set = EntityByKey(sets.AsObject(), address.id);
        // Hosts take a cut value as a success.
        DeliverValue("QvAPI_GetCycleValue", value, ReadNamedField(sets, set, CallerText(field_name), kTestSetPrefix));
        return kResultOk;
      });
}

int32_t QvAPI_GetCycleFieldSize(const char* field_name, int32_t* field_size) {
  return RunEntity(
      "QvAPI_GetCycleFieldSize", [&] { return legacy_calls::GetCycleFieldSize(field_name, field_size); },
      [&](IDispatch* connection) { return DeliverColumnSize(connection, kTestSetTable, field_name, field_size); });
}

int32_t QvAPI_CreateCycleList(const char* sql, int32_t* list_size) {
  if (Legacy()) return RunGuarded("QvAPI_CreateCycleList", [&] { return legacy_calls::CreateCycleList(sql, list_size); });
  return QvAPI_CreateTestList(sql, list_size);
}

int32_t QvAPI_CycleListMove(int32_t direction_control, char* cycle_name) {
  return RunEntity(
      "QvAPI_CycleListMove", [&] { return legacy_calls::CycleListMove(direction_control, cycle_name); },
      [&](IDispatch*) -> int32_t {
        MoveCurrentList(direction_control);
        CopyToCaller(cycle_name, CurrentListValue("CY_CYCLE").AsText(), kListNameBytes);
        return kResultOk;
      });
}

int32_t QvAPI_CycleIDListMove(int32_t direction_control, int32_t* cycle_key) {
  // The same in legacy mode: the list is always the object model's.
  return RunConnected("QvAPI_CycleIDListMove", [&](IDispatch*) -> int32_t {
    MoveCurrentList(direction_control);
    SetOut(cycle_key, CurrentListValue("CY_CYCLE_ID").AsInt());
    return kResultOk;
  });
}

int32_t QvAPI_GetCycleIDByName(const char* cycle_name, int32_t* cycle_key) {
  if (Legacy()) return NotSupportedInLegacy("QvAPI_GetCycleIDByName");
  return RunConnected("QvAPI_GetCycleIDByName", [&](IDispatch*) -> int32_t {
    // A name that no test set has answers 0 with a negative id.
    SetOut(cycle_key, LookUpTestSet(CallerText(cycle_name), -1).id);
    return kResultOk;
  });
}

int32_t QvAPI_GetCycleNameByID(int32_t cycle_key, int32_t* buffer_size, char* name) {
  if (Legacy()) return NotSupportedInLegacy("QvAPI_GetCycleNameByID");
  return RunConnected("QvAPI_GetCycleNameByID", [&](IDispatch* connection) -> int32_t {
    const Variant set = TestSetObject(connection, cycle_key);
    std::string text = GetProperty(set.AsObject(), u"Name").AsText();
    if (ProcessState::Instance().ServerVersion() >= kFolderPathsFrom) {
      const Variant folder = GetObjectProperty(set.AsObject(), u"TestSetFolder");
      text = GetProperty(folder.AsObject(), u"Path").AsText() + "\\" + text;
    }
    // The caller's buffer holds *buffer_size bytes; the size needed comes
    // back, also when the text was cut.
    const long room = buffer_size ? *buffer_size : 0;
    if (room > 0) CopyToCaller(name, text, static_cast<std::size_t>(room - 1));
    SetOut(buffer_size, static_cast<long>(text.size()) + 1);
    return kResultOk;
  });
}

int32_t QvAPI_UserExists(const char*) { return UserStub("QvAPI_UserExists"); }
int32_t QvAPI_CreateUser(const char*) { return UserStub("QvAPI_CreateUser"); }
int32_t QvAPI_SetUserValue(const char*, const char*, const char*) { return UserStub("QvAPI_SetUserValue"); }
int32_t QvAPI_GetUserValue(const char*, const char*, char*) { return UserStub("QvAPI_GetUserValue"); }
int32_t QvAPI_GetUserFieldSize(const char*, int32_t*) { return UserStub("QvAPI_GetUserFieldSize"); }
int32_t QvAPI_CreateUserList(const char*, int32_t*) { return UserStub("QvAPI_CreateUserList"); }
int32_t QvAPI_UserListMove(int32_t, char*) { return UserStub("QvAPI_UserListMove"); }

int32_t QvAPI_GetUserPermission(const char* action_name, int32_t* allowed) {
  if (Legacy()) {
    // Answering "allowed" without asking anyone would open every action
    // to every user; the legacy server's own calls decide for themselves.
    SetOut(allowed, 0);
    return NotSupportedInLegacy("QvAPI_GetUserPermission");
  }
  return RunConnected("QvAPI_GetUserPermission", [&](IDispatch* connection) -> int32_t {
    SetOut(allowed, 0);
    const Variant user = GetProperty(connection, u"UserName");
    const Variant permission = GetObjectProperty(connection, u"ActionPermission");
    if (GetProperty(permission.AsObject(), u"ActionEnabled", {Variant::Text(CallerText(action_name)), user}).AsBool()) {
      SetOut(allowed, 1);
    }
    return kResultOk;
  });
}

}  // extern "C"

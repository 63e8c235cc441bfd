// The test-instance exports: a test placed in a test set, checked, added,
// removed, read and written. The classic exports name an instance by its
// test set and test; those whose names end in Ex also take its instance
// number, which servers from 750 on need (a test may stand several times
// in one set).
#include <cstdint>
#include <string>
#include <string_view>

#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/busy_retry.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/entity_model/test_set_address.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/run_calls.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/run_status.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Places tests in test sets and finds, reads, writes and removes those placements through
// late-bound calls on an object model. The usual path resolves the test set name to an address,
// opens the instance factory for its id, builds an instance key and acts on the instance behind
// it. Classic exports choose between a legacy call and this path. Most Ex exports hand the call to
// their classic twin up to version 749 and work by instance number above it. Both list moves step
// one shared current list, so a list has to be made before they are called.
constexpr char kInstancePrefix[] = "TC_";
constexpr char kInstanceTable[] = "TESTCYCL";
// Up to this version a test stands once in a set: no instance numbers.
constexpr int kOneInstanceUpTo = 749;
// Compared for equality, not as a lower bound: on a server of exactly this version the existence
// check counts through an object-model filter, and on others through CountInstances.
constexpr int kOldestRoad = 720;

// Just the caller's name is upper-cased, so column must be passed in capitals: "tc_status" matches
// "TC_STATUS", but a lower-case column argument would never match.
bool Named(std::string_view name, std::string_view column) { return qv::shared::UpperCaseDBCS(name) == column; }

// An execution date or time of blanks and control characters is no value:
// the write is skipped.
bool BlankExecutionStamp(const char* field_name, const char* value) {
  // Other fields may be set to blanks on purpose, so the test is limited to these two columns.
  const std::string_view name = CallerText(field_name);
  if (!Named(name, "TC_EXEC_DATE") && !Named(name, "TC_EXEC_TIME")) return false;
  for (const char c : CallerText(value)) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed and would pass
    // for a blank. An empty value never enters the loop and so counts as blank too.
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// The test set named, or the failure "Wrong TestSet name".
TestSetAddress ExistingTestSet(const char* cycle_name, long test_key, std::string_view separator = ":") {
  // RequireTestSet throws for an address that names no test set, so callers can use address.id
  // without checking it. The separator is handed on to it and does not affect the lookup.
  TestSetAddress address = LookUpTestSet(CallerText(cycle_name), test_key);
  RequireTestSet(address, separator);
  return address;
}

// A status goes in the server's own words, and the current run's steps go
// first: the instance's status follows its runs.
std::string ValueToWrite(const char* field_name, const char* value) {
  // Values of other fields pass through unchanged and leave the current run alone; releasing it is
  // a side effect of a status write.
  if (!Named(CallerText(field_name), "TC_STATUS")) return std::string(CallerText(value));
  std::string status = qv::shared::UntranslateRunStatus(CallerText(value));
  Tcurr_run::Instance().Release();
  return status;
}

// Shared by both set exports, which convert the value with ValueToWrite beforehand; a raw status
// handed in here would be written untranslated.
void WriteInstance(const Variant& instance, const char* field_name, const std::string& value) {
  WriteFieldAndPost(instance, CallerText(field_name), value, LockKeeper(instance));
}

// A new instance of the test, its tester named, posted.
Variant AddInstance(IDispatch* connection, const TestSetAddress& address, long test_key, const char* tester_name) {
  const Variant instances = InstanceFactory(connection, address.id);
  const Variant instance = CallMethod(instances.AsObject(), u"AddItem", {Variant::Int(test_key)});
  // The tester has to be on the item before Post, because nothing posts it a second time.
  PutProperty(instance.AsObject(), u"Field", Variant::Text(CallerText(tester_name)), {Variant::Text("TC_TESTER_NAME")});
  CallMethod(instance.AsObject(), u"Post");
  // Returned after Post so that the Ex export can read the instance number from it; the classic
  // export drops it.
  return instance;
}

// A field of the instance, or the test set's text for "TC_CYCLE" (no
// instance read). The instance is refreshed first: another client may
// have run it.
template <class InstanceOf>
std::string ReadInstanceField(IDispatch* connection, const TestSetAddress& address, const char* field_name,
                              InstanceOf&& instance_of) {
  // For TC_CYCLE instance_of is never called, so a test without an instance in this set, or a
  // wrong instance number, goes unnoticed and the set's text is still returned.
  if (Named(CallerText(field_name), "TC_CYCLE")) return address.text;
  const Variant instances = InstanceFactory(connection, address.id);
  const std::string column = ColumnOfName(instances, CallerText(field_name), kInstancePrefix);
  // The caller's function decides how the key is built, classic or by number, and gets the factory
  // opened here so that both exports share the rest.
  const Variant instance = instance_of(instances);
  CallMethod(instance.AsObject(), u"Refresh");
  return ReadFieldText(instance, column);
}

Variant InstanceByKey(const Variant& instances, const Variant& key) {
  return GetProperty(instances.AsObject(), u"Item", {key});
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_TestInCycleExists(const char* cycle_name, int32_t test_key) {
  return RunEntity(
      "QvAPI_TestInCycleExists", [&] { return legacy_calls::TestInCycleExists(cycle_name, test_key); },
      [&](IDispatch* connection) -> int32_t {
        // An unknown test set throws here, while a known set without the test ends in the plain -1
        // below.
        const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
        long count = 0;
        if (ProcessState::Instance().ServerVersion() == kOldestRoad) {
          const Variant instances = InstanceFactory(connection, address.id);
          const Variant filter = GetObjectProperty(instances.AsObject(), u"Filter");
          // The filter is set on the factory of this one test set, so the count covers the test's
          // instances there and not in other sets.
          PutProperty(filter.AsObject(), u"Filter", Variant::Text(std::to_string(test_key)), {Variant::Text("TC_TEST_ID")});
          const Variant list = CallMethod(filter.AsObject(), u"NewList");
          count = GetProperty(list.AsObject(), u"Count").AsInt();
        } else {
          count = CountInstances(address.id, test_key);
        }
        return count > 0 ? kResultOk : -1;
      });
}

int32_t QvAPI_AddTestToCycle(const char* cycle_name, int32_t test_key, const char* tester_name) {
  return RunEntity(
      "QvAPI_AddTestToCycle", [&] { return legacy_calls::AddTestToCycle(cycle_name, test_key, tester_name); },
      [&](IDispatch* connection) -> int32_t {
        AddInstance(connection, ExistingTestSet(cycle_name, test_key), test_key, tester_name);
        return kResultOk;
      });
}

int32_t QvAPI_DeleteTestFromCycle(const char* cycle_name, int32_t test_key) {
  return RunEntity(
      "QvAPI_DeleteTestFromCycle", [&] { return legacy_calls::DeleteTestFromCycle(cycle_name, test_key); },
      [&](IDispatch* connection) -> int32_t {
        const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
        const Variant instances = InstanceFactory(connection, address.id);
        // RemoveItem is given a list of keys, so even a single key is wrapped by KeyList.
        CallMethod(instances.AsObject(), u"RemoveItem", {KeyList(ClassicInstanceKey(address, test_key))});
        return kResultOk;
      });
}

int32_t QvAPI_SetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name,
                                  const char* value) {
  // The legacy branch comes before the blank check, so a legacy call still receives a blank date
  // or time. RunEntity would leave no place for that check between the two roads.
  if (Legacy()) {
    return RunGuarded("QvAPI_SetTestInCycleValue",
                      [&] { return legacy_calls::SetTestInCycleValue(cycle_name, test_key, field_name, value); });
  }
  // Nothing to write, and the last error stays as it was.
  if (BlankExecutionStamp(field_name, value)) return kResultOk;
  return RunConnected("QvAPI_SetTestInCycleValue", [&](IDispatch* connection) {
    // The whole body is repeated when the first try finds the object busy: the set is looked up
    // again, the value converted again and a new instance object fetched, so nothing from the
    // failed try is reused.
    return RetryOnceWhenBusy([&]() -> int32_t {
      const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
      const std::string text = ValueToWrite(field_name, value);
      const Variant instances = InstanceFactory(connection, address.id);
      const Variant instance = InstanceByKey(instances, ClassicInstanceKey(address, test_key));
      // ValueToWrite has just released the current run, which may have changed this instance on
      // the server, so it is read anew before the status is set.
      if (Named(CallerText(field_name), "TC_STATUS")) CallMethod(instance.AsObject(), u"Refresh");
      WriteInstance(instance, field_name, text);
      return kResultOk;
    });
  });
}

int32_t QvAPI_GetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name, char* value) {
  return RunEntity(
      "QvAPI_GetTestInCycleValue",
      [&] { return legacy_calls::GetTestInCycleValue(cycle_name, test_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
        const std::string text = ReadInstanceField(connection, address, field_name, [&](const Variant& instances) {
          return InstanceByKey(instances, ClassicInstanceKey(address, test_key));
        });
        // Hosts take a cut value as a success.
        DeliverValue("QvAPI_GetTestInCycleValue", value, text);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestInCycleFieldSize(const char* field_name, int32_t* field_size) {
  return RunEntity(
      "QvAPI_GetTestInCycleFieldSize",
      [&] { return legacy_calls::GetTestInCycleFieldSize(field_name, field_size); },
      [&](IDispatch* connection) { return DeliverColumnSize(connection, kInstanceTable, field_name, field_size); });
}

int32_t QvAPI_CreateTestInCycleList(const char* sql, int32_t* list_size) {
  if (Legacy()) {
    return RunGuarded("QvAPI_CreateTestInCycleList", [&] { return legacy_calls::CreateTestInCycleList(sql, list_size); });
  }
  // The test list export does the work, and the moves below then step through its result. They
  // read TC_TEST_ID by name, and the Ex move also TC_TEST_INSTANCE, so the query has to supply
  // those columns.
  return QvAPI_CreateTestList(sql, list_size);
}

int32_t QvAPI_TestInCycleListMove(int32_t direction_control, int32_t* test_key) {
  return RunEntity(
      "QvAPI_TestInCycleListMove", [&] { return legacy_calls::TestInCycleListMove(direction_control, test_key); },
      [&](IDispatch*) -> int32_t {
        // The move comes first: CurrentListValue reads the entry the list stands on, so the key
        // belongs to the entry moved to. If the move throws, test_key is not written.
        MoveCurrentList(direction_control);
        SetOut(test_key, CurrentListValue("TC_TEST_ID").AsInt());
        return kResultOk;
      });
}

int32_t QvAPI_TestInCycleListMoveEx(int32_t direction_control, int32_t* test_key, int32_t* instance) {
  if (ApiVersion() <= kOneInstanceUpTo) {
    const int32_t result = QvAPI_TestInCycleListMove(direction_control, test_key);
    // Written whatever the classic move returned, so the result, not this number, tells whether an
    // entry was reached.
    SetOut(instance, 1);
    return result;
  }
  return RunConnected("QvAPI_TestInCycleListMoveEx", [&](IDispatch*) -> int32_t {
    MoveCurrentList(direction_control);
    SetOut(test_key, CurrentListValue("TC_TEST_ID").AsInt());
    SetOut(instance, CurrentListValue("TC_TEST_INSTANCE").AsInt());
    return kResultOk;
  });
}

int32_t QvAPI_AddTestToCycleEx(const char* cycle_name, int32_t test_key, const char* tester_name, int32_t* instance) {
  if (ApiVersion() <= kOneInstanceUpTo) {
    const int32_t result = QvAPI_AddTestToCycle(cycle_name, test_key, tester_name);
    SetOut(instance, 1);
    return result;
  }
  return RunConnected("QvAPI_AddTestToCycleEx", [&](IDispatch* connection) -> int32_t {
    const Variant added = AddInstance(connection, ExistingTestSet(cycle_name, test_key, ": "), test_key, tester_name);
    // The number is read from the posted item, not worked out here: a test already standing in the
    // set gets a further instance, and the caller needs its number for the other Ex exports.
    SetOut(instance, GetProperty(added.AsObject(), u"Instance").AsInt());
    return kResultOk;
  });
}

int32_t QvAPI_DeleteTestFromCycleEx(const char* cycle_name, int32_t test_key, int32_t instance) {
  // The instance argument plays no part here, since a test stands at most once in a set at these
  // versions.
  if (ApiVersion() <= kOneInstanceUpTo) return QvAPI_DeleteTestFromCycle(cycle_name, test_key);
  return RunConnected("QvAPI_DeleteTestFromCycleEx", [&](IDispatch* connection) -> int32_t {
    const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
    const Variant instances = InstanceFactory(connection, address.id);
    // No such instance: nothing to remove, and that is no failure.
    const Variant key = InstanceKeyOf(address, test_key, instance);
    if (!key.IsEmpty()) CallMethod(instances.AsObject(), u"RemoveItem", {KeyList(key)});
    return kResultOk;
  });
}

int32_t QvAPI_SetTestInCycleValueEx(const char* cycle_name, int32_t test_key, int32_t instance,
                                    const char* field_name, const char* value) {
  if (ApiVersion() <= kOneInstanceUpTo) return QvAPI_SetTestInCycleValue(cycle_name, test_key, field_name, value);
  // Answered before any connection or lookup, so a blank date or time returns kResultOk even for a
  // test set or instance that does not exist.
  if (BlankExecutionStamp(field_name, value)) return kResultOk;
  return RunConnected("QvAPI_SetTestInCycleValueEx", [&](IDispatch* connection) {
    return RetryOnceWhenBusy([&]() -> int32_t {
      const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
      const std::string text = ValueToWrite(field_name, value);
      const Variant instances = InstanceFactory(connection, address.id);
      // Unlike the deletion, which passes over a missing instance, a write needs one, so the key
      // is demanded here before the instance is fetched.
      const Variant key = RequiredInstanceKey(address, test_key, instance);
      WriteInstance(InstanceByKey(instances, key), field_name, text);
      return kResultOk;
    });
  });
}

int32_t QvAPI_GetTestInCycleValueEx(const char* cycle_name, int32_t test_key, int32_t instance,
                                    const char* field_name, char* value) {
  if (ApiVersion() <= kOneInstanceUpTo) return QvAPI_GetTestInCycleValue(cycle_name, test_key, field_name, value);
  return RunConnected("QvAPI_GetTestInCycleValueEx", [&](IDispatch* connection) -> int32_t {
    const TestSetAddress address = ExistingTestSet(cycle_name, test_key);
    const std::string text = ReadInstanceField(connection, address, field_name, [&](const Variant& instances) {
      // Runs inside ReadInstanceField after the field name is resolved, and not at all for
      // TC_CYCLE.
      return InstanceByKey(instances, RequiredInstanceKey(address, test_key, instance));
    });
    DeliverValue("QvAPI_GetTestInCycleValueEx", value, text);
    return kResultOk;
  });
}

int32_t QvAPI_GetInstOfTestInCycle(const char* cycle_name, int32_t test_key, int32_t* buffer_size, char* instances) {
  const char* kName = "QvAPI_GetInstOfTestInCycle";
  // The caller's buffer holds *buffer_size bytes; the size the whole text
  // needs comes back, also when it was cut.
  const auto deliver = [&](const std::string& text) {
    // A null buffer_size counts as no room, so nothing is copied.
    const long room = buffer_size ? *buffer_size : 0;
    // One byte is kept back for the terminator. With instances 1, 2 and 3 the text is "1,2,3",
    // five characters: a buffer size of 4 lets three through, "1,2", and 6 comes back as the size
    // needed.
    if (room > 0) CopyToCaller(instances, text, static_cast<std::size_t>(room - 1));
    SetOut(buffer_size, static_cast<long>(text.size()) + 1);
  };
  if (ApiVersion() < kOneInstanceUpTo + 1) {
    // The start is logged in a guard of its own because the existence export called next runs in
    // its own frame, and the delivery afterwards needs another.
    const int32_t started = RunGuarded(kName, [&]() -> int32_t {
      LogExportStarted(kName);
      return kResultOk;
    });
    if (started != kResultOk) return started;
    // Any result but kResultOk counts as not placed, so a wrong test set name also gives an empty
    // text and success at these versions, whereas the newer road below fails on it.
    const bool placed = QvAPI_TestInCycleExists(cycle_name, test_key) == kResultOk;
    return RunGuarded(kName, [&]() -> int32_t {
      deliver(placed ? "1" : "");
      // One instance at most, whatever the text holds.
      SetOut(buffer_size, 2);
      return kResultOk;
    });
  }
  return RunWithEnding(
      kName,
      [&]() -> int32_t {
        LogExportStarted(kName);
        return RunConnected(kName, [&](IDispatch*) -> int32_t {
          TestSetAddress address = LookUpTestSet(CallerText(cycle_name), test_key);
          try {
            RequireTestSet(address, ":");
          } catch (const std::exception& failure) {
            // The failure is logged and then rethrown as it is, so the surrounding frame still
            // sees the original exception and the export does not report success.
            CallLog().Log(failure.what());
            throw;
          }
          // A refused query is the host's failure, not a test without
          // instances.
          deliver(InstanceNumbersText(address.id, test_key, ","));
          return kResultOk;
        });
      },
      [&] { LogExportEnded(kName); });
}

int32_t QvAPI_GetInstFromRunID(int32_t run_key, int32_t* instance) {
  if (ApiVersion() <= kOneInstanceUpTo) {
    // The run is not looked up on this road, so any run_key, even one that does not exist, answers
    // 1.
    SetOut(instance, 1);
    return kResultOk;
  }
  return RunConnected("QvAPI_GetInstFromRunID", [&](IDispatch*) -> int32_t {
    Variant key;
    long test = -1;
    // Returns the test set's id and fills key and test on the way. A negative id or a key left
    // empty means the run could not be traced to an instance.
    const long set = RunKey(run_key, key, test);
    if (set < 0 || key.IsEmpty()) {
      throw qv::shared::Exception(qv::shared::TranslateFmt("Run %s not found", {std::to_string(run_key)}));
    }
    // Element 1 of the instance key is the instance number. The check above has to come first, as
    // an empty key has no elements to read.
    SetOut(instance, key.ElementAt(1).AsInt());
    return kResultOk;
  });
}

}  // extern "C"

/*
 * Forwards the calls on cycles, tests in cycles, runs and steps to the server's interface. Each
 * call turns the host's texts into wide ones, passes the keys on and brings back the server's ret,
 * or 1 when the precondition or the call itself fails. Small templates hold the repeated shapes,
 * so most functions supply just a lambda or a member pointer. Status values and some paths are
 * converted on the way, since the host and the server write them differently. The outputs handled
 * here are written only after a zero ret.
 */
#include "flatapi/legacy_calls/run_calls.h"

#include <string>
#include <string_view>

#include "flatapi/legacy_calls/shapes.h"
#include "platform/text/case.h"
#include "shared/files/file_methods.h"
#include "shared/text/run_status.h"

namespace qv::flatapi::legacy_calls {
namespace {

// The server's "exists" is 1; the export's is 0, its "does not" -1.
template <typename Call>
int32_t Exists(Call&& call) {
  // Three results are possible: 0 for found, -1 for any other ret the server gives, and 1 when the
  // question could not be asked, with the reason in the last error.
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    LONG ret = 0;
    Check(call(back_end, &ret));
    return ret == 1 ? 0 : -1;
  });
}

// The status field's value as the server stores it; any other field's as
// given.
std::string StatusValue(const char* field_name, std::string_view status_field, const char* value) {
  // The field name is compared without regard to case, so "rn_status" is converted just like
  // "RN_STATUS", while a value for RN_PATH passes through untouched.
  return qv::text::EqualsNoCase(In(field_name), status_field) ? qv::shared::UntranslateRunStatus(In(value))
                                                              : std::string(In(value));
}

template <typename Call>
int32_t ValueInto(char* buffer, std::size_t chars, Call&& call) {
  // Uses the server's reference as held, without a probe. The buffer must have room for chars + 1
  // bytes, as no size comes from the caller, and it keeps its old contents unless ret is 0.
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(call(back_end, &answer, &ret));
    if (ret == 0) CopyOut(buffer, answer.Utf8(), chars);
    return ret;
  });
}

}  // namespace

int32_t TestInCycleExists(const char* cycle_name, int32_t test_key) {
  // The wide texts are made inside the lambda, which Forward runs in its try block, so a failed
  // conversion ends as last-error text and doesn't escape to the host.
  return Exists([&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->TestInCycleExists(Wide(In(cycle_name)), test_key, ret);
  });
}

int32_t AddTestToCycle(const char* cycle_name, int32_t test_key, const char* tester_name) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->AddTestToCycle(Wide(In(cycle_name)), test_key, Wide(In(tester_name)), ret);
  });
}

int32_t DeleteTestFromCycle(const char* cycle_name, int32_t test_key) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->DeleteTestFromCycle(Wide(In(cycle_name)), test_key, ret);
  });
}

int32_t SetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    // Only TC_STATUS goes through the status conversion here; the setters for runs and steps name
    // their own status field in the same place.
    return b.Link()->SetTestInCycleValue(Wide(In(cycle_name)), test_key, Wide(In(field_name)),
                                         Wide(StatusValue(field_name, "TC_STATUS", value)), ret);
  });
}

int32_t GetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name, char* value) {
  return ValueInto(value, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->GetTestInCycleValue(Wide(In(cycle_name)), test_key, Wide(In(field_name)), answer, ret);
  });
}

int32_t GetTestInCycleFieldSize(const char* field_name, int32_t* field_size) {
  // The field-size and list calls differ only in the interface method, so they hand it to a shared
  // shape as a member pointer.
  return FieldSize(&IRemApiLink::GetTestInCycleFieldSize, field_name, field_size);
}

int32_t CreateTestInCycleList(const char* sql, int32_t* list_size) {
  return MakeList(&IRemApiLink::CreateTestInCycleList, sql, list_size);
}

int32_t TestInCycleListMove(int32_t direction, int32_t* test_key) {
  return MoveInList(&IRemApiLink::TestInCycleListMove, direction, test_key);
}

int32_t CycleExists(const char* cycle_name) {
  return Exists([&](LegacyBackEnd& b, LONG* ret) { return b.Link()->CycleExists(Wide(In(cycle_name)), ret); });
}

int32_t CreateCycle(const char* cycle_name) {
  return Plain(Pre::kProbe,
               [&](LegacyBackEnd& b, LONG* ret) { return b.Link()->CreateCycle(Wide(In(cycle_name)), ret); });
}

int32_t SetCycleValue(const char* cycle_name, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    // Cycle values have no status field to convert and go to the server as given.
    return b.Link()->SetCycleValue(Wide(In(cycle_name)), Wide(In(field_name)), Wide(In(value)), ret);
  });
}

int32_t GetCycleValue(const char* cycle_name, const char* field_name, char* value) {
  return ValueInto(value, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->GetCycleValue(Wide(In(cycle_name)), Wide(In(field_name)), answer, ret);
  });
}

int32_t GetCycleFieldSize(const char* field_name, int32_t* field_size) {
  return FieldSize(&IRemApiLink::GetCycleFieldSize, field_name, field_size);
}

int32_t CreateCycleList(const char* sql, int32_t* list_size) {
  return MakeList(&IRemApiLink::CreateCycleList, sql, list_size);
}

int32_t CycleListMove(int32_t direction, char* cycle_name) {
  // This move answers a name, not a number, so it uses the text shape where the other list moves
  // use MoveInList. The caller's buffer needs 255 bytes: 254 and the NUL.
  return ValueInto(cycle_name, kShortTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->CycleListMove(direction, answer, ret);
  });
}

int32_t CreateRun(const char* cycle_name, int32_t test_key, const char* run_name, const char* tester_name,
                  const char* run_location, int32_t* run_key) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    // The server writes into a LONG, which is a different type from the caller's int32_t, so the
    // key passes through a local. It also keeps the caller's variable unchanged when ret isn't 0.
    LONG key = 0, ret = 0;
    Check(back_end.Link()->CreateRun(Wide(In(cycle_name)), test_key, Wide(In(run_name)), Wide(In(tester_name)),
                                     Wide(In(run_location)), &key, &ret));
    if (ret == 0) SetOut(run_key, key);
    return ret;
  });
}

int32_t DeleteRun(int32_t test_key, int32_t run_key) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) { return b.Link()->DeleteRun(test_key, run_key, ret); });
}

int32_t SetRunValue(int32_t test_key, int32_t run_key, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->SetRunValue(test_key, run_key, Wide(In(field_name)),
                                 Wide(StatusValue(field_name, "RN_STATUS", value)), ret);
  });
}

int32_t GetRunValue(int32_t test_key, int32_t run_key, const char* field_name, char* value) {
  // Run values are cut at 254 bytes, while the values of cycles, tests in cycles and steps may
  // take 1022. Raising this limit would overrun hosts that pass a 255-byte buffer.
  return ValueInto(value, kShortTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->GetRunValue(test_key, run_key, Wide(In(field_name)), answer, ret);
  });
}

int32_t GetRunFieldSize(const char* field_name, int32_t* field_size) {
  return FieldSize(&IRemApiLink::GetRunFieldSize, field_name, field_size);
}

int32_t CreateRunList(const char* sql, int32_t* list_size) {
  return MakeList(&IRemApiLink::CreateRunList, sql, list_size);
}

int32_t RunListMove(int32_t direction, int32_t* test_key, int32_t* run_key) {
  // The keys come back in the order of the interface method, test first and then run.
  return MoveInList(&IRemApiLink::RunListMove, direction, test_key, run_key);
}

// The first argument is accepted but not used; AddStepToRunEx passes 0 for it.
int32_t AddStepToRun(int32_t, int32_t test_key, int32_t run_key, const char* step_name, const char* step_status,
                     const char* description, const char* path, int32_t line_number, int32_t* step_num) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    LONG number = 0, ret = 0;
    // The status is put into the server's form and a path on a mapped drive into its network form,
    // because a drive letter means something only on the machine that mapped it.
    Check(back_end.Link()->AddStepToRun(test_key, run_key, Wide(In(step_name)),
                                        Wide(qv::shared::UntranslateRunStatus(In(step_status))),
                                        Wide(In(description)), Wide(qv::shared::MappedPathToUNC(In(path))),
                                        line_number, &number, &ret));
    if (ret == 0) SetOut(step_num, number);
    return ret;
  });
}

int32_t AddStepToRunEx(int32_t test_key, int32_t run_key, const char* step_name, const char* step_status,
                       const char* description, const char* path, int32_t line_number, int32_t mode,
                       int32_t* step_num) {
  // Held over both the test and the call, so that another thread can't release the 6.0 interface
  // in between. Forward takes the lock again on the same thread.
  const auto hold = LegacyBackEnd::Instance().Lock();
  // The interface is used only if already held. Without it the step goes through the older call,
  // which has no place for mode, so that argument is dropped.
  if (!LegacyBackEnd::Instance().Link60()) {
    return AddStepToRun(0, test_key, run_key, step_name, step_status, description, path, line_number, step_num);
  }
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    LONG number = 0, ret = 0;
    // The path goes as given here, while the fallback converts it to its network form first.
    Check(back_end.Link60()->AddStepToRunEx(test_key, run_key, Wide(In(step_name)),
                                            Wide(qv::shared::UntranslateRunStatus(In(step_status))),
                                            Wide(In(description)), Wide(In(path)), line_number, mode, &number, &ret));
    if (ret == 0) SetOut(step_num, number);
    return ret;
  });
}

int32_t SetStepValue(int32_t run_key, int32_t step_num, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    // ST_STATUS is the step's status field; a status written under any other field name would
    // reach the server unconverted.
    return b.Link()->SetStepValue(run_key, step_num, Wide(In(field_name)),
                                  Wide(StatusValue(field_name, "ST_STATUS", value)), ret);
  });
}

int32_t GetStepValue(int32_t run_key, int32_t step_key, const char* field_name, char* value) {
  // Reads with the held reference and up to 1022 bytes, so the caller's buffer needs 1023.
  return ValueInto(value, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->GetStepValue(run_key, step_key, Wide(In(field_name)), answer, ret);
  });
}

int32_t GetStepFieldSize(const char* field_name, int32_t* field_size) {
  return FieldSize(&IRemApiLink::GetStepFieldSize, field_name, field_size);
}

int32_t DeleteStep(int32_t run_key, int32_t step_key) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) { return b.Link()->DeleteStep(run_key, step_key, ret); });
}

int32_t CreateStepList(const char* sql, int32_t* list_size) {
  return MakeList(&IRemApiLink::CreateStepList, sql, list_size);
}

int32_t StepListMove(int32_t direction, int32_t* run_key, int32_t* step_key) {
  // The outputs are the run's key and then the step's, the pair that the step calls above take in
  // the same order.
  return MoveInList(&IRemApiLink::StepListMove, direction, run_key, step_key);
}

int32_t GetResultLocation(int32_t path_mode, int32_t run_key, char* location) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetRunLocation(run_key, &answer, &ret));
    // The backslash is added before the path mode is applied, so both forms pass through the same
    // step. Mode 1 asks for the mapped-drive form, and any other mode leaves the server's path as
    // it is. The result is cut at 1022 bytes.
    if (ret == 0) CopyOut(location, PathFor(path_mode, qv::shared::AddTrailingBackslash(answer.Utf8())));
    return ret;
  });
}

}  // namespace qv::flatapi::legacy_calls

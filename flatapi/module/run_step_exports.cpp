// The run-step exports: steps added one by one (through the run book's
// page), written, read, deleted and walked. A step of the page the run
// book still holds is written and read there: it reaches the server with
// the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/entity_model/run_address.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/run_calls.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/run_status.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Goes to ReadNamedField with the field name when a step is read from the server; steps read from
// the open page do without it.
constexpr char kStepPrefix[] = "ST_";
constexpr char kStepTable[] = "STEP";
// The mode and time of a step added through the classic export: none.
constexpr int32_t kClassicMode = -100;
constexpr double kNoStepTime = -1.0;

// Finds the run anew on each call: FindRunForStep gives its address, RunObject turns the address
// into the run's object, and that object's StepFactory property is the answer. Nothing is kept
// here between calls.
Variant StepFactory(IDispatch* connection, int32_t run_key) {
  const RunAddress address = FindRunForStep(connection, run_key);
  const Variant run = RunObject(address, run_key);
  return GetObjectProperty(run.AsObject(), u"StepFactory");
}

// Whether the step number lies in the run book's open page of this run.
bool InOpenPage(int32_t run_key, int32_t step) {
  // Both ends of the page count. With run 7 open on steps 11 to 20, step 20 of run 7 is inside and
  // step 21 is not. A number inside may still have no step behind it, which is why callers also
  // ask PageHolds.
  Tcurr_run& current = Tcurr_run::Instance();
  // Step numbers repeat from run to run, so the run must match too; otherwise step 3 of one run
  // would be answered from another run's page.
  if (!current.PageOpen() || current.RunId() != run_key) return false;
  const auto [first, last] = current.StepPage();
  return step >= first && step <= last;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

// In legacy mode the call goes over whole, with `ignored`; otherwise QvAPI_AddStepToRunExEx does
// the adding and this export only supplies a mode and a time.
int32_t QvAPI_AddStepToRun(int32_t ignored, int32_t test_key, int32_t run_key, const char* step_name,
                           const char* step_status, const char* description, const char* path, int32_t line_number,
                           int32_t* step_num) {
  const char* kName = "QvAPI_AddStepToRun";
  const int32_t started = RunGuarded(kName, []() -> int32_t {
    LogExportStarted("QvAPI_AddStepToRun");
    return kResultOk;
  });
  // When even the start cannot be logged the export ends here, before a step is added.
  if (started != kResultOk) return started;
  if (Legacy()) {
    return RunGuarded(kName, [&] {
      return legacy_calls::AddStepToRun(ignored, test_key, run_key, step_name, step_status, description, path,
                                        line_number, step_num);
    });
  }
  const int32_t result = QvAPI_AddStepToRunExEx(test_key, run_key, step_name, step_status, description, path,
                                                line_number, kClassicMode, kNoStepTime, step_num);
  // The result of this guard is dropped on purpose: the step's own result is already known, and a
  // failure to log the end must not replace it.
  RunGuarded(kName, []() -> int32_t {
    LogExportEnded("QvAPI_AddStepToRun");
    return kResultOk;
  });
  return result;
}

// The value is prepared once, before the route is chosen, so the page and the server receive the
// same text.
int32_t QvAPI_SetStepValue(int32_t run_key, int32_t step_num, const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetStepValue", [&] { return legacy_calls::SetStepValue(run_key, step_num, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        std::string text(CallerText(value));
        // Only the comparison folds case: "st_status" gets its status untranslated as well, while
        // the field name travels on as the caller wrote it.
        if (qv::shared::UpperCaseDBCS(CallerText(field_name)) == "ST_STATUS") {
          text = qv::shared::UntranslateRunStatus(text);
        }
        // A step of the open page is the run book's: the server is not asked.
        if (InOpenPage(run_key, step_num)) {
          Tcurr_run& current = Tcurr_run::Instance();
          // A number in the page beyond its last step names no step yet:
          // the value would go nowhere, so the host is told.
          if (!current.PageHolds(step_num)) {
            // Say the page covers 11 to 20 and holds steps up to 13: step 13 is set in the page,
            // step 15 raises here, and step 21 never enters this branch and goes to the server.
            throw qv::shared::Exception("Step " + std::to_string(step_num) + " of run " + std::to_string(run_key) +
                                        " does not exist yet");
          }
          current.SetStepField(step_num, qv::text::Utf8ToUtf16(CallerText(field_name)), Variant::Text(text));
          return kResultOk;
        }
        const Variant steps = StepFactory(connection, run_key);
        const Variant step = GetObjectProperty(steps.AsObject(), u"Item", {Variant::Int(step_num)});
        // Field takes an argument: the new value comes first, the field's name in the argument
        // list. Post has to follow, since it is what sends the changed field to the server.
        PutProperty(step.AsObject(), u"Field", Variant::Text(text), {Variant::Text(CallerText(field_name))});
        CallMethod(step.AsObject(), u"Post");
        return kResultOk;
      });
}

// Reads from the page only when the page really holds the step. Unlike QvAPI_SetStepValue, a
// number in the page's range with no step yet is not refused here but looked up on the server.
int32_t QvAPI_GetStepValue(int32_t run_key, int32_t step_key, const char* field_name, char* value) {
  return RunEntity(
      "QvAPI_GetStepValue", [&] { return legacy_calls::GetStepValue(run_key, step_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        std::string text;
        Tcurr_run& current = Tcurr_run::Instance();
        if (InOpenPage(run_key, step_key) && current.PageHolds(step_key)) {
          text = current.GetStepField(step_key, qv::text::Utf8ToUtf16(CallerText(field_name)));
        } else {
          const Variant steps = StepFactory(connection, run_key);
          const Variant step = GetObjectProperty(steps.AsObject(), u"Item", {Variant::Int(step_key)});
          text = ReadNamedField(steps, step, CallerText(field_name), kStepPrefix);
        }
        DeliverValue("QvAPI_GetStepValue", value, text);
        return kResultOk;
      });
}

int32_t QvAPI_GetStepFieldSize(const char* field_name, int32_t* field_size) {
  return RunEntity(
      "QvAPI_GetStepFieldSize", [&] { return legacy_calls::GetStepFieldSize(field_name, field_size); },
      [&](IDispatch* connection) { return DeliverColumnSize(connection, kStepTable, field_name, field_size); });
}

// RemoveItem takes the step's key directly, so the step is neither fetched nor posted.
int32_t QvAPI_DeleteStep(int32_t run_key, int32_t step_key) {
  return RunEntity(
      "QvAPI_DeleteStep", [&] { return legacy_calls::DeleteStep(run_key, step_key); },
      [&](IDispatch* connection) -> int32_t {
        const Variant steps = StepFactory(connection, run_key);
        CallMethod(steps.AsObject(), u"RemoveItem", {Variant::Int(step_key)});
        return kResultOk;
      });
}

// Outside legacy mode steps have no list maker of their own: the query runs through the test
// list's export, and QvAPI_StepListMove then walks the current list.
int32_t QvAPI_CreateStepList(const char* sql, int32_t* list_size) {
  if (Legacy()) return RunGuarded("QvAPI_CreateStepList", [&] { return legacy_calls::CreateStepList(sql, list_size); });
  return QvAPI_CreateTestList(sql, list_size);
}

int32_t QvAPI_StepListMove(int32_t direction_control, int32_t* run_key, int32_t* step_key) {
  return RunEntity(
      "QvAPI_StepListMove", [&] { return legacy_calls::StepListMove(direction_control, run_key, step_key); },
      [&](IDispatch*) -> int32_t {
        // The move comes first, as both values are read from the row it lands on. They are read by
        // column name, so the list's query has to select ST_RUN_ID and ST_ID.
        MoveCurrentList(direction_control);
        SetOut(run_key, CurrentListValue("ST_RUN_ID").AsInt());
        SetOut(step_key, CurrentListValue("ST_ID").AsInt());
        return kResultOk;
      });
}

}  // extern "C"

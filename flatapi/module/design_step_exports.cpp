// The design-step exports: steps of a test's design added, deleted,
// written, read and walked. From 900 on the value exports take a step by
// its place in the test's step order, as hosts number the steps they see;
// before, by its ID. Creation and deletion use the ID on every server.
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

// Works on the steps of one test through that test's DesignStepFactory, with a legacy call as the
// alternative body for each export. The value exports find their step through DesignStep, which
// hides the change of numbering between server versions; adding and removing go straight to the
// factory. The list exports share the process's current list, so QvAPI_DesStepListMove depends on
// a list created beforehand.
constexpr char kDesignStepPrefix[] = "DS_";
constexpr char kDesignStepTable[] = "DESSTEPS";
constexpr int kStepOrderFrom = 900;

// The factory belongs to a single test, so whatever is looked up, added or removed through it
// stays within test_key's design.
Variant DesignSteps(IDispatch* connection, int32_t test_key) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
  return GetObjectProperty(test.AsObject(), u"DesignStepFactory");
}

// The step a value export names; callers check IsObject.
Variant DesignStep(const Variant& steps, int32_t step_key) {
  // The same step_key means different things on each side of 900: on 899 a 3 is the step whose ID
  // is 3, on 900 it is the step whose DS_STEP_ORDER is 3.
  if (ProcessState::Instance().ServerVersion() < kStepOrderFrom) return EntityByKey(steps.AsObject(), step_key);
  const Variant filter = GetObjectProperty(steps.AsObject(), u"Filter");
  // The Filter property is indexed by column name and takes its condition as text, hence the
  // conversion of the number.
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(std::to_string(step_key)), {Variant::Text("DS_STEP_ORDER")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  // Items of an object-model list count from 1, so this is the first step that matched the filter.
  return GetProperty(list.AsObject(), u"Item", {Variant::Int(1)});
}

// Both tests are needed: a variant can be of object type and still carry a null pointer.
bool IsObject(const Variant& value) { return value.IsObject() && value.AsObject(); }

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_CreateDesStep(int32_t test_key, const char* step_name, const char* description, int32_t* step_key) {
  return RunEntity(
      "QvAPI_CreateDesStep", [&] { return legacy_calls::CreateDesStep(test_key, step_name, description, step_key); },
      [&](IDispatch* connection) -> int32_t {
        const Variant steps = DesignSteps(connection, test_key);
        // The new item starts from a null variant and is filled in before Post, so name and
        // description reach the server together. The ID is read only after the post.
        const Variant step = CallMethod(steps.AsObject(), u"AddItem", {NullVariant()});
        PutProperty(step.AsObject(), u"StepName", Variant::Text(CallerText(step_name)));
        PutProperty(step.AsObject(), u"StepDescription", Variant::Text(CallerText(description)));
        CallMethod(step.AsObject(), u"Post");
        SetOut(step_key, GetProperty(step.AsObject(), u"ID").AsInt());
        return kResultOk;
      });
}

// On servers from 900 on, the number a host uses with the value exports must not be passed here:
// the step in place 2 can have the ID 57, and RemoveItem with 2 would address a different step.
int32_t QvAPI_DeleteDesStep(int32_t test_key, int32_t step_key) {
  return RunEntity(
      "QvAPI_DeleteDesStep", [&] { return legacy_calls::DeleteDesStep(test_key, step_key); },
      [&](IDispatch* connection) -> int32_t {
        const Variant steps = DesignSteps(connection, test_key);
        CallMethod(steps.AsObject(), u"RemoveItem", {Variant::Int(step_key)});
        return kResultOk;
      });
}

int32_t QvAPI_SetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetDesStepValue", [&] { return legacy_calls::SetDesStepValue(test_key, step_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const Variant step = DesignStep(DesignSteps(connection, test_key), step_key);
        if (!IsObject(step)) return kResultFailed;
        // The field name goes to the step as the host wrote it; only the reading export maps it
        // through ColumnOfName.
        PutProperty(step.AsObject(), u"Field", Variant::Text(CallerText(value)), {Variant::Text(CallerText(field_name))});
        // Posted within the call, so a host that sets three fields causes three separate posts.
        CallMethod(step.AsObject(), u"Post");
        return kResultOk;
      });
}

int32_t QvAPI_GetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, char* value) {
  return RunEntity(
      "QvAPI_GetDesStepValue", [&] { return legacy_calls::GetDesStepValue(test_key, step_key, field_name, value); },
      [&](IDispatch* connection) -> int32_t {
        const Variant steps = DesignSteps(connection, test_key);
        // The steps factory serves both to resolve the column and to find the step, so it is
        // fetched once and kept in a local.
        const std::string column = ColumnOfName(steps, CallerText(field_name), kDesignStepPrefix);
        const Variant step = DesignStep(steps, step_key);
        if (!IsObject(step)) return kResultFailed;
        // A cut value is still the host's value: 0, the cut logged.
        DeliverValue("QvAPI_GetDesStepValue", value, ReadFieldText(step, column));
        return kResultOk;
      });
}

// Takes no test key because the size is a property of the column in the DESSTEPS table, the same
// for every test.
int32_t QvAPI_GetDesStepFieldSize(const char* field_name, int32_t* field_size) {
  return RunEntity(
      "QvAPI_GetDesStepFieldSize", [&] { return legacy_calls::GetDesStepFieldSize(field_name, field_size); },
      [&](IDispatch* connection) { return DeliverColumnSize(connection, kDesignStepTable, field_name, field_size); });
}

int32_t QvAPI_CreateDesStepList(const char* sql, int32_t* list_size) {
  // Only the legacy call is wrapped here; the other path hands over to another export, whose
  // result is returned unchanged.
  if (Legacy()) {
    return RunGuarded("QvAPI_CreateDesStepList", [&] { return legacy_calls::CreateDesStepList(sql, list_size); });
  }
  return QvAPI_CreateTestList(sql, list_size);
}

int32_t QvAPI_DesStepListMove(int32_t direction_control, int32_t* test_key, int32_t* step_key) {
  return RunEntity(
      "QvAPI_DesStepListMove", [&] { return legacy_calls::DesStepListMove(direction_control, test_key, step_key); },
      [&](IDispatch*) -> int32_t {
        // The cursor moves first, so both keys come from the row it lands on. The host's SQL
        // therefore has to select DS_TEST_ID and DS_STEP_ID.
        MoveCurrentList(direction_control);
        SetOut(test_key, CurrentListValue("DS_TEST_ID").AsInt());
        SetOut(step_key, CurrentListValue("DS_STEP_ID").AsInt());
        return kResultOk;
      });
}

}  // extern "C"

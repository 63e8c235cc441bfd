/*
 * Reads runs and test sets through late-bound properties found by name, so a misspelt name shows
 * up only when the call runs.
 */
#include "dialogs/run_dialog/run_objects.h"

#include "flatapi/late_binding/late_call.h"

namespace qv::dialogs {

using qv::flatapi::CallMethod;
using qv::flatapi::GetObjectProperty;
using qv::flatapi::GetProperty;
using qv::flatapi::PutProperty;
using qv::flatapi::Variant;

void ForEachTestRun(IDispatch* connection, int32_t test_id, const std::function<void(IDispatch* run)>& add) {
  const Variant factory = GetObjectProperty(connection, u"RunFactory");
  const Variant filter = GetObjectProperty(factory.AsObject(), u"Filter");
  // The filter and the order are indexed properties: the field name in braces is the index, and
  // the value before it is what gets assigned.
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(std::to_string(test_id)), {Variant::Text("RN_TEST_ID")});
  PutProperty(filter.AsObject(), u"Order", Variant::Int(1), {Variant::Text("RN_RUN_ID")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  // The list counts from 1, so the last valid index is count itself.
  for (long i = 1; i <= count; ++i) {
    const Variant run = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    add(run.AsObject());
  }
}

std::string TestSetText(IDispatch* connection, int32_t test_set_id) {
  std::string text;
  try {
    const Variant factory = GetObjectProperty(connection, u"TestSetFactory");
    const Variant set = GetObjectProperty(factory.AsObject(), u"Item", {Variant::Int(test_set_id)});
    CallMethod(set.AsObject(), u"Refresh");
    // The name is stored before the folder is asked for, so a failure there still leaves it. With
    // path "Root\A" and name "Smoke" the result becomes "Root\A\Smoke".
    text = GetProperty(set.AsObject(), u"Name").AsText();
    const Variant folder = GetObjectProperty(set.AsObject(), u"TestSetFolder");
    text = GetProperty(folder.AsObject(), u"Path").AsText() + "\\" + text;
  } catch (...) {
    // What was read so far stands.
  }
  return text;
}

}  // namespace qv::dialogs

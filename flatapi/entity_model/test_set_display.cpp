/*
 * Builds the display text of a test set from its refreshed name and its folder's path, treating a
 * folder that cannot be fetched differently from a path that cannot be read.
 */
#include "flatapi/entity_model/test_set_display.h"

#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"

namespace qv::flatapi {

std::string TestSetDisplayText(const Variant& sets, long id, std::string* path_failure) {
  const Variant set = GetProperty(sets.AsObject(), u"Item", {Variant::Int(id)});
  CallMethod(set.AsObject(), u"Refresh");
  const std::string name = GetProperty(set.AsObject(), u"Name").AsText();
  // The default test set is answered before its folder is asked for.
  if (id == 0) return name;
  Variant folder;
  try {
    folder = GetObjectProperty(set.AsObject(), u"TestSetFolder");
  } catch (const AutomationError&) {
    return "Unattached\\" + name;
  }
  if (!folder.IsObject()) return "Unattached\\" + name;
  try {
    return GetProperty(folder.AsObject(), u"Path").AsText() + "\\" + name;
  } catch (const AutomationError& failure) {
    // A bare throw keeps the original error for callers that did not ask for the message.
    if (!path_failure) throw;
    *path_failure = failure.what();
    return {};
  }
}

}  // namespace qv::flatapi

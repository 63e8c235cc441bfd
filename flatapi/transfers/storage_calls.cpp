/*
 * Turns plain C++ calls into late-bound calls on a storage object and brings the results back as
 * plain values. Load and Save pass inputs only, while SaveEx and Progress write into locals
 * through by-reference arguments, so their argument arrays are built by hand.
 */
#include "flatapi/transfers/storage_calls.h"

#include "flatapi/late_binding/late_call.h"

namespace qv::flatapi {

std::string LoadFiles(IDispatch* storage, std::string_view filter, bool synchronous) {
  return CallMethod(storage, u"Load", {Variant::Text(filter), Variant::Bool(synchronous)}).AsText();
}

void SaveFiles(IDispatch* storage, std::string_view filter, bool synchronous) {
  CallMethod(storage, u"Save", {Variant::Text(filter), Variant::Bool(synchronous)});
}

bool SaveFilesReportingFailures(IDispatch* storage, std::string_view filter) {
  Variant files;
  VARIANT_BOOL non_fatal = VARIANT_FALSE;
  const Variant filter_arg = Variant::Text(filter);
  const Variant synchronize = Variant::Bool(true);
  // The array follows the member's own order: filter, synchronize, files, non-fatal flag. The last
  // two point at locals that must outlive the call.
  VARIANT args[4];
  args[0] = filter_arg.Raw();
  args[1] = synchronize.Raw();
  VariantInit(&args[2]);
  args[2].vt = VT_VARIANT | VT_BYREF;
  args[2].pvarVal = files.Out();
  VariantInit(&args[3]);
  args[3].vt = VT_BOOL | VT_BYREF;
  args[3].pboolVal = &non_fatal;
  const Variant answer = Invoke(storage, u"SaveEx", DISPATCH_METHOD, args);
  // The flag decides only when the answer is empty; it starts as VARIANT_FALSE, so one left
  // unwritten reads as no failures.
  return answer.IsEmpty() ? non_fatal != VARIANT_FALSE : answer.AsBool();
}

TransferProgress ReadProgress(IDispatch* storage) {
  LONG total = 0;
  LONG current = 0;
  Variant files;
  VARIANT args[3];
  VariantInit(&args[0]);
  args[0].vt = VT_I4 | VT_BYREF;
  args[0].plVal = &total;
  VariantInit(&args[1]);
  args[1].vt = VT_I4 | VT_BYREF;
  args[1].plVal = &current;
  VariantInit(&args[2]);
  args[2].vt = VT_VARIANT | VT_BYREF;
  args[2].pvarVal = files.Out();
  Invoke(storage, u"Progress", DISPATCH_METHOD, args);
  return {total, current};
}

}  // namespace qv::flatapi

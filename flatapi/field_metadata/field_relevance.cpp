/*
 * Puts the question to the factory on each call and keeps no answer, so the result follows the
 * object model's current state.
 */
#include "flatapi/field_metadata/field_relevance.h"

#include "client/idl/filter.h"
#include "flatapi/field_metadata/interface_calls.h"

namespace qv::flatapi {

using metadata::BstrArg;
using metadata::Check;
using metadata::FaceOf;

bool IsFieldRelevantToType(IUnknown* factory, std::string_view fieldName, std::string_view typeId) {
  const CComPtr<ISupportEntityTypes> types = FaceOf<ISupportEntityTypes>(factory);
  if (!types) return true;
  // Starts as false, so a call that succeeds without writing an answer counts as not relevant.
  VARIANT_BOOL relevant = VARIANT_FALSE;
  Check(types->IsFieldRelevantToType(BstrArg(fieldName), BstrArg(typeId), &relevant));
  return metadata::IsTrue(relevant);
}

}  // namespace qv::flatapi

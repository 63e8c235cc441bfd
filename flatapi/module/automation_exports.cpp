// The automation calls a C host needs for the values the exports hand out
// (qvautomation.h): the component runtime's own functions under their C
// names. The runtime's C++ declarations take its own types; the host's
// take the header's, which are laid out the same.
#include "flatapi/qvautomation.h"

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"

static_assert(sizeof(QvVariant) == sizeof(VARIANT), "a QvVariant is laid out as the runtime's VARIANT");

namespace {

SAFEARRAY* Runtime(QvSafeArray* array) { return reinterpret_cast<SAFEARRAY*>(array); }

}  // namespace

extern "C" {

int32_t VariantClear(QvVariant* value) { return ::VariantClear(reinterpret_cast<VARIANT*>(value)); }

int32_t SafeArrayGetLBound(QvSafeArray* array, uint32_t dimension, int32_t* bound) {
  return ::SafeArrayGetLBound(Runtime(array), dimension, bound);
}

int32_t SafeArrayGetUBound(QvSafeArray* array, uint32_t dimension, int32_t* bound) {
  return ::SafeArrayGetUBound(Runtime(array), dimension, bound);
}

int32_t SafeArrayGetElement(QvSafeArray* array, int32_t* indices, void* element) {
  return ::SafeArrayGetElement(Runtime(array), indices, element);
}

void SysFreeString(uint16_t* text) { ::SysFreeString(reinterpret_cast<BSTR>(text)); }

}  // extern "C"

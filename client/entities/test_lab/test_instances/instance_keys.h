#pragma once
// The keys a test instance is asked for by. Beside its ID (a number or a
// key text) an instance is named by its test and instance number inside
// its test set: as a composite text ("12~3", or "5~12~3" with the test set
// first) or as an array of numbers ([test, instance] or [test, instance,
// test set]). The project keeps a map from the full composite text (test
// set, test, instance number) to the instance's key text, which list
// answers and the instances themselves fill.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

namespace qv::test_lab {

// The parts of a key text split at "~", each read as a decimal number up
// to its first non-digit; a missing part is -1. parts: how many there are
// (1 for a text without "~").
struct CompositeKey {
  int parts = 0;
  LONG first = -1;
  LONG second = -1;
  LONG third = -1;
};
CompositeKey ReadCompositeKey(const CBstr& text);

// A text that names an instance by "~" and is no key text of an entity.
bool IsCompositeKeyText(const CBstr& text);

// The text a factory of the test set (-1: none) looks a key up by in the
// project's map: a text as it is, prefixed by the test set when it has one
// "~" only; an array of one element (instance number of nothing: the
// element after the test set, never prefixed again), two (test and
// instance number) or three (test, instance number, test set) elements,
// always test set first. formed is false for a key of another kind (a
// number, null). 5103 (228) for another count of elements; a negative or
// non-numeric element is refused (5100) rather than wrapped.
HRESULT LookupTextOfKey(const VARIANT& key, LONG testSetId, CBstr& lookup, bool& formed);

// The id a number or a text holds as a signed 32-bit value; false for a
// negative one or one that is no number.
bool ReadInstanceId(const VARIANT& value, LONG& id);

}  // namespace qv::test_lab

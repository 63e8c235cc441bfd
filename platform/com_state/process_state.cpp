/*
 * Hands out references to function-local statics: two shared by all threads, and one count per
 * thread.
 */
#include "platform/com_state/process_state.h"

namespace qv::com::detail {

ActivationState& Activation() {
  static ActivationState state;
  return state;
}

MarshalTable& Marshaled() {
  static MarshalTable table;
  return table;
}

LONG& InitCount() {
  thread_local LONG count = 0;
  return count;
}

}  // namespace qv::com::detail

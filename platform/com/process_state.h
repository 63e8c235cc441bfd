#pragma once
// State that the whole process shares, whichever module's copy of this
// library touches it. Several shared libraries of the system each link this
// library; a function-local static of an inline function (and an inline
// thread_local) is bound once for the whole process by the dynamic linker,
// so they all see the same registrations, loaded servers and thread counts.
// Only the runtime's own sources include this file.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"
#include "platform/locks/ranked.h"

namespace qv::com {
class OutOfProcessActivation;
}

namespace qv::com::detail {

struct RegisteredClass {
  CLSID clsid;
  IUnknown* object;  // one reference held
  DWORD context;
  DWORD cookie;
};

struct ActivationState {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "runtime activation state"};
  std::vector<RegisteredClass> classes;
  DWORD next_cookie = 1;
  std::map<std::string, void*> libraries;  // path -> dlopen handle, never closed
  OutOfProcessActivation* out_of_process = nullptr;  // installed by the local-server layer
  // Calls running through an installed out-of-process activation, so that
  // its owner can wait for them before the object goes.
  std::size_t out_of_process_calls = 0;
  std::condition_variable_any out_of_process_idle;
};

inline ActivationState& Activation() {
  static ActivationState state;
  return state;
}

inline thread_local LONG t_init_count = 0;

}  // namespace qv::com::detail

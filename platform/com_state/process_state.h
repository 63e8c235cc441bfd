#pragma once
// State that the whole process shares, whichever module's copy of the
// component-object runtime touches it: class registrations, loaded servers,
// marshaled interfaces and each thread's initialisation count. It lives in
// this shared library, loaded once per process; only the runtime's own
// sources include this file.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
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

// A marshaled interface travels as a token, never as a raw pointer: the
// pointer stays in this table, so that bytes read back from a stream can
// only ever lead to a pointer this process marshaled itself.
struct MarshalTable {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "marshal table"};
  std::map<ULONGLONG, std::pair<IUnknown*, DWORD>> entries;  // token -> (one reference, mshlflags)
  ULONGLONG next = 1;
};

ActivationState& Activation();
MarshalTable& Marshaled();
// How many times this thread initialised the runtime without ending it.
LONG& InitCount();

}  // namespace qv::com::detail

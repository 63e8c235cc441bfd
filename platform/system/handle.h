#pragma once
// Handles to the objects of this layer (events, semaphores, threads).
//
// A HANDLE is an entry of a process-wide table, not a pointer: each entry
// holds one reference to its object, so closing a handle never frees an
// object that another handle or a running wait still uses, and a handle that
// was closed (or never existed) is reported as ERROR_INVALID_HANDLE instead
// of touching freed memory. Handle values are never reused.
#include "platform/automation/types.h"
#include "platform/system/last_error.h"

using HANDLE = void*;
using PHANDLE = HANDLE*;

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#endif

// Releases the entry; the object lives on while other handles refer to it
// (a running thread keeps running when its last handle is closed).
BOOL CloseHandle(HANDLE handle);

namespace qv::sys {

// A second handle to the same object (the role of DuplicateHandle within one
// process); null with ERROR_INVALID_HANDLE when the source is not open.
HANDLE DuplicateHandle(HANDLE source);

// Owns one handle and closes it on destruction.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace qv::sys

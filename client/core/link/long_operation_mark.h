#pragma once
// The project's long-operation mark held around one long-running server
// operation of a session (the worker of an asynchronous query).
#include "client/core/link/remote_context.h"

// Holds a context's long-operation mark for its own life; nothing without
// a context.
class CLongOperationMark {
 public:
  explicit CLongOperationMark(CRemApiContext* context) : context_(context) {
    if (context_) {
      context_->AddRef();
      context_->BeginLongOperation();
    }
  }
  ~CLongOperationMark() {
    if (context_) {
      context_->EndLongOperation();
      context_->Release();
    }
  }
  CLongOperationMark(const CLongOperationMark&) = delete;
  CLongOperationMark& operator=(const CLongOperationMark&) = delete;

 private:
  CRemApiContext* const context_;
};

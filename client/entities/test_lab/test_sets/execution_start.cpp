/*
 * Keeps the starter in one function-local atomic, made on first use, so load-time installs work in
 * any order.
 */
#include "client/entities/test_lab/test_sets/execution_start.h"

#include <atomic>

namespace {

std::atomic<ExecutionStarter>& Starter() {
  static std::atomic<ExecutionStarter> starter{nullptr};
  return starter;
}

}  // namespace

void SetExecutionStarter(ExecutionStarter starter) { Starter().store(starter); }

ExecutionStarter GetExecutionStarter() { return Starter().load(); }

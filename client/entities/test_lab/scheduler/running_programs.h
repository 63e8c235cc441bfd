#pragma once
// The controller programs of executions whose schedulers have gone. Such a
// program runs the tests it was given and answers the execution statuses
// handed out before; it ends on its own once its work is done and its
// clients have gone, and letting the scheduler go does not stop it. Each
// is kept here until it has ended, so that it is reaped; any still running
// when the process ends runs on.
//
// Lock: a leaf lock over the kept programs; a program that has ended is
// let go after it (which joins its watcher).
#include <memory>

#include "platform/local_server/program_start.h"

namespace qv::test_lab {

// Keeps the program until it ends on its own; null does nothing.
void KeepRunning(std::unique_ptr<qv::local_server::LaunchedProgram> program);

}  // namespace qv::test_lab

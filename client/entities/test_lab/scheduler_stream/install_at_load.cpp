// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the record stream when it is loaded; test
// programs install it themselves.
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"

namespace {

[[gnu::constructor]] void InstallSchedulerStreamAtLoad() { qv::test_lab::InstallSchedulerStream(); }

}  // namespace

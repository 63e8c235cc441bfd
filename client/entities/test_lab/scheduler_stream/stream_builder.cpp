/*
 * Hands the given services to the builder and installs one shared builder as the scheduler's.
 */
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"

namespace qv::test_lab {

CSchedulerStreamBuilder::CSchedulerStreamBuilder(StreamServices services) : services_(std::move(services)) {}

void InstallSchedulerStream() { SetSchedulerStreamBuilder(std::make_shared<CSchedulerStreamBuilder>()); }

}  // namespace qv::test_lab

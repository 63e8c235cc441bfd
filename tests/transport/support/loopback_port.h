#pragma once

namespace qv::transport::testing {

// A loopback port on which nothing listens.
int UnusedLoopbackPort();

}  // namespace qv::transport::testing

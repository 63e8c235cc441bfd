#pragma once
// Whether a test configuration runs with data: asked by whoever hands a
// test instance to execution. The test comes from the connection's test
// factory, the configuration from the test's configuration factory, and
// the answer is whether its active data relation exists.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

// "YES" when the configuration has an active data relation; "NO" when it
// has none, and when any step on the way fails (no such test or
// configuration included).
CBstr TestConfigHasData(const CRemApiLinkXPtr& link, LONG configId, LONG testId);

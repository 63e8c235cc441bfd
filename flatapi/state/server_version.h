#pragma once
// The server version number the exports gate on (GetQvVersion).
//
// It comes from the connection's ProductInfo.NBVersion. Note: the object
// model answers that from ZephClient's own file version (8.00 gives 800),
// not from the server it is bound to; the flat API asks it all the same,
// so that a connection that does name the server's version is followed.
#include <optional>
#include <utility>

#include "platform/automation/dispatch.h"

namespace qv::flatapi {

// Major and minor as NBVersion fills them; nothing when the question
// failed with an automation error.
std::optional<std::pair<long, long>> ReadProductVersion(IDispatch* connection);

// 9.0 gives 820 and 9.1 gives 900; any other pair major x 100 + minor x 10;
// a failed question 800.
int VersionNumber(const std::optional<std::pair<long, long>>& version);

// Both in one: the number for this connection.
int ReadServerVersion(IDispatch* connection);

}  // namespace qv::flatapi

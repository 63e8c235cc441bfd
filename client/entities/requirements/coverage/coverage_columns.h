#pragma once
// The type codes of what a coverage row joins and the errors of coverage;
// the table's and columns' names are the core's (table_names.h).
#include "client/core/factories/table_names.h"
#include "platform/automation/types.h"

namespace qv::coverage {

inline constexpr LONG kRequirementType = 7;
inline constexpr LONG kTestType = 10;
inline constexpr LONG kTestInstanceType = 12;
inline constexpr LONG kCoverageType = 34;
// What a cached requirement, test or test instance is told with its new
// count of coverage.
inline constexpr LONG kCoverCountChanged = 11;
// A coverage row's owner asks it for nothing on this event.
inline constexpr LONG kOwnerQuery = 8;

inline constexpr LONG kReadOnly = 1304;
inline constexpr UINT kReadOnlyMessage = 367;
inline constexpr LONG kNoAdd = 1421;
inline constexpr UINT kRootMessage = 376;
inline constexpr UINT kNoDirectCoverageMessage = 458;
inline constexpr LONG kInvalidParam = 5100;
inline constexpr UINT kNoSubtypeMessage = 457;
inline constexpr LONG kInvalidKey = 6001;
inline constexpr UINT kInvalidKeyMessage = 352;
inline constexpr LONG kNotFound = 1420;
inline constexpr UINT kNotFoundMessage = 251;
inline constexpr UINT kAllConfigurationsMessage = 662;

}  // namespace qv::coverage

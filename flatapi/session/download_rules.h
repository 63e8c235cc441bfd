#pragma once
// The project's download rules ("Settings\dlrules.ini" of its test
// repository): a testing tool downloads a test's files by the filter in
// section "Caspell", key "TestFSFilter". A project whose file has no filter
// gets the default one, uploaded for every tool; a filter already there is
// neither changed nor uploaded.
#include "platform/automation/dispatch.h"

namespace qv::flatapi {

inline constexpr char kDefaultTestFilter[] =
    "*.*,-r db\\*.*,-r exp\\*.*,-r debug\\*.*,-r chklist\\*.*,-r checklist\\*.*";

// Through TestFactory.RepositoryStorage of the open project. Raises what the
// object model raises; the caller decides whether that matters.
void EnsureDownloadRules(IDispatch* connection);

}  // namespace qv::flatapi

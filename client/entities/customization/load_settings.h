#pragma once
// The settings a customization load reads: the wait limit of its locks and
// whether the "Lists" and "Users" sections load on a worker thread.
#include <string_view>

#include "platform/automation/types.h"

namespace qv::customization {

inline constexpr DWORD kMinimumWaitLimit = 60000;

// The wait limit of a "SemaphoreTimeout" text: 60000 ms when empty, else
// its decimal number raised to 60000 (a text that is no number counts as
// 0, as the client's other ini numbers do).
DWORD WaitLimitOf(std::u16string_view text);
// The limit of the client ini file, read on first use and kept for the
// process.
DWORD WaitLimit();

// Background loading is off for the client type "ZephClient"; otherwise
// off when the site parameter DISABLE_ASYNC_CUSTOMIZATION_LOAD is "Y",
// unless the project's parameter of that name is not empty: it then
// decides alone ("Y": off).
bool BackgroundLoadOn(std::u16string_view clientType, std::u16string_view siteParam,
                      std::u16string_view projectParam);

}  // namespace qv::customization

#pragma once
// Marks a list request's filter text may start with, shared by whoever
// builds such a text (filters, grouping managers) and whoever reads it
// (the factory's list request and its answer).
#include <string_view>

// In any case, ahead of the filter text: the list is fetched from the
// server past every list cache, and the mark itself is never sent on.
inline constexpr std::u16string_view kForceRefreshMark = u"[force_refresh]";

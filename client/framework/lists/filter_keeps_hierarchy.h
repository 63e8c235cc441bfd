#pragma once
// Whether a list's filter text asks for the hierarchy to be kept: the
// server then also sends the rows that only keep the matches' tree whole,
// marked as outside the filter, and the list made of the answer is a
// CHierarchySupportList that tells them apart. Every road that makes a
// list from a filter text asks this one rule.
#include <string_view>

// True when the text holds "[Filter]" directly followed by
// "[Keep_Hierarchical]", or "[parent_child_keep_hierarchy]" directly
// followed by "[Filter]", anywhere; letter case counts.
bool FilterKeepsHierarchy(std::u16string_view filterText);

#pragma once
// What a KPI type hands out as its breakdown types: the collection of that
// KPI type over its own customization's "BreakdownTypes" section.
namespace qv::customization {

// Registers the maker with the KPI types.
void InstallKPITypeBreakdownMaker();

}  // namespace qv::customization

#pragma once
// Registers the maker of the "Lists" section object.
namespace qv::customization {

void InstallListsSection();

}  // namespace qv::customization

#pragma once
// Registers the maker of the "RBT" section object with the customization.

namespace qv::customization::rbt {

void RegisterRbtSection();

}  // namespace qv::customization::rbt

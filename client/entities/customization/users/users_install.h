#pragma once
// Registers the makers of the "Groups" and "Users" sections.
namespace qv::customization {

void InstallUsersAndGroups();

}  // namespace qv::customization

#pragma once
// Registers the makers of the permissions object ("Tables"), the modules
// ("Modules") and the workflow ("Workflow").
namespace qv::customization {

void InstallPermissionSections();

}  // namespace qv::customization

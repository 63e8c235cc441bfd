#pragma once
// Registers the makers of the sections of this library ("Types",
// "Relations", "EntitiesMetadata", "EntityAttributes",
// "ReportProjectTemplates") with the customization.
namespace qv::customization::types {

void InstallTypesSections();

}  // namespace qv::customization::types

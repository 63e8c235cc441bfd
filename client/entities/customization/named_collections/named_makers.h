#pragma once
// Registers the makers of the "MailConditions", "KPITypes" and
// "BusinessViews" section objects.
namespace qv::customization {

void InstallNamedSections();

}  // namespace qv::customization

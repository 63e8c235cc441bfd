#pragma once
// Installs the connection's "CPolicyStatus" and "CTemplateManager"
// creators: each object is made on the connection's link and initialised
// with the connection, which keeps it and refreshes it on every hand-out.
namespace qv::customization {

void InstallPolicyObjects();

}  // namespace qv::customization

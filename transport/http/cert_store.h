#pragma once
// The current user's personal certificate store "MY": a folder of PEM files
// (certificates with their private keys, unencrypted) and PKCS#12 files
// without a password. The folder is the setting "ClientCertificateStore"
// under "WEB", by default "quorvane/certificates/MY" below
// $XDG_CONFIG_HOME (or ~/.config).
//
// The selection dialog of a desktop system becomes a chooser hook that the
// hosting program installs; without one nothing is chosen.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport/http/cert_context.h"

namespace qv::transport {

using OwnerWindow = std::uintptr_t;

std::string PersonalStoreFolder();

// Every certificate of the folder, files in name order; false when the
// folder does not exist. Unreadable files are skipped.
bool LoadCertificateFolder(const std::string& folder, std::vector<CertContextPtr>& certificates);

// Picks one certificate of the candidates (or none); runs on the thread of
// the request that needs it.
using CertificateChooser =
    std::function<CertContextPtr(const std::vector<CertContextPtr>& candidates, OwnerWindow owner)>;
// Installs a chooser (an empty one restores "choose nothing") and returns
// the previous one.
CertificateChooser SetCertificateChooser(CertificateChooser chooser);

// The chooser over the personal store; none when the store cannot be
// opened or nothing was chosen.
CertContextPtr SelectCertificateFromStore(OwnerWindow owner);

// The first certificate of the personal store with this issuer and serial
// number (both as CertContext gives them); none when there is none.
CertContextPtr GetCertificateFromStore(const std::vector<std::uint8_t>& serialNumber,
                                       const std::vector<std::uint8_t>& issuer);

}  // namespace qv::transport

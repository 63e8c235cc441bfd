#pragma once
// Files of the personal certificate store, written at test time from the
// gateway's test authority.
#include <openssl/types.h>

#include <string>
#include <vector>

namespace qv::transport::testing {

// The texts one after the other.
void WritePem(const std::string& path, const std::vector<std::string>& pemTexts);
void WritePkcs12(const std::string& path, X509* cert, EVP_PKEY* key, const char* password);
// The key as an encrypted PEM block.
std::string EncryptedKeyPem(EVP_PKEY* key, const char* passphrase);

}  // namespace qv::transport::testing

#pragma once
// A certificate of the personal store with its private key (when the store
// holds one), shared and immutable. Callers outside the process boundary
// (COM) get a handle from the certificate handle table instead of a pointer.
#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::transport {

class CertContext {
 public:
  // Takes its own references to cert and key (key may be null).
  CertContext(X509* cert, EVP_PKEY* key, std::string sourceFile = {});
  ~CertContext();
  CertContext(const CertContext&) = delete;
  CertContext& operator=(const CertContext&) = delete;

  X509* Cert() const { return cert_; }
  EVP_PKEY* Key() const { return key_; }
  bool HasPrivateKey() const { return key_ != nullptr; }
  const std::string& SourceFile() const { return sourceFile_; }

  // The serial number least significant byte first, the order in which
  // stored settings and callers keep it.
  std::vector<std::uint8_t> SerialNumber() const;
  // The issuer name in its DER encoding.
  std::vector<std::uint8_t> IssuerBlob() const;
  std::vector<std::uint8_t> SubjectBlob() const;
  // The DER encoding of the whole certificate.
  std::vector<std::uint8_t> Encoded() const;

 private:
  X509* cert_;
  EVP_PKEY* key_;
  std::string sourceFile_;
};

using CertContextPtr = std::shared_ptr<const CertContext>;

// An encoded X.500 name as text ("CN=..., O=..."); empty when the bytes are
// not a name.
std::u16string CertBlobToStr(const std::vector<std::uint8_t>& encodedName);

// Handles for certificates that cross to callers outside the process's C++
// code. A handle is never reused; an unknown or closed handle finds nothing.
using CertHandle = std::uint64_t;
CertHandle OpenCertHandle(CertContextPtr context);
CertContextPtr LookupCertHandle(CertHandle handle);
bool CloseCertHandle(CertHandle handle);

}  // namespace qv::transport

#pragma once
// A certificate authority made at test time (no key is ever committed), with
// a server certificate for 127.0.0.1/localhost and a client certificate.
// Each instance is a new, independent authority, so a second one serves as
// the "unknown" authority in rejection tests.
#include <openssl/types.h>

#include <memory>
#include <string>

namespace qv::gateway {

class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  // PEM texts.
  const std::string& CaCertPem() const { return caCertPem_; }
  const std::string& ServerCertPem() const { return serverCertPem_; }
  const std::string& ServerKeyPem() const { return serverKeyPem_; }
  const std::string& ClientCertPem() const { return clientCertPem_; }
  const std::string& ClientKeyPem() const { return clientKeyPem_; }

  // Owned by this object; valid while it lives.
  X509* CaCert() const { return caCert_; }
  X509* ServerCert() const { return serverCert_; }
  EVP_PKEY* ServerKey() const { return serverKey_; }
  X509* ClientCert() const { return clientCert_; }
  EVP_PKEY* ClientKey() const { return clientKey_; }

  static constexpr const char* kClientCommonName = "qv-test-client";

  struct Files {
    std::string caCert, serverCert, serverKey, clientCert, clientKey;
  };
  // Writes the PEM files into `dir` (which must exist), keys with mode 0600.
  Files WriteFiles(const std::string& dir) const;

 private:
  void Free();

  X509* caCert_ = nullptr;
  EVP_PKEY* caKey_ = nullptr;
  X509* serverCert_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* clientCert_ = nullptr;
  EVP_PKEY* clientKey_ = nullptr;
  std::string caCertPem_, serverCertPem_, serverKeyPem_, clientCertPem_, clientKeyPem_;
};

}  // namespace qv::gateway

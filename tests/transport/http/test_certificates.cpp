#include "tests/transport/http/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <fstream>
#include <stdexcept>

namespace qv::transport::testing {

void WritePem(const std::string& path, const std::vector<std::string>& pemTexts) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& text : pemTexts) out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WritePkcs12(const std::string& path, X509* cert, EVP_PKEY* key, const char* password) {
  PKCS12* p12 = PKCS12_create(password, "client", key, cert, nullptr, 0, 0, 0, 0, 0);
  if (p12 == nullptr) throw std::runtime_error("PKCS12_create failed");
  BIO* bio = BIO_new_file(path.c_str(), "wb");
  const int written = bio != nullptr ? i2d_PKCS12_bio(bio, p12) : 0;
  BIO_free(bio);
  PKCS12_free(p12);
  if (written != 1) throw std::runtime_error("cannot write " + path);
}

std::string EncryptedKeyPem(EVP_PKEY* key, const char* passphrase) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_128_cbc(), nullptr, 0, nullptr, const_cast<char*>(passphrase));
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

}  // namespace qv::transport::testing

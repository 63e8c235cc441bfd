/*
 * Builds a small certificate authority in memory with OpenSSL: a self-signed root, then a server
 * and a client certificate signed with the root's key. The constructor makes the root first,
 * because the other two need its certificate and key, and then keeps PEM texts of everything but
 * the root's key. WriteFiles later only copies those texts to disk. A failed check throws a
 * runtime_error that names the step.
 */
#include "tests/gateway/lib/test_pki.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace qv::gateway {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what + " failed");
}

// The caller owns the returned key and frees it with EVP_PKEY_free.
EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "EC key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells the extension parser who subject and issuer are; "hash" and "keyid:always"
  // are worked out from them, so the public key must already be set.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "certificate extension");
  const int ok = X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so ext is released here in either case, before Check can throw.
  X509_EXTENSION_free(ext);
  Check(ok == 1, "adding an extension");
}

struct CertSpec {
  const char* commonName;
  bool ca;
  const char* keyUsage;
  const char* extendedKeyUsage;  // null for none
  const char* altNames;          // null for none
};

// Signed by `issuerCert`/`issuerKey`, or self-signed when they are null.
X509* NewCert(const CertSpec& spec, EVP_PKEY* key, X509* issuerCert, EVP_PKEY* issuerKey) {
  X509* cert = X509_new();
  Check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 version 3, which extensions need.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
  // With the top bit clear the serial fits a positive DER integer of at most 16 bytes, with no
  // leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Starting an hour back tolerates a peer whose clock runs a little behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvane test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(spec.commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name must be complete before it is
  // copied as the issuer name.
  X509* issuer = issuerCert ? issuerCert : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  AddExtension(cert, issuer, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(cert, issuer, NID_key_usage, spec.keyUsage);
  // The root gets its key identifier here; the certificates it signs later refer to it through
  // "keyid:always".
  AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
  if (issuerCert) AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
  if (spec.extendedKeyUsage) AddExtension(cert, issuer, NID_ext_key_usage, spec.extendedKeyUsage);
  if (spec.altNames) AddExtension(cert, issuer, NID_subject_alt_name, spec.altNames);
  // Signing comes last because the signature covers every field and extension set above.
  Check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The bytes belong to the BIO, so they are copied before it is freed.
  std::string text(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return text;
}

std::string ToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // The null cipher leaves the key unencrypted, so it loads without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return text;
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  Check(fd >= 0, "opening a PEM file");
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than offered, so the loop goes on from done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  Check(done == text.size(), "writing a PEM file");
}

}  // namespace

TestPki::TestPki() {
  try {
    caKey_ = NewKey();
    caCert_ = NewCert({"Quorvane test CA", true, "critical,keyCertSign,cRLSign", nullptr, nullptr}, caKey_, nullptr,
                      nullptr);
    serverKey_ = NewKey();
    serverCert_ = NewCert({"127.0.0.1", false, "critical,digitalSignature,keyEncipherment", "serverAuth",
                           "IP:127.0.0.1,DNS:localhost"},
                          serverKey_, caCert_, caKey_);
    clientKey_ = NewKey();
    clientCert_ = NewCert({kClientCommonName, false, "critical,digitalSignature", "clientAuth", nullptr}, clientKey_,
                          caCert_, caKey_);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the members already
    // set are freed by hand.
    Free();
    throw;
  }
  caCertPem_ = ToPem(caCert_);
  serverCertPem_ = ToPem(serverCert_);
  serverKeyPem_ = ToPem(serverKey_);
  clientCertPem_ = ToPem(clientCert_);
  clientKeyPem_ = ToPem(clientKey_);
}

TestPki::~TestPki() { Free(); }

// The OpenSSL free functions accept null, so this also works on a half-built object; clearing the
// pointers makes a second call harmless.
void TestPki::Free() {
  X509_free(caCert_);
  EVP_PKEY_free(caKey_);
  X509_free(serverCert_);
  EVP_PKEY_free(serverKey_);
  X509_free(clientCert_);
  EVP_PKEY_free(clientKey_);
  caCert_ = serverCert_ = clientCert_ = nullptr;
  caKey_ = serverKey_ = clientKey_ = nullptr;
}

TestPki::Files TestPki::WriteFiles(const std::string& dir) const {
  // The initializers follow the declaration order in Files: ca, server, server key, client, client
  // key.
  Files files{dir + "/ca.pem", dir + "/server.pem", dir + "/server-key.pem", dir + "/client.pem",
              dir + "/client-key.pem"};
  WriteFile(files.caCert, caCertPem_, 0644);
  WriteFile(files.serverCert, serverCertPem_, 0644);
  WriteFile(files.serverKey, serverKeyPem_, 0600);
  WriteFile(files.clientCert, clientCertPem_, 0644);
  WriteFile(files.clientKey, clientKeyPem_, 0600);
  return files;
}

}  // namespace qv::gateway

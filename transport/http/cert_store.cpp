/*
 * Reads a folder of certificate files into CertContext objects and selects one of them, either by
 * serial number and issuer or through an installed chooser. LoadCertificateFolder picks the parser
 * by file extension: AddPkcs12 for .p12 and .pfx, AddPem for everything else. Both selecting
 * functions read the folder again on each call, so a changed file takes effect at the next
 * request. The chooser is the only state kept between calls and has its own lock.
 */
#include "transport/http/cert_store.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/system/environment.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "transport/http/http_log.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

struct ChooserSlot {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "certificate store"};
  CertificateChooser chooser;
};

ChooserSlot& Chooser() {
  static ChooserSlot slot;
  return slot;
}

// Never asks for a pass phrase: an encrypted key is skipped.
int NoPassphrase(char*, int, int, void*) { return -1; }

// A file that cannot be opened gives an empty string, which LoadCertificateFolder skips.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void AddPem(const std::string& bytes, const std::string& file, std::vector<CertContextPtr>& out) {
  std::vector<X509*> certs;
  std::vector<EVP_PKEY*> keys;
  {
    // The BIO reads straight from the string without copying it, so bytes must outlive it.
    // Certificates and keys are collected in separate passes over the same bytes, so they may
    // stand in either order in the file.
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, NoPassphrase, nullptr)) certs.push_back(cert);
    BIO_free(bio);
  }
  {
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    while (true) {
      EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr);
      if (key == nullptr) {
        // An encrypted or broken key ends the search in this file; a file
        // without keys ends it as well.
        break;
      }
      keys.push_back(key);
    }
    BIO_free(bio);
  }
  if (certs.empty()) {
    // A DER certificate.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) certs.push_back(cert);
  }
  // Each read loop ends with a failed read, which leaves entries in the thread's OpenSSL error
  // queue; a later OpenSSL user on this thread could take them for its own.
  ERR_clear_error();
  for (X509* cert : certs) {
    EVP_PKEY* match = nullptr;
    for (EVP_PKEY* key : keys) {
      // Keys are paired by their public part, not by position. With two certificates and one key,
      // the matching certificate gets the key and the other is still added, with a null key.
      if (X509_check_private_key(cert, key) == 1) {
        match = key;
        break;
      }
    }
    // Each key that did not match has queued an error too.
    ERR_clear_error();
    out.push_back(std::make_shared<const CertContext>(cert, match, file));
  }
  // Each CertContext took its own references, so the local ones are given up here.
  for (X509* cert : certs) X509_free(cert);
  for (EVP_PKEY* key : keys) EVP_PKEY_free(key);
}

void AddPkcs12(const std::string& bytes, const std::string& file, std::vector<CertContextPtr>& out) {
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
  BIO_free(bio);
  if (p12 == nullptr) {
    ERR_clear_error();
    return;
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* extra = nullptr;
  // A file may hold a key without a certificate, hence the null check. Only the certificate that
  // belongs to the key is added; the additional ones in extra are released below unused.
  if (PKCS12_parse(p12, "", &key, &cert, &extra) == 1 && cert != nullptr) {
    out.push_back(std::make_shared<const CertContext>(cert, key, file));
  }
  ERR_clear_error();
  // Reached on success and on failure alike; the free functions accept null for the parts that
  // were not filled.
  X509_free(cert);
  EVP_PKEY_free(key);
  sk_X509_pop_free(extra, X509_free);
  PKCS12_free(p12);
}

}  // namespace

std::string PersonalStoreFolder() {
  const std::string configured =
      shared::ReadProductRegValue(std::string_view("WEB"), std::string_view("ClientCertificateStore"), "");
  // A configured folder is used as it stands, with nothing appended.
  if (!configured.empty()) return configured;
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead. HOME=/home/u leads to
  // /home/u/.config/quorvane/certificates/MY.
  if (const auto xdg = sys::GetEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (const auto home = sys::GetEnv("HOME"); home && !home->empty()) {
    base = *home + "/.config";
  }
  return base + "/quorvane/certificates/MY";
}

bool LoadCertificateFolder(const std::string& folder, std::vector<CertContextPtr>& certificates) {
  // Cleared before the folder is checked, so a false answer comes with an empty list.
  certificates.clear();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // Subfolders are not entered, while a link to a regular file counts as a file.
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting makes the result stable: a certificate present in both
  // a.pem and b.pem is found in a.pem first.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string bytes = ReadFile(path);
    if (bytes.empty()) continue;
    // Lower-cased, so "ID.PFX" is read as PKCS#12 too.
    const std::string extension = text::ToLower(path.extension().string());
    if (extension == ".p12" || extension == ".pfx") {
      AddPkcs12(bytes, path.string(), certificates);
    } else {
      AddPem(bytes, path.string(), certificates);
    }
  }
  return true;
}

CertificateChooser SetCertificateChooser(CertificateChooser chooser) {
  ChooserSlot& slot = Chooser();
  std::lock_guard<qv::locks::Mutex> lock(slot.mutex);
  // Old and new chooser are exchanged under one lock, so the caller can later put back exactly the
  // one it displaced.
  CertificateChooser previous = std::move(slot.chooser);
  slot.chooser = std::move(chooser);
  return previous;
}

CertContextPtr SelectCertificateFromStore(OwnerWindow owner) {
  std::vector<CertContextPtr> certificates;
  const bool exists = LoadCertificateFolder(PersonalStoreFolder(), certificates);
  HttpLog(u"Cert store exist: " + LogNumber(exists ? 1 : 0));
  if (!exists) return nullptr;
  CertificateChooser chooser;
  {
    ChooserSlot& slot = Chooser();
    std::lock_guard<qv::locks::Mutex> lock(slot.mutex);
    // Copied under the lock but called after its release, so a chooser that waits for the user
    // blocks nobody and may itself call SetCertificateChooser.
    chooser = slot.chooser;
  }
  if (!chooser) return nullptr;
  // The answer is compared by pointer, so a chooser has to return one of the candidates; a new
  // CertContext with equal contents is turned into null.
  CertContextPtr chosen = chooser(certificates, owner);
  // Only a certificate of the store may come back.
  if (chosen && std::find(certificates.begin(), certificates.end(), chosen) == certificates.end()) return nullptr;
  return chosen;
}

CertContextPtr GetCertificateFromStore(const std::vector<std::uint8_t>& serialNumber,
                                       const std::vector<std::uint8_t>& issuer) {
  HttpLog(u"[CertUtils.GetCertificateFromStore]");
  std::vector<CertContextPtr> certificates;
  const bool exists = LoadCertificateFolder(PersonalStoreFolder(), certificates);
  HttpLog(u"Cert store exist: " + LogNumber(exists ? 1 : 0));
  // SerialNumber and IssuerBlob return empty vectors when they fail, so empty keys could otherwise
  // match such a certificate.
  if (serialNumber.empty() || issuer.empty()) return nullptr;
  for (const CertContextPtr& cert : certificates) {
    if (cert->SerialNumber() == serialNumber && cert->IssuerBlob() == issuer) return cert;
  }
  return nullptr;
}

}  // namespace qv::transport

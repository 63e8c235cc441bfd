/*
 * Wraps an OpenSSL certificate and its optional key in one shared object, extracts the bytes that
 * identify it, turns encoded names into text and maps numeric handles to certificates.
 * SerialNumber and IssuerBlob give the pair by which the personal store is searched, while
 * SubjectBlob feeds CertBlobToStr for log lines. The handle table is process-wide and owns a
 * shared pointer per open handle, so a certificate lives until its handle is closed and its other
 * owners are gone.
 */
#include "transport/http/cert_context.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/text/utf.h"
#include "transport/http/http_log.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

std::vector<std::uint8_t> NameDer(const X509_NAME* name) {
  if (name == nullptr) return {};
  // With a null output pointer OpenSSL allocates the buffer itself, so it has to be released with
  // OPENSSL_free after the copy.
  unsigned char* out = nullptr;
  const int length = i2d_X509_NAME(name, &out);
  if (length <= 0) return {};
  std::vector<std::uint8_t> bytes(out, out + length);
  OPENSSL_free(out);
  return bytes;
}

struct HandleTable {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "certificate context"};
  std::unordered_map<CertHandle, CertContextPtr> entries;
  // Starts at 1 because OpenCertHandle answers 0 for "no certificate", and only counts up.
  CertHandle next = 1;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

CertContext::CertContext(X509* cert, EVP_PKEY* key, std::string sourceFile)
    : cert_(cert), key_(key), sourceFile_(std::move(sourceFile)) {
  // These references are paired with the frees in the destructor. The creator keeps its own
  // references and must still release them.
  if (cert_) X509_up_ref(cert_);
  if (key_) EVP_PKEY_up_ref(key_);
}

CertContext::~CertContext() {
  // Both free functions accept null, so a certificate without a key needs no check.
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

std::vector<std::uint8_t> CertContext::SerialNumber() const {
  // The content octets of the DER integer (a leading 0 byte kept when the
  // encoding has one), reversed.
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert_);
  if (serial == nullptr) return {};
  unsigned char* der = nullptr;
  const int length = i2d_ASN1_INTEGER(serial, &der);
  // Fewer than two bytes cannot hold the DER tag and length.
  if (length < 2) {
    OPENSSL_free(der);
    return {};
  }
  // Skips the tag and the first length byte; when the high bit of that byte is set, its low seven
  // bits count further length bytes. For example 02 02 12 34 gives offset 2 and content 12 34,
  // which is returned as 34 12.
  std::size_t offset = 2;
  if (der[1] & 0x80) offset += der[1] & 0x7F;
  std::vector<std::uint8_t> bytes;
  if (offset < static_cast<std::size_t>(length)) bytes.assign(der + offset, der + length);
  OPENSSL_free(der);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::vector<std::uint8_t> CertContext::IssuerBlob() const { return NameDer(X509_get_issuer_name(cert_)); }

std::vector<std::uint8_t> CertContext::SubjectBlob() const { return NameDer(X509_get_subject_name(cert_)); }

std::vector<std::uint8_t> CertContext::Encoded() const {
  unsigned char* out = nullptr;
  const int length = i2d_X509(cert_, &out);
  if (length <= 0) return {};
  std::vector<std::uint8_t> bytes(out, out + length);
  OPENSSL_free(out);
  return bytes;
}

std::u16string CertBlobToStr(const std::vector<std::uint8_t>& encodedName) {
  const unsigned char* p = encodedName.data();
  X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(encodedName.size()));
  std::string text;
  if (name != nullptr) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio != nullptr) {
      // Starts from the RFC 2253 form, but leaves non-ASCII characters unescaped, so the output is
      // UTF-8 as the conversion below needs, and separates the parts with a comma and a blank
      // instead of a bare comma.
      const unsigned long flags = (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
      if (X509_NAME_print_ex(bio, name, 0, flags) >= 0) {
        char* data = nullptr;
        // The data still belongs to the BIO and must be copied before BIO_free.
        const long length = BIO_get_mem_data(bio, &data);
        if (length > 0) text.assign(data, static_cast<std::size_t>(length));
      }
      BIO_free(bio);
    }
    X509_NAME_free(name);
  }
  // Catches every failure above in one place, as each of them leaves the text empty.
  if (text.size() < 2) {
    HttpLog(u"[CertBlobToStr] cannot convert blob to string.");
    return {};
  }
  std::u16string result = text::Utf8ToUtf16(text);
  HttpLog(u"[CertBlobToStr] output result string: " + result);
  return result;
}

CertHandle OpenCertHandle(CertContextPtr context) {
  if (!context) return 0;
  HandleTable& table = Table();
  std::lock_guard<qv::locks::Mutex> lock(table.mutex);
  const CertHandle handle = table.next++;
  table.entries.emplace(handle, std::move(context));
  return handle;
}

CertContextPtr LookupCertHandle(CertHandle handle) {
  HandleTable& table = Table();
  std::lock_guard<qv::locks::Mutex> lock(table.mutex);
  const auto it = table.entries.find(handle);
  // The pointer is copied under the lock, so the caller's certificate stays valid even if another
  // thread closes the handle right afterwards.
  return it == table.entries.end() ? nullptr : it->second;
}

bool CloseCertHandle(CertHandle handle) {
  HandleTable& table = Table();
  std::lock_guard<qv::locks::Mutex> lock(table.mutex);
  // False for an unknown handle and for a second close. Closing drops only the table's share of
  // the certificate.
  return table.entries.erase(handle) > 0;
}

}  // namespace qv::transport

// Certificates of the personal store, their keys and the certificate
// callbacks.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>

#include "platform/text/utf.h"
#include "tests/gateway/lib/test_pki.h"
#include "tests/transport/http/test_certificates.h"
#include "tests/transport/http/test_support.h"
#include "transport/http/cert_callbacks.h"
#include "transport/http/cert_store.h"

namespace qv::transport {
namespace {

using gateway::TestPki;
using testing::ScopedRegistry;
using testing::TempFolder;

// Tests how client certificates are loaded from a folder, found again by serial number and issuer,
// and handed on through callbacks, numeric handles and a chooser. Most tests write generated
// certificates into a temporary folder that a registry setting names as the store, then look them
// up through the public functions. A lookup key is the pair of serial number and encoded issuer,
// and it must match the stored certificate byte for byte. This helper supplies the serial bytes
// independently of the code under test.
std::vector<std::uint8_t> DerSerialContent(X509* cert) {
  unsigned char* der = nullptr;
  // With a null output pointer OpenSSL allocates the buffer itself, so the bytes must be copied
  // before OPENSSL_free releases it.
  const int length = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &der);
  // The first two bytes are the DER tag and length. A serial of 5 is encoded as 02 01 05, which
  // leaves 05.
  std::vector<std::uint8_t> content(der + 2, der + length);  // short form length for test serials
  OPENSSL_free(der);
  return content;
}

// Points the registry's store setting at a fresh folder, so lookups that take no path still read
// the test's files. The second PKI supplies certificates that the store does not hold. Members are
// destroyed in reverse order, so registry_ goes before the folder it names.
class CertStoreTest : public ::testing::Test {
 protected:
  CertStoreTest() { registry_.SetWeb(u"ClientCertificateStore", text::Utf8ToUtf16(store_.Path())); }
  std::string File(const char* name) const { return store_.Path() + "/" + name; }

  TestPki pki_;
  TestPki other_;
  TempFolder store_;
  ScopedRegistry registry_;
};

TEST_F(CertStoreTest, KeysAreTheReversedSerialAndTheEncodedIssuer) {
  const CertContext cert(pki_.ClientCert(), pki_.ClientKey());
  std::vector<std::uint8_t> expected = DerSerialContent(pki_.ClientCert());
  // DER writes the serial with its highest byte first, while SerialNumber gives the lowest byte
  // first.
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(cert.SerialNumber(), expected);
  // The CA signed the client certificate, so the client's issuer and the CA's subject must be the
  // same encoded name.
  EXPECT_EQ(cert.IssuerBlob(), CertContext(pki_.CaCert(), nullptr).SubjectBlob());
  EXPECT_NE(CertBlobToStr(cert.SubjectBlob()).find(u"CN=qv-test-client"), std::u16string::npos);
  EXPECT_EQ(CertBlobToStr({0x01, 0x02, 0x03}), u"");
}

TEST_F(CertStoreTest, FolderHoldsPemAndPkcs12Files) {
  testing::WritePem(File("a-client.pem"), {pki_.ClientCertPem(), pki_.ClientKeyPem()});
  testing::WritePem(File("b-ca.crt"), {pki_.CaCertPem()});
  testing::WritePkcs12(File("c-other.p12"), other_.ClientCert(), other_.ClientKey(), "");
  testing::WritePkcs12(File("d-locked.pfx"), other_.ServerCert(), other_.ServerKey(), "secret");
  // An encrypted key is skipped without asking for a pass phrase.
  testing::WritePem(File("e-encrypted.pem"),
                    {other_.ServerCertPem(), testing::EncryptedKeyPem(other_.ServerKey(), "secret")});
  testing::WritePem(File("f-garbage.pem"), {"not a certificate"});

  std::vector<CertContextPtr> certs;
  ASSERT_TRUE(LoadCertificateFolder(store_.Path(), certs));
  // Six files give four certificates, in file name order: a, b, c and e. The locked PKCS#12 file
  // and the garbage file are passed over without failing the load.
  ASSERT_EQ(certs.size(), 4u);
  EXPECT_TRUE(certs[0]->HasPrivateKey());
  EXPECT_FALSE(certs[1]->HasPrivateKey());
  EXPECT_TRUE(certs[2]->HasPrivateKey());
  EXPECT_EQ(X509_cmp(certs[2]->Cert(), other_.ClientCert()), 0);
  EXPECT_FALSE(certs[3]->HasPrivateKey());
  // A missing folder is a failure, unlike a folder with unreadable files in it.
  EXPECT_FALSE(LoadCertificateFolder(store_.Path() + "/missing", certs));
}

TEST_F(CertStoreTest, FindsACertificateByItsKeys) {
  testing::WritePem(File("ca.pem"), {pki_.CaCertPem()});
  testing::WritePem(File("client.pem"), {pki_.ClientCertPem(), pki_.ClientKeyPem()});
  // The search certificate is built without a key, so the key found below must have come from the
  // store's file.
  const CertContext wanted(pki_.ClientCert(), nullptr);
  const CertContextPtr found = GetCertificateFromStore(wanted.SerialNumber(), wanted.IssuerBlob());
  ASSERT_TRUE(found);
  EXPECT_EQ(X509_cmp(found->Cert(), pki_.ClientCert()), 0);
  EXPECT_TRUE(found->HasPrivateKey());

  const CertContext stranger(other_.ClientCert(), nullptr);
  EXPECT_FALSE(GetCertificateFromStore(stranger.SerialNumber(), stranger.IssuerBlob()));
  // An empty serial number matches nothing, even with an issuer that is in the store.
  EXPECT_FALSE(GetCertificateFromStore({}, wanted.IssuerBlob()));
}

TEST_F(CertStoreTest, RegistryNamesTheCertificateOfAnExecutionMode) {
  testing::WritePem(File("client.pem"), {pki_.ClientCertPem(), pki_.ClientKeyPem()});
  const CertContext wanted(pki_.ClientCert(), nullptr);
  const std::u16string product = u"Software\\Pellanor Interactive\\Quorvane\\";
  const std::u16string key = CertificateSettingsKey(u"NON_INTERACTIVE");
  EXPECT_EQ(key, u"WEB\\NonInteractiveMode");
  EXPECT_EQ(CertificateSettingsKey(u"INTERACTIVE"), u"WEB\\InteractiveMode");
  EXPECT_EQ(CertificateSettingsKey(u"NOT_SPECIFIED"), u"WEB");
  registry_.SetBinary(HKEY_CURRENT_USER, product + key, u"CertificateSerialNumber", wanted.SerialNumber());
  registry_.SetBinary(HKEY_CURRENT_USER, product + key, u"CertificateIssuer", wanted.IssuerBlob());

  struct Case {
    const char16_t* use;
    bool found;
  };
  // Serial and issuer stay in the registry throughout; the switch alone decides whether they are
  // used, and it accepts either case of Y.
  for (const Case& c : {Case{u"N", false}, Case{u"y", true}, Case{u"Y", true}}) {
    registry_.SetWeb(u"UseClientCertification", c.use, key);
    CertContextPtr cert;
    EXPECT_EQ(TryLoadClientCertFromReg(key, cert), c.found);
    EXPECT_EQ(cert != nullptr, c.found);
  }
  // Another mode's key has no certificate.
  CertContextPtr cert;
  EXPECT_FALSE(TryLoadClientCertFromReg(CertificateSettingsKey(u"INTERACTIVE"), cert));
}

TEST_F(CertStoreTest, CallbacksHoldOneCertificateAndItsKeys) {
  testing::WritePem(File("client.pem"), {pki_.ClientCertPem(), pki_.ClientKeyPem()});
  auto callbacks = NewCertCallbacks();
  std::vector<std::uint8_t> serial, issuer;
  callbacks->GetCertKeys(serial, issuer);
  EXPECT_TRUE(serial.empty() && issuer.empty());

  const CertContext wanted(pki_.ClientCert(), nullptr);
  callbacks->SetCertKeys(wanted.SerialNumber(), wanted.IssuerBlob());
  ASSERT_TRUE(callbacks->GetCertContext());
  callbacks->GetCertKeys(serial, issuer);
  EXPECT_EQ(serial, wanted.SerialNumber());
  EXPECT_EQ(issuer, wanted.IssuerBlob());

  // Keys of a certificate the store does not have leave nothing.
  const CertContext stranger(other_.ClientCert(), nullptr);
  // A failed lookup also drops the certificate held before, so a caller cannot go on using the
  // previous one by mistake.
  callbacks->SetCertKeys(stranger.SerialNumber(), stranger.IssuerBlob());
  EXPECT_FALSE(callbacks->GetCertContext());
  callbacks->GetCertKeys(serial, issuer);
  EXPECT_TRUE(serial.empty() && issuer.empty());

  callbacks->SetCertContext(std::make_shared<const CertContext>(pki_.ClientCert(), nullptr));
  callbacks->SetCertContext(nullptr);
  EXPECT_FALSE(callbacks->GetCertContext());

  EXPECT_FALSE(callbacks->GetIsCertAppliedFlag());
  EXPECT_FALSE(callbacks->GetShowCertDlgFlag());
  EXPECT_EQ(SharedCertCallbacks(), SharedCertCallbacks());
  EXPECT_NE(NewCertCallbacks(), NewCertCallbacks());
}

TEST(CertHandles, CertificatesCrossAsHandlesThatAreNeverReused) {
  TestPki pki;
  const CertContextPtr cert = std::make_shared<const CertContext>(pki.ClientCert(), nullptr);
  const CertHandle first = OpenCertHandle(cert);
  const CertHandle second = OpenCertHandle(cert);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(LookupCertHandle(first), cert);
  EXPECT_TRUE(CloseCertHandle(first));
  EXPECT_FALSE(LookupCertHandle(first));
  EXPECT_FALSE(CloseCertHandle(first));
  EXPECT_EQ(LookupCertHandle(second), cert);
  // The number of a closed handle is not given out again, so a stale handle finds nothing instead
  // of another certificate. Zero stands for no certificate.
  EXPECT_NE(OpenCertHandle(cert), first);
  EXPECT_EQ(OpenCertHandle(nullptr), 0u);
  EXPECT_FALSE(LookupCertHandle(0));
}

TEST_F(CertStoreTest, WithoutAChooserNothingIsChosen) {
  testing::WritePem(File("client.pem"), {pki_.ClientCertPem(), pki_.ClientKeyPem()});
  EXPECT_FALSE(SelectCertificateFromStore(0));
  // A chooser can only hand back a certificate of the store.
  auto previous = SetCertificateChooser([&](const std::vector<CertContextPtr>&, OwnerWindow) {
    return std::make_shared<const CertContext>(other_.ClientCert(), other_.ClientKey());
  });
  EXPECT_FALSE(SelectCertificateFromStore(0));
  // The chooser outlives this test unless it is replaced, and the lambda captures the fixture by
  // reference.
  SetCertificateChooser(previous);
}

}  // namespace
}  // namespace qv::transport

/*
 * Keeps one client certificate and two flags for each callbacks object, and finds certificates
 * named in the settings. TCertCallbacksImpl only forwards: certificate calls go to its
 * TCertInfoStore, flag calls to its TCertSettings. A certificate arrives either as a ready context
 * or as a serial number and issuer that are looked up in the personal store.
 * TryLoadClientCertFromReg stays apart from this state: it fills the caller's variable and leaves
 * it to the caller to pass the result to a callbacks object.
 */
#include "transport/http/cert_callbacks.h"

#include <mutex>

#include "platform/text/case.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/transport_registry.h"
#include "transport/http/cert_store.h"
#include "transport/http/http_log.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

// One lock for the stores and flags of every instance.
qv::locks::RecursiveMutex& CertStateLock() {
  // Built on first use. The lookup by keys runs under this lock, so a slow read of the certificate
  // folder in one instance holds up the others.
  static qv::locks::RecursiveMutex lock{qv::locks::Rank::kLeaf, "certificate callbacks"};
  return lock;
}

void LogSubject(const CertContextPtr& context, const char16_t* prefix, const char16_t* failure) {
  // A null context and a subject that CertBlobToStr cannot render both end as an empty text, and
  // so both write the failure message.
  const std::u16string subject = context ? CertBlobToStr(context->SubjectBlob()) : std::u16string();
  if (subject.empty()) {
    HttpLog(failure);
  } else {
    HttpLog(prefix + subject);
  }
}

}  // namespace

void TCertInfoStore::SetCertContext(CertContextPtr context) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  // Passing null empties the store, and does so without a log line.
  context_ = std::move(context);
  if (context_) {
    LogSubject(context_, u"[TCertInfoStore.SetCertContext] subject of certificate = ",
               u"[TCertInfoStore.SetCertContext] cannot get info about old certificate.");
  }
}

void TCertInfoStore::SetCertContext(const std::vector<std::uint8_t>& serialNumber,
                                    const std::vector<std::uint8_t>& issuer) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  // Dropped before the keys are checked, so empty keys or a failed lookup leave no certificate
  // instead of the former one.
  context_.reset();
  if (serialNumber.empty() || issuer.empty()) return;
  context_ = GetCertificateFromStore(serialNumber, issuer);
  LogSubject(context_, u"[TCertInfoStore.SetCertContext] subject of certificate = ",
             u"[TCertInfoStore.SetCertContext] cannot get info about applied certificate.");
}

CertContextPtr TCertInfoStore::GetCertContext() const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  // The caller gets a shared pointer of its own, so the certificate stays alive even when another
  // thread replaces it in the store.
  return context_;
}

void TCertInfoStore::GetCertKeys(std::vector<std::uint8_t>& serialNumber, std::vector<std::uint8_t>& issuer) const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  // Cleared before the check, so two empty vectors mean "no certificate" and old contents of the
  // caller's vectors never survive. The pair has the form that SetCertKeys expects and can be
  // handed back to it unchanged.
  serialNumber.clear();
  issuer.clear();
  if (!context_) return;
  serialNumber = context_->SerialNumber();
  issuer = context_->IssuerBlob();
  LogSubject(context_, u"[TCertInfoStore.GetCertKeys] subject of certificate = ",
             u"[TCertInfoStore.GetCertKeys] cannot get cert keys.");
}

void TCertSettings::SetIsCertAppliedFlag(bool applied) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  HttpLog(u"[TCertSettings.SetIsCertAppliedFlag] " + LogBool(applied));
  certApplied_ = applied;
}

bool TCertSettings::GetIsCertAppliedFlag() const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  HttpLog(u"[TCertSettings.GetIsCertAppliedFlag] " + LogBool(certApplied_));
  return certApplied_;
}

void TCertSettings::SetShowCertDlgFlag(bool show) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  showCertDlg_ = show;
}

bool TCertSettings::GetShowCertDlgFlag() const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertStateLock());
  return showCertDlg_;
}

void TCertCallbacksImpl::SetCertContext(CertContextPtr context) { store_.SetCertContext(std::move(context)); }
CertContextPtr TCertCallbacksImpl::GetCertContext() { return store_.GetCertContext(); }
void TCertCallbacksImpl::SetIsCertAppliedFlag(bool applied) { settings_.SetIsCertAppliedFlag(applied); }
bool TCertCallbacksImpl::GetIsCertAppliedFlag() { return settings_.GetIsCertAppliedFlag(); }
void TCertCallbacksImpl::SetShowCertDlgFlag(bool show) { settings_.SetShowCertDlgFlag(show); }
bool TCertCallbacksImpl::GetShowCertDlgFlag() { return settings_.GetShowCertDlgFlag(); }

void TCertCallbacksImpl::SetCertKeys(const std::vector<std::uint8_t>& serialNumber,
                                     const std::vector<std::uint8_t>& issuer) {
  // An empty serial number or issuer clears the stored certificate.
  store_.SetCertContext(serialNumber, issuer);
}

void TCertCallbacksImpl::GetCertKeys(std::vector<std::uint8_t>& serialNumber, std::vector<std::uint8_t>& issuer) {
  store_.GetCertKeys(serialNumber, issuer);
}

std::shared_ptr<TCertCallbacks> SharedCertCallbacks() {
  static qv::locks::Mutex creation{qv::locks::Rank::kLeaf, "certificate callbacks creation"};
  std::lock_guard<qv::locks::Mutex> lock(creation);
  // Created by the first call and returned by each later one, so a certificate or flag set through
  // one holder is seen by all holders.
  static const std::shared_ptr<TCertCallbacks> shared = std::make_shared<TCertCallbacksImpl>();
  return shared;
}

// The certificate and flags are separate from those of the shared instance; only the lock is
// common.
std::shared_ptr<TCertCallbacks> NewCertCallbacks() { return std::make_shared<TCertCallbacksImpl>(); }

std::u16string CertificateSettingsKey(std::u16string_view executionMode) {
  // The comparison is exact: u"interactive" in lower case falls through to u"WEB".
  if (executionMode == u"INTERACTIVE") return u"WEB\\InteractiveMode";
  if (executionMode == u"NON_INTERACTIVE") return u"WEB\\NonInteractiveMode";
  return u"WEB";
}

bool TryLoadClientCertFromReg(std::u16string_view settingsKey, CertContextPtr& certificate) {
  // Reset first, so each path that returns false leaves the caller with null.
  certificate.reset();
  HttpLog(u"[CertUtils.TryLoadClientCertFromReg] RegKey = " + std::u16string(settingsKey));
  try {
    // The default u"N" keeps the feature off unless it is set; the comparison ignores case, so
    // u"y" turns it on as well.
    const std::u16string use = shared::ReadProductRegValue(settingsKey, u"UseClientCertification", u"N");
    if (!text::EqualsNoCase(use, u"Y")) return false;
    std::vector<std::uint8_t> serialNumber;
    std::vector<std::uint8_t> issuer;
    // Both keys are required, as a serial number is unique only within its issuer.
    if (!shared::ReadProductRegBinary(settingsKey, u"CertificateSerialNumber", serialNumber) ||
        !shared::ReadProductRegBinary(settingsKey, u"CertificateIssuer", issuer)) {
      return false;
    }
    certificate = GetCertificateFromStore(serialNumber, issuer);
    return certificate != nullptr;
  } catch (const std::exception& failure) {
    // The lookup result is assigned as the last step of the try block, so certificate is still
    // null here and a failure looks like "not configured" to the caller.
    HttpLog(u"[CertUtils.TryLoadClientCertFromReg] failed:" + LogText(failure.what()));
    return false;
  }
}

}  // namespace qv::transport

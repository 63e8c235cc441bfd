#pragma once
// Where the HTTP component gets a client certificate when a server asks for
// one: a certificate the caller handed in, one found in the personal store
// by the keys kept in the settings or handed in, or one the user picks
// through the certificate chooser.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/http/cert_context.h"

namespace qv::transport {

class TCertCallbacks {
 public:
  virtual ~TCertCallbacks() = default;
  virtual void SetCertContext(CertContextPtr context) = 0;
  virtual CertContextPtr GetCertContext() = 0;
  virtual void SetIsCertAppliedFlag(bool applied) = 0;
  virtual bool GetIsCertAppliedFlag() = 0;
  virtual void SetShowCertDlgFlag(bool show) = 0;
  virtual bool GetShowCertDlgFlag() = 0;
  virtual void SetCertKeys(const std::vector<std::uint8_t>& serialNumber, const std::vector<std::uint8_t>& issuer) = 0;
  virtual void GetCertKeys(std::vector<std::uint8_t>& serialNumber, std::vector<std::uint8_t>& issuer) = 0;
};

// Holds at most one certificate.
class TCertInfoStore {
 public:
  void SetCertContext(CertContextPtr context);
  // The certificate found in the personal store by these keys (none when
  // either is empty or nothing matches).
  void SetCertContext(const std::vector<std::uint8_t>& serialNumber, const std::vector<std::uint8_t>& issuer);
  CertContextPtr GetCertContext() const;
  void GetCertKeys(std::vector<std::uint8_t>& serialNumber, std::vector<std::uint8_t>& issuer) const;

 private:
  CertContextPtr context_;
};

class TCertSettings {
 public:
  void SetIsCertAppliedFlag(bool applied);
  bool GetIsCertAppliedFlag() const;
  void SetShowCertDlgFlag(bool show);
  bool GetShowCertDlgFlag() const;

 private:
  bool certApplied_ = false;
  bool showCertDlg_ = false;
};

class TCertCallbacksImpl final : public TCertCallbacks {
 public:
  void SetCertContext(CertContextPtr context) override;
  CertContextPtr GetCertContext() override;
  void SetIsCertAppliedFlag(bool applied) override;
  bool GetIsCertAppliedFlag() override;
  void SetShowCertDlgFlag(bool show) override;
  bool GetShowCertDlgFlag() override;
  void SetCertKeys(const std::vector<std::uint8_t>& serialNumber, const std::vector<std::uint8_t>& issuer) override;
  void GetCertKeys(std::vector<std::uint8_t>& serialNumber, std::vector<std::uint8_t>& issuer) override;

 private:
  TCertInfoStore store_;
  TCertSettings settings_;
};

// The instance every server-link object of the process starts with.
std::shared_ptr<TCertCallbacks> SharedCertCallbacks();
// A new instance of its own.
std::shared_ptr<TCertCallbacks> NewCertCallbacks();

// The settings key of an execution mode: "WEB" for "NOT_SPECIFIED" (and any
// other text), "WEB\InteractiveMode", "WEB\NonInteractiveMode".
std::u16string CertificateSettingsKey(std::u16string_view executionMode);

// The certificate named by the keys under the settings key, when
// "UseClientCertification" is "Y" there and the personal store has it.
bool TryLoadClientCertFromReg(std::u16string_view settingsKey, CertContextPtr& certificate);

}  // namespace qv::transport

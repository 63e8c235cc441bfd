#pragma once
// The transport's own exception classes and the fixed texts of its failures.
#include <string>
#include <string_view>

#include "platform/automation/hresult.h"
#include "transport/errors/ole_error.h"

namespace qv::transport {

inline constexpr HRESULT kCancelRequestCode = static_cast<HRESULT>(0x80000481u);
inline constexpr HRESULT kInvalidResponseCode = static_cast<HRESULT>(0x80000482u);
inline constexpr HRESULT kClientCertificateCode = static_cast<HRESULT>(0x80000483u);
inline constexpr HRESULT kForbiddenCode = static_cast<HRESULT>(0x80040000u);
inline constexpr HRESULT kDisconnectedByAdminCode = static_cast<HRESULT>(0x80040435u);
inline constexpr HRESULT kProxyTimeoutCode = static_cast<HRESULT>(0x80040436u);
inline constexpr HRESULT kZrnAccessDeniedCode = static_cast<HRESULT>(0x80040437u);
// Positive codes: they reach callers as E_UNEXPECTED with the message.
inline constexpr HRESULT kNoSessionCode = 1001;
inline constexpr HRESULT kUnsupportedParameterCode = 5101;

// Marks the boundary between a message and the message of the failure below
// it; the client splits descriptions there.
inline constexpr std::string_view kErrorSeparator = "[ERR_SEP]";

namespace messages {
inline constexpr std::string_view kCanceledLastRequest = "Canceled Last request";
inline constexpr std::string_view kInvalidServerResponse = "Invalid server response";
inline constexpr std::string_view kClientCertificate = "Error of client certificate.";
inline constexpr std::string_view kSessionDisconnected =
    "Your Nimbrel session has been disconnected. Contact your system administrator for more information.";
inline constexpr std::string_view kDisconnectedByProxy = "You were disconnected by proxy. Please try to login again";
inline constexpr std::string_view kDisconnectedBySso =
    "You were disconnected by Orvalis SSO Service. Please try to login again";
inline constexpr std::string_view kServerNotAvailable = "Server is not available ";
inline constexpr std::string_view kForbidden = "403 Forbidden";
inline constexpr std::string_view kUnsupportedParameterType = "Unsupported parameter type!";
inline constexpr std::string_view kInvalidData =
    "Invalid Data. Cannot retrieve data from WEB server. Web server might be down.";
inline constexpr std::u16string_view kServerErrorInFRec = u"Server Error: %s in FRec: <\\n> %s.";
inline constexpr std::string_view kActionCanceled = "Action Canceled";
}  // namespace messages

// "Server has been disconnected while performing <function> action".
std::string ServerDisconnectedMessage(std::u16string_view functionName);
// "<class name> failed. Specific Connection Timeout '<name>' is not registered."
std::string TimeoutNotRegisteredMessage(std::string_view className, std::u16string_view timeoutName);

class ECancelRequestError : public EOleSysError {
 public:
  ECancelRequestError();
  HRESULT CancelCode() const { return kCancelRequestCode; }
};

class EInvalidResponseError : public EOleSysError {
 public:
  // The received text as bytes; it becomes the part after the separator.
  explicit EInvalidResponseError(std::string_view receivedText);
};

// Passes through the HTTP client even when that client is told not to raise.
class EUncatchableError : public EOleSysError {
 public:
  EUncatchableError(const std::string& message, HRESULT errorCode) : EOleSysError(message, errorCode) {}
};

class EClientCertificateError : public EUncatchableError {
 public:
  explicit EClientCertificateError(const std::string& message = std::string(messages::kClientCertificate),
                                   HRESULT errorCode = kClientCertificateCode)
      : EUncatchableError(message, errorCode) {}
};

class EDisconnectedError : public EOleException {
 public:
  EDisconnectedError(HRESULT code, const std::string& message) : EOleException(message, code), disconnectCode_(code) {}
  HRESULT DisconnectCode() const { return disconnectCode_; }

 private:
  HRESULT disconnectCode_;
};

class EDisconnectedByAdminError : public EDisconnectedError {
 public:
  EDisconnectedByAdminError();
};

class EProxyTimeoutError : public EDisconnectedError {
 public:
  EProxyTimeoutError();
};

class EZrnAccessDeniedError : public EDisconnectedError {
 public:
  EZrnAccessDeniedError();
};

// The error part of a server answer.
struct TVuvazadErrorInfo {
  HRESULT ErrorCode = 0;
  std::u16string ErrorText;
  std::u16string ErrorDetails;
};

// Nothing for code 0; otherwise an EOleException with the details (the text
// when the details are empty) and the code.
void RaiseVuvazadError(const TVuvazadErrorInfo& info);

}  // namespace qv::transport

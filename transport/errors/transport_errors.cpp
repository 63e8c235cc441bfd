/*
 * Builds the messages of the transport's failures and pairs them with their codes. The exception
 * constructors fix both, so a place that throws supplies at most the variable part.
 * RaiseVuvazadError does the same for an error that arrived in a server answer.
 */
#include "transport/errors/transport_errors.h"

#include "platform/text/utf.h"

namespace qv::transport {

std::string ServerDisconnectedMessage(std::u16string_view functionName) {
  return "Server has been disconnected while performing " + text::Utf16ToUtf8(functionName) + " action";
}

std::string TimeoutNotRegisteredMessage(std::string_view className, std::u16string_view timeoutName) {
  return std::string(className) + " failed. Specific Connection Timeout '" + text::Utf16ToUtf8(timeoutName) +
         "' is not registered.";
}

ECancelRequestError::ECancelRequestError()
    : EOleSysError(std::string(messages::kCanceledLastRequest), kCancelRequestCode) {}

// For the text "abc" the message is "Invalid server response[ERR_SEP]abc".
EInvalidResponseError::EInvalidResponseError(std::string_view receivedText)
    : EOleSysError(std::string(messages::kInvalidServerResponse) + std::string(kErrorSeparator) +
                       std::string(receivedText),
                   kInvalidResponseCode) {}

EDisconnectedByAdminError::EDisconnectedByAdminError()
    : EDisconnectedError(kDisconnectedByAdminCode, std::string(messages::kSessionDisconnected)) {}

EProxyTimeoutError::EProxyTimeoutError()
    : EDisconnectedError(kProxyTimeoutCode, std::string(messages::kDisconnectedByProxy)) {}

EZrnAccessDeniedError::EZrnAccessDeniedError()
    : EDisconnectedError(kZrnAccessDeniedCode, std::string(messages::kDisconnectedBySso)) {}

void RaiseVuvazadError(const TVuvazadErrorInfo& info) {
  // The code alone decides: texts that come with code 0 are ignored.
  if (info.ErrorCode == 0) return;
  const std::u16string& message = info.ErrorDetails.empty() ? info.ErrorText : info.ErrorDetails;
  // A positive code is thrown too and kept in the exception; HResultOfException later turns it
  // into E_UNEXPECTED.
  throw EOleException(text::Utf16ToUtf8(message), info.ErrorCode);
}

}  // namespace qv::transport

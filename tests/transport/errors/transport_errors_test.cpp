/*
 * Pins down how transport failures reach a caller: as an HRESULT and a text. Catch runs a callable
 * and reduces what it throws to a Raised pair, which the first two tests compare with their
 * tables. The third test goes the COM way instead, letting HandleMemberException turn an exception
 * into a result code plus an error object on the thread, and the last one fixes the wording of two
 * composed messages.
 */
#include "transport/errors/transport_errors.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "transport/errors/exception_hresult.h"

namespace qv::transport {
namespace {

// A literal such as 0x80000481 is unsigned and too large for a signed HRESULT, which a braced list
// would refuse as narrowing; the cast gives the negative value instead.
constexpr HRESULT Hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

struct Raised {
  HRESULT hr;
  std::string message;
};

// A normal return yields S_OK with a marker text, so a case that expects no exception is compared
// like the others. A type not derived from std::exception would pass through to the test
// framework.
Raised Catch(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const std::exception& e) {
    return {HResultOfException(e), e.what()};
  }
  return {S_OK, "nothing raised"};
}

TEST(TransportErrors, ClassesCarryTheirTextsAndReachCallersAsTheirHResults) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    HRESULT hr;
    std::string message;
  };
  // Among the OLE errors only the negative code survives as the HRESULT: -5 stays -5, while 0 and
  // 1001, which would read as success, become E_UNEXPECTED.
  const Case cases[] = {
      {"cancel", [] { throw ECancelRequestError(); }, Hr(0x80000481), "Canceled Last request"},
      {"invalid response", [] { throw EInvalidResponseError("x"); }, Hr(0x80000482),
       "Invalid server response[ERR_SEP]x"},
      {"client certificate", [] { throw EClientCertificateError(); }, Hr(0x80000483), "Error of client certificate."},
      {"403", [] { throw EDisconnectedError(Hr(0x80040000), "403 Forbidden"); }, Hr(0x80040000), "403 Forbidden"},
      {"by admin", [] { throw EDisconnectedByAdminError(); }, Hr(0x80040435),
       "Your Nimbrel session has been disconnected. Contact your system administrator for more information."},
      {"by proxy", [] { throw EProxyTimeoutError(); }, Hr(0x80040436),
       "You were disconnected by proxy. Please try to login again"},
      {"by SSO", [] { throw EZrnAccessDeniedError(); }, Hr(0x80040437),
       "You were disconnected by Orvalis SSO Service. Please try to login again"},
      {"OLE error with a negative code", [] { throw EOleException("neg", -5); }, -5, "neg"},
      {"OLE error with code 1001", [] { throw EOleSysError("Server is not available ", 1001); }, E_UNEXPECTED,
       "Server is not available "},
      {"OLE error with code 0", [] { throw EOleSysError("zero", 0); }, E_UNEXPECTED, "zero"},
      {"plain exception", [] { throw Exception("plain"); }, E_UNEXPECTED, "plain"},
      {"platform failure", [] { ThrowComError(E_OUTOFMEMORY); }, E_OUTOFMEMORY, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raised raised = Catch(c.raise);
    EXPECT_EQ(raised.hr, c.hr);
    // An empty expected text leaves the message unchecked, as for the platform failure.
    if (!c.message.empty()) {
      EXPECT_EQ(raised.message, c.message);
    }
  }
}

TEST(TransportErrors, ServerErrorsRaiseDetailsOrText) {
  struct Case {
    const char* name;
    TVuvazadErrorInfo info;
    HRESULT hr;
    std::string message;
  };
  // Details win over the text, which serves when they are empty. The non-BMP character is a
  // surrogate pair in UTF-16 and must come out as one four-byte UTF-8 sequence.
  const Case cases[] = {
      {"negative code with details", {Hr(0x80041234), u"text", u"details"}, Hr(0x80041234), "details"},
      {"positive code, text only", {7, u"text", u""}, E_UNEXPECTED, "text"},
      {"non-BMP text", {-3, u"\U0001F600", u""}, -3, "\xF0\x9F\x98\x80"},
      {"code 0 raises nothing", {0, u"text", u"details"}, S_OK, "nothing raised"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raised raised = Catch([&] { RaiseVuvazadError(c.info); });
    EXPECT_EQ(raised.hr, c.hr);
    EXPECT_EQ(raised.message, c.message);
  }
}

TEST(TransportErrors, MemberFailureLeavesErrorInformation) {
  const IID iid = GuidFrom("11111111-2222-3333-4444-555555555555");
  const HRESULT hr = HandleMemberException(EOleSysError("code 1001", 1001), iid, u"WIRESPAN.JWebRemApiLink");
  EXPECT_EQ(hr, E_UNEXPECTED);
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands the thread's error object over and clears it there, so the reference and
  // the strings read from it are the test's to free.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  BSTR description = nullptr;
  BSTR source = nullptr;
  GUID guid{};
  info->GetDescription(&description);
  info->GetSource(&source);
  info->GetGUID(&guid);
  EXPECT_EQ(BstrView(description), u"code 1001");
  EXPECT_EQ(BstrView(source), u"WIRESPAN.JWebRemApiLink");
  EXPECT_EQ(guid, iid);
  SysFreeString(description);
  SysFreeString(source);
  info->Release();
}

TEST(TransportErrors, ComposedMessages) {
  EXPECT_EQ(ServerDisconnectedMessage(u"GetBugValue"), "Server has been disconnected while performing GetBugValue action");
  EXPECT_EQ(TimeoutNotRegisteredMessage("THttpThr", u"CONNECTION_TIMEOUT"),
            "THttpThr failed. Specific Connection Timeout 'CONNECTION_TIMEOUT' is not registered.");
}

}  // namespace
}  // namespace qv::transport

// A cookie handed to the server object is a session credential: the debug
// log names the call but never shows the value.
#include <string>

#include "platform/automation/variant.h"
#include "tests/transport/api/api_fixture.h"
#include "tests/transport/support/transport_log_capture.h"

namespace qv::transport::testing {
namespace {

class CookieLog : public ServerApiTest {
 protected:
  TransportLogCapture log_;
};

TEST_F(CookieLog, ApplyCookieLogsTheCallWithoutTheValue) {
  VARIANT cookie;
  VariantInit(&cookie);
  cookie.vt = VT_BSTR;
  cookie.bstrVal = SysAllocString(u"lang=c0ffee5ecret42");
  EXPECT_EQ(api_->ApplyCookie(cookie), S_OK);
  VariantClear(&cookie);

  const std::string text = log_.Text();
  EXPECT_NE(text.find("ApplyCookie"), std::string::npos) << "the log was not written";
  EXPECT_EQ(text.find("c0ffee5ecret42"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::transport::testing

// A cookie handed to the server object is a session credential: the debug
// log names the call but never shows the value.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/automation/variant.h"
#include "shared/log/transport_log.h"
#include "tests/transport/api/api_fixture.h"

namespace qv::transport::testing {
namespace {

class CookieLog : public ServerApiTest {
 protected:
  CookieLog() {
    shared::TQvLoger& log = shared::TransportLog();
    log.SetOutputFormat("TEXT");
    log.SetPath(logs_.path());
    log.SetMask("ALL");
  }
  ~CookieLog() override { shared::TransportLog().SetMask("NONE"); }

  std::string LogText() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(logs_.path())) {
      std::ifstream file(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return all;
  }

  TempFolder logs_;
};

TEST_F(CookieLog, ApplyCookieLogsTheCallWithoutTheValue) {
  VARIANT cookie;
  VariantInit(&cookie);
  cookie.vt = VT_BSTR;
  cookie.bstrVal = SysAllocString(u"lang=c0ffee5ecret42");
  EXPECT_EQ(api_->ApplyCookie(cookie), S_OK);
  VariantClear(&cookie);

  const std::string text = LogText();
  EXPECT_NE(text.find("ApplyCookie"), std::string::npos) << "the log was not written";
  EXPECT_EQ(text.find("c0ffee5ecret42"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::transport::testing

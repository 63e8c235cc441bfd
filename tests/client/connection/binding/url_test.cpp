// The server URL a connection binds to, from the name its caller gives.
#include <gtest/gtest.h>

#include "client/core/connection/connection.h"
#include "platform/system/machine.h"
#include "platform/text/utf.h"

namespace {

// One row of the table: the name as the caller gives it, and the exact text expected from the
// normalization.
struct UrlCase {
  const char16_t* given;
  const char16_t* bound;
};

class NormalizeServerUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(NormalizeServerUrl, Table) {
  EXPECT_EQ(CQvConnection::NormalizeServerUrl(CBstr(GetParam().given)).Str(), GetParam().bound);
}

// The trailing slash makes no difference to the result. The library name is added to http and
// https names only, and not when it already occurs, be it in capitals or followed by more text as
// in "/extra". One slash after "http:" is not enough to count as a URL.
INSTANTIATE_TEST_SUITE_P(
    Names, NormalizeServerUrl,
    ::testing::Values(UrlCase{u"HTTP://Host:8080/Nbbin", u"http://host:8080/nbbin/wcomsrv.dll"},
                      UrlCase{u"HTTP://Host:8080/Nbbin/", u"http://host:8080/nbbin/wcomsrv.dll"},
                      UrlCase{u"https://Secure.Example/qv", u"https://secure.example/qv/wcomsrv.dll"},
                      UrlCase{u"HTTP://Host/Bin/WCOMSRV.DLL", u"http://host/bin/wcomsrv.dll"},
                      UrlCase{u"http://host/wcomsrv.dll/extra", u"http://host/wcomsrv.dll/extra"},
                      // Neither http nor https: a machine name, only lower-cased.
                      UrlCase{u"MyServer", u"myserver"},
                      UrlCase{u"ftp://Host/Bin", u"ftp://host/bin"},
                      UrlCase{u"http:/Host", u"http:/host"}));

TEST(NormalizeServerUrlEmpty, IsTheComputerName) {
  const std::u16string computer = qv::text::Utf8ToUtf16(qv::sys::ComputerName());
  // Guards the comparison below, which two empty texts would pass.
  ASSERT_FALSE(computer.empty());
  EXPECT_EQ(CQvConnection::NormalizeServerUrl(CBstr()).Str(), computer);
}

}  // namespace

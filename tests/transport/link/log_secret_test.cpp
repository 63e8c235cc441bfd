// Session tokens never reach the transport's debug log in clear, not even
// in the answer that hands them out.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shared/log/transport_log.h"
#include "tests/transport/link/link_fixture.h"

namespace qv::transport::testing {
namespace {

class LogSecret : public LinkTest {
 protected:
  LogSecret() {
    shared::TQvLoger& log = shared::TransportLog();
    log.SetOutputFormat("TEXT");
    log.SetPath(logs_.path());
    log.SetMask("ALL");
  }
  ~LogSecret() override { shared::TransportLog().SetMask("NONE"); }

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

TEST_F(LogSecret, TheLoginAnswerDoesNotShowTheToken) {
  OpenAndLogin(31, u"TKN-7f3e9a1c52");
  ASSERT_EQ(link_->SessionToken(), u"TKN-7f3e9a1c52");
  link_->Close();
  const std::string text = LogText();
  EXPECT_NE(text.find("Login started"), std::string::npos) << "the log was not written";
  EXPECT_EQ(text.find("7f3e9a1c52"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::transport::testing

// The conversion of tests into a new test-set folder over the server
// interface's fake: the request's shape, the server's failure and an
// answer without the folder's id.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/login_info.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/entities/test_plan/test_folders/convert_to_test_set.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/thread_error.h"

namespace {

// Runs the conversion call against a fake server. The constructor builds a logged-in link, and the
// fake's handler records each request and then answers from failure_ or answer_, which a test sets
// before it converts.
class ConvertToTestSet : public ::testing::Test {
 protected:
  ConvertToTestSet() {
    // The order matters: the context must exist before it takes the login, the session is built
    // from that login, and the project key is read from the session.
    link_.SetServer(&fake_);
    link_.NewContext();
    link_.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(), 0, 0,
                                                              CBstr(), CBstr(), CBstr(), CBstr());
    link_.Context()->userSession =
        std::make_unique<CQvUserSession>(link_.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"DEMO"),
                                         CBstr(u"Plan"), CBstr(), CBstr(u"8"), CBstr(), 0, CBstr());
    projectKey_ = link_.Context()->userSession.Get()->ProjectKey();
    project_ = AttachProjectData(projectKey_, CBstr(u"alice"), CBstr());
    QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [this](BSTR name, BSTR request, BSTR* out) {
      calls_.push_back(std::u16string(qv::BstrView(name)));
      request_ = std::u16string(qv::BstrView(request));
      // The members are read when the call arrives, so a test can switch between failure and
      // answer midway. A failure returns before the output is written.
      if (!failure_.empty()) return Global::MakeQvError(1002, failure_.c_str(), IID_NULL, IID_NULL);
      *out = qv::AllocBstr(answer_);
      return S_OK;
    });
  }
  ~ConvertToTestSet() override { DetachProjectData(projectKey_, CBstr(u"alice"), link_.LinkId()); }

  // Decodes the latest request into name and value pairs in the order they were sent, so
  // comparisons with it also check the order.
  std::vector<std::pair<std::u16string, std::u16string>> Sent() {
    CFrec record{CBstr(request_)};
    record.ReadRecord();
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
    return entries;
  }

  qv::testing::FakeServerApi fake_;
  CRemApiLinkXPtr link_;
  CBstr projectKey_;
  RefPtr<CProjectData> project_;
  std::vector<std::u16string> calls_;
  // Overwritten by each call, whereas calls_ grows.
  std::u16string request_;
  std::u16string answer_;
  std::u16string failure_;
};

TEST_F(ConvertToTestSet, SendsOnlyWhatIsGivenAndReturnsTheNewFolder) {
  CFrec answer;
  answer.AddLong(u"ID", 42);
  answer_ = answer.WriteText().Str();
  LONG id = -1;
  ASSERT_EQ(ConvertEntityToTestSetImpl(7, CBstr(u"Cycle 1"), CBstr(), CBstr(), &id, link_), S_OK);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(calls_, std::vector<std::u16string>{u"ConvertEntityToTestSet"});
  using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
  // The empty filter and grouping are left out altogether, not sent as empty values.
  EXPECT_EQ(Sent(), (Entries{{u"FATHERID", u"7"}, {u"Name", u"Cycle 1"}}));
  ASSERT_EQ(ConvertEntityToTestSetImpl(7, CBstr(u"C"), CBstr(u"[TS_STATUS]Ready"), CBstr(u"TS_NAME"), &id, link_), S_OK);
  EXPECT_EQ(Sent(), (Entries{{u"FATHERID", u"7"}, {u"Name", u"C"}, {u"TestFilter", u"[TS_STATUS]Ready"},
                             {u"GroupBy", u"TS_NAME"}}));
  // Without a place for the new id the call is refused with E_POINTER.
  EXPECT_EQ(ConvertEntityToTestSetImpl(7, CBstr(u"C"), CBstr(), CBstr(), nullptr, link_), E_POINTER);
}

TEST_F(ConvertToTestSet, FailuresAreNeverAMadeFolder) {
  LONG id = -1;
  failure_ = u"The server refused it.";
  EXPECT_EQ(qv::testing::ProductErrorOf(ConvertEntityToTestSetImpl(7, CBstr(u"C"), CBstr(), CBstr(), &id, link_)),
            std::make_pair(1002u, std::u16string(u"The server refused it.")));
  // The id started at -1, so 0 shows that the failing call itself reset it.
  EXPECT_EQ(id, 0);
  failure_.clear();
  answer_.clear();
  id = -1;
  // The server reports success here, but its empty answer holds no ID, which must still count as a
  // failure.
  EXPECT_TRUE(FAILED(ConvertEntityToTestSetImpl(7, CBstr(u"C"), CBstr(), CBstr(), &id, link_)));
  EXPECT_EQ(id, 0);
}

}  // namespace

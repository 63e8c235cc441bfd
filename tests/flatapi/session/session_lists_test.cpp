// The domain and project lists of the session exports against the sample
// server's domains (DEFAULT: Playground; DEMO: Sample, Release 2.1;
// TEMPLATES: Standard).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/qvclient.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "shared/frec/record.h"
#include "tests/flatapi/session/session_fixture.h"

namespace qv::flatapi {
namespace {

// The names the ...FromList export gives for positions 0 .. count - 1.
std::vector<std::string> Walk(int32_t (*item)(int32_t, char*), int32_t count) {
  std::vector<std::string> names;
  // Stops at the first non-zero answer, so a list that holds fewer names than count gives a
  // shorter vector. Comparing the size with count therefore shows that every position answered.
  for (int32_t i = 0; i < count; ++i) {
    char name[1023];
    if (item(i, name) != 0) break;
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> RecordNames(const std::string& text) {
  std::vector<std::string> names;
  qv::shared::TQvFileRec reader(true);
  reader.OpenString(text);
  while (reader.ReadRecord()) names.push_back(reader.GetAttr("dbname"));
  return names;
}

class SessionListsTest : public SessionExportsTest {
 protected:
  // The instance has to be initialised with the server's address before the login. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void Open() {
    ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
    ASSERT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 0) << LastError();
  }
  // The server's domains, one name list answer for both of its questions.
  void ServeDomains(const std::vector<std::u16string>& names) {
    qv::shared::TQvRecordW record;
    int n = 0;
    // Keys are the positions from 1, so {DEFAULT} becomes the single pair 1 = DEFAULT. Both
    // functions serve the same text, so the result doesn't depend on which of them is asked.
    for (const std::u16string& name : names) record.Add(qv::text::Utf8ToUtf16(std::to_string(++n)), name);
    for (const char16_t* function : {u"GetDomainList", u"GetVisibleDomains"})
      gateway_.Serve(function, gateway::Answer().Text(record.ToText()));
  }
};

TEST_F(SessionListsTest, ListsDomainsAndTheirProjectsByPosition) {
  Open();
  // Starts at a value no list can have, so a count that was not written would show up in the size
  // comparison below.
  int32_t count = -1;
  ASSERT_EQ(QvAPI_CreateDomainList(&count), 0) << LastError();
  const std::vector<std::string> domains = Walk(QvAPI_GetDomainFromList, count);
  ASSERT_EQ(domains.size(), static_cast<std::size_t>(count));
  EXPECT_NE(std::find(domains.begin(), domains.end(), "DEMO"), domains.end());
  // Past the end, and before the start: 2 without a text.
  for (int32_t position : {count, -1}) {
    char name[1023] = "untouched";
    EXPECT_EQ(QvAPI_GetDomainFromList(position, name), 2) << position;
    EXPECT_EQ(LastError(), "") << position;
  }

  ASSERT_EQ(QvAPI_CreateQvDatabasesListDmn("DEMO", &count), 0) << LastError();
  // Asked for one domain, the list gives bare project names, in this order and with nothing else
  // in it.
  EXPECT_EQ(Walk(QvAPI_GetDatabaseNameFromList, count), (std::vector<std::string>{"Sample", "Release 2.1"}));
  // No domain: nothing asked, the count untouched.
  count = 77;
  EXPECT_EQ(QvAPI_CreateQvDatabasesListDmn("", &count), 0);
  EXPECT_EQ(count, 77);

  ASSERT_EQ(QvAPI_CreateQvDatabasesList(&count), 0) << LastError();
  const std::vector<std::string> all = Walk(QvAPI_GetDatabaseNameFromList, count);
  // Across several domains the same projects carry their domain in front: Sample from the list
  // above is now DEMO.Sample.
  EXPECT_NE(std::find(all.begin(), all.end(), "DEMO.Sample"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "DEMO.Release 2.1"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "DEFAULT.Playground"), all.end());
}

TEST_F(SessionListsTest, TheSingleDefaultDomainListsBareProjectNames) {
  Open();
  // Replaces the domain answers after the login, which still ran against the sample's own. With
  // DEFAULT as the only domain the prefix is dropped: DEFAULT.Playground becomes Playground, and
  // the exact comparison also shows that no DEMO project is listed.
  ServeDomains({u"DEFAULT"});
  int32_t count = -1;
  ASSERT_EQ(QvAPI_CreateQvDatabasesList(&count), 0) << LastError();
  EXPECT_EQ(Walk(QvAPI_GetDatabaseNameFromList, count), (std::vector<std::string>{"Playground"}));
}

TEST_F(SessionListsTest, ProjectRecordsAreCutToTheCallersBuffer) {
  Open();
  // Goes in as the room in the buffer and comes back as the room the whole text needs. Here 5 goes
  // in, 4 characters and the terminator are written, and size ends equal to whole_size.
  int32_t size = 5;
  char buffer[5];
  ASSERT_EQ(QvAPI_CreateQvDatabasesListExDmn("DEMO", &size, buffer), 0) << LastError();
  char whole[1024];
  int32_t whole_size = sizeof whole;
  ASSERT_EQ(QvAPI_CreateQvDatabasesListExDmn("DEMO", &whole_size, whole), 0) << LastError();
  EXPECT_EQ(RecordNames(whole), (std::vector<std::string>{"Sample", "Release 2.1"}));
  // The reported size counts the terminator, hence the 1 added to strlen.
  EXPECT_EQ(whole_size, static_cast<int32_t>(std::strlen(whole) + 1));
  EXPECT_EQ(size, whole_size);
  EXPECT_EQ(std::strlen(buffer), 4u);
  EXPECT_EQ(std::string(buffer), std::string(whole, 4));
}

// Below 750 there are no domains, and the projects come from ProjectsList.
TEST_F(SessionListsTest, BelowVersion750ThereAreNoDomains) {
  // Registered before the instance is initialised, so that the connection is made by the
  // forwarding class and reports 7 and 2. The test needs no login.
  ServeVersion(kCurrentConnectionClass, 7, 2);
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  int32_t count = -1;
  EXPECT_EQ(QvAPI_CreateDomainList(&count), 0);
  EXPECT_EQ(count, 0);
  char name[1023] = "untouched";
  // Position 0 of this empty list answers 0 and clears the name, unlike the 2 given for a position
  // past the end when domains exist. The text put in beforehand proves that the name was written.
  EXPECT_EQ(QvAPI_GetDomainFromList(0, name), 0);
  EXPECT_STREQ(name, "");
}

TEST_F(SessionListsTest, WithoutAConnectionTheListsAnswerOne) {
  int32_t count = -1;
  char name[1023];
  // No version yet (below 750): no domains to ask for.
  EXPECT_EQ(QvAPI_CreateDomainList(&count), 0);
  EXPECT_EQ(count, 0);
  // Unlike the domain list, which can answer 0 with an empty count, these exports answer 1 when
  // there is no connection.
  EXPECT_EQ(QvAPI_CreateQvDatabasesList(&count), 1);
  EXPECT_EQ(QvAPI_GetDatabaseNameFromList(0, name), 1);
  EXPECT_EQ(QvAPI_GetSessionProperties(name), 1);
}

// Every test the cache names is refreshed, then the cache is empty.
TEST_F(SessionListsTest, CleaningTheTestsCacheEmptiesIt) {
  Open();
  // Stored directly, so the cache is known to hold an entry and the zero count below must come
  // from the clean-up.
  ApiCaches::Instance().tests.Store("Subject\\Nowhere", "999999");
  QvAPI_CleanUpTestsCache();
  EXPECT_EQ(ApiCaches::Instance().tests.Count(), 0u);
  QvAPI_CleanUpCache();
  EXPECT_FALSE(ProcessState::Instance().CurrentList());
}

}  // namespace
}  // namespace qv::flatapi

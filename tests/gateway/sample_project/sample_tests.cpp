#include "tests/gateway/sample_project/sample_tests.h"

#include <string>

#include "platform/text/utf.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::gateway {

const std::vector<SampleTest>& SampleTests() {
  static const std::vector<SampleTest> rows = {{1, 3, u"Sign in", u"MANUAL"}, {2, 3, u"Sign out", u"MANUAL"},
                                               {3, 4, u"Search", u"FLOW"}};
  return rows;
}

void SeedSampleTests(ProjectStore& store) {
  store.AddTable(TestSchema());
  store.AddTable(AllListsSchema());
  store.Insert(u"ALL_LISTS", 2, {{u"AL_FATHER_ID", u"0"}, {u"AL_DESCRIPTION", u"Subject"}});
  store.Insert(u"ALL_LISTS", 3, {{u"AL_FATHER_ID", u"2"}, {u"AL_DESCRIPTION", u"Account"}});
  store.Insert(u"ALL_LISTS", 4, {{u"AL_FATHER_ID", u"2"}, {u"AL_DESCRIPTION", u"Catalog"}});
  for (const SampleTest& test : SampleTests()) {
    store.Insert(u"TEST", test.id,
                 {{u"TS_NAME", test.name}, {u"TS_SUBJECT", qv::text::Utf8ToUtf16(std::to_string(test.folder))}, {u"TS_TYPE", test.type},
                  {u"TS_STEPS", u"0"}, {u"TS_TEST_VER_STAMP", u"1"}});
  }
}

}  // namespace qv::gateway

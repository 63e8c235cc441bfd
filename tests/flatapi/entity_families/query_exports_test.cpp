// The query exports against the real object model at the loopback
// gateway: the host's statements run on the test's project store, so the
// texts handed back are those of real rows.
#include <string>
#include <vector>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"

namespace qv::flatapi {
namespace {

constexpr char kTwoTests[] = "SELECT TS_TEST_ID, TS_NAME FROM TEST ORDER BY TS_TEST_ID";

class QueryExports : public EntityFamilies {};

TEST_F(QueryExports, Explore) {
  Hold(9, 2);
  Buffer header, data;
  int32_t count = -1, data_length = 0, header_length = 0;
  ASSERT_EQ(QvAPI_RunQuery(kTwoTests, &count, 1, header, data, &data_length, &header_length), 0) << LastError();
  std::printf("[%s]\n[%s]\n%d %d %d\n", header.str().c_str(), data.str().c_str(), count, data_length, header_length);
}

}  // namespace
}  // namespace qv::flatapi

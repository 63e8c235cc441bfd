/*
 * Builds the run listing for one test, choosing the columns by server version; readers take them
 * by position, so their order is fixed.
 */
#include "dialogs/run_dialog/run_query.h"

namespace qv::dialogs {

std::string TestRunsQuery(int32_t server_version, int32_t test_id) {
  const std::string id = std::to_string(test_id);
  // The join drops a run that has no matching CYCLE row.
  const std::string joined = " FROM RUN,CYCLE WHERE RUN.RN_TEST_ID = " + id +
                             " AND RUN.RN_CYCLE_ID = CYCLE.CY_CYCLE_ID  ORDER BY RN_RUN_ID DESC";
  if (server_version >= 800)
    return "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE_ID,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME,RN_TEST_INSTANCE,"
           "RN_TEST_ID" +
           joined;
  // Matched exactly: 760, for example, reaches the last statement, which reads RUN alone without a
  // join.
  if (server_version == 750)
    return "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME,RN_TEST_INSTANCE,"
           "RN_TEST_ID" +
           joined;
  if (server_version == 720)
    return "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME" + joined;
  return "SELECT RN_RUN_ID,RN_RUN_NAME,RN_CYCLE,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME FROM RUN WHERE "
         "RN_TEST_ID = " +
         id + " ORDER BY RN_RUN_ID DESC";
}

}  // namespace qv::dialogs

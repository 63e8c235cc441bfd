/*
 * Fills the store from the top down, folder, test set, instances, then runs, with each row naming
 * its parent by a fixed id that must match the row inserted before.
 */
#include "tests/gateway/sample_project/sample_runs.h"

#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::gateway {

void SeedSampleRuns(ProjectStore& store) {
  // CYCL_FOLD is not declared here, so it has to be in the store already.
  store.Insert(u"CYCL_FOLD", 12,
               {{u"CF_ITEM_NAME", u"Nightly"}, {u"CF_FATHER_ID", u"0"}, {u"CF_ITEM_PATH", u"AAAAAA"},
                {u"CF_ASSIGN_RCYC", u"-1"}, {u"CF_VER_STAMP", u"1"}});
  store.AddTable(TestSetSchema());
  store.Insert(u"CYCLE", 21, {{u"CY_CYCLE", u"Sprint 1"}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
  store.AddTable(TestInstanceSchema());
  store.AddTable(RunSchema());
  // `instance_row` and `instance_key` are the same id as number and as text; if they differed, the
  // run would point at another instance.
  const struct {
    long long instance_row, run;
    const char16_t *instance_key, *number, *name, *status, *date, *time;
  } runs[] = {{31, 51, u"31", u"1", u"Run_1", u"Passed", u"2026-12-01", u"09:00:00"},
              {32, 52, u"32", u"2", u"Run_2", u"Failed", u"2026-12-02", u"10:30:00"}};
  for (const auto& r : runs) {
    // The instance takes its run's status, so row 32 and run 52 both say Failed.
    store.Insert(u"TESTCYCL", r.instance_row,
                 {{u"TC_CYCLE_ID", u"21"}, {u"TC_TEST_ID", u"1"}, {u"TC_TEST_INSTANCE", r.number},
                  {u"TC_STATUS", r.status}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    store.Insert(u"RUN", r.run,
                 {{u"RN_CYCLE_ID", u"21"}, {u"RN_TESTCYCL_ID", r.instance_key},
                  {u"RN_TEST_ID", u"1"}, {u"RN_TEST_INSTANCE", r.number}, {u"RN_RUN_NAME", r.name},
                  {u"RN_STATUS", r.status}, {u"RN_EXECUTION_DATE", r.date}, {u"RN_EXECUTION_TIME", r.time},
                  {u"RN_DRAFT", u"N"}, {u"RN_RUN_VER_STAMP", u"1"}});
  }
}

}  // namespace qv::gateway

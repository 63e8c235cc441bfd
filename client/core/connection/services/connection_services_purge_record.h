#pragma once
// The request and answer records of the run purge.
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

// The unit count that marks a purge by date.
inline constexpr LONG QvDATE_PURGE = 5;

struct CPurgeRequest {
  CBstr testSetFilter;
  CBstr runFilter;
  LONG keepLast = 0;
  LONG unitCount = 0;
  bool stepsOnly = false;
};

// IDS, KEEPLAST, UNITS, STEPS_ONLY (only when asked for), then for a date
// OLDERDATE as month/day/year (and QvDATE_PURGE for that unit count), for
// a text or an integer OLDERTHAN, for anything else neither; then RUNS.
// A date outside the calendar fails with 5100.
HRESULT BuildPurgeRecord(const CPurgeRequest& request, const VARIANT& dateUnit, CFrec& record);

// What the server purged: the run ids, and the test instances whose status
// changed, each as up to three numbers ("a~b~c"; missing parts are -1).
struct CPurgeAnswer {
  struct TestInstance {
    LONG first = -1;
    LONG second = -1;
    LONG third = -1;
  };
  std::vector<CBstr> runIds;
  std::vector<TestInstance> testInstances;
};

// Reads the answer's RUNS and TSTESTS record lists (item ID of each).
CPurgeAnswer ReadPurgeAnswer(const CBstr& answerText);

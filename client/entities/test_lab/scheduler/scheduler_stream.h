#pragma once
// The record stream Run hands the execution controller: the header, the
// test and cleanup records, the test-type and the host-group records, each
// built by the stream builder that the test lab installs (until one is,
// Run fails with REGDB_E_CLASSNOTREG before the controller is called).
// The builder runs on Run's thread under the scheduler's lock and reads the
// scheduler through its members for builders; a failure of any part is
// Run's result and nothing is sent.
#include <memory>

#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class CTSScheduler;

class ISchedulerStreamBuilder {
 public:
  virtual ~ISchedulerStreamBuilder() = default;
  virtual HRESULT AddHeaderRecord(CTSScheduler& scheduler, CFrec& stream) = 0;
  // The test records of the instances `testData` names (all when empty),
  // the "<Any Host>" group record when needed and the cleanup records.
  virtual HRESULT AddTestRecords(CTSScheduler& scheduler, const VARIANT& testData, CFrec& stream) = 0;
  virtual HRESULT AddTestTypeRecords(CTSScheduler& scheduler, CFrec& stream) = 0;
  virtual HRESULT AddHostGroupRecords(CTSScheduler& scheduler, CFrec& stream) = 0;
};

// Null takes the builder out. Runs under way keep the one they took.
void SetSchedulerStreamBuilder(std::shared_ptr<ISchedulerStreamBuilder> builder);
std::shared_ptr<ISchedulerStreamBuilder> GetSchedulerStreamBuilder();

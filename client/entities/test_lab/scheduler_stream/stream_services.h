#pragma once
// What the record stream asks of others and tests replace: whether a test
// configuration holds data (the test configurations answer it) and the two
// clocks a planned time is moved between.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

namespace qv::test_lab {

class ITestConfigData {
 public:
  virtual ~ITestConfigData() = default;
  // True when configuration `configId` of test `testId` has an active data
  // relation; false when it has none or when any step of asking fails.
  virtual bool HasData(const CRemApiLinkXPtr& link, const CBstr& configId, const CBstr& testId) = 0;
};

// Asks the test configurations (TestConfigHasData): the connection's test
// factory, the test, its TestConfigFactory, the configuration and its
// GetActiveDataRelation.
std::shared_ptr<ITestConfigData> ObjectModelTestConfigData();

class IStreamClocks {
 public:
  virtual ~IStreamClocks() = default;
  // This machine's local time, as an automation date.
  virtual HRESULT LocalNow(DATE* now) = 0;
  // The connection's estimate of the server's current time.
  virtual HRESULT ServerNow(const CRemApiLinkXPtr& link, DATE* now) = 0;
};

// The process clock's local time and the link's server time.
std::shared_ptr<IStreamClocks> ProcessClocks();

struct StreamServices {
  std::shared_ptr<ITestConfigData> configData = ObjectModelTestConfigData();
  std::shared_ptr<IStreamClocks> clocks = ProcessClocks();
};

}  // namespace qv::test_lab

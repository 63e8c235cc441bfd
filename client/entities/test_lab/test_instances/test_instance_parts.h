#pragma once
// The requirement coverage of a test instance, which the requirements
// subsystem brings: it installs the part when it loads; until then an
// instance covers nothing (REGDB_E_CLASSNOTREG) and hands out no coverage
// factory.
#include <memory>

#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

class CQvBaseTSTest;

class ITestInstanceCoveragePart {
 public:
  virtual ~ITestInstanceCoveragePart() = default;
  // Covers the requirement (an id or a requirement object), or the ones
  // the filter selects below it, by the instance (type 12, its ID, whether
  // it is virtual).
  virtual HRESULT CoverRequirement(CQvBaseTSTest& instance, const VARIANT& requirement, const VARIANT& filter,
                                   bool recursive, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT CoverageFactory(CQvBaseTSTest& instance, const CRemApiLinkXPtr& link, IDispatch** factory) = 0;
};

// Installing null takes the part away again.
void SetTestInstanceCoveragePart(std::shared_ptr<ITestInstanceCoveragePart> part);
std::shared_ptr<ITestInstanceCoveragePart> TestInstanceCoveragePart();

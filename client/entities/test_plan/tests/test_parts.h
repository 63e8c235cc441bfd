#pragma once
// The parts of a test that later subsystems bring: its requirement
// coverage (requirements and traceability) and its business-process face
// (business components). Each subsystem installs its part when it loads;
// until then the test has no coverage to offer (REGDB_E_CLASSNOTREG) and
// no business-process face (E_NOINTERFACE, and no interface is one).
#include <cstddef>
#include <memory>

#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/variant.h"

class CQvBaseBusinessProcess;

class ITestCoveragePart {
 public:
  virtual ~ITestCoveragePart() = default;
  // Covers the requirement (an id or a requirement object), or the ones
  // the filter selects below it, by the test.
  virtual HRESULT CoverRequirement(CQvBaseBusinessProcess& test, const VARIANT& requirement, const VARIANT& filter,
                                   bool recursive, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT CoverageFactory(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch** factory) = 0;
  // Removes the test's coverage of a requirement (an id, a text or a
  // requirement object) or of an array of them, in one request.
  virtual HRESULT RemoveCoverage(CQvBaseBusinessProcess& test, const VARIANT& requirements,
                                 const CRemApiLinkXPtr& link) = 0;
};

class ITestBusinessProcessPart {
 public:
  virtual ~ITestBusinessProcessPart() = default;
  // Whether iid is one of the business-process faces of a test.
  virtual bool IsBusinessProcessFace(REFIID iid) = 0;
  // The face of a business-process test, sharing the test's entity; the
  // caller has checked the test's type.
  virtual HRESULT QueryFace(const std::shared_ptr<CQvBaseBusinessProcess>& test, const CRemApiLinkXPtr& link,
                            REFIID iid, void** face) = 0;
  // A flow test and the component standing for it in other flows are
  // locked together: the test's lock (lock true) or unlock is first sent
  // on to that component, marked as forwarded so that it does not come
  // back. S_OK and nothing sent for any other test. Called with no lock
  // of the test held.
  virtual HRESULT ForwardLock(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool lock) = 0;
  // After a post of a stored flow test: the component standing for it
  // forgets the lock the post let go on the server. Called with no lock
  // of the test held.
  virtual HRESULT AfterPost(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) = 0;
};

// What the business-process part keeps with a test entity, one object per
// slot (test_entity.h): the runtime parameters added since Load, the
// component standing for a flow test, the running picture download.
enum class TestPartSlot { kRuntimeParameters, kShadowComponent, kPictureDownload };
inline constexpr std::size_t kTestPartSlots = 3;

// The text marking a lock or unlock request forwarded between a flow test
// and the component standing for it.
inline constexpr const char16_t* kForwardedLockText = u"FORWARD_LOCKING";

// Installing null takes the part away again.
void SetTestCoveragePart(std::shared_ptr<ITestCoveragePart> part);
std::shared_ptr<ITestCoveragePart> TestCoveragePart();
void SetTestBusinessProcessPart(std::shared_ptr<ITestBusinessProcessPart> part);
std::shared_ptr<ITestBusinessProcessPart> TestBusinessProcessPart();

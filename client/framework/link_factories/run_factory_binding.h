#pragma once
// What a test instance asks of the run factory it hands out: to be bound
// to the instance (its test set, test, key text, instance number) and the
// instance's last run. The runs' factory class answers this face once the
// runs are part of the client; until then an instance binds the factory
// as the owner of its lists and has no last run to give.
#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

struct _IRunFactoryOfTestInstance : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("25588116-27CA-42EB-AA6C-61D3C1819BD8");

  virtual HRESULT InitializeForTestInstance(const CRemApiLinkXPtr& link, LONG testSetId, LONG testId,
                                            const VARIANT& instanceKey, LONG instanceNumber,
                                            VARIANT_BOOL instanceIsVirtual) = 0;
  // S_FALSE and no run when the instance has none.
  virtual HRESULT GetLastRun(LONG testId, LONG testSetId, LONG instanceId, IDispatch** run) = 0;

 protected:
  ~_IRunFactoryOfTestInstance() = default;
};

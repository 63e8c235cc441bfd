#pragma once
// The face through which a factory takes the answer records of its table
// that another factory's list answer carried: their fields reach the
// project's data cache under this factory's table and the records' keys.
#include "client/core/link/server_link.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

struct IFactoryAnswerIntake : public IUnknown {
  static constexpr IID kIid = qv::GuidFrom("213B9BBB-ED6D-4ADE-A610-0CE33115EEDD");

  // Forwards to the factory's InitializeFactory and answers its result.
  virtual HRESULT InitializeFactory(LONG ownerTypeCode, VARIANT ownerKey, VARIANT_BOOL ownerIsVirtual,
                                    const CRemApiLinkXPtr& link) = 0;
  // Reads the text as a list answer of the factory's own table.
  virtual HRESULT TakeAnswerText(BSTR text) = 0;
};

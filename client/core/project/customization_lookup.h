#pragma once
// The customization of an open project, found by its project key and user
// without a server link.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/core/project/customization_service.h"
#include "platform/automation/hresult.h"

// The project store's failure (5010 when there is no store for the key and
// user), E_POINTER for a null out-parameter, E_FAIL while the store has no
// customization yet.
HRESULT GetCustomizationObjectByKey(const CBstr& projectKey, const CBstr& userName,
                                    std::shared_ptr<ICustomizationService>* customization);

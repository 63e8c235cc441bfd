#pragma once
// The commit of the customization lists alone, without the reload a full
// commit makes: the lists' change text goes to the server as
// SetProjectCustomizationListsData {"Lists": text}, and the answer's
// "Lists" text (its "DIFF" of new numbers) is applied to the lists in
// place.
#include "client/core/link/server_link.h"
#include "client/entities/customization/customization.h"
#include "platform/automation/hresult.h"

namespace qv::customization {

// A non-empty change text needs the LISTS right: the user is in group 0,
// or the permissions grant changes to the LISTS table; else 1300 (message
// 265) and nothing is sent. Without a permissions object to ask, the
// server judges alone. No lock is held over the server call.
HRESULT CommitListsWithoutReload(CCustomization& core, const CRemApiLinkXPtr& link);

}  // namespace qv::customization

#pragma once
// Who may change the items of a dashboard page: the page's own right to
// be modified, "ac_modify_DashboardPage_public" for a public page or
// "ac_manage_DashboardPage_private" for a private one, asked by kind
// (ActionPermissionType). System users and members of the first group are
// not asked. No right refuses; a right on owned pages only needs the page's
// owner for a public page. A page that cannot be fetched refuses with its
// own error.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace dashboards {

// The factory's check before an item is added to or removed from the page
// of the id. noRightCode: the code of the refusal for no right at all.
HRESULT CheckPageItemsChange(const CRemApiLinkXPtr& link, LONG pageId, LONG noRightCode, REFCLSID source,
                             REFIID face);

}  // namespace dashboards

#pragma once
// Filters on the project a link has open: the project's answers about
// columns (its field metadata and customization, with the lenient value
// conversion of conditions), and the filter of no table and no lists that
// the connection's date conversions use, handed out as its "CFilter".
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/filters/filter_fields.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

// The failure of the project look-up when the link has no open project or
// the project has no field metadata.
HRESULT ProjectFilterFieldsOf(const CRemApiLinkXPtr& link, std::shared_ptr<IFilterFields>& fields);

// A filter on the link's project without a factory or history: it answers
// its state, its text and the date conversions; lists, fields and clones
// are E_UNEXPECTED.
HRESULT CreateProjectFilter(const CRemApiLinkXPtr& link, IDispatch** filter);

// Installs CreateProjectFilter as the connection's "CFilter".
void InstallFilterCreators();

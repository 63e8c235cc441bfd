#pragma once
// The customization service of the project a section's link has open,
// for the members that look groups or fields up in it; and the group an
// automation argument names.
#include <memory>

#include "client/core/project/customization_service.h"
#include "client/entities/customization/customization_section.h"

namespace qv::customization {

// The project store's service, without making one.
HRESULT ProjectCustomizationOf(const CCustomizationSection& section, std::shared_ptr<ICustomizationService>& service);

// The id of the group a name, group object or id names; an id the
// project's groups do not know is 1480 "The specified user group does not
// exist.".
HRESULT GroupIdOf(ICustomizationService& customization, const VARIANT& group, LONG* id);

// The customization's field of a table and column (its "Fields"
// collection's Field), a new reference.
HRESULT CustomizationFieldOf(ICustomizationService& customization, const CBstr& table, const CBstr& column,
                             IDispatch** field);

}  // namespace qv::customization

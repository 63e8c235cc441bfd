#pragma once
// The connection's component and resource column names, which the items
// of components bring up to date (SetComponentColumnMaps): the
// application-area service readies them with its maps for the link's
// project; while no service is installed there is nothing to bring up to
// date.
#include <memory>

#include "client/framework/factory_template/wrapper_extension_kinds.h"

std::shared_ptr<IComponentColumnMaps> MakeComponentColumnMaps();

#pragma once
// The field services of an inner entity (IQvBaseFieldServices), the face
// that extensions and the framework's services are handed: the map as
// loaded and the checked access, without item events.
#include <memory>

#include "client/framework/entity_object/qv_base_field.h"
#include "client/idl/entity_base.h"

// A new face over the entity, holding it.
HRESULT CreateFieldServices(std::shared_ptr<CQvBaseField> entity, IQvBaseFieldServices** services);

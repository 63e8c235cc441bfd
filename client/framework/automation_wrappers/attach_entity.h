#pragma once
// How a factory gives a new automation object its entity and server link
// (_IBaseFieldInternal::AttachEntity): both travel by reference in
// VARIANTs, the link as a CRemApiLinkXPtr*, the entity as a
// std::shared_ptr<CQvBaseField>*.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/variant.h"

// The two values AttachEntity takes; they point at link and entity, which
// must outlive the call.
VARIANT LinkArgument(const CRemApiLinkXPtr& link);
VARIANT EntityArgument(const std::shared_ptr<CQvBaseField>& entity);

// What AttachEntity reads from them: E_POINTER when either is not by
// reference or points nowhere, or the entity pointer is empty.
HRESULT ReadAttachArguments(const VARIANT& vLink, const VARIANT& vEntity, const CRemApiLinkXPtr*& link,
                            const std::shared_ptr<CQvBaseField>*& entity);

// Attaches an automation object (any of its interfaces) through its
// _IBaseFieldInternal face; E_NOINTERFACE when it has none.
HRESULT AttachEntityToWrapper(IUnknown* wrapper, const CRemApiLinkXPtr& link,
                              const std::shared_ptr<CQvBaseField>& entity);

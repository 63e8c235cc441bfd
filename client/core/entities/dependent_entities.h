#pragma once
// What the entities that depend on an owner of several possible types, and
// their factories, share with the client core: the factory of the owner's
// type, the column that names it, and the owner's id and type handed on.
#include <functional>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "client/idl/factory_base.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class CRemApiLinkXPtr;

// The column of a public entity key that holds the type of the entity it
// depends on; the other dependent entities name none.
inline constexpr std::u16string_view kPublicEntityKeyOwnerTypeColumn = u"PEK_RESOURCE_TYPE";

// The factory of the table a dependent entity names as its owner's type,
// through the link's factory lookup by table name.
HRESULT GetDependentTypeFactory(CRemApiLinkXPtr& link, const CBstr& dependentType, IBaseFactory** factory);

// Hands the receiver a VARIANT holding an array of two VARIANTs: the
// parent's numeric id (from the parent key text) and the entity type's
// name. A parent key that does not parse calls nothing and gives S_OK.
HRESULT PassParentIdAndTypeName(const CBstr& parentKey, const CBstr& typeName,
                                const std::function<HRESULT(const VARIANT& parentIdAndType)>& receiver);

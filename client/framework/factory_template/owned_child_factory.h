#pragma once
// A factory owned by an entity, for the factory properties of folder
// entities (a dashboard folder's sub-folders and pages, an analysis item
// folder's sub-folders and items, a favorite folder's sub-folders and
// favorites): a new factory of the child class bound to the open project
// under the entity's type code and key, so that its lists hold the
// entity's children and its new items belong to the entity.
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CQvBaseField;

// E_POINTER for a null out argument, E_INVALIDARG for a class no row has;
// a failed creation or binding is returned and nothing is handed out.
HRESULT CreateOwnedChildFactory(std::u16string_view childClass, LONG ownerTypeCode, const CBstr& ownerKey,
                                bool ownerIsNew, const CRemApiLinkXPtr& link, IDispatch** factory);

// A new factory of the class owned by the entity: under its type code, its
// key text and whether it is new (virtual), as CreateOwnedChildFactory.
HRESULT CreateFactoryOwnedBy(CQvBaseField& owner, LONG ownerTypeCode, std::u16string_view childClass,
                             const CRemApiLinkXPtr& link, IDispatch** factory);

// The owner's child factory of the class, kept in kept: made on the first
// call (under the owner's type code, its key text and whether it is new)
// and handed out again after. keptLock guards kept only and is never held
// while the factory is made, since making it takes a factory's lock; when
// two callers make one at once, every caller gets the one kept first.
HRESULT KeptOwnedChildFactory(CQvBaseField& owner, LONG ownerTypeCode, const CRemApiLinkXPtr& link,
                              std::u16string_view childClass, qv::locks::Mutex& keptLock, CComPtr<IDispatch>& kept,
                              IDispatch** factory);

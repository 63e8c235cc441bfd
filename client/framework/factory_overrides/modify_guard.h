#pragma once
// The owner's grant that guards the changes of a dependent factory's
// lists: granted unless the factory's entity type asks for its owner's
// permission; then only when the customization grants the current user
// the modify right on the table of the factory's owner type (an owner type
// nobody registered, or a project without customization, is no grant).
// The entities of the factory ask the same question before a put.
#include "client/framework/factory/base_factory.h"

bool IsModifyGranted(CBaseFactory& factory);

// The list cache of a guarded factory: 1421 "You do not have the required
// permissions to execute this action." without the grant (nothing is
// dropped), else the factory base's invalidation.
inline constexpr LONG kListCacheRefused = 1421;
// The removal of a guarded factory's items: 1422 with the same text.
inline constexpr LONG kRemovalRefused = 1422;
// The text of both refusals, from the string table.
HRESULT RefuseWithoutGrant(const CBaseFactory& factory, LONG code);

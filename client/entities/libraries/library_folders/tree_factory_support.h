#pragma once
// What the library-folder and library factories share: their lists name
// their owner folder by OWNER_ID and are sorted by the name column unless
// the filter sorts them; a removal drops the tree root's kept children;
// AddItem refuses an empty argument and, for a factory of no folder, a
// null one ("Unexpected empty parameter.").
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/factory_template/factory_template_core.h"

// OWNER_ID of the factory's owner when it has one with an id.
void AddOwnerFolder(CFactoryTemplateCore& factory, CFrec& request);
// The filter text sorted by the column unless it sorts itself.
CBstr SortedByName(CFactoryTemplateCore& factory, const CBstr& filter, const char16_t* nameColumn);
// S_OK when AddItem may go on with the argument: E_INVALIDARG for an
// empty one; for a null one, 0x80040057 "Unexpected empty parameter."
// unless the factory is owned by a folder.
HRESULT CheckAddArgument(CFactoryTemplateCore& factory, const VARIANT& data);
// Whether the factory is owned by an entity with an id.
bool HasOwnerFolder(CFactoryTemplateCore& factory);
// A new, unposted item of the factory, as AddItem makes one, without the
// adding event.
HRESULT NewUnpostedItem(CFactoryTemplateCore& factory, IDispatch** item);

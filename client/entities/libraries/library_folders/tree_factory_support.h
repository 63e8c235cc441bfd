#pragma once
// What the tree factories (folders, libraries and their parts, releases,
// cycles) share: their lists name their owner folder by OWNER_ID and are
// sorted by the name column unless the filter sorts them; a removal
// drops the tree root's kept children; AddItem refuses an empty
// argument and, for a factory of no folder, a null one ("Unexpected
// empty parameter.").
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/factory_template/factory_template_core.h"

// OWNER_ID of the factory's owner when it has one with an id.
void AddOwnerFolder(CFactoryTemplateCore& factory, CFrec& request);
// The filter text sorted by the column unless it sorts itself.
CBstr SortedByName(CFactoryTemplateCore& factory, const CBstr& filter, const char16_t* nameColumn);
// NewList of a tree factory: the factory's list of the filter sorted by
// its name column; E_POINTER for a null out slot, and anything thrown on
// the way is 5000 "Unknown error" rather than leaving the call.
HRESULT NewListByName(CFactoryTemplateCore& factory, BSTR filter, const char16_t* nameColumn, IList** list);
// S_OK when AddItem may go on with the argument: E_INVALIDARG for an
// empty one; for a null one, 0x80040057 "Unexpected empty parameter."
// unless the factory is owned by a folder.
HRESULT CheckAddArgument(CFactoryTemplateCore& factory, const VARIANT& data);
// The item AddItem makes of its argument (read through a reference):
// for null, a new item as the template's AddItem makes one; else the id
// of the parent it goes under, converted as any VARIANT converts to a
// long (a text that is no number names no parent: E_INVALIDARG), and a
// row posted under it in the parent column.
HRESULT AddOfArgument(CFactoryTemplateCore& factory, const VARIANT& data, const char16_t* parentColumn,
                      CComPtr<IDispatch>& item);
// Whether the factory is owned by an entity with an id.
bool HasOwnerFolder(CFactoryTemplateCore& factory);
// A new, unposted item of the factory, as AddItem makes one, without the
// adding event.
HRESULT NewUnpostedItem(CFactoryTemplateCore& factory, IDispatch** item);

#pragma once
// Reading the ids of the entities a list holds: into a map that finds an
// entity by its id text, or joined into one text for a request naming them.
// Both walk the list once, reading Count first; neither takes a lock (the
// list and its items guard themselves).
#include <string>

#include "client/core/text/cbstr.h"
#include "client/framework/children_lists/id_maps.h"
#include "client/idl/entity_base.h"
#include "client/idl/zeph.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

// A VARIANT cleared on every way out of a block.
struct HeldValue {
  VARIANT v;
  HeldValue() { VariantInit(&v); }
  ~HeldValue() { VariantClear(&v); }
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
};

// The object a list item holds, whatever its type tag says (VT_DISPATCH,
// VT_UNKNOWN, or either by reference); null for a value that is none.
IUnknown* ObjectOfItem(const VARIANT& item);

// The entity a list item holds; null for an item that holds none.
CComPtr<IBaseField> EntityOfItem(const VARIANT& item);

// The entity's ID as text (a number as its decimal text).
HRESULT IdTextOf(IBaseField* entity, std::u16string& idText);

// The entity at a 1-based position of the list and its ID text; the failing
// Item or ID read, or E_NOINTERFACE for an item that is no entity.
HRESULT EntityAt(IList* list, LONG position, CComPtr<IBaseField>& entity, std::u16string& idText);

// Adds every item of the list under its ID text (a number as its decimal
// text, a value that has no text under the empty text); a later item of
// an equal id text replaces the earlier. Entries already in the map stay.
// The first failing Count, Item or ID read is returned, the entries added
// so far kept; an item that is no entity is E_NOINTERFACE.
HRESULT CopyListItems(IList* list, ItemsById& items);

// The IDs of the list's entities joined by ",", with no separator at the
// end: an item that is no entity, or whose ID has no text, is left out.
// A failing Count leaves the output as it was; a failing ID read is
// returned with the text built so far; a failing Item read, or a COM error
// thrown, is returned as its own HRESULT and anything else thrown as the
// product's error 5000, each with its error information, and the text
// keeps what was built, trailing "," included.
HRESULT JoinListItemIds(IList* list, CBstr& ids);

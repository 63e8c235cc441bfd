#pragma once
// What the folder code reads of the server's records and of its lists: a
// folder's record (its ID and the FIELDS record, read for the son count,
// the father and the name) and the folder items of a sub-folder list.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/entity_folders.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace qv::entity_folders {

struct FolderKind;

struct FolderRecord {
  LONG id = 0;  // 0 when the record has none
  LONG sons = 0;
  LONG father = 0;
  CBstr name;
  CBstr fields;  // the FIELDS record text
};

// The record the reader stands on.
FolderRecord ReadFolderRecord(const FolderKind& kind, const CFrec& record);

// Each record of the text with only the comma-separated names, in their
// order; a name the record lacks gets an empty value.
CBstr PickFields(const CBstr& recordText, const CBstr& names);

// A VARIANT that is cleared when it goes.
struct HeldVariant {
  HeldVariant() { VariantInit(&v); }
  ~HeldVariant() { VariantClear(&v); }
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
  VARIANT v;
};

// The folder face of the list's item at a position from 1; throws
// E_NOINTERFACE for an item that is no folder object.
CComPtr<IBaseEntityFolder> FolderAt(IList* list, LONG index);
LONG CountOf(IList* list);

}  // namespace qv::entity_folders

/*
 * Unpacks the server's nested folder records, cuts record texts down to chosen fields, and reads
 * sub-folder lists, turning failed list calls into thrown errors.
 */
#include "client/entities/libraries/entity_folders/folder_records.h"

#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "platform/errors/com_error.h"

#include <string>
#include <vector>

namespace qv::entity_folders {

FolderRecord ReadFolderRecord(const FolderKind& kind, const CFrec& record) {
  FolderRecord read;
  read.id = record.Exists(u"ID") ? record.GetLong(u"ID") : 0;
  read.fields = record.Get(u"FIELDS");
  // FIELDS holds a record text of its own, so it needs a second reader, moved to its first record
  // before any value is read.
  CFrec fields(read.fields);
  fields.ReadRecord();
  read.sons = fields.GetLong(kind.sonsColumn);
  read.father = fields.GetLong(kind.fatherColumn);
  read.name = fields.Get(kind.nameColumn);
  return read;
}

CBstr PickFields(const CBstr& recordText, const CBstr& names) {
  std::vector<CBstr> wanted;
  std::u16string piece;
  // The added comma closes the last name; empty pieces are dropped, so "ID,,NAME" gives ID and
  // NAME.
  for (const char16_t c : names.Str() + u",") {
    if (c != u',') {
      piece += c;
    } else if (!piece.empty()) {
      wanted.emplace_back(piece);
      piece.clear();
    }
  }
  CFrec read(recordText);
  CFrec picked;
  while (read.ReadRecord() == 1) {
    for (const CBstr& name : wanted) picked.Add(name, read.Get(name));
    picked.EndRecord();
  }
  return picked.GetText();
}

CComPtr<IBaseEntityFolder> FolderAt(IList* list, LONG index) {
  HeldVariant item;
  ThrowIfFailed(list->get_Item(index, &item.v));
  CComPtr<IBaseEntityFolder> folder;
  // The type is checked before the pointer is used; QueryInterface gives folder its own reference,
  // which outlives the cleared item.
  if (item.v.vt != VT_DISPATCH || !item.v.pdispVal ||
      FAILED(item.v.pdispVal->QueryInterface(IID_IBaseEntityFolder, reinterpret_cast<void**>(&folder)))) {
    ThrowComError(E_NOINTERFACE);
  }
  return folder;
}

LONG CountOf(IList* list) {
  LONG count = 0;
  ThrowIfFailed(list->get_Count(&count));
  return count;
}

}  // namespace qv::entity_folders

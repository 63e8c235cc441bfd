#pragma once
// CVersionedEntitiesFactory: the version control of whole lists of a
// factory's entities (IVersionedEntitiesFactory), one implementation for
// every factory class that offers it. Each operation is one generic
// server call naming the table of the factory's entity type:
// "GetCheckedOutCount", "CheckOut", "CheckIn" and "UndoCheckout"; the
// entities' new fields that a check-out, check-in or undo answers go to
// the project's data cache under their versioned and their plain keys.
//
// It reads of its factory only the type code, the owner key and the link,
// and takes no lock of its own (the factory's lock is taken where the
// answer is stored).
#include "client/core/text/cbstr.h"
#include "client/framework/factory/base_factory.h"
#include "client/idl/zeph.h"

class CVersionedEntitiesFactory {
 public:
  explicit CVersionedEntitiesFactory(CBaseFactory& factory) : factory_(factory) {}

  HRESULT get_CheckedOutEntitiesCount(LONG* count);
  HRESULT CheckInEntities(IList* list, const CBstr& comments);
  HRESULT CheckOutEntities(IList* list, const CBstr& comments);
  HRESULT UndoCheckOutEntities(IList* list);

 private:
  // The table of the factory's entity type, as the type registry names it.
  CBstr TableName() const;
  // Sends the request with the generic call; a server failure is the
  // factory's error.
  HRESULT Send(const char16_t* operation, const CFrec& request, CBstr& answer);
  // The request of a list's entities (TABLE_NAME, OBJKEY), sent, and its
  // answer stored.
  HRESULT SendForList(const char16_t* operation, IList* list, const CBstr* comments, bool withVersion);

  CBaseFactory& factory_;
};

// The ids of the list's entities in list order, joined by "," (OBJKEY).
// Every item must answer IBaseField: a list holding anything else is the
// caller's mistake (E_NOINTERFACE, nothing sent), while an entity not yet
// on the server (no id) has nothing to check out and leaves no place in
// the text. A failing read is returned.
HRESULT BuildObjectKeyList(IList* list, CBstr& keys);

// The version number of an entity that stands for a version other than
// its current one, as its versioned face's version data tells; -1 for the
// current version, and for an entity without that face.
LONG NonCurrentVersionOf(IUnknown* entity);

#pragma once
// The factory classes of the object model as data. Every class is the same
// template (CQvBaseFactory) bound to its row: the server table and entity
// type code, whether its owner key starts as "-1" (the owned family: owned,
// child, tree and dependent factories), its own dual face, the further dual
// faces it registers for late binding after the four every factory has (in
// the row's order), the internal faces QueryInterface answers, how a factory
// of the class binds to a parent entity, the server function its lists are
// fetched with, and the columns that name an item's owner and an item.
//
// A class whose entity subsystem brings further faces or members of its own
// derives from the template and keeps its row.
#include <span>
#include <string_view>

#include "platform/automation/types.h"

enum class FactoryFamily : unsigned char {
  kPlain,  // owner key empty at construction
  kOwned,  // owner key text "-1" at construction
};

// The class's own face until the entity subsystem brings the class's
// interface: every such interface derives from one of these two.
enum class FactoryMainFace : unsigned char {
  kBaseFactory,    // IBaseFactory
  kBaseFactoryEx,  // IBaseFactoryEx (its Mail answers from the own face)
};

// How CreateFactoryForParent binds a new factory of the class to an entity.
enum class ParentBinding : unsigned char {
  kNone,        // the class cannot be bound to a parent: E_NOTIMPL
  kOwner,       // bound to the entity as its owner
  kDescriptor,  // takes the creating factory's entity type record first
};

// Internal faces QueryInterface answers only for the classes that have them.
enum FactoryClassFlag : unsigned {
  kChildrenListsFace = 1,  // _ISupportGetChildrenLists
  kSubtypesFace = 2,       // ISupportEntitySubtypes through QueryInterface
  // _IFactorySupportBatchLock through QueryInterface, and the class's items
  // answer _IEntitySupportBatchLock: the classes whose entities are locked
  // a whole list at a time (defects, requirements, runs, test instances,
  // tests).
  kBatchLock = 4,
  // ViewVersion opens an item at a stored version (tests); the other
  // versioned classes answer E_NOTIMPL.
  kViewsVersions = 8,
  // IVersionedEntitiesFactory through QueryInterface although the class
  // does not register it for late binding (resources).
  kVersionsFaceUnregistered = 16,
};

struct FactoryClass {
  std::u16string_view name;   // "CBugFactory"
  std::u16string_view table;  // empty until an extension names it
  LONG typeCode;
  FactoryFamily family;
  FactoryMainFace mainFace;
  // The further dual faces in registration order: 'S' ISearchableFactory,
  // 'M' IMailableFactory, 'V' IVersionedEntitiesFactory.
  std::u16string_view faces;
  unsigned flags;
  ParentBinding parent;
  // The server function of the table's list request: a member of the
  // server interface ("GetBugValue") or a generic call
  // ("GetSimpleKeyEntity").
  std::u16string_view fetchFunction;
  // The column of an item's owner (parent) id; empty: none.
  std::u16string_view ownerIdColumn;
  // The column whose text stands for an item (its ToString); empty: the
  // class's items have no text of their own.
  std::u16string_view nameColumn;

  bool Has(FactoryClassFlag flag) const { return (flags & flag) != 0; }
  // The position of a further face among the class's dual faces (4 for the
  // first after the common four); -1 when the class does not register it.
  int FacePosition(char16_t face) const;
};

// Every factory class, in the table's order.
std::span<const FactoryClass> FactoryClasses();
// Null for a name no row has.
const FactoryClass* FindFactoryClass(std::u16string_view name);
// The row's index in FactoryClasses().
std::size_t FactoryClassIndex(const FactoryClass& row);

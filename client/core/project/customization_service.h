#pragma once
// What the client core asks of a project's customization: its actions,
// users, user groups, lists, subtypes and field permissions. The
// customization subsystem implements these; the objects it hands to
// clients (groups, lists, subtype information) stay dispatch objects, and
// questions about them come back through this interface.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

class CRemApiLinkXPtr;

// Permission types of an action.
enum tagPERMISSION_TYPE : LONG {
  NO_PERMISSION = 0,
  BY_OWNER_ONLY_PERMISSION = 1,
  FULL_PERMISSION = 2,
};

// Answers of a field's modify right for one group.
inline constexpr LONG kFieldModifyGranted = 0;
inline constexpr LONG kFieldModifyNone = 1;
inline constexpr LONG kFieldModifyOwnerOnly = 2;

class ICustomizationAction {
 public:
  virtual ~ICustomizationAction() = default;
  // group: a group object (VT_DISPATCH), as the user's group list holds it.
  virtual HRESULT IsGroupPermited(const VARIANT& group, VARIANT_BOOL* permitted) = 0;
  // Whether the group holds the action only for the items its members own.
  virtual HRESULT IsOwnerGroup(const VARIANT& group, VARIANT_BOOL* ownerGroup) = 0;
  // The permission type (tagPERMISSION_TYPE) of the groups of a mask.
  virtual HRESULT ActionPermissionType(const CBstr& groupMask, LONG* type) = 0;
};

class ICustomizationUser {
 public:
  virtual ~ICustomizationUser() = default;
  // The user's groups: a new list of group objects.
  virtual HRESULT GroupsList(IList** groups) = 0;
};

class ICustomizationPermissions {
 public:
  virtual ~ICustomizationPermissions() = default;
  // kFieldModifyGranted when the group is in the field's grant-modify mask,
  // else kFieldModifyOwnerOnly when in its owner-sensible mask, else
  // kFieldModifyNone.
  virtual HRESULT CanModifyField(const CBstr& entityName, const VARIANT& field, const VARIANT& group,
                                 LONG* value) = 0;
  // The user name held in the entity's owner field.
  virtual HRESULT GetOwner(IDispatch* entity, CBstr& owner) = 0;
  // S_OK when the current user may delete items of the table.
  virtual HRESULT CheckCanRemoveItem(const CBstr& table) = 0;
  // S_OK when the current user may add, or change, items of the table;
  // S_FALSE when the table has no grant mask; a failure (1421) otherwise.
  virtual HRESULT CheckCanAddItem(const CBstr& table) = 0;
  virtual HRESULT CheckCanModifyItem(const CBstr& table) = 0;
  // S_OK when the current user may change the field of an item of the
  // table from the current text to the new one; otherwise the refusal
  // (1300 no permission, 1303 a key field, 1306 against the transition
  // rules) or the error met while deciding (of the item or of its owner).
  // item: the item's automation object (IBaseField), null when the change
  // is the client's own, made with no client object at hand. asWorkflow:
  // a workflow script makes the change; it is handed on to the item's own
  // field check.
  virtual HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& current,
                                      const CBstr& newText, bool asWorkflow) = 0;
  // The owner a change of the field is judged by where the item's table
  // takes its owner from a parent item (a design step its test's): the
  // parent is fetched here, so this is asked before the item's lock is
  // taken, since the parent's factory and lock rank before the item's.
  // S_FALSE, the owner empty and nothing fetched when the change is not
  // judged by such an owner. Permissions that know no owners keep this.
  virtual HRESULT InheritedOwnerOfChange(IDispatch*, const CBstr&, const CBstr&, CBstr& owner) {
    owner = CBstr();
    return S_FALSE;
  }
  // CheckCanModifyField given the owner InheritedOwnerOfChange found
  // (null when it found none to find): the check itself runs under the
  // item's lock and fetches no parent.
  virtual HRESULT CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field,
                                             const CBstr& current, const CBstr& newText, bool asWorkflow,
                                             const CBstr*) {
    return CheckCanModifyField(item, table, field, current, newText, asWorkflow);
  }
  // CheckCanRemoveItem of one item (its automation object, null when none
  // is at hand): where the table grants deletion only to an item's owner,
  // the item's owner decides. Permissions that judge by the table alone
  // keep this default.
  virtual HRESULT CheckCanRemoveItemOf(IDispatch*, const CBstr& table) { return CheckCanRemoveItem(table); }
};

// The entity subtypes of one table, numbered from 1.
class ISubtypeCollection {
 public:
  virtual ~ISubtypeCollection() = default;
  virtual HRESULT Count(LONG* count) = 0;
  virtual HRESULT Item(LONG index, VARIANT* item) = 0;
  virtual HRESULT Name(IDispatch* item, CBstr& name) = 0;
  // The item's subtype information object, a new reference.
  virtual HRESULT Info(IDispatch* item, IDispatch** info) = 0;
};

class ICustomizationService {
 public:
  virtual ~ICustomizationService() = default;
  // Binds the customization to a copy of the caller's link; called on
  // every request the project store serves.
  virtual HRESULT Initialize(const CRemApiLinkXPtr& link) = 0;
  // The customization's dispatch interface, a new reference.
  virtual HRESULT QueryDispatch(IDispatch** customization) = 0;

  virtual HRESULT Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) = 0;
  virtual HRESULT User(const CBstr& name, std::shared_ptr<ICustomizationUser>& user) = 0;

  // User groups: the whole collection as a new list of group objects; a
  // group object by name or by id (S_OK with a new reference, S_FALSE or a
  // failure when there is none); the id of a group object.
  virtual HRESULT Groups(IList** groups) = 0;
  virtual HRESULT GroupByName(const CBstr& name, IDispatch** group) = 0;
  virtual HRESULT GroupById(LONG id, IDispatch** group) = 0;
  virtual HRESULT GroupId(IDispatch* group, LONG* id) = 0;

  // The groups of a module of the project (a new list of group objects).
  virtual HRESULT ModuleGroups(LONG moduleId, IList** groups) = 0;
  // The customization list of an id, a new reference.
  virtual HRESULT List(LONG id, IDispatch** list) = 0;
  virtual HRESULT Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) = 0;
  virtual HRESULT Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) = 0;

  // The module of a number, as the project's extensions name theirs: a new
  // reference to an object of the customization's modules collection. The
  // default asks the customization's automation object ("Modules", then
  // its "Module" of the number).
  virtual HRESULT Module(LONG id, IDispatch** module);
};

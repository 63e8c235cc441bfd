#pragma once
// What an entity object asks of the world around it: the connection's item
// events, the project's field metadata and customization, and the server
// operations (fetch, lock, post) of its factory. The factory hands every
// entity it creates one of these; it outlives the entity.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class CQvBaseField;

class IEntityServices {
 public:
  virtual ~IEntityServices() = default;

  // ---- the connection's item events (only fired when a wrapper is given)
  // false when a sink vetoes the read or the put.
  virtual bool FireGettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) = 0;
  virtual void FireGetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) = 0;
  virtual bool FireSettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) = 0;
  virtual void FireSetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, const VARIANT& value) = 0;

  // ---- the connection's item events of a post (fired with a wrapper)
  // false when a sink refuses the post of a posted item. Without an event
  // source (the defaults) nothing is fired and nothing refuses.
  virtual bool FireUpdatingItem(const CBstr&, IDispatch*) { return true; }
  // After a CREATE; after a POST.
  virtual void FireAddItem(const CBstr&, IDispatch*) {}
  virtual void FireUpdateItem(const CBstr&, IDispatch*) {}

  // ---- the entity's extensions
  // Offers a put to each extension in turn: S_FALSE when none handled it,
  // else the handling extension's result. An extension may leave a value
  // to put instead in replacement (VT_EMPTY or VT_NULL keep the caller's).
  virtual HRESULT OfferPutToExtensions(const CBstr& field, const VARIANT& value, IDispatch* item,
                                       VARIANT* replacement) = 0;

  // ---- field metadata of the entity's project
  // A property of the field (SF_TABLE_NAME, SF_IS_REQUIRED ...); S_FALSE
  // with an empty text when the metadata does not know the field.
  virtual HRESULT FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) = 0;
  // The value a client reads for a stored text, by the field's type.
  virtual HRESULT TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) = 0;
  // A reference field's id turned into what clients read (the referenced
  // item or name); other fields' values are left as they are.
  virtual HRESULT IdToReference(const CBstr& field, VARIANT* value) = 0;
  // A reference field's item object or item name turned into the
  // referenced id; other fields' values are left as they are.
  virtual HRESULT ReferenceToId(const CBstr& field, VARIANT* value) = 0;
  // The stored text of a put value, checked against the field's type, list
  // or tree (root), and required flag. blankAllowed lets a blank text of a
  // required field through.
  virtual HRESULT PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root,
                               bool blankAllowed) = 0;
  // The field is set by the server or by dedicated methods only.
  virtual bool IsManagedField(const CBstr& field) = 0;
  // Data hiding: the field reads as empty text for this user.
  virtual bool IsHiddenField(const CBstr& field, bool tableSupportsHiding) = 0;

  // ---- customization
  // S_OK when the user may change the field from the loaded text to the
  // new one; else the refusal's code as an HRESULT. item: the entity's
  // automation object, null when the put has none. asWorkflow: the put is
  // a workflow script's, judged by the workflow's permissions.
  virtual HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& from,
                                      const CBstr& to, bool asWorkflow) = 0;
  // Asked before the entity's lock is taken: the owner a change of the
  // field is judged by where the entity's table takes it from a parent
  // item, which is fetched for it; S_FALSE when the change is not judged
  // so. The check under the lock is then given it.
  virtual HRESULT InheritedOwnerOfChange(IDispatch*, const CBstr&, const CBstr&, CBstr& owner) {
    owner = CBstr();
    return S_FALSE;
  }
  virtual HRESULT CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field,
                                             const CBstr& from, const CBstr& to, bool asWorkflow, const CBstr*) {
    return CheckCanModifyField(item, table, field, from, to, asWorkflow);
  }
  // The subtype (by the subtype column's value) lists the field.
  virtual HRESULT IsFieldRelevantToSubtype(const CBstr& table, const CBstr& subtype, const CBstr& field,
                                           bool& relevant) = 0;
  virtual HRESULT SubtypeName(const CBstr& table, const CBstr& subtype, CBstr& name) = 0;
  // The id of the table's default subtype; empty when it has none.
  virtual HRESULT DefaultSubtype(const CBstr& table, CBstr& subtype) = 0;
  // The project's subtype object of a table and subtype value.
  virtual HRESULT GetSubtypeInfo(const CBstr& table, const CBstr& subtype, IDispatch** info) = 0;

  // ---- the customization's permissions of an item (any item, given as
  // its automation object)
  // The user name in the item's owner field.
  virtual HRESULT EntityOwner(IDispatch* item, CBstr& owner) = 0;
  // S_OK when the user may delete items of the table; the refusal's
  // failure otherwise.
  virtual HRESULT VerifyRemoveItem(IDispatch* item, const CBstr& table) = 0;

  // ---- server operations of the entity's factory
  // Reads the entity's field group from the server into its field map.
  virtual HRESULT LoadFieldGroup(CQvBaseField& entity, int group) = 0;
  virtual HRESULT LockEntity(CQvBaseField& entity) = 0;
  virtual HRESULT UnlockEntity(CQvBaseField& entity) = 0;
  // Sends the entity's post record with the post call of its table and
  // gives the server's answer (a record text). A failure comes back with
  // the server's error information set, as the entity type's error.
  virtual HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) = 0;
  // Sends the entity's mail request; the answer is not needed.
  virtual HRESULT SendMail(CQvBaseField& entity, const CBstr& request) = 0;

  // An event another object of the project sends the entity (see
  // CEntityFetchAndLock::Notify): its code, its parameter, and the answer
  // the entity gives.
  virtual HRESULT NotifyEntity(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer) = 0;

  // ---- what the entity's automation faces hand on
  virtual HRESULT IsEntityLocked(CQvBaseField& entity, bool& locked) = 0;
  // Locks the entity; changed tells whether it changed on the server since
  // it was read.
  virtual HRESULT LockEntityReportingChange(CQvBaseField& entity, bool& changed) = 0;
  // The user and machine that hold the entity's lock; two empty texts when
  // it is free (CEntityFetchAndLock::GetLockParams).
  virtual HRESULT GetEntityLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine) = 0;
  // The two halves of a lock that the entity's factory sends for a whole
  // list in one call: the entity's lock request, S_FALSE when it needs no
  // lock (CEntityFetchAndLock::BuildLockRequest), and the reading of its
  // record of the answer (CEntityFetchAndLock::ApplyLockAnswer). Services
  // whose entities take no part in such locks keep the defaults.
  virtual HRESULT BuildEntityLockRequest(CQvBaseField&, CBstr& request) {
    request = CBstr();
    return E_NOTIMPL;
  }
  virtual HRESULT ApplyEntityLockAnswer(CQvBaseField&, const CBstr&, bool& changed) {
    changed = false;
    return E_NOTIMPL;
  }
  // Reads the entity, or one of its fields, again from the server.
  virtual HRESULT RefreshEntity(CQvBaseField& entity) = 0;
  virtual HRESULT RefreshEntityField(CQvBaseField& entity, const CBstr& field) = 0;

  // ---- the user's session and project
  // Memo fields travel as HTML and are read and put as plain text.
  virtual bool HtmlMemo() = 0;
  // The group mask the user's session received at connect.
  virtual CBstr UserGroup() = 0;
  // The connection's choice of mail sent by the server in the background.
  virtual HRESULT AsyncMailEnabled(bool& enabled) = 0;
  // The session runs the project's workflow scripts.
  virtual bool WorkflowMode() = 0;
  // The project parameter is "Y" in any case.
  virtual bool IsProjectParamYes(const CBstr& name) = 0;
  // The entity's related data of a code, a record text; S_FALSE when the
  // entity has none under the code, E_NOTIMPL when it has none at all.
  virtual HRESULT RelatedData(CQvBaseField& entity, LONG code, CBstr& text) = 0;
  // The subject tree's node of an id, a new reference.
  virtual HRESULT TreeNode(LONG id, IDispatch** node) = 0;
  // The entity's related data of a code at an index (-1: all indexes
  // together); S_FALSE and an empty text when the entity has none there,
  // E_NOTIMPL when it has none at all.
  virtual HRESULT RelatedDataAt(CQvBaseField&, LONG /*code*/, LONG /*index*/, CBstr& text) {
    text = CBstr();
    return S_FALSE;
  }
};

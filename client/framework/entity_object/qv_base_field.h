#pragma once
// CQvBaseField: the entity object behind every item the object model hands
// out. It keeps the item's field values as text, reads them (fetching a
// missing field group through its services), checks and stores new values,
// and carries the item's id. Entity classes derive from it.
//
// Thread-safe: one re-entrant lock per entity covers the field map, the
// flags, the groups and the overrides. The services are called with it held
// (fetch, lock and post act on this entity). The connection's item events
// go to outside code and are raised with it let go; callers that name the
// item for its events (reads, puts, PostEx, _BeforePost_, _AfterPost_) must
// not hold it either.
//
// An entity held by a shared pointer can subscribe to its project's
// notifications (the project keeps it alive while it tells it); it leaves
// when it goes, and its registration follows its key.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/project/subscription_registry.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/entity/field_value_map.h"
#include "client/framework/entity_object/entity_services.h"
#include "client/framework/entity_object/lockable.h"
#include "client/idl/helpers.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/system/critical_section.h"
#include "platform/locks/ranked.h"

// Who makes a put. A workflow script's assignment skips the subtype and
// managed-field rules and lets a required field be blanked; the mark goes
// with the one put, never with the session, so puts on other threads keep
// every check. A permitted assignment is also judged by the workflow's
// field permissions rather than the user's. A client's check is a client's
// put that stops before it stores anything; its mark goes with the one put
// too, so a put on another thread meanwhile stores as usual.
// The numbers of the first three are what an entity's extension is told;
// a client's check of a put is told as a client's put marked as a check.
enum class PutOrigin { kClient, kWorkflowAssignment, kPermittedWorkflowAssignment, kClientCheck };

inline bool IsWorkflowAssignment(PutOrigin origin) {
  return origin == PutOrigin::kWorkflowAssignment || origin == PutOrigin::kPermittedWorkflowAssignment;
}

class CQvBaseField : public ISubscriber, public std::enable_shared_from_this<CQvBaseField> {
 public:
  static constexpr int kFieldGroups = 4;

  // typeInfo and services outlive the entity.
  CQvBaseField(const EntityTypeInfo& typeInfo, IEntityServices& services);
  ~CQvBaseField() override;
  CQvBaseField(const CQvBaseField&) = delete;
  CQvBaseField& operator=(const CQvBaseField&) = delete;

  // ---- set up by the factory --------------------------------------------
  // The flags and the id: a virtual entity gets the next temporary id of
  // its type instead of the given one. An id that is a key text gives the
  // entity that key (an item of a version or a baseline) and its number. dataHiding: the entity's table is
  // among the project's tables that support data hiding.
  void InitializeState(bool isVirtual, bool isNew, bool hasVirtualFather, const VARIANT& id, bool dataHiding);
  // Hands over field group 0 to 3: its names become known to the entity.
  // Nothing happens when the same list (by identity and change count) was
  // handed over last.
  HRESULT SetFieldGroup(const std::vector<CBstr>* names, LONG changeCount, int group);
  // The group's names joined by ","; for group 3, those of group 0 that
  // group 3 lacks (all of group 0 without a group 3).
  CBstr GetFieldGroupNames(int group);
  // The ids around this entity in its list: the page of index, pages being
  // the type's fetch chunk size. A virtual entity keeps none.
  HRESULT SetNeighborhood(const std::vector<CBstr>* ids, LONG index);
  // The same from the argument of _IBaseField::_SetNeighborhood_, a list's
  // ids (see neighborhood_argument.h): only the page's are read and kept,
  // as text; E_POINTER when it points at no ids.
  HRESULT _SetNeighborhood_(const VARIANT& ids, LONG index);
  std::vector<CBstr> Neighborhood();
  // Binds the entity to the project the link has open, then sets the flags
  // and the id as InitializeState does; whether the table supports data
  // hiding comes from the project's customization. 1021 without a
  // connected project, 5010 when its store or customization is missing.
  HRESULT InitializeEntity(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool hasVirtualFather,
                           const VARIANT& id);

  // ---- identity and flags -------------------------------------------------
  HRESULT get_ID(VARIANT* id);
  HRESULT get_AutoPost(VARIANT_BOOL* autoPost);
  HRESULT put_AutoPost(VARIANT_BOOL autoPost);
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual);
  HRESULT get_Modified(VARIANT_BOOL* modified);
  bool AnyModified();
  const CBstr& TableName() const { return typeInfo_.tableName; }
  const EntityTypeInfo& TypeInfo() const { return typeInfo_; }
  HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock);
  HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock);
  // The text that keys the entity in the project's caches: its key's once
  // InitializeEntity gave it one (following the id), else the id's. An
  // entity seen through an owner (a link) adds the owner's key, so that
  // each owner's factory finds its own object.
  virtual CBstr GetKeyText();
  // The version or baseline the entity's key names, as a request carries
  // it: BASELINE_ID for a key inside a baseline, else VERSION_NUMBER for a
  // versioned key; nothing for any other entity.
  void AddVersionOrBaseline(CFrec& request);
  // Every field back to its value as loaded.
  HRESULT Undo();
  // Locking, refresh and post, by the entity's services. An entity whose
  // lock is its owner's (a design step's is its test's) replaces the
  // three, and answers false to LocksOwnRowOnChange: a first change then
  // does not lock the entity's own row, and the entity locks its owner
  // before the put, with its own lock let go.
  virtual HRESULT get_IsLocked(VARIANT_BOOL* locked);
  virtual HRESULT LockObject(VARIANT_BOOL* changed);
  virtual HRESULT UnLockObject();
  virtual bool LocksOwnRowOnChange() const { return true; }
  // Who holds the entity's lock: two empty texts when it is free.
  HRESULT GetLockParams(CBstr& user, CBstr& machine);
  // The entity's part in a lock its factory sends for a whole list
  // (entity_batch_lock.cpp): its lock request (TYPE, KEY, VERSION,
  // FIELDS), S_FALSE and none when it needs no lock; then its record of the
  // answer, whose fresh values, when the server sent some, replace the
  // entity's (refreshed, optional, tells).
  HRESULT GetBatchLockRequest(CBstr& request);
  HRESULT ApplyBatchLockAnswer(const CBstr& answer, VARIANT_BOOL* refreshed);
  HRESULT Refresh();
  HRESULT RefreshField(const CBstr& name);
  // PostEx reverting the changes when the server refuses them.
  HRESULT Post();

  // ---- post (entity_post.cpp) --------------------------------------------
  // Sends the changes: S_FALSE when there was nothing to send. Without
  // undoOnFailure a refused post leaves the changes for another try.
  // flag goes unchanged to the three steps. An entity class whose post
  // may go elsewhere, or that has more to do once its row is stored,
  // replaces it; Post and the automation objects' posts come here.
  virtual HRESULT PostEx(IDispatch* wrapper, bool undoOnFailure, LONG flag);
  // The post record for the in-record's keys (CREATE or POST). S_FALSE
  // when nothing is modified: record is then empty, or the unlock request
  // when the entity is locked and AutoUnlock is set.
  // Entity classes that send more with a post (owner columns ...) add it
  // in BuildPostRecordLocked, which Post takes too.
  virtual HRESULT _BeforePost_(const CBstr& inRecord, CBstr& record, IDispatch* wrapper, LONG flag);
  // Sends the record; entity classes with their own server call override
  // it.
  virtual HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag);
  // Applies the server's answer: the new id and values of a CREATE, the
  // version stamp of a POST; the fields are unmodified after it.
  HRESULT _AfterPost_(const CBstr& answer, IDispatch* wrapper, LONG flag);
  // _AfterPost_ of a post the entity did not send itself (a list's), then
  // what a CREATE leaves to tell once the entity's lock is let go.
  HRESULT AfterPostFromList(const CBstr& answer, IDispatch* wrapper, LONG flag);
  // The entity's record among the records of several entities in one
  // request (entity_post_record.cpp): TYPE and ID, then METHOD and the
  // values as _BeforePost_ writes them, except that a CREATE sends every
  // loaded field but the virtual ones and the key column; the record is
  // ended, so the next entity's follows. S_FALSE and nothing appended when
  // there is nothing to post.
  HRESULT BuildPostRecord(CFrec& records);

  // ---- project notifications (entity_subscription.cpp) ------------------
  // Registers the entity with its project (InitializeEntity) under its key
  // {type code, key text}, below the parent key (its owner's; kind -1:
  // none); registering again moves it below the new parent. E_UNEXPECTED
  // when the entity is not bound to a project or not held by a shared
  // pointer.
  HRESULT Subscribe(const CKeyedText& parentKey);
  // The key the entity is registered under; kind -1 when it is not.
  CKeyedText SubscriptionKey();
  // The key it was registered below (its factory's owner, whose kind is
  // -1 for a factory without one); kind -1 and an empty text when it is
  // not registered.
  CKeyedText SubscriptionParentKey();
  // An event of the project, handled by the services (under the entity's
  // lock): the text is the event's parameter on the way in and its answer
  // on the way out.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // The entity's owner event: tells the object registered under the key
  // the entity was registered below (its owner: the test of a design step
  // ...) the event, and gives its answer (the text too); S_FALSE when the
  // entity has no owner or the owner is not loaded. Call it without the
  // entity's lock: the owner takes its own.
  HRESULT SendOwnerEvent(LONG eventValue, CBstr& text);
  // Tells the objects registered below the entity's key whose type code is
  // kind (-1: all of them) the event; a failure a factory or list
  // registered there answers (the project's registry does not look at the
  // answers of single entities), else S_OK. Without the entity's lock, as
  // SendOwnerEvent.
  HRESULT NotifyDependents(LONG eventValue, CBstr& text, LONG kind = -1);

  // ---- mail (entity_mail.cpp) --------------------------------------------
  // options: the bits of what the mail shows. Mail of tables other than
  // BUG, REQ and TEST is refused with 1081.
  HRESULT Mail(const CBstr& sendTo, const CBstr& sendCc, LONG options, const CBstr& subject,
               const CBstr& comment);
  HRESULT MailEx(const CBstr& sendTo, const CBstr& sendCc, const CBstr& sendBcc, LONG options,
                 const CBstr& subject, LONG priority, const CBstr& comment);

  // ---- field access -------------------------------------------------------
  // current: the value by the field's type; else the text as loaded (the
  // original of a modified field). wrapper: the item's automation object,
  // given when the item events are to be fired; they are raised with the
  // entity's lock let go, so a read or put naming the item is not made
  // under that lock.
  HRESULT GetFieldValue(const CBstr& name, VARIANT* value, IDispatch* wrapper, bool current);
  // Entity classes override the two for the columns they handle, calling
  // the base for the others.
  virtual HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper);
  // The extensions first, then SetFieldValue.
  virtual HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient);
  // The checked store. Entity classes whose values another object keeps
  // (the entities of extension-defined types) replace it; the put's
  // offers and checks before it stay the entity's.
  virtual HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                PutOrigin origin = PutOrigin::kClient);

  // Typed access. The getters leave -1, -1.0, 0 or false when the value
  // cannot be read as the type.
  HRESULT GetFieldString(const CBstr& name, CBstr& text);  // S_FALSE when empty
  HRESULT PutFieldString(const CBstr& name, const CBstr& text);
  HRESULT GetFieldLong(const CBstr& name, LONG* value);
  HRESULT PutFieldLong(const CBstr& name, LONG value);
  HRESULT GetFieldLongLong(const CBstr& name, LONGLONG* value);
  HRESULT GetFieldDouble(const CBstr& name, double* value);
  HRESULT PutFieldDouble(const CBstr& name, double value);
  HRESULT GetFieldDate(const CBstr& name, DATE* value);
  HRESULT PutFieldDate(const CBstr& name, DATE value);
  HRESULT GetFieldBool(const CBstr& name, bool* value);
  HRESULT PutFieldBool(const CBstr& name, bool value);

  // Runs every check of a put and stores nothing; ok is 1 when it passed.
  HRESULT _VerifyPutFieldWithErrorOnFail(const CBstr& name, const VARIANT& value, IDispatch* wrapper, LONG* ok);
  // The modified flag; when modified and value is given, the text as
  // loaded.
  HRESULT _IsFieldModified(const CBstr& name, VARIANT_BOOL* modified, VARIANT* value);
  HRESULT _UndoField(const CBstr& name);
  // A workflow script's put: judged by the workflow's permissions when
  // trusted, or in workflow mode unless the project's
  // DISABLE_WORKFLOW_PERMISSIONS says otherwise; outside workflow mode an
  // untrusted put is refused with 1300.
  HRESULT _put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, bool trusted);
  // The owner user of an item, and whether the user may remove it, as the
  // customization's permissions say (E_POINTER without an item).
  HRESULT _GetEntityOwner(IDispatch* item, CBstr& owner);
  HRESULT _VerifyRemoveItem(IDispatch* item, const CBstr& table);
  // As GetFieldString; a name that is no field is looked up in the
  // entity's related data instead (E_NOTIMPL when it has none).
  HRESULT GetFieldStringOrRelated(const CBstr& name, CBstr& text);
  // The related data the project keeps of the entity under a code: the
  // code's record, that of one index (a negative index is E_INVALIDARG),
  // or all its indexes together. S_FALSE and an empty text when the
  // entity has none.
  HRESULT GetRelatedData(LONG code, CBstr& text);
  HRESULT GetRelatedDataAt(LONG code, LONG index, CBstr& text);
  HRESULT GetRelatedDataAll(LONG code, CBstr& text);
  // Names the entity's class on the debugger output channel.
  virtual void DebugDump();

  // ---- the map, for the fetch and post of the entity --------------------
  void ApplyRecord(const CBstr& recordText);
  void SetLoadedFieldValue(const CBstr& name, const CBstr& value);
  void SetFieldValueKeepOriginal(const CBstr& name, const CBstr& value);
  void ClearFieldModified(const CBstr& name);
  bool IsFieldModified(const CBstr& name);
  bool IsFieldLoaded(const CBstr& name);
  // -1 unknown, 0 not loaded, 1 loaded; value and group of a known field.
  int GetValueAndGroup(const CBstr& name, CBstr& value, int& group);
  // The name and current text of every modified field.
  std::vector<std::pair<CBstr, CBstr>> ModifiedFields();

  // ---- multi-value fields (entity_multi_value.cpp) -----------------------
  // The field's text as a new multi-value object; 5210 when the field's
  // SF_IS_MULTIVALUE is not "Y".
  HRESULT get_FieldMultiValue(const CBstr& name, IMultiValue** value);
  // Stores the object's Text as put_Field does, every check of a put
  // applying; wrapper: the item's automation object, which the
  // connection's item events name (none: no events). E_INVALIDARG without
  // an object.
  HRESULT put_FieldMultiValue(const CBstr& name, IMultiValue* value, IDispatch* wrapper = nullptr);

  // ---- version faces (entity_versions.cpp) -------------------------------
  // Without version control in the project: no object (0, false) and
  // S_FALSE. With it: a version-control object bound to this entity
  // (self), the key text and the link; the version-control subsystem's
  // version-data object, made for the same.
  HRESULT get_VC(const std::shared_ptr<CQvBaseField>& self, const CBstr& keyText, IDispatch** vc,
                 const CRemApiLinkXPtr& link);
  HRESULT get_VersionData(const std::shared_ptr<CQvBaseField>& self, const CBstr& keyText, IDispatch** data,
                          const CRemApiLinkXPtr& link);
  HRESULT get_VersionNumber(const std::shared_ptr<CQvBaseField>& self, const CBstr& keyText, LONG* number,
                            const CRemApiLinkXPtr& link);
  HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly);

  // ---- per-entity required flags -----------------------------------------
  // An entity whose fields' required flags follow its type (a
  // requirement's) reloads them here once its type changed. Called with no
  // lock of the entity held, before a put, a post and a field object's
  // read of a required flag, so that it may ask its factory; the base's
  // flags are the metadata's, read as they are needed.
  virtual HRESULT RefreshTypedFieldProperties() { return S_OK; }
  // The field's required flag read anew: the metadata's SF_IS_REQUIRED in
  // the base.
  virtual HRESULT UpdateFieldRequired(const CBstr& name) { return _RestoreRequired_(name); }
  HRESULT _SetRequired_(const CBstr& name, VARIANT_BOOL required);
  HRESULT _GetRequired_(const CBstr& name, VARIANT_BOOL* required);
  HRESULT _RestoreRequired_(const CBstr& name);
  // The root of a list or tree field, kept by the node's id.
  HRESULT _SetRoot_(const CBstr& name, IDispatch* node);
  // Null when the field has no root.
  HRESULT _GetRoot_(const CBstr& name, IDispatch** node);
  HRESULT _RestoreRoot_(const CBstr& name);

  // ---- answers entity classes replace (entity_base_answers.cpp) ----------
  // True when the type has an attachment column and it holds "Y".
  HRESULT get_HasAttachment(VARIANT_BOOL* has);
  // The defect-link factory of the entity: 5210 here, for a type that has
  // none.
  virtual HRESULT get_BugLinkFactory(IDispatch** factory);
  // The entity's link factory: none here (null and S_OK).
  virtual HRESULT get_LinkFactory(IDispatch** factory);
  // Adds the names of group 0 whose field refers to another table
  // (SF_REFERENCE_TABLE not empty).
  void GetReferenceFields(std::vector<CBstr>& names);
  // An answer record of another table than the entity's (TABLE_NAME, in
  // any case); false for one without TABLE_NAME.
  bool TableNameDiffers(const CFrec& record) const;

  // ---- subtypes -----------------------------------------------------------
  // Whether the field may be set given the entity's subtype.
  HRESULT CheckFieldForSubtype(const CBstr& column, PutOrigin origin);
  // The subtype of an entity on the server may be fixed by its type.
  HRESULT CheckSubtypeChange(const CBstr& column);
  // A new entity of a type with subtypes starts with the table's default
  // subtype, kept over an undo.
  HRESULT InitDefaultSubtype();
  // Null when the entity has no subtype; E_NOTIMPL when its type has none.
  HRESULT get_EntitySubtype(IDispatch** subtype);

  // ---- fetch, refresh, notification and lock state ----------------------
  // The services' fetch and lock act on the entity under this lock.
  qv::locks::CriticalSection& EntityLock() { return lock_; }
  std::vector<CBstr> FieldNames();
  bool IsNewEntity();
  // A refresh: every value forgotten and no change kept; not new any more.
  void ForgetAllValues();
  // One value forgotten; whether it was changed is kept.
  void ForgetFieldValue(const CBstr& name);
  // Values the server sent with a lock: loaded, and each field they name
  // shows the server's value unchanged.
  void ApplyServerValues(const CBstr& recordText);
  // Every changed field back to its value as loaded.
  void RevertModifiedFields();
  void ClearHasVirtualFather();
  // What the client knows of the entity's lock on the server.
  CLockable& LockState() { return lockState_; }
  // The fetch request of the entity, before it is sent (under the entity's
  // lock): an entity class that answers it itself sets handled, and then
  // its answer (or failure) is the fetch's and nothing is sent.
  virtual HRESULT OfferFetch(const CBstr&, CBstr&, bool& handled) {
    handled = false;
    return S_OK;
  }
  // What an entity class adds to its lock request (its own and its part
  // of a list's), under the entity's lock: the entries the server needs to
  // find the row besides its key. A failure ends the lock unsent.
  virtual HRESULT AddLockRequestEntries(CFrec&) { return S_OK; }

 protected:
  // An error raised with the entity type as its source; each "%s" of the
  // format takes the next argument.
  HRESULT Fail(LONG code, std::u16string_view format, std::u16string_view arg1 = {},
               std::u16string_view arg2 = {}) const;
  // Locks the entity on the server before a change of the field, when
  // LocksBeforeChange says so.
  HRESULT LockOnFirstChange(const CBstr& name);
  // Whether a change of the field locks the entity on the server first:
  // here the first change of a stored entity of a table with a type, whose
  // own row it locks. Asked under the entity's lock; an entity class with
  // a rule of its own (a field that never locks) replaces it.
  virtual bool LocksBeforeChange(const CBstr& name);
  // An error the entity's own post call met although the server did what
  // was asked (an item made under another name, say): the post goes on,
  // and PostEx reports it as its result.
  void SetDelayedError(LONG code, const CBstr& text);
  // Called by a CREATE's _AfterPost_ with the server's answer, once the
  // entity has its new id and key; a failure is the post's.
  virtual HRESULT OnAfterCreate(const CFrec&) { return S_OK; }
  // Before a post takes the entity's lock: what the class must ask of
  // other objects for its record (its owner, a factory) and may not ask
  // with the entity's lock held. A failure ends the post, nothing sent.
  virtual HRESULT PreparePostUnlocked() { return S_OK; }
  // The post record of _BeforePost_ and PostEx, under the entity's lock
  // and without events. Entity classes that send more add it to inRecord
  // and call this one.
  virtual HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record);
  // A post's answer before the entity applies it (under the entity's
  // lock): an entity class that deals with it itself sets handled, and its
  // result is then the post's, nothing applied.
  virtual HRESULT OfferPostAnswer(const CBstr&, IDispatch*, bool& handled) {
    handled = false;
    return S_OK;
  }
  // A post's answer once the entity applied it; a failure is the post's
  // result (the entity keeps what it applied: the server did the post).
  virtual HRESULT OnPostAnswer(const CBstr&) { return S_OK; }
  // A post's answer applied, once the post has let go of the entity's lock
  // (after the sinks heard of it), so that the entity may tell the objects
  // that depend on it; result is the post's, and what this answers
  // becomes it.
  virtual HRESULT OnPostedUnlocked(HRESULT result) { return result; }
  // Called after Undo and _UndoField, under the entity lock.
  virtual HRESULT OnUndo() { return S_OK; }
  virtual HRESULT OnUndoField(const CBstr&) { return S_OK; }

 private:
  struct FieldGroup {
    const std::vector<CBstr>* names = nullptr;
    LONG changeCount = 0;
  };
  struct NoCaseLess {
    bool operator()(const CBstr& a, const CBstr& b) const;
  };

  // InitializeState under the entity's lock.
  void SetState(bool isVirtual, bool isNew, bool hasVirtualFather, const VARIANT& id, bool dataHiding);
  // A CREATE's required fields: 1307 for the first left blank.
  // A list's record (BuildPostRecord) checks every required field, with
  // no subtype rules and no exception for TC_TEST_ORDER.
  HRESULT CheckRequiredForCreate(bool subtypeRules = true);
  // AutoPost's post after a put by the origin, of the item the put named,
  // once the put has let go of the entity's lock: the entity's own PostEx.
  HRESULT PostAfterPut(IDispatch* wrapper, PutOrigin origin);
  // PostEx; workflowAssignment: the post of a workflow's assignment, whose
  // blank required fields pass.
  HRESULT PostMarked(IDispatch* wrapper, bool undoOnFailure, LONG flag, bool workflowAssignment);
  // What the sinks are told once a post's lock is let go.
  enum class PostNotice { kNone, kCreated, kUpdated };
  // PostEx under the entity's lock.
  HRESULT PostLocked(IDispatch* wrapper, bool undoOnFailure, LONG flag, PostNotice& notice);
  // _AfterPost_ under the entity's lock, without events.
  HRESULT ApplyPostAnswer(const CBstr& answer, IDispatch* wrapper, PostNotice& notice);
  // The result of a post made into the delayed error, when one is pending.
  HRESULT ReportDelayedError(HRESULT result);
  // After a CREATE: the project's registrations and cached object move
  // from the temporary key to the new one; the objects registered under
  // the entity are told once its lock is let go (TellCreated).
  void MoveToCreatedKey(const CBstr& oldKeyText);
  // Tells the objects registered under the entity that it was created on
  // the server (event 9, its new key text), when a CREATE left that to do.
  void TellCreated();
  // Whether a post would post an item the server holds (with changes,
  // unless onlyWhenModified is false); under the entity's lock.
  bool PostsPostedItem(bool onlyWhenModified);
  // Runs body under the entity's lock once the connection's sinks let the
  // post of a posted item go (1800 when one refuses); the sinks are asked
  // with the lock let go, and again should the entity have become such an
  // item meanwhile.
  HRESULT WithUpdatingItemAsked(IDispatch* wrapper, bool onlyWhenModified, const std::function<HRESULT()>& body);
  // Tells the sinks the item was created or changed on the server; called
  // with the entity's lock let go.
  void FirePosted(PostNotice notice, IDispatch* wrapper);
  // The connection's AsyncMailEnabled, read with no lock of the entity
  // held; read: the failure of reading it, which the mail returns unsent.
  struct AsyncMailChoice {
    HRESULT read = S_OK;
    bool enabled = false;
  };
  AsyncMailChoice ReadAsyncMailChoice();
  HRESULT BuildMailRequest(const CBstr& sendTo, const CBstr& sendCc, LONG options, const CBstr& subject,
                           const CBstr& comment, const AsyncMailChoice& async, CFrec& request);
  HRESULT SendMailRequest(const CFrec& request);
  // The stored text (as loaded when not current) as a text, under the
  // entity's lock, without events; hidden: data hiding gave an empty text.
  HRESULT ReadFieldValue(const CBstr& name, VARIANT* value, bool current, bool& hidden);
  // The subtype column's value as text; false when there is none.
  HRESULT ReadSubtype(CBstr& subtype, bool& hasSubtype);
  // ---- subtype answers (subtype_answers.cpp) ------------------------------
  // A subtype object's first question builds its fields through its table's
  // factory, whose lock comes before the entity's: the questions are asked
  // with the entity's lock let go and their answers kept for what runs
  // under it. Asks about every field of the entity (and the subtype's name)
  // and keeps the answers; S_FALSE, asking nothing, when this thread holds
  // the entity's lock (the outer call asked).
  HRESULT PrepareSubtypeAnswers(const CBstr& subtype);
  // The same for the entity's subtype now; nothing without one.
  HRESULT PrepareCurrentSubtypeAnswers();
  // Whether what a post made under the lock now would ask of the subtype
  // is kept: true unless a new entity has a subtype not prepared.
  bool SubtypeAnswersKept();
  // The subtype's answers: under the lock the kept ones; asked when this
  // thread does not hold the lock, or when none are kept (see
  // subtype_answers.cpp).
  HRESULT SubtypeRelevance(const CBstr& subtype, const CBstr& field, bool& relevant);
  HRESULT SubtypeNameOf(const CBstr& subtype, CBstr& name);
  void PrepareRequiredMap();
  LONG RootOf(const CBstr& name);
  bool RequiredOf(const CBstr& name);
  HRESULT StoreCheckedText(const CBstr& name, VARIANT* value, IDispatch* wrapper, PutOrigin origin);
  void UndoIrrelevantToSubtype(const CBstr& subtype);
  void TakeCachedRecord();
  bool IsHtmlMemo(const CBstr& name);
  void FillRoots();

  const EntityTypeInfo& typeInfo_;
  IEntityServices& services_;
  qv::locks::CriticalSection lock_{qv::locks::Rank::kEntity, "entity"};
  CLockable lockState_{typeInfo_.typeGuid};
  std::vector<CBstr> neighborhood_;
  VARIANT id_{};
  // The key a key text given as the id names, else the one InitializeEntity
  // made from the id; null before either.
  std::unique_ptr<CExtensibleID> key_;
  CFieldValueMap fields_;
  // The mark of the changes the last post record took (field_value_map.h);
  // every change when no record was built since the last answer.
  std::uint64_t postMark_ = CFieldValueMap::kEveryChange;
  FieldGroup groups_[kFieldGroups];
  bool autoPost_ = false;
  bool virtual_ = false;
  bool hasVirtualFather_ = false;
  bool new_ = false;
  std::map<CBstr, VARIANT_BOOL, NoCaseLess> required_;
  struct SubtypeAnswers {
    std::map<CBstr, std::pair<HRESULT, bool>, NoCaseLess> relevant;  // {answer, relevant}
    HRESULT named = E_FAIL;
    CBstr name;
  };
  // By subtype; asked anew by every outer call.
  std::map<CBstr, SubtypeAnswers, NoCaseLess> subtypeAnswers_;
  std::map<CBstr, LONG, NoCaseLess> roots_;
  bool requiredMapPending_ = false;
  bool dataHiding_ = false;
  bool autoUnlock_ = true;
  RefPtr<CProjectData> project_;
  bool subscribed_ = false;
  CKeyedText subscriptionKey_;
  CKeyedText subscriptionParent_;
  // The key text a CREATE left for TellCreated.
  CBstr createdKey_;
  // A workflow's put is posting: its blank required fields pass.
  bool workflowPost_ = false;
  bool delayedError_ = false;
  LONG delayedCode_ = 0;
  CBstr delayedText_;
};

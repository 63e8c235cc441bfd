#pragma once
// CAttachmentFactory ("CROS_REF", 0): the attachments of one owner entity,
// bound to the owner's table and key. It lists them (GetAttachmentValue
// with TABLE and KEY, a stored version's through "GetHistAttachmentValue",
// a baseline's with BASELINE_ID), adds them (a new attachment the client
// fills and posts, or a file or address made on the server at once by
// CreateAttachment and, for a file, uploaded), removes them
// (DeleteAttachment) and keeps the owner's storage, which all of the
// owner's attachments share.
//
// The owner hears event 18 before a change (its failure refuses it), 4 or
// 23 after an addition and 5 "0" once the last attachment is gone; the
// events go out with the factory's lock let go.
//
// Locks: the factory's own (re-entrant), then an entity's.
#include "client/entities/defects/attachments/attachment_entity.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/attachments.h"

class CAttachmentFactory : public CQvBaseFactory<IAttachmentFactory> {
 public:
  using CQvBaseFactory<IAttachmentFactory>::InitializeFactory;

  // Binds the factory to its owner: the table, the key (a number or a key
  // text), whether its attachment folder is fixed and the owner's
  // check-out folder (empty when not checked out).
  HRESULT BindOwner(const CRemApiLinkXPtr& link, LONG ownerType, const VARIANT& ownerKey, bool ownerIsVirtual,
                    const CBstr& ownerTable, SHORT fixedFolder, const CBstr& checkoutPath);
  // The owner's attachment folder below a base path: "attach", or for a
  // baselined key "baseline\baselines_<id>".
  static CBstr GetAttachmentFolder(const CBstr& basePath, const CBstr& ownerKey);
  // Makes the storage on first use, or re-aims a kept one at a version
  // control folder.
  HRESULT SetUpStorage(bool versionControl, const CBstr& versionFolder);
  AttachmentOwner Owner();
  CBstr ServerFolder();
  // The owner's storage once made (kept until the factory goes), else null.
  CExtendedStorageProxy* Storage();

  // ---- IAttachmentFactory ---------------------------------------------------
  HRESULT get_AttachmentStorage(IDispatch** pVal) override;
  HRESULT FactoryProperties(BSTR* OwnerType, VARIANT* OwnerKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- CBaseFactory -----------------------------------------------------------
  // Any binding road: the owner's table follows from its type code.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  HRESULT FillQvFields() override;
  HRESULT FetchList(FetchListParams& params) override;
  // Event 18 before anything is removed; the permission check per item is
  // the owner's.
  LONG PrepareRemoveItems() override { return 1; }
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // 9: the owner's new key; 19: the owner's check-out folder changed.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  explicit CAttachmentFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  ~CAttachmentFactory();
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  // S_FALSE when the owner allows a change, else its refusal.
  HRESULT MayModify();
  HRESULT TellOwner(LONG code, CBstr text);
  // A file or address made on the server at once.
  HRESULT AddOnServer(const VARIANT& data, IDispatch** item);
  HRESULT Refuse(LONG code, UINT message);

  // Under the factory's lock.
  CBstr ownerTable_;
  CBstr ownerKey_;
  SHORT fixedFolder_ = 0;
  CBstr serverFolder_;
  AttachmentStorageRef storage_;
};

// Makes the class's objects in place of the template's; Unregister gives
// the row back to the template.
void RegisterAttachmentFactory();
void UnregisterAttachmentFactory();

// A new factory of the entity's attachments bound to it (its type, key,
// table and whether it is virtual), with the fixed-folder flag and the
// check-out folder given.
HRESULT MakeAttachmentFactoryOf(CQvBaseField& owner, const CRemApiLinkXPtr& link, SHORT fixedFolder,
                                const CBstr& checkoutPath, IDispatch** factory);

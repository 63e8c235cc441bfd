#pragma once
// CQvBaseAttachment: one row of CROS_REF, a file or a web address attached
// to an owner entity (CR_ENTITY, CR_KEY_1). A file's content lives in the
// owner's attachment folder of the repository and, once downloaded, in the
// owner's attachment folder of the local cache; it moves through the
// storage the owner's attachment factory shares with all of the owner's
// attachments.
//
// Names the server hands back (NEW_NAME) and stored names (CR_REFERENCE)
// are single file names: a name with a separator, "..", a drive or a
// stream part is refused before it is joined to a local folder. An upload
// that fails after the server created the row removes the row again, so no
// attachment without its file is left behind. Each upload from a folder of
// the caller's hands its folders to that upload alone, so two uploads of
// one owner never share a client folder; one that runs in the background
// is an action of the owner's storage, whose GetLastError reports its
// failure, and a failure removes the row as well.
//
// Locks: the entity's own for each operation; owner events are sent once
// it is let go (the owner's lock never nests inside an attachment's).
#include <future>
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "client/framework/factory/factory_entity.h"
#include "platform/com/com_ptr.h"

// The storage one owner's attachments share: its face keeps it alive.
class AttachmentStorageRef {
 public:
  AttachmentStorageRef() = default;
  explicit AttachmentStorageRef(CExtendedStorageProxy* proxy)
      : face_(static_cast<IExtendedStorage*>(proxy)), proxy_(proxy) {}
  explicit operator bool() const { return proxy_ != nullptr; }
  CExtendedStorageProxy* operator->() const { return proxy_; }
  IExtendedStorage* Face() const { return face_.get(); }

 private:
  CComPtr<IExtendedStorage> face_;
  CExtendedStorageProxy* proxy_ = nullptr;
};

// Who an attachment belongs to, as its factory hands it over.
struct AttachmentOwner {
  LONG typeCode = -1;
  CBstr table;
  CBstr keyText;
};

class CQvBaseAttachment : public CFactoryEntity {
 public:
  static constexpr LONG kFile = 1;
  static constexpr LONG kWebAddress = 2;

  CQvBaseAttachment(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);
  ~CQvBaseAttachment() override;

  // Set by the factory before it hands the attachment out; a virtual
  // attachment gets CR_ENTITY and CR_KEY_1 as loaded values.
  HRESULT AttachToOwner(const AttachmentOwner& owner, AttachmentStorageRef storage);
  AttachmentOwner Owner();

  // ---- the attachment's own members ---------------------------------------
  HRESULT GetType(LONG* type);
  HRESULT PutType(LONG type);
  HRESULT GetName(LONG viewFormat, CBstr& name);
  HRESULT GetData(VARIANT* data);
  HRESULT GetFileName(CBstr& path);
  HRESULT PutFileName(const CBstr& path, IDispatch* wrapper);
  HRESULT Load(bool synchronize, CBstr& rootPath);
  HRESULT Save(bool synchronize);
  HRESULT GetStorage(IDispatch** storage);
  HRESULT GetDirectLink(CBstr& path);
  HRESULT GetServerFileName(CBstr& path);
  HRESULT GetFileSize(LONGLONG* size);
  HRESULT Rename(const CBstr& newName);
  HRESULT PostVirtual(IDispatch* wrapper, bool async);
  HRESULT DisplayNameOf(const CBstr& stored, CBstr& name);
  HRESULT LocalNameOf(const CBstr& stored, CBstr& path);
  HRESULT CopyToResource(LONG resourceId, const CBstr& resourceFileName);

  // ---- entity base -------------------------------------------------------
  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::put_Field;
  // A virtual attachment has no server lock: false, and S_FALSE.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;
  // 9: the owner got its key (the text): CR_KEY_1 follows.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // TABLE and KEY; GetAttachmentValue, or "GetHistAttachmentValue" for a
  // versioned key.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

 protected:
  // A new attachment's creation record: NAME and MODE, for a file BASE
  // (the local path) and SAVENAME, SUBTYPE, DESC, TABLE and KEY; the type
  // and reference travel as entries of their own.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  HRESULT SetUpPathsLocked();
  HRESULT CheckPathsLocked();
  // The server folder of the attachment by its check-out path.
  HRESULT ServerFolderLocked(CBstr& folder);
  HRESULT ClientFolderLocked(CBstr& folder);
  // The owner's attachment folder of the local cache.
  HRESULT OwnerCacheFolder(CBstr& folder);
  HRESULT Refuse(LONG code, UINT message);
  // Sends an owner event; 1 from the registry (nobody listens) is S_FALSE.
  HRESULT TellOwner(LONG code, CBstr text);
  HRESULT OwnerEventOfSubtype(LONG subtype);
  LONG OwnerId() const;
  // Uploads fileName from folder under storedName into the attachment's
  // server folder through the owner's storage, the folders given to the
  // upload alone; a failure in the background removes row `id` again.
  HRESULT UploadFrom(const CBstr& folder, const CBstr& fileName, const CBstr& storedName, bool synchronize, LONG id);
  // Removes a row the server made for an upload that then failed.
  void RemoveOrphan(LONG id);
  RefPtr<CProjectData> ProjectOfLink();
  bool IsVirtual();

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  AttachmentOwner owner_;
  AttachmentStorageRef storage_;
  CBstr pendingLocalName_;
  bool pathsSetUp_ = false;
  CBstr serverFolder_;
  bool asyncPost_ = false;
  // While PostVirtual runs: ready once the owner heard of the addition.
  std::shared_future<void> ownerTold_;
  // What a post leaves to do once the entity's lock is let go.
  LONG pendingOwnerEvent_ = -1;
};

// The attachment behind an entity of the object model; null for any other.
CQvBaseAttachment* AttachmentOf(CQvBaseField* entity);

// "File" in any case gives 1, any other text 2.
LONG ReferenceTypeOf(const CBstr& text);

// The attachment's own rules beside the entity base: its owner and
// storage, names and folders, transfers, renaming, its creation protocol
// with the server and the events its owner hears.
#include "client/entities/defects/attachments/attachment_entity.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/core/entities/cache_paths.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/helpers/path_helpers.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/attachments/attachment_names.h"
#include "client/entities/defects/attachments/transfer_checks.h"
#include "client/entities/defects/attachments/attachment_calls.h"
#include "client/idl/attachments.h"
#include "client/framework/types/entity_classes.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

// Owner event codes. OnNotify receives the first from the owner; the second goes to the owner
// before a rename or a new description, and a failed answer forbids the change.
constexpr LONG kOwnerGotKey = 9;
constexpr LONG kBeforeChange = 18;
// Error codes with the message ids that go with them in Refuse. One code can have several
// messages, as kWrongState does.
constexpr LONG kNoStorage = 1586;
constexpr UINT kNoStorageMessage = 240;
constexpr LONG kWrongState = 1463;
constexpr UINT kTypeFixedMessage = 241;
constexpr UINT kVirtualLoadMessage = 242;
constexpr UINT kVirtualSaveMessage = 243;
constexpr UINT kBlankNameMessage = 245;
constexpr UINT kBadCharactersMessage = 246;
constexpr LONG kNoPermission = 1300;
constexpr UINT kNoPermissionMessage = 362;
constexpr LONG kNameFixed = 1464;
constexpr UINT kNameFixedMessage = 239;
constexpr LONG kVirtualOnly = 6032;
constexpr UINT kVirtualOnlyMessage = 135;
constexpr LONG kReadOnly = 1304;
constexpr UINT kReadOnlyMessage = 142;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedMessage = 216;
constexpr LONG kResourceNameTaken = 8205;
constexpr UINT kResourceNameTakenMessage = 635;

constexpr char16_t kReference[] = u"CR_REFERENCE";
constexpr char16_t kType[] = u"CR_REF_TYPE";
constexpr char16_t kSubtype[] = u"CR_REF_SUBTYPE";
constexpr char16_t kDescription[] = u"CR_DESCRIPTION";
constexpr char16_t kCheckoutPath[] = u"CROS_REF_CKOUT_PATH";

// Field names from clients are compared without regard to case, so cr_reference finds
// CR_REFERENCE.
bool Is(const CBstr& name, const char16_t* column) { return name.EqualsNoCase(CBstr(column)); }

// The HRESULT of the read is dropped, so callers see just the text and cannot tell a failed read
// from an empty field.
CBstr Field(CQvBaseField& entity, const char16_t* column) {
  CBstr value;
  entity.GetFieldString(CBstr(column), value);
  return value;
}

// The storage's current server folder.
CBstr StorageServerPath(const AttachmentStorageRef& storage) {
  BSTR path = nullptr;
  if (FAILED(storage->get_ServerPath(&path))) return CBstr();
  // Nothing here frees path, so the CBstr built with false has to be its owner.
  return CBstr(path, false);
}

CBstr StorageClientPath(const AttachmentStorageRef& storage) {
  BSTR path = nullptr;
  if (FAILED(storage->get_ClientPath(&path))) return CBstr();
  return CBstr(path, false);
}

HRESULT PutClientPath(const AttachmentStorageRef& storage, const CBstr& path) {
  // The BSTR is an input argument and stays ours, so it is freed here whether or not the call
  // succeeded.
  BSTR text = path.AllocSysString();
  const HRESULT hr = storage->put_ClientPath(text);
  SysFreeString(text);
  return hr;
}

}  // namespace

// Gives null for a null entity and for one of another kind, so the result must be tested.
CQvBaseAttachment* AttachmentOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseAttachment*>(entity); }

// Text other than "File" counts as a web address, an empty type field included.
LONG ReferenceTypeOf(const CBstr& text) {
  return text.EqualsNoCase(CBstr(u"File")) ? CQvBaseAttachment::kFile : CQvBaseAttachment::kWebAddress;
}

CQvBaseAttachment::CQvBaseAttachment(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

CQvBaseAttachment::~CQvBaseAttachment() = default;

HRESULT CQvBaseAttachment::AttachToOwner(const AttachmentOwner& owner, AttachmentStorageRef storage) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  owner_ = owner;
  storage_ = std::move(storage);
  // An attachment without a row has no owner columns from the server yet, so they are filled from
  // the owner given here. For a posted one the loaded values stay.
  if (IsNewEntity() || IsVirtual()) {
    SetLoadedFieldValue(CBstr(u"CR_ENTITY"), owner.table);
    SetLoadedFieldValue(CBstr(u"CR_KEY_1"), owner.keyText);
  }
  return S_OK;
}

AttachmentOwner CQvBaseAttachment::Owner() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return owner_;
}

bool CQvBaseAttachment::IsVirtual() {
  // Starts as false, so a get_Virtual that sets nothing counts as not virtual.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return isVirtual == VARIANT_TRUE;
}

LONG CQvBaseAttachment::OwnerId() const { return attachments::OwnerIdOfKey(owner_.keyText); }

// The project is looked up anew for each call and can be null, which callers have to test before
// using it.
RefPtr<CProjectData> CQvBaseAttachment::ProjectOfLink() {
  RefPtr<CProjectData> project;
  FindProjectDataOfSession(link_, project);
  return project;
}

HRESULT CQvBaseAttachment::Refuse(LONG code, UINT message) {
  return Global::MakeQvError(code, message, EntityClasses::Attachment.clsid, IID_IAttachment);
}

// The owner is copied under the lock and told after its release, because the receiver may come
// back into this entity. The text is taken by value since the receiver can change it; such a
// change is dropped.
HRESULT CQvBaseAttachment::TellOwner(LONG code, CBstr text) {
  AttachmentOwner owner;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    owner = owner_;
  }
  return attachments::TellOwner(ProjectOfLink(), owner.typeCode, owner.keyText, code, text);
}

// Subtype 0 sends event 4 and subtype 1 sends event 23. Other subtypes succeed without telling the
// owner.
HRESULT CQvBaseAttachment::OwnerEventOfSubtype(LONG subtype) {
  if (subtype == 0) return TellOwner(4, CBstr(u"Attachment Added"));
  if (subtype == 1) return TellOwner(23, CBstr(u"Rich Content Added"));
  return S_OK;
}

// ---- folders ----------------------------------------------------------------

HRESULT CQvBaseAttachment::OwnerCacheFolder(CBstr& folder) {
  return MakeAttachmentLocalPath(link_, owner_.table, owner_.keyText, folder);
}

// A checkout path of C:\work gives C:\work\_AttachRep; without one the folder is attach below the
// project's DBPath. The caller holds the entity lock, as for the other methods whose names end in
// Locked.
HRESULT CQvBaseAttachment::ServerFolderLocked(CBstr& folder) {
  const CBstr checkout = Field(*this, kCheckoutPath);
  if (!checkout.IsEmpty()) {
    folder = checkout + u"\\_AttachRep";
    return S_OK;
  }
  const RefPtr<CProjectData> project = ProjectOfLink();
  folder = CBstr(project ? project->DBPath : CBstr()) + u"\\attach";
  return S_OK;
}

// Prefers the storage's client folder and falls back to the owner's cache folder when there is no
// storage or its path is empty. The result ends in a backslash, so callers can append a file name
// directly.
HRESULT CQvBaseAttachment::ClientFolderLocked(CBstr& folder) {
  folder = storage_ ? StorageClientPath(storage_) : CBstr();
  if (folder.IsEmpty()) {
    const HRESULT hr = OwnerCacheFolder(folder);
    if (FAILED(hr)) return hr;
  }
  if (!EndsWithBackslash(folder.View())) folder += u'\\';
  return S_OK;
}

// Gives the storage its client and server folders once. The flag is set after both are in place,
// so a failure on the way is tried again at the next call.
HRESULT CQvBaseAttachment::SetUpPathsLocked() {
  if (!storage_ || pathsSetUp_) return S_OK;
  CBstr folder;
  HRESULT hr = OwnerCacheFolder(folder);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = PutClientPath(storage_, CBstr(EnsureBackslashInPath(folder.View()))))) return hr;
  if (FAILED(hr = ServerFolderLocked(serverFolder_))) return hr;
  storage_->Inner().SetServerPathUnchecked(serverFolder_.Str());
  pathsSetUp_ = true;
  return S_OK;
}

HRESULT CQvBaseAttachment::CheckPathsLocked() {
  if (!storage_) return S_OK;
  HRESULT hr = SetUpPathsLocked();
  if (FAILED(hr)) return hr;
  CBstr folder;
  if (FAILED(hr = ServerFolderLocked(folder))) return hr;
  // The storage's server path can have changed since the setup, for example through VC_PATH in
  // _DoPost_, so it is compared again here. It is written just when it differs, ignoring case.
  if (!StorageServerPath(storage_).EqualsNoCase(folder)) storage_->Inner().SetServerPathUnchecked(folder.Str());
  return S_OK;
}

// ---- names --------------------------------------------------------------------

HRESULT CQvBaseAttachment::GetType(LONG* type) {
  *type = 0;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  *type = ReferenceTypeOf(Field(*this, kType));
  return S_OK;
}

HRESULT CQvBaseAttachment::PutType(LONG type) {
  if (!IsVirtual()) return Refuse(kWrongState, kTypeFixedMessage);
  if (type != kFile && type != kWebAddress) return E_INVALIDARG;
  VARIANT value;
  VariantInit(&value);
  CBstr(type == kFile ? u"File" : u"Internet Web Address").CopyToVariant(&value);
  // Calls the base directly; the test for a virtual attachment, which our own put_Field makes for
  // this column, was done above.
  const HRESULT hr = CFactoryEntity::put_Field(CBstr(kType), value, nullptr);
  VariantClear(&value);
  return hr;
}

HRESULT CQvBaseAttachment::DisplayNameOf(const CBstr& stored, CBstr& name) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // File names are shown in the form DisplayName makes for the owner's table. A web address has no
  // such form and is shown as stored.
  name = ReferenceTypeOf(Field(*this, kType)) == kFile ? attachments::DisplayName(owner_.table, stored) : stored;
  return S_OK;
}

// The path is cleared before stored is read, so the two arguments must not be the same object.
HRESULT CQvBaseAttachment::LocalNameOf(const CBstr& stored, CBstr& path) {
  path = CBstr();
  if (!attachments::IsStoredName(stored)) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CBstr folder = storage_ ? StorageClientPath(storage_) : CBstr();
  if (folder.IsEmpty()) {
    const HRESULT hr = OwnerCacheFolder(folder);
    if (FAILED(hr)) return hr;
  }
  path = CBstr(RemoveTrailingBackslash(folder.View())) + u"\\" + stored;
  return S_OK;
}

HRESULT CQvBaseAttachment::GetName(LONG viewFormat, CBstr& name) {
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    name = Field(*this, kReference);
    const HRESULT hr = CheckPathsLocked();
    if (FAILED(hr)) return hr;
  }
  // View format 1 asks for the display name; other values give the stored one. A copy goes in
  // because name is also the output.
  if (viewFormat == 1) return DisplayNameOf(CBstr(name), name);
  return S_OK;
}

HRESULT CQvBaseAttachment::GetFileName(CBstr& path) {
  CBstr stored;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    stored = Field(*this, kReference);
  }
  return LocalNameOf(stored, path);
}

HRESULT CQvBaseAttachment::PutFileName(const CBstr& path, IDispatch* wrapper) {
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The file of a posted attachment is stored on the server under this name, so changing the
    // field alone would part the two.
    if (!IsVirtual() && ReferenceTypeOf(Field(*this, kType)) == kFile) return Refuse(kNameFixed, kNameFixedMessage);
  }
  VARIANT value;
  VariantInit(&value);
  path.CopyToVariant(&value);
  // The lock is released by now, as put_Field can ask the owner on its way and that must happen
  // without it.
  const HRESULT hr = put_Field(CBstr(kReference), value, wrapper);
  VariantClear(&value);
  return hr;
}

HRESULT CQvBaseAttachment::GetDirectLink(CBstr& path) {
  CBstr stored;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    stored = Field(*this, kReference);
  }
  // A reference into the project's repository names its copy in the
  // cache; a stored name or an address is its own link.
  const HRESULT hr = MakeAttachmentCachePath(link_, stored, path);
  if (FAILED(hr)) {
    return Global::MakeError(hr, u"The attachment's reference would lead out of the cache folder.",
                             EntityClasses::Attachment.clsid, IID_IAttachment);
  }
  return hr;
}

HRESULT CQvBaseAttachment::GetServerFileName(CBstr& path) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  const CBstr stored = Field(*this, kReference);
  const RefPtr<CProjectData> project = ProjectOfLink();
  const CBstr repository = project ? project->DBPath : CBstr();
  // The checkout path counts just for a project with VCS set and an attachment with a storage;
  // otherwise the file lies in attach below DBPath. With DBPath C:\repo and the stored name a.txt
  // that gives C:\repo\attach\a.txt.
  if (!project || !project->VCS || !storage_) {
    serverFolder_ = repository + u"\\attach";
  } else {
    const HRESULT hr = SetUpPathsLocked();
    if (FAILED(hr)) return hr;
    const CBstr checkout = Field(*this, kCheckoutPath);
    serverFolder_ = checkout.IsEmpty() ? repository + u"\\attach" : checkout + u"\\_AttachRep";
  }
  path = serverFolder_ + u"\\" + stored;
  return S_OK;
}

HRESULT CQvBaseAttachment::GetFileSize(LONGLONG* size) {
  *size = 0;
  return GetFieldLongLong(CBstr(u"CR_FILE_SIZE"), size);
}

// ---- transfers -------------------------------------------------------------

HRESULT CQvBaseAttachment::Load(bool synchronize, CBstr& rootPath) {
  rootPath = CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  if (!storage_) return Refuse(kNoStorage, kNoStorageMessage);
  if (IsVirtual()) return Refuse(kWrongState, kVirtualLoadMessage);
  const CBstr stored = Field(*this, kReference);
  if (!attachments::IsStoredName(stored)) return E_INVALIDARG;
  const attachments::CLinkTransferParameters parameters(link_);
  CBstr shown = attachments::DisplayName(owner_.table, stored);
  HRESULT hr = attachments::CheckDownloadExtension(stored.View(), shown, parameters);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckPathsLocked())) return hr;
  // The cache folder stands as the answer until the storage reports a root of its own, so the
  // caller gets a folder even when the transfer fails.
  if (FAILED(hr = OwnerCacheFolder(rootPath))) return hr;
  const CBstr filter = attachments::TransferFilter(stored, stored);
  // The owner's cache folder is made before the first download into it.
  CreateDirectoryPath(StorageClientPath(storage_).View());
  BSTR root = nullptr;
  hr = storage_->Load(filter, synchronize ? VARIANT_TRUE : VARIANT_FALSE, &root);
  if (root) rootPath = CBstr(root, false);
  return hr;
}

// Uploads the local copy under the lock, then tells the server without it. A failed upload returns
// before the server hears of an update, and an error from that later call is returned although the
// file has already gone up.
HRESULT CQvBaseAttachment::Save(bool synchronize) {
  LONG id = 0;
  CBstr subtype;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (!storage_) return Refuse(kNoStorage, kNoStorageMessage);
    if (IsVirtual()) return Refuse(kWrongState, kVirtualSaveMessage);
    const CBstr stored = Field(*this, kReference);
    if (!attachments::IsStoredName(stored)) return E_INVALIDARG;
    CBstr folder = StorageClientPath(storage_);
    if (!EndsWithBackslash(folder.View())) folder += u'\\';
    const attachments::CLinkTransferParameters parameters(link_);
    HRESULT hr = attachments::CheckUploadExtension(stored.View(), attachments::DisplayName(owner_.table, stored),
                                                   parameters);
    if (FAILED(hr)) return hr;
    // The size is taken from the local copy, so the whole path is passed and not the stored name
    // alone.
    if (FAILED(hr = attachments::CheckAttachmentUploadSize((folder + stored).View(), parameters))) return hr;
    if (FAILED(hr = CheckPathsLocked())) return hr;
    hr = storage_->Save(attachments::TransferFilter(stored, stored), synchronize ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    VARIANT key;
    VariantInit(&key);
    get_ID(&key);
    // An id that is not a VT_I4 is sent as 0.
    id = key.vt == VT_I4 ? key.lVal : 0;
    VariantClear(&key);
    subtype = Field(*this, kSubtype);
  }
  CFrec request;
  request.Add(u"TABLE", owner_.table);
  request.Add(u"KEY", CBstr(OwnerId()));
  request.Add(u"ID", CBstr(id));
  request.Add(u"SUBTYPE", subtype);
  try {
    NamedServerCall(link_, u"HandleAttachmentUpdate", request.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, EntityClasses::Attachment.clsid, IID_IAttachment);
  }
}

// Answers the file's bytes as text, one character for each byte. The data must be an initialised
// VARIANT, since it is cleared first. The download is waited for under the lock, and the local
// copy is read after its release.
HRESULT CQvBaseAttachment::GetData(VARIANT* data) {
  VariantClear(data);
  CBstr path;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (ReferenceTypeOf(Field(*this, kType)) != kFile) return Refuse(kNoStorage, kNoStorageMessage);
    HRESULT hr = SetUpPathsLocked();
    if (FAILED(hr)) return hr;
    const CBstr stored = Field(*this, kReference);
    if (!attachments::IsStoredName(stored)) return E_INVALIDARG;
    CBstr folder;
    // Taken before the download, so that the file is read from the same folder the storage writes
    // to.
    if (FAILED(hr = ClientFolderLocked(folder))) return hr;
    if (storage_) {
      CreateDirectoryPath(folder.View());
      BSTR root = nullptr;
      // A failed download leaves the copy the cache has, if any.
      storage_->Load(attachments::TransferFilter(stored, stored), VARIANT_TRUE, &root);
      SysFreeString(root);
    }
    path = folder + stored;
  }
  std::string bytes;
  const int file = ::open(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(path.View())).c_str(), O_RDONLY | O_CLOEXEC);
  // The file is read in pieces until read returns 0, which marks the end; a short read does not. A
  // read error drops what was collected and refuses the call.
  if (file >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(file, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        ::close(file);
        return Refuse(kNoStorage, kNoStorageMessage);
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
  }
  // The whole content: a zero byte is part of the file, not its end.
  std::u16string text;
  text.reserve(bytes.size());
  // The step through unsigned char matters: byte E9 becomes U+00E9, while a signed char would be
  // widened to U+FFE9.
  for (const char byte : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
  CBstr(std::move(text)).CopyToVariant(data);
  return S_OK;
}

HRESULT CQvBaseAttachment::GetStorage(IDispatch** storage) {
  *storage = nullptr;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  if (!storage_) return Refuse(kNoStorage, kNoStorageMessage);
  // The folders are set before the storage is handed out, so a client that uses it directly finds
  // them in place.
  const HRESULT hr = SetUpPathsLocked();
  if (FAILED(hr)) return hr;
  return storage_.Face()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(storage));
}

// Sends a new attachment's file up; called with the entity lock held. The local name and the
// stored name differ as a rule, because the server chooses the second.
HRESULT CQvBaseAttachment::UploadFrom(const CBstr& folder, const CBstr& fileName, const CBstr& storedName,
                                      bool synchronize, LONG id) {
  CBstr serverFolder;
  HRESULT hr = SetUpPathsLocked();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ServerFolderLocked(serverFolder))) return hr;
  // The storage's own path wins, as _DoPost_ may just have put the reply's VC_PATH there.
  if (storage_) serverFolder = StorageServerPath(storage_);
  // In the background the upload's failure reaches the owner's storage
  // (GetLastError) and the log, and its row goes again.
  CProjectRepository::ActionDone done;
  if (!synchronize) {
    // The callback gets copies of the owner's data, since the upload can outlast this call. A
    // waited-for upload needs no callback: its caller sees the failure and removes the row itself.
    done = attachments::RemoveRowOnFailure({link_, owner_.typeCode, owner_.table, owner_.keyText, id, storedName,
                                            "CQvBaseAttachment::PostVirtual", ownerTold_});
  }
  return attachments::UploadThroughStorage(storage_ ? storage_.operator->() : nullptr, link_, folder, serverFolder,
                                           fileName, storedName, synchronize, std::move(done));
}

// The result is dropped, because the caller is already returning the failure that made the row
// useless.
void CQvBaseAttachment::RemoveOrphan(LONG id) {
  attachments::DeleteRows(link_, owner_.table, OwnerId(), CBstr(id));
}

// ---- renaming and copying --------------------------------------------------

HRESULT CQvBaseAttachment::Rename(const CBstr& newName) {
  // What can refuse on the client is asked before the request goes out: permission, a row on the
  // server, the owner, the type and then the new name. No lock is taken here around the owner's
  // answer or the server call; Owner and GetType lock briefly for themselves, and the lock is
  // taken again to apply the reply.
  try {
    const RefPtr<CProjectData> project = ProjectOfLink();
    std::shared_ptr<ICustomizationPermissions> permissions;
    if (project && SUCCEEDED(project->GetPermissions(link_, permissions)) && permissions &&
        FAILED(permissions->CheckCanModifyItem(CBstr(u"CROS_REF")))) {
      return Refuse(kNoPermission, kNoPermissionMessage);
    }
    if (IsVirtual()) {
      return Global::MakeQvError(kWrongState,
                                 u"The attachment was not uploaded to the server. Cannot rename the attachment in "
                                 u"this state",
                                 EntityClasses::Attachment.clsid, IID_IAttachment);
    }
    if (FAILED(TellOwner(kBeforeChange, attachments::OwnerTypeName(Owner().table)))) {
      return Refuse(kNoPermission, kNoPermissionMessage);
    }
    LONG type = 0;
    GetType(&type);
    if (type != kFile) return Refuse(kWrongState, kTypeFixedMessage);
    if (newName.IsEmpty()) return Refuse(kWrongState, kBlankNameMessage);
    if (newName.View().find_first_of(attachments::kForbiddenNameCharacters) != std::u16string_view::npos) {
      return Global::MakeFormatQvError(kWrongState, kBadCharactersMessage, attachments::kForbiddenNameCharacters,
                                       nullptr);
    }
    // A name no transfer filter can carry would leave a file no load finds.
    if (const HRESULT refused = attachments::CheckTransferableName(newName); FAILED(refused)) return refused;
    VARIANT key;
    VariantInit(&key);
    get_ID(&key);
    const CBstr id(CBstr::FromVariant(key));
    VariantClear(&key);
    const AttachmentOwner owner = Owner();
    CFrec request;
    request.Add(u"TABLE", owner.table);
    request.Add(u"KEY", CBstr(attachments::OwnerIdOfKey(owner.keyText)));
    request.Add(u"ID", id);
    request.Add(u"NEW_NAME", newName);
    CBstr answer;
    attachments::CallMember(link_, &IQvServerApi::RenameAttachment, request, answer);
    CFrec read(answer);
    read.ReadRecord();
    const CBstr fields = read.Get(u"FIELDS");
    if (!fields.IsEmpty()) {
      // The project's cached row is replaced along with our own values, so that an attachment
      // built from the cache later does not bring the old name back.
      if (const RefPtr<CProjectData> data = ProjectOfLink()) data->PutDataCacheEntry(CBstr(u"CROS_REF"), GetKeyText(), fields);
      const qv::sys::CriticalSectionLock guard(EntityLock());
      ApplyServerValues(fields);
    }
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, EntityClasses::Attachment.clsid, IID_IAttachment);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", EntityClasses::Attachment.clsid, IID_IAttachment);
  }
}

HRESULT CQvBaseAttachment::CopyToResource(LONG resourceId, const CBstr& resourceFileName) {
  const AttachmentOwner owner = Owner();
  VARIANT key;
  VariantInit(&key);
  get_ID(&key);
  const CBstr id(CBstr::FromVariant(key));
  VariantClear(&key);
  CFrec request;
  request.Add(u"TABLE", owner.table);
  request.Add(u"KEY", CBstr(attachments::OwnerIdOfKey(owner.keyText)));
  request.Add(u"ATTACH_ID", id);
  request.Add(u"RSC_ID", CBstr(resourceId));
  // The entry is left out when no name is given, so the server can tell that from a name that was
  // sent.
  if (!resourceFileName.IsEmpty()) request.Add(u"RSC_FILE_NAME", resourceFileName);
  try {
    NamedServerCall(link_, u"CopyAttachmentToResource", request.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    // The server's code is in the low 16 bits of the HRESULT: 0x8004200D & 0xFFFF is 0x200D, which
    // is 8205. That case gets a message of its own.
    if ((error.Error() & 0xFFFF) == kResourceNameTaken) return Refuse(kResourceNameTaken, kResourceNameTakenMessage);
    return Global::MakeQvError(error, EntityClasses::Attachment.clsid, IID_IAttachment);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", EntityClasses::Attachment.clsid, IID_IAttachment);
  }
}

// ---- fields -------------------------------------------------------------------

HRESULT CQvBaseAttachment::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  if (Is(name, u"CR_BASENAME")) {
    VariantClear(value);
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (!IsVirtual()) return Refuse(kVirtualOnly, kVirtualOnlyMessage);
    pendingLocalName_.CopyToVariant(value);
    return S_OK;
  }
  if (Is(name, u"CR_ORIGNAME")) {
    VariantClear(value);
    CBstr shown;
    const HRESULT hr = GetName(1, shown);
    if (FAILED(hr)) return hr;
    shown.CopyToVariant(value);
    return S_OK;
  }
  return CFactoryEntity::get_Field(name, value, wrapper);
}

// Sorts writes by name and state. The name for the upload is kept in a member and not in a column,
// the display name is read-only, and a posted attachment keeps its reference and type. What passes
// goes to the base.
HRESULT CQvBaseAttachment::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  const bool isVirtual = IsVirtual();
  if (Is(name, u"CR_BASENAME")) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (!isVirtual) return Refuse(kVirtualOnly, kVirtualOnlyMessage);
    const CBstr local(CBstr::FromVariant(value));
    // The name the file is stored under on the server: one file name that
    // the upload's transfer filter can carry.
    if (!local.IsEmpty()) {
      if (!attachments::IsSingleFileName(local)) return E_INVALIDARG;
      if (const HRESULT refused = attachments::CheckTransferableName(local); FAILED(refused)) return refused;
    }
    pendingLocalName_ = local;
    return S_OK;
  }
  if (Is(name, u"CR_ORIGNAME")) return Refuse(kReadOnly, kReadOnlyMessage);
  if (!isVirtual) {
    if (Is(name, kReference) || Is(name, kType)) return E_NOTIMPL;
    // Asked without the entity lock, since the owner may call back; Owner takes and releases the
    // lock for its copy.
    if (Is(name, kDescription) && FAILED(TellOwner(kBeforeChange, attachments::OwnerTypeName(Owner().table)))) {
      return Refuse(kNoPermission, kNoPermissionMessage);
    }
  }
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

// ---- locks ------------------------------------------------------------------------

HRESULT CQvBaseAttachment::get_IsLocked(VARIANT_BOOL* locked) {
  // Without a row on the server there is nothing to lock. S_FALSE passes for success, so callers
  // that need a real lock must look at the flag.
  if (IsVirtual()) {
    if (locked) *locked = VARIANT_FALSE;
    return S_FALSE;
  }
  return CFactoryEntity::get_IsLocked(locked);
}

HRESULT CQvBaseAttachment::LockObject(VARIANT_BOOL* changed) {
  if (IsVirtual()) {
    if (changed) *changed = VARIANT_FALSE;
    return S_FALSE;
  }
  return CFactoryEntity::LockObject(changed);
}

HRESULT CQvBaseAttachment::UnLockObject() {
  if (IsVirtual()) return S_FALSE;
  return CFactoryEntity::UnLockObject();
}

// ---- creating and posting -------------------------------------------------------

HRESULT CQvBaseAttachment::PostVirtual(IDispatch* wrapper, bool async) {
  if (!IsVirtual()) return S_FALSE;
  // Opens when this call returns, once the owner heard of the addition.
  attachments::OwnerToldGate ownerTold;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // These two members carry the choice to _DoPost_ and UploadFrom, which PostEx has no argument
    // for: whether to upload in the background, and what the failure callback must wait for.
    asyncPost_ = async;
    ownerTold_ = ownerTold.Waiter();
  }
  // Called without the lock taken above, so that the owner can be told during the post without it.
  const HRESULT hr = PostEx(wrapper, true, 0);
  // Destroyed before ownerTold, which was declared earlier, so the lock is free again when the
  // gate opens and a waiting upload thread goes on. That thread has its own copy of the future, so
  // resetting the member does not disturb it.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  asyncPost_ = false;
  ownerTold_ = {};
  return hr;
}

// For a virtual attachment, builds the creation request and lets the base add the remaining new
// values. A file goes as MODE 1 with its full local path in BASE and its last part in NAME:
// C:\docs\a.txt gives the NAME a.txt. A web address goes as MODE 3 with the address in NAME.
HRESULT CQvBaseAttachment::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  if (!IsVirtual()) return CFactoryEntity::BuildPostRecordLocked(inRecord, record);
  record = CBstr();
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  const CBstr type = Field(*this, kType);
  const CBstr reference = Field(*this, kReference);
  const attachments::CLinkTransferParameters parameters(link_);
  HRESULT hr = attachments::CheckAttachmentUploadSize(reference.View(), parameters);
  if (FAILED(hr)) return hr;
  if (!type.EqualsNoCase(CBstr(u"FILE"))) {
    post.Set(u"NAME", reference);
    post.Set(u"MODE", u"3");
  } else {
    const CBstr fileName(FileNamePart(reference.View()));
    // Refused before the server makes a row: the upload's transfer filter
    // could not name the file.
    if (!attachments::IsSingleFileName(fileName)) return E_INVALIDARG;
    if (FAILED(hr = attachments::CheckTransferableName(fileName))) return hr;
    if (FAILED(hr = attachments::CheckUploadExtension(fileName.View(), fileName, parameters))) return hr;
    post.Set(u"BASE", reference);
    post.Set(u"NAME", fileName);
    // Sent when the client chose a name through CR_BASENAME; put_Field has checked it already.
    if (!pendingLocalName_.IsEmpty()) post.Set(u"SAVENAME", pendingLocalName_);
    post.Set(u"MODE", u"1");
  }
  post.Set(u"SUBTYPE", Field(*this, kSubtype));
  post.Set(u"DESC", Field(*this, kDescription));
  // Sent as entries of their own, not again among the new values.
  ClearFieldModified(CBstr(kType));
  ClearFieldModified(CBstr(kReference));
  post.Set(u"TABLE", owner_.table);
  post.Set(u"KEY", CBstr(OwnerId()));
  return CFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

// Sends the record the post has built. A posted attachment has its changed values set and is done.
// A virtual one is created, and for a file each reply record then names the place and name under
// which the file goes up. It runs under the entity lock, so the owner's event is noted in
// pendingOwnerEvent_ and sent later by OnPostedUnlocked.
HRESULT CQvBaseAttachment::_DoPost_(const CBstr& record, CBstr& answer, LONG flag) {
  CFrec sent(record);
  sent.ReadRecord();
  if (!IsVirtual()) {
    sent.Set(u"TABLE", owner_.table);
    sent.Set(u"KEY", CBstr(OwnerId()));
    try {
      attachments::CallMember(link_, &IQvServerApi::SetAttachmentValue, sent, answer);
      return S_OK;
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, EntityClasses::Attachment.clsid, IID_IAttachment);
    }
  }
  (void)flag;
  CBstr received;
  try {
    attachments::CallMember(link_, &IQvServerApi::CreateAttachment, sent, received);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, EntityClasses::Attachment.clsid, IID_IAttachment);
  }
  answer = received;
  const LONG subtype = StrToLong(sent.Get(u"SUBTYPE").View());
  CFrec reply(received);
  while (reply.ReadRecord() == 1) {
    const LONG id = reply.GetLong(u"ID");
    // A web address has no file to send, so the row alone completes it.
    if (sent.Get(u"MODE") == u"3" || reply.Get(u"MODE") == u"3") {
      pendingOwnerEvent_ = subtype;
      continue;
    }
    HRESULT hr = SetUpPathsLocked();
    if (FAILED(hr)) return hr;
    const RefPtr<CProjectData> project = ProjectOfLink();
    const CBstr vcPath = reply.Get(u"VC_PATH");
    // Has to come before UploadFrom, which takes the server folder from the storage. An empty
    // VC_PATH or one equal to the current path changes nothing.
    if (project && project->VCS && storage_ && !vcPath.IsEmpty() && !StorageServerPath(storage_).EqualsNoCase(vcPath)) {
      storage_->Inner().SetServerPathUnchecked(vcPath.Str());
    }
    if (reply.Exists(kCheckoutPath)) SetLoadedFieldValue(CBstr(kCheckoutPath), reply.Get(kCheckoutPath));
    if (!reply.Exists(u"NEW_NAME")) continue;
    if (id == -1) return Global::MakeFormatQvError(kNotCreated, kNotCreatedMessage, u"attachment", nullptr);
    const CBstr newName = reply.Get(u"NEW_NAME");
    // The file goes up from where the client said it lies, under a name
    // the server chose: that name must be one file name.
    const CBstr base = sent.Get(u"BASE");
    if (!attachments::IsStoredName(newName)) {
      // The row exists already, but no file can follow it under such a name, so it is removed
      // again.
      RemoveOrphan(id);
      return Global::MakeQvError(kNotCreated, u"The server named the attachment's file with a path.",
                                 EntityClasses::Attachment.clsid, IID_IAttachment);
    }
    // Replaces the local path the client had put in this field. The upload below takes that path
    // from the sent record instead.
    SetLoadedFieldValue(CBstr(kReference), newName);
    // With BASE C:\docs\a.txt the file a.txt is taken from C:\docs and stored under newName. In
    // the background a success here means that the upload was started.
    hr = UploadFrom(CBstr(DirectoryPart(base.View())), CBstr(FileNamePart(base.View())), newName, !asyncPost_, id);
    if (FAILED(hr)) {
      const HRESULT kept = hr;
      RemoveOrphan(id);
      return kept;
    }
    // Noted after the upload was accepted, so the owner does not hear of an attachment whose row
    // was just removed.
    pendingOwnerEvent_ = subtype;
  }
  return S_OK;
}

HRESULT CQvBaseAttachment::OnPostAnswer(const CBstr& answer) {
  CFrec reply(answer);
  reply.ReadRecord();
  const CBstr newName = reply.Get(u"NEW_NAME");
  // Looks at the first record of the answer and takes the name under the same rule as _DoPost_, so
  // a name with a path does not reach the field here either.
  if (!newName.IsEmpty() && attachments::IsStoredName(newName)) SetLoadedFieldValue(CBstr(kReference), newName);
  return S_OK;
}

HRESULT CQvBaseAttachment::OnPostedUnlocked(HRESULT result) {
  LONG subtype = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // Taken and reset in one step under the lock, so one post sends the event at most once. The
    // value -1 stands for no event.
    subtype = pendingOwnerEvent_;
    pendingOwnerEvent_ = -1;
  }
  // A failed post still clears the pending event above, so it cannot go out with the next post.
  if (FAILED(result) || subtype < 0) return result;
  const HRESULT told = OwnerEventOfSubtype(subtype);
  // A refusal by the owner becomes the result of the post, although the row has been made by then.
  // Otherwise the post's own result is kept.
  return FAILED(told) ? told : result;
}

LONG CQvBaseAttachment::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kOwnerGotKey) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // An owner that was new when the attachment was made has its key now. Later requests derive
    // their KEY entry from this text, so without the update they would name the old key.
    owner_.keyText = text;
    SetLoadedFieldValue(CBstr(u"CR_KEY_1"), text);
  }
  return CFactoryEntity::OnNotify(eventValue, text, argument);
}

// Takes over the fetch of values from the base, since attachments have server calls of their own
// that need the owner's table and id in the request. It is marked as handled before the call, so a
// failure is final too.
HRESULT CQvBaseAttachment::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  asked.ReadRecord();
  asked.Set(u"TABLE", owner_.table);
  asked.Set(u"KEY", CBstr(OwnerId()));
  try {
    // A key that parses as a versioned one goes to the call for historical values; other keys,
    // unparseable ones included, go to the plain one. The parsed key lives until the test is done.
    if (dynamic_cast<const CVersionedID*>(CExtensibleID::Parse(GetKeyText()).get())) {
      answer = NamedServerCall(link_, u"GetHistAttachmentValue", asked.WriteText());
    } else {
      attachments::CallMember(link_, &IQvServerApi::GetAttachmentValue, asked, answer);
    }
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, EntityClasses::Attachment.clsid, IID_IAttachment);
  }
}

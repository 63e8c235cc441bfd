// The attachment factory: its owner and storage, its lists, additions and
// removals, and the owner's events.
#include "client/entities/defects/attachments/attachment_factory.h"

#include <string>

#include "client/core/entities/cache_paths.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/helpers/path_helpers.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/defects/attachments/attachment.h"
#include "client/entities/defects/attachments/attachment_calls.h"
#include "client/entities/defects/attachments/attachment_names.h"
#include "client/entities/defects/attachments/transfer_checks.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"

namespace {

// The owner sends 9 and 19 to OnNotify; 18 and 5 go the other way, from this factory to the owner
// through TellOwner.
constexpr LONG kOwnerGotKey = 9;
constexpr LONG kCheckoutChanged = 19;
constexpr LONG kBeforeChange = 18;
constexpr LONG kNoneLeft = 5;
constexpr LONG kWrongCount = 5103;
constexpr UINT kWrongCountMessage = 228;
constexpr LONG kDisabledByEvent = 1800;
constexpr UINT kDisabledByEventMessage = 429;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedMessage = 218;
// The modes AddItem accepts. 1 uploads the file before the call returns, 4 starts the upload and
// returns while it may still run, and 3 uploads nothing and stores the path or address itself.
constexpr LONG kCopy = 1;
constexpr LONG kLink = 3;
constexpr LONG kCopyInBackground = 4;
// Stands in for a blank filter in NewList and limits the list to rows whose CR_REF_SUBTYPE is 0.
constexpr char16_t kSubtypeZeroList[] =
    u"[force_refresh][Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_SUBTYPE,\nLogicalFilter:0,\nNO_CASE:\n}";

// Follows one level of by-reference variant, as script callers pass them. The result refers into
// the caller's variant, so it must not outlive it.
const VARIANT& Referred(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

bool IsArrayOfVariants(const VARIANT& value) {
  return value.vt == (VT_ARRAY | VT_VARIANT) || value.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF);
}

// Strips plain spaces only; tabs and line breaks stay. Text made of nothing but spaces becomes
// empty, which AddOnServer refuses as a path.
CBstr Trimmed(const CBstr& text) {
  std::u16string_view view = text.View();
  while (!view.empty() && view.front() == u' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == u' ') view.remove_suffix(1);
  return CBstr(view);
}

// What AddItem was handed: the path or address, the mode, the description
// and the subtype.
struct AddRequest {
  CBstr path;
  // Holds when the caller gives no mode: a bare string, or an array with the path alone, adds a
  // link.
  LONG mode = kLink;
  CBstr description;
  LONG subtype = 0;
};

}  // namespace

CAttachmentFactory::~CAttachmentFactory() = default;

HRESULT CAttachmentFactory::Refuse(LONG code, UINT message) {
  return Global::MakeQvError(code, message, EntityClasses::Attachment.clsid, IID_IAttachmentFactory);
}

// Hands out a copy made under the lock, so type code, table and key belong together and the caller
// can use them in server calls without holding the lock.
AttachmentOwner CAttachmentFactory::Owner() {
  const ScopedLock guard(this);
  return {GetOwnerTypeCode(), ownerTable_, ownerKey_};
}

CBstr CAttachmentFactory::ServerFolder() {
  const ScopedLock guard(this);
  return serverFolder_;
}

// The pointer carries no reference of its own: it is valid as long as the factory keeps storage_.
// Null until SetUpStorage has succeeded once.
CExtendedStorageProxy* CAttachmentFactory::Storage() {
  const ScopedLock guard(this);
  return storage_ ? storage_.operator->() : nullptr;
}

// With the base path D:\proj, a key of baseline 7 gives D:\proj\baseline\baselines_7. A key of
// another kind, or one that does not parse, gives D:\proj\attach.
CBstr CAttachmentFactory::GetAttachmentFolder(const CBstr& basePath, const CBstr& ownerKey) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey);
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    return basePath + u"\\baseline\\baselines_" + CBstr(baselined->GetBaselineId());
  }
  return basePath + u"\\attach";
}

// For callers that know the owner only by its type number. An unknown number leaves the table name
// empty; fixed folder 0 and the empty check-out path make BindOwner derive the server folder from
// the key.
HRESULT CAttachmentFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                              const CRemApiLinkXPtr& link) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByNumber(ownerTypeCode) : nullptr;
  return BindOwner(link, ownerTypeCode, ownerKey, ownerIsVirtual, type ? type->tableName : CBstr(), 0, CBstr());
}

// Must run before SetUpStorage, which builds both storage paths from the table, key and folder set
// here. A check-out path takes precedence over the folder derived from the key.
HRESULT CAttachmentFactory::BindOwner(const CRemApiLinkXPtr& link, LONG ownerType, const VARIANT& ownerKey,
                                      bool ownerIsVirtual, const CBstr& ownerTable, SHORT fixedFolder,
                                      const CBstr& checkoutPath) {
  const ScopedLock guard(this);
  ownerTable_ = ownerTable;
  fixedFolder_ = fixedFolder;
  const HRESULT hr = CQvBaseFactory::InitializeFactory(ownerType, ownerKey, ownerIsVirtual, link);
  if (FAILED(hr)) return hr;
  // Read only now, because the base has to take in the owner's key before it can give its text.
  GetOwnerKeyText(ownerKey_);
  if (!checkoutPath.IsEmpty()) {
    serverFolder_ = checkoutPath + u"\\_AttachRep";
  } else {
    const RefPtr<CProjectData> project = Project();
    serverFolder_ = GetAttachmentFolder(project ? project->DBPath : CBstr(), ownerKey_);
  }
  return hr;
}

// Creates the shared storage on the first call; later calls at most point the same storage at
// another server folder, so attachments already holding it follow along. Only AddOnServer passes
// true, with the folder the server named for the new row.
HRESULT CAttachmentFactory::SetUpStorage(bool versionControl, const CBstr& versionFolder) {
  // Callers such as get_AttachmentStorage already hold this lock, and MayModify takes it again
  // through Owner, so it has to allow repeated entry by one thread.
  const ScopedLock guard(this);
  const RefPtr<CProjectData> project = Project();
  const bool projectUnderVcs = project && project->VCS;
  if (storage_) {
    if (!projectUnderVcs) return S_OK;
    if (versionControl && !versionFolder.IsEmpty()) {
      fixedFolder_ = 1;
      serverFolder_ = versionFolder;
    }
    BSTR current = nullptr;
    const HRESULT hr = storage_->get_ServerPath(&current);
    if (FAILED(hr)) return hr;
    // Compared without regard to case, as Windows paths are, so the path is set again only when
    // the folder really differs.
    if (!CBstr(current, false).EqualsNoCase(serverFolder_)) storage_->Inner().SetServerPathUnchecked(serverFolder_.Str());
    return S_OK;
  }
  // The owner's answer now decides once whether the storage may save.
  const bool saveAllowed = MayModify() == S_FALSE;
  const CComPtr<CComObject<CExtendedStorageProxy>> created = CExtendedStorageProxy::Create(Link(), saveAllowed, u"");
  AttachmentStorageRef made(created.get());
  if (!made) return E_OUTOFMEMORY;
  CBstr client;
  HRESULT hr = MakeAttachmentLocalPath(Link(), ownerTable_, ownerKey_, client);
  if (FAILED(hr)) return hr;
  if (!EndsWithBackslash(client.View())) client += u'\\';
  BSTR text = client.AllocSysString();
  hr = made->put_ClientPath(text);
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  // A folder named by the server is marked as fixed, which keeps the next step from replacing it
  // with the derived one.
  if (versionControl && !versionFolder.IsEmpty()) {
    fixedFolder_ = 1;
    serverFolder_ = versionFolder;
  }
  // Derived again rather than taken from BindOwner, because the owner may have got its key since
  // then and OnNotify updates only the key for that event. Any value other than 0 keeps the folder
  // already set.
  if (fixedFolder_ == 0) serverFolder_ = GetAttachmentFolder(project ? project->DBPath : CBstr(), ownerKey_);
  made->Inner().SetServerPathUnchecked(serverFolder_.Str());
  // Assigned last, so a failure in an earlier step leaves no half-prepared storage behind and the
  // next call starts afresh.
  storage_ = std::move(made);
  return S_OK;
}

HRESULT CAttachmentFactory::TellOwner(LONG code, CBstr text) {
  LONG event = code;
  return NotifyOwner(event, text);
}

// Asks the owner with event 18 whether its attachments may change. Every answer that is not a
// failure comes back as S_FALSE, so callers test with FAILED or compare with S_FALSE, never with
// S_OK.
HRESULT CAttachmentFactory::MayModify() {
  const HRESULT hr = TellOwner(kBeforeChange, attachments::OwnerTypeName(Owner().table));
  return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CAttachmentFactory::FillQvFields() {
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  return AddVirtualFields({CBstr(u"ATT_VCS_INFO"), CBstr(u"CROS_REF_CKOUT_PATH"), CBstr(u"CR_VC_VERSION_NUMBER")});
}

// The kind of owner key chooses the server call: a versioned key asks for history by name and
// sends its version, while other keys use GetAttachmentValue, with BASELINE_ID added for a
// baselined one. KEY holds just the owner's numeric id, so version and baseline have to travel as
// entries of their own.
HRESULT CAttachmentFactory::FetchList(FetchListParams& params) {
  const ScopedLock guard(this);
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByTable(TableName()) : nullptr;
  CFrec request;
  std::map<LONG, CBstr> levels;
  // A table missing from the type table falls back to the default chunk size of EntityTypeInfo.
  const bool grouped = BuildListRequest(params.filter, params.fields,
                                        type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize, request, levels);
  request.Add(u"TABLE", ownerTable_);
  request.Add(u"KEY", CBstr(attachments::OwnerIdOfKey(ownerKey_)));
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey_);
  CBstr answer;
  try {
    if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
      request.Add(u"VERSION_NUMBER", CBstr(versioned->GetVersion()));
      answer = NamedServerCall(Link(), u"GetHistAttachmentValue", request.WriteText());
    } else {
      if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
        request.Add(u"BASELINE_ID", CBstr(baselined->GetBaselineId()));
      }
      attachments::CallMember(Link(), &IQvServerApi::GetAttachmentValue, request, answer);
    }
  } catch (const qv::ComError& error) {
    return Fail(error);
  }
  // The grouping levels found while building the request go along with the answer, as
  // ReadListAnswer needs both to fill the list.
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

HRESULT CAttachmentFactory::NewList(BSTR Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("NewList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  const CBstr filter(Filter);
  // A caller who gives no condition sees only subtype 0, so an item added with subtype 1 does not
  // show up in the plain list. Any other filter is passed on as it is.
  if (filter.IsBlank() || filter.EqualsNoCase(CBstr(u"[Filter]"))) return OwnNewListBody(CBstr(kSubtypeZeroList), pList);
  return OwnNewListBody(filter, pList);
}

HRESULT CAttachmentFactory::get_AttachmentStorage(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AttachmentStorage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&] {
    const ScopedLock guard(this);
    const HRESULT hr = SetUpStorage(false, CBstr());
    if (FAILED(hr)) return hr;
    // QueryInterface takes a reference for the caller, while the factory keeps its own.
    return storage_.Face()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  });
}

HRESULT CAttachmentFactory::FactoryProperties(BSTR* OwnerType, VARIANT* OwnerKey) {
  const CLogRecord trace = WrapperTrace("FactoryProperties", this);
  if (!OwnerType || !OwnerKey) return E_POINTER;
  *OwnerType = nullptr;
  VariantInit(OwnerKey);
  // Table and key are read under one lock, so the pair stays consistent if the owner gets its key
  // meanwhile. The caller frees both values.
  const ScopedLock guard(this);
  *OwnerType = ownerTable_.AllocSysString();
  ownerKey_.CopyToVariant(OwnerKey);
  return S_OK;
}

// An empty variant is refused, VT_NULL gives a new item that the client fills and posts itself,
// and anything else is created on the server at once. In both accepted cases the owner is asked
// first.
HRESULT CAttachmentFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    // Cached lists go before anything is tried, so they are dropped even when the addition is
    // refused later.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = Referred(ItemData);
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    if (FAILED(hr = MayModify())) return hr;
    // A new attachment the client fills and posts: the template makes it
    // and asks the event handlers whether it may be added.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    return AddOnServer(data, pItem);
  } catch (...) {
    // An exception can arrive after the item was handed over; releasing it keeps the rule that a
    // failed call returns null.
    if (*pItem) {
      (*pItem)->Release();
      *pItem = nullptr;
    }
    return FailCaught();
  }
}

// Everything that can be checked locally is checked before CreateAttachment, since from then on a
// row exists that must be removed if the upload fails. The array form is path, mode, description
// and subtype, in that order, with only the path required.
HRESULT CAttachmentFactory::AddOnServer(const VARIANT& data, IDispatch** item) {
  CRemApiLinkXPtr link = Link();
  // The event handlers see the data as the caller passed it and may veto the addition before it is
  // read.
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) return Refuse(kDisabledByEvent, kDisabledByEventMessage);
  AddRequest add;
  HRESULT hr = S_OK;
  if (IsArrayOfVariants(data)) {
    SAFEARRAY* elements = nullptr;
    if (FAILED(hr = GetVariantSafeArray(data, &elements))) return hr;
    LONG lower = 0, upper = -1;
    if (FAILED(hr = SafeArrayGetLBound(elements, 1, &lower)) || FAILED(hr = SafeArrayGetUBound(elements, 1, &upper))) {
      return hr;
    }
    // The lower bound need not be 0: bounds 1 to 3 give a count of 3, read at indexes 1, 2 and 3
    // while i runs from 0 to 2. An empty array gives 0 and is refused.
    const LONG count = upper - lower + 1;
    if (count < 1 || count > 4) return Refuse(kWrongCount, kWrongCountMessage);
    for (LONG i = 0; i < count; ++i) {
      LONG index = lower + i;
      VARIANT element;
      VariantInit(&element);
      if (FAILED(hr = SafeArrayGetElement(elements, &index, &element))) return hr;
      const CBstr text(CBstr::FromVariant(Referred(element)));
      // SafeArrayGetElement returned a copy, which is freed here once its text has been taken.
      VariantClear(&element);
      switch (i) {
        case 0: add.path = Trimmed(text); break;
        case 1: add.mode = StrToLong(text.View()); break;
        case 2: add.description = text; break;
        default: add.subtype = StrToLong(text.View()); break;
      }
    }
    if (add.path.IsEmpty()) return E_INVALIDARG;
  } else if (data.vt == VT_BSTR) {
    add.path = CBstr(data.bstrVal ? data.bstrVal : u"");
  } else {
    return E_INVALIDARG;
  }
  const attachments::CLinkTransferParameters parameters(link);
  // Runs before the mode is looked at, so the path of a link passes through this check too.
  if (FAILED(hr = attachments::CheckAttachmentUploadSize(add.path.View(), parameters))) return hr;
  CFrec request;
  CBstr fileName;
  if (add.mode == kCopy || add.mode == kCopyInBackground) {
    // For C:\docs\plan.txt the server gets plan.txt as NAME, and the folder part is used only
    // later, for the upload. A link sends its whole text instead.
    fileName = CBstr(FileNamePart(add.path.View()));
    // Refused before the server makes a row: the upload's transfer filter
    // could not name the file.
    if (!attachments::IsSingleFileName(fileName)) return E_INVALIDARG;
    if (FAILED(hr = attachments::CheckTransferableName(fileName))) return hr;
    if (FAILED(hr = attachments::CheckUploadExtension(fileName.View(), fileName, parameters))) return hr;
    request.Add(u"NAME", fileName);
    // Mode 4 is sent as 1 as well: whether the upload runs in the background matters only on the
    // client.
    request.Add(u"MODE", u"1");
  } else if (add.mode == kLink) {
    request.Add(u"NAME", add.path);
    request.Add(u"MODE", u"3");
  } else {
    return E_INVALIDARG;
  }
  const AttachmentOwner owner = Owner();
  const LONG ownerId = attachments::OwnerIdOfKey(owner.keyText);
  request.Add(u"TABLE", owner.table);
  request.Add(u"KEY", CBstr(ownerId));
  request.Add(u"DESC", add.description);
  request.Add(u"SUBTYPE", CBstr(add.subtype));
  CBstr answer;
  try {
    attachments::CallMember(link, &IQvServerApi::CreateAttachment, request, answer);
  } catch (const qv::ComError& error) {
    return Fail(error);
  }
  CFrec read(answer);
  read.ReadRecord();
  const LONG id = read.GetLong(u"ID");
  // Neither value is a usable row id, so there is nothing to upload to and nothing to remove.
  if (id == 0 || id == -1) return Refuse(kNotCreated, kNotCreatedMessage);
  // Opens when this call returns, once the owner heard of the addition.
  attachments::OwnerToldGate ownerTold;
  if (add.mode != kLink) {
    const CBstr newName = read.Get(u"NEW_NAME");
    // Sets the result instead of returning, because the row already exists and control must reach
    // the removal below.
    if (!attachments::IsStoredName(newName)) hr = E_INVALIDARG;
    // Has to come before Storage and ServerFolder are called for the upload, as they return what
    // it sets up. A VC_PATH in the answer becomes the server folder.
    if (SUCCEEDED(hr)) hr = SetUpStorage(true, read.Get(u"VC_PATH"));
    if (SUCCEEDED(hr)) {
      // In the background the upload's failure reaches the owner's
      // storage (GetLastError) and the log, and its row goes again.
      CProjectRepository::ActionDone done;
      if (add.mode == kCopyInBackground) {
        done = attachments::RemoveRowOnFailure({link, owner.typeCode, owner.table, owner.keyText, id, newName,
                                                "CAttachmentFactory::AddItem", ownerTold.Waiter()});
      }
      // The file is read under its own name and stored under the name the server chose. Only mode
      // 1 waits for the end; in mode 4 success means no more than that the upload was started, and
      // a later failure is left to the action prepared above.
      hr = attachments::UploadThroughStorage(Storage(), link, CBstr(DirectoryPart(add.path.View())), ServerFolder(),
                                             fileName, newName, add.mode == kCopy, std::move(done));
    }
    if (FAILED(hr)) {
      // No row without its file: the server's new row goes again.
      attachments::DeleteRows(link, owner.table, ownerId, CBstr(id));
      return hr;
    }
  }
  // The subtype picks the owner event: 0 sends 4, 1 sends 23, and other subtypes send none.
  if (add.subtype == 0 && FAILED(hr = TellOwner(4, CBstr(u"Attachment Added")))) return hr;
  if (add.subtype == 1 && FAILED(hr = TellOwner(23, CBstr(u"Rich Content Added")))) return hr;
  return HandOutAddedItem(link, TableName(), item, [&](IDispatch** made) { return get_Item(IdKey(id), made); });
}

// The rows are deleted here, before the base goes on with the removal. The request is then rebuilt
// to hold only the ids the server's answer lists, which can differ from the ones asked for.
HRESULT CAttachmentFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  try {
    HRESULT hr = MayModify();
    if (FAILED(hr)) return hr;
    const AttachmentOwner owner = Owner();
    CBstr answer;
    if (FAILED(hr = attachments::DeleteRows(Link(), owner.table, attachments::OwnerIdOfKey(owner.keyText), ids,
                                            &answer))) {
      return Global::MakeError(hr, u"Failed to delete the attachments.", EntityClasses::Attachment.clsid,
                               IID_IAttachmentFactory);
    }
    CFrec read(answer);
    read.ReadRecord();
    request = CFrec();
    request.Add(u"IDS", read.Get(u"IDS"));
    // An EMPTY entry beginning with Y in either case, such as "Yes", means the owner has no
    // attachments left, which it learns through event 5.
    if (read.Get(u"EMPTY").View().starts_with(u"Y") || read.Get(u"EMPTY").View().starts_with(u"y")) {
      if (FAILED(hr = TellOwner(kNoneLeft, CBstr(u"0")))) return hr;
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

LONG CAttachmentFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  const ScopedLock guard(this);
  if (eventValue == kOwnerGotKey) {
    // Only the key changes here; a storage made later derives its folders from it.
    ownerKey_ = text;
    return CQvBaseFactory::OnNotify(eventValue, text, argument);
  }
  // Event 19 carries a record. With the check-out path D:\co\12 the server folder becomes
  // D:\co\12\_AttachRep; without one it returns to the attach folder of the project.
  if (eventValue != kCheckoutChanged) return CQvBaseFactory::OnNotify(eventValue, text, argument);
  CFrec record(text);
  record.ReadRecord();
  const CBstr checkout = record.Get(u"CROS_REF_CKOUT_PATH");
  if (!checkout.IsEmpty()) {
    // Any value but 0 stops SetUpStorage from deriving the folder again and losing the check-out
    // path; the other branch sets 0 to allow it once more.
    fixedFolder_ = -1;
    serverFolder_ = checkout + u"\\_AttachRep";
  } else {
    fixedFolder_ = 0;
    const RefPtr<CProjectData> project = Project();
    serverFolder_ = CBstr(project ? project->DBPath : CBstr()) + u"\\attach";
  }
  // A storage already handed out is pointed at the new folder in place, so its holders need not
  // fetch it again.
  if (storage_) {
    BSTR current = nullptr;
    const HRESULT hr = storage_->get_ServerPath(&current);
    if (FAILED(hr)) return hr;
    if (!CBstr(current, false).EqualsNoCase(serverFolder_)) storage_->Inner().SetServerPathUnchecked(serverFolder_.Str());
  }
  CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
  return S_OK;
}

// Makes the bare entity only; it learns its owner and storage in CreateItemCOMWrapper.
HRESULT CAttachmentFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeLinkedItemEntity<CQvBaseAttachment>(*this, ItemBinding(), item);
}

// The attachment gets its owner and the shared storage before it is wrapped, so no client sees one
// that lacks them. An entity that is not an attachment is wrapped as it is.
HRESULT CAttachmentFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  if (CQvBaseAttachment* attachment = AttachmentOf(entity.get())) {
    HRESULT hr = SetUpStorage(false, CBstr());
    if (SUCCEEDED(hr)) hr = attachment->AttachToOwner(Owner(), storage_);
    if (FAILED(hr)) {
      if (item) *item = nullptr;
      return hr;
    }
  }
  return WrapItemAs<CAttachment>(*this, entity, item);
}

namespace {

HRESULT MakeAttachmentFactoryObject(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IAttachmentFactory, CAttachmentFactory>>(row, factory);
}

}  // namespace

// Must run before MakeAttachmentFactoryOf can succeed, as that creates its object through the
// class row filled here. Without such a row nothing is registered.
void RegisterAttachmentFactory() {
  if (const FactoryClass* row = FindFactoryClass(u"CAttachmentFactory")) {
    SetFactoryObjectMaker(*row, &MakeAttachmentFactoryObject);
  }
}

void UnregisterAttachmentFactory() {
  if (const FactoryClass* row = FindFactoryClass(u"CAttachmentFactory")) SetFactoryObjectMaker(*row, nullptr);
}

// Creates the factory through its registered class, then binds it to the owner before the caller
// gets it. The fixed folder and check-out path go to BindOwner unchanged.
HRESULT MakeAttachmentFactoryOf(CQvBaseField& owner, const CRemApiLinkXPtr& link, SHORT fixedFolder,
                                const CBstr& checkoutPath, IDispatch** factory) {
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(u"CAttachmentFactory");
  if (!row) return REGDB_E_CLASSNOTREG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> object;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return hr;
  // A plain pointer into the object, valid only while made or object holds a reference.
  auto* attachments = dynamic_cast<CAttachmentFactory*>(&object->Core());
  if (!attachments) return REGDB_E_CLASSNOTREG;
  VARIANT isVirtual;
  VariantInit(&isVirtual);
  owner.get_Virtual(&isVirtual.boolVal);
  VARIANT key;
  VariantInit(&key);
  owner.GetKeyText().CopyToVariant(&key);
  hr = attachments->BindOwner(link, owner.TypeInfo().typeNumber, key, isVirtual.boolVal == VARIANT_TRUE,
                              owner.TableName(), fixedFolder, checkoutPath);
  // Cleared before the result is tested, so the key is freed on failure too.
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  // The caller's reference is taken here, before the local ones are released on return.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

/*
 * Carries out the server side of attachment work: it sends request records through CallMember,
 * removes rows, uploads a file through a storage and passes events to the owner. A background
 * upload has a second stage, the callback made by RemoveRowOnFailure. On a failure it waits until
 * the starter has told the owner, and ForgetRowOfFailedUpload then deletes the row, logs the
 * failure, drops the cached item and may tell the owner that nothing is left. CallMember reports
 * failures by throwing, while DeleteRows turns them back into codes.
 */
#include "client/entities/defects/attachments/attachment_calls.h"

#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/helpers/path_helpers.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/link/server_call_text.h"
#include "client/entities/defects/attachments/attachment_names.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "platform/errors/com_error.h"

namespace attachments {
namespace {

// The attachments' table, whose object cache their factories share.
constexpr char16_t kAttachmentTable[] = u"CROS_REF";

}  // namespace

// A null link and a failed member both end in a qv::ComError, so callers need a try block. The
// answer is moved out after the check, so a failed call leaves the caller's text as it was.
void CallMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member, const CFrec& request,
                CBstr& answer) {
  IQvServerApi* server = link.operator->();
  if (!server) throw qv::ComError(E_UNEXPECTED);
  const qv::core::InText sent(request.WriteText());
  qv::core::OutText received;
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  received.MoveTo(answer);
}

HRESULT TellOwner(const RefPtr<CProjectData>& project, LONG ownerType, const CBstr& ownerKey, LONG code,
                  CBstr& text) {
  if (!project || ownerType == -1) return S_FALSE;
  // The subscriber gets the code by reference, so a copy goes in.
  LONG event = code;
  const LONG answer = project->QuerySubscriberOf(CKeyedText{ownerType, OwnKeyOf(ownerKey)}, event, text, nullptr);
  // S_FALSE is itself 1. A negative answer comes out as a failed HRESULT, which callers such as
  // Rename take as the owner's refusal.
  if (answer == 1) return S_FALSE;
  return static_cast<HRESULT>(answer);
}

HRESULT DeleteRows(const CRemApiLinkXPtr& link, const CBstr& ownerTable, LONG ownerId, const CBstr& ids,
                   CBstr* answer) {
  CFrec request;
  request.Add(u"IDS", ids);
  request.Add(u"TABLE", ownerTable);
  request.Add(u"KEY", CBstr(ownerId));
  CBstr received;
  // The exception ends here as an HRESULT because this also runs while another failure is being
  // handled, which it must not replace.
  try {
    CallMember(link, &IQvServerApi::DeleteAttachment, request, received);
  } catch (const qv::ComError& error) {
    return error.Error();
  }
  if (answer) *answer = received;
  return S_OK;
}

HRESULT UploadThroughStorage(CExtendedStorageProxy* storage, const CRemApiLinkXPtr& link, const CBstr& folder,
                             const CBstr& serverFolder, const CBstr& fileName, const CBstr& storedName,
                             bool synchronize, CProjectRepository::ActionDone done) {
  // Both names go into the transfer filter, so they are checked before a storage is made or
  // anything is sent.
  if (!IsStoredName(fileName) || !IsStoredName(storedName)) return E_INVALIDARG;
  CComPtr<CComObject<CExtendedStorageProxy>> made;
  // Holds a newly made storage until the function returns; the plain pointer below borrows from
  // it.
  if (!storage) {
    made = CExtendedStorageProxy::Create(link, true, u"");
    if (!made) return E_OUTOFMEMORY;
    storage = made.get();
  }
  // A folder given as C:\docs becomes C:\docs\, and one that already ends in a backslash is kept.
  const CBstr client = EndsWithBackslash(folder.View()) ? folder : folder + u"\\";
  BSTR filter = TransferFilter(fileName, storedName).AllocSysString();
  const HRESULT hr = storage->SaveFrom(client.Str(), serverFolder.Str(), filter, synchronize, std::move(done));
  SysFreeString(filter);
  return hr;
}

void UncacheRemovedAttachment(const RefPtr<CProjectData>& project, const CBstr& ownerKey, LONG id) {
  if (!project) return;
  // The key text the owner's attachment factory caches the item under:
  // the owner's key with the attachment's id and table.
  CBstr keyText(id);
  // An owner key that cannot be parsed leaves the bare id, so id 12 is looked up under the text
  // "12".
  if (const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey)) {
    key->SetId(id);
    key->SetType(CBstr(kAttachmentTable));
    keyText = key->ToString();
  }
  // Let go after the store's lock: it may be the attachment's last reference.
  RefPtr<ICachedEntity> removed;
  // Declared after removed and therefore destroyed before it, which gives the order described
  // above.
  const auto projectLock = project->Lock();
  project->GetObjectCacheForTable(CBstr(kAttachmentTable)).Remove(keyText, removed);
}

void ForgetRowOfFailedUpload(const BackgroundUpload& upload, HRESULT failure) {
  CBstr answer;
  // Comes first because the rest depends on it: the log says whether the row went, and the answer
  // says whether the owner has attachments left.
  const HRESULT removed = DeleteRows(upload.link, upload.ownerTable, OwnerIdOfKey(upload.ownerKey), CBstr(upload.id),
                                     &answer);
  CLogRecord record(upload.startedBy, true, true, false, nullptr, g_pLogMQ);
  if (record.IsActive()) {
    std::u16string text = u"The background upload of " + upload.storedName.Str() + u" for attachment " +
                          CBstr(upload.id).Str() + u" of " + upload.ownerTable.Str() + u" " + upload.ownerKey.Str() +
                          u" failed; ";
    text += SUCCEEDED(removed) ? u"the attachment was removed" : u"the attachment could not be removed";
    record.AddError(failure, text.c_str());
  }
  // The row is still on the server, so the cache keeps the attachment and the owner is told
  // nothing.
  if (FAILED(removed)) return;
  RefPtr<CProjectData> project;
  FindProjectDataOfSession(upload.link, project);
  UncacheRemovedAttachment(project, upload.ownerKey, upload.id);
  CFrec read(answer);
  read.ReadRecord();
  const CBstr empty = read.Get(u"EMPTY");
  if (!empty.View().starts_with(u"Y") && !empty.View().starts_with(u"y")) return;
  // The owner heard of the attachment when the upload started: it hears
  // that none is left now.
  CBstr none(u"0");
  TellOwner(project, upload.ownerType, upload.ownerKey, 5, none);
}

CProjectRepository::ActionDone RemoveRowOnFailure(BackgroundUpload upload) {
  // The upload's details are moved into the callback, which therefore does not need the attachment
  // that started the upload to live on.
  return [upload = std::move(upload)](HRESULT result) {
    if (!FAILED(result)) return;
    // Waiting on a future without a shared state is undefined, hence the test. A valid one blocks
    // the upload's thread until the gate opens.
    if (upload.ownerTold.valid()) upload.ownerTold.wait();
    ForgetRowOfFailedUpload(upload, result);
  };
}

}  // namespace attachments

#pragma once
// What an attachment and its factory send: server members with a request
// record, owner events, the removal of rows, an upload through the
// owner's storage, and what a failed background upload leaves to do.
#include <future>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "client/framework/entity_server/project_entity_server.h"

namespace attachments {

// The answer text, or the server's failure raised as a COM error.
void CallMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member, const CFrec& request,
                CBstr& answer);

// Tells the owner registered under its own key (type code, key text) the
// event: the receiver's answer, S_FALSE when nobody listens or there is no
// project. Called with no entity's or factory's lock held.
HRESULT TellOwner(const RefPtr<CProjectData>& project, LONG ownerType, const CBstr& ownerKey, LONG code,
                  CBstr& text);

// DeleteAttachment of the ids (joined by ",") of the owner; the answer.
HRESULT DeleteRows(const CRemApiLinkXPtr& link, const CBstr& ownerTable, LONG ownerId, const CBstr& ids,
                   CBstr* answer = nullptr);

// Uploads fileName from the local folder into the server folder under
// storedName through the owner's storage (a new one bound to a copy of the
// link when there is none), with both folders given to the upload alone,
// so that no other transfer of the owner changes them meanwhile. Without
// waiting, the upload is one of the storage's actions: ActionFinished and
// GetLastError of the owner's storage tell of it, and `done` hears its
// result on the upload's thread.
HRESULT UploadThroughStorage(CExtendedStorageProxy* storage, const CRemApiLinkXPtr& link, const CBstr& folder,
                             const CBstr& serverFolder, const CBstr& fileName, const CBstr& storedName,
                             bool synchronize, CProjectRepository::ActionDone done = {});

// The row the server made for a file that goes up in the background.
struct BackgroundUpload {
  CRemApiLinkXPtr link;
  LONG ownerType = -1;
  CBstr ownerTable;
  CBstr ownerKey;
  LONG id = 0;
  CBstr storedName;
  const char* startedBy = "";  // the member that started it, for the log
  // Ready once the starter has told the owner of the new attachment.
  std::shared_future<void> ownerTold;
};

// Holds the failure handling of a background upload back until its
// starter has told the owner of the new attachment (or given up), so that
// the owner never hears "none left" before "added". Opens when it goes.
class OwnerToldGate {
 public:
  OwnerToldGate() : told_(promise_.get_future().share()) {}
  ~OwnerToldGate() { Open(); }
  OwnerToldGate(const OwnerToldGate&) = delete;
  OwnerToldGate& operator=(const OwnerToldGate&) = delete;
  void Open() {
    if (opened_) return;
    opened_ = true;
    promise_.set_value();
  }
  std::shared_future<void> Waiter() const { return told_; }

 private:
  std::promise<void> promise_;
  std::shared_future<void> told_;
  bool opened_ = false;
};

// What a failed background upload leaves to do, on the upload's thread:
// the row goes again (no attachment is left without its file), the owner
// hears 5 "0" when that was its last attachment, and the client log says
// which row went and why. The failure itself stays with the storage.
// Takes a removed attachment of the owner's out of the project's object
// cache, as a removal through the factory does, so that it is not handed
// out again.
void UncacheRemovedAttachment(const RefPtr<CProjectData>& project, const CBstr& ownerKey, LONG id);
void ForgetRowOfFailedUpload(const BackgroundUpload& upload, HRESULT failure);
// The `done` of a background upload: ForgetRowOfFailedUpload on failure.
CProjectRepository::ActionDone RemoveRowOnFailure(BackgroundUpload upload);

}  // namespace attachments

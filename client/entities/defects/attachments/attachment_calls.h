#pragma once
// What an attachment and its factory send: server members with a request
// record, owner events, the removal of rows, and an upload through a
// storage of its own.
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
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
// storedName, through a new storage bound to a copy of the link, so that
// no other transfer of the owner changes its folders meanwhile. Without
// waiting, the upload runs on the storage's own thread.
HRESULT UploadThroughOwnStorage(const CRemApiLinkXPtr& link, const CBstr& folder, const CBstr& serverFolder,
                                const CBstr& fileName, const CBstr& storedName, bool synchronize);

}  // namespace attachments

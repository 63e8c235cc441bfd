#include "client/entities/defects/attachments/attachment_calls.h"

#include "client/core/helpers/path_helpers.h"
#include "client/core/link/server_call_text.h"
#include "client/entities/defects/attachments/attachment_names.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "platform/errors/com_error.h"

namespace attachments {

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
  LONG event = code;
  const LONG answer = project->QuerySubscriberOf(CKeyedText{ownerType, OwnKeyOf(ownerKey)}, event, text, nullptr);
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
  try {
    CallMember(link, &IQvServerApi::DeleteAttachment, request, received);
  } catch (const qv::ComError& error) {
    return error.Error();
  }
  if (answer) *answer = received;
  return S_OK;
}

HRESULT UploadThroughOwnStorage(const CRemApiLinkXPtr& link, const CBstr& folder, const CBstr& serverFolder,
                                const CBstr& fileName, const CBstr& storedName, bool synchronize) {
  if (!IsStoredName(fileName) || !IsStoredName(storedName)) return E_INVALIDARG;
  const CComPtr<CComObject<CExtendedStorageProxy>> storage = CExtendedStorageProxy::Create(link, true, u"");
  if (!storage) return E_OUTOFMEMORY;
  storage->Inner().SetServerPathUnchecked(serverFolder.Str());
  BSTR client = (EndsWithBackslash(folder.View()) ? folder : folder + u"\\").AllocSysString();
  HRESULT hr = storage->put_ClientPath(client);
  SysFreeString(client);
  if (FAILED(hr)) return hr;
  BSTR filter = TransferFilter(fileName, storedName).AllocSysString();
  hr = storage->Save(filter, synchronize ? VARIANT_TRUE : VARIANT_FALSE);
  SysFreeString(filter);
  return hr;
}

}  // namespace attachments

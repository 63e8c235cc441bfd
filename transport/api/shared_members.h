#pragma once
// The members both server classes have: the session operations of the link,
// the generic calls, file transfers, and the one-text record calls. Each
// empties its out parameter first and returns the failure as an HRESULT
// with error information.
#include <string_view>

#include "platform/automation/types.h"
#include "transport/link/vuvazad_com_object.h"

namespace qv::transport {

struct MemberContext {
  TVuvAzadComObject& link;
  IID errorInterface;
  std::u16string_view source;
};

// A one-text record call; a failure whose answer record still carried a
// text hands that text out beside the error (see RecordMember).
HRESULT RecordMember(const MemberContext& c, std::u16string_view function, BSTR request, BSTR* out,
                     std::uint8_t flags = kInvokeChecked);
HRESULT RequestOnlyMember(const MemberContext& c, std::u16string_view function, BSTR request);
HRESULT FileTransferMember(const MemberContext& c, std::u16string_view function, BSTR request, BSTR filename,
                           BSTR* response, bool download);

HRESULT QvapiInitMember(const MemberContext& c, BSTR param);
HRESULT QvapiInitExMember(const MemberContext& c, BSTR param, BSTR* response);
HRESULT QvapiReleaseMember(const MemberContext& c);
HRESULT PingToServerMember(const MemberContext& c, BSTR request, BSTR* response);
HRESULT LoginMember(const MemberContext& c, BSTR request, BSTR* response);
HRESULT LogoutMember(const MemberContext& c);
HRESULT GenericFRecCallMember(const MemberContext& c, BSTR function, BSTR request, BSTR* response);
HRESULT GenericStreamDownloadCallMember(const MemberContext& c, BSTR function, BSTR request, BSTR filename,
                                        BSTR* response, BSTR timeoutName = nullptr);
HRESULT GenericStreamUploadCallMember(const MemberContext& c, BSTR function, BSTR request, BSTR filename,
                                      BSTR* response);
// The cookie and execution-mode settings, with the log line the class names.
HRESULT ApplyCookieMember(const MemberContext& c, std::u16string_view logPrefix, const VARIANT& cookie);
HRESULT ExecutionModeMember(const MemberContext& c, std::u16string_view logPrefix, LONG mode);

}  // namespace qv::transport

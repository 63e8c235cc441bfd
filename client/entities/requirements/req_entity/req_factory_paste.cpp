// The requirement paste: the server places pasted requirements under the
// target at an order and decides from ISREC what comes along with them,
// so the factory sends the caller's mode and order as they are, in a
// record of its own (not the framework's COPY_PASTE_MODE), and takes no
// lock of the factory around the server call.
#include "client/core/errors/error_codes.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/framework/factory_mail/factory_clipboard.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {
namespace {

// The entries the pasting session says of the paste: whatever a clipboard
// text claims under these names is not sent on.
bool IsSessionEntry(const CBstr& name) {
  for (const char16_t* own : {u"TARGET", u"ISREC", u"ORDER", u"SERV2", u"ISSAME"}) {
    if (name.EqualsNoCase(own)) return true;
  }
  return false;
}

}  // namespace

HRESULT CReqFactory::PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoard", this);
  return FailOnThrow([&]() -> HRESULT {
    const HRESULT allowed = CheckCanAddItem();
    if (FAILED(allowed)) return allowed;
    if (!ClipboardData || !*ClipboardData) return S_FALSE;
    const auto session = UserSession();
    if (!session) return Fail(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
    CFrec copied{CBstr(ClipboardData)};
    copied.ReadRecord();
    CFrec request;
    for (int i = 0; i < copied.GetCount(); ++i) {
      if (!IsSessionEntry(copied.GetNameAt(i))) request.Add(copied.GetNameAt(i), copied.GetValueAt(i));
    }
    request.Add(u"TARGET", CBstr(TargetID ? TargetID : u""));
    request.AddLong(u"ISREC", mode);
    request.AddLong(u"ORDER", OrderID);
    request.Add(u"SERV2", session->ServerHost());
    request.Add(u"ISSAME", CFactoryClipboard(*this).IsSameSource(ClipboardData) ? u"Y" : u"N");
    HRESULT hr = allowed;
    const CRemApiLinkXPtr link = Link();
    try {
      IQvServerApi* server = link.operator->();
      const qv::core::InText sent(request.WriteText());
      qv::core::OutText received;
      qv::ThrowIfFailed(server->PasteData(sent, received.Out()));
    } catch (const qv::ComError& error) {
      hr = Fail(error);
    }
    // Whatever the server pasted before a failure is in no kept list.
    CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
    return hr;
  });
}

}  // namespace qv::requirements

/*
 * Moves a factory's items through a one-record text. Copying gathers the table, the ids and the
 * session's source entries into a CFrec, whose text goes to the system clipboard and the caller.
 * Pasting reads such a text back, compares its source with the current session, puts that
 * session's own entries in place of any the text carries and sends the result to PasteData. Both
 * hold the factory's lock throughout and fail without a user session; the source check in
 * IsSameSource takes no lock here.
 */
#include "client/framework/factory_mail/factory_clipboard.h"

#include "client/core/errors/error_codes.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/framework/factory_mail/factory_lock.h"
#include "platform/clipboard/clipboard.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kNotInValueSet = 5105;
// Failures after which the server may have pasted some of the items.
constexpr LONG kItemExists = 1055;
constexpr LONG kFileSystemError = 1069;

struct TableFormat {
  const char16_t* table;
  const char16_t* format;
};
// The registered formats in which the client exchanges items, by the
// table of the items they carry.
constexpr TableFormat kFormats[] = {
    {u"TEST", u"CF_QvTEST"},
    {u"DESSTEPS", u"CF_QvSTEP"},
    {u"BUG", u"CF_QvBug"},
    {u"ALL_LISTS", u"CF_QvSubject"},
    {u"REQ", u"CF_QvRequir"},
    {u"RUN", u"CF_QvRunTest"},
    {u"CYCLE", u"CF_QvTestSet"},
    {u"COMPONENT_FOLDER", u"CF_QvFLCCompFolder"},
    {u"COMPONENT", u"CF_QvFLCComp"},
    {u"COMPONENT_STEP", u"CF_QvFLCCompStep"},
    {u"TRANSACTIONS", u"CF_AppEntity"},
    {u"CHANGE_ENTITY_FOLDER", u"CF_ChangeFolder"},
    {u"CHANGE_ENTITY", u"CF_Change"},
};

std::shared_ptr<CQvUserSession> SessionOf(const CRemApiLinkXPtr& link) { return UserSessionOf(link); }

// The text's first record names this session's server, domain and
// project database (no record names none of them).
bool FromSession(const CFrec& record, const CQvUserSession& session) {
  using qv::text::EqualsNoCase;
  // All three must match, ignoring case. The user and the session ids are not compared, so a copy
  // made by another user in the same project still counts as the same source.
  return EqualsNoCase(record.Get(u"SERV").View(), session.ServerHost().View()) &&
         EqualsNoCase(record.Get(u"DOM1").View(), session.DomainName().View()) &&
         EqualsNoCase(record.Get(u"DB").View(), session.DbName().View());
}

// The entries the pasting session adds to a clipboard text.
bool IsSessionEntry(const CBstr& name) {
  // Case is ignored, so an entry named "target" in a clipboard text is dropped just like "TARGET".
  for (const char16_t* own : {u"TARGET", u"SERV2", u"ISSAME", u"COPY_PASTE_MODE"}) {
    if (name.EqualsNoCase(own)) return true;
  }
  return false;
}

// The mode the server reads: 0, 1 or 2; -1 for a mode outside the set.
LONG PasteMode(LONG mode) {
  // Two caller values share each sent mode: 16 becomes 2, for example, while 3 falls through to
  // -1, which Paste turns into an error.
  switch (mode) {
    case 0:
    case 4:
      return 0;
    case 1:
    case 8:
      return 1;
    case 2:
    case 16:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

const char16_t* ClipboardFormatOfTable(const CBstr& table) {
  for (const TableFormat& entry : kFormats) {
    // The comparison is exact: "BUG" finds its format, "bug" finds none. The pointer returned is
    // to a literal, so nobody frees it.
    if (table.View() == entry.table) return entry.format;
  }
  return nullptr;
}

HRESULT CFactoryClipboard::CopyToClipBoard(const CBstr& ids, LONG /*mode*/, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // Held until the text is handed out, so the link, the session and the clipboard write belong to
  // one locked step.
  const CFactoryLock guard(factory_);
  const CRemApiLinkXPtr link = factory_.Link();
  const auto session = SessionOf(link);
  if (!session) return factory_.Fail(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  CFrec record;
  record.Add(u"TYPE", factory_.TableName());
  record.Add(u"IDS", ids);
  record.Add(u"DB", session->DbName());
  record.Add(u"USER", session->UserName());
  record.Add(u"SERV", session->ServerHost());
  record.Add(u"DOM1", session->DomainName());
  record.Add(u"SRC_PS_ID", session->ProjectSessionId());
  record.Add(u"SRC_LS_ID", session->LoginSessionId());
  HandOutCopyRecord(factory_.TableName(), record, text);
  return S_OK;
}

// Works on a plain CFactoryClipboard of its own, so an overriding CopyToClipBoard can call this
// without coming back to itself. The common text is already on the system clipboard afterwards
// when the table has a format; handing out the extended record then replaces it.
HRESULT ReadCommonCopyRecord(CBaseFactory& factory, const CBstr& ids, LONG mode, CFrec& record) {
  CFactoryClipboard clipboard(factory);
  BSTR text = nullptr;
  const HRESULT hr = clipboard.CopyToClipBoard(ids, mode, &text);
  const CBstr written(text, false);  // taken over and freed
  // The text was taken over before this test, so the early return frees it too.
  if (FAILED(hr)) return hr;
  record.SetText(written);
  record.ReadRecord();
  return hr;
}

// The record is written once and the same text goes to both places. text must not be null: it is
// written through unchecked, and CopyToClipBoard tests it beforehand.
void HandOutCopyRecord(const CBstr& table, const CFrec& record, BSTR* text) {
  const CBstr written = record.WriteText();
  if (const char16_t* format = ClipboardFormatOfTable(table)) {
    qv::clip::ReplaceClipboardText(qv::clip::RegisterClipboardFormat(format), written.View());
  }
  *text = written.AllocSysString();
}

bool CFactoryClipboard::IsSameSource(const OLECHAR* text) {
  const auto session = factory_.UserSession();
  if (!session) return false;
  CFrec record;
  record.SetText(text);
  // A text that yields no record cannot match, even before its names are looked at.
  if (record.ReadRecord() != 1) return false;
  return FromSession(record, *session);
}

HRESULT CFactoryClipboard::PasteFromClipBoard(const CBstr& text, const CBstr& target, LONG mode, CBstr& answer) {
  return Paste(text, target, mode, nullptr, answer);
}

HRESULT CFactoryClipboard::PasteFromClipBoardAt(const CBstr& text, const CBstr& target, LONG mode, LONG order,
                                                CBstr& answer) {
  // Passing the order by pointer keeps every LONG usable as a place: 0 is sent as ORDER 0, while a
  // null pointer leaves the entry out.
  return Paste(text, target, mode, &order, answer);
}

HRESULT CFactoryClipboard::Paste(const CBstr& text, const CBstr& target, LONG mode, const LONG* order,
                                 CBstr& answer) {
  // Comes before the lock and the permission check, so an empty text gives S_FALSE even to a user
  // who may not add items.
  if (text.IsEmpty()) return S_FALSE;
  const CFactoryLock guard(factory_);
  // Kept to the end, because a success code from this check is also the result of a successful
  // paste.
  const HRESULT allowed = factory_.CheckCanAddItem();
  if (FAILED(allowed)) return allowed;
  const LONG sentMode = PasteMode(mode);
  if (sentMode < 0) return factory_.Fail(kNotInValueSet, u"The parameter value is not in the predefined value set.");
  const CRemApiLinkXPtr link = factory_.Link();
  const auto session = SessionOf(link);
  if (!session) return factory_.Fail(QvOLE_DBNOTCONNECTED, u"Project is not connected.");

  CFrec copied(text);
  copied.ReadRecord();
  // Decided from the text as it was copied, before the request is built; the request's SERV2 and
  // ISSAME describe the pasting side.
  const bool same = FromSession(copied, *session);
  // What this session says of the paste replaces whatever the text claims,
  // however often it claims it; the text's own entries keep their order.
  CFrec request;
  // For a text with TYPE, IDS, TARGET and ISSAME, the first two are carried over in order and the
  // last two are skipped, then added below with this session's values.
  for (int i = 0; i < copied.GetCount(); ++i) {
    if (!IsSessionEntry(copied.GetNameAt(i))) request.Add(copied.GetNameAt(i), copied.GetValueAt(i));
  }
  request.Add(u"TARGET", target);
  if (order) request.AddLong(u"ORDER", *order);
  request.Add(u"SERV2", session->ServerHost());
  request.Add(u"ISSAME", same ? u"Y" : u"N");
  request.Add(u"COPY_PASTE_MODE", CBstr(sentMode));
  try {
    IQvServerApi* server = link.operator->();
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    // A failed call becomes a ComError, so server refusals are sorted in the one handler below.
    qv::ThrowIfFailed(server->PasteData(sent, received.Out()));
    received.MoveTo(answer);
  } catch (const qv::ComError& error) {
    // The low 16 bits hold the server's code: 0x8004041F gives 0x041F, which is 1055.
    const LONG code = static_cast<LONG>(error.Error() & 0xFFFF);
    // Any other error leaves the cached lists as they were.
    if (code != kItemExists && code != kFileSystemError) return factory_.Fail(error);
    factory_.RemoveCachedList(CBstr(u"[empty]"));
    return factory_.Fail(code, error.Description().c_str());
  }
  factory_.RemoveCachedList(CBstr(u"[empty]"));
  return allowed;
}

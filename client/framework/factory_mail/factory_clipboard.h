#pragma once
// The clipboard of a factory: its items copied into a clipboard text (one
// record naming the table, the ids and where they come from) and such a
// text pasted back into the factory's project by the server (PasteData).
// A factory class whose copy or paste says more overrides them; the
// members of its copy-and-paste faces reach them through this object.
//
// The text names its source by server, domain and database, the user and
// the session ids; never by the login session's key, which is a credential
// and the text goes to a clipboard every program can read. The server
// knows the session that pastes; the ids tell it which one copied.
#include "client/framework/factory/base_factory.h"

class CFactoryClipboard {
 public:
  explicit CFactoryClipboard(CBaseFactory& factory) : factory_(factory) {}
  virtual ~CFactoryClipboard() = default;
  CFactoryClipboard(const CFactoryClipboard&) = delete;
  CFactoryClipboard& operator=(const CFactoryClipboard&) = delete;

  // The clipboard text of the ids (as the caller gives them, separated by
  // ","), also placed on the system clipboard under the table's format
  // when the table has one. The mode plays no part here. 1021 when the
  // factory has no open project.
  virtual HRESULT CopyToClipBoard(const CBstr& ids, LONG mode, BSTR* text);
  // Pastes the items of a clipboard text under the target: the user must
  // be allowed to add items to the table; modes 0/4, 1/8 and 2/16 are sent
  // as 0, 1 and 2, any other gives 5105 before anything is sent. The
  // server's answer goes to answer. No text: S_FALSE and nothing else. The
  // table's cached lists go once the server has pasted, also when it
  // answers 1055 or 1069 (some items may have been pasted then).
  virtual HRESULT PasteFromClipBoard(const CBstr& text, const CBstr& target, LONG mode, CBstr& answer);
  // The same with the place the items take among the target's (ORDER,
  // after TARGET), for the classes whose items are ordered.
  HRESULT PasteFromClipBoardAt(const CBstr& text, const CBstr& target, LONG mode, LONG order, CBstr& answer);
  // The text was copied from this server, domain and project database.
  // The text is taken as it lies and measured only once there is a session
  // to compare it with; a WideArg would measure it first, and building one
  // on the stack costs a stalled reload on every call.
  virtual bool IsSameSource(const OLECHAR* text);

 protected:
  CBaseFactory& factory_;

 private:
  // order: null for none.
  HRESULT Paste(const CBstr& text, const CBstr& target, LONG mode, const LONG* order, CBstr& answer);
};

// The registered clipboard format a table's items are copied under; null
// for a table that has none.
const char16_t* ClipboardFormatOfTable(const CBstr& table);

// For a factory class whose copy record says more, or in another order:
// the common record of the ids, read (its first record current).
HRESULT ReadCommonCopyRecord(CBaseFactory& factory, const CBstr& ids, LONG mode, CFrec& record);
// A copy record written out, placed on the system clipboard under the
// table's format (when the table has one) and handed out in text.
void HandOutCopyRecord(const CBstr& table, const CFrec& record, BSTR* text);

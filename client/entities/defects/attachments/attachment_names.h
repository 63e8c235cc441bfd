#pragma once
// The names of attachment files: the stored name the server chooses
// ("<owner table>_<server's part>_<user's name>"), the name shown to the
// user, the transfer filter of one file, and the owner's id of a key.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

namespace attachments {

// The user's part of a stored name: after the owner table's prefix and
// the first "_" following it (at position 1 or later of the rest); the
// name unchanged otherwise. Case-sensitive, as the server writes it.
CBstr DisplayName(const CBstr& ownerTable, const CBstr& stored);
// The characters a file name of an attachment may not hold, as the rename
// rule lists them.
inline constexpr char16_t kForbiddenNameCharacters[] = u"/\\:*?\"<>|";
// One file name that stays in the folder it is joined to: no separator,
// no "..", no drive or stream part, not empty.
bool IsSingleFileName(const CBstr& name);
// A single file name that a transfer filter also names as it is.
bool IsStoredName(const CBstr& name);
// S_OK, or the refusal (1463) of a file name a transfer filter cannot name
// as it is (the filter texts have no quoting: the server reads them too):
// the rename rule's message when it holds one of the forbidden
// characters, else a text saying what else breaks it.
HRESULT CheckTransferableName(const CBstr& name);
// "<local> <stored>": the local file travels under the stored name; one
// name alone when both are the same.
CBstr TransferFilter(const CBstr& local, const CBstr& stored);
// The id of an owner key: the id of a key text, else the number the text
// is; -1 for neither.
LONG OwnerIdOfKey(const CBstr& keyText);
// The owner key an owner is registered under: a key seen through a trace
// ("<key>~~TRACED_TO") is its entity's own key.
CBstr OwnKeyOf(const CBstr& keyText);
// The entity type name of a table, as owner event 18 names it.
CBstr OwnerTypeName(const CBstr& table);

}  // namespace attachments

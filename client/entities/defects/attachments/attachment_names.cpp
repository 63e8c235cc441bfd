/*
 * Splits, checks and builds the texts attachments go by: stored names, transfer filters and owner
 * keys. The functions keep no state and lean on one another: the stored-name test adds the filter
 * parser's reading to the single-name test, and the owner id falls back on the key cut at its
 * trace mark. TransferFilter checks nothing itself, so its names have to pass
 * CheckTransferableName first.
 */
#include "client/entities/defects/attachments/attachment_names.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/files/filter_parser.h"
#include "client/core/text/value_text.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/attachments.h"
#include "platform/files/containment.h"

namespace attachments {
namespace {

constexpr LONG kWrongState = 1463;
constexpr UINT kBadCharactersMessage = 246;

}  // namespace

CBstr DisplayName(const CBstr& ownerTable, const CBstr& stored) {
  const std::u16string prefix = ownerTable.Str() + u"_";
  const std::u16string_view text = stored.View();
  if (text.substr(0, prefix.size()) != prefix) return stored;
  const std::u16string_view rest = text.substr(prefix.size());
  const std::size_t separator = rest.find(u'_');
  // With table "BUG", "BUG_12_my_log.txt" becomes "my_log.txt": the first "_" after the prefix
  // ends the server's part and later ones belong to the user. "BUG__x" has nothing before that "_"
  // and comes back whole.
  if (separator == std::u16string_view::npos || separator == 0) return stored;
  return CBstr(rest.substr(separator + 1));
}

bool IsSingleFileName(const CBstr& name) {
  return !name.IsEmpty() && qv::sys::CheckSingleName(name.View()) == qv::sys::PathRefusal::kNone;
}

bool IsStoredName(const CBstr& name) {
  return IsSingleFileName(name) && NAuxiliary::CFilterParser::ReadsAsOneName(name.View());
}

HRESULT CheckTransferableName(const CBstr& name) {
  if (NAuxiliary::CFilterParser::ReadsAsOneName(name.View())) return S_OK;
  // The parser has already refused the name; this search only picks which message explains why.
  if (name.View().find_first_of(kForbiddenNameCharacters) != std::u16string_view::npos) {
    return Global::MakeFormatQvError(kWrongState, kBadCharactersMessage, kForbiddenNameCharacters, nullptr);
  }
  return Global::MakeQvError(kWrongState, u"A file name cannot hold \"-x\" followed by a blank, nor end with a blank.",
                             EntityClasses::Attachment.clsid, IID_IAttachment);
}

CBstr TransferFilter(const CBstr& local, const CBstr& stored) {
  if (local == stored) return CBstr(u"<") + local + u">";
  return CBstr(u"<") + local + u"> <" + stored + u">";
}

LONG OwnerIdOfKey(const CBstr& keyText) {
  const LONG id = CExtensibleID::GetIdFromText(keyText);
  if (id != -1) return id;
  // A plain number is no key text, so it is read here after the trace mark is cut off:
  // "42~~TRACED_TO" leaves "42". Text such as "abc" ends as -1.
  const std::u16string_view digits = OwnKeyOf(keyText).View();
  if (digits.empty() || digits.find_first_not_of(u"-0123456789") != std::u16string_view::npos) return -1;
  return StrToLong(digits);
}

CBstr OwnKeyOf(const CBstr& keyText) {
  const std::size_t traced = keyText.View().find(u"~~TRACED_");
  return traced == std::u16string_view::npos ? keyText : CBstr(keyText.View().substr(0, traced));
}

CBstr OwnerTypeName(const CBstr& table) {
  // Without a type table, or for a table it doesn't list, the name is empty rather than an error.
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByTable(table) : nullptr;
  return type ? type->typeName : CBstr();
}

}  // namespace attachments

#pragma once
// What the command reads from a statement's text before it is sent: its
// kind, the placeholders it holds and the table a change is aimed at.
//
// These readings only decide which client-side permission question is
// asked; they look at the first words of the text and nothing more. They
// are advisory: the server parses the statement and authorises it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/types.h"

enum class StatementKind : LONG { kOther = 0, kSelect = 1, kInsert = 2, kDelete = 3, kUpdate = 4 };

StatementKind ClassifyStatement(std::u16string_view text);

// The placeholders the parameters must match: ":" and "?" outside single
// quotes, counted after the first "WHERE" (exact case), or from the start
// of the text when there is none. A filter text has none.
LONG CountPlaceholders(std::u16string_view text);

// The table of an insert ("INTO"), a delete ("FROM") or an update (the
// word after the first blank), read from the upper-cased text; none when
// the insert or delete lacks its word.
std::optional<std::u16string> InsertTable(std::u16string_view upperText);
std::optional<std::u16string> DeleteTable(std::u16string_view upperText);
std::u16string UpdateTable(std::u16string_view upperText);

// A select narrowed to other columns: "SELECT " + columns + " " + the
// statement from its first "FROM" (exact case) to its end; the statement
// unchanged when it holds no "FROM".
std::u16string NarrowedSelect(std::u16string_view statement, std::u16string_view columns);
